#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <iterator>

#include "quorl_core/src/console_math.hpp"

namespace {

using namespace quorl::fmath;

std::uint32_t bits(float v) { return std::bit_cast<std::uint32_t>(v); }
float from(std::uint32_t b) { return std::bit_cast<float>(b); }

struct Case {
  const char* what;
  float got;
  std::uint32_t want;
};

void expect_bits(const Case* cases, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    EXPECT_EQ(bits(cases[i].got), cases[i].want) << cases[i].what << std::hex << " got 0x" << bits(cases[i].got);
  }
}

TEST(ConsoleTrig, ReciprocalSquareRootKeepsTheEstimatesError) {
  const Case cases[] = {
      {"rsqrtf(4)", console_rsqrtf(4.0f), 0x3EFFFFFF},
      {"rsqrtf(1)", console_rsqrtf(1.0f), 0x3F7FFFFF},
      {"rsqrtf(2)", console_rsqrtf(2.0f), 0x3F3504F3},
      {"rsqrtf(0)", console_rsqrtf(0.0f), 0x7F800000},
      {"rsqrtf(-0)", console_rsqrtf(-0.0f), 0x7F800000},
      {"rsqrtf(-1)", console_rsqrtf(-1.0f), 0x7FFFFFFF},
      {"rsqrtf(NaN)", console_rsqrtf(from(0x7FC00000)), 0x7FFFFFFF},
  };
  expect_bits(cases, std::size(cases));
}

TEST(ConsoleTrig, SineAndCosineTakeTheConsolesRoundings) {
  const Case cases[] = {
      // The small-argument rules: cosf returns -r itself in quadrant 1, sinf
      // scales r by pi/4.
      {"cosf(0)", console_cosf(0.0f), 0x3F800000},
      {"sinf(0)", console_sinf(0.0f), 0x00000000},
      {"sinf(pi/2)", console_sinf(from(0x3FC90FDB)), 0x3F800000},
      // -r for r = x * 4/pi - 2 through the four reduction steps: r rounds
      // to 5.5655068e-8 on the way (x - 2, then + 0.25x, + 0.0232x, ...).
      {"cosf(pi/2)", console_cosf(from(0x3FC90FDB)), 0xB36F0965},
      {"sinf(1)", console_sinf(1.0f), bits(0.84147102f)},
      {"cosf(1)", console_cosf(1.0f), bits(0.54030234f)},
  };
  expect_bits(cases, std::size(cases));
}

TEST(ConsoleTrig, SineAndCosineFollowTheQuadrants) {
  // Within a few units in the last place of the true values over two turns
  // each side of zero, signs included.
  for (int k = -40; k <= 40; ++k) {
    const float x = static_cast<float>(k) * 0.3f + 0.01f;
    EXPECT_NEAR(console_sinf(x), std::sin(static_cast<double>(x)), 2e-7) << x;
    EXPECT_NEAR(console_cosf(x), std::cos(static_cast<double>(x)), 2e-7) << x;
    EXPECT_NEAR(console_tanf(x), std::tan(static_cast<double>(x)), 1e-6 * (1 + std::pow(std::tan(x), 2))) << x;
  }
  EXPECT_EQ(bits(console_tanf(1.0f)), bits(console_sinf(1.0f) / console_cosf(1.0f)));
}

TEST(ConsoleTrig, ArcSineAndArcCosine) {
  const Case cases[] = {
      {"asinf(1)", console_asinf(1.0f), 0x3FC90FDB},   {"asinf(-1)", console_asinf(-1.0f), 0xBFC90FDB},
      {"asinf(0)", console_asinf(0.0f), 0x00000000},   {"acosf(1)", console_acosf(1.0f), 0x00000000},
      {"acosf(-1)", console_acosf(-1.0f), 0x40490FDB}, {"acosf(0)", console_acosf(0.0f), 0x3FC90FDB},
  };
  expect_bits(cases, std::size(cases));
  EXPECT_TRUE(std::isnan(console_acosf(1.0000001f)));
  EXPECT_TRUE(std::isnan(console_asinf(-1.5f)));
  for (float x : {-0.9f, -0.5f, -0.1f, 0.2f, 0.7f, 0.99f}) {
    EXPECT_NEAR(console_asinf(x), std::asin(static_cast<double>(x)), 4e-7) << x;
    EXPECT_NEAR(console_acosf(x), std::acos(static_cast<double>(x)), 4e-7) << x;
  }
}

}  // namespace
