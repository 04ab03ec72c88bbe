#include "quorl_core/src/console_math.hpp"

#include <bit>
#include <cmath>
#include <cstdint>

#include "quorl_core/src/fmath.hpp"

namespace quorl::fmath {
namespace {

constexpr std::uint32_t float_sign = 0x80000000u;
constexpr float half_pi = std::bit_cast<float>(0x3FC90FDBu);
constexpr float pi = std::bit_cast<float>(0x40490FDBu);

bool negative_bit(float v) { return (std::bit_cast<std::uint32_t>(v) & float_sign) != 0; }

struct AtanRow {
  std::uint32_t t_hi, t_lo, tt_hi, tt_lo, angle_hi, angle_lo;  // t, 1 + t², the angle
};

constexpr AtanRow atan_rows[5] = {
    {0x401A8277, 0x3516DC59, 0x40DA826B, 0x36EF692F, 0x3EC90EAA, 0x37185D99},
    {0x3FBF90C7, 0, 0x404F5958, 0x355C1DF9, 0x3F16CBE4, 0x32C59189},
    {0x3F800000, 0, 0x40000000, 0, 0x3F490FDA, 0x33874A9E},
    {0x3F2B0DC1, 0, 0x3FB925AB, 0x35291D45, 0x3F7B53C5, 0x353CFA83},
    {0x3ED413CD, 0, 0x3F95F61A, 0, 0x3F96CBE2, 0x348637BD},
};

float f(std::uint32_t bits) { return std::bit_cast<float>(bits); }

int atan_row(float b) {
  if (b >= 2.0f) return 4;
  if (b >= 1.0f) return b < f(0x3F9BF7EC) ? 2 : b < f(0x3FEF789E) ? 3 : 4;
  if (b >= 0.5f) return b < f(0x3F08D5B9) ? 0 : b < f(0x3F521801) ? 1 : 2;
  return 0;
}

}  // namespace

float console_sqrtf(float x) {
  if (!(x > 0.0f)) return x;
  double d = x;
  double y = frsqrte(d);
  for (int i = 0; i < 3; ++i) {
    double p = -(y * y);
    double t = std::fma(p, d, 3.0);
    if (std::isnan(t) && !std::isnan(p)) t = std::bit_cast<double>(0x7FF8000000000000ull);
    y = t * (0.5 * y);
  }
  return static_cast<float>(d * y);
}

float console_atanf(float x) {
  float b = std::fabs(x);
  const bool large = b >= f(0x401A827A);
  float d = b;
  float angle_lo = 0.0f;
  float angle_hi = 0.0f;
  if (large) {
    d = 1.0f / b;
  } else if (b > f(0x3ED413CD)) {
    const AtanRow& row = atan_rows[atan_row(b)];
    float g = 1.0f / (b + f(row.t_hi) + f(row.t_lo));
    float d1 = fused(f(row.tt_hi), g, -f(row.t_hi));
    float d2 = fused(f(row.tt_lo), g, -f(row.t_lo));
    d = -d2 - d1;
    angle_lo = f(row.angle_lo);
    angle_hi = f(row.angle_hi);
  }
  float z = d * d;
  float p = fused(f(0x3D41186D), z, f(0xBDAD417C));
  p = fused(p, z, f(0x3DE21F95));
  p = fused(p, z, f(0xBE123E7D));
  p = fused(p, z, f(0x3E4CCC81));
  p = fused(p, z, f(0xBEAAAAAA));
  float r = fused(p, z * d, d);
  r = r + angle_lo;
  r = r + angle_hi;
  if (large) {
    r = r + f(0xBFC90FDB);
    return negative_bit(x) ? r : -r;
  }
  return std::bit_cast<float>(std::bit_cast<std::uint32_t>(r) | (std::bit_cast<std::uint32_t>(x) & float_sign));
}

float console_atan2f(float y, float x) {
  const bool y_neg = negative_bit(y);
  const bool x_neg = negative_bit(x);
  if (y_neg == x_neg) {
    if (x == 0.0f) return x_neg ? -half_pi : half_pi;
    return x_neg ? console_atanf(y / x) - pi : console_atanf(y / x);
  }
  if (x < 0.0f) return console_atanf(y / x) + pi;
  if (x == 0.0f) return y_neg ? -half_pi : half_pi;
  return console_atanf(y / x);
}

}  // namespace quorl::fmath
