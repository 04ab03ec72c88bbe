#pragma once
// Animation objects: the frame clock of a scene object's animation (current,
// rewind and end frame, rate, loop and apply modes) over its list of curve
// objects, and the walk that applies one operation to every animation found
// under an object of any scene-object kind.
#include <cstdint>

#include "quorl_core/src/link/slot.hpp"
#include "quorl_runtime/src/tu/fobj.hpp"
#include "quorl_runtime/src/tu/id.hpp"
#include "quorl_runtime/src/tu/objalloc.hpp"

#include "quorl_types/gen/records_model.hpp"
#include "quorl_types/gen/records_runtime.hpp"

using quorl_types::gen::TKV_AObj;
using quorl_types::gen::TKV_AObjDesc;
using quorl_types::gen::TKV_JObj;
using quorl_types::gen::TKV_Joint;

// Flag bits; the low 26 bits carry nothing.
inline constexpr std::uint32_t AOBJ_STOPPED = 0x40000000;
inline constexpr std::uint32_t AOBJ_LOOPING = 0x20000000;
inline constexpr std::uint32_t AOBJ_NO_APPLY = 0x10000000;
inline constexpr std::uint32_t AOBJ_JUST_SET = 0x08000000;
inline constexpr std::uint32_t AOBJ_WRAPPED = 0x04000000;
// The mode bits the flag setters touch.
inline constexpr std::uint32_t AOBJ_MODE_MASK = AOBJ_LOOPING | AOBJ_NO_APPLY;

// The end-callback list: nothing in this system adds to it.
struct TKV_AObjEndCallBack {
  TKV_AObjEndCallBack* next;
  void (*func)();
};

struct TKV_AObjEndState {
  std::uint32_t stopped;  // interpretations that left their object stopped
  std::uint32_t running;
  TKV_AObjEndCallBack* callbacks;
};

extern TKV_AObjEndState TKV_AObjEnd;

void TKV_AObjInitAllocData();
QUORL_OVERRIDE_SLOT(TKV_AObjInitAllocData);
TKV_ObjAllocData* TKV_AObjGetAllocData();

TKV_AObj* TKV_AObjAlloc();
void TKV_AObjFree(TKV_AObj* aobj);
void TKV_AObjRemove(TKV_AObj* aobj);
TKV_AObj* TKV_AObjLoadDesc(const TKV_AObjDesc* desc);
void TKV_AObjSetFObj(TKV_AObj* aobj, TKV_FObj* fobj);

std::uint32_t TKV_AObjGetFlags(const TKV_AObj* aobj);
void TKV_AObjSetFlags(TKV_AObj* aobj, std::uint32_t flags);
void TKV_AObjClearFlags(TKV_AObj* aobj, std::uint32_t flags);
void TKV_AObjSetRate(TKV_AObj* aobj, float rate);
void TKV_AObjSetRewindFrame(TKV_AObj* aobj, float frame);
void TKV_AObjSetEndFrame(TKV_AObj* aobj, float frame);
float TKV_AObjGetEndFrame(const TKV_AObj* aobj);

void TKV_AObjReqAnim(TKV_AObj* aobj, float frame);
void TKV_AObjSetCurrentFrame(TKV_AObj* aobj, float frame);
void TKV_AObjStopAnim(TKV_AObj* aobj, void* obj, TKV_ObjUpdateFunc update);
void TKV_AObjInterpretAnim(TKV_AObj* aobj, void* obj, TKV_ObjUpdateFunc update);

void TKV_AObjInitEndCallBack();
void TKV_AObjInvokeCallBacks();
void _TKV_AObjForgetMemory();

// Object types of the animation walk and the mask bit of each,
// 1 << (type - 1).
inline constexpr std::uint32_t TKV_ANIM_COBJ = 2;
inline constexpr std::uint32_t TKV_ANIM_DOBJ = 3;
inline constexpr std::uint32_t TKV_ANIM_FOG = 5;
inline constexpr std::uint32_t TKV_ANIM_JOBJ = 6;
inline constexpr std::uint32_t TKV_ANIM_LOBJ = 7;
inline constexpr std::uint32_t TKV_ANIM_MOBJ = 8;
inline constexpr std::uint32_t TKV_ANIM_POBJ = 9;
inline constexpr std::uint32_t TKV_ANIM_ROBJ = 10;
inline constexpr std::uint32_t TKV_ANIM_TOBJ = 11;
inline constexpr std::uint32_t TKV_ANIM_WOBJ = 12;
constexpr std::uint32_t TKV_AnimMask(std::uint32_t type) { return 1u << (type - 1); }

// How the walk calls its function: (aobj), then the owner, then the type,
// each form with no extra argument or with an f32, a pointer or a u32.
enum : std::uint32_t {
  AOBJ_ARG_A = 0,
  AOBJ_ARG_AF,
  AOBJ_ARG_AV,
  AOBJ_ARG_AU,
  AOBJ_ARG_AO,
  AOBJ_ARG_AOF,
  AOBJ_ARG_AOV,
  AOBJ_ARG_AOU,
  AOBJ_ARG_AOT,
  AOBJ_ARG_AOTF,
  AOBJ_ARG_AOTV,
  AOBJ_ARG_AOTU,
};

// The walk's function, cast to the form its format names.
using TKV_ForeachFunc = void (*)();

// The one extra argument word, read as the format says.
union TKV_ForeachArg {
  float f;
  void* p;
  std::uint32_t u;
};

void TKV_ForeachAnim(void* obj, std::uint32_t type, std::uint32_t mask, TKV_ForeachFunc func, std::uint32_t format,
                     TKV_ForeachArg arg = {});
void JObjForeachAnim(TKV_JObj* jobj, std::uint32_t mask, TKV_ForeachFunc func, std::uint32_t format,
                     TKV_ForeachArg arg);
void DObjForeachAnim(void* dobj, std::uint32_t mask, TKV_ForeachFunc func, std::uint32_t format, TKV_ForeachArg arg);
void RObjForeachAnim(void* robj, std::uint32_t mask, TKV_ForeachFunc func, std::uint32_t format, TKV_ForeachArg arg);
void TObjForeachAnim(void* tobj, std::uint32_t mask, TKV_ForeachFunc func, std::uint32_t format, TKV_ForeachArg arg);
void callbackForeachFunc(TKV_AObj* aobj, void* owner, std::uint32_t type, TKV_ForeachFunc func, std::uint32_t format,
                         TKV_ForeachArg arg);

// The joint-tree walk of TKV_JObjAnimAll: the joint, then (unless it is an
// instance) each child, recursively.
void JObjAnimAll(TKV_JObj* jobj);

// The joint unit's release of a reference, its loading from descriptions
// and one frame of a joint's animations (jobj.hpp includes this header).
void TKV_JObjUnref(TKV_JObj* jobj);
TKV_JObj* TKV_JObjLoadJoint(TKV_Joint* desc);
void TKV_JObjResolveRefsAll(TKV_JObj* jobj, TKV_Joint* desc);
void TKV_JObjAnim(TKV_JObj* jobj);

// The fields the walk reads of the records of the joint, display, material,
// texture and reference objects.
namespace aobj::field {
inline TKV_AObj* jobj_aobj(TKV_JObj* jobj) { return jobj->aobj; }
inline std::uint32_t jobj_flags(TKV_JObj* jobj) { return jobj->flags; }
inline void* jobj_dobj(TKV_JObj* jobj) { return jobj->u.dobj; }
inline void* jobj_robj(TKV_JObj* jobj) { return jobj->robj; }
inline TKV_JObj* jobj_child(TKV_JObj* jobj) { return jobj->child; }
inline TKV_JObj* jobj_next(TKV_JObj* jobj) { return jobj->next; }
inline void* dobj_next(void* dobj) { return static_cast<quorl_types::gen::TKV_DObj*>(dobj)->next; }
inline TKV_AObj* dobj_aobj(void* dobj) { return static_cast<quorl_types::gen::TKV_DObj*>(dobj)->aobj; }
inline void* dobj_mobj(void* dobj) { return static_cast<quorl_types::gen::TKV_DObj*>(dobj)->mobj; }
inline void* dobj_pobj(void* dobj) { return static_cast<quorl_types::gen::TKV_DObj*>(dobj)->pobj; }
inline TKV_AObj* mobj_aobj(void* mobj) { return static_cast<quorl_types::gen::TKV_MObj*>(mobj)->aobj; }
inline void* mobj_tobj(void* mobj) { return static_cast<quorl_types::gen::TKV_MObj*>(mobj)->tobj; }
inline void* robj_next(void* robj) { return static_cast<quorl_types::gen::TKV_RObj*>(robj)->next; }
inline TKV_AObj* robj_aobj(void* robj) { return static_cast<quorl_types::gen::TKV_RObj*>(robj)->aobj; }
inline void* tobj_next(void* tobj) { return static_cast<quorl_types::gen::TKV_TObj*>(tobj)->next; }
inline TKV_AObj* tobj_aobj(void* tobj) { return static_cast<quorl_types::gen::TKV_TObj*>(tobj)->aobj; }
}  // namespace aobj::field

// The field reads of lights and world-position objects, in their units.
namespace lobj {
void* next_of(void* lobj);
TKV_AObj* aobj_of(void* lobj);
void* position_of(void* lobj);
void* interest_of(void* lobj);
}  // namespace lobj
namespace wobj {
TKV_AObj* aobj_of(void* wobj);
void* robj_of(void* wobj);
}  // namespace wobj
namespace robj {
void* next_of(void* robj);
TKV_AObj* aobj_of(void* robj);
}  // namespace robj
// What the animation walk reads of a camera: its animation object and its
// eye and interest world-position objects (bodies in the camera unit).
namespace cobj {
TKV_AObj* aobj_of(void* cobj);
void* eye_position_of(void* cobj);
void* interest_of(void* cobj);
}  // namespace cobj

namespace aobj {

// Calls into the curve unit and the pools; a set slot replaces the body.
QUORL_IMPORT_SLOT(TKV_FObjRemoveAll, void(TKV_FObj*), nullptr, &::TKV_FObjRemoveAll);
QUORL_IMPORT_SLOT(TKV_FObjReqAnimAll, void(TKV_FObj*, float), nullptr, &::TKV_FObjReqAnimAll);
QUORL_IMPORT_SLOT(TKV_FObjStopAnimAll, void(TKV_FObj*, void*, TKV_ObjUpdateFunc, float), nullptr,
                  &::TKV_FObjStopAnimAll);
QUORL_IMPORT_SLOT(TKV_FObjInterpretAnimAll, void(TKV_FObj*, void*, TKV_ObjUpdateFunc, float), nullptr,
                  &::TKV_FObjInterpretAnimAll);
QUORL_IMPORT_SLOT(TKV_FObjLoadDesc, TKV_FObj*(const TKV_FObjDesc*), nullptr, &::TKV_FObjLoadDesc);
QUORL_IMPORT_SLOT(TKV_ObjAlloc, void*(TKV_ObjAllocData*), nullptr, &::TKV_ObjAlloc);
QUORL_IMPORT_SLOT(TKV_ObjFree, void(TKV_ObjAllocData*, void*), nullptr, &::TKV_ObjFree);

// The id table (null: the global one), keyed by a description's address.
QUORL_IMPORT_SLOT(TKV_IDGetDataFromTable, void*(void* table, std::uintptr_t key, std::int32_t* found), nullptr,
                  &::TKV_IDGetDataFromTable);
// The joint unit.
QUORL_IMPORT_SLOT(TKV_JObjLoadJoint, TKV_JObj*(TKV_Joint*), nullptr, &::TKV_JObjLoadJoint);
QUORL_IMPORT_SLOT(TKV_JObjResolveRefsAll, void(TKV_JObj*, TKV_Joint*), nullptr, &::TKV_JObjResolveRefsAll);
QUORL_IMPORT_SLOT(TKV_JObjUnref, void(TKV_JObj*), nullptr, &::TKV_JObjUnref);
QUORL_IMPORT_SLOT(TKV_JObjAnim, void(TKV_JObj*), nullptr, &::TKV_JObjAnim);

// What the animation walk reads of the records of the scene-object units:
// each answers the named field of the object (world-position objects of
// cameras and lights, the display, material, shape, reference and texture
// objects a holder leads to, and list links). Those of the records above
// read their fields unless a slot is set; cameras, lights and world-
// position objects answer their own.
QUORL_IMPORT_SLOT(cobj_aobj, TKV_AObj*(void*), nullptr, &::cobj::aobj_of);
QUORL_IMPORT_SLOT(cobj_eye_position, void*(void*), nullptr, &::cobj::eye_position_of);
QUORL_IMPORT_SLOT(cobj_interest, void*(void*), nullptr, &::cobj::interest_of);
QUORL_IMPORT_SLOT(dobj_next, void*(void*), nullptr, &field::dobj_next);
QUORL_IMPORT_SLOT(dobj_aobj, TKV_AObj*(void*), nullptr, &field::dobj_aobj);
QUORL_IMPORT_SLOT(dobj_mobj, void*(void*), nullptr, &field::dobj_mobj);
QUORL_IMPORT_SLOT(dobj_pobj, void*(void*), nullptr, &field::dobj_pobj);
QUORL_IMPORT_SLOT(fog_aobj, TKV_AObj*(void*));
QUORL_IMPORT_SLOT(jobj_aobj, TKV_AObj*(TKV_JObj*), nullptr, &field::jobj_aobj);
QUORL_IMPORT_SLOT(jobj_flags, std::uint32_t(TKV_JObj*), nullptr, &field::jobj_flags);
QUORL_IMPORT_SLOT(jobj_dobj, void*(TKV_JObj*), nullptr, &field::jobj_dobj);
QUORL_IMPORT_SLOT(jobj_robj, void*(TKV_JObj*), nullptr, &field::jobj_robj);
QUORL_IMPORT_SLOT(jobj_child, TKV_JObj*(TKV_JObj*), nullptr, &field::jobj_child);
QUORL_IMPORT_SLOT(jobj_next, TKV_JObj*(TKV_JObj*), nullptr, &field::jobj_next);
QUORL_IMPORT_SLOT(lobj_next, void*(void*), nullptr, &lobj::next_of);
QUORL_IMPORT_SLOT(lobj_aobj, TKV_AObj*(void*), nullptr, &lobj::aobj_of);
QUORL_IMPORT_SLOT(lobj_position, void*(void*), nullptr, &lobj::position_of);
QUORL_IMPORT_SLOT(lobj_interest, void*(void*), nullptr, &lobj::interest_of);
QUORL_IMPORT_SLOT(mobj_aobj, TKV_AObj*(void*), nullptr, &field::mobj_aobj);
QUORL_IMPORT_SLOT(mobj_tobj, void*(void*), nullptr, &field::mobj_tobj);
QUORL_IMPORT_SLOT(pobj_flags, std::uint32_t(void*));
QUORL_IMPORT_SLOT(pobj_shape_set_aobj, TKV_AObj*(void*));
QUORL_IMPORT_SLOT(robj_next, void*(void*), nullptr, &field::robj_next);
QUORL_IMPORT_SLOT(robj_aobj, TKV_AObj*(void*), nullptr, &field::robj_aobj);
QUORL_IMPORT_SLOT(tobj_next, void*(void*), nullptr, &field::tobj_next);
QUORL_IMPORT_SLOT(tobj_aobj, TKV_AObj*(void*), nullptr, &field::tobj_aobj);
QUORL_IMPORT_SLOT(wobj_aobj, TKV_AObj*(void*), nullptr, &wobj::aobj_of);
QUORL_IMPORT_SLOT(wobj_robj, void*(void*), nullptr, &wobj::robj_of);

}  // namespace aobj
