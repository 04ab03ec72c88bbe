#pragma once
// The console's single-precision arithmetic where NaNs decide the bits: an
// operand NaN comes back quieted (the first operand's before the second's),
// and an invalid operation (∞ − ∞, 0 × ∞, 0 / 0, ∞ / ∞) gives the console's
// quiet NaN 0x7FC00000, where the host would make 0xFFC00000 or pick either
// operand. Results that reach game state keep the console's bits.
#include <cstdint>

namespace quorl::fmath {

inline constexpr std::uint32_t console_nan_bits = 0x7FC00000u;

float fadds(float a, float b);  // a + b
float fsubs(float a, float b);  // a - b
float fmuls(float a, float b);  // a × b
float fdivs(float a, float b);  // a / b

// The remainder of a by b as the runtime computes it: a itself when
// |b| > |a|; else q = a / b truncated through a saturating 64-bit integer
// (NaN giving 0), t = q × b − a in one fused step, and the result −t, or t
// itself when t is NaN.
float console_fmodf(float a, float b);

}  // namespace quorl::fmath
