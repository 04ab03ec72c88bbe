#include "quorl/src/hang/hang_dump.hpp"

#include <fmt/format.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>

#include "quorl/src/env_switches.hpp"
#include "quorl_core/src/alloc/thread_marks.hpp"
#include "quorl_core/src/env.hpp"
#include "quorl_core/src/fileio.hpp"
#include "quorl_core/src/imports.hpp"
#include "quorl_core/src/text.hpp"
#include "quorl_os/src/maps.hpp"
#include "quorl_os/src/process.hpp"
#include "quorl_os/src/thread.hpp"
#include "quorl_os/src/thread_stop.hpp"
#include "quorl_os/src/time.hpp"

namespace quorl::hang {
namespace {

constexpr std::uint64_t exe_span = 0x4000000;
constexpr std::uint64_t poll_ns = 500'000'000;
constexpr std::uint64_t hold_timeout_ns = 500'000'000;

bool in_exe(std::uint64_t w, std::uintptr_t base) { return w > base && w < base + exe_span; }

void scan_stack(ThreadRecord& rec, std::uintptr_t sp, std::uintptr_t base) {
  auto region = quorl_os::maps::containing(sp);
  if (region.end == 0 || !region.readable) return;
  for (std::uintptr_t at = sp; at + 8 <= region.end && rec.hit_count < max_hits; at += 8) {
    std::uint64_t w = *reinterpret_cast<const std::uint64_t*>(at);
    if (in_exe(w, base)) rec.hits[rec.hit_count++] = {at - sp, w - base};
  }
}

// Holds every other thread, records each, lets them go. Nothing between the
// hold and the release allocates: a held thread may own the allocator's lock.
std::size_t capture_threads(ThreadRecord* records, std::uintptr_t base) {
  static int tids[max_records + 1];
  static quorl_os::thread_stop::Held held[max_records];
  int self = quorl_os::thread::current_tid();
  std::size_t listed = quorl_os::thread_stop::list_threads(tids, max_records + 1);
  std::size_t n = 0;
  for (std::size_t i = 0; i < listed && n < max_records; ++i) {
    if (tids[i] != self) held[n++] = {tids[i], false, {}};
  }
  alloc::NoAllocScope no_alloc;
  quorl_os::thread_stop::hold(held, n, hold_timeout_ns);
  for (std::size_t i = 0; i < n; ++i) {
    ThreadRecord& rec = records[i];
    rec.tid = static_cast<std::uint32_t>(held[i].tid);
    rec.ip = held[i].captured ? held[i].regs.rip : 0;
    rec.hit_count = 0;
    if (held[i].captured) scan_stack(rec, held[i].regs.rsp, base);
  }
  quorl_os::thread_stop::resume();
  return n;
}

[[noreturn]] void dump(std::uint64_t threshold_s, std::uint64_t counter, std::uint32_t main_tid) {
  std::uintptr_t base = quorl_os::process::image_base();
  // Room for every record before anything is held.
  auto* records = new ThreadRecord[max_records];
  std::size_t n = capture_threads(records, base);
  std::string text = report_text(threshold_s, counter, main_tid, base, {records, n});
  std::time_t now = std::time(nullptr);
  std::string name = fmt::format("crashlogs/hang-{}-{}.log", now > 0 ? now : 0, quorl_os::process::pid());
  std::error_code ec;
  std::filesystem::create_directory("crashlogs", ec);
  (void)fileio::write_replacing(name, text, ".tmp");
  fmt::print(stderr, "quorl: HANG: no frame for {} s (frame counter {}); thread stacks written to {}\n", threshold_s,
             counter, name);
  std::fflush(stderr);
  ::_exit(exit_code);
}

}  // namespace

std::atomic<std::uint64_t>& frame_progress() {
  static constinit std::atomic<std::uint64_t> counter{0};
  return counter;
}

std::optional<std::uint64_t> read_hang_dump(std::optional<std::string_view> value) {
  if (!value) return std::nullopt;
  auto seconds = text::parse_u64(*value);
  if (!seconds) return std::nullopt;
  return std::max(*seconds, min_threshold_s);
}

void start_hang_dump() {
  auto raw = env_switches::hang_dump();
  auto threshold = read_hang_dump(raw ? std::optional<std::string_view>(*raw) : std::nullopt);
  if (!threshold) return;
  auto main_tid = static_cast<std::uint32_t>(quorl_os::thread::current_tid());
  quorl_os::thread_stop::install();
  try {
    quorl_os::thread::spawn("hang-watchdog", [t = *threshold, main_tid] { hang_dump_thread(t, main_tid); }).detach();
  } catch (const std::system_error&) {
    // Without the watchdog the program runs on unwatched.
  }
}

void hang_dump_thread(std::uint64_t threshold_s, std::uint32_t main_tid) {
  std::uint64_t last = frame_progress().load();
  std::uint64_t start = quorl_os::time::now_ns();
  for (;;) {
    quorl_os::time::sleep_ns(poll_ns);
    std::uint64_t now_counter = frame_progress().load();
    if (now_counter != last) {
      last = now_counter;
      start = quorl_os::time::now_ns();
      continue;
    }
    if ((quorl_os::time::now_ns() - start) / 1'000'000'000 >= threshold_s) dump(threshold_s, last, main_tid);
  }
}

std::string report_text(std::uint64_t threshold_s, std::uint64_t counter, std::uint32_t main_tid, std::uintptr_t base,
                        std::span<const ThreadRecord> records) {
  std::string out = fmt::format(
      "==== ZQ's Quorl hang report ====\nno frame for {} s; frame counter {}\nmain thread id {}\naddresses are "
      "quorl.exe+offset (symbolise with llvm-symbolizer --relative-address)\n\n",
      threshold_s, counter, main_tid);
  for (const ThreadRecord& r : records) {
    out += fmt::format("---- thread {}{} ----\n", r.tid, r.tid == main_tid ? " (main)" : "");
    if (in_exe(r.ip, base)) {
      out += fmt::format("rip: quorl.exe+0x{:X}\n", r.ip - base);
    } else {
      out += fmt::format("rip: 0x{:X} (outside the exe: a system call / wait)\n", r.ip);
    }
    for (std::size_t i = 0; i < r.hit_count; ++i) {
      out += fmt::format("stack[+0x{:X}]: quorl.exe+0x{:X}\n", r.hits[i].offset, r.hits[i].address);
    }
  }
  return out;
}

}  // namespace quorl::hang
