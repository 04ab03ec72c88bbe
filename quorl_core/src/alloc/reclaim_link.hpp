#pragma once
// What the tracking allocator knows of the reclaim heap, which lives in the
// engine: the region it reserves, its operations, and each thread's current
// heap (while a thread has one, all its allocations go there). Every read is
// one atomic load or a plain per-thread read; nothing allocates.
#include <cstddef>
#include <cstdint>

namespace quorl::alloc {

// The region the allocator treats as reclaim-heap memory:
// [base, base + reclaim_span).
inline constexpr std::uint64_t reclaim_span = 68719476736;  // 64 GiB

// The reclaim heap's operations; they act on the calling thread's current
// heap. The table must live until exit.
struct ReclaimOps {
  void* (*alloc)(std::size_t align, std::size_t size);
  // Any address in the region; blocks of other heaps are left alone.
  void (*free)(void* block);
  void* (*realloc)(void* block, std::size_t align, std::size_t old_size, std::size_t new_size);
};

void install_reclaim(const ReclaimOps* ops);
const ReclaimOps* reclaim_ops();

// Published once the region is reserved; 0 until then.
void set_reclaim_base(std::uintptr_t base);
std::uintptr_t reclaim_base();

bool in_reclaim(const void* block);

// The calling thread's current reclaim heap (the heap's own record; null:
// none).
void* current_reclaim_heap();
void set_current_reclaim_heap(void* heap);

}  // namespace quorl::alloc
