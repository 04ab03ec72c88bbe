#include "quorl_platform/src/log.hpp"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

namespace quorl_platform {

void platform_log(std::string_view text) {
  const char* quiet = std::getenv("QUORL_PLATFORM_QUIET");
  if (quiet != nullptr && std::string_view(quiet) == "1") return;
  // One write per line, so lines of different threads never interleave.
  std::string line(text);
  line.push_back('\n');
  std::size_t done = 0;
  while (done < line.size()) {
    ssize_t n = ::write(STDERR_FILENO, line.data() + done, line.size() - done);
    if (n <= 0) return;  // an unwritable stream loses the line, nothing else
    done += static_cast<std::size_t>(n);
  }
}

Switch env_switch(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return Switch::Unset;
  std::string lower(value);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  if (lower.empty() || lower == "0" || lower == "no" || lower == "off" || lower == "false") return Switch::Off;
  return Switch::On;
}

bool pad_no_pause() {
  static const bool on = [] {
    const char* value = std::getenv("QUORL_PAD_NO_PAUSE");
    return value != nullptr && std::string_view(value) == "1";
  }();
  return on;
}

double percentile_ms(std::span<std::uint32_t> samples, double p) {
  if (samples.empty()) return 0.0;
  std::sort(samples.begin(), samples.end());
  double at = std::round(p * static_cast<double>(samples.size() - 1));
  std::size_t index = at < 0 ? 0 : std::min(static_cast<std::size_t>(at), samples.size() - 1);
  return static_cast<double>(samples[index]) / 1000.0;
}

}  // namespace quorl_platform
