#pragma once
// The console's texture buffer size: whole tiles of level 0 and, with the
// mipmap flag, of up to `levels` further levels while the level is larger
// than 1x1. Tiles are 8x8, 8x4 or 4x4 texels by format, 32 bytes each (64
// for the two 32-bit formats).
#include <cstdint>

namespace quorl::gx {

std::uint32_t tex_buffer_size(std::uint16_t width, std::uint16_t height, std::uint32_t format, bool mipmap,
                              std::uint8_t levels);

}  // namespace quorl::gx
