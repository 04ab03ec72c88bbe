#pragma once
// Joints: the joint class and its operations, reference counting and
// release, the tree edits (each runs on a joint store built from the joint,
// see jobj_store.hpp), flag changes and dirty marking, the matrix update,
// the display traversal of joint trees, loading trees from archive
// descriptions, and their animation.
#include <array>
#include <cstdint>

#include "quorl_link_abi/src/game_link.hpp"
#include "quorl_link_abi/src/seam_site.hpp"
#include "quorl_runtime/src/tu/aobj.hpp"
#include "quorl_runtime/src/tu/class.hpp"
#include "quorl_runtime/src/tu/dobj.hpp"
#include "quorl_runtime/src/tu/id.hpp"
#include "quorl_runtime/src/tu/mtx.hpp"
#include "quorl_runtime/src/tu/mtxvec.hpp"
#include "quorl_runtime/src/tu/spline.hpp"
#include "quorl_types/gen/records_anim.hpp"
#include "quorl_types/gen/records_common.hpp"
#include "quorl_types/gen/records_model.hpp"
#include "quorl_types/gen/records_runtime.hpp"
#include "quorl_types/gen/records_scene.hpp"

using quorl_types::gen::TKV_AnimJoint;
using quorl_types::gen::TKV_CObj;
using quorl_types::gen::TKV_DObj;
using quorl_types::gen::TKV_DObjDesc;
using quorl_types::gen::TKV_JObj;
using quorl_types::gen::TKV_Joint;
using quorl_types::gen::TKV_MatAnimJoint;
using quorl_types::gen::TKV_RObj;
using quorl_types::gen::TKV_RObjAnimJoint;
using quorl_types::gen::TKV_RObjDesc;
using quorl_types::gen::TKV_ShapeAnimJoint;
using quorl_types::gen::Vec;

// A transparency pass mask: kind 1, 2 or 4, or several of them.
using TKV_TrspMask = std::uint32_t;

inline constexpr std::uint16_t TKV_OBJ_NOREF = 0xFFFF;

inline constexpr std::uint32_t JOBJ_CLASSICAL_SCALE = 0x8;
inline constexpr std::uint32_t JOBJ_HIDDEN = 0x10;
inline constexpr std::uint32_t JOBJ_PTCL = 0x20;
inline constexpr std::uint32_t JOBJ_MTX_DIRTY = 0x40;
inline constexpr std::uint32_t JOBJ_INSTANCE = 0x1000;
inline constexpr std::uint32_t JOBJ_SPLINE = 0x4000;
inline constexpr std::uint32_t JOBJ_USE_QUATERNION = 0x20000;
inline constexpr std::uint32_t JOBJ_TRSP_SHIFT = 18;
inline constexpr std::uint32_t JOBJ_TYPE_MASK = 0x600000;
inline constexpr std::uint32_t JOBJ_TYPE_SHIFT = 21;
inline constexpr std::uint32_t JOBJ_USER_DEF_MTX = 0x800000;
inline constexpr std::uint32_t JOBJ_MTX_INDEP_PARENT = 0x1000000;
inline constexpr std::uint32_t JOBJ_MTX_INDEP_SRT = 0x2000000;
inline constexpr std::uint32_t JOBJ_MTX_SCALE_COMPENSATE = 0x4000000;
inline constexpr std::uint32_t JOBJ_ROOT_MASK = 0x70000000;
inline constexpr std::uint32_t JOBJ_ROOT_SHIFT = 28;

// Dirty and recomputable: the dirty bit without the user-defined matrix bit.
inline bool jobj_dirty_recomputable(std::uint32_t flags) {
  return (flags & (JOBJ_USER_DEF_MTX | JOBJ_MTX_DIRTY)) == JOBJ_MTX_DIRTY;
}
// u holds display objects (neither a spline nor particles).
inline bool jobj_has_dobjs(std::uint32_t flags) { return (flags & (JOBJ_SPLINE | JOBJ_PTCL)) == 0; }
// The kinds below a joint as its parent's summary sees them: its own kinds
// moved to the summary bits, and its own summary.
inline std::uint32_t jobj_trsp_summary(std::uint32_t flags) {
  return (flags | flags << (JOBJ_ROOT_SHIFT - JOBJ_TRSP_SHIFT)) & JOBJ_ROOT_MASK;
}

// The class record of joints: the object class record, then the joint
// operations. Matrices are passed as their first element (3 x 4, row-major).
struct TKV_JObjInfo {
  quorl_types::gen::_TKV_ClassInfo parent;
  std::int32_t (*load)(TKV_JObj* jobj, TKV_Joint* desc, TKV_JObj* parent);
  void (*make_mtx)(TKV_JObj* jobj);
  void (*make_pmtx)(TKV_JObj* jobj, float* vmtx, float* pmtx);
  void (*disp)(TKV_JObj* jobj, float* vmtx, float* pmtx, TKV_TrspMask trsp, std::uint32_t rendermode);
  void (*release_child)(TKV_JObj* jobj);
};

// The built-in joint class ("tkv_jobj").
extern TKV_JObjInfo tkvJObj;

// The unit's state: the default class (null: the built-in one) and the
// current joint (held with one reference).
struct TKV_JObjState {
  TKV_JObjInfo* default_class;
  TKV_JObj* current;
  // Called for each particle entry a drawn joint spawns: (0, bank, offset,
  // joint).
  void (*sptcl_callback)(std::int32_t zero, std::int32_t bank, std::int32_t offset, TKV_JObj* jobj);
};
extern TKV_JObjState TKV_JObjLib;

// Lifetime and class.
void JObjInfoInit();
TKV_JObj* TKV_JObjAlloc();
void TKV_JObjSetDefaultClass(TKV_JObjInfo* info);
void TKV_JObjSetCurrent(TKV_JObj* jobj);
TKV_JObj* TKV_JObjGetCurrent();
void TKV_JObjUnref(TKV_JObj* jobj);
void TKV_JObjUnrefThis(TKV_JObj* jobj);
std::int32_t JObjInit(quorl_types::gen::_TKV_Class* object);
void JObjRelease(quorl_types::gen::_TKV_Class* object);
void JObjReleaseChild(TKV_JObj* jobj);
void JObjAmnesia(quorl_types::gen::_TKV_ClassInfo* info);

// Tree edits: null does nothing.
void TKV_JObjRemove(TKV_JObj* jobj);
void TKV_JObjRemoveAll(TKV_JObj* jobj);

// Flag changes and dirty marking, on the joints themselves; null does
// nothing. The -All forms descend into the children, not below an instance
// joint.
void TKV_JObjSetMtxDirtySub(TKV_JObj* jobj);
void TKV_JObjSetFlags(TKV_JObj* jobj, std::uint32_t flags);
// The joint's flags (0 for null).
std::uint32_t TKV_JObjGetFlags(TKV_JObj* jobj);
// The joint's reference list: a reference put at its head, or unlinked from
// it (null joints and references do nothing).
void TKV_JObjPrependRObj(TKV_JObj* jobj, TKV_RObj* robj);
void TKV_JObjDeleteRObj(TKV_JObj* jobj, TKV_RObj* robj);
void TKV_JObjClearFlags(TKV_JObj* jobj, std::uint32_t flags);
void TKV_JObjSetFlagsAll(TKV_JObj* jobj, std::uint32_t flags);
void TKV_JObjClearFlagsAll(TKV_JObj* jobj, std::uint32_t flags);

// Matrices (3 x 4, row-major, passed as their first element). The setup
// functions bring a dirty matrix up to date (TKV_JObjSetupMatrixSub also a
// clean one); TKV_JObjMakeMatrix is the class's make_mtx.
void TKV_JObjSetupMatrix(TKV_JObj* jobj);
void TKV_JObjSetupMatrixSub(TKV_JObj* jobj);
void TKV_JObjMakeMatrix(TKV_JObj* jobj);
float* TKV_JObjGetMtxPtr(TKV_JObj* jobj);
void TKV_JObjCopyMatrix(TKV_JObj* jobj, const float* mtx);
void TKV_JObjSetRotationX(TKV_JObj* jobj, float x);
void TKV_JObjSetRotationY(TKV_JObj* jobj, float y);
void TKV_JObjSetRotationZ(TKV_JObj* jobj, float z);
void TKV_JObjSetTranslate(TKV_JObj* jobj, const Vec3* translate);

// Draws a joint tree for one transparency pass with the viewing matrix.
void TKV_JObjDispAll(TKV_JObj* jobj, float* vmtx, TKV_TrspMask trsp, std::uint32_t rendermode);

// Loading from descriptions. A tree is created children before siblings,
// each joint registered in the ID table under its description; the
// references between joints (instances, constraint targets, display-object
// references) are resolved in a second pass over the finished tree. Null
// descriptions give null / do nothing.
TKV_JObj* TKV_JObjLoadJoint(TKV_Joint* desc);
TKV_JObj* JObjNewFromJoint(TKV_Joint* desc, TKV_JObj* parent);
// The built-in class's load: the joint's subtree, its following siblings,
// then its own fields.
std::int32_t JObjLoad(TKV_JObj* jobj, TKV_Joint* desc, TKV_JObj* parent);
void TKV_JObjResolveRefs(TKV_JObj* jobj, TKV_Joint* desc);
void TKV_JObjResolveRefsAll(TKV_JObj* jobj, TKV_Joint* desc);
// Puts a loaded tree back into the pose of its descriptions.
void TKV_JObjResetRST(TKV_JObj* jobj, TKV_Joint* desc);

// --- Animation ---
// Animation kinds of the request and removal masks: bit 0 is the joint's
// own animation object; the display objects, materials, polygon and
// reference objects test their own bits of the mask passed on to them.
inline constexpr std::uint32_t JOBJ_ANIM = 0x1;
inline constexpr std::uint32_t JOBJ_ANIM_ALL = 0x7FF;
// Reference type word of an IK hint (TKV_RObjGetByType).
inline constexpr std::uint32_t ROBJ_IKHINT_TYPE = 0x40000000;

// A registered animation callback: (joint, track type, value).
struct TKV_JObjAnimCallBack {
  TKV_JObjAnimCallBack* next;
  void (*func)(TKV_JObj* jobj, std::uint32_t type, float value);
};

// What game code installs for the callback tracks: the callbacks of the
// byte and float tracks (20-39), in registration order, the particle
// callback of track 40 (0, bank, offset, joint), and the user callbacks of
// tracks 41 (value bits, type, value) and 42 (joint, value bits).
struct TKV_JObjAnimState {
  TKV_JObjAnimCallBack* callbacks;
  void (*ptcl_callback)(std::int32_t zero, std::int32_t bank, std::int32_t offset, TKV_JObj* jobj);
  void (*user_callback)(std::uint32_t bits, std::uint32_t type, float value);
  void (*user_joint_callback)(TKV_JObj* jobj, std::uint32_t bits);
};
extern TKV_JObjAnimState TKV_JObjAnimLib;

// Attaching animation description trees to joints; a null joint does
// nothing.
void TKV_JObjAddAnim(TKV_JObj* jobj, TKV_AnimJoint* an, TKV_MatAnimJoint* man, TKV_ShapeAnimJoint* san);
void TKV_JObjAddAnimAll(TKV_JObj* jobj, TKV_AnimJoint* an, TKV_MatAnimJoint* man, TKV_ShapeAnimJoint* san);
// Moves the first branch-visibility curve to the front of the list.
void JObjSortAnim(TKV_AObj* aobj);
// Requests (starts at a frame) and removal, by animation-kind mask.
void TKV_JObjReqAnimByFlags(TKV_JObj* jobj, std::uint32_t flags, float frame);
void TKV_JObjReqAnimAllByFlags(TKV_JObj* jobj, std::uint32_t flags, float frame);
void TKV_JObjReqAnim(TKV_JObj* jobj, float frame);
void TKV_JObjReqAnimAll(TKV_JObj* jobj, float frame);
void TKV_JObjRemoveAnimAllByFlags(TKV_JObj* jobj, std::uint32_t flags);
void TKV_JObjRemoveAnimAll(TKV_JObj* jobj);
void TKV_JObjRemoveAnim(TKV_JObj* jobj);
// One frame of one joint's animations, and of a whole tree.
void TKV_JObjAnim(TKV_JObj* jobj);
void TKV_JObjAnimAll(TKV_JObj* jobj);
// Applies one animated value to a joint (the update function of its
// animation objects).
void JObjUpdateFunc(void* obj, std::uint32_t type, TKV_ObjData* value);

// Calls the function on the root (0), then on each joint below it: 1 for a
// first child, 2 for a later sibling. Not below an instance joint.
using TKV_JObjWalkFunc = void (*)(TKV_JObj* jobj, void* arg, std::uint32_t type);
void TKV_JObjWalkTree(TKV_JObj* jobj, TKV_JObjWalkFunc func, void* arg);
// Whether some joint has an animation still running, or one that wrapped
// on its last step. The walk starts at the joint and also visits what
// follows it in pre-order (its later siblings and those of its ancestors).
bool TKV_JObjTreeAnimRunning(TKV_JObj* jobj);
bool TKV_JObjTreeAnimFlagged(TKV_JObj* jobj);

// Functions of other units the joints call (some not built yet).
Vec* TKV_VecAlloc();
void TKV_VecFree(Vec* vec);
std::array<float, 4>* TKV_MtxAlloc();
void TKV_MtxFree(std::array<float, 4>* mtx);
TKV_DObj* TKV_DObjLoadDesc(TKV_DObjDesc* desc);
void TKV_DObjResolveRefsAll(TKV_DObj* dobj, TKV_DObjDesc* desc);
void TKV_DObjRemoveAll(TKV_DObj* dobj);
TKV_RObj* TKV_RObjLoadDesc(TKV_RObjDesc* desc);
void TKV_RObjResolveRefsAll(TKV_RObj* robj, TKV_RObjDesc* desc);
void TKV_RObjRemoveAll(TKV_RObj* robj);
void TKV_JObjMakePositionMtx(TKV_JObj* jobj, float* vmtx, float* pmtx);
void TKV_JObjDispSub(TKV_JObj* jobj, float* vmtx, float* pmtx, TKV_TrspMask trsp, std::uint32_t rendermode);
void TKV_JObjDisp(TKV_JObj* jobj, float* vmtx, TKV_TrspMask trsp, std::uint32_t rendermode);
void TKV_RObjUpdateAll(TKV_RObj* robj, void* obj, TKV_ObjUpdateFunc update);
TKV_CObj* TKV_CObjGetCurrent();
void TKV_RObjAnimAll(TKV_RObj* robj);
TKV_RObj* TKV_RObjGetByType(TKV_RObj* robj, std::uint32_t type, std::uint32_t subtype);
void TKV_RObjAddAnimAll(TKV_RObj* robj, TKV_RObjAnimJoint* anim);
void TKV_RObjReqAnimAllByFlags(TKV_RObj* robj, float frame, std::uint32_t flags);
void TKV_RObjRemoveAnimAllByFlags(TKV_RObj* robj, std::uint32_t flags);

namespace jobj {

// The base object class ("tkv_obj"), the joint class's parent.
QUORL_IMPORT_SLOT(tkvObj, quorl_types::gen::_TKV_ClassInfo*);

QUORL_IMPORT(tkvInitClassInfo);
QUORL_IMPORT(tkvNew);
QUORL_IMPORT(tkvIsDescendantOf);
QUORL_IMPORT(TKV_IDGetDataFromTable);
QUORL_IMPORT(TKV_IDRemoveByIDFromTable);
QUORL_IMPORT(TKV_VecAlloc);
QUORL_IMPORT(TKV_VecFree);
QUORL_IMPORT(TKV_MtxFree);
QUORL_IMPORT(TKV_DObjRemoveAll);
QUORL_IMPORT(TKV_RObjRemoveAll);
QUORL_IMPORT(TKV_AObjRemove);
QUORL_IMPORT(JObjLoad);
QUORL_IMPORT_MISSING(TKV_JObjMakePositionMtx);
QUORL_IMPORT_MISSING(TKV_JObjDispSub);
// The display of one joint, and its override (asked first, for any joint
// with display objects of the pass).
inline constinit quorl::link::OverrideSlot<decltype(::TKV_JObjDisp)> TKV_JObjDisp_override{"TKV_JObjDisp"};
QUORL_IMPORT_MISSING(TKV_JObjDisp);
QUORL_IMPORT(JObjUpdateFunc);
QUORL_IMPORT(TKV_RObjUpdateAll);
QUORL_IMPORT_MISSING(TKV_CObjGetCurrent);
QUORL_IMPORT(TKV_MtxSRT);
QUORL_IMPORT(TKV_MtxSRTQuat);
QUORL_IMPORT(PSMTXConcat);
QUORL_IMPORT(PSMTXInverse);
// Loading from descriptions: the class registry and the ID table, display
// objects, reference objects, the matrix pool.
QUORL_IMPORT(tkvSearchClassInfo);
QUORL_IMPORT(TKV_IDInsertToTable);
QUORL_IMPORT(TKV_DObjLoadDesc);
QUORL_IMPORT(TKV_DObjResolveRefsAll);
QUORL_IMPORT(TKV_RObjLoadDesc);
QUORL_IMPORT(TKV_RObjResolveRefsAll);
QUORL_IMPORT(TKV_MtxAlloc);
QUORL_IMPORT(PSMTXIdentity);

// Animation: the animation and display objects, the matrix library and
// spline sampling, and the reference objects (their calls stop while the
// reference unit is not built).
QUORL_IMPORT(TKV_AObjLoadDesc);
QUORL_IMPORT(TKV_AObjReqAnim);
QUORL_IMPORT(TKV_AObjInterpretAnim);
QUORL_IMPORT(TKV_AObjInitEndCallBack);
QUORL_IMPORT(TKV_AObjInvokeCallBacks);
QUORL_IMPORT(JObjAnimAll);
QUORL_IMPORT(TKV_DObjAnimAll);
QUORL_IMPORT(TKV_DObjAddAnimAll);
QUORL_IMPORT(TKV_DObjReqAnimAllByFlags);
QUORL_IMPORT(TKV_DObjRemoveAnimAllByFlags);
QUORL_IMPORT(TKV_MtxInverseConcat);
QUORL_IMPORT(TKV_MtxGetRotation);
QUORL_IMPORT(TKV_MtxGetScale);
QUORL_IMPORT(splArcLengthPoint);
QUORL_IMPORT(TKV_RObjAnimAll);
QUORL_IMPORT(TKV_RObjGetByType);
QUORL_IMPORT(TKV_RObjAddAnimAll);
QUORL_IMPORT(TKV_RObjReqAnimAllByFlags);
QUORL_IMPORT(TKV_RObjRemoveAnimAllByFlags);

}  // namespace jobj
