#include <gtest/gtest.h>

#include "quorl_gx/src/shader/config.hpp"

using namespace quorl_gx;
using namespace quorl_gx::state;
using namespace quorl_gx::shader;
namespace sh = quorl_gx::shader;

namespace {

PipelineConfig config_of(const GxState& s, std::uint32_t primitive = 0x90, std::uint32_t fmt = 0) {
  auto c = sh::populate_pipeline_config(s, primitive, fmt);
  EXPECT_TRUE(c) << c.error();
  return c ? *c : PipelineConfig{};
}

GxState one_stage() {
  GxState s;
  s.num_tev_stages = 1;
  s.vtx_desc[9] = 1;
  s.vtx_fmt[0][9] = {1, 4, 0};
  return s;
}

}  // namespace

TEST(ShaderConfig, DefaultStateGivesDefaultEntries) {
  const PipelineConfig c = config_of(GxState{});
  EXPECT_EQ(c.vertex_stride, 0);
  for (const AttrConfig& a : c.attrs) EXPECT_EQ(a, (AttrConfig{0, 255, 255, 0, 0, 0, true, false}));
  EXPECT_EQ(c.texgens[0], TcgConfig{});
  EXPECT_EQ(c.stages[0], TevStage{});
  EXPECT_EQ(c.swap[1], (SwapRow{0, 0, 0, 3}));
  EXPECT_EQ(c.depth_func, 3u);
  EXPECT_EQ(c.cull_mode, 2u);
  EXPECT_EQ(c.blend_src, 4u);
  EXPECT_EQ(c.depth_test, 1);
}

TEST(ShaderConfig, VertexLayoutSizes) {
  struct Row {
    const char* name;
    std::uint32_t attr, type, cnt_code, comp_type;
    std::uint8_t size, cnt;
    bool nbt3;
  };
  const Row rows[] = {
      {"matrix index direct", 0, 1, 0, 0, 1, 1, false},   {"position 3 f32", 9, 1, 1, 4, 12, 3, false},
      {"position 2 s16", 9, 1, 0, 3, 4, 2, false},        {"normal 3 s8", 10, 1, 0, 1, 3, 3, false},
      {"normal nbt 9 f32", 10, 1, 1, 4, 36, 9, false},    {"normal three indices u16", 10, 3, 2, 4, 6, 9, true},
      {"normal nbt u16 index", 10, 3, 1, 4, 2, 9, false}, {"normal three indices u8", 10, 2, 2, 4, 3, 9, true},
      {"colour RGBA8", 11, 1, 0, 5, 4, 1, false},         {"colour RGB565", 12, 1, 0, 0, 2, 1, false},
      {"colour RGBA6", 11, 1, 0, 4, 3, 1, false},         {"texcoord 2 u16", 13, 1, 1, 2, 4, 2, false},
      {"texcoord 1 u8 index", 20, 2, 0, 0, 1, 1, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    GxState s;
    s.vtx_desc[r.attr] = r.type;
    s.vtx_fmt[2][r.attr] = {r.cnt_code, r.comp_type, 5};
    s.arrays[r.attr].stride = 12;
    s.arrays[r.attr].le = false;
    const PipelineConfig c = config_of(s, 0x90, 2);
    EXPECT_EQ(c.vertex_stride, r.size);
    const AttrConfig& a = c.attrs[r.attr];
    EXPECT_EQ(a.attr_type, r.type);
    EXPECT_EQ(a.cnt, r.cnt);
    EXPECT_EQ(a.comp_type, r.comp_type);
    EXPECT_EQ(a.frac, 5);
    EXPECT_EQ(a.nbt3, r.nbt3);
    EXPECT_EQ(a.stride, r.type == 1 ? 0 : 12);
    EXPECT_EQ(a.le, false);
  }
}

TEST(ShaderConfig, OffsetsFollowTheAttributeOrder) {
  GxState s;
  s.vtx_desc[0] = 1;   // 1
  s.vtx_desc[9] = 3;   // 2
  s.vtx_desc[11] = 1;  // 4
  s.vtx_desc[13] = 1;  // 8
  s.vtx_fmt[0][9] = {1, 4, 0};
  s.vtx_fmt[0][11] = {0, 5, 0};
  s.vtx_fmt[0][13] = {1, 4, 0};
  const PipelineConfig c = config_of(s);
  EXPECT_EQ(c.attrs[0].offset, 0);
  EXPECT_EQ(c.attrs[9].offset, 1);
  EXPECT_EQ(c.attrs[11].offset, 3);
  EXPECT_EQ(c.attrs[13].offset, 7);
  EXPECT_EQ(c.vertex_stride, 15);
}

TEST(ShaderConfig, UndefinedFormatsAreErrors) {
  struct Row {
    std::uint32_t attr, type, cnt, comp;
    const char* text;
  };
  const Row rows[] = {
      {9, 1, 2, 4, "comp_cnt_count: Unsupported attr/cnt 9 2"},
      {10, 1, 3, 4, "comp_cnt_count: Unsupported attr/cnt 10 3"},
      {14, 1, 2, 4, "comp_cnt_count: Unsupported attr/cnt 14 2"},
      {9, 1, 1, 5, "comp_type_size: Unsupported component type 5"},
      {11, 1, 0, 6, "comp_type_size: bad color type 6"},
      {9, 4, 1, 4, "populate_pipeline_config: Invalid vertex type 4"},
  };
  for (const Row& r : rows) {
    GxState s;
    s.vtx_desc[r.attr] = r.type;
    s.vtx_fmt[0][r.attr] = {r.cnt, r.comp, 0};
    auto c = sh::populate_pipeline_config(s, 0x90, 0);
    ASSERT_FALSE(c);
    EXPECT_EQ(c.error(), r.text);
  }
}

TEST(ShaderConfig, KeyCases) {
  struct Case {
    const char* name;
    void (*change)(GxState&);
    bool equal;
  };
  const Case cases[] = {
      {"alpha references of an always-passing test",
       [](GxState& s) {
         s.alpha_compare.ref0 = 80;
         s.alpha_compare.ref1 = 9;
         s.alpha_compare.op = 2;
       },
       true},
      {"an alpha test that can fail", [](GxState& s) { s.alpha_compare.comp0 = 4; }, false},
      {"a stage beyond the count", [](GxState& s) { s.tev_stages[5].color_pass.a = 8; }, true},
      {"a stage inside the count", [](GxState& s) { s.tev_stages[0].color_pass.a = 8; }, false},
      {"a generator beyond the count", [](GxState& s) { s.texgens[3].src = 4; }, true},
      {"an indirect stage beyond the count", [](GxState& s) { s.ind_stages[2].tex_map = 3; }, true},
      {"ambient source of an unlit channel", [](GxState& s) { s.channels[0].amb_src = 1; }, true},
      {"ambient source of a lit channel",
       [](GxState& s) {
         s.channels[0].lighting_enabled = true;
         s.channels[0].amb_src = 1;
       },
       false},
      {"only the add-previous flag of a stage", [](GxState& s) { s.tev_stages[0].ind_tex_add_prev = true; }, false},
      {"only the tail: blending and culling",
       [](GxState& s) {
         s.blend_type = 1;
         s.cull = 0;
         s.z_update = false;
       },
       true},
  };
  const GxState base = one_stage();
  const PipelineConfig a = config_of(base);
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    GxState s = base;
    k.change(s);
    const PipelineConfig b = config_of(s);
    EXPECT_EQ(sh::shader_key_equal(a, b), k.equal);
    if (k.equal) EXPECT_EQ(sh::shader_key_hash(a), sh::shader_key_hash(b));
  }
}

TEST(ShaderConfig, UnlitChannelIsStoredNormalised) {
  GxState s;
  s.channels[1] = {1, 1, 2, 1, false};
  const PipelineConfig c = config_of(s);
  EXPECT_EQ(c.channels[1], (ColorChannelConfig{1, 0, 0, 2, false}));
  s.channels[1].lighting_enabled = true;
  EXPECT_EQ(config_of(s).channels[1], (ColorChannelConfig{1, 1, 2, 1, true}));
}

TEST(ShaderConfig, LineStripHasNoPaletteAndNoCulling) {
  GxState s = one_stage();
  s.palette = std::make_shared<std::vector<std::uint32_t>>(24, 0u);
  s.vtx_desc[0] = 1;
  s.cull = 2;
  s.depth_bias = {1, 2, 3, 4, 5};
  const PipelineConfig strip = config_of(s, 0xB0);
  EXPECT_EQ(strip.line_mode, 2);
  EXPECT_EQ(strip.palette, 0);
  EXPECT_EQ(strip.cull_mode, 0u);
  const PipelineConfig tris = config_of(s, 0x90);
  EXPECT_EQ(tris.line_mode, 0);
  EXPECT_EQ(tris.palette, 1);
  EXPECT_EQ(tris.cull_mode, 2u);
  EXPECT_EQ(tris.depth_bias_constant, 1);
  EXPECT_EQ(config_of(s, 0xA8).line_mode, 1);
  EXPECT_EQ(config_of(s, 0xB8).line_mode, 3);
  s.cull = 1;
  const PipelineConfig front = config_of(s);
  EXPECT_EQ(front.depth_bias_constant, 3);
  EXPECT_EQ(front.depth_bias_slope, 4);
  EXPECT_EQ(front.depth_bias_clamp, 5);
}

TEST(ShaderConfig, ZTextureNeedsTheDepthTestAndABoundLastStage) {
  GxState s = one_stage();
  s.ztex_op = 1;
  s.ztex_type = 2;
  s.ztex_bias = 0x123;
  s.tev_stages[0].tex_map_id = 0;
  s.tev_stages[0].tex_coord_id = 0;
  EXPECT_EQ(config_of(s).ztex, 1u | 2u << 2 | 0x123u << 8);
  GxState no_test = s;
  no_test.z_test = false;
  EXPECT_EQ(config_of(no_test).ztex, 0u);
  GxState early = s;
  early.z_comp_early = true;
  EXPECT_EQ(config_of(early).ztex, 0u);
  GxState unbound = s;
  unbound.tev_stages[0].tex_coord_id = 255;
  EXPECT_EQ(config_of(unbound).ztex, 0u);
}
