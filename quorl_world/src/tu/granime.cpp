#include "quorl_world/src/tu/granime.hpp"

#include <cstring>
#include <string>

#include "quorl_core/src/gstatic.hpp"
#include "quorl_core/src/panic.hpp"
#include "quorl_runtime/src/tu/lb_00B0.hpp"
#include "quorl_runtime/src/tu/lbext.hpp"
#include "quorl_runtime/src/tu/robj.hpp"

using quorl_types::gen::UnkStageDat_x8_t;

namespace {

constexpr std::uint32_t kInstance = 0x1000;
constexpr std::uint32_t kNoDObjs = 0x4020;
constexpr std::uint32_t kLoop = 0x20000000;

QUORL_GBSS float loop_rewind;
QUORL_GBSS float loop_end;

void assert_stop(int line) { quorl::panic("__assert: line " + std::to_string(line) + ": archive"); }

UnkStageDat_x8_t* row_of(std::int32_t row, int line) {
  grDatFiles_Slot* slot = ground::grDatFiles_FindRowArchive(row);
  if (slot == nullptr || slot->map_head == nullptr) assert_stop(line);
  return &slot->map_head->unk8[row];
}

template <class T>
T* entry_k(T** array, std::int32_t k) {
  return array == nullptr ? nullptr : array[k];
}

void joint_anims(TKV_JObj* j, std::uint32_t mask, grAnime_Callback cb, const void* arg) {
  if ((mask & 0x20) != 0 && j->aobj != nullptr) cb(j->aobj, j, 6, arg);
  if ((j->flags & kNoDObjs) == 0) {
    for (TKV_DObj* d = j->u.dobj; d != nullptr; d = d->next) {
      if ((mask & 0x4) != 0 && d->aobj != nullptr) cb(d->aobj, d, 3, arg);
      if (TKV_MObj* m = d->mobj) {
        if ((mask & 0x80) != 0 && m->aobj != nullptr) cb(m->aobj, m, 8, arg);
        if ((mask & 0x400) != 0) {
          for (TKV_TObj* t = m->tobj; t != nullptr; t = t->next) {
            if (t->aobj != nullptr) cb(t->aobj, t, 11, arg);
          }
        }
      }
    }
  }
  if ((mask & 0x200) != 0) {
    for (TKV_RObj* r = j->robj; r != nullptr; r = r->next) {
      if (r->aobj != nullptr) cb(r->aobj, r, 10, arg);
    }
  }
}

void set_loop(TKV_AObj* a, void*, std::int32_t, const void*) { TKV_AObjSetFlags(a, kLoop); }
void clear_loop(TKV_AObj* a, void*, std::int32_t, const void*) { TKV_AObjClearFlags(a, kLoop); }
void set_rate(TKV_AObj* a, void*, std::int32_t, const void* arg) {
  TKV_AObjSetRate(a, *static_cast<const float*>(arg));
}
void set_range(TKV_AObj* a, void*, std::int32_t, const void*) {
  TKV_AObjSetFlags(a, kLoop);
  TKV_AObjSetRewindFrame(a, loop_rewind);
  TKV_AObjSetEndFrame(a, loop_end);
}

struct Found {};
void find_first(TKV_AObj* a, void*, std::int32_t, const void* arg) {
  *static_cast<TKV_AObj**>(const_cast<void*>(arg)) = a;
  throw Found{};
}

// The joint's part, then (subtree forms) its children's trees.
void control(GObj* gobj, std::int32_t n, std::uint32_t flags, grAnime_Callback cb, const void* arg, bool subtree) {
  TKV_JObj* j = Ground_GetNthJoint(gobj, n);
  if (j == nullptr) return;
  std::uint32_t mask = grAnime_WalkMask(flags);
  joint_anims(j, mask, cb, arg);
  if (subtree && (j->flags & kInstance) == 0) {
    for (TKV_JObj* c = j->child; c != nullptr; c = c->next) grAnime_ForeachJointAnim(c, mask, cb, arg, true);
  }
}

}  // namespace

std::uint32_t grAnime_WalkMask(std::uint32_t flags) {
  return ((flags & 1) != 0 ? 0x220u : 0) | ((flags & 2) != 0 ? 0x7484u : 0) | ((flags & 4) != 0 ? 0x100u : 0);
}

std::uint32_t grAnime_RequestMask(std::uint32_t flags) {
  return ((flags & 1) != 0 ? 0x81u : 0) | ((flags & 2) != 0 ? 0x416u : 0) | ((flags & 4) != 0 ? 0x8u : 0);
}

void grAnime_ForeachJointAnim(TKV_JObj* joint, std::uint32_t mask, grAnime_Callback cb, const void* arg, bool recurse) {
  if (joint == nullptr) quorl::panic("__assert: line 826: obj");
  joint_anims(joint, mask, cb, arg);
  if (!recurse || (joint->flags & kInstance) != 0) return;
  for (TKV_JObj* c = joint->child; c != nullptr; c = c->next) grAnime_ForeachJointAnim(c, mask, cb, arg, true);
}

void grDisplay_UpdateTreeJoints(TKV_JObj* joint, std::int32_t skip) {
  // Spline joints are entered in the identifier table by the display unit;
  // with no spline joints in a tree there is nothing to enter.
  (void)joint;
  (void)skip;
}

void grAnime_ApplyAnimSet(GObj* gobj, std::int32_t row, std::int32_t k) {
  if (k < 0) return;
  UnkStageDat_x8_t* rec = row_of(row, 1366);
  TKV_JObj* root = Ground_RootJoint(gobj);
  TKV_JObj* t = root->child != nullptr ? root->child : root;
  if (rec->joint != nullptr) granime::lb_JObjTreeSetSRTFromDesc(t, rec->joint);
  grDisplay_UpdateTreeJoints(t, 0);
  granime::TKV_JObjRemoveAnimAll(t);
  granime::TKV_JObjAddAnimAll(t, entry_k(rec->anims, k), entry_k(rec->matanims, k), entry_k(rec->shapeanims, k));
  granime::TKV_JObjReqAnimAll(t, 0.0f);
  rec = row_of(row, 328);
  if (rec->anim_loops != nullptr && rec->anim_loops[k] != 0)
    grAnime_ForeachJointAnim(t, 0x77A4, &set_loop, nullptr, true);
  granime::TKV_JObjAnimAll(t);
}

namespace {

// A new animation object from the description in place of the old one; the
// first curve of track type 12 goes to the front.
TKV_AObj* replace_aobj(TKV_AObj* old, TKV_AObjDesc* desc) {
  granime::TKV_AObjRemove(old);
  TKV_AObj* a = granime::TKV_AObjLoadDesc(desc);
  if (a == nullptr) return a;
  TKV_FObj** link = &a->fobj;
  while (*link != nullptr && (*link)->obj_type != 12) link = &(*link)->next;
  if (*link != nullptr && link != &a->fobj) {
    TKV_FObj* f = *link;
    *link = f->next;
    f->next = a->fobj;
    a->fobj = f;
  }
  return a;
}

}  // namespace

void grAnime_AttachMatAnims(TKV_MObj* mobj, quorl_types::gen::_TKV_MatAnim* entry) {
  if (mobj == nullptr || entry == nullptr) return;
  if (entry->aobjdesc != nullptr) mobj->aobj = replace_aobj(mobj->aobj, entry->aobjdesc);
  for (TKV_TObj* t = mobj->tobj; t != nullptr; t = t->next) {
    for (auto* ta = entry->texanim; ta != nullptr; ta = ta->next) {
      if (ta->id != t->id) continue;
      if (ta->aobjdesc != nullptr) {
        t->aobj = replace_aobj(t->aobj, ta->aobjdesc);
        t->imagetbl = ta->imagetbl;
        t->tluttbl = reinterpret_cast<decltype(t->tluttbl)>(ta->tluttbl);
      }
      break;
    }
  }
}

void grAnime_AttachJointAnims(TKV_JObj* joint, TKV_AnimJoint* jn, TKV_MatAnimJoint* mn, TKV_ShapeAnimJoint*) {
  if (jn != nullptr && jn->aobjdesc != nullptr) joint->aobj = replace_aobj(joint->aobj, jn->aobjdesc);
  if (jn != nullptr) {
    auto* ra = jn->robj_anim;
    for (TKV_RObj* r = joint->robj; r != nullptr && ra != nullptr; r = r->next, ra = ra->next) {
      if (ra->aobjdesc != nullptr) r->aobj = replace_aobj(r->aobj, ra->aobjdesc);
    }
  }
  if ((joint->flags & kNoDObjs) != 0) return;
  // Shape animations wait for the polygon layout's shape set.
  auto* m = mn != nullptr ? mn->matanim : nullptr;
  for (TKV_DObj* d = joint->u.dobj; d != nullptr; d = d->next) {
    grAnime_AttachMatAnims(d->mobj, m);
    m = m != nullptr ? m->next : nullptr;
  }
}

void grAnime_AttachTreeAnims(TKV_JObj* joint, TKV_AnimJoint* jn, TKV_MatAnimJoint* mn, TKV_ShapeAnimJoint* sn) {
  grAnime_AttachJointAnims(joint, jn, mn, sn);
  if ((joint->flags & kInstance) != 0) return;
  TKV_AnimJoint* jc = jn != nullptr ? jn->child : nullptr;
  TKV_MatAnimJoint* mc = mn != nullptr ? mn->child : nullptr;
  TKV_ShapeAnimJoint* sc = sn != nullptr ? sn->child : nullptr;
  for (TKV_JObj* c = joint->child; c != nullptr; c = c->next) {
    grAnime_AttachTreeAnims(c, jc, mc, sc);
    jc = jc != nullptr ? jc->next : nullptr;
    mc = mc != nullptr ? mc->next : nullptr;
    sc = sc != nullptr ? sc->next : nullptr;
  }
}

namespace {
// The node at depth-first index n of an animation node tree (the order the
// archive lays them out in).
template <class Node>
Node* nth_node(Node* node, std::int32_t n) {
  Node* stack[256];
  std::int32_t depth = 0;
  for (std::int32_t i = 0; node != nullptr; ++i) {
    if (i == n) return node;
    if (node->child != nullptr) {
      if (node->next != nullptr && depth < 256) stack[depth++] = node->next;
      node = node->child;
    } else {
      node = node->next != nullptr ? node->next : depth > 0 ? stack[--depth] : nullptr;
    }
  }
  return nullptr;
}
}  // namespace

void grAnime_AttachJointAnimSet(TKV_JObj* joint, std::int32_t row, std::int32_t n, std::uint32_t flags, std::int32_t k,
                                bool subtree, float frame, float rate) {
  if (joint == nullptr) return;
  UnkStageDat_x8_t* rec = row_of(row, 1246);
  std::uint32_t walk = 0, req = 0;
  TKV_AnimJoint* jn = nullptr;
  TKV_MatAnimJoint* mn = nullptr;
  TKV_ShapeAnimJoint* sn = nullptr;
  if ((flags & 1) != 0 && entry_k(rec->anims, k) != nullptr) {
    jn = nth_node(rec->anims[k], n);
    walk |= 0x220;
    req |= 0x81;
  }
  if ((flags & 2) != 0 && entry_k(rec->matanims, k) != nullptr) {
    mn = nth_node(rec->matanims[k], n);
    walk |= 0x7484;
    req |= 0x416;
  }
  if ((flags & 4) != 0 && entry_k(rec->shapeanims, k) != nullptr) {
    sn = nth_node(rec->shapeanims[k], n);
    walk |= 0x100;
    req |= 0x8;
  }
  bool tree = subtree && (joint->flags & kInstance) == 0;
  grAnime_AttachJointAnims(joint, jn, mn, sn);
  if (tree) {
    TKV_AnimJoint* jc = jn != nullptr ? jn->child : nullptr;
    TKV_MatAnimJoint* mc = mn != nullptr ? mn->child : nullptr;
    TKV_ShapeAnimJoint* sc = sn != nullptr ? sn->child : nullptr;
    for (TKV_JObj* c = joint->child; c != nullptr; c = c->next) {
      grAnime_AttachTreeAnims(c, jc, mc, sc);
      jc = jc != nullptr ? jc->next : nullptr;
      mc = mc != nullptr ? mc->next : nullptr;
      sc = sc != nullptr ? sc->next : nullptr;
    }
    granime::TKV_JObjReqAnimAllByFlags(joint, req, frame);
  } else {
    granime::TKV_JObjReqAnimByFlags(joint, req, frame);
  }
  grAnime_ForeachJointAnim(joint, walk, &set_rate, &rate, tree);
  rec = row_of(row, 328);
  if (rec->anim_loops != nullptr && rec->anim_loops[k] != 0)
    grAnime_ForeachJointAnim(joint, walk, &set_loop, nullptr, tree);
}

namespace {
void set_anim(GObj* gobj, std::int32_t n, std::uint32_t flags, std::int32_t k, float frame, float rate, bool tree) {
  if (gobj->user_data == nullptr || k < 0) return;
  TKV_JObj* j = Ground_GetNthJoint(gobj, n);
  if (j == nullptr) return;
  TKV_JObj* top = j;
  while (top->parent != nullptr) top = top->parent;
  grDisplay_UpdateTreeJoints(top, 0);
  grAnime_AttachJointAnimSet(j, Ground_Of(gobj)->map_id, n, flags, k, tree, frame, rate);
}
}  // namespace

void grAnime_SetJointTreeAnimSet(GObj* gobj, std::int32_t n, std::uint32_t flags, std::int32_t k, float frame,
                                 float rate) {
  set_anim(gobj, n, flags, k, frame, rate, true);
}

void grAnime_SetJointAnimSet(GObj* gobj, std::int32_t n, std::uint32_t flags, std::int32_t k, float frame, float rate) {
  set_anim(gobj, n, flags, k, frame, rate, false);
}

TKV_Joint* grAnime_NthDescNode(TKV_Joint* node, std::int32_t n) {
  // Pre-order over child and next: children first, then the next siblings.
  TKV_Joint* stack[256];
  std::int32_t depth = 0;
  TKV_Joint* cur = node;
  for (std::int32_t i = 0; cur != nullptr; ++i) {
    if (i == n) return cur;
    if (cur->child != nullptr) {
      if (cur->next != nullptr && depth < 256) stack[depth++] = cur->next;
      cur = cur->child;
    } else if (cur->next != nullptr) {
      cur = cur->next;
    } else {
      cur = depth > 0 ? stack[--depth] : nullptr;
    }
  }
  return nullptr;
}

void grAnime_ResetJointFromDesc(std::int32_t row, GObj* gobj, std::int32_t n) {
  UnkStageDat_x8_t* rec = row_of(row, 1538);
  granime::TKV_JObjResetRST(Ground_GetNthJoint(gobj, n), grAnime_NthDescNode(rec->joint, n));
}

void grAnime_SetJointTreeAnimLoop(GObj* gobj, std::int32_t n, std::uint32_t flags) {
  control(gobj, n, flags, &set_loop, nullptr, true);
}
void grAnime_SetJointAnimLoop(GObj* gobj, std::int32_t n, std::uint32_t flags) {
  control(gobj, n, flags, &set_loop, nullptr, false);
}
void grAnime_ClearJointTreeAnimLoop(GObj* gobj, std::int32_t n, std::uint32_t flags) {
  control(gobj, n, flags, &clear_loop, nullptr, true);
}
void grAnime_ClearJointAnimLoop(GObj* gobj, std::int32_t n, std::uint32_t flags) {
  control(gobj, n, flags, &clear_loop, nullptr, false);
}
void grAnime_SetJointTreeAnimRate(GObj* gobj, std::int32_t n, std::uint32_t flags, float rate) {
  control(gobj, n, flags, &set_rate, &rate, true);
}
void grAnime_SetJointAnimRate(GObj* gobj, std::int32_t n, std::uint32_t flags, float rate) {
  control(gobj, n, flags, &set_rate, &rate, false);
}
void grAnime_SetJointAnimLoopRange(GObj* gobj, std::int32_t n, std::uint32_t flags, float rewind, float end) {
  loop_rewind = rewind;
  loop_end = end;
  control(gobj, n, flags, &set_range, nullptr, true);
}

void grAnime_ReqJointTreeAnim(GObj* gobj, std::int32_t n, std::uint32_t flags, float frame) {
  TKV_JObj* j = Ground_GetNthJoint(gobj, n);
  if (j == nullptr) return;
  granime::TKV_JObjReqAnimAllByFlags(j, grAnime_RequestMask(flags), frame);
}

TKV_AObj* grAnime_FindJointAnim(GObj* gobj, std::int32_t n, std::uint32_t flags) {
  TKV_AObj* found = nullptr;
  try {
    control(gobj, n, flags, &find_first, &found, true);
  } catch (const Found&) {
  }
  return found;
}

std::uint32_t grAnime_JointAnimStopped(GObj* gobj, std::int32_t n, std::uint32_t flags) {
  return TKV_AObjGetFlags(grAnime_FindJointAnim(gobj, n, flags)) & 0x40000000;
}

std::uint32_t grAnime_JointAnimWrapped(GObj* gobj, std::int32_t n, std::uint32_t flags) {
  return TKV_AObjGetFlags(grAnime_FindJointAnim(gobj, n, flags)) & 0x04000000;
}

void grAnime_ForeachAnim(TKV_JObj* joint, bool recurse, std::uint32_t mask, grAnime_Callback cb, std::int32_t kind,
                         const std::uint64_t* args, std::int32_t count) {
  if (kind < 0 || kind > 11) {
    OSReport("unexpected argument format.\n");
    quorl::panic("__assert: line 879: 0");
  }
  bool none = kind % 4 == 0;
  if (!none && count == 0) quorl::panic("grAnime_ForeachAnim: argument index 0 out of bounds");
  float f = 0.0f;
  std::uintptr_t p = 0;
  std::uint32_t w = 0;
  const void* arg = nullptr;
  switch (kind % 4) {
    case 1:
      std::memcpy(&f, &args[0], sizeof f);
      arg = &f;
      break;
    case 2:
      p = static_cast<std::uintptr_t>(args[0]);
      arg = &p;
      break;
    case 3:
      w = static_cast<std::uint32_t>(args[0]);
      arg = &w;
      break;
    default: break;
  }
  grAnime_ForeachJointAnim(joint, mask, cb, arg, recurse);
}

void grAnime_ReleaseFileRecord(grAnime_FileRecord* record) {
  if (record == nullptr) return;
  if (reinterpret_cast<std::uintptr_t>(record->handle) != ~std::uintptr_t{0}) {
    if (record->kind == 0) granime::lbArchive_80016EFC(static_cast<TKV_Archive*>(record->handle));
    if (record->kind == 1) granime::lbMemFreeToHeap(0, record->handle);
  }
  *record = {};
}
