#include "quorl_core/src/fmath.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

namespace {

using quorl::fmath::fres;
using quorl::fmath::fres_bits;
using quorl::fmath::frsqrte;
using quorl::fmath::frsqrte_bits;
using quorl::fmath::fused;
using quorl::fmath::fused_neg;
using quorl::fmath::to_s32;
using quorl::fmath::to_u64;

std::uint64_t bits(double d) { return std::bit_cast<std::uint64_t>(d); }

constexpr std::uint64_t plus_inf = 0x7FF0000000000000ull;
constexpr std::uint64_t minus_inf = 0xFFF0000000000000ull;
constexpr std::uint64_t minus_zero = 0x8000000000000000ull;
constexpr std::uint64_t default_nan = 0x7FF8000000000000ull;
constexpr std::uint64_t signalling_nan = 0x7FF0000000000001ull;
constexpr std::uint64_t smallest_subnormal = 1;

struct Case {
  std::uint64_t in;
  std::uint64_t out;
};

TEST(Fres, Values) {
  EXPECT_EQ(fres_bits(bits(1.0)), 0x3FEFFF0000000000ull);
  EXPECT_EQ(fres(1.0), 0.9998779296875);
  EXPECT_EQ(fres(2.0), 0.49993896484375);
  EXPECT_EQ(fres(3.0), 0.33331298828125);
  EXPECT_EQ(fres(-2.0), -0.49993896484375);
}

TEST(Fres, SpecialInputs) {
  const double max_single = 3.4028234663852886e38;
  for (Case c : {Case{0, plus_inf}, Case{minus_zero, minus_inf}, Case{plus_inf, 0}, Case{minus_inf, minus_zero},
                 Case{smallest_subnormal, bits(max_single)}, Case{minus_zero | 5, bits(-max_single)},
                 Case{signalling_nan, signalling_nan | 0x0008000000000000ull}, Case{default_nan, default_nan},
                 Case{bits(std::ldexp(1.0, 126)), 0}, Case{bits(-std::ldexp(1.0, 126)), minus_zero},
                 // Exponent 894 is the last that saturates, 895 the first answered from the table.
                 Case{bits(std::ldexp(1.0, 894 - 1023)), bits(max_single)}}) {
    EXPECT_EQ(fres_bits(c.in), c.out) << std::hex << c.in;
  }
  double big = 1.5 * std::ldexp(1.0, 125);
  double r = fres(big);
  EXPECT_TRUE(std::isnormal(r));
  EXPECT_NEAR(r * big, 1.0, 1.0 / 4096);
  double small = fres(std::ldexp(1.0, 895 - 1023));
  EXPECT_TRUE(std::isfinite(small));
  EXPECT_LT(small, 3.4028234663852886e38);
}

TEST(Frsqrte, Values) {
  EXPECT_EQ(frsqrte_bits(bits(1.0)), 0x3FEFFE8000000000ull);
  EXPECT_EQ(frsqrte(1.0), 0.99981689453125);
  EXPECT_EQ(frsqrte(4.0), 0.499908447265625);
  EXPECT_EQ(frsqrte(2.0), 0.7069854736328125);
  EXPECT_EQ(frsqrte(std::bit_cast<double>(smallest_subnormal)), 4.4980900188239807e161);
}

TEST(Frsqrte, SpecialInputs) {
  for (Case c : {Case{0, plus_inf}, Case{minus_zero, minus_inf}, Case{plus_inf, 0}, Case{minus_inf, default_nan},
                 Case{bits(-1.0), default_nan}, Case{minus_zero | 1, default_nan},
                 Case{signalling_nan, signalling_nan | 0x0008000000000000ull},
                 Case{0xFFF0000000000002ull, 0xFFF8000000000002ull}}) {
    EXPECT_EQ(frsqrte_bits(c.in), c.out) << std::hex << c.in;
  }
}

// Every table row, at both ends and the middle of its span, stays within the
// processor's documented accuracy; a wrong base or step shows up here.
TEST(Estimates, EveryRowIsCloseToTheTrueValue) {
  for (std::uint64_t row = 0; row < 32; ++row) {
    for (std::uint64_t f : {0ull, 0x200ull, 0x3FFull}) {
      double x = std::bit_cast<double>(0x3FF0000000000000ull | row << 47 | f << 37);
      EXPECT_NEAR(fres(x) * x, 1.0, 1.0 / 4096) << "fres row " << row << " f " << f;
    }
  }
  for (double scale : {1.0, 2.0}) {  // exponent parity picks the table half
    for (std::uint64_t row = 0; row < 16; ++row) {
      for (std::uint64_t f : {0ull, 0x400ull, 0x7FFull}) {
        double x = scale * std::bit_cast<double>(0x3FF0000000000000ull | row << 48 | f << 37);
        EXPECT_NEAR(frsqrte(x) * std::sqrt(x), 1.0, 1.0 / 4096) << "frsqrte row " << row << " x " << x;
      }
    }
  }
  // Normalised subnormals land in the same rows as their normal twins.
  double sub = std::bit_cast<double>(std::uint64_t{0x0003000000000000});
  EXPECT_NEAR(frsqrte(sub) * std::sqrt(sub), 1.0, 1.0 / 4096);
}

std::uint32_t fbits(float f) { return std::bit_cast<std::uint32_t>(f); }
float from_bits(std::uint32_t b) { return std::bit_cast<float>(b); }

TEST(Fused, RoundsOnceFromDouble) {
  // (1 + 2^-12)² − 1: single steps lose the 2^-24 of the product, the
  // double step keeps it.
  const float a = 1.0f + std::ldexp(1.0f, -12);
  EXPECT_EQ(fused(a, a, -1.0f), std::ldexp(1.0f, -11) + std::ldexp(1.0f, -24));
  EXPECT_EQ(a * a - 1.0f, std::ldexp(1.0f, -11));
  EXPECT_EQ(fused(3.0f, 0.5f, 0.25f), 1.75f);
  EXPECT_EQ(fbits(fused(1e30f, 1e30f, 0.0f)), 0x7F800000u);  // overflows when rounded to single
}

TEST(Fused, InvalidStepsGiveTheConsolesQuietNaN) {
  const float inf = std::numeric_limits<float>::infinity();
  EXPECT_EQ(fbits(fused(inf, 0.0f, 1.0f)), 0x7FC00000u);
  EXPECT_EQ(fbits(fused(inf, 1.0f, -inf)), 0x7FC00000u);
  EXPECT_EQ(fbits(fused(-inf, 0.0f, 1.0f)), 0x7FC00000u);
  // A NaN operand passes through with its payload.
  EXPECT_EQ(fbits(fused(from_bits(0x7FC00123u), 1.0f, 1.0f)), 0x7FC00123u);
  EXPECT_EQ(fbits(fused(1.0f, 1.0f, from_bits(0xFFC00456u))), 0xFFC00456u);
}

TEST(Fused, NegatedFormRoundsOnceAndKeepsNaNOperands) {
  const float inf = std::numeric_limits<float>::infinity();
  const float a = 1.0f + std::ldexp(1.0f, -12);
  EXPECT_EQ(fused_neg(a, a, -1.0f), -(std::ldexp(1.0f, -11) + std::ldexp(1.0f, -24)));
  EXPECT_EQ(fused_neg(3.0f, 0.5f, 0.25f), -1.75f);
  EXPECT_EQ(fbits(fused_neg(2.0f, 0.5f, -1.0f)), 0x80000000u);  // −(+0)
  EXPECT_EQ(fbits(fused_neg(inf, 0.0f, 1.0f)), 0xFFC00000u);
  EXPECT_EQ(fbits(fused_neg(inf, 1.0f, -inf)), 0xFFC00000u);
  EXPECT_EQ(fbits(fused_neg(from_bits(0x7FC00123u), 1.0f, 1.0f)), 0x7FC00123u);
  EXPECT_EQ(fbits(fused_neg(1.0f, 1.0f, from_bits(0xFFC00456u))), 0xFFC00456u);
}

TEST(ToS32, TruncatesSaturatesAndSendsNaNToTheLowestValue) {
  const float inf = std::numeric_limits<float>::infinity();
  const std::int32_t lo = std::numeric_limits<std::int32_t>::min();
  const std::int32_t hi = std::numeric_limits<std::int32_t>::max();
  const struct {
    float in;
    std::int32_t out;
  } cases[] = {
      {0.0f, 0},
      {-0.0f, 0},
      {1.9f, 1},
      {-1.9f, -1},
      {127.5f, 127},
      {-128.7f, -128},
      {2147483520.0f, 2147483520},  // the largest single below 2^31
      {2147483648.0f, hi},
      {1e20f, hi},
      {inf, hi},
      {-2147483648.0f, lo},
      {-1e20f, lo},
      {-inf, lo},
      {std::numeric_limits<float>::quiet_NaN(), lo},
      {from_bits(0xFFC00001u), lo},
  };
  for (const auto& c : cases) EXPECT_EQ(to_s32(c.in), c.out) << c.in;
}

TEST(ToU64, SaturatesAndSendsNaNToZero) {
  const double inf = std::numeric_limits<double>::infinity();
  const std::uint64_t hi = std::numeric_limits<std::uint64_t>::max();
  const struct {
    double in;
    std::uint64_t out;
  } cases[] = {
      {0.0, 0},
      {-0.0, 0},
      {-1.0, 0},
      {-inf, 0},
      {std::numeric_limits<double>::quiet_NaN(), 0},
      {0.99, 0},
      {675000.0, 675000},
      {4294967296.5, 4294967296},
      {18446744073709549568.0, 18446744073709549568ull},  // the largest double below 2^64
      {18446744073709551616.0, hi},
      {1e300, hi},
      {inf, hi},
  };
  for (const auto& c : cases) EXPECT_EQ(to_u64(c.in), c.out) << c.in;
}

}  // namespace
