#include "quorl_runtime/src/tu/quatlib.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>

#include "quorl_core/src/console_math.hpp"
#include "quorl_runtime/src/tu/mtxvec.hpp"

namespace {

std::uint32_t bits(float v) { return std::bit_cast<std::uint32_t>(v); }

TEST(TKV_QuatLib_8037ECE0, AxisAndAngle) {
  const float pi = std::bit_cast<float>(0x40490FDBu);
  Vec3 axis{0, 0, 2};
  Quaternion q{9, 9, 9, 9};
  EXPECT_EQ(TKV_QuatLib_8037ECE0(&axis, &q, pi), 0);
  EXPECT_EQ(q.x, 0.0f);
  EXPECT_EQ(q.y, 0.0f);
  EXPECT_EQ(q.z, 1.0f);
  EXPECT_EQ(bits(q.w), bits(quorl::fmath::console_cosf(pi * 0.5f)));
  // The axis is normalised: any length gives the same rotation.
  Vec3 tilted{3, 0, 4};
  EXPECT_EQ(TKV_QuatLib_8037ECE0(&tilted, &q, 1.0f), 0);
  EXPECT_NEAR(q.x, 0.6f * std::sin(0.5f), 1e-6f);
  EXPECT_NEAR(q.z, 0.8f * std::sin(0.5f), 1e-6f);
  EXPECT_NEAR(q.w, std::cos(0.5f), 1e-6f);

  Vec3 zero{0, 0, 0};
  q = {9, 9, 9, 9};
  EXPECT_EQ(TKV_QuatLib_8037ECE0(&zero, &q, 1.0f), -1);
  EXPECT_EQ(q.x, 9.0f);
  EXPECT_EQ(q.w, 9.0f);
  // Below the smallest normal float: still no axis.
  Vec3 tiny{1e-30f, 0, 0};
  EXPECT_EQ(TKV_QuatLib_8037ECE0(&tiny, &q, 1.0f), -1);
}

TEST(MatToQuat, EachLeadingComponent) {
  struct Case {
    const char* what;
    Mtx m;
    Quaternion want;
  } cases[] = {
      {"identity", {{1, 0, 0, 5}, {0, 1, 0, 6}, {0, 0, 1, 7}}, {0, 0, 0, 1}},
      {"half turn about x", {{1, 0, 0, 0}, {0, -1, 0, 0}, {0, 0, -1, 0}}, {1, 0, 0, 0}},
      {"half turn about y", {{-1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, -1, 0}}, {0, 1, 0, 0}},
      {"half turn about z", {{-1, 0, 0, 0}, {0, -1, 0, 0}, {0, 0, 1, 0}}, {0, 0, 1, 0}},
  };
  for (const Case& c : cases) {
    Quaternion q{};
    EXPECT_EQ(MatToQuat(c.m, &q), 0);
    EXPECT_NEAR(q.x, c.want.x, 1e-6f) << c.what;
    EXPECT_NEAR(q.y, c.want.y, 1e-6f) << c.what;
    EXPECT_NEAR(q.z, c.want.z, 1e-6f) << c.what;
    EXPECT_NEAR(q.w, c.want.w, 1e-6f) << c.what;
  }
  // Scaled axes do not change the rotation: 0.5 about z, scaled by 3, 2, 5.
  const float c5 = std::cos(0.5f);
  const float s5 = std::sin(0.5f);
  const Mtx scaled = {{3 * c5, -2 * s5, 0, 0}, {3 * s5, 2 * c5, 0, 0}, {0, 0, 5, 0}};
  Quaternion q{};
  MatToQuat(scaled, &q);
  EXPECT_NEAR(q.z, std::sin(0.25f), 1e-6f);
  EXPECT_NEAR(q.w, std::cos(0.25f), 1e-6f);
  // And back to angles through the Euler conversion.
  Quaternion e{};
  const Vec3 angles{0.3f, -0.2f, 0.9f};
  EulerToQuat(&e, &angles);
  Mtx r;
  PSMTXQuat(r, &e);
  MatToQuat(r, &q);
  EXPECT_NEAR(q.x, e.x, 1e-5f);
  EXPECT_NEAR(q.y, e.y, 1e-5f);
  EXPECT_NEAR(q.z, e.z, 1e-5f);
  EXPECT_NEAR(q.w, e.w, 1e-5f);
}

TEST(MTXPerspective, QuarterTurnField) {
  Mtx44 m;
  MTXPerspective(m, 90.0f, 1.0f, 1.0f, 3.0f);
  EXPECT_NEAR(m[0][0], 1.0f, 2e-7f);
  EXPECT_EQ(m[0][0], m[1][1]);
  EXPECT_EQ(m[2][2], -0.5f);
  EXPECT_EQ(m[2][3], -1.5f);
  EXPECT_EQ(m[3][2], -1.0f);
  EXPECT_EQ(m[3][3], 0.0f);
}

}  // namespace
