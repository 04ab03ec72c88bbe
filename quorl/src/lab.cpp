#include "quorl/src/lab.hpp"

namespace quorl::lab {

std::optional<Command> parse_command(std::string_view) { return std::nullopt; }

}  // namespace quorl::lab
