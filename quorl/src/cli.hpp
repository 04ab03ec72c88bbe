#pragma once
// Option lookup shared by the subcommands: options are found by exact text
// anywhere in the argument list and take the argument after them.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorl::cli {

// The argument right after the first exact occurrence of `flag`; absent when
// the flag is missing or is the last argument.
std::optional<std::string> flag_value(const std::vector<std::string>& args, std::string_view flag);

// A frame count: decimal u32 with an optional leading "+"; absent on any error.
std::optional<std::uint32_t> parse_frames(std::string_view text);

}  // namespace quorl::cli
