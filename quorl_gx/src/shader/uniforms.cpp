#include "quorl_gx/src/shader/uniforms.hpp"

#include <fmt/format.h>

#include <bit>
#include <cmath>
#include <cstring>

namespace quorl_gx::shader {

namespace {

using u32 = std::uint32_t;

constexpr u32 kUnbound = 255;

u32 bit(u32 n) { return n < 32 ? 1u << n : 0; }

struct Analysis {
  const PipelineConfig& c;
  UniformLayout& l;
  u32 written = 0;

  void read_reg(u32 r) {
    if (!(written & bit(r))) l.tev_read_mask |= bit(r);
  }

  // A stage samples its texture map: its coordinate must be bound.
  quorl::Result<void> texture(const TevStage& s) {
    if (s.tex_map_id == kUnbound) return {};
    if (s.tex_coord_id == kUnbound) return quorl::err("tex coord not bound");
    l.texcoord_mask |= bit(s.tex_coord_id);
    l.texture_mask |= bit(s.tex_map_id);
    return {};
  }

  quorl::Result<void> raster(const TevStage& s) {
    const u32 ch = s.channel_id;
    if (ch <= 5) {
      l.channel_mask |= bit(ch % 2);
      return {};
    }
    if (ch == 6 || ch == 7 || ch == 8 || ch == kUnbound) return {};
    return quorl::err(fmt::format("unimplemented color channel {}", ch));
  }

  quorl::Result<void> stages() {
    const u32 n = std::min<u32>(c.stage_count, 16);
    for (u32 k = 0; k < n; ++k) {
      const TevStage& s = c.stages[k];
      for (u32 in : {s.color_pass.a, s.color_pass.b, s.color_pass.c, s.color_pass.d}) {
        if (in <= 7) {
          read_reg(in / 2);
        } else if (in == 8 || in == 9) {
          if (auto r = texture(s); !r) return r;
        } else if (in == 10 || in == 11) {
          if (auto r = raster(s); !r) return r;
        } else if (in == 14 && s.kc_sel >= 12 && s.kc_sel <= 31) {
          l.konst_mask |= bit((s.kc_sel - 12) % 4);
        }
      }
      written |= bit(s.color_op.out_reg);
      for (u32 in : {s.alpha_pass.a, s.alpha_pass.b, s.alpha_pass.c, s.alpha_pass.d}) {
        if (in <= 3) {
          read_reg(in);
        } else if (in == 4) {
          if (auto r = texture(s); !r) return r;
        } else if (in == 5) {
          if (auto r = raster(s); !r) return r;
        } else if (in == 6 && s.ka_sel >= 16 && s.ka_sel <= 31) {
          l.konst_mask |= bit((s.ka_sel - 16) % 4);
        }
      }
      // Writing only the alpha of a register keeps its colour, which then
      // needs a defined start.
      read_reg(s.alpha_op.out_reg);
      written |= bit(s.alpha_op.out_reg);
    }
    l.tev_written_mask = written;
    return {};
  }

  void mark_coord(u32 id) {
    if (id != kUnbound) l.texcoord_mask |= bit(id);
  }
  void mark_map(u32 id) {
    if (id != kUnbound) l.texture_mask |= bit(id);
  }

  void indirect() {
    const u32 n = std::min<u32>(c.stage_count, 16);
    for (u32 k = 0; k < n; ++k) {
      const TevStage& s = c.stages[k];
      if (s.ind_tex_stage >= c.ind_stage_count) continue;
      const bool has_mtx = s.ind_tex_mtx_id != 0;
      const bool uses = has_mtx || s.channel_id == 7 || s.channel_id == 8;
      if (has_mtx || s.ind_tex_wrap_s != 0 || s.ind_tex_wrap_t != 0 || s.ind_tex_add_prev) {
        mark_coord(s.tex_coord_id);
        if (has_mtx || s.ind_tex_add_prev) mark_map(s.tex_map_id);
      }
      if (!uses || s.ind_tex_stage > 3) continue;
      l.ind_stage_mask |= bit(s.ind_tex_stage);
      const IndStage& is = c.ind_stages[s.ind_tex_stage];
      l.texcoord_mask |= bit(is.tex_coord);
      l.texture_mask |= bit(is.tex_map);
      l.ind_texture_mask |= bit(is.tex_map);
      const u32 m = s.ind_tex_mtx_id;
      if (m >= 1 && m <= 3)
        l.ind_mtx_mask |= bit(m - 1);
      else if (m >= 5 && m <= 7)
        l.ind_mtx_mask |= bit(m - 5);
      else if (m >= 9 && m <= 11)
        l.ind_mtx_mask |= bit(m - 9);
    }
  }
};

bool amb_member(const ColorChannelConfig& ch) { return ch.lighting_enabled && ch.amb_src == 0; }
bool mat_member(const ColorChannelConfig& ch) { return ch.mat_src == 0; }

class Packer {
 public:
  explicit Packer(std::size_t size) { out_.reserve(size); }
  void f(float v) { put(&v); }
  void u(u32 v) { put(&v); }
  void vec(const Vec4& v) {
    for (float x : v) f(x);
  }
  void mtx(const Mtx34& m) {
    for (const auto& row : m) vec(row);
  }
  std::vector<std::uint8_t> take() { return std::move(out_); }

 private:
  template <class T>
  void put(const T* v) {
    const auto* b = reinterpret_cast<const std::uint8_t*>(v);
    out_.insert(out_.end(), b, b + 4);
  }
  std::vector<std::uint8_t> out_;
};

float tex_offset(u32 code) {
  switch (code) {
    case 1: return 1.0f / 16;
    case 2: return 1.0f / 8;
    case 3: return 1.0f / 4;
    case 4: return 1.0f / 2;
    case 5: return 1.0f;
    default: return 0.0f;
  }
}

}  // namespace

quorl::Result<UniformLayout> uniform_layout(const PipelineConfig& c) {
  UniformLayout l;
  l.line_mode = c.line_mode;
  for (u32 a = 0; a < 26; ++a) {
    const u32 t = c.attrs[a].attr_type;
    if (a <= 8 ? (t >= 1 && t <= 3) : (t == 2 || t == 3)) l.attr_mask |= bit(a);
  }
  Analysis an{c, l};
  if (auto r = an.stages(); !r) return std::move(r).take_error();
  if ((c.ztex & 3) != 0 && c.stage_count > 0) {
    const TevStage& last = c.stages[std::min<u32>(c.stage_count, 16) - 1];
    an.mark_coord(last.tex_coord_id);
    an.mark_map(last.tex_map_id);
  }
  an.indirect();
  bool lighting = false;
  for (u32 k = 0; k < 8; ++k) {
    const TcgConfig& g = c.texgens[k];
    if ((l.texcoord_mask & bit(k)) && g.ty >= 2 && g.ty <= 9) {
      l.texcoord_mask |= bit(g.emboss_src);
      lighting = true;
    }
  }
  u32 channel_members = 0;
  for (u32 i = 0; i < 2; ++i) {
    if (!(l.channel_mask & bit(i))) continue;
    const ColorChannelConfig& col = c.channels[i];
    const ColorChannelConfig& alpha = c.channels[2 + i];
    if (col.lighting_enabled || alpha.lighting_enabled) lighting = true;
    channel_members += amb_member(col) + mat_member(col) + amb_member(alpha) + mat_member(alpha);
  }
  l.lighting = lighting;
  u32 size = 1520;
  if (l.line_mode != 0) size += 16;
  size += 16 * u32(std::popcount(l.tev_read_mask));
  if (lighting) size += 656;
  size += 16 * channel_members;
  size += 16 * u32(std::popcount(l.konst_mask));
  for (u32 k = 0; k < 8; ++k) {
    const u32 pm = c.texgens[k].post_mtx;
    if ((l.texcoord_mask & bit(k)) && pm != 125 && pm >= 64 && pm < 124) l.postmtx_mask |= bit((pm - 64) / 3);
  }
  if (l.postmtx_mask) size += 960;
  l.fog = c.fog_type != 0;
  if (l.fog) size += 80;
  size += 16 * u32(std::popcount(l.texture_mask));
  size += 128;
  if (l.ind_mtx_mask) size += 96;
  size = (size + 255) / 256 * 256;
  if (size > kMaxUniformBytes) return quorl::err(fmt::format("Uniform size exceeds maximum: {}", size));
  l.size = size;
  return l;
}

std::vector<std::uint8_t> pack_uniforms(const GxState& s, const UniformLayout& l,
                                        const std::array<TexMapBinding, 8>& tex_maps) {
  Packer p(l.size);
  p.f(s.viewport.width), p.f(s.viewport.height);
  p.f(s.viewport_raw.width), p.f(s.viewport_raw.height);
  if (l.line_mode != 0) {
    const bool points = l.line_mode == 3;
    p.f(float(points ? s.point_size : s.line_width) / 6.0f);
    p.f(points ? 1.0f : (s.line_half_aspect ? 0.5f : 1.0f));
    p.f(tex_offset(points ? s.point_tex_offset : s.line_tex_offset));
    u32 mask = 0;
    for (u32 k = 0; k < 8; ++k)
      if (points ? s.tc_scale[k].point_offset : s.tc_scale[k].line_offset) mask |= bit(k);
    p.u(mask);
  }
  for (int row = 0; row < 4; ++row)
    for (int col = 0; col < 4; ++col) p.f(row == 2 ? -s.proj[row * 4 + col] : s.proj[row * 4 + col]);
  for (const MatrixSlot& m : s.mtx_slots) p.mtx(m.pos);
  for (const Mtx34& m : s.tex_mtx) p.mtx(m);
  for (const MatrixSlot& m : s.mtx_slots) p.mtx(m.nrm);
  for (u32 r = 0; r < 4; ++r)
    if (l.tev_read_mask & bit(r)) p.vec(s.tev_regs[r]);
  if (l.lighting) {
    for (const Light& light : s.lights) {
      p.vec(light.pos), p.vec(light.dir), p.vec(light.color), p.vec(light.cos_att), p.vec(light.dist_att);
    }
    for (u32 k = 0; k < 4; ++k) p.u(s.channel_colors[k].light_mask);
  }
  for (u32 i = 0; i < 2; ++i) {
    if (!(l.channel_mask & bit(i))) continue;
    const ColorChannelConfig& col = s.channels[i];
    const ColorChannelConfig& alpha = s.channels[2 + i];
    if (amb_member(col)) p.vec(s.channel_colors[i].amb);
    if (mat_member(col)) p.vec(s.channel_colors[i].mat);
    if (amb_member(alpha)) p.vec(s.channel_colors[2 + i].amb);
    if (mat_member(alpha)) p.vec(s.channel_colors[2 + i].mat);
  }
  for (u32 k = 0; k < 4; ++k)
    if (l.konst_mask & bit(k)) p.vec(s.konst[k]);
  if (l.postmtx_mask)
    for (const Mtx34& m : s.post_mtx) p.mtx(m);
  if (l.fog) {
    p.vec(s.fog_color);
    p.f(s.fog_a), p.f(s.fog_b), p.f(s.fog_c);
    p.f(2.0f * s.viewport.left / std::max(s.viewport.width, 1.0f) +
        2.0f * (float(s.fog_range_center) - s.viewport_raw.left) / std::max(s.viewport_raw.width, 1.0f) - 1.0f);
    const auto k = [&](int n) { return float(s.fog_range_k[n]) / 64.0f; };
    for (int n : {1, 0, 3, 2, 5, 4, 7, 6, 9, 8, 8, 8}) p.f(k(n));
  }
  for (const TexCoordScale& t : s.tc_scale) p.f(float(t.s_size) + 1), p.f(float(t.t_size) + 1), p.f(0), p.f(0);
  if (l.ind_mtx_mask) {
    for (const IndMtx& m : s.ind_mtx) {
      p.f(m.m[0]), p.f(m.m[1]), p.f(m.m[2]), p.f(m.m[3]);
      p.f(m.m[4]), p.f(m.m[5]), p.f(std::ldexp(1.0f, m.scale_exp)), p.f(0);
    }
  }
  for (u32 k = 0; k < 32; ++k) {
    if (!(l.texture_mask & bit(k))) continue;
    // A map number past the eight keeps its member (the layout counts it)
    // with a zero size.
    static const TexMapBinding kNone{};
    const TexMapBinding& t = k < 8 ? tex_maps[k] : kNone;
    const bool unset = t.image0 == 0xFFFFFFFF;
    const u32 w = t.width != 0 ? t.width : unset ? 0 : (t.image0 & 0x3FF) + 1;
    const u32 h = t.height != 0 ? t.height : unset ? 0 : ((t.image0 >> 10) & 0x3FF) + 1;
    const auto bias = std::int8_t(std::uint8_t((t.mode0 >> 9) & 0xFF));
    p.f(float(w)), p.f(float(h)), p.f(float(bias) / 32.0f), p.f(0);
  }
  return p.take();
}

}  // namespace quorl_gx::shader
