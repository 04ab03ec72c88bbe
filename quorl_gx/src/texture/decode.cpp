#include "quorl_gx/src/texture/decode.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace quorl_gx::texture {

namespace {

using u8 = std::uint8_t;
using u16 = std::uint16_t;
using u32 = std::uint32_t;

struct Geometry {
  u32 tile_w;
  u32 tile_h;
  u32 tile_bytes;
};

bool geometry(u32 format, Geometry& g) {
  switch (format) {
    case kI4:
    case kC4:
    case kCMPR: g = {8, 8, 32}; return true;
    case kI8:
    case kIA4:
    case kC8:
    case kZ8: g = {8, 4, 32}; return true;
    case kIA8:
    case kRGB565:
    case kRGB5A3:
    case kC14X2:
    case kZ16: g = {4, 4, 32}; return true;
    case kRGBA8:
    case kZ24X8: g = {4, 4, 64}; return true;
    default: return false;
  }
}

constexpr u8 x17(u32 v) { return u8(v * 17); }
constexpr u8 expand5(u32 v) { return u8((v << 3) | (v >> 2)); }
constexpr u8 expand6(u32 v) { return u8((v << 2) | (v >> 4)); }
constexpr u8 expand3(u32 a) { return u8((a << 5) | (a << 2) | (a >> 1)); }

inline void put(u8* o, u8 r, u8 g, u8 b, u8 a) {
  o[0] = r;
  o[1] = g;
  o[2] = b;
  o[3] = a;
}

inline void rgb565(u8* o, u32 v) { put(o, expand5(v >> 11), expand6((v >> 5) & 63), expand5(v & 31), 255); }

inline void rgb5a3(u8* o, u32 v) {
  if (v & 0x8000) {
    put(o, expand5((v >> 10) & 31), expand5((v >> 5) & 31), expand5(v & 31), 255);
  } else {
    put(o, x17((v >> 8) & 15), x17((v >> 4) & 15), x17(v & 15), expand3((v >> 12) & 7));
  }
}

inline void ia8(u8* o, u32 v) {
  const u8 i = u8(v);
  put(o, i, i, i, u8(v >> 8));
}

inline u32 be16(const u8* p) { return u32(p[0]) << 8 | p[1]; }

// Copies n source bytes from `pos`, reading zero past the end.
inline const u8* fetch(std::span<const u8> src, std::size_t pos, std::size_t n, u8* scratch) {
  if (pos + n <= src.size()) return src.data() + pos;
  std::memset(scratch, 0, n);
  if (pos < src.size()) std::memcpy(scratch, src.data() + pos, src.size() - pos);
  return scratch;
}

// Formats whose tile rows hold whole texels side by side: one decoder per
// texel width, called once per texel inside the image.
template <u32 Bits, class Texel>
void decode_rows(std::span<const u8> src, std::size_t& pos, u32 w, u32 h, const Geometry& g, u8* out, u32 out_size,
                 Texel texel) {
  const u32 row_bytes = g.tile_w * Bits / 8;
  const u32 tiles_x = (w + g.tile_w - 1) / g.tile_w;
  const u32 tiles_y = (h + g.tile_h - 1) / g.tile_h;
  u8 scratch[16];
  for (u32 ty = 0; ty < tiles_y; ++ty) {
    for (u32 tx = 0; tx < tiles_x; ++tx) {
      const std::size_t tile = pos;
      pos += g.tile_bytes;
      const u32 x0 = tx * g.tile_w;
      const u32 cols = std::min(g.tile_w, w - x0);
      for (u32 r = 0; r < g.tile_h; ++r) {
        const u32 y = ty * g.tile_h + r;
        if (y >= h) break;
        const u8* row = fetch(src, tile + std::size_t(r) * row_bytes, row_bytes, scratch);
        u8* o = out + (std::size_t(y) * w + x0) * out_size;
        for (u32 c = 0; c < cols; ++c, o += out_size) texel(row, c, o);
      }
    }
  }
}

void decode_rgba8(std::span<const u8> src, std::size_t& pos, u32 w, u32 h, u8* out) {
  const u32 tiles_x = (w + 3) / 4;
  const u32 tiles_y = (h + 3) / 4;
  u8 scratch[64];
  for (u32 ty = 0; ty < tiles_y; ++ty) {
    for (u32 tx = 0; tx < tiles_x; ++tx) {
      const u8* t = fetch(src, pos, 64, scratch);
      pos += 64;
      for (u32 k = 0; k < 16; ++k) {
        const u32 x = tx * 4 + (k & 3);
        const u32 y = ty * 4 + (k >> 2);
        if (x >= w || y >= h) continue;
        put(out + (std::size_t(y) * w + x) * 4, t[2 * k + 1], t[32 + 2 * k], t[32 + 2 * k + 1], t[2 * k]);
      }
    }
  }
}

void cmpr_palette(const u8* b, std::array<std::array<u8, 4>, 4>& p) {
  const u32 c0 = be16(b);
  const u32 c1 = be16(b + 2);
  rgb565(p[0].data(), c0);
  rgb565(p[1].data(), c1);
  for (int ch = 0; ch < 3; ++ch) {
    const u32 a = p[0][ch];
    const u32 z = p[1][ch];
    if (c0 > c1) {
      p[2][ch] = u8((5 * a + 3 * z) >> 3);
      p[3][ch] = u8((3 * a + 5 * z) >> 3);
    } else {
      p[2][ch] = u8((a + z) >> 1);
      p[3][ch] = p[2][ch];
    }
  }
  p[2][3] = 255;
  p[3][3] = c0 > c1 ? 255 : 0;
}

void decode_cmpr(std::span<const u8> src, std::size_t& pos, u32 w, u32 h, u8* out) {
  const u32 tiles_x = (w + 7) / 8;
  const u32 tiles_y = (h + 7) / 8;
  u8 scratch[32];
  std::array<std::array<u8, 4>, 4> pal;
  for (u32 ty = 0; ty < tiles_y; ++ty) {
    for (u32 tx = 0; tx < tiles_x; ++tx) {
      const u8* t = fetch(src, pos, 32, scratch);
      pos += 32;
      for (u32 sb = 0; sb < 4; ++sb) {
        const u8* b = t + sb * 8;
        const u32 bx = tx * 8 + (sb & 1) * 4;
        const u32 by = ty * 8 + (sb >> 1) * 4;
        if (bx >= w || by >= h) continue;
        cmpr_palette(b, pal);
        for (u32 r = 0; r < 4; ++r) {
          const u32 y = by + r;
          if (y >= h) break;
          const u32 bits = b[4 + r];
          for (u32 c = 0; c < 4; ++c) {
            const u32 x = bx + c;
            if (x >= w) break;
            std::memcpy(out + (std::size_t(y) * w + x) * 4, pal[(bits >> (6 - 2 * c)) & 3].data(), 4);
          }
        }
      }
    }
  }
}

void decode_level(u32 format, std::span<const u8> src, std::size_t& pos, u32 w, u32 h, u8* out) {
  Geometry g{};
  geometry(format, g);
  switch (format) {
    case kI4:
      decode_rows<4>(src, pos, w, h, g, out, 4, [](const u8* row, u32 c, u8* o) {
        const u8 v = x17((row[c >> 1] >> ((c & 1) ? 0 : 4)) & 15);
        put(o, v, v, v, v);
      });
      break;
    case kI8:
    case kZ8:
      decode_rows<8>(src, pos, w, h, g, out, 4,
                     [](const u8* row, u32 c, u8* o) { put(o, row[c], row[c], row[c], row[c]); });
      break;
    case kIA4:
      decode_rows<8>(src, pos, w, h, g, out, 4, [](const u8* row, u32 c, u8* o) {
        const u8 i = x17(row[c] & 15);
        put(o, i, i, i, x17(row[c] >> 4));
      });
      break;
    case kIA8:
    case kZ16:
      decode_rows<16>(src, pos, w, h, g, out, 4, [](const u8* row, u32 c, u8* o) { ia8(o, be16(row + 2 * c)); });
      break;
    case kRGB565:
      decode_rows<16>(src, pos, w, h, g, out, 4, [](const u8* row, u32 c, u8* o) { rgb565(o, be16(row + 2 * c)); });
      break;
    case kRGB5A3:
      decode_rows<16>(src, pos, w, h, g, out, 4, [](const u8* row, u32 c, u8* o) { rgb5a3(o, be16(row + 2 * c)); });
      break;
    case kRGBA8:
    case kZ24X8: decode_rgba8(src, pos, w, h, out); break;
    case kC4:
      decode_rows<4>(src, pos, w, h, g, out, 2, [](const u8* row, u32 c, u8* o) {
        const u16 v = (row[c >> 1] >> ((c & 1) ? 0 : 4)) & 15;
        std::memcpy(o, &v, 2);
      });
      break;
    case kC8:
      decode_rows<8>(src, pos, w, h, g, out, 2, [](const u8* row, u32 c, u8* o) {
        const u16 v = row[c];
        std::memcpy(o, &v, 2);
      });
      break;
    case kC14X2:
      decode_rows<16>(src, pos, w, h, g, out, 2, [](const u8* row, u32 c, u8* o) {
        const u16 v = u16(be16(row + 2 * c) & 0x3FFF);
        std::memcpy(o, &v, 2);
      });
      break;
    case kCMPR: decode_cmpr(src, pos, w, h, out); break;
    default: break;
  }
}

inline u32 half(u32 v) { return std::max<u32>(1, v / 2); }

std::size_t texel_count(u32 w, u32 h, u32 levels) {
  std::size_t n = 0;
  for (u32 k = 0; k < levels; ++k, w = half(w), h = half(h)) n += std::size_t(w) * h;
  return n;
}

}  // namespace

bool is_index_format(std::uint32_t format) { return format == kC4 || format == kC8 || format == kC14X2; }

bool is_known_format(std::uint32_t format) {
  Geometry g{};
  return geometry(format, g);
}

std::size_t level_source_size(std::uint32_t format, std::uint32_t width, std::uint32_t height) {
  Geometry g{};
  if (!geometry(format, g)) return 0;
  return std::size_t((width + g.tile_w - 1) / g.tile_w) * ((height + g.tile_h - 1) / g.tile_h) * g.tile_bytes;
}

std::size_t source_size(std::uint32_t format, std::uint32_t width, std::uint32_t height, std::uint32_t levels) {
  std::size_t n = 0;
  for (u32 k = 0; k < levels; ++k, width = half(width), height = half(height))
    n += level_source_size(format, width, height);
  return n;
}

quorl::Result<DecodedTexture> convert_texture(std::uint32_t format, std::uint32_t width, std::uint32_t height,
                                              std::uint32_t levels, std::span<const std::uint8_t> bytes) {
  if (!is_known_format(format)) return quorl::err(fmt::format("convert_texture: unknown texture format {}", format));
  // Sizes come from game data: keep them inside what the console can name.
  if (width > kMaxSide || height > kMaxSide)
    return quorl::err(
        fmt::format("convert_texture: texture size {}x{} is larger than the console allows", width, height));
  DecodedTexture t;
  t.width = width;
  t.height = height;
  t.levels = levels;
  if (width == 0 || height == 0) return t;
  const u32 out_size = is_index_format(format) ? 2 : 4;
  t.texels.resize(texel_count(width, height, levels) * out_size);
  std::size_t pos = 0;
  u8* out = t.texels.data();
  u32 w = width, h = height;
  for (u32 k = 0; k < levels; ++k, w = half(w), h = half(h)) {
    decode_level(format, bytes, pos, w, h, out);
    out += std::size_t(w) * h * out_size;
  }
  if (levels >= 2 && out_size == 4) {
    const auto arb = arb_mip_check(width, height, levels, t.texels);
    t.arbitrary_levels = arb && *arb;
  }
  return t;
}

quorl::Result<std::vector<std::uint32_t>> decode_palette(std::uint32_t format, std::uint32_t entries,
                                                         std::span<const std::uint8_t> bytes) {
  if (format > kTlutRGB5A3) return quorl::err(fmt::format("tlut_texture_format: unsupported tlut format {}", format));
  std::vector<u32> out(entries);
  u8 scratch[2];
  for (u32 k = 0; k < entries; ++k) {
    const u32 v = be16(fetch(bytes, std::size_t(k) * 2, 2, scratch));
    u8 o[4];
    if (format == kTlutIA8)
      ia8(o, v);
    else if (format == kTlutRGB565)
      rgb565(o, v);
    else
      rgb5a3(o, v);
    out[k] = pack_rgba(o[0], o[1], o[2], o[3]);
  }
  return out;
}

quorl::Result<DecodedTexture> tlut_texture_format(std::uint32_t format, std::uint32_t width, std::uint32_t height,
                                                  std::uint32_t levels, std::span<const std::uint8_t> bytes,
                                                  std::uint32_t palette_format, std::uint32_t palette_entries,
                                                  std::span<const std::uint8_t> palette_bytes) {
  auto indexed = convert_texture(format, width, height, levels, bytes);
  if (!indexed || !is_index_format(format)) return indexed;
  auto palette = decode_palette(palette_format, palette_entries, palette_bytes);
  if (!palette) return std::move(palette).take_error();
  DecodedTexture t;
  t.width = width;
  t.height = height;
  t.levels = levels;
  const std::size_t n = indexed->texels.size() / 2;
  t.texels.resize(n * 4);
  const u8* in = indexed->texels.data();
  u8* out = t.texels.data();
  const u32* pal = palette->data();
  for (std::size_t k = 0; k < n; ++k) {
    u16 i;
    std::memcpy(&i, in + 2 * k, 2);
    const u32 rgba = i < palette_entries ? pal[i] : 0;
    std::memcpy(out + 4 * k, &rgba, 4);
  }
  const auto arb = arb_mip_check(width, height, levels, t.texels);
  t.arbitrary_levels = arb && *arb;
  return t;
}

quorl::Result<bool> arb_mip_check(std::uint32_t width, std::uint32_t height, std::uint32_t levels,
                                  std::span<const std::uint8_t> rgba) {
  if (levels < 2) return false;
  if (levels > 10) return quorl::err(fmt::format("arb_mip_check: unsupported mip count {}", levels));
  const std::size_t need = texel_count(width, height, levels) * 4;
  if (rgba.size() < need) return quorl::err(fmt::format("arb_mip_check: expected {} bytes, got {}", need, rgba.size()));
  std::vector<u8> prev(rgba.begin(), rgba.begin() + std::size_t(width) * height * 4);
  std::vector<u8> built;
  u32 pw = width, ph = height;
  std::size_t offset = prev.size();
  double sum_error = 0;
  for (u32 k = 1; k < levels; ++k) {
    const u32 w = half(pw), h = half(ph);
    built.resize(std::size_t(w) * h * 4);
    for (u32 i = 0; i < h; ++i) {
      const u32 r0 = std::min(2 * i, ph - 1), r1 = std::min(2 * i + 1, ph - 1);
      for (u32 j = 0; j < w; ++j) {
        const u32 c0 = std::min(2 * j, pw - 1), c1 = std::min(2 * j + 1, pw - 1);
        const u8* a = &prev[(std::size_t(r0) * pw + c0) * 4];
        const u8* b = &prev[(std::size_t(r0) * pw + c1) * 4];
        const u8* c = &prev[(std::size_t(r1) * pw + c0) * 4];
        const u8* d = &prev[(std::size_t(r1) * pw + c1) * 4];
        u8* o = &built[(std::size_t(i) * w + j) * 4];
        for (int ch = 0; ch < 4; ++ch) o[ch] = u8((a[ch] + b[ch] + c[ch] + d[ch] + 2) >> 2);
      }
    }
    double sq = 0;
    const u8* stored = rgba.data() + offset;
    for (std::size_t n = 0; n < built.size(); ++n) {
      const double diff = double(built[n]) - double(stored[n]);
      sq += diff * diff;
    }
    sum_error += std::sqrt(sq / double(built.size())) / 2.56;
    offset += built.size();
    prev.swap(built);
    pw = w;
    ph = h;
  }
  return sum_error / double(levels - 1) > 15.0;
}

}  // namespace quorl_gx::texture
