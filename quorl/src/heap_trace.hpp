#pragma once
// The heap sampler's trace: roughly one allocation per N bytes allocated is
// recorded with its call stack in a fixed open-addressing table and forgotten
// when it is freed, so a report can tell which call stacks hold live memory.
// Insert and remove run inside the allocator: they never allocate.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace quorl::heapprof {

inline constexpr std::size_t trace_frames = 20;
inline constexpr std::size_t table_slots = 0x40000;
inline constexpr std::size_t probe_limit = 64;
// The allocator's own frames above the sampler's capture.
inline constexpr std::size_t skipped_frames = 2;

struct Entry {
  std::uintptr_t frames[trace_frames];  // innermost first; 0 beyond the captured depth
  std::uint64_t block;                  // 0: empty slot
  std::uint64_t weight;                 // max(block size, interval)
};
static_assert(sizeof(std::uintptr_t) == 8 && sizeof(Entry) * table_slots == 46137344);

// The slot a block's probe starts at (Fibonacci hashing of the 16-byte
// granule).
constexpr std::size_t home_slot(std::uint64_t block) {
  return static_cast<std::size_t>(((block >> 4) * 0x9E3779B97F4A7C15ull) >> 46);
}

// Whether an allocation of `size` bytes, arriving when `tally` bytes had been
// offered before it, is sampled: big ones always, others when the tally
// crosses a multiple of the interval.
constexpr bool crosses_interval(std::uint64_t tally, std::uint64_t size, std::uint64_t interval) {
  return size >= interval || tally / interval != (tally + size) / interval;
}

constexpr std::uint64_t sample_weight(std::uint64_t size, std::uint64_t interval) {
  return size > interval ? size : interval;
}

// Linear probing over zero-filled slots the caller owns, under a spin lock.
// Nothing here allocates.
class Table {
 public:
  explicit Table(Entry *slots) : slots_(slots) {}
  Table(const Table &) = delete;
  Table &operator=(const Table &) = delete;

  // False when the block's 64-slot neighbourhood is full (the sample is
  // dropped).
  bool insert(const Entry &entry);
  // False when the block is not found within its neighbourhood.
  bool remove(std::uint64_t block);
  std::size_t live_count();
  // Appends live entries while `out` has spare capacity; never grows it.
  void copy_live(std::vector<Entry> &out);

 private:
  void lock();
  void unlock() { lock_.store(0, std::memory_order_release); }
  std::size_t find_empty_locked(std::size_t from, std::size_t limit) const;

  Entry *slots_;
  std::atomic<std::uint8_t> lock_{0};
};

// Switches sampling on with the given interval: allocates the table straight
// from the process heap and installs the allocator's hooks. False (sampling
// stays off) when the interval is 0 or the table cannot be had. Once on,
// sampling stays on; a second call changes nothing.
bool start(std::uint64_t interval);
// 0 while sampling is off.
std::uint64_t interval();

// The allocator's hooks.
void heap_trace_insert(void *block, std::size_t size);
void heap_trace_remove(void *block);

// Holds new samples back (frees are still removed), so the report's own
// allocations are not sampled.
void set_paused(bool on);
// The live sampled entries (empty while sampling is off).
std::vector<Entry> live_entries();

}  // namespace quorl::heapprof
