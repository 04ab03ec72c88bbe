#pragma once
// The diagnostics the tracking allocator feeds: the frame profiler (notes of
// arena and very large allocations) and the heap-sampling trace. Both live
// elsewhere and publish themselves here; until they do, the allocator skips
// them at the cost of one atomic load.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace quorl::alloc {

// The allocation counters of the running frame profiler's record.
struct ProfilerAllocCounters {
  std::atomic<std::uint64_t> arena_allocations{0};
  std::atomic<std::uint64_t> big_allocations{0};
  std::atomic<std::uint64_t> big_allocation_bytes{0};
};

// Appends a profiler event; must not allocate (the allocator calls it).
using RecordEvent = void (*)(std::uint8_t kind, std::string_view label, std::uint32_t value, std::uint64_t value64);

// On while the frame profiler runs: only then does the allocator note
// allocations.
void set_profiler_switch(bool on);
bool profiler_switch();

// The running profiler's counters; null when none runs.
void set_profiler_counters(ProfilerAllocCounters* counters);
ProfilerAllocCounters* profiler_counters();

void set_profiler_record_event(RecordEvent record);
RecordEvent profiler_record_event();

// Per thread: while set, no big allocation is noted.
void set_profiler_suppressed(bool on);
bool profiler_suppressed();

// The heap-sampling trace. Neither function may allocate.
struct HeapTraceOps {
  void (*sample)(void* block, std::size_t size);
  void (*remove)(void* block);
};

// Null: sampling off.
void set_heap_trace(const HeapTraceOps* ops);
const HeapTraceOps* heap_trace();

// Sections that must not allocate (signal-context stages, code that runs
// while other threads are held) mark themselves, so a checking heap trace
// can catch an allocation inside one.
int no_alloc_depth();
class NoAllocScope {
 public:
  NoAllocScope();
  ~NoAllocScope();
  NoAllocScope(const NoAllocScope&) = delete;
  NoAllocScope& operator=(const NoAllocScope&) = delete;
};

}  // namespace quorl::alloc
