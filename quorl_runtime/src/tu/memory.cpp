#include "quorl_runtime/src/tu/memory.hpp"

#include "quorl_core/src/gstatic.hpp"
#include "quorl_core/src/panic.hpp"
#include "quorl_runtime/src/imports.hpp"
#include "quorl_runtime/src/tu/class.hpp"
#include "quorl_runtime/src/tu/lbext.hpp"
#include "quorl_runtime/src/tu/objpools.hpp"

QUORL_GDATA TKV_MemStats TKV_MemStatistics = {0, 0, {}, 0, 0, 0, {}, -1};
// Maximum heaps 4, a 512 KiB low heap, no heaps yet.
QUORL_GDATA TKV_MemState TKV_Mem = {4, 524288, -1, -1, 0, 0, 0, 0, 0, {{}, 0xFFFFFFFF, 0xFFFFFFFF}};

namespace {

bool tracing() {
  TKV_MemStats& s = TKV_MemStatistics;
  if (s.trace < 0) s.trace = PcTraceHeapEnabled() != 0 ? 1 : 0;
  return s.trace != 0;
}

// A value already held raises its count; a new one replaces the slot with
// the smallest count (the lowest index among equals).
template <class Slot, std::size_t N, class Key>
void count_in_slots(Slot (&slots)[N], Key Slot::*key, std::uint32_t value) {
  std::size_t least = 0;
  for (std::size_t i = 0; i < N; ++i) {
    if (slots[i].*key == value) {
      ++slots[i].count;
      return;
    }
    if (slots[i].count < slots[least].count) least = i;
  }
  slots[least].*key = value;
  slots[least].count = 1;
}

std::int32_t live_kb(const TKV_MemStats& s) { return static_cast<std::int32_t>(s.total / 1024); }

void reset_obj_heap(std::uint32_t size) {
  TKV_Mem.obj_heap = {};
  TKV_Mem.obj_heap.heap_size = size;
  TKV_Mem.obj_heap.free_size = size;
}

}  // namespace

void* TKV_MemAlloc(std::int32_t size) {
  if (size < 1) return nullptr;
  TKV_MemStats& s = TKV_MemStatistics;
  void* block = OSAllocFromHeap(TKV_GetHeap(), static_cast<std::uint32_t>(size));
  std::uint32_t site = TKV_MemSiteHook.installed() ? TKV_MemSiteHook() : 0;
  Snap_NoteMem(size, block, site, 0);
  auto usize = static_cast<std::uint32_t>(size);
  if (tracing()) {
    ++s.alloc_count;
    count_in_slots(s.sizes, &TKV_MemSizeSlot::size, usize);
    s.total += usize;
    if (usize >= 2048) {
      if (usize == s.repeat_size) {
        ++s.repeat_count;
      } else {
        s.repeat_size = usize;
        s.repeat_count = 1;
      }
    }
    if (s.alloc_count % 512 == 0) {
      OSReport("heap: %d allocs %d frees, live %d KB, top repeat %d bytes x%d\n", s.alloc_count, s.free_count,
               live_kb(s), s.repeat_size, s.repeat_count);
    }
  }
  count_in_slots(s.sites, &TKV_MemSiteSlot::site, site);
  if (block != nullptr) return block;
  OSReport("heap: EXHAUSTED on %d bytes after %d allocs %d frees, live %d KB, top repeat %d bytes x%d\n", size,
           s.alloc_count, s.free_count, live_kb(s), s.repeat_size, s.repeat_count);
  for (const TKV_MemSizeSlot& slot : s.sizes) {
    if (slot.count > 64) OSReport("heap:   size %5d x %d\n", slot.size, slot.count);
  }
  for (const TKV_MemSiteSlot& slot : s.sites) {
    if (slot.count > 64) OSReport("heap:   from 0x%08X x%d\n", slot.site, slot.count);
  }
  quorl::panic("TKV_MemAlloc: adr");
}

void TKV_Free(void* block) {
  std::uint32_t site = TKV_MemSiteHook.installed() ? TKV_MemSiteHook() : 0;
  Snap_NoteMem(0, block, site, 1);
  if (tracing()) ++TKV_MemStatistics.free_count;
  OSFreeToHeap(TKV_GetHeap(), block);
}

void TKV_FreeHook(void* block) { TKV_Free(block); }

std::int32_t TKV_CreateMainHeap(void* lo, void* hi) {
  auto* old_lo = reinterpret_cast<void*>(TKV_Mem.main_lo);
  auto* old_hi = reinterpret_cast<void*>(TKV_Mem.main_hi);
  // Everything the runtime kept in the old main heap is forgotten first:
  // the classes with their memory pieces, the pools, the display and
  // reference units' memory.
  tkvForgetClassLibrary("syspelquin_base_library");
  TKV_ObjInit();
  _TKV_DispForgetMemory(old_lo, old_hi);
  _TKV_RObjForgetMemory(old_lo, old_hi);
  if (lo != nullptr) TKV_Mem.main_lo = reinterpret_cast<std::uintptr_t>(lo);
  if (hi != nullptr) TKV_Mem.main_hi = reinterpret_cast<std::uintptr_t>(hi);
  OSDestroyHeap(TKV_Mem.main_heap);
  std::int32_t id = OSCreateHeap(reinterpret_cast<void*>(TKV_Mem.main_lo), reinterpret_cast<void*>(TKV_Mem.main_hi));
  TKV_Mem.main_heap = id;
  OSSetCurrentHeap(id);
  reset_obj_heap(static_cast<std::uint32_t>(TKV_Mem.main_hi - TKV_Mem.main_lo));
  return id;
}

void TKV_OSInit() {
  auto lo = reinterpret_cast<std::uintptr_t>(OSGetArenaLo());
  auto hi = reinterpret_cast<std::uintptr_t>(OSGetArenaHi());
  TKV_Mem.phys_mem_size = OSGetPhysicalMemSize();
  TKV_Mem.outside_arena =
      static_cast<std::uint32_t>(TKV_Mem.phys_mem_size + reinterpret_cast<std::uintptr_t>(OSGetArenaLo()) -
                                 reinterpret_cast<std::uintptr_t>(OSGetArenaHi()));
  auto p = reinterpret_cast<std::uintptr_t>(
      OSInitAlloc(reinterpret_cast<void*>(lo), reinterpret_cast<void*>(hi), TKV_Mem.max_heaps));
  OSSetArenaLo(reinterpret_cast<void*>(p));
  p = (p + 31) & ~std::uintptr_t{31};
  hi &= ~std::uintptr_t{31};
  TKV_Mem.low_heap = OSCreateHeap(reinterpret_cast<void*>(p), reinterpret_cast<void*>(p + TKV_Mem.low_heap_size));
  std::uintptr_t start = p + TKV_Mem.low_heap_size;
  TKV_Mem.main_lo = start;
  TKV_Mem.main_hi = hi;
  TKV_Mem.main_heap = OSCreateHeap(reinterpret_cast<void*>(start), reinterpret_cast<void*>(hi));
  OSSetCurrentHeap(TKV_Mem.main_heap);
  TKV_Mem.main_heap_size = static_cast<std::uint32_t>(hi - start);
  reset_obj_heap(TKV_Mem.main_heap_size);
  OSSetArenaLo(reinterpret_cast<void*>(hi));
}
