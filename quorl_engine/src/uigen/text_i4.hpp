#pragma once
// Names the game's interface archives lack (added fighters and costumes),
// drawn at run time into the console's 4-bit intensity texture format.
#include <cstdint>

namespace quorl_engine::uigen {

inline constexpr std::int32_t max_width = 1024;
inline constexpr std::int32_t max_height = 256;

// The output size of a width × height texture: whole 8-row tiles.
inline std::uint32_t i4_bytes(std::int32_t width, std::int32_t height) {
  return static_cast<std::uint32_t>((height + 7) / 8 * 8 * width / 2);
}

// Tiles a picture of 4-byte texels (width × height, both multiples of 8)
// into the 4-bit intensity format.
void pack_i4(std::int32_t width, std::int32_t height, const std::uint8_t* texels, std::uint8_t* out);

// Draws `text` (zero-terminated, one byte a character) centred into `out`;
// style 1 is the outlined style. False without drawing for bad arguments
// (nothing written) or an empty text (the output cleared).
bool UI_TextI4(const char* text, std::int32_t width, std::int32_t height, std::int32_t style, std::uint8_t* out);

}  // namespace quorl_engine::uigen
