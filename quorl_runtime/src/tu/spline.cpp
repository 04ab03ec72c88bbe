#include "quorl_runtime/src/tu/spline.hpp"

#include <algorithm>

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
