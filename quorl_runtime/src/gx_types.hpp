#pragma once
// Values of the console graphics API that the runtime's units pass through
// their graphics imports. They live in this namespace because the record
// types of the console's archives (a library beside this one) define a
// GXColor of their own; both have the console's layout.
#include <cstdint>

namespace quorl_runtime::gx {

struct GXColor {
  std::uint8_t r;
  std::uint8_t g;
  std::uint8_t b;
  std::uint8_t a;
};

// A TEV colour register value: signed components of which the graphics unit
// keeps 10 bits (11 with the sign).
struct GXColorS10 {
  std::int16_t r;
  std::int16_t g;
  std::int16_t b;
  std::int16_t a;
};

// A hardware light's parameters as the graphics API keeps them; only its
// light calls read or write the words.
struct GXLightObj {
  std::uint32_t dummy[16];
};

// A hardware light slot: one bit of 0x1-0x80 (the lights give their ambient
// light 0x100).
using GXLightID = std::uint32_t;

}  // namespace quorl_runtime::gx
