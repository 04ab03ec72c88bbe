#pragma once
// The engine's rule for on/off environment switches.
#include <string_view>

namespace quorl_engine::host {

// Trimmed, ASCII case ignored: unset, not valid UTF-8, empty, "0", "off" and
// "false" are off; anything else is on. Never fails.
bool env_flag(std::string_view name);

}  // namespace quorl_engine::host
