#pragma once
// Per-thread marks the tracking allocator reads besides the routing marks:
// the thread's current reclaim heap (while it has one, all its allocations
// go there), the frame profiler's suppression of big-allocation notes, and
// sections that must not allocate. Plain per-thread reads; nothing allocates.
namespace quorl::alloc {

// The calling thread's current reclaim heap (the heap's own record; null:
// none).
void* current_reclaim_heap();
void set_current_reclaim_heap(void* heap);

// While set, no big allocation is noted.
void set_profiler_suppressed(bool on);
bool profiler_suppressed();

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
