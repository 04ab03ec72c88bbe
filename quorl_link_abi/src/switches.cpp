#include "quorl_link_abi/src/switches.hpp"

#include <optional>
#include <string>
#include <string_view>

#include "quorl_core/src/env.hpp"
#include "quorl_link_abi/src/oracle.hpp"

namespace quorl_link_abi::switches {

bool oracle_verbose() {
  static const bool on = [] {
    std::optional<std::string> value = quorl::env::raw("ORACLE_VERBOSE");
    return oracle::read_verbose(value ? std::optional<std::string_view>(*value) : std::nullopt);
  }();
  return on;
}

}  // namespace quorl_link_abi::switches
