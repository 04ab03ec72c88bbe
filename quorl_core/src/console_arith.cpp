#include "quorl_core/src/console_arith.hpp"

#include <bit>
#include <cmath>
#include <limits>

namespace quorl::fmath {
namespace {

constexpr std::uint32_t quiet_bit = 0x00400000u;

float quiet(float v) { return std::bit_cast<float>(std::bit_cast<std::uint32_t>(v) | quiet_bit); }

// The rule every operation shares: operand NaNs first, in order, then an
// invalid result as the console's NaN.
template <class Op>
float checked(float a, float b, Op op) {
  if (std::isnan(a)) return quiet(a);
  if (std::isnan(b)) return quiet(b);
  float r = op(a, b);
  return std::isnan(r) ? std::bit_cast<float>(console_nan_bits) : r;
}

float trunc_through_s64(float v) {
  if (std::isnan(v)) return 0.0f;
  if (v >= 9223372036854775808.0f) return static_cast<float>(std::numeric_limits<std::int64_t>::max());
  if (v <= -9223372036854775808.0f) return static_cast<float>(std::numeric_limits<std::int64_t>::min());
  return static_cast<float>(static_cast<std::int64_t>(v));
}

}  // namespace

float fadds(float a, float b) {
  return checked(a, b, [](float x, float y) { return x + y; });
}

float fsubs(float a, float b) {
  return checked(a, b, [](float x, float y) { return x - y; });
}

float fmuls(float a, float b) {
  return checked(a, b, [](float x, float y) { return x * y; });
}

float fdivs(float a, float b) {
  return checked(a, b, [](float x, float y) { return x / y; });
}

float console_fmodf(float a, float b) {
  if (std::fabs(b) > std::fabs(a)) return a;
  const float q = trunc_through_s64(a / b);
  // q × b − a: the subtrahend's NaN is taken before the factor's.
  float t;
  if (std::isnan(a)) {
    t = quiet(a);
  } else if (std::isnan(b)) {
    t = quiet(b);
  } else {
    t = static_cast<float>(static_cast<double>(q) * static_cast<double>(b) - static_cast<double>(a));
    if (std::isnan(t)) t = std::bit_cast<float>(console_nan_bits);
  }
  return std::isnan(t) ? t : -t;
}

}  // namespace quorl::fmath
