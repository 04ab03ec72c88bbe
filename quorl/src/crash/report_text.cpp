#include "quorl/src/crash/report_text.hpp"

#include <fmt/format.h>

#include <fstream>

#include "quorl/src/version.hpp"
#include "quorl_core/src/text.hpp"

namespace quorl::crash {
namespace {

void replace_all(std::string& text, std::string_view from, std::string_view to) {
  if (from.empty()) return;
  std::string out;
  std::size_t start = 0;
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, start)) {
    out.append(text, start, at - start);
    out.append(to);
    start = at + from.size();
  }
  if (start == 0) return;
  out.append(text, start, std::string::npos);
  text = std::move(out);
}

// The value and its forward-slash spelling both become `mark`.
void replace_path(std::string& text, const std::optional<std::string>& value, std::string_view mark) {
  if (!value || value->size() < 4) return;
  replace_all(text, *value, mark);
  std::string slashed = *value;
  for (char& c : slashed) {
    if (c == '\\') c = '/';
  }
  replace_all(text, slashed, mark);
}

void replace_name(std::string& text, const std::optional<std::string>& value) {
  if (!value || value->size() < 3) return;
  replace_all(text, *value, "<user>");
}

}  // namespace

std::uint64_t stack_hits_from(std::optional<std::string_view> value) {
  std::optional<std::uint64_t> n = value ? quorl::text::parse_u64(*value) : std::nullopt;
  if (!n) return default_stack_hits;
  if (*n == 0) return 1;
  return *n > max_stack_hits ? max_stack_hits : *n;
}

TimeText time_text(const quorl_os::time::LocalTime& t) {
  TimeText out;
  out.appendf("{:04}-{:02}-{:02} {:02}:{:02}:{:02}", t.year, t.month, t.day, t.hour, t.minute, t.second);
  return out;
}

void append_report_name(ReportName& out, const quorl_os::time::LocalTime& t, int pid) {
  out.append(report_folder);
  out.appendf("/crash-{:04}{:02}{:02}-{:02}{:02}{:02}-{}.log", t.year, t.month, t.day, t.hour, t.minute, t.second, pid);
}

std::string version_line(std::optional<std::string> version_file) {
  std::optional<std::string> line = version_file ? version::first_line(std::move(*version_file)) : std::nullopt;
  return line && !line->empty() ? std::move(*line) : std::string(no_version_text);
}

std::string report_head(const ReportFacts& f) {
  std::string out(report_title);
  append_header(out, "time:", time_text(f.time).view());
  append_header(out, "exit path:", f.exit_path);
  append_header(out, "reason:", f.reason);
  append_header(out, "during shutdown:", "no");
  append_header(out, "engine:", "vesk (quorl)");
  append_header(out, "version:", f.version);
  append_header(out, "build id:", fmt::format("{:08X} (quorl executable file time)", f.build_id));
  append_header(out, "disc:", f.disc_known ? "<disc>" : "no disc yet");
  std::string vars;
  if (f.environment) {
    for (const auto& [name, value] : *f.environment) {
      if (!name.starts_with("QUORL_")) continue;
      if (!vars.empty()) vars += ' ';
      vars += quorl::text::lossy_utf8(name);
      vars += '=';
      vars += quorl::text::lossy_utf8(value);
    }
  }
  append_header(out, "environment:", vars.empty() ? "(no QUORL_* variables)" : vars);
  append_header(out, "os:", os_text);
  fmt::format_to(std::back_inserter(out), "\n---- fault ----\n{}: {}\n", f.exit_path, f.reason);
  out += f.extra;
  return out;
}

void append_report_tail(std::string& text, std::string_view backtrace, const std::vector<std::string>& log_lines) {
  text += "\n---- backtrace ----\n";
  text += backtrace;
  fmt::format_to(std::back_inserter(text), "\n---- last {} log lines before the fault ----\n", log_lines.size());
  for (const auto& line : log_lines) {
    text += line;
    text += '\n';
  }
  text += "---- end ----\n";
}

std::vector<std::string> log_tail_lines(std::string_view bytes) {
  std::string text = quorl::text::lossy_utf8(bytes);
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t nl = text.find('\n', start);
    std::size_t end = nl == std::string::npos ? text.size() : nl;
    std::size_t stop = end;
    if (nl != std::string::npos && stop > start && text[stop - 1] == '\r') --stop;
    lines.emplace_back(text, start, stop - start);
    start = end + 1;
  }
  if (lines.size() > log_tail_max_lines) lines.erase(lines.begin(), lines.end() - log_tail_max_lines);
  return lines;
}

std::vector<std::string> read_log_tail(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  in.seekg(0, std::ios::end);
  std::streamoff size = in.tellg();
  if (size < 0) return {};
  std::streamoff from = size >= static_cast<std::streamoff>(log_tail_bytes) ? size - log_tail_bytes : 0;
  in.seekg(from);
  std::string bytes(static_cast<std::size_t>(size - from), '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (in.bad()) return {};
  bytes.resize(static_cast<std::size_t>(in.gcount()));
  return log_tail_lines(bytes);
}

void redact(std::string& text, const PrivateTexts& t) {
  replace_path(text, t.user_profile, "<user>");
  replace_path(text, t.home, "<user>");
  replace_name(text, t.user_name);
  replace_name(text, t.user);
  replace_path(text, t.disc, "<disc>");
}

std::string panic_reason(const PanicInfo& info) {
  std::string_view message = info.message ? std::string_view(*info.message) : "(non-string panic payload)";
  return fmt::format("{} at {}:{}:{}", message, info.location.file, info.location.line, info.location.column);
}

void cap_report_size(std::string& text) {
  if (text.size() <= report_size_limit) return;
  text.resize(quorl::text::char_boundary_at_or_below(text, report_cut_at));
  text += truncated_marker;
}

}  // namespace quorl::crash
