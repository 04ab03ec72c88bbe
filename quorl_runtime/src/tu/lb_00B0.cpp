#include "quorl_runtime/src/tu/lb_00B0.hpp"

#include <fmt/format.h>

#include <bit>
#include <cmath>
#include <cstring>

#include "quorl_core/src/fmath.hpp"
#include "quorl_core/src/panic.hpp"

using quorl::fmath::fused;

namespace {

bool is_zero(const Vec3& v) { return v.x == 0.0f && v.y == 0.0f && v.z == 0.0f; }

// The dirty marking of the copy helpers: skipped when the matrix already
// waits for its update, or stands apart from its pose.
void mark_dirty(TKV_JObj* jobj) {
  if (jobj_dirty_recomputable(jobj->flags) || (jobj->flags & JOBJ_MTX_INDEP_SRT) != 0) return;
  lb_00B0::TKV_JObjSetMtxDirtySub(jobj);
}

void copy_rotation(TKV_JObj* jobj, const Vec3& r) {
  jobj->rotate.x = r.x;
  jobj->rotate.y = r.y;
  jobj->rotate.z = r.z;
}

Vec3 world_origin(const TKV_JObj* jobj) { return {jobj->mtx[3], jobj->mtx[7], jobj->mtx[11]}; }

void transform(TKV_JObj* jobj, const Vec3* offset, Vec3* out) {
  if (jobj_dirty_recomputable(jobj->flags)) lb_00B0::TKV_JObjSetupMatrixSub(jobj);
  if (offset == nullptr || is_zero(*offset)) {
    *out = world_origin(jobj);
  } else {
    lb_00B0::PSMTXMultVec(mtx_rows(jobj->mtx), offset, out);
  }
}

Vec3 blend(const Vec3& a, const Vec3& b, float wa, float wb) {
  return {fused(a.x, wa, b.x * wb), fused(a.y, wa, b.y * wb), fused(a.z, wa, b.z * wb)};
}

bool near_angle(float a, float b) { return std::fabs(a - b) <= std::bit_cast<float>(0x38D1B717u); }

bool close_angles(const Vec3& a, const Quaternion& b) {
  return near_angle(a.x, b.x) && near_angle(a.y, b.y) && near_angle(a.z, b.z);
}

Quaternion euler_quat(float x, float y, float z) {
  const Vec3 angles{x, y, z};
  Quaternion q{};
  lb_00B0::EulerToQuat(&q, &angles);
  return q;
}

// Along the shorter arc: qb turned over when it lies nearer to -qa.
void slerp_into(TKV_JObj* out, Quaternion qa, Quaternion qb, float wb) {
  const float dx = qa.x - qb.x;
  const float dy = qa.y - qb.y;
  const float dz = qa.z - qb.z;
  const float dw = qa.w - qb.w;
  const float sx = qa.x + qb.x;
  const float sy = qa.y + qb.y;
  const float sz = qa.z + qb.z;
  const float sw = qa.w + qb.w;
  const float apart = dx * dx + dy * dy + dz * dz + dw * dw;
  const float together = sx * sx + sy * sy + sz * sz + sw * sw;
  if (apart > together) qb = {-qb.x, -qb.y, -qb.z, -qb.w};
  lb_00B0::QuatSlerp(&out->rotate, &qa, &qb, wb);
  lb_00B0::TKV_JObjSetFlags(out, JOBJ_USE_QUATERNION);
  lb_00B0::TKV_JObjSetFlags(out, JOBJ_MTX_DIRTY);
}

void add_constraint(TKV_JObj* jobj, TKV_JObj* target, std::uint32_t flags) {
  TKV_RObj* robj = lb_00B0::TKV_RObjAlloc();
  lb_00B0::TKV_RObjSetFlags(robj, flags);
  lb_00B0::TKV_RObjSetConstraintObj(robj, target);
  lb_00B0::TKV_JObjPrependRObj(jobj, robj);
}

template <class Apply>
void dobj_anims(TKV_DObj* dobj, Apply apply) {
  if (dobj == nullptr) return;
  for (TKV_PObj* pobj = dobj->pobj; pobj != nullptr; pobj = pobj->next) {
    if ((pobj->flags & 0x3000) != 0x1000) continue;
    if (TKV_AObj* aobj = lb_00B0::lb_PObjShapeSetAObj(pobj)) apply(aobj);
  }
  TKV_MObj* mobj = dobj->mobj;
  if (mobj == nullptr) return;
  if (mobj->aobj != nullptr) apply(mobj->aobj);
  for (TKV_TObj* tobj = mobj->tobj; tobj != nullptr; tobj = tobj->next) {
    if (tobj->aobj != nullptr) apply(tobj->aobj);
  }
}

TKV_AObj* first_aobj(TKV_JObj* jobj) {
  TKV_JObj* found = lbFindJObjWithAObj(jobj);
  return found != nullptr ? found->aobj : nullptr;
}

// Register slots: the constants' own, and the stage outputs' by register.
constexpr std::uint32_t kSlots = 8;
constexpr std::uint8_t kStageSlot[4] = {7, 4, 5, 6};

[[noreturn]] void index_stop(std::size_t len, std::uint64_t index) {
  quorl::panic(fmt::format("index out of bounds: the len is {} but the index is {}", len, index));
}

void mark_constants(bool (&used)[kSlots], TKV_TExp* list) {
  for (TKV_TExp* e = list; e != nullptr;) {
    // Copied out: the union promises only four-byte alignment.
    TKV_TExpConstHead head;
    std::memcpy(&head, e, sizeof head);
    if (head.reg < kSlots) used[head.reg] = true;
    e = head.next;
  }
}

void mark_stage(bool (&used)[kSlots], std::uint32_t reg) {
  if (reg >= 4) index_stop(4, reg);
  used[kStageSlot[reg]] = true;
}

std::int32_t first_free(const bool (&used)[kSlots], std::int32_t start) {
  if (start < 0) index_stop(kSlots, static_cast<std::uint64_t>(static_cast<std::int64_t>(start)));
  for (std::int32_t s = start; s <= 6; ++s) {
    if (!used[s]) return s;
  }
  return -1;
}

}  // namespace

TKV_AObj* lb_00B0::shape_set_aobj_none(TKV_PObj*) { return nullptr; }

void lb_8000B1CC(TKV_JObj* jobj, const Vec3* offset, Vec3* out) {
  QUORL_OVERRIDE(lb_8000B1CC, jobj, offset, out);
  if (jobj == nullptr) {
    // No offset either: the origin.
    *out = offset != nullptr ? *offset : Vec3{0.0f, 0.0f, 0.0f};
    return;
  }
  if (out == nullptr) quorl::panic("TKV_ASSERT (translate)");
  if (jobj->parent != nullptr) return transform(jobj, offset, out);
  if (offset == nullptr || is_zero(*offset)) {
    *out = jobj->translate;
    return;
  }
  // Unrotated and unscaled: the translation plus the offset, whatever the
  // matrix holds.
  const Quaternion& r = jobj->rotate;
  const Vec3& s = jobj->scale;
  if (r.x == 0.0f && r.y == 0.0f && r.z == 0.0f && s.x == 1.0f && s.y == 1.0f && s.z == 1.0f) {
    *out = {jobj->translate.x + offset->x, jobj->translate.y + offset->y, jobj->translate.z + offset->z};
    return;
  }
  transform(jobj, offset, out);
}

void lb_JObjSetSRTFromDesc(TKV_JObj* jobj, TKV_Joint* desc) {
  QUORL_OVERRIDE(lb_JObjSetSRTFromDesc, jobj, desc);
  if (jobj == nullptr || desc == nullptr) return;
  copy_rotation(jobj, desc->rotation);
  jobj->scale = desc->scale;
  jobj->translate = desc->position;
  lb_00B0::TKV_JObjClearFlags(jobj, JOBJ_USE_QUATERNION);
  mark_dirty(jobj);
}

void lb_JObjSetRTFromDesc(TKV_JObj* jobj, TKV_Joint* desc) {
  QUORL_OVERRIDE(lb_JObjSetRTFromDesc, jobj, desc);
  if (jobj == nullptr || desc == nullptr) return;
  copy_rotation(jobj, desc->rotation);
  jobj->translate = desc->position;
  lb_00B0::TKV_JObjClearFlags(jobj, JOBJ_USE_QUATERNION);
  mark_dirty(jobj);
}

void lb_JObjSetSTFromDesc(TKV_JObj* jobj, TKV_Joint* desc) {
  QUORL_OVERRIDE(lb_JObjSetSTFromDesc, jobj, desc);
  if (jobj == nullptr || desc == nullptr) return;
  jobj->scale = desc->scale;
  jobj->translate = desc->position;
  mark_dirty(jobj);
}

void lb_JObjSetTFromDesc(TKV_JObj* jobj, TKV_Joint* desc) {
  QUORL_OVERRIDE(lb_JObjSetTFromDesc, jobj, desc);
  if (jobj == nullptr || desc == nullptr) return;
  jobj->translate = desc->position;
  mark_dirty(jobj);
}

void lb_JObjTreeSetSRTFromDesc(TKV_JObj* jobj, TKV_Joint* desc) {
  QUORL_OVERRIDE(lb_JObjTreeSetSRTFromDesc, jobj, desc);
  while (jobj != nullptr && desc != nullptr) {
    copy_rotation(jobj, desc->rotation);
    jobj->scale = desc->scale;
    jobj->translate = desc->position;
    lb_00B0::TKV_JObjClearFlags(jobj, JOBJ_USE_QUATERNION);
    lb_00B0::TKV_JObjSetFlags(jobj, JOBJ_MTX_DIRTY);
    lb_JObjTreeSetSRTFromDesc(jobj->next, desc->next);
    jobj = jobj->child;
    desc = desc->child;
  }
}

void lb_8000BA0C(TKV_JObj* jobj, float rate) {
  QUORL_OVERRIDE(lb_8000BA0C, jobj, rate);
  lb_00B0::TKV_JObjWalkTree(
      jobj,
      [](TKV_JObj* j, void* arg, std::uint32_t kind) {
        // Kind 0 is the joint the walk starts from: its own rate stays.
        if (kind != 0) lb_00B0::TKV_AObjSetRate(j->aobj, *static_cast<float*>(arg));
      },
      &rate);
}

TKV_AnimJoint* lbFindAnimJointWithAObjDesc(TKV_AnimJoint* anim) {
  QUORL_OVERRIDE(lbFindAnimJointWithAObjDesc, anim);
  for (; anim != nullptr; anim = anim->next) {
    if (anim->aobjdesc != nullptr) return anim;
    if (TKV_AnimJoint* found = lbFindAnimJointWithAObjDesc(anim->child)) return found;
  }
  return nullptr;
}

float lbGetAnimJointEndFrame(TKV_AnimJoint* anim) {
  QUORL_OVERRIDE(lbGetAnimJointEndFrame, anim);
  TKV_AnimJoint* found = lbFindAnimJointWithAObjDesc(anim);
  return found != nullptr ? found->aobjdesc->end_frame : 0.0f;
}

void lb_8000C07C(TKV_JObj* jobj, std::int32_t i, TKV_AnimJoint** anims, TKV_MatAnimJoint** matanims,
                 TKV_ShapeAnimJoint** shapeanims) {
  QUORL_OVERRIDE(lb_8000C07C, jobj, i, anims, matanims, shapeanims);
  lb_00B0::TKV_JObjAddAnimAll(jobj, anims != nullptr ? anims[i] : nullptr, matanims != nullptr ? matanims[i] : nullptr,
                              shapeanims != nullptr ? shapeanims[i] : nullptr);
}

void lb_8000C0E8(TKV_JObj* jobj, std::int32_t i, DynamicModelDesc* set) {
  QUORL_OVERRIDE(lb_8000C0E8, jobj, i, set);
  lb_8000C07C(jobj, i, set->anims, set->matanims, set->shapeanims);
}

void lb_8000C1C0(TKV_JObj* jobj, TKV_JObj* target) {
  QUORL_OVERRIDE(lb_8000C1C0, jobj, target);
  add_constraint(jobj, target, 0x90000001);
}

void lb_8000C228(TKV_JObj* jobj, TKV_JObj* target) {
  QUORL_OVERRIDE(lb_8000C228, jobj, target);
  add_constraint(jobj, target, 0x90000002);
}

void lb_8000C290(TKV_JObj* jobj, TKV_JObj* target) {
  QUORL_OVERRIDE(lb_8000C290, jobj, target);
  add_constraint(jobj, target, 0x90000004);
}

void lb_8000C2F8(TKV_JObj* jobj, TKV_JObj* target) {
  QUORL_OVERRIDE(lb_8000C2F8, jobj, target);
  add_constraint(jobj, target, 0x90000001);
  add_constraint(jobj, target, 0x90000004);
}

void lb_JObjAddLimit(TKV_JObj* jobj, std::uint32_t kind, float value) {
  QUORL_OVERRIDE(lb_JObjAddLimit, jobj, kind, value);
  TKV_RObj* robj = lb_00B0::TKV_RObjAlloc();
  lb_00B0::TKV_RObjSetFlags(robj, kind | LB_ROBJ_REF | LB_ROBJ_LIMIT);
  if (robj != nullptr) robj->u.limit = std::bit_cast<std::uint32_t>(value);
  lb_00B0::TKV_JObjPrependRObj(jobj, robj);
}

void lb_JObjRemoveConstraints(TKV_JObj* jobj) {
  QUORL_OVERRIDE(lb_JObjRemoveConstraints, jobj);
  if (jobj == nullptr) quorl::panic("TKV_ASSERT (jobj)");
  TKV_RObj* r = lb_00B0::TKV_RObjGetByType(jobj->robj, LB_ROBJ_CONSTRAINT, 0);
  while (r != nullptr) {
    TKV_RObj* next = r->next;
    lb_00B0::TKV_JObjDeleteRObj(jobj, r);
    lb_00B0::TKV_RObjRemove(r);
    r = lb_00B0::TKV_RObjGetByType(next, LB_ROBJ_CONSTRAINT, 0);
  }
}

void lbInterpJObjSRT(TKV_JObj* a, TKV_JObj* b, TKV_JObj* out, float wa, float wb) {
  QUORL_OVERRIDE(lbInterpJObjSRT, a, b, out, wa, wb);
  out->translate = blend(a->translate, b->translate, wa, wb);
  out->scale = blend(a->scale, b->scale, wa, wb);
  const std::uint32_t fa = lb_00B0::TKV_JObjGetFlags(a);
  const std::uint32_t fb = lb_00B0::TKV_JObjGetFlags(b);
  const bool qa_form = (fa & JOBJ_USE_QUATERNION) != 0;
  const bool qb_form = (fb & JOBJ_USE_QUATERNION) != 0;
  if (!qa_form && !qb_form && near_angle(a->rotate.x, b->rotate.x) && near_angle(a->rotate.y, b->rotate.y) &&
      near_angle(a->rotate.z, b->rotate.z)) {
    out->rotate = a->rotate;
    lb_00B0::TKV_JObjClearFlags(out, JOBJ_USE_QUATERNION);
    lb_00B0::TKV_JObjSetFlags(out, JOBJ_MTX_DIRTY);
    return;
  }
  const Quaternion qa = qa_form ? a->rotate : euler_quat(a->rotate.x, a->rotate.y, a->rotate.z);
  const Quaternion qb = qb_form ? b->rotate : euler_quat(b->rotate.x, b->rotate.y, b->rotate.z);
  slerp_into(out, qa, qb, wb);
}

void lbInterpJointJObjSRT(TKV_Joint* a, TKV_JObj* b, TKV_JObj* out, float wa, float wb) {
  QUORL_OVERRIDE(lbInterpJointJObjSRT, a, b, out, wa, wb);
  out->translate = blend(a->position, b->translate, wa, wb);
  out->scale = blend(a->scale, b->scale, wa, wb);
  const Vec3& ra = a->rotation;
  if ((lb_00B0::TKV_JObjGetFlags(b) & JOBJ_USE_QUATERNION) != 0) {
    return slerp_into(out, euler_quat(ra.x, ra.y, ra.z), b->rotate, wb);
  }
  if (close_angles(ra, b->rotate)) {
    copy_rotation(out, ra);
    lb_00B0::TKV_JObjClearFlags(out, JOBJ_USE_QUATERNION);
    lb_00B0::TKV_JObjSetFlags(out, JOBJ_MTX_DIRTY);
    return;
  }
  slerp_into(out, euler_quat(ra.x, ra.y, ra.z), euler_quat(b->rotate.x, b->rotate.y, b->rotate.z), wb);
}

void lb_JObjCopySRT(TKV_JObj* src, TKV_JObj* dst) {
  QUORL_OVERRIDE(lb_JObjCopySRT, src, dst);
  dst->rotate = src->rotate;
  dst->scale = src->scale;
  dst->translate = src->translate;
  if ((lb_00B0::TKV_JObjGetFlags(src) & JOBJ_USE_QUATERNION) != 0) {
    lb_00B0::TKV_JObjSetFlags(dst, JOBJ_USE_QUATERNION);
  } else {
    lb_00B0::TKV_JObjClearFlags(dst, JOBJ_USE_QUATERNION);
  }
  lb_00B0::TKV_JObjSetFlags(dst, JOBJ_MTX_DIRTY);
}

void lbDObjReqAnimAll(TKV_DObj* dobj, float frame) {
  QUORL_OVERRIDE(lbDObjReqAnimAll, dobj, frame);
  dobj_anims(dobj, [frame](TKV_AObj* aobj) { lb_00B0::TKV_AObjSetCurrentFrame(aobj, frame); });
}

void lbDObjSetRateAll(TKV_DObj* dobj, float rate) {
  QUORL_OVERRIDE(lbDObjSetRateAll, dobj, rate);
  dobj_anims(dobj, [rate](TKV_AObj* aobj) { lb_00B0::TKV_AObjSetRate(aobj, rate); });
}

TKV_JObj* lbFindJObjWithAObj(TKV_JObj* jobj) {
  QUORL_OVERRIDE(lbFindJObjWithAObj, jobj);
  for (; jobj != nullptr; jobj = jobj->next) {
    if (jobj->aobj != nullptr) return jobj;
    if (TKV_JObj* found = lbFindJObjWithAObj(jobj->child)) return found;
  }
  return nullptr;
}

float lbGetJObjCurrFrame(TKV_JObj* jobj) {
  QUORL_OVERRIDE(lbGetJObjCurrFrame, jobj);
  const TKV_AObj* aobj = first_aobj(jobj);
  return aobj != nullptr ? aobj->curr_frame : 0.0f;
}

float lbGetJObjEndFrame(TKV_JObj* jobj) {
  QUORL_OVERRIDE(lbGetJObjEndFrame, jobj);
  const TKV_AObj* aobj = first_aobj(jobj);
  return aobj != nullptr ? aobj->end_frame : 0.0f;
}

float lbGetJObjFramerate(TKV_JObj* jobj) {
  QUORL_OVERRIDE(lbGetJObjFramerate, jobj);
  const TKV_AObj* aobj = first_aobj(jobj);
  return aobj != nullptr ? aobj->framerate : 0.0f;
}

TKV_LObj* lb_LObjFindFirstKind0(TKV_LObj* lobj) {
  QUORL_OVERRIDE(lb_LObjFindFirstKind0, lobj);
  for (; lobj != nullptr; lobj = lobj->next) {
    if ((lobj->flags & 3) != 0) continue;
    if ((lb_00B0::TKV_LObjGetFlags(lobj) & 0x20) == 0) return lobj;
  }
  return nullptr;
}

std::int32_t lbGetFreeColorRegImpl(std::int32_t start, TKV_MObj* mobj, TKV_TExp* extra) {
  QUORL_OVERRIDE(lbGetFreeColorRegImpl, start, mobj, extra);
  bool used[kSlots] = {};
  mark_constants(used, mobj->texp);
  for (auto* t = mobj->tevdesc; t != nullptr; t = reinterpret_cast<decltype(t)>(t->desc.next)) {
    mark_stage(used, t->desc.u.tevconf.clr_out_reg);
  }
  mark_constants(used, extra);
  return first_free(used, start);
}

std::int32_t lbGetFreeAlphaRegImpl(std::int32_t start, TKV_MObj* mobj) {
  QUORL_OVERRIDE(lbGetFreeAlphaRegImpl, start, mobj);
  bool used[kSlots] = {};
  for (auto* t = mobj->tevdesc; t != nullptr; t = reinterpret_cast<decltype(t)>(t->desc.next)) {
    mark_stage(used, t->desc.u.tevconf.alpha_out_reg);
  }
  return first_free(used, start);
}
