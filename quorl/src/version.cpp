#include "quorl/src/version.hpp"

#include <fmt/format.h>

#include "quorl_core/src/fileio.hpp"
#include "quorl_core/src/text.hpp"
#include "quorl_os/src/process.hpp"

namespace quorl::version {

std::optional<std::string> version_file_text(std::string_view exe_path) {
  auto text = fileio::read_file(fileio::with_file_name(exe_path, "version.txt"));
  if (!text || !quorl::text::valid_utf8(*text)) return std::nullopt;
  return std::move(*text);
}

std::optional<std::string> first_line(std::string text) {
  if (text.empty()) return std::nullopt;
  auto nl = text.find('\n');
  if (nl == std::string::npos) return text;
  text.resize(nl);
  if (!text.empty() && text.back() == '\r') text.pop_back();
  return text;
}

std::string_view development_build_text() { return "development build"; }

std::string version_text() {
  std::optional<std::string> line;
  if (auto exe = quorl_os::process::executable_path()) {
    if (auto text = version_file_text(*exe)) line = first_line(std::move(*text));
  }
  return line ? std::move(*line) : std::string(development_build_text());
}

int run_version() {
  fmt::print("quorl (vesk) {} {}\n", core_version, version_text());
  return 0;
}

}  // namespace quorl::version
