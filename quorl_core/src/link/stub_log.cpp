#include "quorl_core/src/link/stub_log.hpp"

#include <algorithm>

#include "quorl_core/src/switches.hpp"
#include "quorl_os/src/file.hpp"

namespace quorl::link {

bool read_log_stubs(std::optional<std::string_view> value) { return value.has_value() && *value != "0"; }

bool StubLog::first_time(std::string_view text) {
  auto seen = seen_.lock();
  if (std::find(seen->begin(), seen->end(), text) != seen->end()) return false;
  seen->emplace_back(text);
  return true;
}

std::string stub_log_line(std::string_view text) {
  std::string line = "render-stub: ";
  line.append(text);
  line.push_back('\n');
  return line;
}

void log_stub_once(std::string_view text) {
  if (!switches::log_stubs()) return;
  static StubLog log;
  if (!log.first_time(text)) return;
  // One write per line so lines of several threads do not interleave.
  std::string line = stub_log_line(text);
  quorl_os::file::write_stderr(line);
}

}  // namespace quorl::link
