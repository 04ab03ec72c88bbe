#pragma once
// The runtime library's own object pools (list nodes, curve objects, id
// entries, vectors, matrices, shadows) and their set-up at every main-heap
// replacement, together with the pools other units own; the matrix pool's
// allocation and return.
#include <array>

#include "quorl_link_abi/src/game_link.hpp"
#include "quorl_runtime/src/tu/objalloc.hpp"
#include "quorl_types/gen/records_common.hpp"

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

// Each pool group's set-up; an installed override replaces the group's.
void TKV_ListInitAllocData();
QUORL_OVERRIDE_SLOT(TKV_ListInitAllocData);
void TKV_FObjInitAllocData();
QUORL_OVERRIDE_SLOT(TKV_FObjInitAllocData);
void TKV_IDInitAllocData();
QUORL_OVERRIDE_SLOT(TKV_IDInitAllocData);
void TKV_VecInitAllocData();
QUORL_OVERRIDE_SLOT(TKV_VecInitAllocData);
void TKV_MtxInitAllocData();
QUORL_OVERRIDE_SLOT(TKV_MtxInitAllocData);
void TKV_ShadowInitAllocData();
QUORL_OVERRIDE_SLOT(TKV_ShadowInitAllocData);

// A 3 x 4 matrix of the matrix pool (cached inverse matrices of cameras, a
// joint's envelope matrix), passed as a pointer to its first row. An
// exhausted pool stops; returning null does nothing.
std::array<float, 4>* TKV_MtxAlloc();
QUORL_OVERRIDE_SLOT(TKV_MtxAlloc);
void TKV_MtxFree(std::array<float, 4>* mtx);
QUORL_OVERRIDE_SLOT(TKV_MtxFree);

// A vector of the vector pool (a joint's classical scale). An exhausted
// pool stops; returning null does nothing.
quorl_types::gen::Vec* TKV_VecAlloc();
QUORL_OVERRIDE_SLOT(TKV_VecAlloc);
void TKV_VecFree(quorl_types::gen::Vec* vec);
QUORL_OVERRIDE_SLOT(TKV_VecFree);

// The pool initialisation the main heap's replacement runs (the body behind
// the TKV_ObjInit slot).
void TKV_ObjInitPools();
