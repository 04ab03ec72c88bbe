#pragma once
// The training lab's command texts (QUORL_LAB_CMDS). The lab is not built
// yet: its parser accepts no command.
#include <optional>
#include <string_view>

namespace quorl::lab {

// One parsed lab command; its fields come with the lab.
struct Command {};

std::optional<Command> parse_command(std::string_view text);

}  // namespace quorl::lab
