#pragma once
// The console maths library's single-precision square root, arc tangents,
// sine, cosine and their relatives, bit for bit: results that decide
// directions and clamps see every bit, so libm's answers will not do.
namespace quorl::fmath {

// Non-positive inputs and NaN come back unchanged.
float console_sqrtf(float x);
// The same with four Newton steps (the display code's and a few game units'
// own square root).
float ppc_frsqrte(float x);
float console_atanf(float x);
float console_atan2f(float y, float x);

// Reduction by 2/pi to a quadrant, then a polynomial in units of pi/4.
float console_sinf(float x);
float console_cosf(float x);
// sinf(x) / cosf(x), one division.
float console_tanf(float x);
// Three Newton steps on the estimate: +0 and -0 give +infinity, negative
// inputs and NaN the bits 0x7FFFFFFF.
float console_rsqrtf(float x);
// atanf(x * rsqrtf(1 - x * x)): +-pi/2 at +-1, NaN beyond.
float console_asinf(float x);
// pi/2 - atanf(x * rsqrtf(1 - x * x)): 0 at 1, pi at -1, NaN beyond.
float console_acosf(float x);

}  // namespace quorl::fmath
