#include "quorl_link/src/switches.hpp"

#include <optional>
#include <string>
#include <string_view>

#include "quorl_core/src/env.hpp"
#include "quorl_link/src/tables.hpp"

namespace quorl_link::switches {

bool no_byte_swap() { return quorl::env::present(no_byte_swap_switch); }

std::int32_t frozen_stadium() {
  static const std::int32_t value = [] {
    std::optional<std::string> text = quorl::env::text("QUORL_PLOVIT_FROZEN_WZ");
    return read_frozen_stadium(text ? std::optional<std::string_view>(*text) : std::nullopt);
  }();
  return value;
}

std::optional<std::string> qel_off() { return quorl::env::text("QUORL_QEL_OFF"); }

std::optional<std::string> unlock_all() { return quorl::env::text("QUORL_UNLOCK_ALL"); }

std::size_t rand_trace_depth() { return quorl::env::u64("QUORL_RAND_TRACE_DEPTH").value_or(6); }

}  // namespace quorl_link::switches
