#pragma once
// The tracking global allocator: every allocation of the process passes
// through here (operator new/delete are replaced by the quorl_alloc object
// library). For each request it picks the place that serves it: the process
// heap, the game arena, the thread's reclaim heap, a guard-page block, or
// nothing (frees the modes skip), and keeps a byte counter of the heap.
#include <atomic>
#include <cstddef>
#include <cstdint>

namespace quorl::alloc {

void* traced_alloc(std::size_t size, std::size_t align);
void* traced_alloc_zeroed(std::size_t size, std::size_t align);
void traced_dealloc(void* block, std::size_t size, std::size_t align);
void* global_realloc(void* block, std::size_t old_size, std::size_t align, std::size_t new_size);

void* global_alloc(std::size_t align, std::size_t size);
void* global_alloc_zeroed(std::size_t align, std::size_t size);
void global_dealloc(void* block, std::size_t align, std::size_t size);
void* system_realloc(void* block, std::size_t align, std::size_t old_size, std::size_t new_size);

// Bytes live in process-heap blocks this allocator counted; created on first
// use straight from the process heap ("system heap counter" is fatal).
std::atomic<std::int64_t>& system_heap_counter();

void note_big_allocation(std::size_t size, bool in_arena);

// Modes, set once at start-up before bulk allocation starts.
void set_leak(bool on);
void set_guard(bool on, std::uint64_t threshold);
void set_arena_report_size(std::uint64_t bytes);
void set_arena_report_interval(std::uint64_t every);

struct Modes {
  bool bypass;
  bool leak;
  bool guard;
  std::uint64_t guard_threshold;
  std::uint64_t arena_report_size;
  std::uint64_t arena_report_interval;
};
Modes modes();

// Crash handling: from now on every request is served by the process heap
// and nothing is freed. Never undone.
void enter_bypass();

}  // namespace quorl::alloc
