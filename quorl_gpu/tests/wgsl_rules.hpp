#pragma once
// WGSL's meaning of the operations whose GLSL counterparts differ, in C++:
// the reference the translated helpers are held to (and, on the GPU, the
// expected values of evaluated expressions).
#include <cfenv>
#include <cmath>
#include <cstdint>
#include <limits>

namespace quorl_gpu::test::wgsl_rules {

// round: half to even.
inline float round(float x) {
  int mode = std::fegetround();
  std::fesetround(FE_TONEAREST);
  float r = std::nearbyint(x);
  std::fesetround(mode);
  return r;
}

// Float %: truncating, the sign of the dividend.
inline float rem(float x, float y) { return x - y * std::trunc(x / y); }

// Integer / and %: x / 0 = x, x % 0 = 0; the most negative value / -1 is
// itself and % -1 is 0; % takes the sign of the dividend.
inline std::int32_t div(std::int32_t a, std::int32_t b) {
  if (b == 0 || (a == std::numeric_limits<std::int32_t>::min() && b == -1)) return a;
  return a / b;
}
inline std::int32_t rem(std::int32_t a, std::int32_t b) {
  if (b == 0 || (a == std::numeric_limits<std::int32_t>::min() && b == -1)) return 0;
  return a % b;
}
inline std::uint32_t div(std::uint32_t a, std::uint32_t b) { return b == 0 ? a : a / b; }
inline std::uint32_t rem(std::uint32_t a, std::uint32_t b) { return b == 0 ? 0 : a % b; }

// Shifts take the amount modulo 32; >> of i32 is arithmetic.
inline std::uint32_t shl(std::uint32_t a, std::uint32_t n) { return a << (n & 31u); }
inline std::int32_t shl(std::int32_t a, std::uint32_t n) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) << (n & 31u));
}
inline std::uint32_t shr(std::uint32_t a, std::uint32_t n) { return a >> (n & 31u); }
inline std::int32_t shr(std::int32_t a, std::uint32_t n) { return a >> (n & 31u); }

// Float → integer: truncation, saturating at the type's limits, NaN → 0.
inline std::int32_t to_i32(float x) {
  if (std::isnan(x)) return 0;
  if (x >= 2147483648.0f) return std::numeric_limits<std::int32_t>::max();
  if (x <= -2147483648.0f) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(x);
}
inline std::uint32_t to_u32(float x) {
  if (std::isnan(x)) return 0;
  if (x >= 4294967296.0f) return std::numeric_limits<std::uint32_t>::max();
  if (x <= 0.0f) return 0;
  return static_cast<std::uint32_t>(x);
}

// select(f, t, c): t when c holds.
template <class T>
T select(T f, T t, bool c) {
  return c ? t : f;
}

// clamp(e, low, high) = min(max(e, low), high), also when low > high.
inline float clamp(float e, float lo, float hi) { return std::fmin(std::fmax(e, lo), hi); }

// smoothstep(low, high, x), also with the edges the other way round.
inline float smoothstep(float lo, float hi, float x) {
  float t = std::fmin(std::fmax((x - lo) / (hi - lo), 0.0f), 1.0f);
  return t * t * (3.0f - 2.0f * t);
}

}  // namespace quorl_gpu::test::wgsl_rules
