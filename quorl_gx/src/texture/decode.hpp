#pragma once
// The console's tiled texture formats decoded into plain texels: RGBA8 (red,
// green, blue, alpha in memory order) for colour formats, 16-bit indices for
// the index formats until a palette turns them into colours.
#include <cstdint>
#include <span>
#include <vector>

#include "quorl_core/src/result.hpp"

namespace quorl_gx::texture {

// Texture formats by the console's number.
enum : std::uint32_t {
  kI4 = 0,
  kI8 = 1,
  kIA4 = 2,
  kIA8 = 3,
  kRGB565 = 4,
  kRGB5A3 = 5,
  kRGBA8 = 6,
  kC4 = 8,
  kC8 = 9,
  kC14X2 = 10,
  kCMPR = 14,
  kZ8 = 17,
  kZ16 = 19,
  kZ24X8 = 22,
};

// Palette entry formats.
enum : std::uint32_t {
  kTlutIA8 = 0,
  kTlutRGB565 = 1,
  kTlutRGB5A3 = 2,
};

// The largest side the console's image word can name.
inline constexpr std::uint32_t kMaxSide = 1024;

struct DecodedTexture {
  std::vector<std::uint8_t> texels;  // every level, level 0 first
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t levels = 0;
  bool arbitrary_levels = false;  // the stored levels are not a plain reduction of level 0
};

bool is_index_format(std::uint32_t format);
bool is_known_format(std::uint32_t format);

// Source bytes of one level: whole tiles. 0 for an unknown format.
std::size_t level_source_size(std::uint32_t format, std::uint32_t width, std::uint32_t height);
// Source bytes of a chain of `levels` levels.
std::size_t source_size(std::uint32_t format, std::uint32_t width, std::uint32_t height, std::uint32_t levels);

// Index formats answer 16-bit indices (host order) and never run the level
// check. Missing source bytes decode as zero.
quorl::Result<DecodedTexture> convert_texture(std::uint32_t format, std::uint32_t width, std::uint32_t height,
                                              std::uint32_t levels, std::span<const std::uint8_t> bytes);

// One RGBA value per entry; bytes past the end of the palette read as zero.
quorl::Result<std::vector<std::uint32_t>> decode_palette(std::uint32_t format, std::uint32_t entries,
                                                         std::span<const std::uint8_t> bytes);

// An index format through its palette; an index past the entries is
// transparent black.
quorl::Result<DecodedTexture> tlut_texture_format(std::uint32_t format, std::uint32_t width, std::uint32_t height,
                                                  std::uint32_t levels, std::span<const std::uint8_t> bytes,
                                                  std::uint32_t palette_format, std::uint32_t palette_entries,
                                                  std::span<const std::uint8_t> palette_bytes);

// True when the stored levels differ clearly from a 2x2 box reduction of
// level 0 (mean RMS difference above 15 percent of the byte range).
quorl::Result<bool> arb_mip_check(std::uint32_t width, std::uint32_t height, std::uint32_t levels,
                                  std::span<const std::uint8_t> rgba);

// A palette entry packed as bytes R, G, B, A in memory order (little-endian
// word on the host).
inline constexpr std::uint32_t pack_rgba(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
  return std::uint32_t(r) | std::uint32_t(g) << 8 | std::uint32_t(b) << 16 | std::uint32_t(a) << 24;
}

}  // namespace quorl_gx::texture
