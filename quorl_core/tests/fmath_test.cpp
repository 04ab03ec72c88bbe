#include "quorl_core/src/fmath.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>

namespace {

using quorl::fmath::fres;
using quorl::fmath::fres_bits;
using quorl::fmath::frsqrte;
using quorl::fmath::frsqrte_bits;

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

}  // namespace
