#include "quorl_runtime/src/tu/spline.hpp"

#include <algorithm>

#include "quorl_core/src/fmath.hpp"
#include "quorl_core/src/vecmath.hpp"

TKV_SplineView splView(const TKV_Spline* spline) {
  std::size_t n = static_cast<std::size_t>(std::max<std::int32_t>(spline->numcv, 1));
  TKV_SplineView view{spline->type, spline->numcv, spline->tension, {}, spline->totalLength, {}, {}};
  if (spline->cv != nullptr) view.cv = {spline->cv, 3 * n + 4};
  if (spline->segLength != nullptr) view.segLength = {spline->segLength, n + 1};
  if (spline->segPoly != nullptr) view.segPoly = {spline->segPoly, n + 1};
  return view;
}

void splGetSplinePoint(float* out, const TKV_Spline* spline, float t) {
  float point[3];
  if (spline::splGetSplinePoint(splView(spline), t, point)) std::copy(point, point + 3, out);
}

void splArcLengthPoint(float* out, const TKV_Spline* spline, float s) {
  TKV_SplineView view = splView(spline);
  float t = spline::splArcLengthGetParameter(view, s);
  float point[3];
  if (spline::splGetSplinePoint(view, t, point)) std::copy(point, point + 3, out);
}

namespace {

namespace mtx = quorl::mtx;
using quorl_types::gen::Vec;

struct Segment {
  mtx::Vec3 p[4];
};

Segment segment_of(const Vec* p) { return {{p[0], p[1], p[2], p[3]}}; }

}  // namespace

void splGetBezierTangent(quorl_types::gen::Vec3* out, const Vec* p, float u) {
  QUORL_OVERRIDE(splGetBezierTangent, out, p, u);
  *out = mtx::bezier_tangent(segment_of(p).p, u);
}

void splGetBSplineTangent(quorl_types::gen::Vec3* out, const Vec* p, float u) {
  QUORL_OVERRIDE(splGetBSplineTangent, out, p, u);
  *out = mtx::bspline_tangent(segment_of(p).p, u);
}

void splGetCardinalTangent(quorl_types::gen::Vec3* out, const Vec* p, float tension, float u) {
  QUORL_OVERRIDE(splGetCardinalTangent, out, p, tension, u);
  *out = mtx::cardinal_tangent(segment_of(p).p, tension, u);
}

void splGetSplineTangent(quorl_types::gen::Vec3* out, const TKV_Spline* spline, float t) {
  QUORL_OVERRIDE(splGetSplineTangent, out, spline, t);
  if (!(t >= 0.0f && t <= 1.0f)) return;
  const TKV_SplineView view = splView(spline);
  const float c = static_cast<float>(view.numcv - 1) * t;
  const auto seg = static_cast<std::int16_t>(quorl::fmath::to_s32(c));
  const float u = c - static_cast<float>(seg);
  // The points a segment reads, checked against the array.
  auto points = [&](std::int64_t first, std::int64_t count) -> const Vec* {
    if (first < 0 || first + count > static_cast<std::int64_t>(view.cv.size())) return nullptr;
    return view.cv.data() + first;
  };
  switch (view.type) {
    case 0: {
      const std::int64_t i = t == 1.0f ? seg - 1 : seg;
      const Vec* p = points(i, 2);
      if (p == nullptr) return;
      *out = {p[1].x - p[0].x, p[1].y - p[0].y, p[1].z - p[0].z};
      return;
    }
    case 1:
      if (const Vec* p = points(3 * static_cast<std::int64_t>(seg), 4)) splGetBezierTangent(out, p, u);
      return;
    case 2:
      if (const Vec* p = points(seg, 4)) splGetBSplineTangent(out, p, u);
      return;
    case 3:
      if (const Vec* p = points(seg, 4)) splGetCardinalTangent(out, p, view.tension, u);
      return;
    default: return;
  }
}
