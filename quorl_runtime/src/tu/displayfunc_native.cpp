#include "quorl_runtime/src/tu/displayfunc_native.hpp"

#include "quorl_core/src/gstatic.hpp"

QUORL_GBSS TKV_ObjAllocData TKV_ZListAllocData;

TKV_ObjAllocData* displayfunc::TKV_ZListGetAllocData() { return &TKV_ZListAllocData; }

void displayfunc::TKV_ZListInitAllocData() { TKV_ObjAllocInit(&TKV_ZListAllocData, sizeof(TKV_ZList), 4); }
