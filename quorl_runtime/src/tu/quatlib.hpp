#pragma once
// The joint code's quaternion library: conversions between rotation
// matrices, angles and quaternions, the quaternion product and spherical
// interpolation. Each first runs its override slot when installed; the
// bodies are quorl_core's console-exact ones. Inputs are read before out is
// written, so out may be an input.
#include <cstdint>

#include "quorl_core/src/link/slot.hpp"
#include "quorl_runtime/src/tu/mtx.hpp"

// The angles (x, y, z) of a rotation matrix Rz · Ry · Rx.
void TKV_QuatLib_8037EB28(CMtxPtr m, Vec3* out);
inline constinit quorl::link::OverrideSlot<decltype(TKV_QuatLib_8037EB28)> TKV_QuatLib_8037EB28_override{
    "TKV_QuatLib_8037EB28"};
// The quaternion of Rz · Ry · Rx.
void EulerToQuat(Quaternion* out, const Vec3* angles);
inline constinit quorl::link::OverrideSlot<decltype(EulerToQuat)> EulerToQuat_override{"EulerToQuat"};
// out = a · b.
void QuatMul(Quaternion* out, const Quaternion* a, const Quaternion* b);
inline constinit quorl::link::OverrideSlot<decltype(QuatMul)> QuatMul_override{"QuatMul"};
// QuatMul under its other name.
void TKV_QuatLib_8037EC4C(Quaternion* out, const Quaternion* a, const Quaternion* b);
// out = wa · a + wb · b along the arc from a to b; not normalised.
void QuatSlerp(Quaternion* out, const Quaternion* a, const Quaternion* b, float t);
inline constinit quorl::link::OverrideSlot<decltype(QuatSlerp)> QuatSlerp_override{"QuatSlerp"};
// The quaternion of the matrix's rotation (its axes may be scaled); 0.
std::int32_t MatToQuat(CMtxPtr m, Quaternion* out);
inline constinit quorl::link::OverrideSlot<decltype(MatToQuat)> MatToQuat_override{"MatToQuat"};
// The rotation by angle (radians) about axis; 0, or -1 with out untouched
// for a zero axis.
std::int32_t TKV_QuatLib_8037ECE0(const Vec3* axis, Quaternion* out, float angle);
inline constinit quorl::link::OverrideSlot<decltype(TKV_QuatLib_8037ECE0)> TKV_QuatLib_8037ECE0_override{
    "TKV_QuatLib_8037ECE0"};
