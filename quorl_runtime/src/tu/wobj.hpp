#pragma once
// World-position objects: the animatable points of the scene (eye and
// interest of cameras, position and aim of lights). A point holds its
// position, an optional animation whose tracks set the position or move it
// along the spline of the joint the animation is bound to, and an optional
// chain of reference objects that constrain it. Points are objects of the
// runtime's class registry and are shared by reference counting.
#include <cstdint>

#include "quorl_core/src/link/slot.hpp"
#include "quorl_core/src/link/unbuilt.hpp"
#include "quorl_runtime/src/tu/aobj.hpp"
#include "quorl_runtime/src/tu/fobj.hpp"
#include "quorl_runtime/src/tu/lbext.hpp"
#include "quorl_runtime/src/tu/mtx.hpp"
#include "quorl_runtime/src/tu/spline.hpp"
#include "quorl_types/gen/records_anim.hpp"
#include "quorl_types/gen/records_model.hpp"
#include "quorl_types/gen/records_runtime.hpp"

using quorl_types::gen::TKV_RObj;
using quorl_types::gen::TKV_RObjAnimJoint;
using quorl_types::gen::TKV_RObjDesc;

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

struct TKV_WObj {
  TKV_Obj parent;
  std::uint32_t flags;
  Vec3 pos;
  TKV_AObj* aobj;
  TKV_RObj* robj;
};

// Descriptions as decoded from an archive (native pointers).
struct TKV_WObjDesc {
  const char* class_name;
  Vec3 pos;
  TKV_RObjDesc* robjdesc;
};

struct TKV_WObjAnim {
  TKV_AObjDesc* aobjdesc;
  TKV_RObjAnimJoint* robjanim;
};

// The class record of points: the object class record, then the load
// operation.
struct TKV_WObjInfo {
  _TKV_ClassInfo parent;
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
void WObjRelease(_TKV_Class* object);
void WObjAmnesia(_TKV_ClassInfo* info);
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

// The reference-object unit's functions the points call.
TKV_RObj* TKV_RObjLoadDesc(TKV_RObjDesc* desc);
void TKV_RObjRemoveAll(TKV_RObj* robj);
void TKV_RObjResolveRefsAll(TKV_RObj* robj, TKV_RObjDesc* desc);
void TKV_RObjAddAnimAll(TKV_RObj* robj, TKV_RObjAnimJoint* anim);
void TKV_RObjReqAnimAll(TKV_RObj* robj, float frame);
void TKV_RObjRemoveAnimAll(TKV_RObj* robj);
void TKV_RObjAnimAll(TKV_RObj* robj);
void TKV_JObjSetupMatrixSub(TKV_JObj* jobj);
// The class registry's calls, as this unit's records see them.
using tkvInitClassInfoFn = void(_TKV_ClassInfo* info, _TKV_ClassInfo* parent, const char* library_name,
                                const char* class_name, std::int16_t info_size, std::int16_t obj_size);
using tkvSearchClassInfoFn = _TKV_ClassInfo*(const char* class_name);
using tkvNewFn = _TKV_Class*(_TKV_ClassInfo* info);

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

// The reference objects; the joints; the class registry (not built yet).
QUORL_IMPORT_SLOT(TKV_RObjLoadDesc, decltype(::TKV_RObjLoadDesc), nullptr, &::TKV_RObjLoadDesc);
QUORL_IMPORT_SLOT(TKV_RObjRemoveAll, decltype(::TKV_RObjRemoveAll), nullptr, &::TKV_RObjRemoveAll);
QUORL_IMPORT_SLOT(TKV_RObjResolveRefsAll, decltype(::TKV_RObjResolveRefsAll), nullptr, &::TKV_RObjResolveRefsAll);
QUORL_IMPORT_SLOT(TKV_RObjAddAnimAll, decltype(::TKV_RObjAddAnimAll), nullptr, &::TKV_RObjAddAnimAll);
QUORL_IMPORT_SLOT(TKV_RObjReqAnimAll, decltype(::TKV_RObjReqAnimAll), nullptr, &::TKV_RObjReqAnimAll);
QUORL_IMPORT_SLOT(TKV_RObjRemoveAnimAll, decltype(::TKV_RObjRemoveAnimAll), nullptr, &::TKV_RObjRemoveAnimAll);
QUORL_IMPORT_SLOT(TKV_RObjAnimAll, decltype(::TKV_RObjAnimAll), nullptr, &::TKV_RObjAnimAll);
QUORL_IMPORT_SLOT(TKV_JObjSetupMatrixSub, decltype(::TKV_JObjSetupMatrixSub), nullptr, &::TKV_JObjSetupMatrixSub);
QUORL_IMPORT_SLOT(tkvInitClassInfo, tkvInitClassInfoFn, ::quorl::link::Missing{});
inline const ::quorl::link::Unbuilt tkvInitClassInfo_unbuilt_{tkvInitClassInfo, __FILE__};
QUORL_IMPORT_SLOT(tkvSearchClassInfo, tkvSearchClassInfoFn, ::quorl::link::Missing{});
inline const ::quorl::link::Unbuilt tkvSearchClassInfo_unbuilt_{tkvSearchClassInfo, __FILE__};
QUORL_IMPORT_SLOT(tkvNew, tkvNewFn, ::quorl::link::Missing{});
inline const ::quorl::link::Unbuilt tkvNew_unbuilt_{tkvNew, __FILE__};
// The object class record the point class derives from (set by the class
// registry when it comes alive).
QUORL_IMPORT_SLOT(tkvObj, _TKV_ClassInfo*);

// What a point reads of the joint its animation is bound to: the flags, the
// world matrix and the spline of a path joint.
QUORL_IMPORT_SLOT(jobj_flags, std::uint32_t(TKV_JObj*));
QUORL_IMPORT_SLOT(jobj_mtx, MtxPtr(TKV_JObj*));
QUORL_IMPORT_SLOT(jobj_spline, TKV_Spline*(TKV_JObj*));

}  // namespace wobj
