#include "quorl_runtime/src/tu/objalloc.hpp"

#include <cstring>

#include "quorl_core/src/gstatic.hpp"
#include "quorl_core/src/panic.hpp"
#include "quorl_runtime/src/imports.hpp"
#include "quorl_runtime/src/tu/aobj.hpp"
#include "quorl_runtime/src/tu/lbext.hpp"
#include "quorl_runtime/src/tu/memory.hpp"
#include "quorl_runtime/src/tu/objpools.hpp"

QUORL_GBSS TKV_ObjAllocData* TKV_ObjAllocList;
QUORL_GDATA TKV_ObjRefillStats TKV_ObjRefill = {-1, 0, {}};

namespace {

constexpr std::uint32_t kAllOnes = 0xFFFFFFFF;

// Objects of alignment below a pointer's may sit at any 4-byte boundary, so
// free links are read and written bytewise.
TKV_ObjAllocLink* link_at(const void* object) {
  TKV_ObjAllocLink* next;
  std::memcpy(&next, object, sizeof next);
  return next;
}

void set_link(void* object, TKV_ObjAllocLink* next) { std::memcpy(object, &next, sizeof next); }

bool heap_tracing() {
  if (TKV_ObjRefill.trace < 0) TKV_ObjRefill.trace = PcTraceHeapEnabled() != 0 ? 1 : 0;
  return TKV_ObjRefill.trace != 0;
}

void count_refill(TKV_ObjAllocData* data) {
  TKV_ObjRefillStats& s = TKV_ObjRefill;
  std::size_t least = 0;
  bool found = false;
  for (std::size_t i = 0; i < 8; ++i) {
    if (s.slots[i].pool == data) {
      ++s.slots[i].count;
      found = true;
      break;
    }
    if (s.slots[i].count < s.slots[least].count) least = i;
  }
  if (!found) s.slots[least] = {data, 1, data->size};
  ++s.refills;
  if (s.refills % 8192 != 0) return;
  for (const TKV_ObjRefillSlot& slot : s.slots) {
    if (slot.count > 256) OSReport("objalloc: %p size %d x%d\n", slot.pool, slot.size, slot.count);
  }
}

void unlist(TKV_ObjAllocData* data) {
  for (TKV_ObjAllocData** at = &TKV_ObjAllocList; *at != nullptr; at = &(*at)->next) {
    if (*at == data) {
      *at = data->next;
      return;
    }
  }
}

// The free bytes the headroom cap compares with. The budget's region mode is
// not supported, so this is always the current heap's free space.
std::uint32_t heap_free_bytes() { return static_cast<std::uint32_t>(OSCheckHeap(TKV_GetHeap())); }

}  // namespace

void TKV_ObjAllocInit(TKV_ObjAllocData* data, std::uint32_t size, std::uint32_t align) {
  if (data == nullptr) quorl::panic("TKV_ObjAllocInit: data");
  if (align == 0 || (align & (align - 1)) != 0)
    quorl::panicf("TKV_ObjAllocInit: alignment {} is not a power of two", align);
  unlist(data);
  std::uint32_t mask = align - 1;
  // A free object holds a native link, so no object is smaller than one.
  if (size < sizeof(TKV_ObjAllocLink)) size = sizeof(TKV_ObjAllocLink);
  *data = {};
  data->num_limit = kAllOnes;
  data->heap_limit_num = kAllOnes;
  data->align = mask;
  data->size = (size + mask) & ~mask;
  data->next = TKV_ObjAllocList;
  TKV_ObjAllocList = data;
}

void* TKV_ObjAlloc(TKV_ObjAllocData* data) {
  QUORL_OVERRIDE(TKV_ObjAlloc, data);
  void* object = nullptr;
  bool capped = (data->flags & TKV_OBJALLOC_NUM_LIMIT) != 0 && data->used >= data->num_limit;
  if (!capped && (data->flags & TKV_OBJALLOC_HEAP_LIMIT) != 0) {
    std::uint32_t free_bytes = heap_free_bytes();
    if (data->heap_limit_num == kAllOnes) {
      if (free_bytes <= data->heap_limit_size) data->heap_limit_num = data->used + data->free;
    } else if (free_bytes > data->heap_limit_size) {
      data->heap_limit_num = kAllOnes;
    }
    capped = data->used >= data->heap_limit_num;
  }
  if (!capped) {
    if (data->freehead == nullptr) TKV_ObjAllocAddFree(data, 1);
    if (data->freehead != nullptr) {
      object = data->freehead;
      data->freehead = link_at(object);
      Snap_NoteObj(data, object, 0);
      Snap_InRender();
      ++data->used;
      --data->free;
      if (data->used > data->peak) data->peak = data->used;
    }
  }
  heaptrace_on_alloc(object, data->size);
  return object;
}

void TKV_ObjFree(TKV_ObjAllocData* data, void* object) {
  QUORL_OVERRIDE(TKV_ObjFree, data, object);
  heaptrace_on_free(object);
  Snap_NoteObj(data, object, 1);
  Snap_InRender();
  set_link(object, data->freehead);
  data->freehead = static_cast<TKV_ObjAllocLink*>(object);
  --data->used;
  ++data->free;
}

std::uint32_t TKV_ObjAllocAddFree(TKV_ObjAllocData* data, std::uint32_t n) {
  if (data == nullptr) quorl::panic("TKV_ObjAllocAddFree: data");
  if (heap_tracing()) count_refill(data);
  if (n == 0) return 0;
  std::uint32_t bytes = n * data->size;
  auto* block = static_cast<std::uint8_t*>(TKV_MemAlloc(static_cast<std::int32_t>(bytes)));
  if (block == nullptr) return 0;
  TKV_Mem.obj_heap.free_size -= bytes;
  for (std::uint32_t i = 0; i + 1 < n; ++i) {
    set_link(block + i * data->size, reinterpret_cast<TKV_ObjAllocLink*>(block + (i + 1) * data->size));
  }
  set_link(block + (n - 1) * data->size, data->freehead);
  data->freehead = reinterpret_cast<TKV_ObjAllocLink*>(block);
  data->free += n;
  Snap_NoteArena(data, block, bytes, block);
  return n;
}

void TKV_ObjAllocTopUp() {
  std::int32_t count = Snap_RenderPoolCount();
  for (std::int32_t i = 0; i < count; ++i) {
    TKV_ObjAllocData* data = Snap_RenderPoolAt(i);
    if (data->free > 511) continue;
    if ((data->flags & TKV_OBJALLOC_NUM_LIMIT) != 0 && data->num_limit < data->used + 512) continue;
    OSReport("snap: top-up pool %p from free=%d used=%d (resim %d)\n", data, data->free, data->used,
             Snap_Resimulating());
    TKV_ObjAllocAddFree(data, 512 - data->free);
  }
}

namespace {

TKV_ObjAllocData* robj_pool() { return TKV_RObjGetAllocData(); }
TKV_ObjAllocData* rval_pool() { return TKV_RValGetAllocData(); }
TKV_ObjAllocData* render_pool() { return TKV_RenderGetAllocData(); }
TKV_ObjAllocData* chan_pool() { return TKV_ChanGetAllocData(); }
TKV_ObjAllocData* tevreg_pool() { return TKV_TevRegGetAllocData(); }

struct DumpRow {
  const char* name;
  TKV_ObjAllocData* (*get)();
};

constexpr DumpRow kDumpRows[] = {
    {"aobj", TKV_AObjGetAllocData},
    {"fobj", TKV_FObjGetAllocData},
    {"id", TKV_IDGetAllocData},
    {"slist", TKV_SListGetAllocData},
    {"dlist", TKV_DListGetAllocData},
    {"vec", TKV_VecGetAllocData},
    {"mtx", TKV_MtxGetAllocData},
    {"robj", robj_pool},
    {"rval", rval_pool},
    {"shadow", TKV_ShadowGetAllocData},
    {"render", render_pool},
    {"chan", chan_pool},
    {"tevreg", tevreg_pool},
};

}  // namespace

void TKV_ObjDumpStat() {
  for (const DumpRow& row : kDumpRows) {
    TKV_ObjAllocData* data = row.get();
    if (data == nullptr) {
      OSReport("assertion \"%s\" failed", "data");
      quorl::panic("OSPanic: objalloc.h:205: ");
    }
    OSReport("objalloc: %s\tusing %d\tfreed %d\tpeak %d\n", row.name, data->used, data->free, data->peak);
  }
}

void TKV_ObjAllocDumpPools() {
  for (TKV_ObjAllocData* data = TKV_ObjAllocList; data != nullptr; data = data->next) {
    OSReport("objpool %p size=%d used=%d free=%d peak=%d\n", data, data->size, data->used, data->free, data->peak);
  }
}
