#pragma once
// The runtime library's vector helpers: angles, normalisation, rotations
// with the fast polynomial sine, Euler matrices and the angles of a basis,
// the closest point on a line, a three-point curve and the screen position
// of a world point. Each runs its override slot first when installed; the
// maths bodies are quorl_core's console-exact ones.
#include <cstdint>

#include "quorl_link_abi/src/game_link.hpp"
#include "quorl_runtime/src/tu/cobj.hpp"
#include "quorl_runtime/src/tu/mtx.hpp"
#include "quorl_runtime/src/tu/mtxvec.hpp"

// In place; the former length (0 for a zero vector, left unchanged).
float lbVector_Normalize(Vec3* v);
QUORL_OVERRIDE_SLOT(lbVector_Normalize);
// x and y only; the former XY length.
float lbVector_NormalizeXY(Vec3* v);
QUORL_OVERRIDE_SLOT(lbVector_NormalizeXY);
// Radians in [0, pi].
float lbVector_Angle(const Vec3* a, const Vec3* b);
QUORL_OVERRIDE_SLOT(lbVector_Angle);
float lbVector_AngleXY(const Vec3* a, const Vec3* b);
QUORL_OVERRIDE_SLOT(lbVector_AngleXY);
// No guard: callers pass non-zero vectors.
float lbVector_CosAngleXY(const Vec3* a, const Vec3* b);
QUORL_OVERRIDE_SLOT(lbVector_CosAngleXY);
Vec3* lbVector_CrossprodNormalized(const Vec3* a, const Vec3* b, Vec3* out);
QUORL_OVERRIDE_SLOT(lbVector_CrossprodNormalized);
// out = the closest point to q on the line through p0 and p1; answers the
// distance from q to it.
float lbVector_ProjectOnLine(const Vec3* p0, const Vec3* p1, const Vec3* q, Vec3* out);
QUORL_OVERRIDE_SLOT(lbVector_ProjectOnLine);
// curve: p0, p1, p2 in a row.
Vec3* lbVector_QuadraticPoint(const Vec3* curve, Vec3* out, float t);
QUORL_OVERRIDE_SLOT(lbVector_QuadraticPoint);
// The axis must be of unit length.
void lbVector_RotateAxisAngle(Vec3* v, const Vec3* axis, float angle);
QUORL_OVERRIDE_SLOT(lbVector_RotateAxisAngle);
// About X (code 1), Y (2) or Z (4); any other code zeroes v.
void lbVector_RotateAxisFast(Vec3* v, std::int32_t code, float angle);
QUORL_OVERRIDE_SLOT(lbVector_RotateAxisFast);
Vec3* lbVector_ApplyEulerRotation(Vec3* v, const Vec3* angles);
QUORL_OVERRIDE_SLOT(lbVector_ApplyEulerRotation);
void lbVector_CreateEulerMatrix(MtxPtr m, const Vec3* angles);
QUORL_OVERRIDE_SLOT(lbVector_CreateEulerMatrix);
Vec3* lbVector_EulerAnglesFromONB(Vec3* out, const Vec3* z_axis, const Vec3* x_axis, const Vec3* y_axis);
QUORL_OVERRIDE_SLOT(lbVector_EulerAnglesFromONB);
Vec3* lbVector_EulerAnglesFromPartialONB(Vec3* out, const Vec3* z_axis, const Vec3* y_axis);
QUORL_OVERRIDE_SLOT(lbVector_EulerAnglesFromPartialONB);
// out = the screen position of pos3d; null, out untouched, without a camera,
// for a camera whose projection is neither perspective nor orthographic, or
// without a viewing matrix.
Vec3* lbVector_WorldToScreen(TKV_CObj* cobj, const Vec3* pos3d, Vec3* out, std::uint32_t use_look_at);
QUORL_OVERRIDE_SLOT(lbVector_WorldToScreen);

namespace lbvector {

QUORL_IMPORT(lbVector_RotateAxisFast);
QUORL_IMPORT(TKV_CObjGetProjectionType);
QUORL_IMPORT(MTXOrtho);
QUORL_IMPORT(MTXPerspective);
QUORL_IMPORT(TKV_CObjGetEyePosition);
QUORL_IMPORT(TKV_CObjGetUpVector);
QUORL_IMPORT(TKV_CObjGetInterest);
QUORL_IMPORT(C_MTXLookAt);
QUORL_IMPORT(TKV_CObjGetViewingMtxPtr);

}  // namespace lbvector
