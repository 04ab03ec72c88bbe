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

// Quadrant rows (a, b) of sinf and cosf.
constexpr float quadrant[4][2] = {{0.0f, 1.0f}, {1.0f, 0.0f}, {0.0f, -1.0f}, {-1.0f, 0.0f}};

// The reduction that sinf and cosf share: the quadrant and the rest in units
// of pi/4 (x * 4/pi - 2n).
struct Reduced {
  int q;
  float r;
};

Reduced reduce(float x) {
  float t = f(0x3F22F983) * x;
  t = negative_bit(x) ? t - 0.5f : t + 0.5f;
  std::int32_t n = to_s32(t);
  // 2n in the console's 32-bit arithmetic, wrapping.
  auto twice = static_cast<std::int32_t>(static_cast<std::uint32_t>(n) * 2u);
  float r = x - static_cast<float>(twice);
  r = fused(0.25f, x, r);
  r = fused(0.0232393741607666f, x, r);
  r = fused(1.7055572243407369e-07f, x, r);
  r = fused(1.8673649432310313e-11f, x, r);
  return {static_cast<int>(n & 3), r};
}

bool small(float r) { return std::fabs(r) < f(0x39B504F3); }

float sin_poly(float z) {
  float s = fused(3.0897470537638583e-07f, z, -3.65723499271553e-05f);
  s = fused(s, z, 0.002490393118932843f);
  s = fused(s, z, -0.08074551075696945f);
  return fused(s, z, 0.7853981852531433f);
}

float cos_poly(float z) {
  float c = fused(3.52876168108196e-06f, z, -0.0003259365039411932f);
  c = fused(c, z, 0.015854323282837868f);
  c = fused(c, z, -0.3084251284599304f);
  return fused(c, z, 1.0f);
}

int atan_row(float b) {
  if (b >= 2.0f) return 4;
  if (b >= 1.0f) return b < f(0x3F9BF7EC) ? 2 : b < f(0x3FEF789E) ? 3 : 4;
  if (b >= 0.5f) return b < f(0x3F08D5B9) ? 0 : b < f(0x3F521801) ? 1 : 2;
  return 0;
}

// x times the estimate of 1/sqrt(x) refined by Newton steps in double
// precision; non-positive inputs and NaN come back unchanged.
float newton_sqrtf(float x, int steps) {
  if (!(x > 0.0f)) return x;
  double d = x;
  double y = frsqrte(d);
  for (int i = 0; i < steps; ++i) {
    double p = -(y * y);
    double t = std::fma(p, d, 3.0);
    if (std::isnan(t) && !std::isnan(p)) t = std::bit_cast<double>(0x7FF8000000000000ull);
    y = t * (0.5 * y);
  }
  return static_cast<float>(d * y);
}

}  // namespace

float console_sqrtf(float x) { return newton_sqrtf(x, 3); }

float ppc_frsqrte(float x) { return newton_sqrtf(x, 4); }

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

float console_sinf(float x) {
  const Reduced red = reduce(x);
  const float a = quadrant[red.q][0];
  const float b = quadrant[red.q][1];
  if (small(red.r)) return fused(red.r * b, 0.7853981852531433f, a);
  const float z = red.r * red.r;
  if ((red.q & 1) == 0) return (red.r * sin_poly(z)) * b;
  return cos_poly(z) * a;
}

float console_cosf(float x) {
  const Reduced red = reduce(x);
  const float a = quadrant[red.q][0];
  const float b = quadrant[red.q][1];
  if (small(red.r)) {
    auto v = static_cast<float>(static_cast<double>(b) - static_cast<double>(a) * static_cast<double>(red.r));
    return std::isnan(v) && !std::isnan(red.r) ? f(0x7FC00000u) : v;
  }
  const float z = red.r * red.r;
  if ((red.q & 1) == 0) return cos_poly(z) * b;
  return (red.r * -sin_poly(z)) * a;
}

float console_tanf(float x) { return console_sinf(x) / console_cosf(x); }

float console_rsqrtf(float x) {
  if (x == 0.0f) return f(0x7F800000u);
  if (std::isnan(x) || x < 0.0f) return f(0x7FFFFFFFu);
  auto y = static_cast<float>(frsqrte(static_cast<double>(x)));
  for (int i = 0; i < 3; ++i) {
    float t = -y * y;
    float u = fused(t, x, 3.0f);
    y = (y * 0.5f) * u;
  }
  return y;
}

float console_asinf(float x) {
  const float s = -fused_sub(x, x, 1.0f);
  return console_atanf(console_rsqrtf(s) * x);
}

float console_acosf(float x) {
  const double a = static_cast<double>(x) * static_cast<double>(x) - 1.0;
  float c;
  if (a < -0x1p-150) {
    c = console_rsqrtf(-static_cast<float>(a));
  } else {
    c = static_cast<float>(a) == 0.0f ? f(0x7F800000u) : f(0x7FFFFFFFu);
  }
  return half_pi - console_atanf(x * c);
}

}  // namespace quorl::fmath
