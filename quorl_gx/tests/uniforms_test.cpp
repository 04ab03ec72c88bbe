#include <gtest/gtest.h>

#include <bit>
#include <cstring>

#include "quorl_gx/src/draw/prepare.hpp"
#include "quorl_gx/src/shader/config.hpp"
#include "quorl_gx/src/shader/uniforms.hpp"

using namespace quorl_gx;
using namespace quorl_gx::state;
using namespace quorl_gx::shader;
namespace sh = quorl_gx::shader;

namespace {

// One stage of zero inputs writing prev: reads nothing.
PipelineConfig plain() {
  PipelineConfig c;
  c.stage_count = 1;
  return c;
}

UniformLayout layout_of(const PipelineConfig& c) {
  auto l = sh::uniform_layout(c);
  EXPECT_TRUE(l) << l.error();
  return l ? *l : UniformLayout{};
}

float float_at(const std::vector<std::uint8_t>& b, std::size_t at) {
  float v;
  std::memcpy(&v, b.data() + at, 4);
  return v;
}

// Bytes the members of a layout fill before rounding.
std::uint32_t member_bytes(const UniformLayout& l, const PipelineConfig& c) {
  std::uint32_t n = 1520 + 128;
  if (l.line_mode) n += 16;
  n += 16 * std::popcount(l.tev_read_mask) + 16 * std::popcount(l.konst_mask) + 16 * std::popcount(l.texture_mask);
  if (l.lighting) n += 656;
  for (int i = 0; i < 2; ++i) {
    if (!(l.channel_mask & (1u << i))) continue;
    for (const ColorChannelConfig* ch : {&c.channels[i], &c.channels[2 + i]})
      n += 16 * ((ch->lighting_enabled && ch->amb_src == 0) + (ch->mat_src == 0));
  }
  if (l.postmtx_mask) n += 960;
  if (l.fog) n += 80;
  if (l.ind_mtx_mask) n += 96;
  return n;
}

}  // namespace

TEST(UniformLayout, Cases) {
  struct Case {
    const char* name;
    void (*change)(PipelineConfig&);
    std::uint32_t size;
    std::uint32_t tev_read, texcoords, textures, konst, channels, postmtx;
    bool lighting;
  };
  const Case cases[] = {
      {"constants only", [](PipelineConfig&) {}, 1792, 0, 0, 0, 0, 0, 0, false},
      {"alpha alone into register 1", [](PipelineConfig& c) { c.stages[0].alpha_op.out_reg = 2; }, 1792, 0b100, 0, 0, 0,
       0, 0, false},
      {"prev read before written", [](PipelineConfig& c) { c.stages[0].color_pass.a = 0; }, 1792, 0b1, 0, 0, 0, 0, 0,
       false},
      {"prev read after the colour writes it", [](PipelineConfig& c) { c.stages[0].alpha_pass.a = 0; }, 1792, 0, 0, 0,
       0, 0, 0, false},
      {"texture colour",
       [](PipelineConfig& c) {
         c.stages[0].color_pass.a = 8;
         c.stages[0].tex_map_id = 2;
         c.stages[0].tex_coord_id = 1;
       },
       1792, 0, 0b10, 0b100, 0, 0, 0, false},
      {"konst selectors",
       [](PipelineConfig& c) {
         c.stages[0].color_pass.d = 14;
         c.stages[0].kc_sel = 13;
         c.stages[0].alpha_pass.d = 6;
         c.stages[0].ka_sel = 19;
       },
       1792, 0, 0, 0, 0b1010, 0, 0, false},
      {"raster colour of channel 1, material register",
       [](PipelineConfig& c) {
         c.stages[0].color_pass.a = 10;
         c.stages[0].channel_id = 5;
       },
       1792, 0, 0, 0, 0, 0b10, 0, false},
      {"lit channel 0",
       [](PipelineConfig& c) {
         c.stages[0].color_pass.a = 10;
         c.stages[0].channel_id = 4;
         c.channels[0].lighting_enabled = true;
       },
       2560, 0, 0, 0, 0, 0b1, 0, true},
      {"bump generator 1 marks its emboss source",
       [](PipelineConfig& c) {
         c.stages[0].color_pass.a = 8;
         c.stages[0].tex_map_id = 0;
         c.stages[0].tex_coord_id = 1;
         c.texgens[1].ty = 2;
         c.texgens[1].emboss_src = 0;
       },
       2560, 0, 0b11, 0b1, 0, 0, 0, true},
      {"post matrix 125 leaves the post matrices out",
       [](PipelineConfig& c) {
         c.stages[0].color_pass.a = 8;
         c.stages[0].tex_map_id = 0;
         c.stages[0].tex_coord_id = 0;
       },
       1792, 0, 0b1, 0b1, 0, 0, 0, false},
      {"post matrix 64 puts all twenty in",
       [](PipelineConfig& c) {
         c.stages[0].color_pass.a = 8;
         c.stages[0].tex_map_id = 0;
         c.stages[0].tex_coord_id = 0;
         c.texgens[0].post_mtx = 64;
       },
       2816, 0, 0b1, 0b1, 0, 0, 0b1, false},
      {"lines", [](PipelineConfig& c) { c.line_mode = 1; }, 1792, 0, 0, 0, 0, 0, 0, false},
      {"a map number past the eight",
       [](PipelineConfig& c) {
         c.stages[0].color_pass.a = 8;
         c.stages[0].tex_map_id = 9;
         c.stages[0].tex_coord_id = 0;
       },
       1792, 0, 0b1, 0x200, 0, 0, 0, false},
      {"fog", [](PipelineConfig& c) { c.fog_type = 2; }, 1792, 0, 0, 0, 0, 0, 0, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    PipelineConfig c = plain();
    k.change(c);
    const UniformLayout l = layout_of(c);
    EXPECT_EQ(l.size, k.size);
    EXPECT_EQ(l.tev_read_mask, k.tev_read);
    EXPECT_EQ(l.texcoord_mask, k.texcoords);
    EXPECT_EQ(l.texture_mask, k.textures);
    EXPECT_EQ(l.konst_mask, k.konst);
    EXPECT_EQ(l.channel_mask, k.channels);
    EXPECT_EQ(l.postmtx_mask, k.postmtx);
    EXPECT_EQ(bool(l.lighting), k.lighting);
    // The packed block fills exactly the members the layout names.
    GxState s;
    s.channels = c.channels;
    EXPECT_EQ(sh::pack_uniforms(s, l, s.tex_maps).size(), member_bytes(l, c));
  }
}

TEST(UniformLayout, Errors) {
  PipelineConfig unbound = plain();
  unbound.stages[0].color_pass.a = 8;
  unbound.stages[0].tex_map_id = 0;
  auto a = sh::uniform_layout(unbound);
  ASSERT_FALSE(a);
  EXPECT_EQ(a.error(), "tex coord not bound");

  PipelineConfig channel = plain();
  channel.stages[0].alpha_pass.a = 5;
  channel.stages[0].channel_id = 9;
  auto b = sh::uniform_layout(channel);
  ASSERT_FALSE(b);
  EXPECT_EQ(b.error(), "unimplemented color channel 9");

  // Every optional member at once fills 3840 bytes: the limit is never
  // reached by a configuration the record can hold.
  PipelineConfig big = plain();
  big.stage_count = 8;
  for (std::uint32_t k = 0; k < 8; ++k) {
    TevStage& s = big.stages[k];
    s.color_pass = k == 0 ? TevPass{0, 2, 4, 6} : TevPass{8, 10, 14, 15};
    s.alpha_pass = {4, 5, 7, 7};
    s.kc_sel = 12 + k % 4;
    s.tex_map_id = k;
    s.tex_coord_id = k;
    s.channel_id = 4 + k % 2;
  }
  big.stages[0].ind_tex_mtx_id = 1;
  big.ind_stage_count = 1;
  for (auto& ch : big.channels) ch = {0, 0, 1, 2, true};
  big.texgens[0].post_mtx = 64;
  big.fog_type = 2;
  big.line_mode = 1;
  const UniformLayout l = layout_of(big);
  EXPECT_EQ(l.size, 3840u);
  EXPECT_EQ(l.tev_read_mask, 0b1111u);
  EXPECT_EQ(l.konst_mask, 0b1111u);
  EXPECT_EQ(l.texture_mask, 0xFFu);
  EXPECT_EQ(l.ind_mtx_mask, 0b1u);
  EXPECT_EQ(member_bytes(l, big), 3840u);
  GxState s;
  s.channels = big.channels;
  EXPECT_EQ(sh::pack_uniforms(s, l, s.tex_maps).size(), 3840u);
}

TEST(UniformPack, MembersInOrder) {
  GxState s;
  s.viewport = {0, 0, 320, 240, 0, 1};
  s.viewport_raw = {0, 0, 640, 480, 0, 1};
  s.proj[8] = 2.5f;  // row 2 is negated
  s.proj[15] = 1;
  s.mtx_slots[0].pos[0][0] = 7;
  s.tex_mtx[0][0][0] = 8;
  s.mtx_slots[9].nrm[2][2] = 9;
  s.tev_regs[2] = {0.25f, 0.5f, 0.75f, 1};
  s.point_size = 6;
  s.point_tex_offset = 3;
  s.tc_scale[2].point_offset = true;
  s.tc_scale[0].s_size = 63;
  s.tc_scale[0].t_size = 31;
  s.tex_maps[0].image0 = 0xFFFFFFFF;
  s.tex_maps[1].image0 = (127u) | (63u << 10);
  s.tex_maps[1].mode0 = std::uint32_t(std::uint8_t(-16)) << 9;

  PipelineConfig c = plain();
  c.line_mode = 3;
  c.stages[0].color_pass.a = 4;  // register 1 before any write
  c.stages[0].color_pass.b = 8;
  c.stages[0].tex_map_id = 1;
  c.stages[0].tex_coord_id = 0;
  c.stages[1].color_pass.a = 8;
  c.stages[1].tex_map_id = 0;
  c.stages[1].tex_coord_id = 0;
  c.stage_count = 2;
  const UniformLayout l = layout_of(c);
  const auto b = sh::pack_uniforms(s, l, s.tex_maps);
  ASSERT_EQ(b.size(), 1520u + 16 + 16 + 128 + 32);
  EXPECT_EQ(float_at(b, 0), 320);
  EXPECT_EQ(float_at(b, 8), 640);
  EXPECT_EQ(float_at(b, 16), 1.0f);   // point size 6 sixths
  EXPECT_EQ(float_at(b, 20), 1.0f);   // points keep the aspect
  EXPECT_EQ(float_at(b, 24), 0.25f);  // offset code 3
  std::uint32_t mask;
  std::memcpy(&mask, b.data() + 28, 4);
  EXPECT_EQ(mask, 0b100u);
  const std::size_t proj = 32;
  EXPECT_EQ(float_at(b, proj + 32), -2.5f);
  EXPECT_EQ(float_at(b, proj + 60), 1.0f);
  const std::size_t postex = proj + 64;
  EXPECT_EQ(float_at(b, postex), 7);
  EXPECT_EQ(float_at(b, postex + 10 * 48), 8);
  const std::size_t nrm = postex + 960;
  EXPECT_EQ(float_at(b, nrm + 9 * 48 + 2 * 16 + 8), 9);
  const std::size_t regs = nrm + 480;
  EXPECT_EQ(float_at(b, regs), 0.25f);
  EXPECT_EQ(float_at(b, regs + 12), 1.0f);
  const std::size_t scale = regs + 16;
  EXPECT_EQ(float_at(b, scale), 64);
  EXPECT_EQ(float_at(b, scale + 4), 32);
  EXPECT_EQ(float_at(b, scale + 16), 1);
  const std::size_t tex = scale + 128;
  EXPECT_EQ(float_at(b, tex), 0);  // unset image word, no overrides
  EXPECT_EQ(float_at(b, tex + 4), 0);
  EXPECT_EQ(float_at(b, tex + 16), 128);
  EXPECT_EQ(float_at(b, tex + 20), 64);
  EXPECT_EQ(float_at(b, tex + 24), -0.5f);
}

TEST(UniformPack, FogAndIndirectMatrices) {
  GxState s;
  s.viewport = {0, 0, 640, 480, 0, 1};
  s.viewport_raw = {0, 0, 640, 480, 0, 1};
  s.fog_color = {0.5f, 0.25f, 0.125f, 1};
  s.fog_a = 1, s.fog_b = 2, s.fog_c = 3;
  s.fog_range_center = 320;
  for (int k = 0; k < 10; ++k) s.fog_range_k[k] = std::uint16_t(64 * (k + 1));
  s.ind_mtx[1].m = {1, 2, 3, 4, 5, 6};
  s.ind_mtx[1].scale_exp = -3;
  PipelineConfig c = plain();
  c.fog_type = 2;
  c.ind_stage_count = 1;
  c.stages[0].ind_tex_stage = 0;
  c.stages[0].ind_tex_mtx_id = 2;
  c.ind_stages[0] = {3, 4, 0, 0};
  const UniformLayout l = layout_of(c);
  EXPECT_EQ(l.ind_mtx_mask, 0b10u);
  EXPECT_EQ(l.ind_stage_mask, 0b1u);
  EXPECT_EQ(l.texcoord_mask, 0b1000u);
  EXPECT_EQ(l.ind_texture_mask, 0b10000u);
  const auto b = sh::pack_uniforms(s, l, s.tex_maps);
  const std::size_t fog = 16 + 64 + 960 + 480;
  EXPECT_EQ(float_at(b, fog), 0.5f);
  EXPECT_EQ(float_at(b, fog + 16), 1);
  EXPECT_EQ(float_at(b, fog + 24), 3);
  EXPECT_EQ(float_at(b, fog + 28), 0.0f);  // the centre column of a full viewport
  const float k[12] = {2, 1, 4, 3, 6, 5, 8, 7, 10, 9, 9, 9};
  for (int n = 0; n < 12; ++n) EXPECT_EQ(float_at(b, fog + 32 + 4 * n), k[n]) << n;
  const std::size_t ind = fog + 80 + 128;
  EXPECT_EQ(float_at(b, ind + 32), 1);
  EXPECT_EQ(float_at(b, ind + 32 + 20), 6);
  EXPECT_EQ(float_at(b, ind + 32 + 24), 0.125f);
  EXPECT_EQ(b.size(), ind + 96 + 16);  // and the one sampled map
}

TEST(UniformPack, DrawsCarryTheirBlock) {
  GxState s;
  s.num_tev_stages = 1;
  s.vtx_desc[9] = 1;
  s.vtx_fmt[0][9] = {1, 4, 0};
  s.viewport = {0, 0, 100, 50, 0, 1};
  auto d = quorl_gx::draw::prepare_draw(s, 0x90, 0, 3, std::vector<std::uint8_t>(36, 0));
  ASSERT_TRUE(d);
  EXPECT_EQ(d->layout.size, 1792u);
  ASSERT_EQ(d->uniforms.size(), 1648u);
  EXPECT_EQ(float_at(d->uniforms, 0), 100);
  EXPECT_EQ(float_at(d->uniforms, 4), 50);
  // A configuration the analysis refuses drops the draw with its text.
  s.tev_stages[0].color_pass.a = 8;
  s.tev_stages[0].tex_map_id = 0;
  EXPECT_FALSE(quorl_gx::draw::prepare_draw(s, 0x90, 0, 3, std::vector<std::uint8_t>(36, 0)));
  EXPECT_EQ(s.messages, std::vector<std::string>{"tex coord not bound"});
}
