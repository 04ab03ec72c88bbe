#pragma once
// Object pools: free lists of equal-sized objects that grow from the runtime
// heap and never give memory back, with count and heap-headroom caps, the
// refill statistics and the pool reports.
#include <cstdint>

#include "quorl_link_abi/src/game_link.hpp"

struct TKV_ObjAllocLink {
  TKV_ObjAllocLink* next;
};

// Flag byte: the count cap in the top bit, the headroom cap below it.
inline constexpr std::uint8_t TKV_OBJALLOC_NUM_LIMIT = 0x80;
inline constexpr std::uint8_t TKV_OBJALLOC_HEAP_LIMIT = 0x40;

struct TKV_ObjAllocData {
  std::uint8_t flags;
  TKV_ObjAllocLink* freehead;
  std::uint32_t used;
  std::uint32_t free;
  std::uint32_t peak;
  std::uint32_t num_limit;
  std::uint32_t heap_limit_size;
  std::uint32_t heap_limit_num;  // all ones while not frozen
  std::uint32_t size;
  std::uint32_t align;  // alignment minus one
  TKV_ObjAllocData* next;
};

struct TKV_ObjRefillSlot {
  TKV_ObjAllocData* pool;
  std::uint32_t count;
  std::uint32_t size;
};

// Kept only while heap tracing is on.
struct TKV_ObjRefillStats {
  std::int32_t trace;  // -1 until asked
  std::uint32_t refills;
  TKV_ObjRefillSlot slots[8];
};

// Every initialised pool, newest first.
extern TKV_ObjAllocData* TKV_ObjAllocList;
extern TKV_ObjRefillStats TKV_ObjRefill;

void TKV_ObjAllocInit(TKV_ObjAllocData* data, std::uint32_t size, std::uint32_t align);
void* TKV_ObjAlloc(TKV_ObjAllocData* data);
QUORL_OVERRIDE_SLOT(TKV_ObjAlloc);
void TKV_ObjFree(TKV_ObjAllocData* data, void* object);
QUORL_OVERRIDE_SLOT(TKV_ObjFree);
std::uint32_t TKV_ObjAllocAddFree(TKV_ObjAllocData* data, std::uint32_t n);
void TKV_ObjAllocTopUp();
void TKV_ObjDumpStat();
void TKV_ObjAllocDumpPools();
