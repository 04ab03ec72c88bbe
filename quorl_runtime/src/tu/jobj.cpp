#include "quorl_runtime/src/tu/jobj.hpp"

#include "quorl_core/src/gstatic.hpp"
#include "quorl_core/src/panic.hpp"
#include "quorl_runtime/src/jobj_store.hpp"

namespace gen = quorl_types::gen;
namespace store = quorl_runtime::jobj_store;

namespace {

// The object class record keeps its operations as plain words.
using InitOp = std::int32_t (*)(gen::_TKV_Class* object);
using ReleaseOp = void (*)(gen::_TKV_Class* object);
using DestroyOp = void (*)(gen::_TKV_Class* object);
using AmnesiaOp = void (*)(gen::_TKV_ClassInfo* info);

template <class F>
F class_op(void* word) {
  return reinterpret_cast<F>(word);
}
template <class F>
void* op_word(F f) {
  return reinterpret_cast<void*>(f);
}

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

namespace {

// Uninitialised: the class registry runs JObjInfoInit on first use.
TKV_JObjInfo builtin_class() {
  TKV_JObjInfo info{};
  info.parent.head.info_init = op_word(&JObjInfoInit);
  return info;
}

}  // namespace

QUORL_GDATA TKV_JObjInfo tkvJObj = builtin_class();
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

// The fast path of a simple joint (no references, no path joint, plain
// kind, no user-defined matrix): a store of the joint and its parent only.
// False when it does not apply.
bool setup_matrix_fast(TKV_JObj* jobj, bool clear_dirty) {
  if (jobj->robj != nullptr || (jobj->aobj != nullptr && jobj->aobj->jobj != nullptr) ||
      (jobj->flags & (JOBJ_TYPE_MASK | JOBJ_USER_DEF_MTX)) != 0) {
    return false;
  }
  TKV_JObj* parent = jobj->parent;
  if (parent != nullptr && jobj_dirty_recomputable(parent->flags)) {
    TKV_JObjSetupMatrixSub(parent);
    if (jobj_dirty_recomputable(parent->flags)) return false;
  }
  store::JObjStore s;
  s.joints.push_back(jobj);
  if (parent != nullptr) s.joints.push_back(parent);
  s.records.resize(s.joints.size());
  for (std::size_t i = 0; i < s.joints.size(); ++i) {
    const TKV_JObj* j = s.joints[i];
    store::Record& r = s.records[i];
    r.flags = j->flags;
    r.scale = j->scale;
    r.translate = j->translate;
    r.rotate = j->rotate;
    for (int e = 0; e < 12; ++e) r.mtx[e] = j->mtx[e];
    if (j->scl != nullptr) r.world_scale = Vec3{j->scl->x, j->scl->y, j->scl->z};
  }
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
  store::JObjStore s = store::JObjStoreBuild(jobj);
  store::update_matrix(s, 0);
  store::JObjStoreCommit(s);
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
