#pragma once
// Spline sampling for path animation: a point of a joint's spline at a
// parameter or at an arc length. The evaluator itself belongs to the display
// pipeline and is reached through slots, handed views of the spline's arrays.
#include <array>
#include <cstdint>
#include <span>

#include "quorl_core/src/link/slot.hpp"
#include "quorl_link_abi/src/game_link.hpp"
#include "quorl_types/gen/records_common.hpp"
#include "quorl_types/gen/records_model.hpp"

using quorl_types::gen::TKV_Spline;

// What the evaluator is handed: the spline's fields with array lengths
// derived from numcv (n = numcv, at least 1): 3n + 4 control points, n + 1
// segment lengths and polynomials; an absent array is empty.
struct TKV_SplineView {
  std::uint8_t type;
  std::int16_t numcv;
  float tension;
  std::span<const quorl_types::gen::Vec> cv;
  float totalLength;
  std::span<const float> segLength;
  std::span<const std::array<float, 5>> segPoly;
};

TKV_SplineView splView(const TKV_Spline* spline);
void splGetSplinePoint(float* out, const TKV_Spline* spline, float t);
void splArcLengthPoint(float* out, const TKV_Spline* spline, float s);

// The derivative of the spline's current segment at t in [0, 1] by the
// segment's own parameter; out is left alone for any other t, an unknown
// kind, or a segment whose points lie outside the spline's array.
void splGetSplineTangent(quorl_types::gen::Vec3* out, const TKV_Spline* spline, float t);
QUORL_OVERRIDE_SLOT(splGetSplineTangent);
// One segment of four consecutive points p[0..3].
void splGetBezierTangent(quorl_types::gen::Vec3* out, const quorl_types::gen::Vec* p, float u);
QUORL_OVERRIDE_SLOT(splGetBezierTangent);
void splGetBSplineTangent(quorl_types::gen::Vec3* out, const quorl_types::gen::Vec* p, float u);
QUORL_OVERRIDE_SLOT(splGetBSplineTangent);
void splGetCardinalTangent(quorl_types::gen::Vec3* out, const quorl_types::gen::Vec* p, float tension, float u);
QUORL_OVERRIDE_SLOT(splGetCardinalTangent);

namespace spline {
// The display pipeline's evaluator: writes the point at parameter t and
// answers true, or answers false when it yields none.
QUORL_IMPORT_SLOT(splGetSplinePoint, bool(const TKV_SplineView& spline, float t, float* out));
// The parameter of an arc length.
QUORL_IMPORT_SLOT(splArcLengthGetParameter, float(const TKV_SplineView& spline, float s));
}  // namespace spline
