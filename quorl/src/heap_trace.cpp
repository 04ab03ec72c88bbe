#include "quorl/src/heap_trace.hpp"

#include <new>

#include "quorl_core/src/imports.hpp"
#include "quorl_os/src/heap.hpp"
#include "quorl_os/src/stack.hpp"

namespace quorl::heapprof {
namespace {

constexpr std::size_t slot_mask = table_slots - 1;
static_assert((table_slots & slot_mask) == 0);

constinit std::atomic<std::uint64_t> sample_interval{0};
constinit std::atomic<std::uint64_t> tally{0};
constinit std::atomic<bool> sampling_paused{false};
constinit std::atomic<Table *> process_table{nullptr};

constexpr alloc::HeapTraceOps trace_ops{&heap_trace_insert, &heap_trace_remove};

inline void cpu_relax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__)
  asm volatile("yield");
#endif
}

}  // namespace

void Table::lock() {
  for (;;) {
    std::uint8_t expected = 0;
    if (lock_.compare_exchange_weak(expected, 1, std::memory_order_acquire, std::memory_order_relaxed)) return;
    cpu_relax();
  }
}

std::size_t Table::find_empty_locked(std::size_t from, std::size_t limit) const {
  for (std::size_t i = 0; i < limit; ++i) {
    std::size_t s = (from + i) & slot_mask;
    if (slots_[s].block == 0) return s;
  }
  return table_slots;
}

bool Table::insert(const Entry &entry) {
  lock();
  std::size_t s = find_empty_locked(home_slot(entry.block), probe_limit);
  if (s != table_slots) slots_[s] = entry;
  unlock();
  return s != table_slots;
}

bool Table::remove(std::uint64_t block) {
  lock();
  std::size_t home = home_slot(block);
  std::size_t found = table_slots;
  for (std::size_t i = 0; i < probe_limit; ++i) {
    std::size_t s = (home + i) & slot_mask;
    if (slots_[s].block == 0) break;
    if (slots_[s].block == block) {
      found = s;
      break;
    }
  }
  if (found != table_slots) {
    slots_[found].block = 0;
    // Entries after the hole may have probed past it: seat each again so
    // every one stays reachable from its home slot.
    for (std::size_t s = (found + 1) & slot_mask; slots_[s].block != 0; s = (s + 1) & slot_mask) {
      Entry moving = slots_[s];
      slots_[s].block = 0;
      slots_[find_empty_locked(home_slot(moving.block), table_slots)] = moving;
    }
  }
  unlock();
  return found != table_slots;
}

std::size_t Table::live_count() {
  lock();
  std::size_t n = 0;
  for (std::size_t s = 0; s < table_slots; ++s) n += slots_[s].block != 0;
  unlock();
  return n;
}

void Table::copy_live(std::vector<Entry> &out) {
  lock();
  for (std::size_t s = 0; s < table_slots && out.size() < out.capacity(); ++s) {
    if (slots_[s].block != 0) out.push_back(slots_[s]);
  }
  unlock();
}

bool start(std::uint64_t interval) {
  if (interval == 0) return false;
  if (sample_interval.load(std::memory_order_acquire) != 0) return true;
  // Straight from the process heap: the table must not pass through the
  // allocator it watches.
  void *slots = quorl_os::heap::alloc_zeroed(sizeof(Entry) * table_slots);
  if (!slots) return false;
  void *memory = quorl_os::heap::alloc(sizeof(Table));
  if (!memory) {
    quorl_os::heap::free(slots);
    return false;
  }
  process_table.store(new (memory) Table(static_cast<Entry *>(slots)), std::memory_order_release);
  alloc::heap_trace.set(&trace_ops);
  sample_interval.store(interval, std::memory_order_release);
  return true;
}

std::uint64_t interval() { return sample_interval.load(std::memory_order_acquire); }

void heap_trace_insert(void *block, std::size_t size) {
  std::uint64_t n = sample_interval.load(std::memory_order_acquire);
  if (!block || n == 0 || sampling_paused.load(std::memory_order_relaxed)) return;
  std::uint64_t before = tally.fetch_add(size, std::memory_order_relaxed);
  if (!crosses_interval(before, size, n)) return;
  // The stack is taken before the lock, so the lock is held only for the probe.
  Entry entry{};
  quorl_os::stack::capture(entry.frames, trace_frames, skipped_frames);
  entry.block = reinterpret_cast<std::uintptr_t>(block);
  entry.weight = sample_weight(size, n);
  process_table.load(std::memory_order_acquire)->insert(entry);
}

void heap_trace_remove(void *block) {
  if (sample_interval.load(std::memory_order_acquire) == 0) return;
  process_table.load(std::memory_order_acquire)->remove(reinterpret_cast<std::uintptr_t>(block));
}

void set_paused(bool on) { sampling_paused.store(on, std::memory_order_release); }

std::vector<Entry> live_entries() {
  Table *table = process_table.load(std::memory_order_acquire);
  if (!table) return {};
  std::vector<Entry> out;
  // Room for the samples being taken meanwhile, as the copy must not grow
  // the list under the lock (a free inside would wait for it forever).
  out.reserve(table->live_count() + probe_limit);
  table->copy_live(out);
  return out;
}

}  // namespace quorl::heapprof
