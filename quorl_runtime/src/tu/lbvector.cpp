#include "quorl_runtime/src/tu/lbvector.hpp"

#include <cmath>

#include "quorl_core/src/fmath.hpp"
#include "quorl_core/src/panic.hpp"
#include "quorl_core/src/vecmath.hpp"
#include "quorl_runtime/src/imports.hpp"

namespace mtx = quorl::mtx;
using quorl::fmath::fused;

float lbVector_Normalize(Vec3* v) {
  QUORL_OVERRIDE(lbVector_Normalize, v);
  mtx::Vec3 w = *v;
  const float l = mtx::normalize_len(w);
  *v = w;
  return l;
}

float lbVector_NormalizeXY(Vec3* v) {
  QUORL_OVERRIDE(lbVector_NormalizeXY, v);
  mtx::Vec3 w = *v;
  const float l = mtx::normalize_xy(w);
  *v = w;
  return l;
}

float lbVector_Angle(const Vec3* a, const Vec3* b) {
  QUORL_OVERRIDE(lbVector_Angle, a, b);
  return mtx::angle(*a, *b);
}

float lbVector_AngleXY(const Vec3* a, const Vec3* b) {
  QUORL_OVERRIDE(lbVector_AngleXY, a, b);
  return mtx::angle_xy(*a, *b);
}

float lbVector_CosAngleXY(const Vec3* a, const Vec3* b) {
  QUORL_OVERRIDE(lbVector_CosAngleXY, a, b);
  return mtx::cos_angle_xy(*a, *b);
}

Vec3* lbVector_CrossprodNormalized(const Vec3* a, const Vec3* b, Vec3* out) {
  QUORL_OVERRIDE(lbVector_CrossprodNormalized, a, b, out);
  *out = mtx::cross_normalized(*a, *b);
  return out;
}

float lbVector_ProjectOnLine(const Vec3* p0, const Vec3* p1, const Vec3* q, Vec3* out) {
  QUORL_OVERRIDE(lbVector_ProjectOnLine, p0, p1, q, out);
  mtx::Vec3 point;
  const float d = mtx::project_on_line(*p0, *p1, *q, point);
  *out = point;
  return d;
}

Vec3* lbVector_QuadraticPoint(const Vec3* curve, Vec3* out, float t) {
  QUORL_OVERRIDE(lbVector_QuadraticPoint, curve, out, t);
  const mtx::Vec3 p[3] = {curve[0], curve[1], curve[2]};
  *out = mtx::quadratic_point(p, t);
  return out;
}

void lbVector_RotateAxisAngle(Vec3* v, const Vec3* axis, float angle) {
  QUORL_OVERRIDE(lbVector_RotateAxisAngle, v, axis, angle);
  mtx::Vec3 w = *v;
  mtx::rotate_axis_angle(w, *axis, angle);
  *v = w;
}

void lbVector_RotateAxisFast(Vec3* v, std::int32_t code, float angle) {
  QUORL_OVERRIDE(lbVector_RotateAxisFast, v, code, angle);
  mtx::Vec3 w = *v;
  mtx::rotate_axis_fast(w, code, angle);
  *v = w;
}

Vec3* lbVector_ApplyEulerRotation(Vec3* v, const Vec3* angles) {
  QUORL_OVERRIDE(lbVector_ApplyEulerRotation, v, angles);
  lbvector::lbVector_RotateAxisFast(v, 1, angles->x);
  lbvector::lbVector_RotateAxisFast(v, 2, angles->y);
  lbvector::lbVector_RotateAxisFast(v, 4, angles->z);
  return v;
}

void lbVector_CreateEulerMatrix(MtxPtr m, const Vec3* angles) {
  QUORL_OVERRIDE(lbVector_CreateEulerMatrix, m, angles);
  mtx::euler_matrix(m, *angles);
}

Vec3* lbVector_EulerAnglesFromONB(Vec3* out, const Vec3* z_axis, const Vec3* x_axis, const Vec3* y_axis) {
  QUORL_OVERRIDE(lbVector_EulerAnglesFromONB, out, z_axis, x_axis, y_axis);
  *out = mtx::euler_from_onb(*z_axis, *x_axis, *y_axis);
  return out;
}

Vec3* lbVector_EulerAnglesFromPartialONB(Vec3* out, const Vec3* z_axis, const Vec3* y_axis) {
  QUORL_OVERRIDE(lbVector_EulerAnglesFromPartialONB, out, z_axis, y_axis);
  *out = mtx::euler_from_partial_onb(*z_axis, *y_axis);
  return out;
}

Vec3* lbVector_WorldToScreen(TKV_CObj* cobj, const Vec3* pos3d, Vec3* out, std::uint32_t use_look_at) {
  QUORL_OVERRIDE(lbVector_WorldToScreen, cobj, pos3d, out, use_look_at);
  if (pos3d == nullptr) quorl::panic("TKV_ASSERT 676 pos3d");
  // Out of range, or NaN.
  if (!(std::fabs(pos3d->x) < 50000.0f)) quorl::panic("TKV_ASSERT 677");
  if (!(std::fabs(pos3d->y) < 50000.0f)) quorl::panic("TKV_ASSERT 678");
  if (!(std::fabs(pos3d->z) < 50000.0f)) quorl::panic("TKV_ASSERT 679");

  // No camera: nothing to project with.
  if (cobj == nullptr) return nullptr;

  Mtx44 projection = {};
  float pv[7];
  const auto& p = cobj->projection_param;
  switch (lbvector::TKV_CObjGetProjectionType(cobj)) {
    case PROJ_ORTHO:
      lbvector::MTXOrtho(projection, p.ortho.top, p.ortho.bottom, p.ortho.left, p.ortho.right, cobj->near, cobj->far);
      pv[0] = 1.0f;
      pv[2] = projection[0][3];
      pv[4] = projection[1][3];
      break;
    case PROJ_PERSPECTIVE:
      lbvector::MTXPerspective(projection, p.perspective.fov, p.perspective.aspect, cobj->near, cobj->far);
      pv[0] = 0.0f;
      pv[2] = projection[0][2];
      pv[4] = projection[1][2];
      break;
    default: return nullptr;
  }
  pv[1] = projection[0][0];
  pv[3] = projection[1][1];
  pv[5] = projection[2][2];
  pv[6] = projection[2][3];

  const auto& r = cobj->viewport;
  const float viewport[6] = {r.left, r.top, r.right - r.left, r.bottom - r.top, 0.0f, 1.0f};

  Mtx view = {};
  if (use_look_at != 0) {
    Vec3 eye{};
    Vec3 up{};
    Vec3 interest{};
    lbvector::TKV_CObjGetEyePosition(cobj, &eye);
    lbvector::TKV_CObjGetUpVector(cobj, &up);
    lbvector::TKV_CObjGetInterest(cobj, &interest);
    lbvector::C_MTXLookAt(view, &eye, &up, &interest);
  } else {
    // Without a viewing matrix there is nothing to project with.
    MtxPtr m = lbvector::TKV_CObjGetViewingMtxPtr(cobj);
    if (m == nullptr) return nullptr;
    mtx::copy(m, view);
  }

  // Keep the point in front of the eye: onto the plane 0.01 before it.
  float x = pos3d->x;
  float y = pos3d->y;
  float z = pos3d->z;
  const float zv = fused(view[2][2], z, fused(view[2][0], x, view[2][1] * y)) + view[2][3];
  if (zv > -0.01f) {
    const float k = -0.01f - zv;
    x = fused(view[2][0], k, x);
    y = fused(view[2][1], k, y);
    z = fused(view[2][2], k, z);
  }
  quorl_runtime::gx::GXProject(x, y, z, view, pv, viewport, &out->x, &out->y, &out->z);
  return out;
}
