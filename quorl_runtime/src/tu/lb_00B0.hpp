#pragma once
// The runtime library's joint helpers: the world position of a point in a
// joint's frame, pose copies from descriptions and between joints, blends of
// two poses, constraint and limit references, animation sets, rates and
// frames over whole trees, the first plain light of a list, and free
// colour-combiner registers of a material. They change scene objects only
// through the scene objects' own operations.
#include <cstdint>

#include "quorl_link_abi/src/game_link.hpp"
#include "quorl_runtime/src/tu/aobj.hpp"
#include "quorl_runtime/src/tu/jobj.hpp"
#include "quorl_runtime/src/tu/lobj.hpp"
#include "quorl_runtime/src/tu/mtxvec.hpp"
#include "quorl_runtime/src/tu/quatlib.hpp"
#include "quorl_runtime/src/tu/robj.hpp"
#include "quorl_types/gen/records_material.hpp"
#include "quorl_types/gen/records_model.hpp"

using quorl_types::gen::DynamicModelDesc;
using quorl_types::gen::TKV_AObj;
using quorl_types::gen::TKV_LObj;
using quorl_types::gen::TKV_MObj;
using quorl_types::gen::TKV_PObj;
using quorl_types::gen::TKV_TExp;
using quorl_types::gen::TKV_TObj;

// Reference flags made here: a reference, a constraint to a joint, a limit.
inline constexpr std::uint32_t LB_ROBJ_REF = 0x80000000;
inline constexpr std::uint32_t LB_ROBJ_CONSTRAINT = 0x10000000;
inline constexpr std::uint32_t LB_ROBJ_LIMIT = 0x20000000;

// The head of a combiner expression node as the expression unit lays it
// out: its kind, the next node of the material's list; a constant node goes
// on with its value, component, value type and then the register slot it
// occupies (8 or more: none).
struct TKV_TExpConstHead {
  std::uint32_t type;
  TKV_TExp* next;
  void* val;
  std::uint32_t comp;
  std::uint32_t ctype;
  std::uint8_t reg;
  std::uint8_t idx;
  std::uint8_t ref;
  std::uint8_t range;
};
static_assert(sizeof(TKV_TExpConstHead) <= sizeof(TKV_TExp));

// out = the world position of offset (null: the origin) in jobj's frame;
// offset itself without a joint.
void lb_8000B1CC(TKV_JObj* jobj, const Vec3* offset, Vec3* out);
QUORL_OVERRIDE_SLOT(lb_8000B1CC);

// Pose copies from a description; nothing when either is null.
void lb_JObjSetSRTFromDesc(TKV_JObj* jobj, TKV_Joint* desc);
QUORL_OVERRIDE_SLOT(lb_JObjSetSRTFromDesc);
void lb_JObjSetRTFromDesc(TKV_JObj* jobj, TKV_Joint* desc);
QUORL_OVERRIDE_SLOT(lb_JObjSetRTFromDesc);
void lb_JObjSetSTFromDesc(TKV_JObj* jobj, TKV_Joint* desc);
QUORL_OVERRIDE_SLOT(lb_JObjSetSTFromDesc);
void lb_JObjSetTFromDesc(TKV_JObj* jobj, TKV_Joint* desc);
QUORL_OVERRIDE_SLOT(lb_JObjSetTFromDesc);
// The whole tree, walked in step with the description's.
void lb_JObjTreeSetSRTFromDesc(TKV_JObj* jobj, TKV_Joint* desc);
QUORL_OVERRIDE_SLOT(lb_JObjTreeSetSRTFromDesc);

// The rate of every joint's animation below jobj (not jobj's own).
void lb_8000BA0C(TKV_JObj* jobj, float rate);
QUORL_OVERRIDE_SLOT(lb_8000BA0C);
TKV_AnimJoint* lbFindAnimJointWithAObjDesc(TKV_AnimJoint* anim);
QUORL_OVERRIDE_SLOT(lbFindAnimJointWithAObjDesc);
float lbGetAnimJointEndFrame(TKV_AnimJoint* anim);
QUORL_OVERRIDE_SLOT(lbGetAnimJointEndFrame);
// Animation i of each array that is given.
void lb_8000C07C(TKV_JObj* jobj, std::int32_t i, TKV_AnimJoint** anims, TKV_MatAnimJoint** matanims,
                 TKV_ShapeAnimJoint** shapeanims);
QUORL_OVERRIDE_SLOT(lb_8000C07C);
void lb_8000C0E8(TKV_JObj* jobj, std::int32_t i, DynamicModelDesc* set);
QUORL_OVERRIDE_SLOT(lb_8000C0E8);

// Constraint references to target, of sub-kind 1, 2, 4, and 1 then 4.
void lb_8000C1C0(TKV_JObj* jobj, TKV_JObj* target);
QUORL_OVERRIDE_SLOT(lb_8000C1C0);
void lb_8000C228(TKV_JObj* jobj, TKV_JObj* target);
QUORL_OVERRIDE_SLOT(lb_8000C228);
void lb_8000C290(TKV_JObj* jobj, TKV_JObj* target);
QUORL_OVERRIDE_SLOT(lb_8000C290);
void lb_8000C2F8(TKV_JObj* jobj, TKV_JObj* target);
QUORL_OVERRIDE_SLOT(lb_8000C2F8);
void lb_JObjAddLimit(TKV_JObj* jobj, std::uint32_t kind, float value);
QUORL_OVERRIDE_SLOT(lb_JObjAddLimit);
void lb_JObjRemoveConstraints(TKV_JObj* jobj);
QUORL_OVERRIDE_SLOT(lb_JObjRemoveConstraints);

// out = wa · a + wb · b, the rotations along the shorter arc (Euler angles
// kept when both are Euler and close).
void lbInterpJObjSRT(TKV_JObj* a, TKV_JObj* b, TKV_JObj* out, float wa, float wb);
QUORL_OVERRIDE_SLOT(lbInterpJObjSRT);
void lbInterpJointJObjSRT(TKV_Joint* a, TKV_JObj* b, TKV_JObj* out, float wa, float wb);
QUORL_OVERRIDE_SLOT(lbInterpJointJObjSRT);
void lb_JObjCopySRT(TKV_JObj* src, TKV_JObj* dst);
QUORL_OVERRIDE_SLOT(lb_JObjCopySRT);

// The frame and the rate of a display object's shape, material and texture
// animations.
void lbDObjReqAnimAll(TKV_DObj* dobj, float frame);
QUORL_OVERRIDE_SLOT(lbDObjReqAnimAll);
void lbDObjSetRateAll(TKV_DObj* dobj, float rate);
QUORL_OVERRIDE_SLOT(lbDObjSetRateAll);

TKV_JObj* lbFindJObjWithAObj(TKV_JObj* jobj);
QUORL_OVERRIDE_SLOT(lbFindJObjWithAObj);
float lbGetJObjCurrFrame(TKV_JObj* jobj);
QUORL_OVERRIDE_SLOT(lbGetJObjCurrFrame);
float lbGetJObjEndFrame(TKV_JObj* jobj);
QUORL_OVERRIDE_SLOT(lbGetJObjEndFrame);
float lbGetJObjFramerate(TKV_JObj* jobj);
QUORL_OVERRIDE_SLOT(lbGetJObjFramerate);

TKV_LObj* lb_LObjFindFirstKind0(TKV_LObj* lobj);
QUORL_OVERRIDE_SLOT(lb_LObjFindFirstKind0);

// The first register slot from start to 6 that no stage output and no
// constant of the material (or of extra) occupies; -1 when none.
std::int32_t lbGetFreeColorRegImpl(std::int32_t start, TKV_MObj* mobj, TKV_TExp* extra);
QUORL_OVERRIDE_SLOT(lbGetFreeColorRegImpl);
std::int32_t lbGetFreeAlphaRegImpl(std::int32_t start, TKV_MObj* mobj);
QUORL_OVERRIDE_SLOT(lbGetFreeAlphaRegImpl);

namespace lb_00B0 {

// The animation object of a shape-animated shape's shape set, or null: the
// shape sets belong to the display pipeline, not built yet.
TKV_AObj* shape_set_aobj_none(TKV_PObj* pobj);
QUORL_IMPORT_SLOT(lb_PObjShapeSetAObj, TKV_AObj*(TKV_PObj*), nullptr, &shape_set_aobj_none);

QUORL_IMPORT(TKV_JObjSetupMatrixSub);
QUORL_IMPORT(TKV_JObjSetMtxDirtySub);
QUORL_IMPORT(TKV_JObjSetFlags);
QUORL_IMPORT(TKV_JObjClearFlags);
QUORL_IMPORT(TKV_JObjGetFlags);
QUORL_IMPORT(PSMTXMultVec);
QUORL_IMPORT(TKV_JObjWalkTree);
QUORL_IMPORT(TKV_AObjSetRate);
QUORL_IMPORT(TKV_AObjSetCurrentFrame);
QUORL_IMPORT(TKV_JObjAddAnimAll);
QUORL_IMPORT(TKV_RObjAlloc);
QUORL_IMPORT(TKV_RObjSetFlags);
QUORL_IMPORT(TKV_RObjSetConstraintObj);
QUORL_IMPORT(TKV_JObjPrependRObj);
QUORL_IMPORT(TKV_JObjDeleteRObj);
QUORL_IMPORT(TKV_RObjRemove);
QUORL_IMPORT(TKV_RObjGetByType);
QUORL_IMPORT(EulerToQuat);
QUORL_IMPORT(QuatSlerp);
QUORL_IMPORT(TKV_LObjGetFlags);

}  // namespace lb_00B0
