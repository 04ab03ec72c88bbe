#include "quorl_gx/src/state/state.hpp"

#include <fmt/format.h>

#include <functional>
#include <initializer_list>

namespace quorl_gx::state {

GxState::GxState() = default;

void GxState::reset_frame_fields() {
  palette.reset();
  mtx_tags.fill(0);
  pose = 0;
}

std::array<TexMapBinding, 8> default_tex_maps() { return {}; }

namespace {

std::size_t combine(std::initializer_list<std::uint32_t> words) {
  // 64-bit FNV-1a over the words: equal fields give equal hashes.
  std::uint64_t h = 0xcbf29ce484222325ull;
  for (std::uint32_t w : words) {
    for (int i = 0; i < 4; ++i) {
      h ^= (w >> (8 * i)) & 0xFF;
      h *= 0x100000001b3ull;
    }
  }
  return static_cast<std::size_t>(h);
}

}  // namespace

std::size_t hash_value(const TevStage& v) {
  return combine({v.color_pass.a,         v.color_pass.b,    v.color_pass.c,   v.color_pass.d,
                  v.alpha_pass.a,         v.alpha_pass.b,    v.alpha_pass.c,   v.alpha_pass.d,
                  v.color_op.op,          v.color_op.bias,   v.color_op.scale, v.color_op.out_reg,
                  v.color_op.clamp,       v.alpha_op.op,     v.alpha_op.bias,  v.alpha_op.scale,
                  v.alpha_op.out_reg,     v.alpha_op.clamp,  v.kc_sel,         v.ka_sel,
                  v.tex_coord_id,         v.tex_map_id,      v.channel_id,     v.tev_swap_ras,
                  v.tev_swap_tex,         v.ind_tex_stage,   v.ind_tex_format, v.ind_tex_bias_sel,
                  v.ind_tex_alpha_sel,    v.ind_tex_mtx_id,  v.ind_tex_wrap_s, v.ind_tex_wrap_t,
                  v.ind_tex_use_orig_lod, v.ind_tex_add_prev});
}

std::size_t hash_value(const ColorChannelConfig& v) {
  return combine({v.mat_src, v.amb_src, v.diff_fn, v.attn_fn, v.lighting_enabled});
}
std::size_t hash_value(const TcgConfig& v) {
  return combine({v.ty, v.src, v.mtx, v.post_mtx, v.normalize, v.emboss_src});
}
std::size_t hash_value(const AlphaCompare& v) { return combine({v.comp0, v.ref0, v.op, v.comp1, v.ref1}); }
std::size_t hash_value(const IndStage& v) { return combine({v.tex_coord, v.tex_map, v.scale_s, v.scale_t}); }
std::size_t hash_value(const SwapRow& v) { return combine({v[0], v[1], v[2], v[3]}); }

std::string debug_text(const TevPass& v) {
  return fmt::format("TevPass {{ a: {}, b: {}, c: {}, d: {} }}", v.a, v.b, v.c, v.d);
}
std::string debug_text(const TevOp& v) {
  return fmt::format("TevOp {{ op: {}, bias: {}, scale: {}, out_reg: {}, clamp: {} }}", v.op, v.bias, v.scale,
                     v.out_reg, v.clamp);
}
std::string debug_text(const TevStage& v) {
  return fmt::format(
      "TevStage {{ color_pass: {}, alpha_pass: {}, color_op: {}, alpha_op: {}, kc_sel: {}, ka_sel: {}, "
      "tex_coord_id: {}, tex_map_id: {}, channel_id: {}, tev_swap_ras: {}, tev_swap_tex: {}, ind_tex_stage: {}, "
      "ind_tex_format: {}, ind_tex_bias_sel: {}, ind_tex_alpha_sel: {}, ind_tex_mtx_id: {}, ind_tex_wrap_s: {}, "
      "ind_tex_wrap_t: {}, ind_tex_use_orig_lod: {}, ind_tex_add_prev: {} }}",
      debug_text(v.color_pass), debug_text(v.alpha_pass), debug_text(v.color_op), debug_text(v.alpha_op), v.kc_sel,
      v.ka_sel, v.tex_coord_id, v.tex_map_id, v.channel_id, v.tev_swap_ras, v.tev_swap_tex, v.ind_tex_stage,
      v.ind_tex_format, v.ind_tex_bias_sel, v.ind_tex_alpha_sel, v.ind_tex_mtx_id, v.ind_tex_wrap_s, v.ind_tex_wrap_t,
      v.ind_tex_use_orig_lod, v.ind_tex_add_prev);
}
std::string debug_text(const ColorChannelConfig& v) {
  return fmt::format(
      "ColorChannelConfig {{ mat_src: {}, amb_src: {}, diff_fn: {}, attn_fn: {}, lighting_enabled: {} }}", v.mat_src,
      v.amb_src, v.diff_fn, v.attn_fn, v.lighting_enabled);
}
std::string debug_text(const TcgConfig& v) {
  return fmt::format("TcgConfig {{ ty: {}, src: {}, mtx: {}, post_mtx: {}, normalize: {}, emboss_src: {} }}", v.ty,
                     v.src, v.mtx, v.post_mtx, v.normalize, v.emboss_src);
}
std::string debug_text(const AlphaCompare& v) {
  return fmt::format("AlphaCompare {{ comp0: {}, ref0: {}, op: {}, comp1: {}, ref1: {} }}", v.comp0, v.ref0, v.op,
                     v.comp1, v.ref1);
}
std::string debug_text(const Viewport& v) {
  return fmt::format("Viewport {{ left: {}, top: {}, width: {}, height: {}, znear: {}, zfar: {} }}", v.left, v.top,
                     v.width, v.height, v.znear, v.zfar);
}
std::string debug_text(const AttrConfig& v) {
  return fmt::format(
      "AttrConfig {{ attr_type: {}, cnt: {}, comp_type: {}, offset: {}, stride: {}, frac: {}, le: {}, nbt3: {} }}",
      v.attr_type, v.cnt, v.comp_type, v.offset, v.stride, v.frac, v.le, v.nbt3);
}
std::string debug_text(const Light& v) {
  return fmt::format(
      "Light {{ pos: [{}, {}, {}], dir: [{}, {}, {}], color: [{}, {}, {}, {}], cos_att: [{}, {}, {}], "
      "dist_att: [{}, {}, {}] }}",
      v.pos[0], v.pos[1], v.pos[2], v.dir[0], v.dir[1], v.dir[2], v.color[0], v.color[1], v.color[2], v.color[3],
      v.cos_att[0], v.cos_att[1], v.cos_att[2], v.dist_att[0], v.dist_att[1], v.dist_att[2]);
}

}  // namespace quorl_gx::state
