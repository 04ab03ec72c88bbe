#pragma once
// The runtime heap: variable-sized blocks from the current console heap,
// allocation statistics while heap tracing is on, the main heap's
// (re)creation, and the console heaps' layout at start-up.
#include <cstdint>

#include "quorl_runtime/src/imports.hpp"

struct TKV_MemSizeSlot {
  std::uint32_t size;
  std::uint32_t count;
};

struct TKV_MemSiteSlot {
  std::uint32_t site;
  std::uint32_t count;
};

struct TKV_MemStats {
  std::uint32_t alloc_count;
  std::uint32_t free_count;
  TKV_MemSizeSlot sizes[12];
  std::uint64_t total;  // every requested byte; frees do not reduce it
  std::uint32_t repeat_size;
  std::uint32_t repeat_count;
  TKV_MemSiteSlot sites[8];
  std::int32_t trace;  // -1 until asked
};

// What the object pools read of the main heap.
struct TKV_ObjHeapInfo {
  std::uint32_t counters[4];
  std::uint32_t heap_size;
  std::uint32_t free_size;
};

struct TKV_MemState {
  std::int32_t max_heaps;
  std::uint32_t low_heap_size;
  std::int32_t main_heap;
  std::int32_t low_heap;
  std::uintptr_t main_lo;
  std::uintptr_t main_hi;
  std::uint32_t phys_mem_size;
  std::uint32_t outside_arena;
  std::uint32_t main_heap_size;
  TKV_ObjHeapInfo obj_heap;
};

extern TKV_MemStats TKV_MemStatistics;
extern TKV_MemState TKV_Mem;

void* TKV_MemAlloc(std::int32_t size);
void TKV_Free(void* block);
void TKV_FreeHook(void* block);
// Null arguments keep the previous bound.
std::int32_t TKV_CreateMainHeap(void* lo, void* hi);
void TKV_OSInit();
