#pragma once
// World-position objects: the animatable points of the scene (eye and
// interest of cameras, position and aim of lights). A point holds its
// position, an optional animation whose tracks set the position or move it
// along the spline of the joint the animation is bound to, and an optional
// chain of reference objects that constrain it. Points are objects of the
// runtime's class registry and are shared by reference counting.
#include <cstdint>

#include "quorl_link_abi/src/game_link.hpp"
#include "quorl_link_abi/src/seam_site.hpp"
#include "quorl_runtime/src/tu/aobj.hpp"
#include "quorl_runtime/src/tu/class.hpp"
#include "quorl_runtime/src/tu/fobj.hpp"
#include "quorl_runtime/src/tu/jobj.hpp"
#include "quorl_runtime/src/tu/mtx.hpp"
#include "quorl_runtime/src/tu/spline.hpp"
#include "quorl_types/gen/records_anim.hpp"
#include "quorl_types/gen/records_model.hpp"
#include "quorl_types/gen/records_runtime.hpp"
#include "quorl_types/gen/records_scene.hpp"

using quorl_types::gen::TKV_RObj;
using quorl_types::gen::TKV_RObjAnimJoint;
using quorl_types::gen::TKV_RObjDesc;
using quorl_types::gen::TKV_WObj;
using quorl_types::gen::TKV_WObjAnim;
using quorl_types::gen::TKV_WObjDesc;

// flags: pos is still relative to the path joint and must be turned by its
// matrix before use; the position changed since its user last looked (set
// by every write, cleared by the users).
inline constexpr std::uint32_t WOBJ_PATH_PENDING = 0x1;
inline constexpr std::uint32_t WOBJ_MOVED = 0x2;

// Track types of a point's animation: the arc-length parameter along the
// path joint's spline (0..1), and the three coordinates.
inline constexpr std::uint32_t TKV_A_W_PATH = 4;
inline constexpr std::uint32_t TKV_A_W_TRAX = 5;
inline constexpr std::uint32_t TKV_A_W_TRAY = 6;
inline constexpr std::uint32_t TKV_A_W_TRAZ = 7;

// The class record of points: the object class record, then the load
// operation.
struct TKV_WObjInfo {
  quorl_types::gen::_TKV_ClassInfo parent;
  std::int32_t (*load)(TKV_WObj* wobj, TKV_WObjDesc* desc);
};

// The built-in class ("had_wobj"), and the class new points take instead
// when one is set.
extern TKV_WObjInfo tkvWObj;
struct TKV_WObjState {
  TKV_WObjInfo* default_class;
};
extern TKV_WObjState TKV_WObjLib;

void WObjInfoInit();
std::int32_t WObjLoad(TKV_WObj* wobj, TKV_WObjDesc* desc);
void WObjRelease(quorl_types::gen::_TKV_Class* object);
void WObjAmnesia(quorl_types::gen::_TKV_ClassInfo* info);
void WObjUpdateFunc(void* obj, std::uint32_t type, TKV_ObjData* value);

TKV_WObj* TKV_WObjAlloc();
TKV_WObj* TKV_WObjLoadDesc(TKV_WObjDesc* desc);
void TKV_WObjInit(TKV_WObj* wobj, TKV_WObjDesc* desc);
void TKV_WObjUnref(TKV_WObj* wobj);

// The getter and setter ignore an absent point (and an absent vector).
void TKV_WObjGetPosition(TKV_WObj* wobj, Vec3* out);
void TKV_WObjSetPosition(TKV_WObj* wobj, const Vec3* pos);

void TKV_WObjAddAnim(TKV_WObj* wobj, TKV_WObjAnim* anim);
void TKV_WObjReqAnim(TKV_WObj* wobj, float frame);
void TKV_WObjRemoveAnim(TKV_WObj* wobj);
void TKV_WObjInterpretAnim(TKV_WObj* wobj);

// Functions of other units the points call (the class registry's come with
// its unit; the loads of reference objects and the joint set-up are
// declared with the joints).
void TKV_RObjAddAnimAll(TKV_RObj* robj, TKV_RObjAnimJoint* anim);
void TKV_RObjReqAnimAll(TKV_RObj* robj, float frame);
void TKV_RObjRemoveAnimAll(TKV_RObj* robj);
void TKV_RObjAnimAll(TKV_RObj* robj);

// The animation walk's reads of a point (bodies of aobj's field slots).
namespace wobj {
TKV_AObj* aobj_of(void* wobj);
void* robj_of(void* wobj);
}  // namespace wobj

namespace wobj {

// The animation unit.
QUORL_IMPORT_SLOT(TKV_AObjRemove, decltype(::TKV_AObjRemove), nullptr, &::TKV_AObjRemove);
QUORL_IMPORT_SLOT(TKV_AObjReqAnim, decltype(::TKV_AObjReqAnim), nullptr, &::TKV_AObjReqAnim);
QUORL_IMPORT_SLOT(TKV_AObjLoadDesc, decltype(::TKV_AObjLoadDesc), nullptr, &::TKV_AObjLoadDesc);
QUORL_IMPORT_SLOT(TKV_AObjInterpretAnim, decltype(::TKV_AObjInterpretAnim), nullptr, &::TKV_AObjInterpretAnim);
// The spline point of a path (the built-in one when the slot is empty).
QUORL_IMPORT_SLOT(splArcLengthPoint, decltype(::splArcLengthPoint), nullptr, &::splArcLengthPoint);

// The reference objects and the joints; the class registry.
QUORL_IMPORT(TKV_RObjLoadDesc);
QUORL_IMPORT(TKV_RObjRemoveAll);
QUORL_IMPORT(TKV_RObjResolveRefsAll);
QUORL_IMPORT(TKV_RObjAddAnimAll);
QUORL_IMPORT(TKV_RObjReqAnimAll);
QUORL_IMPORT(TKV_RObjRemoveAnimAll);
QUORL_IMPORT(TKV_RObjAnimAll);
QUORL_IMPORT(TKV_JObjSetupMatrixSub);
QUORL_IMPORT(tkvInitClassInfo);
QUORL_IMPORT(tkvSearchClassInfo);
QUORL_IMPORT(tkvNew);
// The object class record the point class derives from (set by the class
// registry when it comes alive).
QUORL_IMPORT_SLOT(tkvObj, quorl_types::gen::_TKV_ClassInfo*);

// What a point reads of the joint its animation is bound to: the flags, the
// world matrix and the spline of a path joint.
std::uint32_t jobj_flags_of(TKV_JObj* jobj);
MtxPtr jobj_mtx_of(TKV_JObj* jobj);
TKV_Spline* jobj_spline_of(TKV_JObj* jobj);
QUORL_IMPORT_SLOT(jobj_flags, std::uint32_t(TKV_JObj*), nullptr, &jobj_flags_of);
QUORL_IMPORT_SLOT(jobj_mtx, MtxPtr(TKV_JObj*), nullptr, &jobj_mtx_of);
QUORL_IMPORT_SLOT(jobj_spline, TKV_Spline*(TKV_JObj*), nullptr, &jobj_spline_of);

}  // namespace wobj
