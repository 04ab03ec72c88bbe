#include "quorl_runtime/src/tu/jobj.hpp"

#include <cmath>

#include "quorl_core/src/gstatic.hpp"
#include "quorl_core/src/panic.hpp"
#include "quorl_runtime/src/jobj_store.hpp"

namespace gen = quorl_types::gen;
namespace store = quorl_runtime::jobj_store;

namespace {

gen::_TKV_Class* object_of(TKV_JObj* jobj) { return &jobj->object.parent; }
TKV_JObj* jobj_of(gen::_TKV_Class* object) { return reinterpret_cast<TKV_JObj*>(object); }
TKV_JObjInfo* class_of(TKV_JObj* jobj) { return reinterpret_cast<TKV_JObjInfo*>(jobj->object.parent.class_info); }
// The operations a joint class passes on to are those of the built-in
// class's parent, whatever class derives from it.
gen::_TKV_ClassInfo* parent_class() { return tkvJObj.parent.head.parent; }

// The joint class operations that other units provide.
std::int32_t load_entry(TKV_JObj* jobj, TKV_Joint* desc, TKV_JObj* parent) {
  return jobj::JObjLoad(jobj, desc, parent);
}
void make_pmtx_entry(TKV_JObj* jobj, float* vmtx, float* pmtx) { jobj::TKV_JObjMakePositionMtx(jobj, vmtx, pmtx); }
void disp_entry(TKV_JObj* jobj, float* vmtx, float* pmtx, TKV_TrspMask trsp, std::uint32_t rendermode) {
  jobj::TKV_JObjDispSub(jobj, vmtx, pmtx, trsp, rendermode);
}

void release_children(TKV_JObj* jobj) {
  auto release_child = class_of(jobj)->release_child;
  if (release_child == nullptr) quorl::panic("release_child");
  release_child(jobj);
}

// Release, then destroy, by the joint's own class.
void tkv_delete(TKV_JObj* jobj) {
  gen::_TKV_ClassInfo* info = jobj->object.parent.class_info;
  auto release = class_op<ReleaseOp>(info->release);
  if (release == nullptr) quorl::panic("tkvDelete: release");
  release(object_of(jobj));
  auto destroy = class_op<DestroyOp>(info->destroy);
  if (destroy == nullptr) quorl::panic("tkvDelete: destroy");
  destroy(object_of(jobj));
}

void ref_inc(TKV_JObj* jobj) {
  if (++jobj->object.ref_count == TKV_OBJ_NOREF) quorl::panic("assertion failed: ref_count != TKV_OBJ_NOREF");
}

void iref_inc(TKV_JObj* jobj) {
  if (++jobj->object.ref_count_individual == 0) quorl::panic("assertion failed: ref_count_individual != 0");
}

// A change of the classical-scale bit on a clean joint changes the scale its
// subtree inherits.
void dirty_before_flag_change(TKV_JObj* jobj, std::uint32_t mask) {
  if (!jobj_dirty_recomputable(jobj->flags) && ((mask ^ jobj->flags) & JOBJ_CLASSICAL_SCALE) != 0) {
    TKV_JObjSetMtxDirtySub(jobj);
  }
}

}  // namespace

QUORL_GDATA TKV_JObjInfo tkvJObj = uninitialised_class<TKV_JObjInfo>(&JObjInfoInit);
QUORL_GBSS TKV_JObjState TKV_JObjLib;

void JObjInfoInit() {
  jobj::tkvInitClassInfo(&tkvJObj.parent, jobj::tkvObj.get(), "syspelquin_base_library", "tkv_jobj",
                         sizeof(TKV_JObjInfo), sizeof(TKV_JObj));
  tkvJObj.parent.init = op_word(&JObjInit);
  tkvJObj.parent.release = op_word(&JObjRelease);
  tkvJObj.parent.amnesia = op_word(&JObjAmnesia);
  tkvJObj.load = &load_entry;
  tkvJObj.make_mtx = &TKV_JObjMakeMatrix;
  tkvJObj.make_pmtx = &make_pmtx_entry;
  tkvJObj.disp = &disp_entry;
  tkvJObj.release_child = &JObjReleaseChild;
}

TKV_JObj* TKV_JObjAlloc() {
  TKV_JObjInfo* info = TKV_JObjLib.default_class != nullptr ? TKV_JObjLib.default_class : &tkvJObj;
  TKV_JObj* jobj = jobj_of(jobj::tkvNew(&info->parent));
  if (jobj == nullptr) quorl::panic("assertion failed: !jobj.is_null()");
  return jobj;
}

void TKV_JObjSetDefaultClass(TKV_JObjInfo* info) {
  if (info != nullptr && jobj::tkvIsDescendantOf(&info->parent, &tkvJObj.parent) == 0) {
    quorl::panic("assertion failed: tkvIsDescendantOf(info, &tkvJObj) != 0");
  }
  TKV_JObjLib.default_class = info;
}

void TKV_JObjSetCurrent(TKV_JObj* jobj) {
  if (jobj != nullptr) ref_inc(jobj);
  TKV_JObjUnref(TKV_JObjLib.current);
  TKV_JObjLib.current = jobj;
}

void TKV_JObjUnref(TKV_JObj* jobj) {
  if (jobj == nullptr) return;
  auto& object = jobj->object;
  if (object.ref_count != TKV_OBJ_NOREF) {
    std::uint16_t was = object.ref_count--;
    if (was >= 1) return;
  }
  if (object.ref_count_individual == 0) {
    tkv_delete(jobj);
    return;
  }
  // Held individually: the children go, the joint stays unless that was
  // the last individual reference.
  iref_inc(jobj);
  release_children(jobj);
  if (--object.ref_count_individual == 0) tkv_delete(jobj);
}

void TKV_JObjUnrefThis(TKV_JObj* jobj) {
  if (jobj == nullptr) return;
  auto& object = jobj->object;
  if (object.ref_count_individual != 0 && --object.ref_count_individual != 0) return;
  if (object.ref_count == TKV_OBJ_NOREF) tkv_delete(jobj);
}

std::int32_t JObjInit(gen::_TKV_Class* object) {
  gen::_TKV_ClassInfo* parent = parent_class();
  auto init = parent != nullptr ? class_op<InitOp>(parent->init) : nullptr;
  if (init == nullptr) quorl::panic("parent init");
  std::int32_t result = init(object);
  if (result < 0) return result;
  TKV_JObj* jobj = jobj_of(object);
  jobj->flags = JOBJ_MTX_DIRTY;
  jobj->scale = Vec3{1.0f, 1.0f, 1.0f};
  return 0;
}

void JObjRelease(gen::_TKV_Class* object) {
  TKV_JObj* jobj = jobj_of(object);
  release_children(jobj);
  if (jobj::TKV_IDGetDataFromTable(nullptr, jobj->id, nullptr) == jobj) {
    jobj::TKV_IDRemoveByIDFromTable(nullptr, jobj->id);
  }
  if (jobj->scl != nullptr) {
    jobj::TKV_VecFree(jobj->scl);
    jobj->scl = nullptr;
  }
  if (jobj->envelopemtx != nullptr) {
    jobj::TKV_MtxFree(jobj->envelopemtx);
    jobj->envelopemtx = nullptr;
  }
  gen::_TKV_ClassInfo* parent = parent_class();
  auto release = parent != nullptr ? class_op<ReleaseOp>(parent->release) : nullptr;
  if (release == nullptr) quorl::panic("parent release");
  release(object);
}

void JObjReleaseChild(TKV_JObj* jobj) {
  if (TKV_JObj* child = jobj->child) {
    if ((jobj->flags & JOBJ_INSTANCE) != 0) {
      TKV_JObjUnref(child);
    } else {
      child->parent = nullptr;
      TKV_JObjRemoveAll(child);
    }
    jobj->child = nullptr;
  }
  if (jobj->parent != nullptr) {
    store::JObjStore s = store::JObjStoreBuild(jobj);
    store::TKV_JObjReparent(s, 0, std::nullopt);
    store::JObjStoreCommit(s);
  }
  if (jobj_has_dobjs(jobj->flags) && jobj->u.dobj != nullptr) {
    jobj::TKV_DObjRemoveAll(jobj->u.dobj);
    jobj->u.dobj = nullptr;
  }
  // Null lists have nothing to remove.
  if (jobj->robj != nullptr) {
    jobj::TKV_RObjRemoveAll(jobj->robj);
    jobj->robj = nullptr;
  }
  if (jobj->aobj != nullptr) {
    jobj::TKV_AObjRemove(jobj->aobj);
    jobj->aobj = nullptr;
  }
}

void JObjAmnesia(gen::_TKV_ClassInfo* info) {
  if (TKV_JObjLib.default_class != nullptr && info == &TKV_JObjLib.default_class->parent) {
    TKV_JObjLib.default_class = nullptr;
  }
  // Forgotten, not released: the heaps it lived in are gone.
  if (info == &tkvJObj.parent) TKV_JObjLib.current = nullptr;
  gen::_TKV_ClassInfo* parent = parent_class();
  auto amnesia = parent != nullptr ? class_op<AmnesiaOp>(parent->amnesia) : nullptr;
  if (amnesia == nullptr) quorl::panic("parent amnesia");
  amnesia(info);
}

void TKV_JObjRemove(TKV_JObj* jobj) {
  if (jobj == nullptr) return;
  store::JObjStore s = store::JObjStoreBuild(jobj);
  store::TKV_JObjRemove(s, 0);
  store::JObjStoreCommit(s);
}

void TKV_JObjRemoveAll(TKV_JObj* jobj) {
  if (jobj == nullptr) return;
  store::JObjStore s = store::JObjStoreBuild(jobj);
  store::TKV_JObjRemoveAll(s, 0);
  store::JObjStoreCommit(s);
}

void TKV_JObjSetMtxDirtySub(TKV_JObj* jobj) {
  if (jobj == nullptr) return;
  jobj->flags |= JOBJ_MTX_DIRTY;
  if ((jobj->flags & JOBJ_INSTANCE) != 0) return;
  for (TKV_JObj* child = jobj->child; child != nullptr; child = child->next) {
    if (!jobj_dirty_recomputable(child->flags) && (child->flags & JOBJ_MTX_INDEP_PARENT) == 0) {
      TKV_JObjSetMtxDirtySub(child);
    }
  }
}

void TKV_JObjSetFlags(TKV_JObj* jobj, std::uint32_t flags) {
  if (jobj == nullptr) return;
  dirty_before_flag_change(jobj, flags);
  jobj->flags |= flags;
}

void TKV_JObjClearFlags(TKV_JObj* jobj, std::uint32_t flags) {
  if (jobj == nullptr) return;
  dirty_before_flag_change(jobj, flags);
  jobj->flags &= ~flags;
}

void TKV_JObjSetFlagsAll(TKV_JObj* jobj, std::uint32_t flags) {
  if (jobj == nullptr) return;
  TKV_JObjSetFlags(jobj, flags);
  if ((jobj->flags & JOBJ_INSTANCE) != 0) return;
  for (TKV_JObj* child = jobj->child; child != nullptr; child = child->next) TKV_JObjSetFlagsAll(child, flags);
}

void TKV_JObjClearFlagsAll(TKV_JObj* jobj, std::uint32_t flags) {
  if (jobj == nullptr) return;
  TKV_JObjClearFlags(jobj, flags);
  if ((jobj->flags & JOBJ_INSTANCE) != 0) return;
  for (TKV_JObj* child = jobj->child; child != nullptr; child = child->next) TKV_JObjClearFlagsAll(child, flags);
}

namespace {

// A joint whose update reads and writes no joint but itself and its
// ancestors: no references, no path joint, plain kind.
bool updates_alone(const TKV_JObj* jobj) {
  return jobj->robj == nullptr && (jobj->aobj == nullptr || jobj->aobj->jobj == nullptr) &&
         (jobj->flags & JOBJ_TYPE_MASK) == 0;
}

// The fast path of a simple joint (no references, no path joint, plain
// kind, no user-defined matrix): a store of the joint and its parent only.
// False when it does not apply.
bool setup_matrix_fast(TKV_JObj* jobj, bool clear_dirty) {
  if (!updates_alone(jobj) || (jobj->flags & JOBJ_USER_DEF_MTX) != 0) return false;
  TKV_JObj* parent = jobj->parent;
  if (parent != nullptr && jobj_dirty_recomputable(parent->flags)) {
    TKV_JObjSetupMatrixSub(parent);
    if (jobj_dirty_recomputable(parent->flags)) return false;
  }
  store::JObjStore s;
  s.joints.push_back(jobj);
  if (parent != nullptr) s.joints.push_back(parent);
  s.records.resize(s.joints.size());
  for (std::size_t i = 0; i < s.joints.size(); ++i) store::load_values(s.joints[i], s.records[i]);
  if (parent != nullptr) s.records[0].parent = 1;
  store::compute_matrix(s, 0);
  const store::Record& r = s.records[0];
  jobj->flags = clear_dirty ? (r.flags & ~JOBJ_MTX_DIRTY) : r.flags;
  for (int e = 0; e < 12; ++e) jobj->mtx[e] = r.mtx[e];
  store::write_world_scale(jobj, r.world_scale);
  return true;
}

// The setters' dirty rule: nothing when the joint is already dirty or its
// matrix does not follow its transform.
void mark_dirty_after_set(TKV_JObj* jobj) {
  if (!jobj_dirty_recomputable(jobj->flags) && (jobj->flags & JOBJ_MTX_INDEP_SRT) == 0) {
    TKV_JObjSetMtxDirtySub(jobj);
  }
}

void check_rotation_setter(TKV_JObj* jobj) {
  if (jobj == nullptr) quorl::panic("jobj.h jobj");
  if ((jobj->flags & JOBJ_USE_QUATERNION) != 0) quorl::panic("jobj.h: !(jobj->flags & JOBJ_USE_QUATERNION)");
}

}  // namespace

void TKV_JObjSetupMatrix(TKV_JObj* jobj) {
  if (jobj == nullptr || !jobj_dirty_recomputable(jobj->flags)) return;
  if (store::setup_matrix_chain(jobj)) return;
  store::setup_matrix_whole(jobj);
}

void TKV_JObjSetupMatrixSub(TKV_JObj* jobj) {
  if (jobj == nullptr || setup_matrix_fast(jobj, true)) return;
  store::JObjStore s = store::JObjStoreBuild(jobj);
  store::update_matrix(s, 0);
  store::JObjStoreCommit(s);
}

void TKV_JObjMakeMatrix(TKV_JObj* jobj) {
  if (jobj == nullptr || setup_matrix_fast(jobj, false)) return;
  store::JObjStore s = store::JObjStoreBuild(jobj);
  store::compute_matrix(s, 0);
  store::JObjStoreCommit(s);
}

float* TKV_JObjGetMtxPtr(TKV_JObj* jobj) {
  if (jobj == nullptr) quorl::panic("jobj.h:1144 jobj");
  TKV_JObjSetupMatrix(jobj);
  return jobj->mtx;
}

void TKV_JObjCopyMatrix(TKV_JObj* jobj, const float* mtx) {
  if (jobj == nullptr) quorl::panic("jobj.h jobj");
  if (mtx == nullptr) quorl::panic("jobj.h mtx");
  for (int e = 0; e < 12; ++e) jobj->mtx[e] = mtx[e];
}

void TKV_JObjSetRotationX(TKV_JObj* jobj, float x) {
  check_rotation_setter(jobj);
  jobj->rotate.x = x;
  mark_dirty_after_set(jobj);
}

void TKV_JObjSetRotationY(TKV_JObj* jobj, float y) {
  check_rotation_setter(jobj);
  jobj->rotate.y = y;
  mark_dirty_after_set(jobj);
}

void TKV_JObjSetRotationZ(TKV_JObj* jobj, float z) {
  check_rotation_setter(jobj);
  jobj->rotate.z = z;
  mark_dirty_after_set(jobj);
}

void TKV_JObjSetTranslate(TKV_JObj* jobj, const Vec3* translate) {
  if (jobj == nullptr) quorl::panic("jobj.h jobj");
  if (translate == nullptr) quorl::panic("jobj.h translate");
  jobj->translate = *translate;
  mark_dirty_after_set(jobj);
}

void TKV_JObjDispAll(TKV_JObj* jobj, float* vmtx, TKV_TrspMask trsp, std::uint32_t rendermode) {
  if (jobj == nullptr) return;
  if ((jobj->flags & JOBJ_INSTANCE) != 0) {
    if ((jobj->flags & JOBJ_HIDDEN) != 0) return;
    TKV_JObj* root = jobj->child;
    if (root == nullptr) return;  // nothing referenced, nothing to draw
    TKV_JObjSetupMatrix(jobj);
    TKV_JObjSetupMatrix(root);
    // The referenced tree is drawn where this joint stands: a singular root
    // matrix gives an all-zero inverse.
    float inverse[12] = {};
    jobj::PSMTXInverse(mtx_rows(root->mtx), mtx_rows(inverse));
    float placed[12];
    jobj::PSMTXConcat(mtx_rows(jobj->mtx), mtx_rows(inverse), mtx_rows(placed));
    TKV_CObj* camera = jobj::TKV_CObjGetCurrent();
    if (camera == nullptr) quorl::panic("assertion failed: !cobj.is_null()");
    float view[12];
    jobj::PSMTXConcat(mtx_rows(camera->view_mtx), mtx_rows(placed), mtx_rows(view));
    TKV_JObjDispAll(root, view, trsp, rendermode);
    return;
  }
  if ((jobj->flags & (trsp << JOBJ_TRSP_SHIFT)) != 0) {
    if (auto override = jobj::TKV_JObjDisp_override.fn) {
      override(jobj, vmtx, trsp, rendermode);
    } else if (jobj_has_dobjs(jobj->flags)) {
      jobj::TKV_JObjDisp(jobj, vmtx, trsp, rendermode);
    } else if ((jobj->flags & JOBJ_PTCL) != 0 && TKV_JObjLib.sptcl_callback != nullptr) {
      // Each entry spawns its particles once.
      for (quorl_types::gen::_TKV_SList* entry = jobj->u.ptcl; entry != nullptr; entry = entry->next) {
        auto data = static_cast<std::uint32_t>(entry->data);
        if ((data & 0x80000000) == 0) continue;
        TKV_JObjLib.sptcl_callback(0, static_cast<std::int32_t>(data & 0x3F),
                                   static_cast<std::int32_t>((data >> 6) & 0xFFFFFF), jobj);
        entry->data = data & 0x7FFFFFFF;
      }
    }
  }
  if ((jobj->flags & (trsp << JOBJ_ROOT_SHIFT)) != 0) {
    for (TKV_JObj* child = jobj->child; child != nullptr; child = child->next) {
      TKV_JObjDispAll(child, vmtx, trsp, rendermode);
    }
  }
}

namespace {

// The class a description names when one of that name is registered, else
// the default class.
gen::_TKV_ClassInfo* load_class(const TKV_Joint* desc) {
  if (desc->class_name != nullptr) {
    if (gen::_TKV_ClassInfo* named = jobj::tkvSearchClassInfo(reinterpret_cast<const char*>(desc->class_name))) {
      return named;
    }
  }
  TKV_JObjInfo* info = TKV_JObjLib.default_class != nullptr ? TKV_JObjLib.default_class : &tkvJObj;
  return &info->parent;
}

// Joints are registered under the address of their description.
std::uintptr_t id_of(const TKV_Joint* desc) { return reinterpret_cast<std::uintptr_t>(desc); }

void copy_srt(TKV_JObj* jobj, const TKV_Joint* desc) {
  jobj->rotate.x = desc->rotation.x;
  jobj->rotate.y = desc->rotation.y;
  jobj->rotate.z = desc->rotation.z;
  jobj->scale = desc->scale;
  jobj->translate = desc->position;
}

constexpr std::uintptr_t PTCL_PENDING = 0x80000000;

}  // namespace

TKV_JObj* TKV_JObjLoadJoint(TKV_Joint* desc) {
  if (desc == nullptr) return nullptr;
  TKV_JObj* jobj = JObjNewFromJoint(desc, nullptr);
  TKV_JObjResolveRefsAll(jobj, desc);
  return jobj;
}

TKV_JObj* JObjNewFromJoint(TKV_Joint* desc, TKV_JObj* parent) {
  if (desc == nullptr) return nullptr;
  TKV_JObj* jobj = jobj_of(jobj::tkvNew(load_class(desc)));
  if (jobj == nullptr) quorl::panic("assertion failed: !jobj.is_null()");
  auto load = class_of(jobj)->load;
  if (load == nullptr) quorl::panic("JObj load method");
  load(jobj, desc, parent);
  return jobj;
}

std::int32_t JObjLoad(TKV_JObj* jobj, TKV_Joint* desc, TKV_JObj* parent) {
  // An instance's child is the tree it draws, found in the second pass.
  if ((desc->flags & JOBJ_INSTANCE) == 0) jobj->child = JObjNewFromJoint(desc->child, jobj);
  jobj->next = JObjNewFromJoint(desc->next, parent);
  jobj->parent = parent;
  jobj->flags |= desc->flags;
  if ((jobj->flags & JOBJ_SPLINE) != 0) {
    jobj->u.spline = desc->u.spline;
  } else if ((jobj->flags & JOBJ_PTCL) != 0) {
    // Each entry spawns once, when the joint is first drawn.
    jobj->u.ptcl = desc->u.ptcl;
    for (gen::_TKV_SList* entry = jobj->u.ptcl; entry != nullptr; entry = entry->next) entry->data |= PTCL_PENDING;
  } else {
    jobj->u.dobj = jobj::TKV_DObjLoadDesc(desc->u.dobjdesc);
  }
  jobj->robj = jobj::TKV_RObjLoadDesc(desc->robjdesc);
  copy_srt(jobj, desc);
  jobj::PSMTXIdentity(mtx_rows(jobj->mtx));
  jobj->scl = nullptr;
  if (desc->mtx != nullptr) {
    jobj->envelopemtx = jobj::TKV_MtxAlloc();
    for (int row = 0; row < 3; ++row) jobj->envelopemtx[row] = desc->mtx[row];
  }
  jobj->id = id_of(desc);
  jobj::TKV_IDInsertToTable(nullptr, jobj->id, jobj);
  return 0;
}

void TKV_JObjResolveRefs(TKV_JObj* jobj, TKV_Joint* desc) {
  if (jobj == nullptr || desc == nullptr) return;
  jobj::TKV_RObjResolveRefsAll(jobj->robj, desc->robjdesc);
  if ((jobj->flags & JOBJ_INSTANCE) != 0) {
    TKV_JObjUnref(jobj->child);
    jobj->child = static_cast<TKV_JObj*>(jobj::TKV_IDGetDataFromTable(nullptr, id_of(desc->child), nullptr));
    if (jobj->child == nullptr) quorl::panic("assertion failed: !jobj->child.is_null()");
    ref_inc(jobj->child);
  }
  if (jobj_has_dobjs(jobj->flags)) jobj::TKV_DObjResolveRefsAll(jobj->u.dobj, desc->u.dobjdesc);
}

void TKV_JObjResolveRefsAll(TKV_JObj* jobj, TKV_Joint* desc) {
  for (; jobj != nullptr && desc != nullptr; jobj = jobj->next, desc = desc->next) {
    TKV_JObjResolveRefs(jobj, desc);
    if ((jobj->flags & JOBJ_INSTANCE) == 0) TKV_JObjResolveRefsAll(jobj->child, desc->child);
  }
}

void TKV_JObjResetRST(TKV_JObj* jobj, TKV_Joint* desc) {
  if (jobj == nullptr || desc == nullptr) return;
  copy_srt(jobj, desc);
  mark_dirty_after_set(jobj);
  if ((jobj->flags & JOBJ_INSTANCE) != 0) return;
  // Children beyond the last description keep their pose.
  TKV_Joint* d = desc->child;
  for (TKV_JObj* child = jobj->child; child != nullptr && d != nullptr; child = child->next, d = d->next) {
    TKV_JObjResetRST(child, d);
  }
}

// --- Animation ---

QUORL_GBSS TKV_JObjAnimState TKV_JObjAnimLib;

namespace {

constexpr std::uint32_t JOBJ_TRACK_ROTATE_X = 1;
constexpr std::uint32_t JOBJ_TRACK_ROTATE_Z = 3;
constexpr std::uint32_t JOBJ_TRACK_PATH = 4;
constexpr std::uint32_t JOBJ_TRACK_TRANSLATE_X = 5;
constexpr std::uint32_t JOBJ_TRACK_SCALE_X = 8;
constexpr std::uint32_t JOBJ_TRACK_SCALE_Z = 10;
constexpr std::uint32_t JOBJ_TRACK_NODE_VIS = 11;
constexpr std::uint32_t JOBJ_TRACK_BRANCH_VIS = 12;
constexpr std::uint32_t JOBJ_TRACK_BYTE_CALLBACK = 20;
constexpr std::uint32_t JOBJ_TRACK_FLOAT_CALLBACK = 30;
constexpr std::uint32_t JOBJ_TRACK_PTCL = 40;
constexpr std::uint32_t JOBJ_TRACK_USER = 41;
constexpr std::uint32_t JOBJ_TRACK_USER_JOINT = 42;
constexpr std::uint32_t JOBJ_TRACK_MTX_COLUMN = 50;
constexpr std::uint32_t JOBJ_TRACK_MTX_SRT = 54;
constexpr std::uint32_t JOBJ_TRACK_MTX_ROTATE = 55;
constexpr std::uint32_t JOBJ_TRACK_MTX_TRANSLATE = 56;
constexpr std::uint32_t JOBJ_TRACK_MTX_SCALE = 57;
// Bit 21 of the joint kind: a first IK joint or an effector.
constexpr std::uint32_t JOBJ_KIND_IK_HINTED = 0x200000;
// A scale track never gives a scale of smaller magnitude.
constexpr float kMinScale = 0.001f;

void set_rotation(TKV_JObj* jobj, std::uint32_t axis, float value) {
  if ((jobj->flags & JOBJ_USE_QUATERNION) != 0) quorl::panic("jobj.h: !(jobj->flags & JOBJ_USE_QUATERNION)");
  (axis == 0 ? jobj->rotate.x : axis == 1 ? jobj->rotate.y : jobj->rotate.z) = value;
}

float& vec_at(Vec3& v, std::uint32_t axis) { return axis == 0 ? v.x : axis == 1 ? v.y : v.z; }

// The path track: the point at the value's fraction of the path joint's
// spline, in that joint's space.
void place_on_path(TKV_JObj* jobj, TKV_ObjData* value) {
  if (value->fv < 0.0f) {
    value->fv = 0.0f;
  } else if (value->fv > 1.0f) {
    value->fv = 1.0f;
  }
  if (jobj->aobj == nullptr) quorl::panic("jobj.c:0x24B jobj->aobj");
  TKV_JObj* path = jobj->aobj->jobj;
  if (path == nullptr) quorl::panic("jobj.c:0x24D jp");
  if (path->u.spline == nullptr) quorl::panic("jobj.c:0x24E jp->u.spline");
  float point[3] = {jobj->translate.x, jobj->translate.y, jobj->translate.z};
  jobj::splArcLengthPoint(point, path->u.spline, value->fv);
  for (std::uint32_t axis = 0; axis < 3; ++axis) {
    vec_at(jobj->translate, axis) = point[axis];
    mark_dirty_after_set(jobj);
  }
}

// The joint's matrix in its parent's frame (its own matrix at a root).
void local_matrix(TKV_JObj* jobj, float* out) {
  if (jobj->parent != nullptr) {
    jobj::TKV_MtxInverseConcat(mtx_rows(jobj->parent->mtx), mtx_rows(jobj->mtx), mtx_rows(out));
  } else {
    for (int e = 0; e < 12; ++e) out[e] = jobj->mtx[e];
  }
}

void decompose_matrix(TKV_JObj* jobj, std::uint32_t type) {
  float m[12];
  local_matrix(jobj, m);
  if (type == JOBJ_TRACK_MTX_SRT || type == JOBJ_TRACK_MTX_TRANSLATE) jobj->translate = Vec3{m[3], m[7], m[11]};
  if (type == JOBJ_TRACK_MTX_SRT || type == JOBJ_TRACK_MTX_ROTATE) {
    Vec3 angles{};
    jobj::TKV_MtxGetRotation(mtx_rows(static_cast<const float*>(m)), &angles);
    jobj->rotate.x = angles.x;
    jobj->rotate.y = angles.y;
    jobj->rotate.z = angles.z;
  }
  if (type == JOBJ_TRACK_MTX_SRT || type == JOBJ_TRACK_MTX_SCALE) {
    jobj::TKV_MtxGetScale(mtx_rows(static_cast<const float*>(m)), &jobj->scale);
  }
}

void call_anim_callbacks(TKV_JObj* jobj, std::uint32_t type, float value) {
  for (TKV_JObjAnimCallBack* cb = TKV_JObjAnimLib.callbacks; cb != nullptr; cb = cb->next) cb->func(jobj, type, value);
}

// The classical-scale bit follows the animation. The subtree is marked
// dirty when the bit changes on a clean joint, in either direction: the
// scale the children inherit changes with it.
void follow_classical_scale(TKV_JObj* jobj, bool classical) {
  bool was = (jobj->flags & JOBJ_CLASSICAL_SCALE) != 0;
  if (was != classical && !jobj_dirty_recomputable(jobj->flags)) TKV_JObjSetMtxDirtySub(jobj);
  if (classical) {
    jobj->flags |= JOBJ_CLASSICAL_SCALE;
  } else {
    jobj->flags &= ~JOBJ_CLASSICAL_SCALE;
  }
}

template <class Test>
bool tree_has_anim(TKV_JObj* jobj, Test test) {
  for (TKV_JObj* j = jobj; j != nullptr;) {
    if (j->aobj != nullptr && test(j->aobj)) return true;
    bool instance = (j->flags & JOBJ_INSTANCE) != 0;
    if (!instance && j->child != nullptr) {
      j = j->child;
    } else if (!instance && j->next != nullptr) {
      j = j->next;
    } else {
      // Up to the first ancestor with a later sibling.
      TKV_JObj* up = j;
      j = nullptr;
      for (; up->parent != nullptr; up = up->parent) {
        if (up->parent->next != nullptr) {
          j = up->parent->next;
          break;
        }
      }
    }
  }
  return false;
}

void walk_children(TKV_JObj* jobj, TKV_JObjWalkFunc func, void* arg) {
  if ((jobj->flags & JOBJ_INSTANCE) != 0) return;
  std::uint32_t type = 1;
  for (TKV_JObj* child = jobj->child; child != nullptr; child = child->next, type = 2) {
    if (child->parent == nullptr) quorl::panic("jobj.c:174: jobj->parent");
    if (func != nullptr) func(child, arg, type);
    walk_children(child, func, arg);
  }
}

}  // namespace

void TKV_JObjAddAnim(TKV_JObj* jobj, TKV_AnimJoint* an, TKV_MatAnimJoint* man, TKV_ShapeAnimJoint* san) {
  if (jobj == nullptr) return;
  if (an != nullptr) {
    if (jobj->aobj != nullptr) jobj::TKV_AObjRemove(jobj->aobj);
    jobj->aobj = jobj::TKV_AObjLoadDesc(an->aobjdesc);
    JObjSortAnim(jobj->aobj);
    if (jobj->robj != nullptr) jobj::TKV_RObjAddAnimAll(jobj->robj, an->robj_anim);
    follow_classical_scale(jobj, (an->flags & 1) != 0);
  }
  if (!jobj_has_dobjs(jobj->flags)) return;
  jobj::TKV_DObjAddAnimAll(jobj->u.dobj, man != nullptr ? man->matanim : nullptr,
                           san != nullptr ? san->shapeanimdobj : nullptr);
}

void TKV_JObjAddAnimAll(TKV_JObj* jobj, TKV_AnimJoint* an, TKV_MatAnimJoint* man, TKV_ShapeAnimJoint* san) {
  if (jobj == nullptr) return;
  TKV_JObjAddAnim(jobj, an, man, san);
  if ((jobj->flags & JOBJ_INSTANCE) != 0) return;
  // The description trees run alongside the joints; one that runs out
  // gives nothing to the joints left.
  TKV_AnimJoint* a = an != nullptr ? an->child : nullptr;
  TKV_MatAnimJoint* m = man != nullptr ? man->child : nullptr;
  TKV_ShapeAnimJoint* s = san != nullptr ? san->child : nullptr;
  for (TKV_JObj* child = jobj->child; child != nullptr; child = child->next) {
    TKV_JObjAddAnimAll(child, a, m, s);
    if (a != nullptr) a = a->next;
    if (m != nullptr) m = m->next;
    if (s != nullptr) s = s->next;
  }
}

void JObjSortAnim(TKV_AObj* aobj) {
  if (aobj == nullptr || aobj->fobj == nullptr) return;
  // Branch visibility first: the other tracks then see the subtree as shown
  // or hidden on this frame.
  TKV_FObj* prev = nullptr;
  for (TKV_FObj* fobj = aobj->fobj; fobj != nullptr; prev = fobj, fobj = fobj->next) {
    if (fobj->obj_type != JOBJ_TRACK_BRANCH_VIS) continue;
    if (prev != nullptr) {
      prev->next = fobj->next;
      fobj->next = aobj->fobj;
      aobj->fobj = fobj;
    }
    return;
  }
}

void TKV_JObjReqAnimByFlags(TKV_JObj* jobj, std::uint32_t flags, float frame) {
  if (jobj == nullptr) return;
  if ((flags & JOBJ_ANIM) != 0) jobj::TKV_AObjReqAnim(jobj->aobj, frame);
  if (jobj_has_dobjs(jobj->flags)) jobj::TKV_DObjReqAnimAllByFlags(jobj->u.dobj, frame, flags);
  if (jobj->robj != nullptr) jobj::TKV_RObjReqAnimAllByFlags(jobj->robj, frame, flags);
}

void TKV_JObjReqAnimAllByFlags(TKV_JObj* jobj, std::uint32_t flags, float frame) {
  if (jobj == nullptr) return;
  TKV_JObjReqAnimByFlags(jobj, flags, frame);
  if ((jobj->flags & JOBJ_INSTANCE) != 0) return;
  for (TKV_JObj* child = jobj->child; child != nullptr; child = child->next) {
    TKV_JObjReqAnimAllByFlags(child, flags, frame);
  }
}

void TKV_JObjReqAnim(TKV_JObj* jobj, float frame) { TKV_JObjReqAnimByFlags(jobj, JOBJ_ANIM_ALL, frame); }

void TKV_JObjReqAnimAll(TKV_JObj* jobj, float frame) { TKV_JObjReqAnimAllByFlags(jobj, JOBJ_ANIM_ALL, frame); }

void TKV_JObjRemoveAnimAllByFlags(TKV_JObj* jobj, std::uint32_t flags) {
  if (jobj == nullptr) return;
  if ((flags & JOBJ_ANIM) != 0) {
    jobj::TKV_AObjRemove(jobj->aobj);
    jobj->aobj = nullptr;
  }
  if (jobj_has_dobjs(jobj->flags)) jobj::TKV_DObjRemoveAnimAllByFlags(jobj->u.dobj, flags);
  // A null list has nothing to remove.
  if (jobj->robj != nullptr) jobj::TKV_RObjRemoveAnimAllByFlags(jobj->robj, flags);
  if ((jobj->flags & JOBJ_INSTANCE) != 0) return;
  for (TKV_JObj* child = jobj->child; child != nullptr; child = child->next) {
    TKV_JObjRemoveAnimAllByFlags(child, flags);
  }
}

void TKV_JObjRemoveAnimAll(TKV_JObj* jobj) { TKV_JObjRemoveAnimAllByFlags(jobj, JOBJ_ANIM_ALL); }

void TKV_JObjRemoveAnim(TKV_JObj* jobj) {
  if (jobj == nullptr) return;
  jobj::TKV_AObjRemove(jobj->aobj);
  jobj->aobj = nullptr;
  if (jobj_has_dobjs(jobj->flags)) jobj::TKV_DObjRemoveAnimAllByFlags(jobj->u.dobj, JOBJ_ANIM_ALL);
  if (jobj->robj != nullptr) jobj::TKV_RObjRemoveAnimAllByFlags(jobj->robj, JOBJ_ANIM_ALL);
}

void TKV_JObjAnim(TKV_JObj* jobj) {
  if (jobj == nullptr) return;
  // The joint alone is marked: its matrix follows a parent that moves, and
  // a kind or constraint step may move it even when no track does.
  std::uint32_t flags = jobj->flags;
  if (!jobj_dirty_recomputable(flags)) {
    TKV_JObj* parent = jobj->parent;
    bool dirty;
    if ((flags & JOBJ_USER_DEF_MTX) != 0) {
      dirty = parent != nullptr && (flags & JOBJ_MTX_INDEP_PARENT) == 0 && jobj_dirty_recomputable(parent->flags);
    } else {
      dirty = (flags & JOBJ_TYPE_MASK) != 0 || (parent != nullptr && (parent->flags & JOBJ_MTX_DIRTY) != 0) ||
              jobj->robj != nullptr;
    }
    if (dirty) jobj->flags |= JOBJ_MTX_DIRTY;
  }
  jobj::TKV_AObjInterpretAnim(jobj->aobj, jobj, &JObjUpdateFunc);
  if (jobj->robj != nullptr) jobj::TKV_RObjAnimAll(jobj->robj);
  if (jobj_has_dobjs(jobj->flags)) jobj::TKV_DObjAnimAll(jobj->u.dobj);
}

void TKV_JObjAnimAll(TKV_JObj* jobj) {
  if (jobj == nullptr) return;
  jobj::TKV_AObjInitEndCallBack();
  jobj::JObjAnimAll(jobj);
  jobj::TKV_AObjInvokeCallBacks();
}

void JObjUpdateFunc(void* obj, std::uint32_t type, TKV_ObjData* value) {
  auto* jobj = static_cast<TKV_JObj*>(obj);
  if (jobj == nullptr) return;
  if (type >= JOBJ_TRACK_ROTATE_X && type <= JOBJ_TRACK_ROTATE_Z) {
    set_rotation(jobj, type - JOBJ_TRACK_ROTATE_X, value->fv);
    // A hinted chain keeps the rotation in its hint too.
    if (type == JOBJ_TRACK_ROTATE_X && (jobj->flags & JOBJ_KIND_IK_HINTED) != 0 && jobj->robj != nullptr) {
      if (TKV_RObj* hint = jobj::TKV_RObjGetByType(jobj->robj, ROBJ_IKHINT_TYPE, 0)) hint->u1.rotate_x = value->fv;
    }
    mark_dirty_after_set(jobj);
  } else if (type == JOBJ_TRACK_PATH) {
    place_on_path(jobj, value);
  } else if (type >= JOBJ_TRACK_TRANSLATE_X && type < JOBJ_TRACK_SCALE_X) {
    vec_at(jobj->translate, type - JOBJ_TRACK_TRANSLATE_X) = value->fv;
    mark_dirty_after_set(jobj);
  } else if (type >= JOBJ_TRACK_SCALE_X && type <= JOBJ_TRACK_SCALE_Z) {
    if (std::fabs(value->fv) < kMinScale) value->fv = kMinScale;
    vec_at(jobj->scale, type - JOBJ_TRACK_SCALE_X) = value->fv;
    mark_dirty_after_set(jobj);
  } else if (type == JOBJ_TRACK_NODE_VIS) {
    if (value->fv > 0.5f) {
      TKV_JObjClearFlags(jobj, JOBJ_HIDDEN);
    } else {
      TKV_JObjSetFlags(jobj, JOBJ_HIDDEN);
    }
  } else if (type == JOBJ_TRACK_BRANCH_VIS) {
    if (value->fv > 0.5f) {
      TKV_JObjClearFlagsAll(jobj, JOBJ_HIDDEN);
    } else {
      TKV_JObjSetFlagsAll(jobj, JOBJ_HIDDEN);
    }
  } else if (type >= JOBJ_TRACK_BYTE_CALLBACK && type < JOBJ_TRACK_FLOAT_CALLBACK) {
    call_anim_callbacks(jobj, type, static_cast<float>(value->iv));
  } else if (type >= JOBJ_TRACK_FLOAT_CALLBACK && type < JOBJ_TRACK_PTCL) {
    call_anim_callbacks(jobj, type, value->fv);
  } else if (type == JOBJ_TRACK_PTCL) {
    if (auto spawn = TKV_JObjAnimLib.ptcl_callback) {
      auto data = static_cast<std::uint32_t>(value->iv);
      spawn(0, static_cast<std::int32_t>(data & 0x3F), static_cast<std::int32_t>((data >> 6) & 0xFFFFFF), jobj);
    }
  } else if (type == JOBJ_TRACK_USER) {
    if (auto user = TKV_JObjAnimLib.user_callback) user(static_cast<std::uint32_t>(value->iv), type, value->fv);
  } else if (type == JOBJ_TRACK_USER_JOINT) {
    if (auto user = TKV_JObjAnimLib.user_joint_callback) user(jobj, static_cast<std::uint32_t>(value->iv));
  } else if (type >= JOBJ_TRACK_MTX_COLUMN && type < JOBJ_TRACK_MTX_SRT) {
    std::uint32_t column = type - JOBJ_TRACK_MTX_COLUMN;
    for (std::uint32_t row = 0; row < 3; ++row) jobj->mtx[row * 4 + column] = value->p[row];
  } else if (type >= JOBJ_TRACK_MTX_SRT && type <= JOBJ_TRACK_MTX_SCALE) {
    decompose_matrix(jobj, type);
  }
}

void TKV_JObjWalkTree(TKV_JObj* jobj, TKV_JObjWalkFunc func, void* arg) {
  if (jobj == nullptr) return;
  if (func != nullptr) func(jobj, arg, 0);
  walk_children(jobj, func, arg);
}

bool TKV_JObjTreeAnimRunning(TKV_JObj* jobj) {
  return tree_has_anim(jobj, [](const TKV_AObj* aobj) { return (aobj->flags & AOBJ_STOPPED) == 0; });
}

bool TKV_JObjTreeAnimFlagged(TKV_JObj* jobj) {
  return tree_has_anim(jobj, [](const TKV_AObj* aobj) { return (aobj->flags & AOBJ_WRAPPED) != 0; });
}

std::uint32_t TKV_JObjGetFlags(TKV_JObj* jobj) { return jobj != nullptr ? jobj->flags : 0; }

void TKV_JObjPrependRObj(TKV_JObj* jobj, TKV_RObj* robj) {
  if (jobj == nullptr || robj == nullptr) return;
  robj->next = jobj->robj;
  jobj->robj = robj;
}

void TKV_JObjDeleteRObj(TKV_JObj* jobj, TKV_RObj* robj) {
  if (jobj == nullptr || robj == nullptr) return;
  for (TKV_RObj** at = &jobj->robj; *at != nullptr; at = &(*at)->next) {
    if (*at == robj) {
      *at = robj->next;
      robj->next = nullptr;
      return;
    }
  }
}
