#include "quorl_runtime/src/tu/quatlib.hpp"

namespace mtx = quorl::mtx;

void TKV_QuatLib_8037EB28(CMtxPtr m, Vec3* out) {
  if (auto f = TKV_QuatLib_8037EB28_override.fn) return f(m, out);
  *out = mtx::euler_angles(m);
}

void EulerToQuat(Quaternion* out, const Vec3* angles) {
  if (auto f = EulerToQuat_override.fn) return f(out, angles);
  *out = mtx::euler_to_quat(*angles);
}

void QuatMul(Quaternion* out, const Quaternion* a, const Quaternion* b) {
  if (auto f = QuatMul_override.fn) return f(out, a, b);
  *out = mtx::quat_mul(*a, *b);
}

void TKV_QuatLib_8037EC4C(Quaternion* out, const Quaternion* a, const Quaternion* b) { QuatMul(out, a, b); }

void QuatSlerp(Quaternion* out, const Quaternion* a, const Quaternion* b, float t) {
  if (auto f = QuatSlerp_override.fn) return f(out, a, b, t);
  *out = mtx::quat_slerp(*a, *b, t);
}

std::int32_t MatToQuat(CMtxPtr m, Quaternion* out) {
  if (auto f = MatToQuat_override.fn) return f(m, out);
  *out = mtx::mtx_to_quat(m);
  return 0;
}

std::int32_t TKV_QuatLib_8037ECE0(const Vec3* axis, Quaternion* out, float angle) {
  if (auto f = TKV_QuatLib_8037ECE0_override.fn) return f(axis, out, angle);
  mtx::Quat q;
  if (!mtx::quat_axis_angle(*axis, angle, q)) return -1;
  *out = q;
  return 0;
}
