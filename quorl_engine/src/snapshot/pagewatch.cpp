#include "quorl_engine/src/snapshot/pagewatch.hpp"

#include <array>
#include <atomic>
#include <memory>

#include "quorl_core/src/alloc/routing.hpp"
#include "quorl_os/src/fault_dispatch.hpp"
#include "quorl_os/src/vm.hpp"

namespace quorl_engine::snapshot::pagewatch {
namespace {

namespace vm = quorl_os::vm;
namespace fd = quorl_os::fault_dispatch;

constexpr std::size_t pages_per_word = 64;

std::size_t words_of(const Range& r) { return (r.len / page_bytes + pages_per_word - 1) / pages_per_word; }

// The handler reads only what watch() set up before the registrations and
// unwatch() keeps until they are gone.
struct StaticWatch {
  bool active = false;
  std::size_t count = 0;
  std::array<Range, max_ranges> ranges{};
  std::array<std::size_t, max_ranges> first_word{};
  std::unique_ptr<std::atomic<std::uint64_t>[]> bits;
  std::array<fd::Registration, max_ranges> registrations;
};

StaticWatch& watch_state() {
  static StaticWatch w;
  return w;
}

bool on_fault(void* context, std::uintptr_t address, bool is_write) {
  auto& w = *static_cast<StaticWatch*>(context);
  if (!is_write) return false;
  for (std::size_t i = 0; i < w.count; ++i) {
    const Range& r = w.ranges[i];
    if (address < r.start || address - r.start >= r.len) continue;
    std::size_t p = (address - r.start) / page_bytes;
    w.bits[w.first_word[i] + p / pages_per_word].fetch_or(std::uint64_t{1} << (p % pages_per_word),
                                                          std::memory_order_relaxed);
    return vm::protect(reinterpret_cast<void*>(address & ~std::uintptr_t{page_bytes - 1}), page_bytes,
                       vm::Access::read_write);
  }
  return false;
}

}  // namespace

quorl::Result<void> watch(const Range* ranges, std::size_t n) {
  StaticWatch& w = watch_state();
  if (w.active) return quorl::err("a static write watch is already active");
  if (n > max_ranges) return quorl::err("too many static ranges");
  std::size_t words = 0;
  for (std::size_t i = 0; i < n; ++i) {
    w.ranges[i] = ranges[i];
    w.first_word[i] = words;
    words += words_of(ranges[i]);
  }
  {
    // The bitmap is the process's, not the game arena's.
    quorl::alloc::routing::SuspendScope off_arena;
    w.bits = std::make_unique<std::atomic<std::uint64_t>[]>(words);
  }
  w.count = n;
  w.active = true;
  for (std::size_t i = 0; i < n; ++i) {
    const Range& r = w.ranges[i];
    if (r.len == 0) continue;
    w.registrations[i] = fd::Registration::add(r.start, r.start + r.len, on_fault, &w);
    if (!w.registrations[i]) {
      unwatch();
      return quorl::err("VirtualProtect failed on a static section");
    }
  }
  for (std::size_t i = 0; i < n; ++i) {
    const Range& r = w.ranges[i];
    if (r.len != 0 && !vm::protect(reinterpret_cast<void*>(r.start), r.len, vm::Access::read)) {
      unwatch();
      return quorl::err("VirtualProtect failed on a static section");
    }
  }
  return {};
}

bool active() { return watch_state().active; }
std::size_t count() { return watch_state().count; }

Range range(std::size_t i) {
  const StaticWatch& w = watch_state();
  return w.active && i < w.count ? w.ranges[i] : Range{};
}

void take_faulted(std::size_t i, PageBits& bits) {
  StaticWatch& w = watch_state();
  if (!w.active || i >= w.count) return;
  std::size_t words = words_of(w.ranges[i]);
  bits.grow_words(words);
  for (std::size_t k = 0; k < words; ++k) {
    bits.words()[k] |= w.bits[w.first_word[i] + k].exchange(0, std::memory_order_relaxed);
  }
}

bool protect_again(std::size_t i, std::size_t first, std::size_t n) {
  const StaticWatch& w = watch_state();
  if (!w.active || i >= w.count) return false;
  std::size_t pages = w.ranges[i].len / page_bytes;
  if (first > pages || n > pages - first) return false;
  if (n == 0) return true;
  return vm::protect(reinterpret_cast<void*>(w.ranges[i].start + first * page_bytes), n * page_bytes, vm::Access::read);
}

void unwatch() {
  StaticWatch& w = watch_state();
  if (!w.active) return;
  // Writable before the handler goes, so no write faults unhandled.
  for (std::size_t i = 0; i < w.count; ++i) {
    const Range& r = w.ranges[i];
    if (r.len != 0) vm::protect(reinterpret_cast<void*>(r.start), r.len, vm::Access::read_write);
  }
  for (auto& reg : w.registrations) reg.reset();
  w.bits.reset();
  w.ranges = {};
  w.first_word = {};
  w.count = 0;
  w.active = false;
}

}  // namespace quorl_engine::snapshot::pagewatch
