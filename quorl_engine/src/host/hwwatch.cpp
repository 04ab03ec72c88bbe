#include "quorl_engine/src/host/hwwatch.hpp"

#include <fmt/format.h>

#include <array>
#include <atomic>
#include <cstring>

#include "quorl_core/src/decode/decoder.hpp"
#include "quorl_core/src/streams.hpp"
#include "quorl_engine/src/host/switches.hpp"
#include "quorl_os/src/hw_watch.hpp"
#include "quorl_os/src/stack.hpp"
#include "quorl_os/src/symbols.hpp"

namespace quorl_engine::host::hwwatch {
namespace {

constexpr std::size_t max_records = 16;
constexpr std::size_t stack_depth = 28;
constexpr std::uint32_t marked_word = 275;
constexpr char watched_prefix[] = "non-zero word";  // 13 bytes
constexpr std::size_t prefix_length = sizeof watched_prefix - 1;
constexpr std::uint64_t every_issue = ~std::uint64_t{0};

struct HitRecord {
  std::uint64_t watched;
  std::uint64_t ip;
  std::uint32_t word;
  std::array<std::uint64_t, stack_depth> stack;
};

// Process-wide, all atomic or published through `recorded`: the handler
// writes here from signal context.
constinit std::atomic<bool> watch_on{false};
constinit std::atomic<std::uint64_t> nth{every_issue};
constinit std::atomic<std::uint64_t> matching{0};
constinit std::atomic<std::uint64_t> register_counter{0};
constinit std::array<std::atomic<std::uintptr_t>, quorl_os::hw_watch::slots> watched_at{};
constinit std::array<HitRecord, max_records> records{};
constinit std::atomic<std::uint64_t> hits{0};
constinit std::atomic<std::uint64_t> recorded{0};
constinit std::atomic<std::uint64_t> reported{0};

void log(const std::string& line) { quorl::streams::to_stderr(line + "\n"); }

std::uint32_t first_word(const void* text) {
  std::uint32_t w;
  std::memcpy(&w, text, sizeof w);
  return w;
}

void on_hit(const quorl_os::hw_watch::Hit& hit) {
  hits.fetch_add(1, std::memory_order_relaxed);
  std::uintptr_t text = 0;
  for (const auto& w : watched_at) {
    std::uintptr_t at = w.load(std::memory_order_relaxed);
    if (at != 0 && hit.address >= at && hit.address < at + 8) text = at;
  }
  std::uint64_t n = recorded.load(std::memory_order_relaxed);
  if (text == 0 || n >= max_records) return;
  std::uint32_t word = first_word(reinterpret_cast<const void*>(text));
  if (word != marked_word) return;
  HitRecord& r = records[n];
  r.watched = text;
  r.word = word;
  r.ip = hit.ip;
  r.stack.fill(0);
  std::uintptr_t frames[stack_depth];
  std::size_t depth = quorl_os::stack::capture_from(hit.fp, frames, stack_depth);
  for (std::size_t i = 0; i < depth; ++i) r.stack[i] = frames[i];
  recorded.store(n + 1, std::memory_order_release);
}

void symbol_lines(std::string& text, std::uint64_t address) {
  for (const quorl_os::symbols::Frame& f : quorl_os::symbols::resolve(address)) {
    text += fmt::format("\n    {:#x} {}", address, f.function);
  }
}

bool matches_prefix(const char* text, std::size_t length) {
  return length >= prefix_length && std::memcmp(text, watched_prefix, prefix_length) == 0;
}

// Bytes 4 to 12 read "zero word": the text was a watched issue, whatever
// became of its first word.
bool audited(const std::string& text) { return text.size() > 12 && text.compare(4, 9, "zero word") == 0; }

}  // namespace

void start(std::optional<std::uint64_t> only) {
  nth.store(only.value_or(every_issue), std::memory_order_relaxed);
  if (watch_on.exchange(true)) return;
  quorl_os::hw_watch::install(&on_hit);
  quorl::tcdecode::set_issue_hook(&on_issue);
  log("hwwatch: watching decoder issue strings");
}

void install() {
  if (hwwatch_issue()) start(hwwatch_nth());
}

bool on() { return watch_on.load(std::memory_order_relaxed); }

void on_issue(const char* text, std::size_t length) {
  report_hits("issue");
  if (!matches_prefix(text, length)) return;
  std::uint64_t n = matching.fetch_add(1, std::memory_order_relaxed);
  std::uint64_t only = nth.load(std::memory_order_relaxed);
  if (only != every_issue && only != n) return;
  unsigned r =
      static_cast<unsigned>(register_counter.fetch_add(1, std::memory_order_relaxed) % quorl_os::hw_watch::slots);
  auto at = reinterpret_cast<std::uintptr_t>(text);
  watched_at[r].store(at, std::memory_order_relaxed);
  // Refused: the issue stays unwatched.
  quorl_os::hw_watch::watch_writes(r, at);
}

void report_hits(std::string_view label) {
  std::uint64_t end = recorded.load(std::memory_order_acquire);
  std::uint64_t from = reported.exchange(end);
  for (std::uint64_t i = from; i < end; ++i) {
    const HitRecord& r = records[i];
    std::string text = fmt::format("hwwatch [{}]: write to watched issue word {:#x}: now {:#010x}, rip {:#x}", label,
                                   r.watched, r.word, r.ip);
    symbol_lines(text, r.ip);
    for (std::uint64_t a : r.stack) {
      if (a == 0) break;
      symbol_lines(text, a);
    }
    log(text);
  }
}

std::uint64_t audit_issues(std::span<const std::string> texts) {
  if (!on()) return 0;
  std::uint64_t listed = 0;
  for (const std::string& t : texts) listed += audited(t) ? 1 : 0;
  std::uint64_t k = matching.load(std::memory_order_relaxed) - listed;
  for (const std::string& t : texts) {
    if (!audited(t)) continue;
    if (t.compare(0, 4, "non-") != 0) {
      log(fmt::format("hwwatch: issue #{} overwritten: first word {:#010x}, text {}", k, first_word(t.data()),
                      t.substr(4)));
    }
    ++k;
  }
  return k;
}

Counts counts() { return {matching.load(), register_counter.load(), hits.load(), recorded.load()}; }

std::uintptr_t watched(unsigned reg) {
  return reg < watched_at.size() ? watched_at[reg].load(std::memory_order_relaxed) : 0;
}

}  // namespace quorl_engine::host::hwwatch
