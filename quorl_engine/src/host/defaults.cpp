#include "quorl_engine/src/host/defaults.hpp"

#include "quorl_engine/src/host/async.hpp"

namespace quorl_engine::seams {
namespace {

std::uint32_t tiles(std::uint32_t texels, std::uint32_t shift) { return (texels + (1u << shift) - 1) >> shift; }

struct TileShape {
  std::uint32_t width_shift;
  std::uint32_t height_shift;
  std::uint32_t bytes;
};

TileShape tile_shape(std::uint32_t format) {
  TileShape t{2, 2, (format == 6 || format == 22) ? 64u : 32u};
  switch (format) {
    case 0: case 8: case 14: case 32: case 48: t.width_shift = 3; t.height_shift = 3; break;
    case 1: case 2: case 9: case 17: case 33: case 34: t.width_shift = 3; break;
    default:
      if (format >= 39 && format <= 47) t.width_shift = 3;
      break;
  }
  return t;
}

}  // namespace

std::int64_t default_os_time() {
  return host::async::os_time();
}

std::uint32_t default_tex_buffer_size(std::uint16_t width, std::uint16_t height, std::uint32_t format, bool mipmap,
                                      std::uint8_t max_lod) {
  const TileShape t = tile_shape(format);
  std::uint32_t w = width, h = height;
  auto level = [&] { return tiles(w, t.width_shift) * tiles(h, t.height_shift) * t.bytes; };
  std::uint32_t total = level();
  if (!mipmap) return total;
  for (std::uint32_t left = max_lod; left > 0 && !(w == 1 && h == 1); --left) {
    w = w / 2 > 1 ? w / 2 : 1;
    h = h / 2 > 1 ? h / 2 : 1;
    total += level();
  }
  return total;
}

std::uint32_t default_unit_scale_bits() { return unit_scale_bits; }

std::uint32_t default_aspect_bits() { return aspect_4_3_bits; }

float default_zero() { return 0.0f; }

std::uint32_t default_pass_through(std::uint32_t, std::uint32_t second) { return second; }

}  // namespace quorl_engine::seams
