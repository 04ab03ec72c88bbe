#include <fmt/format.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "quorl/src/crash/crash.hpp"
#include "quorl/src/crash/state.hpp"
#include "quorl/src/env_switches.hpp"
#include "quorl_core/src/panic.hpp"
#include "quorl_engine/src/arena/arena.hpp"

namespace quorl::crash {
namespace {

// Leaves the game scope on and the arena's free lists pointing at garbage,
// so the reports must work without the arena.
void corrupt_arena() {
  quorl_engine::arena::enable_routing();
  auto* block = static_cast<std::uint64_t*>(::operator new(512));
  for (std::size_t i = 0; i < 512 / sizeof(std::uint64_t); ++i) block[i] = 1;
  quorl_engine::arena::corrupt_free_lists();
  void (*sized_delete)(void*, std::size_t) = &::operator delete;  // the sized form the arena checks
  sized_delete(block, 512);
  fmt::print(stderr, "quorl: crash-test: arena free lists corrupted, game scope on\n");
}

}  // namespace

void run_crash_test(const std::string& mode) {
  fmt::print(stderr, "quorl: crash-test {}\n", mode);
  bool arena = env_switches::crash_test_arena();
  state().refault.store(env_switches::crash_test_refault());
  if (mode == "panic") quorl::panic("crash-test: deliberate panic");
  if (mode == "fault") {
    if (arena) corrupt_arena();
    std::uint32_t value = read_u32_at(8);
    fmt::print(stderr, "unreachable {}\n", value);
    std::exit(0);
  }
  std::abort();
}

}  // namespace quorl::crash
