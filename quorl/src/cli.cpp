#include "quorl/src/cli.hpp"

#include <algorithm>

#include "quorl_core/src/text.hpp"

namespace quorl::cli {

std::optional<std::string> flag_value(const std::vector<std::string>& args, std::string_view flag) {
  auto it = std::find(args.begin(), args.end(), flag);
  if (it == args.end() || std::next(it) == args.end()) return std::nullopt;
  return *std::next(it);
}

std::optional<std::uint32_t> parse_frames(std::string_view text) { return quorl::text::parse_u32(text); }

}  // namespace quorl::cli
