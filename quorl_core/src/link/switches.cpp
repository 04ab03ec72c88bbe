#include "quorl_core/src/link/switches.hpp"

#include <atomic>

namespace quorl::link {
namespace {

// Written on the main thread around boot and the render pass, read on every
// missing call; relaxed order is enough for plain flags.
constinit std::atomic<bool> switches[2] = {false, false};

std::atomic<bool>& cell(StubSwitch which) { return switches[static_cast<int>(which)]; }

}  // namespace

void set_stub_switch(StubSwitch which, bool on) { cell(which).store(on, std::memory_order_relaxed); }

bool stub_switch(StubSwitch which) { return cell(which).load(std::memory_order_relaxed); }

bool lenient() { return stub_switch(StubSwitch::boot) && stub_switch(StubSwitch::render); }

StubSwitchScope::StubSwitchScope(StubSwitch which, bool on) : which_(which), previous_(stub_switch(which)) {
  set_stub_switch(which, on);
}

StubSwitchScope::~StubSwitchScope() { set_stub_switch(which_, previous_); }

}  // namespace quorl::link
