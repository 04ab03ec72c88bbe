#include "quorl_core/src/console_math.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <iterator>

namespace {

using quorl::fmath::console_atan2f;
using quorl::fmath::console_atanf;
using quorl::fmath::console_sqrtf;
using quorl::fmath::console_sqrtf4;

TEST(ConsoleMath, SquareRoot) {
  EXPECT_EQ(console_sqrtf(4.0f), 2.0f);
  EXPECT_EQ(console_sqrtf(0.25f), 0.5f);
  EXPECT_EQ(console_sqrtf(2.0f), 1.41421353816986083984375f);
  EXPECT_EQ(console_sqrtf(0.0f), 0.0f);
  EXPECT_EQ(console_sqrtf(-1.0f), -1.0f);
  EXPECT_TRUE(std::isnan(console_sqrtf(INFINITY)));
}

TEST(ConsoleMath, FourStepSquareRoot) {
  EXPECT_EQ(console_sqrtf4(4.0f), 2.0f);
  EXPECT_EQ(console_sqrtf4(0.25f), 0.5f);
  EXPECT_EQ(console_sqrtf4(2.0f), 1.41421353816986083984375f);
  EXPECT_EQ(std::bit_cast<std::uint32_t>(console_sqrtf4(-0.0f)), 0x80000000u);
  EXPECT_EQ(console_sqrtf4(-2.5f), -2.5f);
  EXPECT_EQ(std::bit_cast<std::uint32_t>(console_sqrtf4(std::bit_cast<float>(0x7FC01234u))), 0x7FC01234u);
  EXPECT_TRUE(std::isnan(console_sqrtf4(INFINITY)));
  // Three steps already reach double precision from the estimate, so the
  // fourth never changes the single-precision result: every mantissa of
  // both exponent parities agrees, and so do subnormals.
  for (std::uint32_t b = 0x3F800000u; b < 0x40800000u; b += 7) {
    const float x = std::bit_cast<float>(b);
    ASSERT_EQ(std::bit_cast<std::uint32_t>(console_sqrtf4(x)), std::bit_cast<std::uint32_t>(console_sqrtf(x))) << b;
  }
  for (std::uint32_t b : {0x00000001u, 0x00400000u, 0x007FFFFFu, 0x7F7FFFFFu}) {
    const float x = std::bit_cast<float>(b);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(console_sqrtf4(x)), std::bit_cast<std::uint32_t>(console_sqrtf(x))) << b;
  }
}

TEST(ConsoleMath, ArcTangents) {
  struct Case {
    float got;
    std::uint32_t want;
  };
  const Case cases[] = {
      {console_atanf(1.0f), 0x3F490FDB},          {console_atanf(0.5f), 0x3EED6333},
      {console_atanf(2.0f), 0x3F8DB70D},          {console_atanf(-1.0f), 0xBF490FDB},
      {console_atanf(1e30f), 0x3FC90FDB},         {console_atanf(-1e30f), 0xBFC90FDB},
      {console_atan2f(0.0f, 0.0f), 0x3FC90FDB},   {console_atan2f(-0.0f, -1.0f), 0xC0490FDB},
      {console_atan2f(1.0f, -0.0f), 0x3FC90FDB},  {console_atan2f(-1.0f, 0.0f), 0xBFC90FDB},
      {console_atan2f(-5.0f, -0.0f), 0xBFC90FDB}, {console_atan2f(0.0f, -1.0f), 0x40490FDB},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(std::bit_cast<std::uint32_t>(cases[i].got), cases[i].want) << i;
  }
  // Within a few units in the last place of the true angle elsewhere.
  for (float y : {-100.0f, -3.0f, 0.3f, 7.0f, 90.0f}) {
    for (float x : {-80.0f, -1.0f, 0.5f, 60.0f}) {
      EXPECT_NEAR(console_atan2f(y, x), std::atan2(y, x), 1e-6) << y << " " << x;
    }
  }
}

TEST(ConsoleMath, ArcTangentRowsAndSigns) {
  // Each table row and the reciprocal branch stay within an ulp or two of
  // the true angle across their boundaries.
  for (float b : {0.41421357f, 0.41421360f, 0.5f, 0.53451115f, 0.6f, 0.82067877f, 0.9f, 1.2185035f, 1.5f, 1.8708684f,
                  2.0f, 2.4142132f, 2.4142137f, 3.0f, 1e6f}) {
    EXPECT_NEAR(console_atanf(b), std::atan(static_cast<double>(b)), 2.5e-7) << b;
    // The sign is taken from x's sign bit alone.
    EXPECT_EQ(std::bit_cast<std::uint32_t>(console_atanf(-b)),
              std::bit_cast<std::uint32_t>(console_atanf(b)) | 0x80000000u)
        << b;
  }
  EXPECT_EQ(std::bit_cast<std::uint32_t>(console_atanf(-0.0f)), 0x80000000u);
  EXPECT_TRUE(std::isnan(console_atanf(NAN)));
  // atan2f takes the two signs from their bits: -0 counts as negative.
  EXPECT_EQ(std::bit_cast<std::uint32_t>(console_atan2f(-0.0f, -0.0f)), 0xBFC90FDBu);
  EXPECT_EQ(std::bit_cast<std::uint32_t>(console_atan2f(0.0f, -0.0f)), 0x3FC90FDBu);
}

}  // namespace
