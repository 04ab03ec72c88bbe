#pragma once
// The display-list sorting queue's entries and their pool.
#include <cstdint>

#include "quorl_runtime/src/tu/objalloc.hpp"
#include "quorl_types/gen/records_runtime.hpp"

// A joint queued for a later translucent or texture-edge pass.
struct TKV_ZList {
  float pmtx[3][4];
  float (*vmtx)[4];
  quorl_types::gen::TKV_JObj* jobj;
  std::uint32_t rendermode;
  TKV_ZList* sort_texedge;
  TKV_ZList* sort_xlu;
  TKV_ZList* next;
};

namespace displayfunc {

TKV_ObjAllocData* TKV_ZListGetAllocData();
void TKV_ZListInitAllocData();

}  // namespace displayfunc
