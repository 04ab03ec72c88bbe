#pragma once
// The texts of a crash report, built from facts gathered by the writer. Pure
// functions, so every rule of the report can be checked without crashing.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quorl_core/src/fixed_text.hpp"
#include "quorl_core/src/panic.hpp"
#include "quorl_os/src/time.hpp"

namespace quorl::crash {

inline constexpr std::string_view report_title = "==== ZQ's Quorl crash report ====\n";
inline constexpr std::string_view report_folder = "crashlogs";
inline constexpr std::string_view no_version_text = "development build (no version.txt)";
#if defined(__x86_64__)
inline constexpr std::string_view os_text = "linux x86_64";
#elif defined(__aarch64__)
inline constexpr std::string_view os_text = "linux aarch64";
#endif

inline constexpr std::uint64_t default_stack_hits = 24;
inline constexpr std::uint64_t max_stack_hits = 1000;
inline constexpr std::size_t log_tail_bytes = 0xC000;
inline constexpr std::size_t log_tail_max_lines = 200;
inline constexpr std::size_t report_size_limit = 65'536;
inline constexpr std::size_t report_cut_at = 65'472;
inline constexpr std::string_view truncated_marker = "\n---- truncated ----\n";

// QUORL_CRASH_STACK: unsigned decimal with an optional "+", 0 raised to 1,
// capped at 1000; anything else (or unset) gives 24.
std::uint64_t stack_hits_from(std::optional<std::string_view> value);

// A header line: the label padded with spaces to 17 columns, the value and a
// line feed. Works on std::string and on FixedText.
template <class Out>
void append_header(Out& out, std::string_view label, std::string_view value) {
  constexpr std::size_t width = 17;
  out.append(label);
  for (std::size_t i = label.size(); i < width; ++i) out.append(std::string_view(" "));
  out.append(value);
  out.append(std::string_view("\n"));
}

// "YYYY-MM-DD HH:MM:SS".
using TimeText = FixedText<32>;
TimeText time_text(const quorl_os::time::LocalTime& t);

// "crashlogs/crash-YYYYMMDD-HHMMSS-PID.log", shared by the raw stage and the
// writer so both name the same file for the same second.
using ReportName = FixedText<96>;
void append_report_name(ReportName& out, const quorl_os::time::LocalTime& t, int pid);

// The version line's value from the whole text of version.txt (absent when
// it could not be read).
std::string version_line(std::optional<std::string> version_file);

struct ReportFacts {
  quorl_os::time::LocalTime time{};
  std::string_view exit_path;
  std::string_view reason;
  std::string_view version;
  std::uint32_t build_id = 0;
  bool disc_known = false;
  // The whole environment in system order; only QUORL_* names are shown.
  const std::vector<std::pair<std::string, std::string>>* environment = nullptr;
  std::string_view extra;
};

// The report up to and including the extra bytes after the fault heading.
std::string report_head(const ReportFacts& facts);

// Appends the backtrace, the quoted log lines and the closing line.
void append_report_tail(std::string& text, std::string_view backtrace, const std::vector<std::string>& log_lines);

// The last 200 lines of the bytes read from the end of the log (the first
// may be partial); invalid UTF-8 replaced.
std::vector<std::string> log_tail_lines(std::string_view bytes);

// Reads at most the last 49,152 bytes of the log; no lines when it cannot be
// opened or read.
std::vector<std::string> read_log_tail(const std::string& path);

// Values that must not appear in a report.
struct PrivateTexts {
  std::optional<std::string> user_profile;  // USERPROFILE
  std::optional<std::string> home;          // HOME
  std::optional<std::string> user_name;     // USERNAME
  std::optional<std::string> user;          // USER
  std::optional<std::string> disc;          // the recorded disc image path
};
void redact(std::string& text, const PrivateTexts& texts);

// "<message> at <file>:<line>:<column>"; "(non-string panic payload)" when
// the panic carried no text.
std::string panic_reason(const PanicInfo& info);

// Cuts a report longer than 65,536 bytes back to a character boundary at or
// below byte 65,472 and marks the cut.
void cap_report_size(std::string& text);

}  // namespace quorl::crash
