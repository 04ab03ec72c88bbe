#pragma once
// The link-cast report and the cast-failure stops. The report is a warning
// of the checked entries: a null pointer reached an argument the body takes
// by reference; only the first 64 of the process are printed. A cast-failure
// stop ends the program where the caller's and the body's types cannot be
// converted into each other.
#include <atomic>
#include <cstdint>
#include <source_location>
#include <string>
#include <string_view>

namespace quorl_link_abi {

std::string link_cast_line(std::uint32_t site, std::string_view from, std::string_view to);

// Counts reports; admit() answers true for the first 64 of its life.
class LinkCastCounter {
 public:
  static constexpr std::uint32_t printed = 64;
  bool admit() { return count_.fetch_add(1, std::memory_order_seq_cst) < printed; }
  std::uint32_t count() const { return count_.load(); }

 private:
  std::atomic<std::uint32_t> count_{0};
};

// The process-wide report: "link cast: NULL -> reference <from> -> <to>
// (site <n>)" on standard error, at most 64 lines per process. Never stops.
void link_cast_warning(std::uint32_t site, std::string_view from, std::string_view to);

enum class CastFailure : std::uint8_t { size, pointer_int, float_int };

std::string cast_failure_text(CastFailure kind, std::string_view from, std::string_view to, std::uint32_t site);

[[noreturn]] void cast_failure(CastFailure kind, std::string_view from, std::string_view to, std::uint32_t site,
                               std::source_location where = std::source_location::current());

}  // namespace quorl_link_abi
