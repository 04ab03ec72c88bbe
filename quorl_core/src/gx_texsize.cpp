#include "quorl_core/src/gx_texsize.hpp"

namespace quorl::gx {
namespace {

std::uint32_t tiles(std::uint32_t texels, std::uint32_t shift) { return (texels + (1u << shift) - 1) >> shift; }

}  // namespace

std::uint32_t tex_buffer_size(std::uint16_t width, std::uint16_t height, std::uint32_t format, bool mipmap,
                              std::uint8_t levels) {
  std::uint32_t wshift = 2, hshift = 2;
  switch (format) {
    case 0:
    case 8:
    case 14:
    case 32:
    case 48:
      wshift = 3;
      hshift = 3;
      break;
    case 1:
    case 2:
    case 9:
    case 17:
    case 33:
    case 34: wshift = 3; break;
    default:
      if (format >= 39 && format <= 47) wshift = 3;
      break;
  }
  const std::uint32_t tile_bytes = (format == 6 || format == 22) ? 64 : 32;
  std::uint32_t w = width, h = height;
  auto level = [&] { return tiles(w, wshift) * tiles(h, hshift) * tile_bytes; };
  std::uint32_t size = level();
  if (!mipmap) return size;
  for (std::uint32_t left = levels; left > 0 && (w > 1 || h > 1); --left) {
    w = w > 1 ? w / 2 : 1;
    h = h > 1 ? h / 2 : 1;
    size += level();
  }
  return size;
}

}  // namespace quorl::gx
