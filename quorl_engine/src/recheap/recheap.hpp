#pragma once
// The reclaim heap: while a thread has a current reclaim heap, every
// allocation it makes is bumped into that heap's 1 GiB slot of one large
// write-watched region, each block recorded with its size and alignment and
// every allocation, free and reallocation logged. A decode job's memory goes
// back at once with its slot. The asset service uses it to see which blocks
// a decode result still reaches, to check writes past a block's end and into
// freed blocks, and to trap one allocation size with a call stack.
//
// A heap record is the console layer's recording heap (same block list and
// log layout) whose base is its slot's start.
#include <atomic>
#include <cstdint>
#include <span>
#include <vector>

#include "quorl_core/src/result.hpp"
#include "quorl_engine/src/console/os.hpp"

namespace quorl_engine::recheap {

inline constexpr std::uint64_t region_bytes = 0x1040000000;  // 65 GiB
inline constexpr std::uint64_t slot_bytes = 0x40000000;      // 1 GiB
inline constexpr unsigned slot_count = 64;
inline constexpr std::uintptr_t preferred_address = 0x5C7A00000000;
inline constexpr std::uint64_t input_offset = 4096;
inline constexpr std::uint64_t input_commit_step = 0x40000;  // 256 KiB
// At most this much stays committed across free slots.
inline constexpr std::uint64_t keep_limit = 0x4000000;  // 64 MiB
// A slot counts at most this much of its kept bytes against the limit.
inline constexpr std::uint64_t kept_cap = 0x10000000;  // 256 MiB
inline constexpr std::uint8_t poison_byte = 0xDB;

using Heap = console::os::RecordingHeap;
using Block = console::os::RecordingBlock;

struct State {
  std::atomic<std::uint64_t> kept[slot_count];
  std::uintptr_t base = 0;
  std::atomic<std::uint64_t> in_use{0};
  std::uint64_t trap_size = 0;
  std::atomic<bool> poison{false};
  // Set by the asset service: releases that would decommit are left to it.
  std::atomic<bool> deferral{false};
  std::atomic<std::uint64_t> pending_release{0};
};

// Events of the heap's log (block indexes into the block records).
inline constexpr std::uint64_t event_alloc(std::uint64_t k) { return k << 31; }
inline constexpr std::uint64_t event_free(std::uint64_t k) { return (k << 31) | (std::uint64_t{1} << 62); }
inline constexpr std::uint64_t event_realloc(std::uint64_t k, std::uint64_t n) {
  return (std::uint64_t{1} << 63) | (k << 31) | n;
}

// Reads QUORL_ASSET_POISON; then, once: reserves the region, reads
// QUORL_ASSET_TRAP and publishes the heap to the tracking allocator. False
// when the reservation failed.
bool init();
// Null before init() succeeded.
State* global();
// The calling thread's current heap (null: none).
Heap* current();

// The operations the tracking allocator calls.
void* alloc(std::size_t alignment, std::size_t size);
void free(void* block);
void* realloc(void* block, std::size_t alignment, std::size_t old_size, std::size_t new_size);

// Claims the lowest free slot, copies `input` to slot + 4096 and makes the
// slot's heap the calling thread's current heap. Null when every slot is
// claimed (the job then runs without a reclaim heap) or a commit failed.
Heap* claim(std::span<const std::uint8_t> input);
// Where `claim` put the input.
inline std::uintptr_t input_start(const Heap& h) { return h.base + input_offset; }
// Makes `heap` (a detached one, or null) the calling thread's current heap.
void attach(Heap* heap);
// Takes the current heap off the calling thread and answers it (the caller
// owns it); null when the thread had none.
Heap* detach();

struct Finding {
  std::uint64_t block;
  std::uint64_t size;
  std::uint64_t where;  // overrun: distance from the block start | 1 << 40
  std::uint64_t data;
};
inline constexpr std::uint64_t overrun_mark = std::uint64_t{1} << 40;
// Overruns into the 16-byte gaps, then writes into freed blocks (meaningful
// with poisoning on).
std::vector<Finding> check(const Heap& heap);

// Gives slot `u` back: kept committed when the free slots' kept bytes stay
// within 64 MiB, else decommitted (or, with the deferral switch on, left
// claimed and marked pending for the asset service).
void release_slot(unsigned u);
// The asset service's idle step: decommits every pending slot and frees it.
void release_pending();

// Pages of [start, start + length) written since the last call.
quorl::Result<std::vector<std::uintptr_t>> written_pages(std::uintptr_t start, std::uint64_t length);

}  // namespace quorl_engine::recheap
