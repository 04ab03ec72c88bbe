#include "quorl_core/src/vecmath.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>

#include "quorl_core/src/console_math.hpp"

namespace {

using namespace quorl::mtx;

std::uint32_t bits(float v) { return std::bit_cast<std::uint32_t>(v); }

TEST(FastSine, ThePolynomialAndItsOneWrap) {
  // The cosine of 0 is the polynomial at pi/2.
  EXPECT_EQ(fast_cos(0.0f), 1.0038978f);
  EXPECT_EQ(fast_sin(0.0f), 0.0f);
  // 4 is wrapped once to 4 - 2pi; 10 only to 3.72, where the polynomial is
  // far from the sine.
  EXPECT_EQ(bits(fast_sin(4.0f)), bits(fast_sin(static_cast<float>(4.0 - 2 * 3.141592653589793))));
  const double ten = static_cast<float>(10.0 - 2 * 3.141592653589793);
  const double poly = 0.98786199 * ten - 0.155271 * std::pow(ten, 3) + 0.005643 * std::pow(ten, 5);
  EXPECT_NEAR(fast_sin(10.0f), poly, 1e-5);
  EXPECT_NEAR(fast_sin(10.0f), -0.298, 1e-3);
  EXPECT_NEAR(fast_sin(-10.0f), -poly, 1e-5);
  // Close to the sine inside the turn.
  for (float t : {-3.0f, -1.0f, -0.2f, 0.5f, 1.2f, 2.9f}) EXPECT_NEAR(fast_sin(t), std::sin(t), 0.017f) << t;
}

TEST(VectorHelpers, Normalize) {
  Vec3 zero{0, 0, 0};
  EXPECT_EQ(normalize_len(zero), 0.0f);
  EXPECT_EQ(zero.x, 0.0f);
  Vec3 v{3, 0, 4};
  EXPECT_NEAR(normalize_len(v), 5.0f, 1e-6f);
  EXPECT_NEAR(v.x, 0.6f, 1e-6f);
  EXPECT_EQ(v.y, 0.0f);
  EXPECT_NEAR(v.z, 0.8f, 1e-6f);
  Vec3 w{3, 4, 9};
  EXPECT_NEAR(normalize_xy(w), 5.0f, 1e-6f);
  EXPECT_NEAR(w.x, 0.6f, 1e-6f);
  EXPECT_EQ(w.z, 9.0f);
  Vec3 flat{0, 0, 9};
  EXPECT_EQ(normalize_xy(flat), 0.0f);
  EXPECT_EQ(flat.z, 9.0f);
}

TEST(VectorHelpers, LengthInThePlane) {
  const struct {
    Vec3 v;
    float want;
  } cases[] = {{{3, 4, 100}, 5.0f}, {{0, 0, 7}, 0.0f}, {{-6, 8, 0}, 10.0f}, {{1, 1, 1}, 1.41421354f}};
  for (const auto& c : cases) {
    EXPECT_EQ(len_xy(c.v), quorl::fmath::console_sqrtf(c.v.x * c.v.x + c.v.y * c.v.y));
    EXPECT_NEAR(len_xy(c.v), c.want, 1e-6f);
  }
}

TEST(VectorHelpers, Angles) {
  const float half_pi = std::bit_cast<float>(0x3FC90FDBu);
  EXPECT_EQ(angle({0, 0, 0}, {1, 2, 3}), 0.0f);
  // Lengths 1e-6 each: the product is under the guard.
  EXPECT_EQ(angle({1e-6f, 0, 0}, {0, 1e-6f, 0}), 0.0f);
  EXPECT_EQ(bits(angle({1, 0, 0}, {0, 0, 2})), bits(half_pi));
  // Opposite vectors: a rounded cosine below -1 is clamped, never a NaN.
  for (float k : {0.1f, 0.3f, 0.7f, 1.3f, 3.7f}) {
    const float a = angle({k, 2 * k, 3 * k}, {-k, -2 * k, -3 * k});
    EXPECT_NEAR(a, 3.14159265f, 1e-3f) << k;
  }
  EXPECT_EQ(bits(angle_xy({1, 0, 5}, {0, 1, -3})), bits(half_pi));
  EXPECT_EQ(angle_xy({0, 0, 5}, {0, 1, -3}), 0.0f);
  EXPECT_NEAR(cos_angle_xy({1, 1, 7}, {1, 0, -2}), 0.70710678f, 1e-6f);
  EXPECT_FALSE(std::isfinite(cos_angle_xy({0, 0, 1}, {1, 0, 0})));
}

TEST(VectorHelpers, CrossProductNormalised) {
  const Vec3 c = cross_normalized({2, 0, 0}, {0, 3, 0});
  EXPECT_EQ(c.x, 0.0f);
  EXPECT_EQ(c.y, 0.0f);
  EXPECT_NEAR(c.z, 1.0f, 1e-7f);
  const Vec3 parallel = cross_normalized({1, 2, 3}, {2, 4, 6});
  EXPECT_EQ(parallel.x, 0.0f);
  EXPECT_EQ(parallel.y, 0.0f);
  EXPECT_EQ(parallel.z, 0.0f);
}

TEST(VectorHelpers, ProjectOnLine) {
  Vec3 out;
  EXPECT_NEAR(project_on_line({1, 1, 1}, {1, 1, 1}, {1, 4, 5}, out), 5.0f, 1e-6f);
  EXPECT_EQ(out.x, 1.0f);
  EXPECT_EQ(out.y, 1.0f);
  EXPECT_EQ(out.z, 1.0f);
  // Unclamped: beyond p1.
  EXPECT_NEAR(project_on_line({0, 0, 0}, {1, 0, 0}, {3, 4, 0}, out), 4.0f, 1e-6f);
  EXPECT_EQ(out.x, 3.0f);
  EXPECT_EQ(out.y, 0.0f);
}

TEST(VectorHelpers, QuadraticPoint) {
  const Vec3 p[3] = {{1, 2, 3}, {2, 5, 1}, {4, -1, 0}};
  struct Case {
    float t;
    Vec3 want;
  } cases[] = {{2.0f, p[2]}, {1.0f, p[2]}, {-1.0f, p[0]}, {0.0f, p[0]}, {0.5f, p[1]}};
  for (const Case& c : cases) {
    const Vec3 got = quadratic_point(p, c.t);
    EXPECT_EQ(got.x, c.want.x) << c.t;
    EXPECT_EQ(got.y, c.want.y) << c.t;
    EXPECT_EQ(got.z, c.want.z) << c.t;
  }
}

TEST(VectorHelpers, RotateAxisAngle) {
  // A zero axis: x and z become 0, y is scaled by the fast cosine.
  Vec3 v{1, 2, 3};
  rotate_axis_angle(v, {0, 0, 0}, 0.3f);
  EXPECT_EQ(v.x, 0.0f);
  EXPECT_EQ(bits(v.y), bits(2.0f * fast_cos(0.3f)));
  EXPECT_EQ(v.z, 0.0f);
  // A turn by 0 lengthens what is across the axis by the fast cosine of 0.
  Vec3 w{1, 0, 5};
  rotate_axis_angle(w, {0, 0, 1}, 0.0f);
  EXPECT_NEAR(w.x, 1.0038978f, 1e-6f);
  EXPECT_NEAR(w.y, 0.0f, 1e-6f);
  EXPECT_NEAR(w.z, 5.0f, 1e-5f);
  // A quarter turn about z. The single pi/2 plus pi/2 lands just past pi,
  // so the fast cosine is the polynomial at -pi: -0.016.
  Vec3 q{1, 0, 0};
  rotate_axis_angle(q, {0, 0, 1}, std::bit_cast<float>(0x3FC90FDBu));
  EXPECT_NEAR(q.x, -0.016f, 1e-3f);
  EXPECT_NEAR(q.y, 1.0039f, 1e-4f);
  // Right-handed about a tilted axis: (1, 0, 0) about y by pi/2 goes to -z.
  Vec3 r{1, 0, 0};
  rotate_axis_angle(r, {0, 1, 0}, std::bit_cast<float>(0x3FC90FDBu));
  EXPECT_NEAR(r.x, -0.016f, 1e-3f);
  EXPECT_NEAR(r.z, -1.0039f, 1e-4f);
}

TEST(VectorHelpers, RotateAxisFast) {
  const float quarter = std::bit_cast<float>(0x3FC90FDBu);
  Vec3 v{1, 0, 0};
  rotate_axis_fast(v, 4, quarter);
  EXPECT_NEAR(v.x, -0.0160f, 1e-4f);
  EXPECT_NEAR(v.y, 1.0039f, 1e-4f);
  EXPECT_EQ(v.z, 0.0f);
  Vec3 about_x{0, 1, 0};
  rotate_axis_fast(about_x, 1, quarter);
  EXPECT_NEAR(about_x.z, 1.0039f, 1e-4f);
  Vec3 about_y{0, 0, 1};
  rotate_axis_fast(about_y, 2, quarter);
  EXPECT_NEAR(about_y.x, 1.0039f, 1e-4f);
  for (int code : {0, 3, 8}) {
    Vec3 z{1, 2, 3};
    rotate_axis_fast(z, code, 0.5f);
    EXPECT_EQ(z.x, 0.0f) << code;
    EXPECT_EQ(z.y, 0.0f) << code;
    EXPECT_EQ(z.z, 0.0f) << code;
  }
}

TEST(VectorHelpers, EulerMatrixAndBackToAngles) {
  Mtx m;
  euler_matrix(m, {0, 0, 0});
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(m[i][i], 1.0078107f) << i;
    EXPECT_EQ(m[i][3], 0.0f);
  }
  EXPECT_EQ(m[0][1], 0.0f);
  EXPECT_EQ(m[2][0], -0.0f);
  // Near the true Rz · Ry · Rx (the polynomial is within a percent), and
  // the angles of its columns come back.
  const Vec3 angles{0.3f, -0.4f, 1.1f};
  euler_matrix(m, angles);
  Mtx exact;
  rotation(exact, angles);
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(m[r][c], exact[r][c], 0.02f) << r << c;
  }
  const Vec3 x{exact[0][0], exact[1][0], exact[2][0]};
  const Vec3 y{exact[0][1], exact[1][1], exact[2][1]};
  const Vec3 z{exact[0][2], exact[1][2], exact[2][2]};
  const Vec3 back = euler_from_onb(z, x, y);
  EXPECT_NEAR(back.x, 0.3f, 1e-5f);
  EXPECT_NEAR(back.y, -0.4f, 1e-5f);
  EXPECT_NEAR(back.z, 1.1f, 1e-5f);
  const Vec3 partial = euler_from_partial_onb(z, y);
  EXPECT_NEAR(partial.x, 0.3f, 1e-5f);
  EXPECT_NEAR(partial.y, -0.4f, 1e-5f);
  EXPECT_NEAR(partial.z, 1.1f, 1e-5f);
}

TEST(VectorHelpers, EulerAnglesOfALockedBasis) {
  const Vec3 down = euler_from_onb({5, 6, 7}, {0, 0, -1}, {0, 1, 0});
  EXPECT_EQ(bits(down.y), 0x3FC90FDBu);
  EXPECT_EQ(down.z, 0.0f);
  EXPECT_EQ(down.x, 0.0f);
  const Vec3 up = euler_from_onb({5, 6, 7}, {0, 0, 1}, {1, 0, 0});
  EXPECT_EQ(bits(up.y), 0xBFC90FDBu);
  EXPECT_EQ(bits(up.x), bits(quorl::fmath::console_atan2f(-1.0f, 0.0f)));
  EXPECT_EQ(up.z, 0.0f);
}

TEST(ConsoleSqrt, FourStepsAndThree) {
  EXPECT_EQ(quorl::fmath::console_sqrtf4(4.0f), 2.0f);
  EXPECT_EQ(quorl::fmath::console_sqrtf4(0.0f), 0.0f);
  EXPECT_EQ(quorl::fmath::console_sqrtf4(-4.0f), -4.0f);
  for (float x : {2.0f, 3.0f, 0.01f, 12345.0f}) {
    EXPECT_NEAR(quorl::fmath::console_sqrtf4(x), std::sqrt(x), std::sqrt(x) * 1.2e-7f) << x;
  }
}

}  // namespace
