#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "quorl_runtime/src/tu/spline.hpp"

namespace {

using quorl_types::gen::Vec;
using quorl_types::gen::Vec3;

// A spline record over the given points, padded to the 3n + 4 points a
// record of n points carries.
struct Curve {
  std::vector<Vec> cv;
  TKV_Spline spline{};
  Curve(std::uint8_t type, std::vector<Vec> points, float tension = 0.0f) : cv(std::move(points)) {
    const std::size_t n = cv.size();
    cv.resize(3 * n + 4, Vec{100, 100, 100});
    spline.type = type;
    spline.numcv = static_cast<std::int16_t>(n);
    spline.tension = tension;
    spline.cv = cv.data();
  }
};

void expect_vec(const Vec3& v, float x, float y, float z, const char* what, float tol = 0.0f) {
  EXPECT_NEAR(v.x, x, tol) << what;
  EXPECT_NEAR(v.y, y, tol) << what;
  EXPECT_NEAR(v.z, z, tol) << what;
}

TEST(splGetSplineTangent, LinearSegments) {
  Curve c(0, {{0, 0, 0}, {1, 0, 0}, {1, 2, 0}});
  Vec3 out{};
  splGetSplineTangent(&out, &c.spline, 0.25f);
  expect_vec(out, 1, 0, 0, "t 0.25");
  splGetSplineTangent(&out, &c.spline, 0.75f);
  expect_vec(out, 0, 2, 0, "t 0.75");
  out = {};
  splGetSplineTangent(&out, &c.spline, 1.0f);
  expect_vec(out, 0, 2, 0, "t 1: the last segment");
}

TEST(splGetSplineTangent, OutsideTheRangeOrOfAnotherKindWritesNothing) {
  Curve c(0, {{0, 0, 0}, {1, 0, 0}, {1, 2, 0}});
  for (float t : {-0.01f, 1.01f, NAN}) {
    Vec3 out{7, 8, 9};
    splGetSplineTangent(&out, &c.spline, t);
    expect_vec(out, 7, 8, 9, "t outside");
  }
  c.spline.type = 4;
  Vec3 out{7, 8, 9};
  splGetSplineTangent(&out, &c.spline, 0.5f);
  expect_vec(out, 7, 8, 9, "kind 4");
  // One point: at t = 1 the linear kind would read before the array.
  Curve one(0, {{1, 1, 1}});
  splGetSplineTangent(&out, &one.spline, 1.0f);
  expect_vec(out, 7, 8, 9, "one point");
}

TEST(splGetSplineTangent, SegmentsOfTheCurveKinds) {
  const std::vector<Vec> p = {{0, 0, 0}, {1, 2, 0}, {3, 3, 1}, {4, 0, 2}, {6, 1, 2}, {7, 5, 3}, {9, 4, 4}};
  // Bezier: three points per segment; the ends give 3 (P1 - P0) and
  // 3 (P3 - P2).
  Curve bezier(1, p);
  bezier.spline.numcv = 3;
  Vec3 out{};
  splGetSplineTangent(&out, &bezier.spline, 0.0f);
  expect_vec(out, 3, 6, 0, "Bezier u 0");
  splGetBezierTangent(&out, &p[0], 1.0f);
  expect_vec(out, 3, -9, 3, "Bezier u 1");
  // t = 0.75 of two segments: the second, at u = 0.5.
  splGetSplineTangent(&out, &bezier.spline, 0.75f);
  Vec3 second{};
  splGetBezierTangent(&second, &p[3], 0.5f);
  expect_vec(out, second.x, second.y, second.z, "second Bezier segment");
  // The mid-segment derivative of the cubic: 0.75 (P3 + P2 - P1 - P0).
  expect_vec(second, 0.75f * (9 + 7 - 6 - 4), 0.75f * (4 + 5 - 1 - 0), 0.75f * (4 + 3 - 2 - 2), "Bezier u 0.5", 1e-6f);

  // Cardinal of tension 0.5 at u = 0: 0.5 (P2 - P0).
  Curve cardinal(3, p, 0.5f);
  splGetSplineTangent(&out, &cardinal.spline, 0.0f);
  expect_vec(out, 1.5f, 1.5f, 0.5f, "cardinal u 0");
  splGetCardinalTangent(&out, &p[0], 0.5f, 1.0f);
  expect_vec(out, 0.5f * (4 - 1), 0.5f * (0 - 2), 0.5f * (2 - 0), "cardinal u 1", 1e-6f);

  // B-spline: 0.5 (P2 - P0) at u = 0, 0.5 (P3 - P1) at u = 1.
  Curve bspline(2, p);
  splGetSplineTangent(&out, &bspline.spline, 0.0f);
  expect_vec(out, 1.5f, 1.5f, 0.5f, "B-spline u 0");
  splGetBSplineTangent(&out, &p[0], 1.0f);
  expect_vec(out, 1.5f, -1.0f, 1.0f, "B-spline u 1", 1e-6f);
}

TEST(splGetSplineTangent, OverrideRunsInstead) {
  Curve c(0, {{0, 0, 0}, {1, 0, 0}});
  splGetSplineTangent_override.fn = [](Vec3* out, const TKV_Spline*, float) { *out = {5, 5, 5}; };
  Vec3 out{};
  splGetSplineTangent(&out, &c.spline, 0.5f);
  splGetSplineTangent_override.fn = nullptr;
  expect_vec(out, 5, 5, 5, "override");
}

}  // namespace
