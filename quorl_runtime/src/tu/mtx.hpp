#pragma once
// The runtime's matrix library under the console library's names: joint
// world matrices, scale compensation, constraints, inverse kinematics and
// normal matrices are built with these. Each operation first runs its
// override slot when one is installed; otherwise the console-exact body of
// quorl_core's matrix module runs. Inputs are copied first, so an output may
// be the storage of an input.
//
// The three graphics matrix loads sit here too: they hand the matrix to the
// graphics command API through its slots.
#include <cstdint>

#include "quorl_core/src/link/slot.hpp"
#include "quorl_core/src/mtx.hpp"
#include "quorl_types/gen/records_common.hpp"

// The console's matrix and vector types: 3 x 4 and 4 x 4 row-major f32
// (passed as pointers to their rows), three f32, four f32 (x, y, z, w). The
// vectors are the records' own, so joints pass their fields straight in.
using Mtx = quorl::mtx::Mtx;
using Mtx44 = quorl::mtx::Mtx44;
using MtxPtr = quorl::mtx::MtxPtr;
using CMtxPtr = quorl::mtx::CMtxPtr;
using Vec3 = quorl_types::gen::Vec3;
using Quaternion = quorl_types::gen::Quaternion;

// A matrix that a record keeps as twelve (or sixteen) floats in a row, seen
// as its rows.
inline MtxPtr mtx_rows(float* m) { return reinterpret_cast<MtxPtr>(m); }
inline CMtxPtr mtx_rows(const float* m) { return reinterpret_cast<CMtxPtr>(m); }

// out = m⁻¹; the identity when |det| < 1e-10.
void TKV_MtxInverse(CMtxPtr m, MtxPtr out);
inline constinit quorl::link::OverrideSlot<decltype(TKV_MtxInverse)> TKV_MtxInverse_override{"TKV_MtxInverse"};
// The same on one matrix in place.
void TKV_MtxInverseInPlace(MtxPtr m);
inline constinit quorl::link::OverrideSlot<decltype(TKV_MtxInverseInPlace)> TKV_MtxInverseInPlace_override{
    "TKV_MtxInverseInPlace"};
// out = a⁻¹ · b (b in a's frame); b when a is singular.
void TKV_MtxInverseConcat(CMtxPtr a, CMtxPtr b, MtxPtr out);
inline constinit quorl::link::OverrideSlot<decltype(TKV_MtxInverseConcat)> TKV_MtxInverseConcat_override{
    "TKV_MtxInverseConcat"};
// The normal matrix: transposed inverse of the 3 x 3 part, translation 0;
// m itself when m is singular.
void TKV_MtxInverseTranspose(CMtxPtr m, MtxPtr out);
inline constinit quorl::link::OverrideSlot<decltype(TKV_MtxInverseTranspose)> TKV_MtxInverseTranspose_override{
    "TKV_MtxInverseTranspose"};
// The rotation angles (x, y, z) of m.
void TKV_MtxGetRotation(CMtxPtr m, Vec3* out);
inline constinit quorl::link::OverrideSlot<decltype(TKV_MtxGetRotation)> TKV_MtxGetRotation_override{
    "TKV_MtxGetRotation"};
// out = Rz · Ry · Rx of the angles, translation 0.
void TKV_MkRotationMtx(const Vec3* angles, MtxPtr out);
inline constinit quorl::link::OverrideSlot<decltype(TKV_MkRotationMtx)> TKV_MkRotationMtx_override{"TKV_MkRotationMtx"};
// out = T · P⁻¹ · R · P · S; parent_scale (P) may be null.
void TKV_MtxSRT(MtxPtr out, const Vec3* scale, const Vec3* rotate, const Vec3* translate, const Vec3* parent_scale);
inline constinit quorl::link::OverrideSlot<decltype(TKV_MtxSRT)> TKV_MtxSRT_override{"TKV_MtxSRT"};
// The same with a quaternion rotation.
void TKV_MtxSRTQuat(MtxPtr out, const Vec3* scale, const Quaternion* rotate, const Vec3* translate,
                    const Vec3* parent_scale);
inline constinit quorl::link::OverrideSlot<decltype(TKV_MtxSRTQuat)> TKV_MtxSRTQuat_override{"TKV_MtxSRTQuat"};
// The scale along m's three columns, all negated when m mirrors space.
void TKV_MtxGetScale(CMtxPtr m, Vec3* out);
inline constinit quorl::link::OverrideSlot<decltype(TKV_MtxGetScale)> TKV_MtxGetScale_override{"TKV_MtxGetScale"};
// out = src + m · k, element by element.
void TKV_MtxScaledAdd(CMtxPtr m, CMtxPtr src, MtxPtr out, float k);
inline constinit quorl::link::OverrideSlot<decltype(TKV_MtxScaledAdd)> TKV_MtxScaledAdd_override{"TKV_MtxScaledAdd"};

// Matrix loads into the graphics matrix memory: (matrix, slot id) and, for
// texture matrices, the type (0: 3 x 4, 1: 2 x 4).
void GXLoadPosMtxImm(CMtxPtr m, std::uint32_t id);
void GXLoadNrmMtxImm(CMtxPtr m, std::uint32_t id);
void GXLoadTexMtxImm(CMtxPtr m, std::uint32_t id, std::uint32_t type);
