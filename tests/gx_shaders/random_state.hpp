#pragma once
// Seeded decoded states with every field inside the range its console
// register holds, for sweeps over the shader configurations they give.
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "quorl_gx/src/state/state.hpp"

namespace quorl_gx_shaders {

struct RandomDraw {
  quorl_gx::state::GxState state;
  std::uint32_t primitive = 0x90;
  std::uint32_t vertex_format = 0;
};

inline RandomDraw random_draw(std::uint32_t seed) {
  using namespace quorl_gx::state;
  std::mt19937 rng(seed);
  auto pick = [&](std::uint32_t lo, std::uint32_t hi) {
    return std::uniform_int_distribution<std::uint32_t>(lo, hi)(rng);
  };
  auto chance = [&](std::uint32_t percent) { return pick(0, 99) < percent; };
  auto one_of = [&](std::initializer_list<std::uint32_t> v) {
    return *(v.begin() + pick(0, std::uint32_t(v.size()) - 1));
  };
  RandomDraw d;
  GxState& s = d.state;
  d.primitive = one_of({0x80, 0x90, 0x98, 0xA0, 0xA8, 0xB0, 0xB8});
  d.vertex_format = pick(0, 7);
  auto& fmt = s.vtx_fmt[d.vertex_format];
  s.vtx_desc[0] = chance(30) ? 1 : 0;
  for (std::uint32_t a = 1; a <= 8; ++a) s.vtx_desc[a] = chance(10) ? 1 : 0;
  s.vtx_desc[9] = pick(1, 3);
  s.vtx_desc[10] = chance(50) ? pick(1, 3) : 0;
  s.vtx_desc[11] = chance(60) ? pick(1, 3) : 0;
  s.vtx_desc[12] = chance(20) ? pick(1, 3) : 0;
  for (std::uint32_t a = 13; a <= 20; ++a) s.vtx_desc[a] = chance(25) ? pick(1, 3) : 0;
  for (std::uint32_t a = 9; a <= 20; ++a) {
    VtxAttrFmt& f = fmt[a];
    const bool color = a == 11 || a == 12;
    f.cnt = a == 9 ? pick(0, 1) : a == 10 ? pick(0, 2) : color ? pick(0, 1) : pick(0, 1);
    f.comp_type = color ? pick(0, 5) : pick(0, 4);
    f.frac = std::uint8_t(pick(0, 31));
    s.arrays[a].stride = std::uint8_t(pick(1, 64));
    s.arrays[a].le = chance(50);
  }
  if (chance(20)) s.palette = std::make_shared<const std::vector<std::uint32_t>>(24, 0u);

  s.num_tev_stages = std::uint8_t(pick(1, 16));
  for (std::uint32_t j = 0; j < 16; ++j) {
    TevStage& t = s.tev_stages[j];
    t.color_pass = {pick(0, 15), pick(0, 15), pick(0, 15), pick(0, 15)};
    t.alpha_pass = {pick(0, 7), pick(0, 7), pick(0, 7), pick(0, 7)};
    for (TevOp* op : {&t.color_op, &t.alpha_op}) {
      op->op = chance(80) ? pick(0, 1) : pick(8, 15);
      op->bias = pick(0, 2);
      op->scale = pick(0, 3);
      op->out_reg = pick(0, 3);
      op->clamp = chance(50);
    }
    t.kc_sel = chance(50) ? pick(0, 7) : pick(12, 31);
    t.ka_sel = chance(50) ? pick(0, 7) : pick(16, 31);
    t.tex_map_id = chance(70) ? pick(0, 7) : 255;
    t.tex_coord_id = t.tex_map_id != 255 || chance(50) ? pick(0, 7) : 255;
    t.channel_id = one_of({0, 1, 2, 3, 4, 5, 6, 7, 8, 255});
    t.tev_swap_ras = pick(0, 3);
    t.tev_swap_tex = pick(0, 3);
    const bool indirect = chance(30);
    t.ind_tex_stage = pick(0, 3);
    t.ind_tex_format = pick(0, 3);
    t.ind_tex_bias_sel = indirect ? pick(0, 7) : 0;
    t.ind_tex_alpha_sel = pick(0, 3);
    t.ind_tex_mtx_id = indirect ? one_of({0, 1, 2, 3, 5, 6, 7, 9, 10, 11}) : 0;
    t.ind_tex_wrap_s = indirect ? pick(0, 6) : 0;
    t.ind_tex_wrap_t = indirect ? pick(0, 6) : 0;
    t.ind_tex_add_prev = indirect && chance(30);
  }
  for (auto& row : s.swap_table) row = {pick(0, 3), pick(0, 3), pick(0, 3), pick(0, 3)};
  s.num_ind_stages = std::uint8_t(pick(0, 4));
  for (IndStage& is : s.ind_stages) is = {pick(0, 7), pick(0, 7), pick(0, 8), pick(0, 8)};
  for (ColorChannelConfig& ch : s.channels) {
    ch.mat_src = pick(0, 1);
    ch.amb_src = pick(0, 1);
    ch.diff_fn = pick(0, 2);
    ch.attn_fn = pick(0, 2);
    ch.lighting_enabled = chance(40);
  }
  s.num_tex_gens = std::uint8_t(pick(0, 8));
  for (TcgConfig& g : s.texgens) {
    g.ty = chance(15) ? pick(2, 9) : one_of({0, 1, 1, 1, 10});
    g.src = pick(0, 20);
    g.mtx = chance(50) ? 60 : 3 * pick(0, 19);
    g.post_mtx = chance(60) ? 125 : 64 + 3 * pick(0, 19);
    g.normalize = chance(30);
    g.emboss_src = pick(0, 7);
  }
  s.alpha_compare = {pick(0, 7), pick(0, 255), pick(0, 3), pick(0, 7), pick(0, 255)};
  s.fog_type = one_of({0, 0, 2, 4, 5, 6, 7, 10, 12, 13, 14, 15});
  s.fog_range_enabled = chance(30);
  s.ztex_op = chance(20) ? pick(1, 2) : 0;
  s.ztex_type = pick(0, 2);
  s.ztex_bias = pick(0, 0xFFFFFF);
  s.z_comp_early = chance(20);
  return d;
}

}  // namespace quorl_gx_shaders
