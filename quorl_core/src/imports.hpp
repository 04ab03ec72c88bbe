#pragma once
// The core's calls upward: what the tracking allocator reads of code that
// lives above it. The game arena and the reclaim heap (the engine's), the
// copy-on-write store's active range, the arena's misuse reporter, the frame
// profiler and the heap-sampling trace publish themselves here when they come
// alive; until they do, the allocator skips them. Each is one atomic cell
// (QUORL_IMPORT_SLOT of a value): the allocator reads them with one atomic
// load, never locking or allocating.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "quorl_core/src/link/slot.hpp"

namespace quorl::alloc {

// --- The game arena ---
// The arena's reservation: [base, base + arena_span).
inline constexpr std::uint64_t arena_span = 17179869184;  // 16 GiB

// The arena's operations. The table must live until exit; none of its
// functions may call back into the tracking allocator for the same request.
struct ArenaOps {
  void* (*alloc)(std::size_t align, std::size_t size);
  void* (*alloc_zeroed)(std::size_t align, std::size_t size);
  void (*free)(void* block, std::size_t align, std::size_t size);
  // Old and new size fall into the same size class (a reallocation keeps
  // the block).
  bool (*same_class)(std::size_t old_size, std::size_t new_size);
  // Counts a failed request and keeps the first few.
  void (*note_failure)(std::size_t align, std::size_t size);
};

// Set once by the engine (null: no arena).
QUORL_IMPORT_SLOT(arena_ops, const ArenaOps*);
// Published by the arena when it has reserved its range; 0 until then.
QUORL_IMPORT_SLOT(arena_base, std::uintptr_t);
// Start of the copy-on-write store's active range; 0 while none is active.
QUORL_IMPORT_SLOT(cow_active_start, std::uintptr_t);

// Called by the arena when it catches a misuse of its memory (a double free,
// a write after free); must not allocate.
using MisuseHook = void (*)(const char* kind, std::size_t kind_len, std::uintptr_t block, std::size_t size);
QUORL_IMPORT_SLOT(misuse_hook, MisuseHook);

// The block lies in the arena's reservation.
inline bool in_arena(const void* block) {
  std::uintptr_t b = arena_base.get();
  auto p = reinterpret_cast<std::uintptr_t>(block);
  return b != 0 && p >= b && p - b < arena_span;
}

// --- The reclaim heap ---
// The region the allocator treats as reclaim-heap memory:
// [base, base + reclaim_span).
inline constexpr std::uint64_t reclaim_span = 68719476736;  // 64 GiB

// The reclaim heap's operations; they act on the calling thread's current
// heap (thread_marks.hpp). The table must live until exit.
struct ReclaimOps {
  void* (*alloc)(std::size_t align, std::size_t size);
  // Any address in the region; blocks of other heaps are left alone.
  void (*free)(void* block);
  void* (*realloc)(void* block, std::size_t align, std::size_t old_size, std::size_t new_size);
};

QUORL_IMPORT_SLOT(reclaim_ops, const ReclaimOps*);
// Published once the region is reserved; 0 until then.
QUORL_IMPORT_SLOT(reclaim_base, std::uintptr_t);

inline bool in_reclaim(const void* block) {
  std::uintptr_t b = reclaim_base.get();
  auto p = reinterpret_cast<std::uintptr_t>(block);
  return b != 0 && p >= b && p - b < reclaim_span;
}

// --- The frame profiler ---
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
QUORL_IMPORT_SLOT(profiler_switch, bool);
// The running profiler's counters; null when none runs.
QUORL_IMPORT_SLOT(profiler_counters, ProfilerAllocCounters*);
QUORL_IMPORT_SLOT(profiler_record_event, RecordEvent);

// --- The heap-sampling trace ---
// Neither function may allocate.
struct HeapTraceOps {
  void (*sample)(void* block, std::size_t size);
  void (*remove)(void* block);
};

// Null: sampling off.
QUORL_IMPORT_SLOT(heap_trace, const HeapTraceOps*);

}  // namespace quorl::alloc
