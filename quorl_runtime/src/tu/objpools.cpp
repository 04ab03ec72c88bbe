#include "quorl_runtime/src/tu/objpools.hpp"

#include "quorl_core/src/gstatic.hpp"
#include "quorl_core/src/panic.hpp"
#include "quorl_runtime/src/imports.hpp"
#include "quorl_runtime/src/tu/aobj.hpp"

namespace {

struct RuntimePools {
  TKV_ObjAllocData slist;
  TKV_ObjAllocData dlist;
  TKV_ObjAllocData fobj;
  TKV_ObjAllocData id;
  TKV_ObjAllocData vec;
  TKV_ObjAllocData mtx;
  TKV_ObjAllocData shadow;
};

}  // namespace

QUORL_GBSS RuntimePools TKV_RuntimePools;

TKV_ObjAllocData* TKV_SListGetAllocData() { return &TKV_RuntimePools.slist; }
TKV_ObjAllocData* TKV_DListGetAllocData() { return &TKV_RuntimePools.dlist; }
TKV_ObjAllocData* TKV_FObjGetAllocData() { return &TKV_RuntimePools.fobj; }
TKV_ObjAllocData* TKV_IDGetAllocData() { return &TKV_RuntimePools.id; }
TKV_ObjAllocData* TKV_VecGetAllocData() { return &TKV_RuntimePools.vec; }
TKV_ObjAllocData* TKV_MtxGetAllocData() { return &TKV_RuntimePools.mtx; }
TKV_ObjAllocData* TKV_ShadowGetAllocData() { return &TKV_RuntimePools.shadow; }

void TKV_ListInitAllocData() {
  QUORL_OVERRIDE(TKV_ListInitAllocData);
  TKV_ObjAllocInit(&TKV_RuntimePools.slist, 16, 4);
  TKV_ObjAllocInit(&TKV_RuntimePools.dlist, 24, 4);
}
void TKV_FObjInitAllocData() {
  QUORL_OVERRIDE(TKV_FObjInitAllocData);
  TKV_ObjAllocInit(&TKV_RuntimePools.fobj, 64, 4);
}
void TKV_IDInitAllocData() {
  QUORL_OVERRIDE(TKV_IDInitAllocData);
  TKV_ObjAllocInit(&TKV_RuntimePools.id, 24, 4);
}
void TKV_VecInitAllocData() {
  QUORL_OVERRIDE(TKV_VecInitAllocData);
  TKV_ObjAllocInit(&TKV_RuntimePools.vec, 12, 4);
}
void TKV_MtxInitAllocData() {
  QUORL_OVERRIDE(TKV_MtxInitAllocData);
  TKV_ObjAllocInit(&TKV_RuntimePools.mtx, 48, 4);
}
void TKV_ShadowInitAllocData() {
  QUORL_OVERRIDE(TKV_ShadowInitAllocData);
  TKV_ObjAllocInit(&TKV_RuntimePools.shadow, 56, 4);
}

// Each tries its own override, then the pool's (TKV_ObjAlloc and TKV_ObjFree
// try theirs first).
std::array<float, 4>* TKV_MtxAlloc() {
  QUORL_OVERRIDE(TKV_MtxAlloc);
  auto* mtx = static_cast<std::array<float, 4>*>(TKV_ObjAlloc(&TKV_RuntimePools.mtx));
  if (mtx == nullptr) quorl::panic("TKV_MtxAlloc: mtx");
  return mtx;
}

void TKV_MtxFree(std::array<float, 4>* mtx) {
  QUORL_OVERRIDE(TKV_MtxFree, mtx);
  // A null on the free list would be handed out and followed as a link.
  if (mtx == nullptr) return;
  TKV_ObjFree(&TKV_RuntimePools.mtx, mtx);
}

quorl_types::gen::Vec* TKV_VecAlloc() {
  QUORL_OVERRIDE(TKV_VecAlloc);
  auto* vec = static_cast<quorl_types::gen::Vec*>(TKV_ObjAlloc(&TKV_RuntimePools.vec));
  if (vec == nullptr) quorl::panic("TKV_VecAlloc: vec");
  return vec;
}

void TKV_VecFree(quorl_types::gen::Vec* vec) {
  QUORL_OVERRIDE(TKV_VecFree, vec);
  if (vec == nullptr) return;
  TKV_ObjFree(&TKV_RuntimePools.vec, vec);
}

void TKV_ObjInitPools() {
  TKV_ListInitAllocData();
  TKV_AObjInitAllocData();
  TKV_FObjInitAllocData();
  TKV_IDInitAllocData();
  TKV_VecInitAllocData();
  TKV_MtxInitAllocData();
  TKV_RObjInitAllocData();
  TKV_RenderInitAllocData();
  TKV_ShadowInitAllocData();
  TKV_ZListInitAllocData();
}
