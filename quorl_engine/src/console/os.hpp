#pragma once
// The console's heap calls over the game arena: a table of heaps whose free
// and live blocks are kept in ordered maps outside the heaps' own memory, so
// a heap can span any address range and no block header is ever written;
// and the allocation and log steps of a thread's recording heap.
//
// The process's table is reached through a game static and created with
// `new` by OSInitAlloc: the engine calls it with arena routing on, so the
// table's nodes live in the game arena and snapshots restore them with the
// memory they describe.
#include <cstdint>
#include <map>
#include <vector>

#include "quorl_core/src/result.hpp"

namespace quorl_engine::console::os {

inline constexpr std::uint64_t block_header = 32;

struct HeapDesc {
  std::uint32_t state = 0;  // 0 inactive, 1 active
  std::uintptr_t start = 0;
  std::uintptr_t end = 0;
  std::map<std::uintptr_t, std::uint64_t> free_blocks;
  std::map<std::uintptr_t, std::uint64_t> live_blocks;  // by header address
};

class HeapTable {
 public:
  // Drops every heap and makes `heaps` inactive descriptors (none below 1);
  // answers the new arena low.
  std::uintptr_t init_alloc(std::uintptr_t lo, std::uintptr_t hi, std::int32_t heaps);
  // -1 when every descriptor is active.
  std::int32_t create(std::uintptr_t start, std::uintptr_t end);
  void destroy(std::int32_t heap);
  // 0 when the heap does not exist or no free block is large enough.
  std::uintptr_t alloc(std::int32_t heap, std::uint32_t size);
  // Stops the program when `addr` is not a live block of the heap.
  void free(std::int32_t heap, std::uintptr_t addr);
  // 0xFFFFFFFF for a heap that does not exist.
  std::uint32_t free_bytes(std::int32_t heap) const;
  // Answers the previous current heap.
  std::int32_t set_current(std::int32_t heap);
  std::int32_t current() const { return current_; }

  // Null for an index out of range or an inactive heap.
  const HeapDesc* active(std::int32_t heap) const;

 private:
  HeapDesc* active_mut(std::int32_t heap);

  std::vector<HeapDesc> heaps_;
  std::int32_t current_ = -1;
};

// The recording heap's range: its block area, then the block list, then the
// operation log, each up to its limit (offsets from the base).
inline constexpr std::uint64_t recording_area_limit = 0x3C000000;    // 960 MiB
inline constexpr std::uint64_t recording_blocks_limit = 0x3E000000;  // 992 MiB
inline constexpr std::uint64_t recording_log_limit = 0x40000000;     // 1 GiB
inline constexpr std::uint64_t recording_area_step = 0x40000;        // 256 KiB
inline constexpr std::uint64_t recording_list_step = 0x10000;        // 64 KiB

struct RecordingBlock {
  std::uint64_t address;
  std::uint64_t size;
  std::uint64_t alignment;
  std::uint64_t live;  // 1 = live
};

// One thread's recording heap: a reserved range committed only as the cursor,
// the block list and the log advance. Blocks are never freed inside the
// area; the range goes back whole.
struct RecordingHeap {
  std::uintptr_t base = 0;
  std::uintptr_t cursor = 0;
  std::uintptr_t area_committed = 0;
  RecordingBlock* blocks = nullptr;  // base + recording_area_limit
  std::uint64_t block_count = 0;
  std::uintptr_t blocks_committed = 0;
  std::uint64_t* log = nullptr;  // base + recording_blocks_limit
  std::uint64_t log_count = 0;
  std::uintptr_t log_committed = 0;
};

// Reserves a range for one recording; nothing is committed yet and the cursor
// stands at the base.
quorl::Result<RecordingHeap> reserve_recording_heap();
void release_recording_heap(const RecordingHeap& heap);

// The calling thread's recording heap (null: none); set answers the previous.
RecordingHeap* current_recording_heap();
RecordingHeap* set_current_recording_heap(RecordingHeap* heap);

// The allocation step of the thread's recording heap: a block of `size`
// bytes aligned to max(alignment, 16), recorded in the block list; null when
// a limit is reached, a commit fails or the thread has no recording heap.
void* recording_alloc(std::uint64_t alignment, std::uint64_t size);
// Appends a word to the thread's operation log; false when it was dropped
// (log full past 1 GiB, a failed commit, no recording heap).
bool recording_log_push(std::uint64_t word);

}  // namespace quorl_engine::console::os

namespace quorl_engine::console {

// The console calls over the process's heap table, with the engine's log
// lines and the heap trace's hooks (imports::heaptrace_on_heap_*).
void* OSInitAlloc(void* lo, void* hi, std::int32_t heaps);
std::int32_t OSCreateHeap(void* start, void* end);
void OSDestroyHeap(std::int32_t heap);
std::int32_t OSSetCurrentHeap(std::int32_t heap);
void* OSAllocFromHeap(std::int32_t heap, std::uint32_t size);
void OSFreeToHeap(std::int32_t heap, void* block);
// The free bytes' bit pattern (-1 for a heap that does not exist).
std::int32_t OSCheckHeap(std::int32_t heap);
std::int32_t TKV_GetHeap();
std::int32_t TKV_SetHeap(std::int32_t heap);
std::int32_t OSDisableInterrupts();
std::int32_t OSRestoreInterrupts(std::int32_t level);

}  // namespace quorl_engine::console
