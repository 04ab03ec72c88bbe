#pragma once
// The two unported-call switches. A call of a function that has no body is
// tolerated (logged once, answered with zero) only while both are on: the
// boot switch, set once by engine start-up, and the render switch, on only
// during each frame's render pass.
#include <cstdint>

namespace quorl::link {

enum class StubSwitch : std::uint8_t { boot, render };

void set_stub_switch(StubSwitch which, bool on);
bool stub_switch(StubSwitch which);

// Both switches on: a missing function answers zero instead of stopping.
bool lenient();

// Sets one switch for a scope and puts the previous value back at its end.
class StubSwitchScope {
 public:
  StubSwitchScope(StubSwitch which, bool on);
  ~StubSwitchScope();
  StubSwitchScope(const StubSwitchScope&) = delete;
  StubSwitchScope& operator=(const StubSwitchScope&) = delete;

 private:
  StubSwitch which_;
  bool previous_;
};

}  // namespace quorl::link
