#include "quorl_runtime/src/tu/robj.hpp"

#include <fmt/format.h>

#include <bit>
#include <cstring>

#include "quorl_core/src/console_math.hpp"
#include "quorl_core/src/fmath.hpp"
#include "quorl_core/src/gstatic.hpp"
#include "quorl_core/src/panic.hpp"
#include "quorl_runtime/src/imports.hpp"
#include "quorl_runtime/src/tu/lbext.hpp"
#include "quorl_runtime/src/tu/tkvrand.hpp"

QUORL_GBSS TKV_ObjAllocData TKV_RObjAllocData;
QUORL_GBSS TKV_ObjAllocData TKV_RvalueAllocData;
QUORL_GBSS TKV_RObjArgBuffer TKV_RObjArgs;

namespace {

using quorl::fmath::fused;
using quorl::fmath::fused_sub;

constexpr float kDegToRad = 0.017453292f;
constexpr float kRadToDeg = 57.29578f;
constexpr std::uint32_t kActiveConstraint = ROBJ_ACTIVE_BIT | ROBJ_TYPE_JOBJ;

std::uint32_t type_of(const TKV_RObj* robj) { return robj->flags & ROBJ_TYPE_MASK; }
std::uint32_t kind_of(const TKV_RObj* robj) { return robj->flags & ROBJ_KIND_MASK; }
float limit_of(const TKV_RObj* robj) { return std::bit_cast<float>(static_cast<std::uint32_t>(robj->u.limit)); }

// One more individual reference on a joint a reference object holds.
void hold(TKV_JObj* jobj) {
  if (++jobj->object.ref_count_individual == 0xFFFF) quorl::panic("object.h:158 TKV_OBJ(o)->ref_count_individual != 0");
}

TKV_JObj* joint_of_desc(const void* desc) {
  return static_cast<TKV_JObj*>(robj::TKV_IDGetDataFromTable(nullptr, reinterpret_cast<std::uintptr_t>(desc), nullptr));
}

// The world position of a joint, its matrix brought up to date first.
Vec3 world_position(TKV_JObj* jobj) {
  robj::TKV_JObjSetupMatrix(jobj);
  return Vec3{jobj->mtx[3], jobj->mtx[7], jobj->mtx[11]};
}

// The average world position of the targets of the active constraints of
// one kind, summed in list order; the count of targets.
std::int32_t average_targets(TKV_RObj* robj, std::uint32_t kind, Vec3* out) {
  Vec3 sum{0.0f, 0.0f, 0.0f};
  std::int32_t n = 0;
  for (; robj != nullptr; robj = robj->next) {
    if (robj->flags != (kActiveConstraint | kind)) continue;
    if (robj->u.jobj == nullptr) quorl::panic("robj.c:498 rp->u.jobj");
    Vec3 p = world_position(robj->u.jobj);
    sum.x = sum.x + p.x;
    sum.y = sum.y + p.y;
    sum.z = sum.z + p.z;
    ++n;
  }
  if (n != 0) {
    float inv = 1.0f / static_cast<float>(n);
    *out = Vec3{sum.x * inv, sum.y * inv, sum.z * inv};
  }
  return n;
}

void normalize(Vec3* v) {
  float sq = fused(v->x, v->x, v->y * v->y);
  sq = sq + v->z * v->z;
  sq = sq + 1e-10f;
  float k = quorl::fmath::console_sqrtf(1.0f / sq);
  v->x = v->x * k;
  v->y = v->y * k;
  v->z = v->z * k;
}

void send(void* obj, TKV_ObjUpdateFunc update, std::uint32_t track, const Vec3& v) {
  TKV_ObjData data{};
  data.p[0] = v.x;
  data.p[1] = v.y;
  data.p[2] = v.z;
  update(obj, track, &data);
}

void send_none(void* obj, TKV_ObjUpdateFunc update, std::uint32_t track) {
  TKV_ObjData data{};
  update(obj, track, &data);
}

void resolveCnsPosition(TKV_RObj* robj, void* obj, TKV_ObjUpdateFunc update) {
  Vec3 p;
  if (average_targets(robj, ROBJ_CNS_POSITION, &p) == 0) return;
  send(obj, update, TKV_A_J_MTX3, p);
  send_none(obj, update, TKV_A_J_SETUP_TRANSLATION);
}

void resolveCnsDirUp(TKV_RObj* robj, TKV_JObj* jobj, TKV_ObjUpdateFunc update) {
  Vec3 target;
  if (average_targets(robj, ROBJ_CNS_DIRECTION, &target) == 0) return;
  if (jobj == nullptr) quorl::panic("robj.c:0x276 obj");
  Vec3 here = world_position(jobj);
  Vec3 d{target.x - here.x, target.y - here.y, target.z - here.z};
  Vec3 u;
  Vec3 up;
  if (average_targets(robj, ROBJ_CNS_UP, &up) != 0) {
    u = Vec3{up.x - here.x, up.y - here.y, up.z - here.z};
  } else {
    float dy = fused(d.x, 0.0f, d.y) + d.z * 0.0f;
    float off = 1.0f - dy;
    if (off < 0.0f) off = -off;
    u = off < 1e-10f ? Vec3{0.0f, 0.0f, 1.0f} : Vec3{0.0f, 1.0f, 0.0f};
  }
  // set_dirup_matrix: s = d x u, then t = s x d over the normalised pair.
  Vec3 s{fused_sub(u.z, d.y, d.z * u.y), -fused_sub(u.z, d.x, d.z * u.x), -fused_sub(u.x, d.y, u.y * d.x)};
  normalize(&d);
  normalize(&s);
  Vec3 t{fused_sub(d.z, s.y, d.y * s.z), -fused_sub(s.x, d.z, d.x * s.z), -fused_sub(d.x, s.y, d.y * s.x)};
  Vec3 scl = jobj->scl != nullptr ? Vec3{jobj->scl->x, jobj->scl->y, jobj->scl->z} : Vec3{1.0f, 1.0f, 1.0f};
  send(jobj, update, TKV_A_J_MTX0, Vec3{d.x * scl.x, d.y * scl.x, d.z * scl.x});
  send(jobj, update, TKV_A_J_MTX1, Vec3{t.x * scl.y, t.y * scl.y, t.z * scl.y});
  send(jobj, update, TKV_A_J_MTX2, Vec3{s.x * scl.z, s.y * scl.z, s.z * scl.z});
  send_none(jobj, update, TKV_A_J_SETUP_ROTATION);
}

Vec3 column(const float* m, int i) { return Vec3{m[i], m[4 + i], m[8 + i]}; }
void set_column(float* m, int i, const Vec3& v) {
  m[i] = v.x;
  m[4 + i] = v.y;
  m[8 + i] = v.z;
}

// Divides by the length above 1e-10, else multiplies by it.
Vec3 unit_column(const float* m, int i) {
  Vec3 c = column(m, i);
  float len = robj::PSVECMag(&c);
  if (len > 1e-10f) return Vec3{c.x / len, c.y / len, c.z / len};
  return Vec3{c.x * len, c.y * len, c.z * len};
}

// A joint's matrix in its parent's frame (its world matrix without one).
void local_matrix(TKV_JObj* jobj, float* out) {
  if (jobj->parent == nullptr) {
    std::memcpy(out, jobj->mtx, sizeof(float) * 12);
  } else {
    robj::TKV_MtxInverseConcat(mtx_rows(jobj->parent->mtx), mtx_rows(jobj->mtx), reinterpret_cast<MtxPtr>(out));
  }
}

void resolveCnsOrientation(TKV_RObj* robj, TKV_JObj* jobj, TKV_ObjUpdateFunc update) {
  for (; robj != nullptr; robj = robj->next) {
    if (robj->flags == (kActiveConstraint | ROBJ_CNS_ORIENTATION)) break;
  }
  if (robj == nullptr) return;
  TKV_JObj* target = robj->u.jobj;
  if (target == nullptr) quorl::panic("jobj.h:1144 jobj");
  float r[12];
  if ((target->flags & JOBJ_CLASSICAL_SCALE) != 0 && target->parent != nullptr) {
    local_matrix(target, r);
    for (int i = 0; i < 3; ++i) {
      Vec3 c = unit_column(r, i);
      Vec3 own = column(jobj->mtx, i);
      float len = robj::PSVECMag(&own);
      set_column(r, i, Vec3{c.x * len, c.y * len, c.z * len});
    }
    for (TKV_JObj* a = target->parent; a != nullptr; a = a->parent) {
      float q[12];
      local_matrix(a, q);
      for (int i = 0; i < 3; ++i) set_column(q, i, unit_column(q, i));
      robj::PSMTXConcat(mtx_rows(q), mtx_rows(r), reinterpret_cast<MtxPtr>(r));
    }
  } else {
    std::memcpy(r, target->mtx, sizeof r);
    for (int i = 0; i < 3; ++i) {
      Vec3 c = unit_column(r, i);
      Vec3 own = column(jobj->mtx, i);
      float len = robj::PSVECMag(&own);
      set_column(r, i, Vec3{c.x * len, c.y * len, c.z * len});
    }
  }
  send(jobj, update, TKV_A_J_MTX0, column(r, 0));
  send(jobj, update, TKV_A_J_MTX1, column(r, 1));
  send(jobj, update, TKV_A_J_MTX2, column(r, 2));
  send_none(jobj, update, TKV_A_J_SETUP_ROTATION);
}

void clamp(float* v, float limit, bool upper) {
  if (upper ? *v > limit : *v < limit) *v = limit;
}

void resolveLimits(TKV_RObj* list, TKV_JObj* jobj) {
  bool any = false;
  for (TKV_RObj* robj = list; robj != nullptr; robj = robj->next) {
    if (type_of(robj) != ROBJ_TYPE_LIMIT) continue;
    std::uint32_t kind = kind_of(robj);
    if (kind < 1 || kind > 12) continue;
    any = true;
    float* parts[] = {&jobj->rotate.x,    &jobj->rotate.y,    &jobj->rotate.z,
                      &jobj->translate.x, &jobj->translate.y, &jobj->translate.z};
    clamp(parts[(kind - 1) / 2], limit_of(robj), (kind & 1) == 0);
  }
  if (any) reinterpret_cast<TKV_JObjInfo*>(jobj->object.parent.class_info)->make_mtx(jobj);
}

std::int32_t argument_count(TKV_RObj* robj) {
  if (robj->nb_args < 0) {
    std::int32_t n = 0;
    for (TKV_Rvalue* rv = robj->u1.rvalue; rv != nullptr; rv = rv->next) n += std::popcount(rv->flags);
    robj->nb_args = n;
  }
  return robj->nb_args;
}

// Appends the values an rvalue selects, from bit 0 upward.
float* append_values(TKV_Rvalue* rv, float* out) {
  TKV_JObj* jobj = rv->jobj;
  if (jobj == nullptr) quorl::panic("robj.c:0x467 jobj");
  robj::TKV_JObjSetupMatrix(jobj);
  Vec3 world_rot{}, world_scale{};
  if ((rv->flags & 0x70000) != 0) robj::TKV_MtxGetRotation(mtx_rows(jobj->mtx), &world_rot);
  if ((rv->flags & 0x3800000) != 0) robj::TKV_MtxGetScale(mtx_rows(jobj->mtx), &world_scale);
  const float values[26] = {jobj->rotate.x * kRadToDeg,
                            jobj->rotate.y * kRadToDeg,
                            jobj->rotate.z * kRadToDeg,
                            0.0f,
                            jobj->translate.x,
                            jobj->translate.y,
                            jobj->translate.z,
                            jobj->scale.x,
                            jobj->scale.y,
                            jobj->scale.z,
                            0.0f,
                            0.0f,
                            0.0f,
                            0.0f,
                            0.0f,
                            0.0f,
                            world_rot.x * kRadToDeg,
                            world_rot.y * kRadToDeg,
                            world_rot.z * kRadToDeg,
                            0.0f,
                            jobj->mtx[3],
                            jobj->mtx[7],
                            jobj->mtx[11],
                            world_scale.x,
                            world_scale.y,
                            world_scale.z};
  constexpr std::uint32_t kSelectable = 0x3F703F7;
  for (int bit = 0; bit < 26; ++bit) {
    if ((rv->flags & kSelectable & (1u << bit)) != 0) *out++ = values[bit];
  }
  return out;
}

void expEvaluate(TKV_RObj* list, void* obj, TKV_ObjUpdateFunc update) {
  for (TKV_RObj* robj = list; robj != nullptr; robj = robj->next) {
    if ((robj->flags & (ROBJ_ACTIVE_BIT | ROBJ_TYPE_MASK)) != ROBJ_ACTIVE_BIT) continue;
    std::int32_t count = argument_count(robj);
    if (TKV_RObjArgs.capacity == 0) {
      TKV_RObjArgs.args = static_cast<float*>(robj::TKV_MemAlloc(ROBJ_ARG_BUFFER_SIZE * sizeof(float)));
      TKV_RObjArgs.capacity = ROBJ_ARG_BUFFER_SIZE;
    }
    if (TKV_RObjArgs.capacity < count) {
      quorl::panic(
          fmt::format("Number of argment of expression exceeds the argument buffer\nsize. (requested num of "
                      "arg {}, allocated {})",
                      count, TKV_RObjArgs.capacity));
    }
    float* out = TKV_RObjArgs.args;
    for (TKV_Rvalue* rv = robj->u1.rvalue; rv != nullptr; rv = rv->next) out = append_values(rv, out);
    float result;
    if (robj->is_bytecode != 0) {
      result = robj::TKV_ByteCodeEval(reinterpret_cast<const std::uint8_t*>(robj->u.expr), 4096, TKV_RObjArgs.args,
                                      static_cast<std::uint32_t>(count), count, &rand_state);
    } else {
      auto func = reinterpret_cast<TKV_RObjExpFunc>(robj->u.expr);
      if (func == nullptr) quorl::panic("expEvaluate: NULL expression function");
      result = func(TKV_RObjArgs.args);
    }
    std::uint32_t kind = kind_of(robj);
    if (kind >= 1 && kind <= 3) result = result * kDegToRad;
    TKV_ObjData data{};
    data.fv = result;
    update(obj, kind, &data);
  }
}

// The runtime's fatal report.
[[noreturn]] void fatal(std::uint32_t line, const char* message) {
  if (quorl_runtime::report::OSReport.installed()) OSReport("%s in %s on line %d.\n", message, "robj.c", line);
  quorl::panic(fmt::format("OSPanic: robj.c:{}: {}", line, message));
}

float dummy_func(float*) { return 0.0f; }

TKV_Rvalue* rvalue_alloc() {
  auto* rv = static_cast<TKV_Rvalue*>(robj::TKV_ObjAlloc(&TKV_RvalueAllocData));
  if (rv == nullptr) quorl::panic("robj.c:1224 rvalue");
  std::memset(rv, 0, sizeof *rv);
  return rv;
}

// The rvalues of an expression, one per list entry, in order.
TKV_Rvalue* rvalues_load(const TKV_RvalueList* list) {
  TKV_Rvalue* head = nullptr;
  TKV_Rvalue** link = &head;
  for (; list != nullptr && list->joint != nullptr; ++list) {
    TKV_Rvalue* rv = rvalue_alloc();
    rv->flags = list->flags;
    *link = rv;
    link = &rv->next;
  }
  return head;
}

void release_joint(TKV_JObj*& jobj) {
  if (jobj != nullptr) robj::TKV_JObjUnrefThis(jobj);
  jobj = nullptr;
}

}  // namespace

void robj::TKV_RObjInitAllocData() {
  robj::TKV_ObjAllocInit(&TKV_RObjAllocData, sizeof(TKV_RObj), 4);
  robj::TKV_ObjAllocInit(&TKV_RvalueAllocData, sizeof(TKV_Rvalue), 4);
}

TKV_ObjAllocData* robj::TKV_RObjGetAllocData() { return &TKV_RObjAllocData; }
TKV_ObjAllocData* robj::TKV_RvalueGetAllocData() { return &TKV_RvalueAllocData; }

TKV_RObj* TKV_RObjAlloc() {
  auto* robj = static_cast<TKV_RObj*>(robj::TKV_ObjAlloc(&TKV_RObjAllocData));
  if (robj == nullptr) quorl::panic("robj.c:1032 new");
  std::memset(robj, 0, sizeof *robj);
  return robj;
}

TKV_RObj* TKV_RObjLoadDesc(TKV_RObjDesc* desc) {
  if (desc == nullptr) return nullptr;
  TKV_RObj* next = TKV_RObjLoadDesc(desc->next);
  TKV_RObj* robj = TKV_RObjAlloc();
  robj->next = next;
  robj->flags = desc->flags;
  switch (desc->flags & ROBJ_TYPE_MASK) {
    case ROBJ_TYPE_EXP: {
      const TKV_ExpDesc* exp = desc->u.exp;
      robj->u.expr = exp->func != nullptr ? reinterpret_cast<std::uintptr_t>(exp->func)
                                          : reinterpret_cast<std::uintptr_t>(&dummy_func);
      robj->u1.rvalue = rvalues_load(exp->rvalue);
      robj->nb_args = -1;
      break;
    }
    case ROBJ_TYPE_BYTECODE: {
      const TKV_ByteCodeExpDesc* exp = desc->u.bcexp;
      robj->u.expr = reinterpret_cast<std::uintptr_t>(exp->bytecode);
      robj->u1.rvalue = rvalues_load(exp->rvalue);
      robj->nb_args = -1;
      robj->is_bytecode = 1;
      robj->flags &= 0x8FFFFFFF;
      break;
    }
    case ROBJ_TYPE_JOBJ: break;
    case ROBJ_TYPE_LIMIT: {
      float limit = std::bit_cast<float>(static_cast<std::uint32_t>(desc->u.i));
      std::uint32_t kind = desc->flags & ROBJ_KIND_MASK;
      if (kind >= 1 && kind <= 6) limit = limit * kDegToRad;
      robj->u.limit = std::bit_cast<std::uint32_t>(limit);
      break;
    }
    case ROBJ_TYPE_IKHINT:
      robj->u.bone_length = desc->u.ik_hint->bone_length;
      robj->u1.rotate_x = desc->u.ik_hint->rotate_x;
      break;
    default: fatal(960, "unexpected type of robj.\n");
  }
  return robj;
}

void TKV_RvalueResolveRefsAll(TKV_Rvalue* rvalue, TKV_RvalueList* list) {
  for (; rvalue != nullptr && list != nullptr && list->joint != nullptr; rvalue = rvalue->next, ++list) {
    release_joint(rvalue->jobj);
    TKV_JObj* jobj = joint_of_desc(list->joint);
    if (jobj == nullptr) quorl::panic("robj.c:1333 rvalue->jobj");
    hold(jobj);
    rvalue->jobj = jobj;
  }
}

void TKV_RObjResolveRefs(TKV_RObj* robj, TKV_RObjDesc* desc) {
  if (robj == nullptr || desc == nullptr) return;
  switch (robj->flags & ROBJ_TYPE_MASK) {
    case ROBJ_TYPE_JOBJ: {
      release_joint(robj->u.jobj);
      TKV_JObj* jobj = joint_of_desc(desc->u.joint);
      if (jobj == nullptr) quorl::panic("robj.c:883 robj->u.jobj");
      hold(jobj);
      robj->u.jobj = jobj;
      break;
    }
    case ROBJ_TYPE_EXP:
      TKV_RvalueResolveRefsAll(robj->u1.rvalue, (desc->flags & ROBJ_TYPE_MASK) == ROBJ_TYPE_BYTECODE
                                                    ? desc->u.bcexp->rvalue
                                                    : desc->u.exp->rvalue);
      break;
    default: break;
  }
}

void TKV_RObjResolveRefsAll(TKV_RObj* robj, TKV_RObjDesc* desc) {
  for (; robj != nullptr && desc != nullptr; robj = robj->next, desc = desc->next) TKV_RObjResolveRefs(robj, desc);
}

void TKV_RObjSetConstraintObj(TKV_RObj* robj, void* obj) {
  // A failed allocation hands its null on: nothing to constrain.
  if (robj == nullptr) return;
  release_joint(robj->u.jobj);
  auto* jobj = static_cast<TKV_JObj*>(obj);
  if (jobj != nullptr && robj::tkvIsDescendantOf(jobj->object.parent.class_info,
                                                 reinterpret_cast<quorl_types::gen::_TKV_ClassInfo*>(&tkvJObj)) != 0) {
    hold(jobj);
    robj->u.jobj = jobj;
    return;
  }
  if (quorl_runtime::report::OSReport.installed()) OSReport("constraint only support jobj target.\n");
  quorl::panic("robj.c:1376 TKV_ASSERT(1376, 0)");
}

void TKV_RvalueRemoveAll(TKV_Rvalue* rvalue) {
  while (rvalue != nullptr) {
    TKV_Rvalue* next = rvalue->next;
    release_joint(rvalue->jobj);
    robj::TKV_ObjFree(&TKV_RvalueAllocData, rvalue);
    rvalue = next;
  }
}

void TKV_RObjRemove(TKV_RObj* robj) {
  if (robj == nullptr) return;
  switch (robj->flags & ROBJ_TYPE_MASK) {
    case ROBJ_TYPE_JOBJ: release_joint(robj->u.jobj); break;
    case ROBJ_TYPE_EXP:
      TKV_RvalueRemoveAll(robj->u1.rvalue);
      robj->u1.rvalue = nullptr;
      break;
    default: break;
  }
  robj::TKV_AObjRemove(robj->aobj);
  robj->aobj = nullptr;
  robj::TKV_ObjFree(&TKV_RObjAllocData, robj);
}

void TKV_RObjRemoveAll(TKV_RObj* robj) {
  while (robj != nullptr) {
    TKV_RObj* next = robj->next;
    TKV_RObjRemove(robj);
    robj = next;
  }
}

void TKV_RObjAddAnimAll(TKV_RObj* robj, TKV_RObjAnimJoint* anim) {
  for (; robj != nullptr && anim != nullptr; robj = robj->next, anim = anim->next) {
    robj::TKV_AObjRemove(robj->aobj);
    robj->aobj = robj::TKV_AObjLoadDesc(anim->aobjdesc);
  }
}

void TKV_RObjReqAnimAll(TKV_RObj* robj, float frame) {
  for (; robj != nullptr; robj = robj->next) robj::TKV_AObjReqAnim(robj->aobj, frame);
}

void TKV_RObjReqAnimAllByFlags(TKV_RObj* robj, float frame, std::uint32_t flags) {
  if ((flags & 0x80) != 0) TKV_RObjReqAnimAll(robj, frame);
}

void TKV_RObjRemoveAnimAll(TKV_RObj* robj) {
  for (; robj != nullptr; robj = robj->next) {
    robj::TKV_AObjRemove(robj->aobj);
    robj->aobj = nullptr;
  }
}

void TKV_RObjRemoveAnimAllByFlags(TKV_RObj* robj, std::uint32_t flags) {
  if ((flags & 0x80) != 0) TKV_RObjRemoveAnimAll(robj);
}

void RObjUpdateFunc(void* obj, std::uint32_t type, TKV_ObjData* value) {
  if (type != 1) return;
  auto* robj = static_cast<TKV_RObj*>(obj);
  robj->flags = (robj->flags & ~ROBJ_ACTIVE_BIT) | (value->fv >= 0.5f ? ROBJ_ACTIVE_BIT : 0u);
}

void TKV_RObjAnimAll(TKV_RObj* robj) {
  for (; robj != nullptr; robj = robj->next) robj::TKV_AObjInterpretAnim(robj->aobj, robj, &RObjUpdateFunc);
}

std::int32_t TKV_RObjGetGlobalPosition(TKV_RObj* robj, std::uint32_t kind, Vec3* out) {
  return average_targets(robj, kind, out);
}

TKV_RObj* TKV_RObjGetByType(TKV_RObj* robj, std::uint32_t type, std::uint32_t kind) {
  for (; robj != nullptr; robj = robj->next) {
    if ((robj->flags & ROBJ_ACTIVE_BIT) == 0 || type_of(robj) != type) continue;
    if (kind == 0 || kind_of(robj) == kind) return robj;
  }
  return nullptr;
}

void TKV_RObjUpdateAll(TKV_RObj* robj, void* obj, TKV_ObjUpdateFunc update) {
  if (robj == nullptr) return;
  if (update == nullptr) quorl::panic("TKV_RObjUpdateAll: update_func");
  auto* jobj = static_cast<TKV_JObj*>(obj);
  resolveCnsPosition(robj, obj, update);
  resolveCnsDirUp(robj, jobj, update);
  resolveCnsOrientation(robj, jobj, update);
  resolveLimits(robj, jobj);
  expEvaluate(robj, obj, update);
}

void* robj::next_of(void* robj) { return static_cast<TKV_RObj*>(robj)->next; }
TKV_AObj* robj::aobj_of(void* robj) { return static_cast<TKV_RObj*>(robj)->aobj; }

void TKV_RObjSetFlags(TKV_RObj* robj, std::uint32_t flags) {
  if (robj != nullptr) robj->flags |= flags;
}
