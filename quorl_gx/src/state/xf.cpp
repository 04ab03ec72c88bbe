// Transform-unit loads: matrices and lights below 0x1000, single registers
// at 0x1000-0x1057.
#include <fmt/format.h>

#include <bit>
#include <cmath>

#include "quorl_gx/src/state/decode.hpp"

namespace quorl_gx::state {

namespace {

std::uint32_t word_at(std::span<const std::uint8_t> d, std::uint32_t i, bool le) {
  const std::uint8_t* p = d.data() + 4 * i;
  return le ? std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24
            : std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | std::uint32_t(p[3]);
}
float fword(std::span<const std::uint8_t> d, std::uint32_t i, bool le) {
  return std::bit_cast<float>(word_at(d, i, le));
}
std::uint32_t bits(std::uint32_t v, int lo, int n) { return (v >> lo) & ((1u << n) - 1); }
Vec4 rgba(std::uint32_t v) {
  return {float(bits(v, 24, 8)) / 255.0f, float(bits(v, 16, 8)) / 255.0f, float(bits(v, 8, 8)) / 255.0f,
          float(bits(v, 0, 8)) / 255.0f};
}

void rows(Mtx34& m, std::span<const std::uint8_t> d, std::uint32_t n, bool le) {
  for (std::uint32_t i = 0; i < n; ++i) m[i / 4][i % 4] = fword(d, i, le);
}

void viewport_block(GxState& s, const float* w) {
  float width = 2.0f * w[0];
  float height = -2.0f * w[1];
  float left = w[3] - 340.0f - width / 2.0f;
  float top = w[4] - 340.0f - height / 2.0f;
  float znear = (w[5] - w[2]) / 16777215.0f;
  float zfar = w[5] / 16777215.0f;
  s.viewport_raw = {left, top, width, height, znear, zfar};
  const auto& e = s.efb_size;
  const auto& t = s.target_size;
  if (!(s.scale_to_target && e[0] && e[1] && t[0] && t[1])) {
    s.viewport = s.viewport_raw;
    return;
  }
  float sx = float(t[0]) / float(e[0]), sy = float(t[1]) / float(e[1]);
  float x0 = std::floor(left * sx + 1.0f / 1024.0f), y0 = std::floor(top * sy + 1.0f / 1024.0f);
  float x1 = std::ceil((left + width) * sx - 1.0f / 1024.0f), y1 = std::ceil((top + height) * sy - 1.0f / 1024.0f);
  s.viewport = {x0, y0, std::max(x1 - x0, 1.0f), std::max(y1 - y0, 1.0f), znear, zfar};
}

void projection_block(GxState& s, std::span<const std::uint8_t> d, std::uint32_t first) {
  bool same = true;
  for (std::uint32_t k = 0; k < 7; ++k) {
    std::uint32_t w = word_at(d, first + k, false);
    if (!(s.xf_valid[0x20 + k] && s.xf_regs[0x20 + k] == w)) same = false;
    s.xf_regs[0x20 + k] = w;
    s.xf_valid[0x20 + k] = true;
  }
  if (same) return;
  float p[6];
  for (int k = 0; k < 6; ++k) p[k] = std::bit_cast<float>(s.xf_regs[0x20 + k]);
  s.proj_type = s.xf_regs[0x26];
  if (s.proj_type == 1) {
    s.proj = {p[0], 0, 0, p[1], 0, p[2], 0, p[3], 0, 0, p[4], p[5], 0, 0, 0, 1};
  } else {
    s.proj = {p[0], 0, p[1], 0, 0, p[2], p[3], 0, 0, 0, p[4], p[5], 0, 0, -1, 0};
  }
}

void texgen(GxState& s, std::uint32_t g, std::uint32_t v) {
  static constexpr std::uint32_t row_src[13] = {0, 1, 19, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
  TcgConfig& t = s.texgens[g];
  std::uint32_t kind = bits(v, 4, 3);
  if (kind == 0) t.ty = bits(v, 1, 1) ? 0 : 1;
  if (kind == 1) t.ty = 2 + bits(v, 15, 3);
  if (kind == 2) t.ty = 10, t.src = 19;
  if (kind == 3) t.ty = 10, t.src = 20;
  t.emboss_src = bits(v, 12, 3);
  if (kind != 2 && kind != 3 && bits(v, 7, 5) < 13) t.src = row_src[bits(v, 7, 5)];
}

void xf_register(GxState& s, std::uint32_t r, std::uint32_t v) {
  if (r == 0x09) {
    s.num_chans = std::uint8_t(v);
    s.bp_valid[0x00] = false;
  } else if (r == 0x0A || r == 0x0B) {
    std::uint32_t c = r - 0x0A;
    s.channel_colors[c].amb = s.channel_colors[c + 2].amb = rgba(v);
  } else if (r == 0x0C || r == 0x0D) {
    std::uint32_t c = r - 0x0C;
    s.channel_colors[c].mat = s.channel_colors[c + 2].mat = rgba(v);
  } else if (r >= 0x0E && r <= 0x11) {
    std::uint32_t i = r - 0x0E;
    ColorChannelConfig& c = s.channels[i];
    c.mat_src = bits(v, 0, 1);
    c.lighting_enabled = bits(v, 1, 1);
    c.amb_src = bits(v, 6, 1);
    c.diff_fn = bits(v, 7, 2);
    c.attn_fn = !bits(v, 10, 1) ? 0 : bits(v, 9, 1) ? 1 : 2;
    s.channel_colors[i].light_mask = bits(v, 2, 4) | bits(v, 11, 4) << 4;
  } else if (r == 0x18) {
    s.cur_mtx = bits(v, 0, 6) / 3;
    for (int g = 0; g < 4; ++g) s.texgens[g].mtx = bits(v, 6 + 6 * g, 6);
    s.cp_valid[0x30] = false;
  } else if (r == 0x19) {
    for (int g = 0; g < 4; ++g) s.texgens[4 + g].mtx = bits(v, 6 * g, 6);
  } else if (r == 0x3F) {
    s.num_tex_gens = std::uint8_t(v);
    s.bp_valid[0x00] = false;
  } else if (r >= 0x40 && r <= 0x47) {
    texgen(s, r - 0x40, v);
  } else if (r >= 0x50 && r <= 0x57) {
    s.texgens[r - 0x50].post_mtx = 64 + bits(v, 0, 6);
    s.texgens[r - 0x50].normalize = bits(v, 8, 1);
  }
}

}  // namespace

bool xf_write_memory(GxState& s, std::uint32_t a, std::span<const std::uint8_t> d, std::uint32_t n, bool le) {
  if (d.size() < std::size_t(n) * 4) n = std::uint32_t(d.size() / 4);
  if (a < 0x078) {
    if (a % 12 != 0 || n != 12) {
      s.messages.emplace_back("XF: PosMtx sub-copy unsupported");
      return false;
    }
    rows(s.mtx_slots[a / 12].pos, d, 12, le);
    s.mtx_tags[a / 12] = 0;
    return true;
  }
  if (a < 0x0F0) {
    if ((a - 0x78) % 12 != 0 || (n != 8 && n != 12)) {
      s.messages.emplace_back("XF TexMtx sub-copy unsupported");
      return false;
    }
    rows(s.tex_mtx[(a - 0x78) / 12], d, n, le);
    return true;
  }
  if (a >= 0x400 && a < 0x45A) {
    if ((a - 0x400) % 9 != 0 || n != 9) {
      s.messages.emplace_back("XF: NrmMtx sub-copy unsupported");
      return false;
    }
    Mtx34& m = s.mtx_slots[(a - 0x400) / 9].nrm;
    for (std::uint32_t i = 0; i < 9; ++i) m[i / 3][i % 3] = fword(d, i, le);
    return true;
  }
  if (a >= 0x500 && a < 0x5F0) {
    if ((a - 0x500) % 12 != 0 || n != 12) {
      s.messages.emplace_back("XF: PTTexMtx sub-copy unsupported");
      return false;
    }
    rows(s.post_mtx[(a - 0x500) / 12], d, 12, le);
    return true;
  }
  if (a >= 0x600 && a < 0x680) {
    std::uint32_t w = a % 16;
    if (w + n > 16) {
      s.messages.emplace_back("XF: Light copy crossing lights unsupported");
      return false;
    }
    Light& l = s.lights[(a - 0x600) / 16];
    for (std::uint32_t i = 0; i < n; ++i) {
      std::uint32_t k = w + i;
      std::uint32_t v = word_at(d, i, le);
      float f = std::bit_cast<float>(v);
      if (k == 3) l.color = rgba(v);
      if (k >= 4 && k <= 6) l.cos_att[k - 4] = f;
      if (k >= 7 && k <= 9) l.dist_att[k - 7] = f;
      if (k >= 10 && k <= 12) l.pos[k - 10] = f;
      if (k >= 13) l.dir[k - 13] = f;
    }
    return true;
  }
  return false;
}

void xf_load(GxState& s, std::uint32_t a, std::span<const std::uint8_t> d, std::uint32_t n) {
  if (a < 0x1000) {
    xf_write_memory(s, a, d, n, false);
    return;
  }
  for (std::uint32_t i = 0; i < n; ++i) {
    std::uint32_t r = a - 0x1000 + i;
    if (r == 0x1A && i + 6 <= n) {
      float w[6];
      for (int k = 0; k < 6; ++k) w[k] = fword(d, i + k, false);
      viewport_block(s, w);
      i += 5;
    } else if (r == 0x20 && i + 7 <= n) {
      projection_block(s, d, i);
      i += 6;
    } else if ((r >= 0x1A && r <= 0x26) || r > 0x57) {
      continue;
    } else {
      std::uint32_t v = word_at(d, i, false);
      if (s.xf_valid[r] && s.xf_regs[r] == v) continue;
      s.xf_regs[r] = v;
      s.xf_valid[r] = true;
      xf_register(s, r, v);
    }
  }
}

void xf_indexed_load(GxState& s, std::uint32_t array, std::uint16_t index, std::uint16_t word) {
  const ArrayBinding& arr = s.arrays[array];
  std::uint32_t a = word & 0xFFF;
  std::uint32_t n = (word >> 12) + 1;
  std::uint64_t offset = std::uint64_t(arr.stride) * index;
  std::uint64_t start = arr.offset + offset;
  std::uint64_t size = 4ull * n;
  if (arr.data && start + size <= arr.data.size && offset + size <= arr.size) {
    xf_write_memory(s, a, arr.data.span().subspan(start, size), n, arr.le);
    return;
  }
  s.messages.push_back(fmt::format("indexed XF load outside array {}", array));
}

}  // namespace quorl_gx::state
