#pragma once
// The console's matrix, vector and projection calls that cameras, the
// refraction effect, joints and many game units make: projection builders,
// axis rotations, vector products and by-value wrappers of the matrix
// library. The bodies are quorl_core's console-exact ones. The by-value
// wrappers copy their inputs first, so input and output may overlap.
#include <cstdint>

#include "quorl_core/src/link/slot.hpp"
#include "quorl_runtime/src/tu/mtx.hpp"

// Projection builders; each first runs its override slot when installed.
void MTXFrustum(float (*out)[4], float t, float b, float l, float r, float n, float f);
inline constinit quorl::link::OverrideSlot<decltype(MTXFrustum)> MTXFrustum_override{"MTXFrustum"};
void MTXOrtho(float (*out)[4], float t, float b, float l, float r, float n, float f);
inline constinit quorl::link::OverrideSlot<decltype(MTXOrtho)> MTXOrtho_override{"MTXOrtho"};
// fov (vertical) in degrees.
void MTXPerspective(float (*out)[4], float fov, float aspect, float n, float f);
inline constinit quorl::link::OverrideSlot<decltype(MTXPerspective)> MTXPerspective_override{"MTXPerspective"};
// fov in degrees.
void MTXLightPerspective(MtxPtr out, float fov, float aspect, float scale_s, float scale_t, float trans_s,
                         float trans_t);
inline constinit quorl::link::OverrideSlot<decltype(MTXLightPerspective)> MTXLightPerspective_override{
    "MTXLightPerspective"};
void MTXLightOrtho(MtxPtr out, float t, float b, float l, float r, float scale_s, float scale_t, float trans_s,
                   float trans_t);
inline constinit quorl::link::OverrideSlot<decltype(MTXLightOrtho)> MTXLightOrtho_override{"MTXLightOrtho"};

// Sets m to the identity; runs its override slot instead when installed.
void PSMTXIdentity(MtxPtr m);
inline constinit quorl::link::OverrideSlot<decltype(PSMTXIdentity)> PSMTXIdentity_override{"PSMTXIdentity"};

// Rotation about the axis (normalised first) by the angle in radians.
void PSMTXRotAxisRad(MtxPtr out, const Vec3* axis, float angle);
float PSVECDotProduct(const Vec3* a, const Vec3* b);
void PSVECCrossProduct(const Vec3* a, const Vec3* b, Vec3* out);
// m × (v, 1) and m × (v, 0).
void PSMTXMultVec(CMtxPtr m, const Vec3* v, Vec3* out);
void PSMTXMultVecSR(CMtxPtr m, const Vec3* v, Vec3* out);
// out = a × b.
void PSMTXConcat(CMtxPtr a, CMtxPtr b, MtxPtr out);
// The rotation matrix of a quaternion, translation 0.
void PSMTXQuat(MtxPtr out, const Quaternion* q);
// The identity moved by (x, y, z); the diagonal matrix of (x, y, z).
void PSMTXTrans(MtxPtr out, float x, float y, float z);
void PSMTXScale(MtxPtr out, float x, float y, float z);
void PSMTXCopy(CMtxPtr from, MtxPtr to);
// The 3 x 3 part transposed, translation 0; m may be out.
void PSMTXTranspose(CMtxPtr m, MtxPtr out);

// By-value wrappers.
void C_MTXLookAt(MtxPtr out, const Vec3* eye, const Vec3* up, const Vec3* target);
void mtx_concat_values(CMtxPtr a, CMtxPtr b, MtxPtr out);
// 1 with out written when m is invertible; else 0 and out untouched.
std::int32_t PSMTXInverse(CMtxPtr m, MtxPtr out);
// A zero vector gives NaN components, as on the console.
void PSVECNormalize(const Vec3* v, Vec3* out);
float PSVECMag(const Vec3* v);
void TKV_MtxQuat(MtxPtr out, const Quaternion* q);
