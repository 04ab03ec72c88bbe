#pragma once
// Gameplay codes given on the command line ("--codes <list>") or in
// QUORL_CODES.
#include <optional>
#include <string>
#include <vector>

#include "quorl_core/src/result.hpp"

namespace quorl::codes {

// The requested code list: the argument after the first "--codes",
// else QUORL_CODES when set and not empty; absent when neither is given.
std::optional<std::string> requested(const std::vector<std::string>& args);

// Absent when no codes were asked for; otherwise the summary of the applied
// codes or the reason they were refused.
std::optional<Result<std::string>> from_args_or_env(const std::vector<std::string>& args);

}  // namespace quorl::codes
