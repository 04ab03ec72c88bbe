#pragma once
// The hang-dump watchdog (QUORL_HANG_DUMP): when the frame progress counter
// stands still for the threshold, every other thread is held, its
// instruction pointer and the executable addresses on its stack are
// recorded, a report goes to "crashlogs" and the process exits with 72.
#include <atomic>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quorl::hang {

// Every frame step of the windowed front-ends adds one.
std::atomic<std::uint64_t>& frame_progress();
inline void note_frame() { frame_progress().fetch_add(1, std::memory_order_relaxed); }

inline constexpr std::uint64_t min_threshold_s = 2;
inline constexpr std::size_t max_records = 256;
inline constexpr std::size_t max_hits = 200;
inline constexpr int exit_code = 72;

// The threshold in seconds a QUORL_HANG_DUMP value asks for; absent: no watchdog.
std::optional<std::uint64_t> read_hang_dump(std::optional<std::string_view> value);

// Called once by the program entry on the main thread.
void start_hang_dump();

// The watchdog's loop; never returns.
[[noreturn]] void hang_dump_thread(std::uint64_t threshold_s, std::uint32_t main_tid);

struct Hit {
  std::uint64_t offset;   // bytes above the stack pointer
  std::uint64_t address;  // minus the executable's base
};
struct ThreadRecord {
  std::uint32_t tid = 0;
  std::uint64_t ip = 0;  // 0 when the thread did not answer
  std::size_t hit_count = 0;
  Hit hits[max_hits];
};

std::string report_text(std::uint64_t threshold_s, std::uint64_t counter, std::uint32_t main_tid,
                        std::uintptr_t module_base, std::span<const ThreadRecord> records);

}  // namespace quorl::hang
