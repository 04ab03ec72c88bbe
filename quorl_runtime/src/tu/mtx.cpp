#include "quorl_runtime/src/tu/mtx.hpp"

#include "quorl_runtime/src/imports.hpp"

namespace mtx = quorl::mtx;

void TKV_MtxInverse(CMtxPtr m, MtxPtr out) {
  if (auto f = TKV_MtxInverse_override.fn) return f(m, out);
  Mtx in;
  mtx::copy(m, in);
  mtx::inverse_or_identity(in, out);
}

void TKV_MtxInverseInPlace(MtxPtr m) {
  if (auto f = TKV_MtxInverseInPlace_override.fn) return f(m);
  Mtx in;
  mtx::copy(m, in);
  mtx::inverse_or_identity(in, m);
}

void TKV_MtxInverseConcat(CMtxPtr a, CMtxPtr b, MtxPtr out) {
  if (auto f = TKV_MtxInverseConcat_override.fn) return f(a, b, out);
  Mtx in_a;
  Mtx in_b;
  mtx::copy(a, in_a);
  mtx::copy(b, in_b);
  mtx::inverse_concat(in_a, in_b, out);
}

void TKV_MtxInverseTranspose(CMtxPtr m, MtxPtr out) {
  if (auto f = TKV_MtxInverseTranspose_override.fn) return f(m, out);
  Mtx in;
  mtx::copy(m, in);
  mtx::inverse_transpose(in, out);
}

void TKV_MtxGetRotation(CMtxPtr m, Vec3* out) {
  if (auto f = TKV_MtxGetRotation_override.fn) return f(m, out);
  *out = mtx::get_rotation(m);
}

void TKV_MtxGetScale(CMtxPtr m, Vec3* out) {
  if (auto f = TKV_MtxGetScale_override.fn) return f(m, out);
  *out = mtx::get_scale(m);
}

void TKV_MkRotationMtx(const Vec3* angles, MtxPtr out) {
  if (auto f = TKV_MkRotationMtx_override.fn) return f(angles, out);
  mtx::rotation(out, *angles);
}

void TKV_MtxSRT(MtxPtr out, const Vec3* scale, const Vec3* rotate, const Vec3* translate, const Vec3* parent_scale) {
  if (auto f = TKV_MtxSRT_override.fn) return f(out, scale, rotate, translate, parent_scale);
  const Vec3 s = *scale;
  const Vec3 r = *rotate;
  const Vec3 t = *translate;
  if (parent_scale == nullptr) return mtx::srt(out, s, r, t, nullptr);
  const mtx::Vec3 p = *parent_scale;
  mtx::srt(out, s, r, t, &p);
}

void TKV_MtxSRTQuat(MtxPtr out, const Vec3* scale, const Quaternion* rotate, const Vec3* translate,
                    const Vec3* parent_scale) {
  if (auto f = TKV_MtxSRTQuat_override.fn) return f(out, scale, rotate, translate, parent_scale);
  const Vec3 s = *scale;
  const Quaternion q = *rotate;
  const Vec3 t = *translate;
  if (parent_scale == nullptr) return mtx::srt_quat(out, s, q, t, nullptr);
  const mtx::Vec3 p = *parent_scale;
  mtx::srt_quat(out, s, q, t, &p);
}

void TKV_MtxScaledAdd(CMtxPtr m, CMtxPtr src, MtxPtr out, float k) {
  if (auto f = TKV_MtxScaledAdd_override.fn) return f(m, src, out, k);
  Mtx in_m;
  Mtx in_src;
  mtx::copy(m, in_m);
  mtx::copy(src, in_src);
  mtx::scaled_add(in_m, in_src, out, k);
}

void GXLoadPosMtxImm(CMtxPtr m, std::uint32_t id) { quorl_runtime::gx::GXLoadPosMtxImm(m, id); }

void GXLoadNrmMtxImm(CMtxPtr m, std::uint32_t id) { quorl_runtime::gx::GXLoadNrmMtxImm(m, id); }

void GXLoadTexMtxImm(CMtxPtr m, std::uint32_t id, std::uint32_t type) {
  quorl_runtime::gx::GXLoadTexMtxImm(m, id, type);
}
