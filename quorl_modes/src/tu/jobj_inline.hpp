#pragma once
// The mode layer's own copies of the joint header's inline accessors: a
// failed precondition and the dirty marking go by name (after an offer to
// the oracle), so that both can be answered from outside.
#include <cstdint>

#include "quorl_runtime/src/tu/jobj.hpp"

namespace jobj_inline {

void TKV_JObjSetScaleX(TKV_JObj* jobj, float x);
void TKV_JObjSetScaleY(TKV_JObj* jobj, float y);
void TKV_JObjSetScaleZ(TKV_JObj* jobj, float z);
void TKV_JObjSetTranslate(TKV_JObj* jobj, const Vec3* translate);
void TKV_JObjSetTranslateX(TKV_JObj* jobj, float x);
void TKV_JObjSetTranslateY(TKV_JObj* jobj, float y);
void TKV_JObjSetTranslateZ(TKV_JObj* jobj, float z);
void TKV_JObjGetTranslation(TKV_JObj* jobj, Vec3* translate);
void TKV_JObjSetRotationY(TKV_JObj* jobj, float angle);

}  // namespace jobj_inline
