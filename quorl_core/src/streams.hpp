#pragma once
// The standard streams for code that does not talk to the system itself (the
// game's units): each text goes out whole, through partial writes. Write
// errors are ignored: a report must not stop the game.
#include <string_view>

namespace quorl::streams {

void to_stderr(std::string_view text) noexcept;
void to_stdout(std::string_view text) noexcept;

}  // namespace quorl::streams
