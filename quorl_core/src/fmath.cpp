#include "quorl_core/src/fmath.hpp"

#include <cmath>
#include <limits>

namespace quorl::fmath {
namespace {

struct Row {
  std::int32_t base;
  std::int32_t step;
};

// Indexed by the top 5 fraction bits.
constexpr Row fres_table[32] = {
    {8386560, 993}, {7878656, 935}, {7399936, 881}, {6948864, 832}, {6522880, 787}, {6119936, 746}, {5738496, 708},
    {5376000, 672}, {5031936, 639}, {4704768, 609}, {4392960, 581}, {4096000, 554}, {3812352, 530}, {3540992, 507},
    {3281920, 485}, {3033600, 465}, {2795520, 446}, {2567168, 428}, {2348544, 411}, {2137600, 395}, {1935360, 380},
    {1740800, 366}, {1551872, 347}, {1374208, 347}, {1197056, 323}, {1031680, 323}, {866304, 301},  {712192, 301},
    {558080, 282},  {413696, 282},  {269312, 264},  {134144, 262},
};

// Indexed by the exponent's parity, then the top 4 fraction bits.
constexpr Row frsqrte_table[32] = {
    {27781120, -1384}, {24950784, -1267}, {22358016, -1165}, {19972096, -1077}, {17768448, -999},  {15724544, -930},
    {13819904, -869},  {12042240, -814},  {10375168, -764},  {8810496, -720},   {7335936, -680},   {5945344, -643},
    {4628480, -609},   {3381248, -579},   {2197504, -550},   {1071104, -523},   {67084288, -1956}, {63082496, -1792},
    {59416576, -1648}, {56041472, -1522}, {52924416, -1412}, {50032640, -1316}, {47341568, -1228}, {44826624, -1150},
    {42471424, -1082}, {40259584, -1018}, {38174720, -962},  {36204544, -910},  {34344960, -862},  {32579584, -818},
    {30904320, -778},  {29310976, -742},
};

constexpr std::uint64_t sign_bit = 0x8000000000000000ull;
constexpr std::uint64_t exponent_bits = 0x7FF0000000000000ull;
constexpr std::uint64_t fraction_bits = 0x000FFFFFFFFFFFFFull;
constexpr std::uint64_t quiet_bit = 0x0008000000000000ull;
constexpr std::uint64_t default_nan = 0x7FF8000000000000ull;
constexpr std::uint64_t max_single = 0x47EFFFFFE0000000ull;

std::int64_t exponent_of(std::uint64_t x) { return static_cast<std::int64_t>((x >> 52) & 0x7FF); }

}  // namespace

std::uint64_t fres_bits(std::uint64_t x) {
  std::uint64_t sign = x & sign_bit;
  std::int64_t e = exponent_of(x);
  std::uint64_t m = x & fraction_bits;
  if (m == 0 && e == 0) return sign | exponent_bits;
  if (m == 0 && e == 2047) return sign;
  if (e == 2047) return x | quiet_bit;
  // Too small (subnormals included): the largest single; too large: zero.
  if (e < 895) return sign | max_single;
  if (e > 1148) return sign;
  const Row& row = fres_table[m >> 47];
  auto f = static_cast<std::int64_t>((x >> 37) & 0x3FF);
  std::int64_t v = row.base - (row.step * f + 1) / 2;
  return sign | (static_cast<std::uint64_t>(2045 - e) << 52) | (static_cast<std::uint64_t>(v) << 29);
}

std::uint64_t frsqrte_bits(std::uint64_t x) {
  std::int64_t e = exponent_of(x);
  std::uint64_t m = x & fraction_bits;
  bool negative = (x & sign_bit) != 0;
  if (e == 0 && m == 0) return x | exponent_bits;
  if (e == 2047) {
    if (m != 0) return x | quiet_bit;
    return negative ? default_nan : 0;
  }
  if (negative) return default_nan;
  if (e == 0) {
    // Normalise: shift until the leading one leaves the fraction; the
    // exponent goes below zero for the smaller subnormals.
    e = 1;
    bool leading;
    do {
      --e;
      leading = (m & (1ull << 51)) != 0;
      m <<= 1;
    } while (!leading);
    m &= fraction_bits & ~1ull;
  }
  const Row& row = frsqrte_table[(e & 1) * 16 + static_cast<std::int64_t>(m >> 48)];
  auto f = static_cast<std::int32_t>((m >> 37) & 0x7FF);
  std::int32_t v = row.base + row.step * f;
  auto exponent = static_cast<std::uint64_t>((3068 - e) / 2);
  return (exponent << 52) | (static_cast<std::uint64_t>(static_cast<std::int64_t>(v)) << 26);
}

std::int32_t to_s32(float v) {
  if (std::isnan(v) || v <= -2147483648.0f) return std::numeric_limits<std::int32_t>::min();
  if (v >= 2147483648.0f) return std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(v);
}

std::uint64_t to_u64(double v) {
  if (std::isnan(v) || v <= 0.0) return 0;
  if (v >= 18446744073709551616.0) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(v);
}

}  // namespace quorl::fmath
