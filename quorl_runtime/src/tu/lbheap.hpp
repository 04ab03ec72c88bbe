#pragma once
// The game's seven heaps: the main heap (a console heap) and six list heaps
// in main memory and ARAM, laid out again between scenes by their transient
// flags.
#include <cstdint>

#include "quorl_runtime/src/imports.hpp"
#include "quorl_runtime/src/tu/lbmemory.hpp"

enum LbHeapStatus : std::int32_t {
  LbHeapStatus_Create = 0,
  LbHeapStatus_Destroy = 1,
};

// Heap types.
enum : std::int32_t {
  LbHeapType_System = 0,
  LbHeapType_Low = 1,
  LbHeapType_High = 2,
  LbHeapType_Aram = 3,
  LbHeapType_AramFixed = 4,
};

struct Heap {
  std::int32_t id;
  Handle* handle;
  std::uintptr_t start;
  std::uint32_t size;
  std::int32_t type;
  std::int32_t transient;
  LbHeapStatus status;
};

inline constexpr int lbHeap_Count = 7;

struct lbHeap_HeapState {
  std::uintptr_t arena_lo;
  std::uintptr_t arena_hi;
  std::uintptr_t aram_lo;
  std::uintptr_t aram_hi;
  Heap heap_array[lbHeap_Count];
};

extern lbHeap_HeapState lbHeap_State;
// QUORL_HEAP_TRACE, asked once: 0 unknown, 1 off, 2 on.
extern std::int32_t lbHeap_Trace;

void lbHeap_Init();
void lbHeap_Relayout();
void* lbHeap_Alloc(std::int32_t index, std::uint32_t size);
void lbMemFreeToHeap(std::int32_t index, void* block);
void* lbHeap_AllocMain(std::uint32_t size);
std::uint32_t lbHeap_Free(std::int32_t index);
std::uint32_t lbHeap_LargestFree(std::int32_t index);
bool lbHeap_Contains(std::int32_t index, std::uintptr_t addr);
bool lbHeap_Compact(std::int32_t index, void (*callback)(void*), void* arg);
void lbHeap_80015DF8();

// The created list heap whose handle this is, or -1.
int lbHeap_OwnerOf(const Handle* handle);
// The heap's report name without its leading spaces.
const char* lbHeap_ShortName(int index);
