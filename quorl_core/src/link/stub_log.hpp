#pragma once
// The stub log: each distinct text of a tolerated missing call is written
// once, as "render-stub: <text>", while QUORL_LOG_STUBS is on.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quorl_core/src/guarded.hpp"

namespace quorl::link {

// QUORL_LOG_STUBS: on when set to anything but exactly "0".
bool read_log_stubs(std::optional<std::string_view> value);

// The texts seen so far; first_time answers true once per distinct text.
class StubLog {
 public:
  bool first_time(std::string_view text);

 private:
  Guarded<std::vector<std::string>> seen_;
};

// The line written for a text, line end included.
std::string stub_log_line(std::string_view text);

// Writes the text's line to standard error the first time it comes, while
// stub logging is on; otherwise does nothing.
void log_stub_once(std::string_view text);

}  // namespace quorl::link
