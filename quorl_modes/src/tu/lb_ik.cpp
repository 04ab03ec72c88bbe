#include "quorl_modes/src/tu/lb_ik.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "quorl_core/src/console_math.hpp"
#include "quorl_core/src/fmath.hpp"
#include "quorl_link_abi/src/by_name.hpp"
#include "quorl_runtime/src/tu/lbvector.hpp"
#include "quorl_runtime/src/tu/mtxvec.hpp"

namespace lb_ik {
namespace {

using quorl_link_abi::call_by_name_as;
using quorl_link_abi::CallSite;

constexpr float pi = std::numbers::pi_v<float>;
constexpr float ten_degrees = 0.17453292f;
constexpr float straight_knee = 2.9670597f;  // 170 degrees

bool dirty(const TKV_JObj* j) { return (j->flags & (JOBJ_USER_DEF_MTX | JOBJ_MTX_DIRTY)) == JOBJ_MTX_DIRTY; }

void update(TKV_JObj* j) {
  if (j != nullptr && dirty(j)) TKV_JObjSetupMatrixSub(j);
}

float column_length(CMtxPtr m, int c) {
  float sq = m[0][c] * m[0][c] + m[1][c] * m[1][c] + m[2][c] * m[2][c];
  return sq > 0.0f ? std::sqrt(sq) : 0.0f;
}

void scale_column(MtxPtr m, int c, float f) {
  for (int r = 0; r < 3; ++r) m[r][c] *= f;
}

Vec3 sub(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
float dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
float length(Vec3 v) { return std::sqrt(dot(v, v)); }

// p moved onto the plane through `on` with normal n.
Vec3 project(Vec3 p, Vec3 n, Vec3 on) {
  float k = dot(p, n) - dot(on, n);
  return {p.x - k * n.x, p.y - k * n.y, p.z - k * n.z};
}

void mark_dirty(TKV_JObj* j) {
  if (!dirty(j) && (j->flags & JOBJ_MTX_INDEP_SRT) == 0) TKV_JObjSetMtxDirtySub(j);
}

}  // namespace

void TKV_JObjSetupMatrixSub(TKV_JObj* jobj) {
  if (auto f = TKV_JObjSetupMatrixSub_override.fn) return f(jobj);
  call_by_name_as<void>(CallSite::one_slot, "TKV_JObjSetupMatrixSub", jobj);
}
void TKV_JObjSetMtxDirtySub(TKV_JObj* jobj) {
  if (auto f = TKV_JObjSetMtxDirtySub_override.fn) return f(jobj);
  call_by_name_as<void>(CallSite::one_slot, "TKV_JObjSetMtxDirtySub", jobj);
}
void TKV_MtxInverseConcat(CMtxPtr a, CMtxPtr b, MtxPtr out) {
  if (auto f = TKV_MtxInverseConcat_override.fn) return f(a, b, out);
  call_by_name_as<void>(CallSite::one_slot, "TKV_MtxInverseConcat", a, b, out);
}
void PSMTXCopy(CMtxPtr from, MtxPtr to) {
  if (auto f = PSMTXCopy_override.fn) return f(from, to);
  call_by_name_as<void>(CallSite::one_slot, "PSMTXCopy", from, to);
}
void TKV_MtxQuat(MtxPtr out, const Quaternion* q) {
  if (auto f = TKV_MtxQuat_override.fn) return f(out, q);
  call_by_name_as<void>(CallSite::one_slot, "TKV_MtxQuat", out, q);
}
void TKV_MkRotationMtx(const Vec3* angles, MtxPtr out) {
  if (auto f = TKV_MkRotationMtx_override.fn) return f(angles, out);
  call_by_name_as<void>(CallSite::one_slot, "TKV_MkRotationMtx", angles, out);
}
std::int32_t MatToQuat(CMtxPtr m, Quaternion* out) {
  if (auto f = MatToQuat_override.fn) return f(m, out);
  return call_by_name_as<std::int32_t>(CallSite::one_slot, "MatToQuat", m, out);
}
void TKV_QuatLib_8037EB28(CMtxPtr m, Vec3* out) {
  if (auto f = TKV_QuatLib_8037EB28_override.fn) return f(m, out);
  call_by_name_as<void>(CallSite::one_slot, "TKV_QuatLib_8037EB28", m, out);
}

double lb_InvSqrt(float x) {
  double dx = x;
  double y = quorl::fmath::frsqrte(dx);
  for (int i = 0; i < 3; ++i) y = (y * 0.5) * std::fma(-dx * y, y, 3.0);
  return y;
}

float soft_reach(float d, float l1, float l2) {
  float lim = (l1 + l2) * 10.0f / 11.0f;
  if (!(d > lim)) return d;
  return 11.0f * lim / 10.0f - std::pow(lim, 11.0f) / (10.0f * std::pow(d, 10.0f));
}

float soften_knee(float b) {
  float gap = pi - b;
  if (!(gap < ten_degrees)) return b;
  return straight_knee + (b - straight_knee) * (gap / ten_degrees);
}

void lb_JObjGetUnscaledWorldMtx(TKV_JObj* jobj, MtxPtr out) {
  TKV_JObj* parent = jobj->parent;
  update(parent);
  update(jobj);
  float m[3][4];
  if (parent != nullptr) {
    TKV_MtxInverseConcat(mtx_rows(parent->mtx), mtx_rows(jobj->mtx), m);
  } else {
    PSMTXCopy(mtx_rows(jobj->mtx), m);
  }
  for (int c = 0; c < 3; ++c) {
    float l = column_length(m, c);
    float f = l > 1e-10f ? 1.0f / l : l;
    scale_column(m, c, f * column_length(mtx_rows(jobj->mtx), c));
  }
  for (TKV_JObj* a = parent; a != nullptr; a = a->parent) {
    float am[3][4];
    if (a->parent != nullptr) {
      update(a->parent);
      update(a);
      TKV_MtxInverseConcat(mtx_rows(a->parent->mtx), mtx_rows(a->mtx), am);
    } else {
      PSMTXCopy(mtx_rows(a->mtx), am);
    }
    for (int c = 0; c < 3; ++c) {
      float l = column_length(am, c);
      scale_column(am, c, l > 1e-05f ? 1.0f / l : l);
    }
    PSMTXConcat(am, m, m);
  }
  std::memcpy(out, m, sizeof m);
}

void lb_JObjRotateAboutAxis(TKV_JObj* jobj, Vec3 axis, float angle) {
  if (auto f = lb_JObjRotateAboutAxis_override.fn) return f(jobj, axis, angle);
  update(jobj);
  float w[3][4];
  lb_JObjGetUnscaledWorldMtx(jobj, w);
  Vec3 v{w[0][0] * axis.x + w[1][0] * axis.y + w[2][0] * axis.z, w[0][1] * axis.x + w[1][1] * axis.y + w[2][1] * axis.z,
         w[0][2] * axis.x + w[1][2] * axis.y + w[2][2] * axis.z};
  float r[3][4];
  PSMTXRotAxisRad(r, &v, -angle);
  float s[3][4];
  if ((jobj->flags & JOBJ_USE_QUATERNION) != 0) {
    TKV_MtxQuat(s, &jobj->rotate);
    PSMTXConcat(s, r, s);
    MatToQuat(s, &jobj->rotate);
  } else {
    Vec3 euler{jobj->rotate.x, jobj->rotate.y, jobj->rotate.z};
    TKV_MkRotationMtx(&euler, s);
    PSMTXConcat(s, r, s);
    TKV_QuatLib_8037EB28(s, &euler);
    jobj->rotate.x = euler.x;
    jobj->rotate.y = euler.y;
    jobj->rotate.z = euler.z;
  }
  mark_dirty(jobj);
}

void lb_JObjTurnToward(TKV_JObj* jobj, Vec3 direction, float max_angle, float min_limit) {
  if (direction.x == 0.0f && direction.y == 0.0f && direction.z == 0.0f) return;
  update(jobj);
  float s = column_length(mtx_rows(jobj->mtx), 2);
  if (s == 0.0f) return;
  float m22 = jobj->mtx[10];
  float theta = quorl::fmath::console_atan2f(-direction.x * (m22 / s), direction.y);
  if (theta > max_angle) theta = max_angle;
  if (theta < -min_limit) theta = -min_limit;
  if ((jobj->flags & JOBJ_USE_QUATERNION) == 0) {
    jobj->rotate.z += theta;
    mark_dirty(jobj);
  } else {
    float q[3][4];
    TKV_MtxQuat(q, &jobj->rotate);
    float r[3][4];
    const Vec3 z{0.0f, 0.0f, 1.0f};
    PSMTXRotAxisRad(r, &z, theta);
    PSMTXConcat(q, r, q);
    MatToQuat(q, &jobj->rotate);
    if (!dirty(jobj)) TKV_JObjSetMtxDirtySub(jobj);
  }
  if (dirty(jobj)) TKV_JObjSetupMatrixSub(jobj);
}

void lb_SolveTwoBoneIK(TwoBoneChain* c) {
  update(c->middle);
  Vec3 n{c->middle->mtx[2], c->middle->mtx[6], c->middle->mtx[10]};
  PSVECNormalize(&n, &n);
  Vec3 target = project(c->target, n, c->p1);
  Vec3 p0 = project(c->p0, n, c->p1);
  Vec3 upper = sub(c->p1, p0);
  Vec3 to_target = sub(target, p0);
  Vec3 lower = sub(c->p2, c->p1);
  float a1 = lbVector_Angle(&to_target, &upper);
  float a2 = lbVector_Angle(&lower, &upper);
  float d = length(sub(p0, target));
  c->l1 = length(sub(p0, c->p1));
  c->l2 = length(sub(c->p1, c->p3));
  float l1 = c->l1;
  float l2 = c->l2;
  d = soft_reach(d, l1, l2);
  float cos_a = std::clamp((l1 * l1 + d * d - l2 * l2) / (2.0f * l1 * d), -1.0f, 1.0f);
  float cos_b = std::clamp((l1 * l1 + l2 * l2 - d * d) / (2.0f * l1 * l2), -1.0f, 1.0f);
  float a = quorl::fmath::console_acosf(cos_a);
  float b = soften_knee(quorl::fmath::console_acosf(cos_b));
  lb_JObjRotateAboutAxis(c->root, n, a - a1);
  lb_JObjRotateAboutAxis(c->middle, n, b - (pi - a2));
}

}  // namespace lb_ik
