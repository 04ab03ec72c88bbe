#pragma once
// The console maths library's single-precision square root and arc
// tangents, bit for bit: results that decide directions and clamps see
// every bit, so libm's answers will not do.
namespace quorl::fmath {

// Non-positive inputs and NaN come back unchanged.
float console_sqrtf(float x);
float console_atanf(float x);
float console_atan2f(float y, float x);

}  // namespace quorl::fmath
