#include "quorl_runtime/src/tu/lbheap.hpp"

#include "quorl_core/src/gstatic.hpp"
#include "quorl_runtime/src/imports.hpp"
#include "quorl_runtime/src/tu/lbext.hpp"
#include "quorl_runtime/src/tu/memory.hpp"

QUORL_GBSS lbHeap_HeapState lbHeap_State;
QUORL_GBSS std::int32_t lbHeap_Trace;

namespace {

constexpr const char* names[lbHeap_Count] = {"     Tkv", "    ARAM", "     Seq", "    Stay",
                                             "    AllM", "    AllA", "   Scene"};

struct Interrupts {
  std::int32_t level = OSDisableInterrupts();
  ~Interrupts() { OSRestoreInterrupts(level); }
};

bool is_list(const Heap& h) { return h.type != LbHeapType_System; }

Heap* created(std::int32_t index) {
  if (index < 0 || index >= lbHeap_Count) return nullptr;
  Heap& h = lbHeap_State.heap_array[index];
  return h.status == LbHeapStatus_Create ? &h : nullptr;
}

bool tracing() {
  if (lbHeap_Trace == 0) lbHeap_Trace = Env1("QUORL_HEAP_TRACE") != 0 ? 2 : 1;
  return lbHeap_Trace == 2;
}

// A system heap answers through the runtime heap with itself made current.
template <class F>
auto with_current(const Heap& h, F f) {
  std::int32_t saved = TKV_GetHeap();
  TKV_SetHeap(h.id);
  struct Restore {
    std::int32_t saved;
    ~Restore() { TKV_SetHeap(saved); }
  } restore{saved};
  return f();
}

// Free bytes: a list heap's gaps or the console heap's answer as it is.
std::int64_t free_of(const Heap& h) {
  if (is_list(h)) return lbMemory_FreeBytes(h.handle);
  return OSCheckHeap(h.id);
}

}  // namespace

void lbHeap_Init() {
  std::uintptr_t lo = TKV_Mem.main_lo;
  std::uintptr_t hi = TKV_Mem.main_hi;
  if (lbHeap_ArenaRange.installed()) lbHeap_ArenaRange(&lo, &hi);
  lbHeap_HeapState& s = lbHeap_State;
  s.arena_lo = lo;
  s.arena_hi = hi;
  s.aram_lo = lbMemory.aram_lo;
  s.aram_hi = lbMemory.aram_hi;
  struct Layout {
    std::int32_t type;
    std::uint32_t size;
    std::uintptr_t start;
  };
  const Layout layout[lbHeap_Count] = {
      {LbHeapType_System, 0, 0},
      {LbHeapType_Aram, 0, 0},
      {LbHeapType_Low, 2048, lo},
      {LbHeapType_Low, 13739664, lo + 2048},
      {LbHeapType_High, 23376896, hi - 23376896},
      {LbHeapType_AramFixed, 26658816, s.aram_lo},
      {LbHeapType_Low, 32, lo + 0xD1AE90},
  };
  for (int i = 0; i < lbHeap_Count; ++i) {
    s.heap_array[i] = {-1, lbMemory_NoHandle(), layout[i].start, layout[i].size, layout[i].type,
                       1,  LbHeapStatus_Destroy};
  }
  OSReport("lbHeap: PC stage heap 3 expanded capacity=%u (+8 MiB MEM1)\n", 13739664u);
}

void lbHeap_Relayout() {
  lbHeap_HeapState& s = lbHeap_State;
  for (int i = 2; i < lbHeap_Count; ++i) {
    Heap& h = s.heap_array[i];
    if (h.transient != 1 || h.status != LbHeapStatus_Create) continue;
    if (is_list(h)) {
      lbMemory_ReleaseHandle(h.handle);
      h.handle = lbMemory_NoHandle();
    } else {
      OSDestroyHeap(h.id);
      h.id = -1;
    }
    h.status = LbHeapStatus_Destroy;
  }
  std::uintptr_t g = s.arena_lo;
  std::uintptr_t top = s.arena_hi;
  std::uintptr_t a = s.aram_lo;
  for (int i = 2; i < lbHeap_Count; ++i) {
    const Heap& h = s.heap_array[i];
    if (h.transient != 0) continue;
    if (h.type == LbHeapType_Low) g = std::max(g, h.start + h.size);
    if (h.type == LbHeapType_High) top = std::min(top, h.start);
    if (h.type == LbHeapType_AramFixed) a = std::max(a, h.start + h.size);
  }
  std::int32_t id = TKV_CreateMainHeap(reinterpret_cast<void*>(g), reinterpret_cast<void*>(top));
  s.heap_array[0] = {id,
                     s.heap_array[0].handle,
                     g,
                     static_cast<std::uint32_t>(top - g),
                     LbHeapType_System,
                     s.heap_array[0].transient,
                     LbHeapStatus_Create};

  if (!lbMemory_HasHandle(lbMemory.aram_handle)) OSPanic("src/quorl/lb/lbmemory.c", 352, "handle");
  lbMemory_ReleaseHandle(lbMemory.aram_handle);
  lbMemory.aram_handle = lbMemory_TakeHandle(a, s.aram_hi);
  s.heap_array[1] = {
      s.heap_array[1].id,        lbMemory.aram_handle, a, static_cast<std::uint32_t>(s.aram_hi - a), LbHeapType_Aram,
      s.heap_array[1].transient, LbHeapStatus_Create};

  for (int i = 2; i < lbHeap_Count; ++i) {
    Heap& h = s.heap_array[i];
    if (h.transient != 0 || h.status == LbHeapStatus_Create) continue;
    if (is_list(h)) {
      h.handle = lbMemory_TakeHandle(h.start, h.start + h.size);
    } else {
      h.id = OSCreateHeap(reinterpret_cast<void*>(h.start), reinterpret_cast<void*>(h.start + h.size));
    }
    h.status = LbHeapStatus_Create;
  }
}

void* lbHeap_Alloc(std::int32_t index, std::uint32_t size) {
  Interrupts masked;
  Heap* h = created(index);
  if (h == nullptr) return nullptr;
  if (is_list(*h)) {
    if (tracing()) OSReport("lbHeap: heap %d type %d alloc 0x%X\n", index, h->type, size);
    TKV_AllocEntry* e = lbMemory_80014FC8(h->handle, size);
    if (h->type == LbHeapType_Aram) return reinterpret_cast<void*>(e->addr);
    return e;
  }
  return with_current(*h, [&] { return TKV_MemAlloc(static_cast<std::int32_t>(size)); });
}

void lbMemFreeToHeap(std::int32_t index, void* block) {
  Interrupts masked;
  Heap* h = created(index);
  if (h == nullptr) OSPanic("src/quorl/lb/lbheap.c", 259, "p->status == LbHeapStatus_Create");
  if (is_list(*h)) {
    auto addr = reinterpret_cast<std::uintptr_t>(block);
    if (!lbMemory_HasHandle(h->handle) || !lbMemory_FreeBlock(h->handle, addr)) {
      OSReport("[LbMem] Error: lbMemFreeToHeap %x.\n", addr);
      OSPanic("src/quorl/lb/lbmemory.c", 219, "0");
    }
    return;
  }
  with_current(*h, [&] { TKV_Free(block); });
}

void* lbHeap_AllocMain(std::uint32_t size) {
  const Heap* h = created(0);
  if (size == 0 || h == nullptr || is_list(*h)) return nullptr;
  return OSAllocFromHeap(h->id, size);
}

std::uint32_t lbHeap_Free(std::int32_t index) {
  const Heap* h = created(index);
  if (h == nullptr) return 0;
  if (is_list(*h) && !lbMemory_HasHandle(h->handle)) return 0;
  std::int64_t free = free_of(*h);
  return free < 0 ? 0 : static_cast<std::uint32_t>(free);
}

std::uint32_t lbHeap_LargestFree(std::int32_t index) {
  const Heap* h = created(index);
  if (h == nullptr || !is_list(*h) || !lbMemory_HasHandle(h->handle)) return 0;
  return lbMemory_LargestFree(h->handle);
}

bool lbHeap_Contains(std::int32_t index, std::uintptr_t addr) {
  const Heap* h = created(index);
  if (h == nullptr || !is_list(*h) || !lbMemory_HasHandle(h->handle)) return false;
  return h->handle->lo <= addr && addr < h->handle->hi;
}

bool lbHeap_Compact(std::int32_t index, void (*callback)(void*), void* arg) {
  Interrupts masked;
  if (index <= 1) return false;
  const Heap* h = created(index);
  if (h == nullptr || !is_list(*h) || !lbMemory_HasHandle(h->handle)) return false;
  std::uintptr_t d = h->handle->lo;
  for (TKV_AllocEntry* e = h->handle->blocks; e != nullptr; e = e->next) {
    if (e->addr != d) {
      lbMemory_StartMove(d, e, callback, arg);
      return true;
    }
    d += e->size;
  }
  return false;
}

void lbHeap_80015DF8() {
  const lbHeap_HeapState& s = lbHeap_State;
  OSReport("[lbHeap] -- Report --\n");
  for (int i = 0; i < lbHeap_Count; ++i) {
    const Heap& h = s.heap_array[i];
    OSReport("%s :", names[i]);
    if (h.status != LbHeapStatus_Create) {
      OSReport("                         destroy");
    } else if (is_list(h) && !lbMemory_HasHandle(h.handle)) {
      OSReport("                    no arena");
    } else {
      std::int64_t free = free_of(h);
      OSReport(" %5d KB + ", static_cast<std::int32_t>((h.size - free) / 1024));
      OSReport(" %5d KB( %8d)", static_cast<std::int32_t>(free / 1024), static_cast<std::int32_t>(free));
    }
    OSReport(" / %5d KB\n", h.size / 1024);
  }
  OSReport("MainRAM Total : %5d KB( %8d)\n", static_cast<std::int32_t>((s.arena_hi - s.arena_lo) / 1024),
           static_cast<std::int32_t>(s.arena_hi - s.arena_lo));
  OSReport("   ARAM Total : %5d KB( %8d)\n", static_cast<std::int32_t>((s.aram_hi - s.aram_lo) / 1024),
           static_cast<std::int32_t>(s.aram_hi - s.aram_lo));
}

int lbHeap_OwnerOf(const Handle* handle) {
  for (int i = 0; i < lbHeap_Count; ++i) {
    const Heap& h = lbHeap_State.heap_array[i];
    if (h.status == LbHeapStatus_Create && is_list(h) && h.handle == handle) return i;
  }
  return -1;
}

const char* lbHeap_ShortName(int index) {
  const char* n = names[index];
  while (*n == ' ') ++n;
  return n;
}
