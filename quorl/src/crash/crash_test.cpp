#include "quorl/src/crash/crash.hpp"

#include <fmt/format.h>

#include <cstdlib>

#include "quorl/src/crash/state.hpp"
#include "quorl_core/src/env.hpp"
#include "quorl_core/src/panic.hpp"

namespace quorl::crash {

void run_crash_test(const std::string& mode) {
  fmt::print(stderr, "quorl: crash-test {}\n", mode);
  state().refault.store(env::is_exactly("QUORL_CRASH_TEST_REFAULT", "1"));
  if (mode == "panic") quorl::panic("crash-test: deliberate panic");
  if (mode == "fault") {
    std::uint32_t value = read_u32_at(8);
    fmt::print(stderr, "unreachable {}\n", value);
    std::exit(0);
  }
  std::abort();
}

}  // namespace quorl::crash
