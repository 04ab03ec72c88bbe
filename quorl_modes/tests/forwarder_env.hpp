#pragma once
// The mode layer's calls as the forwarder tests watch them: resolvers, an
// audio hook and a unit hook that record each call and give a settable
// answer, and a fixture that empties every cell and switch around each test.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "quorl_core/src/link/switches.hpp"
#include "quorl_core/src/panic.hpp"
#include "quorl_modes/src/tu/ext_hook.hpp"

namespace quorl_modes_test {

using quorl_link_abi::Resolver;

struct Call {
  std::string name;
  std::vector<std::uint64_t> words;
  std::vector<ext_hook::TypedCell> cells;
  std::string via;
};

inline std::vector<Call>& calls() {
  static std::vector<Call> c;
  return c;
}
inline std::uint64_t answer = 0;

template <int which>
std::uint64_t resolver(const char* name, std::uint64_t length, const std::uint64_t* words, std::uint64_t count) {
  calls().push_back({std::string(name, length),
                     std::vector<std::uint64_t>(words, words + count),
                     {},
                     which == 0   ? "primary"
                     : which == 1 ? "fallback"
                                  : "mode_hook"});
  return answer;
}

inline std::uint64_t unit_hook(const char* name, std::uint64_t length, const ext_hook::TypedCell* cells,
                               std::uint64_t count) {
  calls().push_back({std::string(name, length), {}, std::vector<ext_hook::TypedCell>(cells, cells + count), "unit"});
  return answer;
}

// The audio hook: handles the call with the answer unless it is 0.
inline quorl_link_abi::DispatchAnswer audio_answer(const char* name, std::uint64_t length, const std::uint64_t* words,
                                                   std::uint64_t count) {
  calls().push_back({std::string(name, length), std::vector<std::uint64_t>(words, words + count), {}, "audio"});
  if (answer == 0) return quorl_link_abi::not_handled;
  return quorl_link_abi::handled(answer);
}

// Every cell empty, both unported-call switches off, no stub logging.
struct Forwarders : ::testing::Test {
  Forwarders() { reset(); }
  ~Forwarders() override { reset(); }
  static void reset() {
    calls().clear();
    answer = 0;
    for (Resolver r : {Resolver::primary, Resolver::fallback, Resolver::mode_hook})
      quorl_link_abi::set_resolver(r, nullptr);
    for (ext_hook::UnitHookCell* c : {&ext_hook::entry_hook, &ext_hook::versus_hook, &ext_hook::gmresult_hook,
                                      &ext_hook::mode_state_hook_a, &ext_hook::mode_state_hook_b})
      c->set(nullptr);
    ext_hook::set_audio_hook(nullptr);
    ext_hook::set_audio_stub_switch(false);
    quorl::link::set_stub_switch(quorl::link::StubSwitch::boot, false);
    quorl::link::set_stub_switch(quorl::link::StubSwitch::render, false);
    unsetenv("QUORL_LOG_STUBS");
  }
};

inline std::string stop_text(const std::function<void()>& f) {
  try {
    f();
  } catch (const quorl::Panic& p) {
    return p.message();
  }
  return "no stop";
}

}  // namespace quorl_modes_test
