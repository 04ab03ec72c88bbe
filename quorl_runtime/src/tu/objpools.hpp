#pragma once
// The runtime library's own object pools (list nodes, curve objects, id
// entries, vectors, matrices, shadows) and their set-up at every main-heap
// replacement, together with the pools other units own.
#include "quorl_runtime/src/tu/objalloc.hpp"

// An entry of a singly linked list, from the slist pool.
struct TKV_SList {
  TKV_SList* next;
  void* data;
};

TKV_ObjAllocData* TKV_SListGetAllocData();
TKV_ObjAllocData* TKV_DListGetAllocData();
TKV_ObjAllocData* TKV_FObjGetAllocData();
TKV_ObjAllocData* TKV_IDGetAllocData();
TKV_ObjAllocData* TKV_VecGetAllocData();
TKV_ObjAllocData* TKV_MtxGetAllocData();
TKV_ObjAllocData* TKV_ShadowGetAllocData();

void TKV_ListInitAllocData();
void TKV_FObjInitAllocData();
void TKV_IDInitAllocData();
void TKV_VecInitAllocData();
void TKV_MtxInitAllocData();
void TKV_ShadowInitAllocData();

// The pool initialisation the main heap's replacement runs (the body behind
// the TKV_ObjInit slot).
void TKV_ObjInitPools();
