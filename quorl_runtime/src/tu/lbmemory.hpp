#pragma once
// List heaps: address ranges whose blocks the game tracks in block records
// (best fit, sizes in multiples of 32), in main memory and in the auxiliary
// memory (ARAM), and the moving of their blocks down during compaction.
//
// Addresses are kept whole: a main-memory block lies in the game arena at a
// 64-bit address. Anything at or above 0x80000000 counts as main memory, the
// small values below it as ARAM offsets.
#include <cstdint>

struct TKV_AllocEntry {
  TKV_AllocEntry* next;
  std::uintptr_t addr;
  std::uint32_t size;  // a multiple of 32
};

struct Handle {
  Handle* next;  // link while spare
  std::uintptr_t lo;
  std::uintptr_t hi;
  TKV_AllocEntry* blocks;  // ascending addresses
};

inline constexpr int lbMemory_EntryCount = 131;
inline constexpr int lbMemory_SpareHandles = 5;

// The block move in progress (one at a time).
struct lbMemory_Move {
  std::uintptr_t src;
  std::uintptr_t dst;
  std::uint32_t size;  // left to copy; 0 when no main-memory move runs
  std::uintptr_t running;
  TKV_AllocEntry* next;
  void (*done)(void*);
  void* done_arg;
};

struct lbMemory_State {
  TKV_AllocEntry entries[lbMemory_EntryCount];
  TKV_AllocEntry* free_entries;
  Handle handles[lbMemory_SpareHandles + 1];
  Handle* free_handles;
  Handle* aram_handle;
  std::uint32_t in_use;
  std::uint32_t peak;
  std::uintptr_t aram_lo;  // the ARAM range found at initialisation
  std::uintptr_t aram_hi;
  lbMemory_Move move;
};

extern lbMemory_State lbMemory;

inline bool lbMemory_IsMainMemory(std::uintptr_t addr) { return addr >= 0x80000000u; }
// A handle of a heap that has none is null or all ones.
inline bool lbMemory_HasHandle(const Handle* h) {
  return h != nullptr && h != reinterpret_cast<Handle*>(~std::uintptr_t{0});
}
inline Handle* lbMemory_NoHandle() { return reinterpret_cast<Handle*>(~std::uintptr_t{0}); }

void lbMemory_Init();
TKV_AllocEntry* lbMemory_80014FC8(Handle* handle, std::uint32_t size);
// Frees the block at addr; false when no block starts there.
bool lbMemory_FreeBlock(Handle* handle, std::uintptr_t addr);
// Returns the handle's blocks and the handle itself to the pools.
void lbMemory_ReleaseHandle(Handle* handle);
// A spare handle set to [lo, hi) with no blocks (the range checked first).
Handle* lbMemory_TakeHandle(std::uintptr_t lo, std::uintptr_t hi);
void lbMemory_CheckRange(std::uintptr_t lo, std::uintptr_t hi);
std::uint32_t lbMemory_FreeBytes(const Handle* handle);
std::uint32_t lbMemory_LargestFree(const Handle* handle);
// Starts moving blocks down from `block`; `done` runs when the walk ends.
void lbMemory_StartMove(std::uintptr_t running, TKV_AllocEntry* block, void (*done)(void*), void* arg);
void lbMemory_MoveBlocks(std::uintptr_t running, TKV_AllocEntry* block, std::int32_t cancel);
