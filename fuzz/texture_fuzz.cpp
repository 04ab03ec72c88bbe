// Texture and palette decoding on arbitrary bytes: the first bytes choose
// format, size, levels and palette; the rest is the image and its palette.
#include <cstddef>
#include <cstdint>
#include <span>

#include "quorl_gx/src/texture/decode.hpp"

namespace tx = quorl_gx::texture;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 6) return 0;
  const std::uint32_t format = data[0] & 31;
  const std::uint32_t width = 1 + (data[1] | (data[2] & 1) << 8);
  const std::uint32_t height = 1 + (data[3] | (data[2] & 2) << 7);
  const std::uint32_t levels = data[4] & 15;
  const std::uint32_t palette_format = data[5] & 3;
  std::span<const std::uint8_t> rest(data + 6, size - 6);
  const std::size_t split = rest.size() / 2;
  const auto image = rest.first(split);
  const auto palette = rest.subspan(split);
  auto t = tx::convert_texture(format, width, height, levels, image);
  if (t) {
    const std::size_t texel = tx::is_index_format(format) ? 2 : 4;
    std::size_t want = 0;
    for (std::uint32_t k = 0, w = width, h = height; k<levels; ++k, w = w> 1 ? w / 2 : 1, h = h > 1 ? h / 2 : 1)
      want += std::size_t(w) * h * texel;
    if (t->texels.size() != want) __builtin_trap();
  }
  auto p = tx::tlut_texture_format(format, width, height, levels, image, palette_format,
                                   std::uint32_t(palette.size() / 2 + (data[5] >> 2)), palette);
  (void)p;
  (void)tx::arb_mip_check(width, height, levels, image);
  return 0;
}
