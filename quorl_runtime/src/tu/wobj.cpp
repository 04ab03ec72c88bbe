#include "quorl_runtime/src/tu/wobj.hpp"

#include "quorl_core/src/gstatic.hpp"
#include "quorl_core/src/panic.hpp"
#include "quorl_runtime/src/tu/mtxvec.hpp"

namespace gen = quorl_types::gen;

namespace {

TKV_WObjInfo* class_of(TKV_WObj* wobj) { return reinterpret_cast<TKV_WObjInfo*>(wobj->parent.parent.class_info); }
TKV_WObj* wobj_of(gen::_TKV_Class* object) { return reinterpret_cast<TKV_WObj*>(object); }
gen::_TKV_Class* object_of(TKV_WObj* wobj) { return &wobj->parent.parent; }
// The operations a point class passes on to are those of the built-in
// class's parent, whatever class derives from it.
gen::_TKV_ClassInfo* parent_class() { return tkvWObj.parent.head.parent; }

TKV_WObj* new_of(gen::_TKV_ClassInfo* info) { return wobj_of(wobj::tkvNew(info)); }

// Turns a position that is still relative to its path joint by the joint's
// world matrix, bringing the matrix up to date first.
void resolve_path(TKV_WObj* wobj) {
  if ((wobj->flags & WOBJ_PATH_PENDING) == 0) return;
  if (wobj->aobj != nullptr && wobj->aobj->jobj != nullptr) {
    TKV_JObj* jobj = wobj->aobj->jobj;
    if (jobj_dirty_recomputable(wobj::jobj_flags(jobj))) {
      wobj::TKV_JObjSetupMatrixSub(jobj);
    }
    const Vec3 pos = wobj->pos;
    PSMTXMultVec(wobj::jobj_mtx(jobj), &pos, &wobj->pos);
  }
  wobj->flags &= ~WOBJ_PATH_PENDING;
}

}  // namespace

QUORL_GDATA TKV_WObjInfo tkvWObj = uninitialised_class<TKV_WObjInfo>(&WObjInfoInit);
QUORL_GBSS TKV_WObjState TKV_WObjLib;

void WObjInfoInit() {
  wobj::tkvInitClassInfo(&tkvWObj.parent, wobj::tkvObj.get(), "syspelquin_base_library", "had_wobj",
                         sizeof(TKV_WObjInfo), sizeof(TKV_WObj));
  tkvWObj.parent.release = op_word(&WObjRelease);
  tkvWObj.parent.amnesia = op_word(&WObjAmnesia);
  tkvWObj.load = &WObjLoad;
}

std::int32_t WObjLoad(TKV_WObj* wobj, TKV_WObjDesc* desc) {
  wobj->pos = desc->pos;
  wobj->flags = (wobj->flags & ~(WOBJ_PATH_PENDING | WOBJ_MOVED)) | WOBJ_MOVED;
  wobj::TKV_RObjRemoveAll(wobj->robj);
  wobj->robj = wobj::TKV_RObjLoadDesc(desc->robjdesc);
  wobj::TKV_RObjResolveRefsAll(wobj->robj, desc->robjdesc);
  return 0;
}

void WObjRelease(gen::_TKV_Class* object) {
  TKV_WObj* wobj = wobj_of(object);
  wobj::TKV_RObjRemoveAll(wobj->robj);
  wobj::TKV_AObjRemove(wobj->aobj);
  gen::_TKV_ClassInfo* parent = parent_class();
  if (parent == nullptr || parent->release == nullptr) quorl::panic("parent release");
  class_op<ReleaseOp>(parent->release)(object);
}

void WObjAmnesia(gen::_TKV_ClassInfo* info) {
  if (TKV_WObjLib.default_class != nullptr && info == &TKV_WObjLib.default_class->parent) {
    TKV_WObjLib.default_class = nullptr;
  }
  gen::_TKV_ClassInfo* parent = parent_class();
  if (parent == nullptr || parent->amnesia == nullptr) quorl::panic("parent amnesia");
  class_op<AmnesiaOp>(parent->amnesia)(info);
}

TKV_WObj* TKV_WObjAlloc() {
  TKV_WObjInfo* info = TKV_WObjLib.default_class != nullptr ? TKV_WObjLib.default_class : &tkvWObj;
  TKV_WObj* wobj = new_of(&info->parent);
  if (wobj == nullptr) quorl::panic("wobj:591 wobj");
  return wobj;
}

TKV_WObj* TKV_WObjLoadDesc(TKV_WObjDesc* desc) {
  if (desc == nullptr) return nullptr;
  gen::_TKV_ClassInfo* info =
      desc->class_name != nullptr ? wobj::tkvSearchClassInfo(reinterpret_cast<const char*>(desc->class_name)) : nullptr;
  TKV_WObj* wobj;
  if (info != nullptr) {
    wobj = new_of(info);
    if (wobj == nullptr) quorl::panic("wobj:252 wobj");
  } else {
    wobj = TKV_WObjAlloc();
  }
  auto load = class_of(wobj)->load;
  if (load == nullptr) quorl::panic("wobj load");
  load(wobj, desc);
  return wobj;
}

void TKV_WObjInit(TKV_WObj* wobj, TKV_WObjDesc* desc) {
  if (wobj == nullptr || desc == nullptr) return;
  WObjLoad(wobj, desc);
}

void TKV_WObjUnref(TKV_WObj* wobj) {
  if (wobj == nullptr) return;
  gen::TKV_Obj& head = wobj->parent;
  if (head.ref_count != TKV_OBJ_NOREF && head.ref_count-- != 0) return;
  gen::_TKV_ClassInfo* info = head.parent.class_info;
  if (info->release == nullptr) quorl::panic("release");
  class_op<ReleaseOp>(info->release)(object_of(wobj));
  if (info->destroy == nullptr) quorl::panic("destroy");
  class_op<DestroyOp>(info->destroy)(object_of(wobj));
}

void TKV_WObjGetPosition(TKV_WObj* wobj, Vec3* out) {
  if (wobj == nullptr || out == nullptr) return;
  resolve_path(wobj);
  *out = wobj->pos;
}

void TKV_WObjSetPosition(TKV_WObj* wobj, const Vec3* pos) {
  if (wobj == nullptr || pos == nullptr) return;
  wobj->pos = *pos;
  wobj->flags = (wobj->flags & ~WOBJ_PATH_PENDING) | WOBJ_MOVED;
}

void TKV_WObjAddAnim(TKV_WObj* wobj, TKV_WObjAnim* anim) {
  if (wobj == nullptr || anim == nullptr) return;
  if (wobj->aobj != nullptr) wobj::TKV_AObjRemove(wobj->aobj);
  wobj->aobj = wobj::TKV_AObjLoadDesc(anim->aobjdesc);
  wobj::TKV_RObjAddAnimAll(wobj->robj, anim->robjanim);
}

void TKV_WObjReqAnim(TKV_WObj* wobj, float frame) {
  if (wobj == nullptr) return;
  wobj::TKV_AObjReqAnim(wobj->aobj, frame);
  wobj::TKV_RObjReqAnimAll(wobj->robj, frame);
}

void TKV_WObjRemoveAnim(TKV_WObj* wobj) {
  if (wobj == nullptr) return;
  wobj::TKV_AObjRemove(wobj->aobj);
  wobj->aobj = nullptr;
  wobj::TKV_RObjRemoveAnimAll(wobj->robj);
}

void TKV_WObjInterpretAnim(TKV_WObj* wobj) {
  if (wobj == nullptr) return;
  wobj::TKV_AObjInterpretAnim(wobj->aobj, wobj, &WObjUpdateFunc);
  wobj::TKV_RObjAnimAll(wobj->robj);
}

void WObjUpdateFunc(void* obj, std::uint32_t type, TKV_ObjData* value) {
  auto* wobj = static_cast<TKV_WObj*>(obj);
  if (wobj == nullptr) return;
  switch (type) {
    case TKV_A_W_PATH: {
      if (value->fv < 0.0f) value->fv = 0.0f;
      if (value->fv > 1.0f) value->fv = 1.0f;
      if (wobj->aobj == nullptr) quorl::panic("wobj:148 wobj->aobj");
      TKV_JObj* jp = wobj->aobj->jobj;
      if (jp == nullptr) quorl::panic("wobj:150 jp");
      TKV_Spline* spline = wobj::jobj_spline(jp);
      if (spline == nullptr) quorl::panic("wobj:151 jp->u.spline");
      // A spline that yields no point leaves the position as it was.
      float point[3] = {wobj->pos.x, wobj->pos.y, wobj->pos.z};
      wobj::splArcLengthPoint(point, spline, value->fv);
      wobj->pos = {point[0], point[1], point[2]};
      wobj->flags |= WOBJ_PATH_PENDING | WOBJ_MOVED;
      break;
    }
    case TKV_A_W_TRAX:
    case TKV_A_W_TRAY:
    case TKV_A_W_TRAZ: {
      resolve_path(wobj);
      float* coordinate = type == TKV_A_W_TRAX ? &wobj->pos.x : type == TKV_A_W_TRAY ? &wobj->pos.y : &wobj->pos.z;
      *coordinate = value->fv;
      wobj->flags |= WOBJ_MOVED;
      break;
    }
    default: break;
  }
}

TKV_AObj* wobj::aobj_of(void* wobj) { return static_cast<TKV_WObj*>(wobj)->aobj; }
void* wobj::robj_of(void* wobj) { return static_cast<TKV_WObj*>(wobj)->robj; }

std::uint32_t wobj::jobj_flags_of(TKV_JObj* jobj) { return jobj->flags; }
MtxPtr wobj::jobj_mtx_of(TKV_JObj* jobj) { return mtx_rows(&jobj->mtx[0]); }
// The joint's record and the spline sampler's share the console layout.
TKV_Spline* wobj::jobj_spline_of(TKV_JObj* jobj) { return reinterpret_cast<TKV_Spline*>(jobj->u.spline); }
