#include "quorl_runtime/src/tu/mtxvec.hpp"

namespace mtx = quorl::mtx;

void MTXFrustum(float (*out)[4], float t, float b, float l, float r, float n, float f) {
  if (auto fn = MTXFrustum_override.fn) return fn(out, t, b, l, r, n, f);
  mtx::frustum(out, t, b, l, r, n, f);
}

void MTXOrtho(float (*out)[4], float t, float b, float l, float r, float n, float f) {
  if (auto fn = MTXOrtho_override.fn) return fn(out, t, b, l, r, n, f);
  mtx::ortho(out, t, b, l, r, n, f);
}

void MTXPerspective(float (*out)[4], float fov, float aspect, float n, float f) {
  if (auto fn = MTXPerspective_override.fn) return fn(out, fov, aspect, n, f);
  mtx::perspective(out, fov, aspect, n, f);
}

void MTXLightPerspective(MtxPtr out, float fov, float aspect, float scale_s, float scale_t, float trans_s,
                         float trans_t) {
  if (auto fn = MTXLightPerspective_override.fn) return fn(out, fov, aspect, scale_s, scale_t, trans_s, trans_t);
  mtx::light_perspective(out, fov, aspect, scale_s, scale_t, trans_s, trans_t);
}

void MTXLightOrtho(MtxPtr out, float t, float b, float l, float r, float scale_s, float scale_t, float trans_s,
                   float trans_t) {
  if (auto fn = MTXLightOrtho_override.fn) return fn(out, t, b, l, r, scale_s, scale_t, trans_s, trans_t);
  mtx::light_ortho(out, t, b, l, r, scale_s, scale_t, trans_s, trans_t);
}

void PSMTXIdentity(MtxPtr m) {
  if (auto fn = PSMTXIdentity_override.fn) return fn(m);
  mtx::identity(m);
}

void PSMTXRotAxisRad(MtxPtr out, const Vec3* axis, float angle) { mtx::rot_axis_rad(out, *axis, angle); }

float PSVECDotProduct(const Vec3* a, const Vec3* b) { return mtx::vec_dot(*a, *b); }

void PSVECCrossProduct(const Vec3* a, const Vec3* b, Vec3* out) { *out = mtx::vec_cross(*a, *b); }

void PSMTXMultVec(CMtxPtr m, const Vec3* v, Vec3* out) { *out = mtx::mult_vec(m, *v); }

void PSMTXMultVecSR(CMtxPtr m, const Vec3* v, Vec3* out) { *out = mtx::mult_vec_sr(m, *v); }

void PSMTXConcat(CMtxPtr a, CMtxPtr b, MtxPtr out) {
  // Formed apart from the operands: a caller may pass one of them as out.
  Mtx product;
  mtx::concat(a, b, product);
  mtx::copy(product, out);
}

void PSMTXQuat(MtxPtr out, const Quaternion* q) { mtx::quat_to_mtx(out, *q); }

void PSMTXTrans(MtxPtr out, float x, float y, float z) { mtx::translation(out, mtx::Vec3{x, y, z}); }

void PSMTXScale(MtxPtr out, float x, float y, float z) { mtx::scaling(out, mtx::Vec3{x, y, z}); }

void PSMTXCopy(CMtxPtr from, MtxPtr to) {
  if (from != to) mtx::copy(from, to);
}

void PSMTXTranspose(CMtxPtr m, MtxPtr out) {
  Mtx t;
  mtx::transpose(m, t);
  mtx::copy(t, out);
}

void C_MTXLookAt(MtxPtr out, const Vec3* eye, const Vec3* up, const Vec3* target) {
  const Vec3 e = *eye;
  const Vec3 u = *up;
  const Vec3 t = *target;
  mtx::look_at(out, e, u, t);
}

void mtx_concat_values(CMtxPtr a, CMtxPtr b, MtxPtr out) {
  Mtx in_a;
  Mtx in_b;
  mtx::copy(a, in_a);
  mtx::copy(b, in_b);
  mtx::concat(in_a, in_b, out);
}

std::int32_t PSMTXInverse(CMtxPtr m, MtxPtr out) {
  Mtx in;
  mtx::copy(m, in);
  return mtx::inverse(in, out) ? 1 : 0;
}

void PSVECNormalize(const Vec3* v, Vec3* out) { *out = mtx::vec_normalize(*v); }

float PSVECMag(const Vec3* v) { return mtx::vec_mag(*v); }

void TKV_MtxQuat(MtxPtr out, const Quaternion* q) {
  const Quaternion in = *q;
  mtx::quat_to_mtx(out, in);
}
