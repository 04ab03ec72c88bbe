#pragma once
// The console processor's floating-point steps, bit for bit: the estimate
// instructions, the fused double-then-single step and the conversions to
// integers. Game results depend on their exact answers, so none may be
// replaced by the host's nearest equivalent (1/x, 1/sqrt(x), fmaf, a plain
// cast).
#include <bit>
#include <cstdint>

namespace quorl::fmath {

// Reciprocal estimate (fres) on a double's bit pattern.
std::uint64_t fres_bits(std::uint64_t x);
// Reciprocal square-root estimate (frsqrte) on a double's bit pattern.
std::uint64_t frsqrte_bits(std::uint64_t x);

// The same on values; the bit forms keep NaN payloads exactly.
inline double fres(double x) { return std::bit_cast<double>(fres_bits(std::bit_cast<std::uint64_t>(x))); }
inline double frsqrte(double x) { return std::bit_cast<double>(frsqrte_bits(std::bit_cast<std::uint64_t>(x))); }

// a × b + c with the product and the sum in double precision, rounded once
// to single; an invalid step (∞ × 0, ∞ − ∞) gives the console's quiet NaN,
// a NaN operand passes through. Inline: matrix code runs it for every
// element.
inline float fused(float a, float b, float c) {
  auto r = static_cast<float>(static_cast<double>(a) * static_cast<double>(b) + static_cast<double>(c));
  if (r != r && a == a && b == b && c == c) return std::bit_cast<float>(0x7FC00000u);
  return r;
}
// a × b − c the same way (a NaN c passes through with its own sign).
inline float fused_sub(float a, float b, float c) {
  auto r = static_cast<float>(static_cast<double>(a) * static_cast<double>(b) - static_cast<double>(c));
  if (r != r && a == a && b == b && c == c) return std::bit_cast<float>(0x7FC00000u);
  return r;
}

// −(a × b + c) the same way: an invalid step gives 0xFFC00000, a NaN
// operand passes through with its own sign (the console never negates a
// NaN).
inline float fused_neg(float a, float b, float c) {
  auto r = static_cast<float>(static_cast<double>(a) * static_cast<double>(b) + static_cast<double>(c));
  if (r != r) return a == a && b == b && c == c ? std::bit_cast<float>(0xFFC00000u) : r;
  return -r;
}

// Float to s32: truncation towards zero, saturation at both ends, NaN to
// the lowest value (0x80000000).
std::int32_t to_s32(float v);

// Double to u64, as counts computed in floating point are converted: NaN
// and values up to 0 give 0, values of 2^64 and above the largest count.
std::uint64_t to_u64(double v);

}  // namespace quorl::fmath
