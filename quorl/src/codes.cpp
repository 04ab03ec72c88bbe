#include "quorl/src/codes.hpp"

#include "quorl/src/cli.hpp"
#include "quorl/src/env_switches.hpp"

namespace quorl::codes {

std::optional<std::string> requested(const std::vector<std::string>& args) {
  if (auto list = cli::flag_value(args, "--codes")) return list;
  return env_switches::codes();
}

std::optional<Result<std::string>> from_args_or_env(const std::vector<std::string>& args) {
  if (!requested(args)) return std::nullopt;
  // The code parser is not built yet; refuse rather than ignore the request.
  return Result<std::string>(err("gameplay codes are not available in this build yet"));
}

}  // namespace quorl::codes
