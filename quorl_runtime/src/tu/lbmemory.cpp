#include "quorl_runtime/src/tu/lbmemory.hpp"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "quorl_core/src/gstatic.hpp"
#include "quorl_runtime/src/imports.hpp"
#include "quorl_runtime/src/tu/lbext.hpp"
#include "quorl_runtime/src/tu/lbheap.hpp"

QUORL_GBSS lbMemory_State lbMemory;
QUORL_GBSS OSAlarm lbMemory_Alarm;

namespace {

constexpr const char* unit_file = "src/quorl/lb/lbmemory.c";
constexpr std::uint32_t copy_step_bytes = 102400;
constexpr std::int64_t copy_step_ticks = 121500;
constexpr std::uint16_t devcom_aram_to_aram = 27;

std::uint32_t round32(std::uint32_t v) { return (v + 31) & ~std::uint32_t{31}; }

void release_entry(TKV_AllocEntry* e) {
  e->next = lbMemory.free_entries;
  lbMemory.free_entries = e;
  --lbMemory.in_use;
}

void lbMemory_CopyStep(OSAlarm*, void*);

void arm_copy_step() {
  OSCreateAlarm(&lbMemory_Alarm);
  OSSetAlarm(&lbMemory_Alarm, copy_step_ticks, &lbMemory_CopyStep);
}

// Blocks only move down, so a forward copy in steps never overwrites bytes
// it has still to read.
void lbMemory_CopyStep(OSAlarm*, void*) {
  lbMemory_Move& m = lbMemory.move;
  if (m.size == 0) OSPanic(unit_file, 230, "p->size");
  std::uint32_t n = std::min(m.size, copy_step_bytes);
  std::memmove(reinterpret_cast<void*>(m.dst), reinterpret_cast<const void*>(m.src), n);
  m.src += n;
  m.dst += n;
  m.size -= n;
  if (m.size != 0) {
    arm_copy_step();
    return;
  }
  lbMemory_MoveBlocks(m.running, m.next, 0);
}

void aram_copy_done(std::uint32_t, std::uint32_t, void*, std::int32_t cancel) {
  lbMemory_MoveBlocks(lbMemory.move.running, lbMemory.move.next, cancel);
}

}  // namespace

void lbMemory_Init() {
  std::uint32_t lo = ARAlloc(32);
  std::uint32_t given_back = 0;
  ARFree(&given_back);
  std::uint32_t hi = ARGetSize();
  lbMemory = {};
  lbMemory.aram_lo = lo;
  lbMemory.aram_hi = hi;
  for (int i = 0; i < lbMemory_EntryCount; ++i) {
    lbMemory.entries[i].next = i + 1 < lbMemory_EntryCount ? &lbMemory.entries[i + 1] : nullptr;
  }
  lbMemory.free_entries = &lbMemory.entries[0];
  for (int i = 0; i < lbMemory_SpareHandles; ++i) {
    lbMemory.handles[i].next = i + 1 < lbMemory_SpareHandles ? &lbMemory.handles[i + 1] : nullptr;
  }
  lbMemory.free_handles = &lbMemory.handles[0];
  Handle* aram = &lbMemory.handles[lbMemory_SpareHandles];
  *aram = {nullptr, lo, hi, nullptr};
  lbMemory.aram_handle = aram;
}

void lbMemory_CheckRange(std::uintptr_t lo, std::uintptr_t hi) {
  if (lbMemory_IsMainMemory(lo) || lbMemory_IsMainMemory(hi)) return;
  if (lo >= lbMemory.aram_lo && hi <= lbMemory.aram_hi) return;
  OSPanic(unit_file, 69, "(u32)arenaLo >= (u32)_p(a_arenaLo) && (u32)arenaHi <= (u32)_p(a_arenaHi)");
}

Handle* lbMemory_TakeHandle(std::uintptr_t lo, std::uintptr_t hi) {
  Handle* h = lbMemory.free_handles;
  if (h == nullptr) OSPanic(unit_file, 66, "_p(free_heap)");
  lbMemory_CheckRange(lo, hi);
  lbMemory.free_handles = h->next;
  *h = {nullptr, lo, hi, nullptr};
  return h;
}

void lbMemory_ReleaseHandle(Handle* handle) {
  if (!lbMemory_HasHandle(handle)) OSPanic(unit_file, 84, "handle");
  while (TKV_AllocEntry* e = handle->blocks) {
    handle->blocks = e->next;
    release_entry(e);
  }
  handle->next = lbMemory.free_handles;
  lbMemory.free_handles = handle;
}

std::uint32_t lbMemory_FreeBytes(const Handle* handle) {
  std::uintptr_t d = handle->lo;
  std::uint64_t sum = 0;
  for (const TKV_AllocEntry* e = handle->blocks; e != nullptr; e = e->next) {
    sum += e->addr - d;
    d = e->addr + e->size;
  }
  sum += handle->hi > d ? handle->hi - d : 0;
  return static_cast<std::uint32_t>(sum);
}

std::uint32_t lbMemory_LargestFree(const Handle* handle) {
  std::uintptr_t d = handle->lo;
  std::uintptr_t largest = 0;
  for (const TKV_AllocEntry* e = handle->blocks; e != nullptr; e = e->next) {
    largest = std::max(largest, e->addr - d);
    d = e->addr + e->size;
  }
  if (handle->hi > d) largest = std::max(largest, handle->hi - d);
  return static_cast<std::uint32_t>(largest);
}

TKV_AllocEntry* lbMemory_80014FC8(Handle* handle, std::uint32_t size) {
  if (lbMemory.free_entries == nullptr) OSPanic(unit_file, 124, "_p(free_mem)");
  size = round32(size);
  // Best fit over the gaps in address order; the later gap wins a tie.
  std::uint32_t best_rest = 0x40000000;
  bool found = false;
  std::uintptr_t best_addr = 0;
  TKV_AllocEntry** best_link = nullptr;
  std::uintptr_t d = handle->lo;
  TKV_AllocEntry** link = &handle->blocks;
  for (;; link = &(*link)->next) {
    TKV_AllocEntry* e = *link;
    std::uintptr_t gap_end = e ? e->addr : handle->hi;
    if (gap_end >= d && gap_end - d >= size) {
      auto rest = static_cast<std::uint32_t>(gap_end - d - size);
      if (gap_end - d - size <= best_rest) {
        best_rest = rest;
        best_addr = d;
        best_link = link;
        found = true;
      }
    }
    if (e == nullptr) break;
    d = e->addr + e->size;
  }
  if (!found) {
    static std::atomic<bool> reported{false};
    int owner = lbHeap_OwnerOf(handle);
    OSReport("lbMemory_80014FC8: ALLOC_FAIL heap %d (%s) size=0x%X largest free=0x%X lo=0x%X hi=0x%X\n", owner,
             owner < 0 ? "not an lbHeap" : lbHeap_ShortName(owner), size, lbMemory_LargestFree(handle), handle->lo,
             handle->hi);
    if (!reported.exchange(true)) lbHeap_80015DF8();
    OSPanic(unit_file, 186, "memp_kouho");
  }
  TKV_AllocEntry* e = lbMemory.free_entries;
  lbMemory.free_entries = e->next;
  *e = {*best_link, best_addr, size};
  *best_link = e;
  ++lbMemory.in_use;
  lbMemory.peak = std::max(lbMemory.peak, lbMemory.in_use);
  return e;
}

bool lbMemory_FreeBlock(Handle* handle, std::uintptr_t addr) {
  for (TKV_AllocEntry** link = &handle->blocks; *link != nullptr; link = &(*link)->next) {
    TKV_AllocEntry* e = *link;
    if (e->addr != addr) continue;
    *link = e->next;
    release_entry(e);
    return true;
  }
  return false;
}

void lbMemory_StartMove(std::uintptr_t running, TKV_AllocEntry* block, void (*done)(void*), void* arg) {
  lbMemory.move.done = done;
  lbMemory.move.done_arg = arg;
  lbMemory_MoveBlocks(running, block, 0);
}

void lbMemory_MoveBlocks(std::uintptr_t running, TKV_AllocEntry* block, std::int32_t cancel) {
  if (cancel != 0) OSPanic(unit_file, 303, "!cancelflag");
  for (TKV_AllocEntry* e = block; e != nullptr; e = e->next) {
    if (e->addr == running) {
      running += e->size;
      continue;
    }
    std::uintptr_t old = e->addr;
    e->addr = running;
    running += e->size;
    lbMemory_Move& m = lbMemory.move;
    if (lbMemory_IsMainMemory(old)) {
      std::int32_t level = OSDisableInterrupts();
      if (m.size != 0) OSPanic(unit_file, 276, "!p->size");
      m.src = old;
      m.dst = e->addr;
      m.size = round32(e->size);
      m.running = running;
      m.next = e->next;
      OSRestoreInterrupts(level);
      arm_copy_step();
    } else {
      m.running = running;
      m.next = e->next;
      TKV_DevComRequest(0, static_cast<std::uint32_t>(old), static_cast<std::uint32_t>(e->addr), round32(e->size),
                        devcom_aram_to_aram, 0, &aram_copy_done, 0);
    }
    return;
  }
  if (lbMemory.move.done != nullptr) lbMemory.move.done(lbMemory.move.done_arg);
}
