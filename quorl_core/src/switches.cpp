#include "quorl_core/src/switches.hpp"

#include <optional>
#include <string>
#include <string_view>

#include "quorl_core/src/alloc/routing.hpp"
#include "quorl_core/src/env.hpp"
#include "quorl_core/src/link/stub_log.hpp"

namespace quorl::switches {

bool log_stubs() {
  static const bool on = [] {
    // The first reading may come from the game thread; its text is not game state.
    alloc::routing::SuspendScope outside_arena;
    std::optional<std::string> value = env::raw("QUORL_LOG_STUBS");
    return link::read_log_stubs(value ? std::optional<std::string_view>(*value) : std::nullopt);
  }();
  return on;
}

}  // namespace quorl::switches
