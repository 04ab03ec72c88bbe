#pragma once
// A diagnostic that catches writes over the decoder's issue texts: with
// QUORL_HWWATCH_ISSUE set, every issue text that begins with "non-zero word"
// gets a hardware write watch on its first 8 bytes (one of the decoding
// thread's four debug registers, reused round robin). Writes that leave the
// value 275 in the text's first four bytes are recorded (at most 16, with
// the writing instruction and a stack) and logged with symbol names. Where
// the system refuses a watch the issue stays unwatched, silently.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quorl_engine::host::hwwatch {

// Reads the switches once; when on, hooks the decoder's issue texts and logs
// "hwwatch: watching decoder issue strings".
void install();
// Turns the watch on (for good) with the one matching issue to watch (none:
// every one); install's body, and the tests' way in.
void start(std::optional<std::uint64_t> only);
bool on();

// The decoder's issue hook.
void on_issue(const char* text, std::size_t length);
// Logs the records not logged yet, each with its label.
void report_hits(std::string_view label);
// Logs each listed issue text whose first word was overwritten; answers the
// ordinal after the last matching text (0 when off).
std::uint64_t audit_issues(std::span<const std::string> texts);

// The counters, for tests.
struct Counts {
  std::uint64_t matching = 0;
  std::uint64_t registers_used = 0;
  std::uint64_t hits = 0;
  std::uint64_t recorded = 0;
};
Counts counts();
// The address each of the four registers watches last (0: none).
std::uintptr_t watched(unsigned reg);

}  // namespace quorl_engine::host::hwwatch
