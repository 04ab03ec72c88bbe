#include "quorl_gx/src/shader/config.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <type_traits>

#include "quorl_core/src/hash_constants.hpp"

namespace quorl_gx::shader {

namespace {

using u8 = std::uint8_t;
using u32 = std::uint32_t;

bool is_color(u32 attr) { return attr == 11 || attr == 12; }

// A channel that is not lit keeps only its material source and the flag, so
// leftovers of an earlier lit set-up do not split the key.
ColorChannelConfig normalised(const ColorChannelConfig& c) {
  ColorChannelConfig out = c;
  if (!c.lighting_enabled) {
    out.amb_src = 0;
    out.diff_fn = 0;
    out.attn_fn = 2;
  }
  return out;
}

struct Hasher {
  std::uint64_t h = quorl::fnv::offset64;
  template <class T>
  void add(const T& v) {
    static_assert(std::is_arithmetic_v<T>);
    h = quorl::fnv::fold64(h, reinterpret_cast<const unsigned char*>(&v), sizeof v);
  }
};

}  // namespace

quorl::Result<std::uint32_t> comp_cnt_count(std::uint32_t attr, std::uint32_t code) {
  if (attr <= 8 || is_color(attr)) return 1u;
  if (attr == 9 && code <= 1) return code == 0 ? 2u : 3u;
  if (attr == 10 && code <= 2) return code == 0 ? 3u : 9u;
  if (attr >= 13 && attr <= 20 && code <= 1) return code == 0 ? 1u : 2u;
  return quorl::err(fmt::format("comp_cnt_count: Unsupported attr/cnt {} {}", attr, code));
}

quorl::Result<std::uint32_t> comp_type_size(std::uint32_t comp_type) {
  switch (comp_type) {
    case 0:
    case 1: return 1u;
    case 2:
    case 3: return 2u;
    case 4: return 4u;
    default: return quorl::err(fmt::format("comp_type_size: Unsupported component type {}", comp_type));
  }
}

quorl::Result<std::uint32_t> color_type_size(std::uint32_t color_type) {
  static constexpr u32 kSizes[] = {2, 3, 4, 2, 3, 4};
  if (color_type < 6) return kSizes[color_type];
  return quorl::err(fmt::format("comp_type_size: bad color type {}", color_type));
}

quorl::Result<PipelineConfig> populate_pipeline_config(const GxState& s, std::uint32_t primitive,
                                                       std::uint32_t vertex_format) {
  PipelineConfig c;
  const auto& fmt_row = s.vtx_fmt[vertex_format & 7];
  u8 offset = 0;
  for (u32 a = 0; a <= 20; ++a) {
    const u32 t = s.vtx_desc[a];
    if (t == 0) continue;
    if (t > 3) return quorl::err(fmt::format("populate_pipeline_config: Invalid vertex type {}", t));
    const VtxAttrFmt& f = fmt_row[a];
    auto cnt = comp_cnt_count(a, f.cnt);
    if (!cnt) return std::move(cnt).take_error();
    const bool nbt3 = a == 10 && f.cnt == 2;
    u32 size = 0;
    if (t == 1) {
      if (a <= 8) {
        size = 1;
      } else if (is_color(a)) {
        auto cs = color_type_size(f.comp_type);
        if (!cs) return std::move(cs).take_error();
        size = *cs;
      } else {
        auto cs = comp_type_size(f.comp_type);
        if (!cs) return std::move(cs).take_error();
        size = (*cnt * *cs) & 0xFF;
      }
    } else {
      size = (t == 2 ? 1 : 2) * (nbt3 ? 3 : 1);
    }
    AttrConfig& out = c.attrs[a];
    out.attr_type = u8(t);
    out.cnt = u8(*cnt);
    out.comp_type = u8(f.comp_type);
    out.offset = offset;
    out.stride = t == 1 ? 0 : s.arrays[a].stride;
    out.frac = f.frac;
    out.le = t == 1 ? false : s.arrays[a].le;
    out.nbt3 = nbt3;
    offset = u8(offset + size);
  }
  c.vertex_stride = offset;
  c.line_mode = primitive == 0xA8 ? 1 : primitive == 0xB0 ? 2 : primitive == 0xB8 ? 3 : 0;
  c.palette = c.line_mode == 0 && s.palette && s.vtx_desc[0] == 1;
  c.fog_type = u8(s.fog_type);
  c.range_fog = s.fog_range_enabled;
  c.swap = s.swap_table;
  // Counts beyond the record's room keep the entries it has.
  c.stage_count = s.num_tev_stages;
  std::copy_n(s.tev_stages.begin(), std::min<u32>(s.num_tev_stages, 16), c.stages.begin());
  c.ind_stage_count = s.num_ind_stages;
  std::copy_n(s.ind_stages.begin(), std::min<u32>(s.num_ind_stages, 4), c.ind_stages.begin());
  for (std::size_t k = 0; k < 4; ++k) c.channels[k] = normalised(s.channels[k]);
  std::copy_n(s.texgens.begin(), std::min<u32>(s.num_tex_gens, 8), c.texgens.begin());
  if (s.alpha_compare.comp0 != 7 || s.alpha_compare.comp1 != 7) c.alpha_compare = s.alpha_compare;
  if (s.ztex_op != 0 && s.z_test && !s.z_comp_early && s.num_tev_stages > 0) {
    const TevStage& last = s.tev_stages[std::min<u32>(s.num_tev_stages, 16) - 1];
    if (last.tex_map_id != 255 && last.tex_coord_id != 255) c.ztex = s.ztex_op | s.ztex_type << 2 | s.ztex_bias << 8;
  }
  c.depth_func = s.z_func;
  c.cull_mode = c.line_mode == 0 ? s.cull : 0;
  c.blend_type = s.blend_type;
  c.blend_src = s.blend_src;
  c.blend_dst = s.blend_dst;
  c.logic_op = s.logic_op;
  c.dst_alpha = s.dst_alpha;
  const bool front = c.cull_mode == 1;
  c.depth_bias_constant = s.depth_bias[front ? 2 : 0];
  c.depth_bias_slope = s.depth_bias[front ? 3 : 1];
  c.depth_bias_clamp = s.depth_bias[4];
  c.depth_test = s.z_test;
  c.depth_write = s.z_update;
  c.alpha_update = s.alpha_update;
  c.color_update = s.color_update;
  return c;
}

bool shader_key_equal(const PipelineConfig& a, const PipelineConfig& b) {
  return a.fog_type == b.fog_type && a.vertex_stride == b.vertex_stride && a.line_mode == b.line_mode &&
         a.range_fog == b.range_fog && a.palette == b.palette && a.stage_count == b.stage_count &&
         a.ind_stage_count == b.ind_stage_count && a.ztex == b.ztex && a.attrs == b.attrs && a.swap == b.swap &&
         a.stages == b.stages && a.channels == b.channels && a.texgens == b.texgens &&
         a.alpha_compare == b.alpha_compare && a.ind_stages == b.ind_stages;
}

std::uint64_t shader_key_hash(const PipelineConfig& c) {
  Hasher h;
  h.add(c.fog_type), h.add(c.vertex_stride), h.add(c.line_mode), h.add(c.range_fog), h.add(c.palette);
  h.add(c.stage_count), h.add(c.ind_stage_count), h.add(c.ztex);
  for (const AttrConfig& a : c.attrs) {
    h.add(a.attr_type), h.add(a.cnt), h.add(a.comp_type), h.add(a.offset), h.add(a.stride), h.add(a.frac);
    h.add(a.le), h.add(a.nbt3);
  }
  for (const SwapRow& r : c.swap)
    for (u32 v : r) h.add(v);
  auto pass = [&](const TevPass& p) { h.add(p.a), h.add(p.b), h.add(p.c), h.add(p.d); };
  auto op = [&](const TevOp& o) { h.add(o.op), h.add(o.bias), h.add(o.scale), h.add(o.out_reg), h.add(o.clamp); };
  for (const TevStage& t : c.stages) {
    pass(t.color_pass), pass(t.alpha_pass), op(t.color_op), op(t.alpha_op);
    for (u32 v : {t.kc_sel, t.ka_sel, t.tex_coord_id, t.tex_map_id, t.channel_id, t.tev_swap_ras, t.tev_swap_tex,
                  t.ind_tex_stage, t.ind_tex_format, t.ind_tex_bias_sel, t.ind_tex_alpha_sel, t.ind_tex_mtx_id,
                  t.ind_tex_wrap_s, t.ind_tex_wrap_t})
      h.add(v);
    h.add(t.ind_tex_use_orig_lod), h.add(t.ind_tex_add_prev);
  }
  for (const ColorChannelConfig& ch : c.channels)
    h.add(ch.mat_src), h.add(ch.amb_src), h.add(ch.diff_fn), h.add(ch.attn_fn), h.add(ch.lighting_enabled);
  for (const TcgConfig& g : c.texgens)
    h.add(g.ty), h.add(g.src), h.add(g.mtx), h.add(g.post_mtx), h.add(g.normalize), h.add(g.emboss_src);
  const AlphaCompare& ac = c.alpha_compare;
  h.add(ac.comp0), h.add(ac.ref0), h.add(ac.op), h.add(ac.comp1), h.add(ac.ref1);
  for (const IndStage& i : c.ind_stages) h.add(i.tex_coord), h.add(i.tex_map), h.add(i.scale_s), h.add(i.scale_t);
  return h.h;
}

}  // namespace quorl_gx::shader
