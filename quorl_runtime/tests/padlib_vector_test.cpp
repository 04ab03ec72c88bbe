// The controller unit's copies of the vector helpers answer bit for bit as
// the vector unit's originals.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>

#include "quorl_runtime/src/tu/lbvector.hpp"
#include "quorl_runtime/src/tu/padlib.hpp"

namespace {

std::uint32_t bits(float v) { return std::bit_cast<std::uint32_t>(v); }

void expect_same(const Vec3& a, const Vec3& b) {
  EXPECT_EQ(bits(a.x), bits(b.x));
  EXPECT_EQ(bits(a.y), bits(b.y));
  EXPECT_EQ(bits(a.z), bits(b.z));
}

const Vec3 kVectors[] = {{1, 0, 0},     {0, 1, 0},     {3, -4, 12}, {0.25f, 7.5f, -2},
                         {1e-6f, 0, 0}, {0, 1e-6f, 0}, {0, 0, 0},   {-3.5f, 0.125f, 9}};

TEST(ControllerVectors, CopiesMatchTheOriginals) {
  for (const Vec3& a : kVectors) {
    for (const Vec3& b : kVectors) {
      EXPECT_EQ(bits(lbVector_AngleDup(&a, &b)), bits(lbVector_Angle(&a, &b)));
      EXPECT_EQ(bits(lbVector_AngleXYDup(&a, &b)), bits(lbVector_AngleXY(&a, &b)));
      Vec3 c1, c2;
      lbVector_CrossprodNormalizedDup(&a, &b, &c1);
      lbVector_CrossprodNormalized(&a, &b, &c2);
      expect_same(c1, c2);
    }
    Vec3 n1 = a, n2 = a;
    EXPECT_EQ(bits(lbVector_NormalizeDup(&n1)), bits(lbVector_Normalize(&n2)));
    expect_same(n1, n2);
    for (float angle : {0.0f, 1.5707964f, 7.0f, -2.5f, 20.0f}) {
      const Vec3 axes[] = {{1, 0, 0}, {0, 0.6f, 0.8f}, {-1, 0, 0}, {0.48f, 0.6f, 0.64f}};
      for (const Vec3& axis : axes) {
        Vec3 r1 = a, r2 = a;
        lbVector_RotateAxisAngleDup(&r1, &axis, angle);
        lbVector_RotateAxisAngle(&r2, &axis, angle);
        expect_same(r1, r2);
      }
    }
  }
}

TEST(ControllerVectors, Lengths) {
  const struct {
    Vec3 v;
    float len, len_xy;
  } cases[] = {
      {{3, 4, 12}, 13.0f, 5.0f}, {{0, 0, -2}, 2.0f, 0.0f}, {{0, 0, 0}, 0.0f, 0.0f}, {{-6, 8, 0}, 10.0f, 10.0f}};
  for (const auto& c : cases) {
    EXPECT_FLOAT_EQ(lbVector_Length(&c.v), c.len);
    EXPECT_FLOAT_EQ(lbVector_LengthXY(&c.v), c.len_xy);
  }
}

TEST(ControllerVectors, EdgeCases) {
  const Vec3 a{1e-6f, 0, 0}, b{0, 1e-6f, 0};
  EXPECT_EQ(lbVector_AngleDup(&a, &b), 0.0f) << "product of lengths 1e-12";
  const Vec3 x{1, 0, 0}, y{0, 1, 0};
  EXPECT_NEAR(lbVector_AngleDup(&x, &y), 1.5707964f, 1e-6f);
  Vec3 zero{0, 0, 0};
  EXPECT_EQ(lbVector_NormalizeDup(&zero), 0.0f);
  Vec3 out;
  lbVector_CrossprodNormalizedDup(&x, &x, &out);
  EXPECT_EQ(out.x, 0.0f);
  EXPECT_EQ(out.y, 0.0f);
  EXPECT_EQ(out.z, 0.0f);
  // About z by a quarter turn: the polynomial's 1.0039 and 0.0160.
  Vec3 v{1, 0, 0};
  const Vec3 z{0, 0, 1};
  lbVector_RotateAxisAngleDup(&v, &z, 1.5707964f);
  EXPECT_NEAR(v.y, 1.0039f, 1e-3f);
}

}  // namespace
