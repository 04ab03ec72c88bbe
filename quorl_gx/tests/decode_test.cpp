#include <gtest/gtest.h>

#include <bit>
#include <functional>

#include "quorl_gx/src/api/gx.hpp"
#include "quorl_gx/src/shader/config.hpp"
#include "quorl_gx/src/shader/uniforms.hpp"
#include "quorl_gx/src/state/decode.hpp"
#include "tests/fixtures/gx_stream.hpp"

namespace {

using namespace quorl_gx::state;
using Bytes = std::vector<std::uint8_t>;

void be(Bytes& b, std::uint64_t v, int n) {
  for (int i = n - 1; i >= 0; --i) b.push_back(std::uint8_t(v >> (8 * i)));
}
Bytes bp(std::uint32_t w) {
  Bytes b{0x61};
  be(b, w, 4);
  return b;
}
Bytes cp(std::uint8_t r, std::uint32_t v) {
  Bytes b{0x08, r};
  be(b, v, 4);
  return b;
}
Bytes xf(std::uint16_t a, std::initializer_list<std::uint32_t> words) {
  Bytes b{0x10};
  be(b, (std::uint32_t(words.size() - 1) << 16) | a, 4);
  for (std::uint32_t w : words) be(b, w, 4);
  return b;
}
std::uint32_t fb(float f) { return std::bit_cast<std::uint32_t>(f); }
Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}
Bytes ext_viewport() {
  Bytes b{0x50, 0x00, 0x01};
  for (float f : {1.0f, 2.0f, 3.0f, 4.0f, 0.0f, 1.0f}) be(b, fb(f), 4);
  return b;
}
void run(GxState& s, const Bytes& b, const ResourceTable& t = {}) { command_processor(s, b, t); }

TEST(GxDecodeTest, StartUpStreamGivesTheStartUpState) {
  auto c = quorl_gx::api::make_context();
  quorl_gx::api::flush_dirty(*c);
  quorl_gx::api::flush(*c);
  const GxState& s = c->decoder;
  EXPECT_TRUE(s.messages.empty());
  EXPECT_TRUE(s.draws.empty());
  EXPECT_EQ(s.viewport, (Viewport{0, 0, 640, 480, 0, 1}));
  EXPECT_EQ(s.viewport_raw, (Viewport{0, 0, 640, 480, 0, 1}));
  EXPECT_EQ(s.scissor, (std::array<std::int32_t, 4>{0, 0, 640, 480}));
  EXPECT_EQ(s.num_tex_gens, 1);
  EXPECT_EQ(s.num_tev_stages, 1);
  EXPECT_EQ(s.num_chans, 0);
  EXPECT_EQ(s.num_ind_stages, 0);
  EXPECT_EQ(s.cull, 2u);
  for (std::uint32_t i = 0; i < 8; ++i) {
    EXPECT_EQ(s.texgens[i], (TcgConfig{1, 4 + i, 60, 125, false, 0})) << i;
    EXPECT_EQ(s.tev_stages[i].tex_map_id, i);
    EXPECT_EQ(s.tev_stages[i].tex_coord_id, i);
    EXPECT_EQ(s.tev_stages[i].channel_id, 4u);
  }
  EXPECT_EQ(s.tev_stages[8].tex_map_id, 255u);
  EXPECT_EQ(s.tev_stages[8].channel_id, 6u);
  EXPECT_EQ(s.tev_stages[0].color_pass, (TevPass{15, 15, 15, 8}));
  EXPECT_EQ(s.tev_stages[0].alpha_pass, (TevPass{7, 7, 7, 4}));
  EXPECT_EQ(s.tev_stages[0].color_op, (TevOp{0, 0, 0, 0, true}));
  EXPECT_EQ(s.tev_stages[5].kc_sel, 6u);
  EXPECT_EQ(s.alpha_compare, AlphaCompare{});
  EXPECT_EQ(s.swap_table, GxState().swap_table);
  EXPECT_EQ(s.channels[0], (ColorChannelConfig{1, 0, 0, 2, false}));
  EXPECT_EQ(s.channel_colors[1].mat, (Vec4{1, 1, 1, 1}));
  EXPECT_EQ(s.channel_colors[3].amb, (Vec4{0, 0, 0, 0}));
  EXPECT_EQ(s.clear_color, (Vec4{64 / 255.0f, 64 / 255.0f, 64 / 255.0f, 1}));
  EXPECT_EQ(s.clear_z, 0xFFFFFFu);
  EXPECT_TRUE(s.z_test);
  EXPECT_EQ(s.z_func, 3u);
  EXPECT_TRUE(s.z_update);
  EXPECT_TRUE(s.z_comp_early);
  EXPECT_EQ(s.blend_type, 0u);
  EXPECT_EQ(s.blend_src, 4u);
  EXPECT_EQ(s.blend_dst, 5u);
  EXPECT_EQ(s.dst_alpha, 0xFFFFFFFFu);
  EXPECT_EQ(s.line_width, 6);
  EXPECT_EQ(s.point_size, 6);
  EXPECT_EQ(s.fog_type, 0u);
  EXPECT_EQ(s.mtx_slots[0].pos[1][1], 1.0f);
  EXPECT_EQ(s.mtx_slots[0].nrm[2][2], 1.0f);
  EXPECT_EQ(s.tex_mtx[0][0][0], 0.0f);
  EXPECT_EQ(s.vtx_desc[9], 1u);
  EXPECT_EQ(s.cur_mtx, 0u);
}

struct StreamCase {
  const char* name;
  Bytes stream;
  std::function<bool(const GxState&)> check;
};

TEST(GxDecodeTest, StreamsGiveTheirStateFields) {
  std::vector<StreamCase> cases = {
      {"tev colour register", bp(0xE2004001),
       [](const GxState& s) { return s.tev_regs[1][0] == 1 / 255.0f && s.tev_regs[1][3] == 4 / 255.0f; }},
      {"signed tev colour", bp(0xE00007FF), [](const GxState& s) { return s.tev_regs[0][0] == -1 / 255.0f; }},
      {"konstant colour", bp(0xE5802003),
       [](const GxState& s) { return s.konst[2][2] == 3 / 255.0f && s.konst[2][1] == 2 / 255.0f; }},
      {"compare op", bp(0xC3330000),
       [](const GxState& s) {
         return s.tev_stages[1].alpha_op == TevOp{14, 0, 0, 0, false};
       }},
      {"colour inputs", bp(0xC4E91234),
       [](const GxState& s) {
         return s.tev_stages[2].color_pass == TevPass{1, 2, 3, 4} &&
                s.tev_stages[2].color_op == TevOp{0, 1, 2, 3, true};
       }},
      {"alpha inputs and swaps", bp(0xC100200E),
       [](const GxState& s) {
         return s.tev_stages[0].alpha_pass == TevPass{1, 0, 0, 0} && s.tev_stages[0].tev_swap_ras == 2 &&
                s.tev_stages[0].tev_swap_tex == 3;
       }},
      {"order", bp(0x2C0CA3B8),
       [](const GxState& s) {
         return s.tev_stages[9].tex_map_id == 2 && s.tev_stages[9].tex_coord_id == 1 &&
                s.tev_stages[9].channel_id == 5 && s.tev_stages[8].tex_map_id == 255 &&
                s.tev_stages[8].tex_coord_id == 7;
       }},
      {"generation mode", bp(0x00064412),
       [](const GxState& s) {
         return s.num_tex_gens == 2 && s.num_chans == 1 && s.num_tev_stages == 2 && s.cull == 2 &&
                s.num_ind_stages == 6;
       }},
      {"indirect matrix", cat({bp(0x06800200), bp(0x07100000), bp(0x08400000)}),
       [](const GxState& s) {
         return s.ind_mtx[0].m[0] == 0.5f && s.ind_mtx[0].m[3] == 0.5f && s.ind_mtx[0].scale_bits == 18 &&
                s.ind_mtx[0].scale_exp == 1;
       }},
      {"indirect stage", bp(0x12100271),
       [](const GxState& s) {
         const TevStage& t = s.tev_stages[2];
         return t.ind_tex_stage == 1 && t.ind_tex_bias_sel == 7 && t.ind_tex_mtx_id == 1 && t.ind_tex_add_prev;
       }},
      {"blend", bp(0x410004BD),
       [](const GxState& s) {
         return s.blend_type == 1 && s.blend_src == 4 && s.blend_dst == 5 && s.color_update && s.alpha_update;
       }},
      {"subtract blend", bp(0x41000801), [](const GxState& s) { return s.blend_type == 3; }},
      {"depth", bp(0x40000003), [](const GxState& s) { return s.z_test && s.z_func == 1 && !s.z_update; }},
      {"alpha compare", bp(0xF37C1080),
       [](const GxState& s) {
         return s.alpha_compare == AlphaCompare{4, 0x80, 1, 7, 0x10};
       }},
      {"yuv pixel format", cat({bp(0x42000200), bp(0x43000004)}),
       [](const GxState& s) { return s.pixel_format == 5 && s.dst_alpha == 0xFFFFFFFF; }},
      {"fog colour", bp(0xF2102030),
       [](const GxState& s) {
         return s.fog_color == Vec4{16 / 255.0f, 32 / 255.0f, 48 / 255.0f, 1};
       }},
      {"fog type", bp(0xF1500000), [](const GxState& s) { return s.fog_type == 10; }},
      {"fog range", cat({bp(0xE8000556), bp(0xE9002001)}),
       [](const GxState& s) {
         return s.fog_range_enabled && s.fog_range_center == 0x156 - 342 && s.fog_range_k[0] == 1 &&
                s.fog_range_k[1] == 2;
       }},
      {"copy clear", cat({bp(0x4F000401), bp(0x50000203), bp(0x51345678)}),
       [](const GxState& s) {
         return s.clear_color == Vec4{1 / 255.0f, 2 / 255.0f, 3 / 255.0f, 4 / 255.0f};
       }},
      {"texture image", bp(0xA9012345),
       [](const GxState& s) { return s.tex_maps[5].image0 == 0xA9012345 && s.tex_maps[5].format == 0xFFFFFFFF; }},
      {"tlut load", cat({bp(0x64000123), bp(0x6500FC03)}),
       [](const GxState& s) { return s.tluts[3].load_src == 0x64000123 && s.tluts[3].count == 64; }},
      {"swap and konstant selection", bp(0xF8F1C06B),
       [](const GxState& s) {
         return s.swap_table[1] == SwapRow{3, 2, 0, 3} && s.tev_stages[4].kc_sel == 6 && s.tev_stages[5].kc_sel == 7 &&
                s.tev_stages[5].ka_sel == 30;
       }},
      {"line and point", bp(0x2241060C),
       [](const GxState& s) {
         return s.line_width == 12 && s.point_size == 6 && s.line_tex_offset == 1 && s.line_half_aspect;
       }},
      {"vertex descriptor", cat({cp(0x50, 0x0000FE01), cp(0x60, 0x0000C003)}),
       [](const GxState& s) {
         return s.vtx_desc[0] == 1 && s.vtx_desc[9] == 3 && s.vtx_desc[10] == 3 && s.vtx_desc[11] == 3 &&
                s.vtx_desc[12] == 1 && s.vtx_desc[13] == 3 && s.vtx_desc[20] == 3;
       }},
      {"attribute format A", cp(0x72, 0x80002A09),
       [](const GxState& s) {
         const auto& f = s.vtx_fmt[2];
         return f[9].cnt == 1 && f[9].comp_type == 4 && f[10].cnt == 2 && f[10].comp_type == 2 && f[10].frac == 14 &&
                f[11].cnt == 1;
       }},
      {"array stride", cp(0xB4, 8), [](const GxState& s) { return s.arrays[13].stride == 8; }},
      {"current matrix by CP", cp(0x30, 6), [](const GxState& s) { return s.cur_mtx == 2; }},
      {"channel control", xf(0x100E, {0xC87}),
       [](const GxState& s) {
         return s.channels[0] == ColorChannelConfig{1, 0, 1, 2, true} && s.channel_colors[0].light_mask == 0x11;
       }},
      {"channel colour", xf(0x100B, {0x11223344}),
       [](const GxState& s) {
         return s.channel_colors[1].amb[0] == 0x11 / 255.0f && s.channel_colors[3].amb[3] == 0x44 / 255.0f;
       }},
      {"texture generator", cat({xf(0x1041, {0x280}), xf(0x1051, {0x13D})}),
       [](const GxState& s) { return s.texgens[1] == TcgConfig{1, 4, 60, 125, true, 0}; }},
      {"emboss generator", xf(0x1042, {0x2D290}),
       [](const GxState& s) { return s.texgens[2].ty == 7 && s.texgens[2].emboss_src == 5; }},
      {"colour generator", xf(0x1043, {0x130}),
       [](const GxState& s) { return s.texgens[3].ty == 10 && s.texgens[3].src == 20; }},
      {"extension viewport", ext_viewport(),
       [](const GxState& s) { return s.viewport == Viewport{1, 2, 3, 4, 0, 1} && s.viewport_raw == Viewport{}; }},
      {"pose and tag", cat({Bytes{0x50, 0x20, 0x00, 3, 0, 0, 0, 9}, Bytes{0x50, 0x20, 0x01, 0, 0, 0, 7}}),
       [](const GxState& s) { return s.mtx_tags[3] == 9 && s.pose == 7; }},
      {"tag slot out of range", Bytes{0x50, 0x20, 0x00, 10, 0, 0, 0, 9},
       [](const GxState& s) { return s.mtx_tags == std::array<std::uint32_t, 10>{}; }},
      {"depth bias", Bytes{0x50, 0x10, 0x00, 0x3F, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
       [](const GxState& s) { return s.depth_bias[0] == 1.0f; }},
  };
  for (const StreamCase& k : cases) {
    GxState s;
    run(s, k.stream);
    EXPECT_TRUE(k.check(s)) << k.name;
  }
}

TEST(GxDecodeTest, BadStreamsLeaveTheirMessages) {
  struct Bad {
    Bytes stream;
    std::string text;
  };
  std::vector<Bad> cases = {
      {Bytes{0x40, 0, 0, 0, 0, 0, 0, 0, 0}, "Ignoring nested GX_CMD_CALL_DL"},
      {cp(0xA3, 0x1234), "CP_REG_ARRAYBASE_ID is not supported"},
      {bp(0x52000000), "EFB copy (GXCopyTex/GXCopyDisp) not implemented"},
      {Bytes{0x20, 0, 1, 0x00, 0x00}, "indexed XF load outside array 21"},
      {Bytes{0x38, 0, 1, 0x00, 0x00}, "indexed XF load outside array 24"},
      {Bytes{0x50, 0x00, 0x44, 0x00, 0x41, 0, 0, 0, 0}, "LOAD_PALETTE: 65 entries (1..64) - ignored"},
      {Bytes{0x50, 0x00, 0x44, 0x00, 0x00, 0, 0, 0, 0}, "LOAD_PALETTE: 0 entries (1..64) - ignored"},
      {Bytes{0x50, 0xAB, 0xCD}, "Unknown/unsupported Aurora subcommand: ABCD"},
      {Bytes{0x90, 0x00, 0x03, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10},
       "gx: draw vertex data overrun (prim 0x90 fmt 0 count 3: need 36 bytes, have 10)"},
      {Bytes{0x1A}, "command_processor: unknown opcode 0x1A at pos 0"},
      {Bytes{0x50, 0x00, 0x30, 9}, "invalid texture map id 9"},
      {Bytes{0x50, 0x00, 0x31, 20}, "invalid tlut slot 20"},
      {Bytes{0x50, 0x00, 0x40, 0x90, 0, 0, 0, 13}, "GX_AURORA_DRAW_SIZED: 13 bytes, vertex size 12"},
      {cat({xf(0x004, {0}), Bytes{}}), "XF: PosMtx sub-copy unsupported"},
      {xf(0x078, {0, 0, 0}), "XF TexMtx sub-copy unsupported"},
      {xf(0x401, {0}), "XF: NrmMtx sub-copy unsupported"},
      {xf(0x500, {0}), "XF: PTTexMtx sub-copy unsupported"},
      {xf(0x60F, {0, 0}), "XF: Light copy crossing lights unsupported"},
      {cat({cp(0x50, 0x200), cp(0x70, 0x0000000A), Bytes{0x90, 0, 1}}), "comp_type_size: Unsupported component type 5"},
      {cat({cp(0x50, 0x2200), cp(0x70, 0x0001C000), Bytes{0x90, 0, 1}}), "comp_type_size: bad color type 7"},
  };
  for (const Bad& b : cases) {
    GxState s;
    s.vtx_desc[9] = 1;
    s.vtx_fmt[0][9] = {1, 4, 0};
    run(s, b.stream);
    ASSERT_EQ(s.messages.size(), 1u) << b.text;
    EXPECT_EQ(s.messages[0], b.text);
  }
  GxState s;
  s.vtx_desc[13] = 2;
  run(s, Bytes{0x90, 0x00, 0x01, 0x00});
  ASSERT_EQ(s.messages.size(), 1u);
  EXPECT_EQ(s.messages[0], "indexed attr 13 has no array");
}

TEST(GxDecodeTest, OverrunEndsTheBuffer) {
  GxState s;
  s.vtx_desc[9] = 1;
  s.vtx_fmt[0][9] = {1, 4, 0};
  run(s, cat({Bytes{0x90, 0x00, 0x03, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, bp(0x40000000)}));
  EXPECT_TRUE(s.z_test);  // the load after the cut-short draw was not decoded
  EXPECT_EQ(s.messages.size(), 1u);
}

TEST(GxDecodeTest, RepeatedWritesAndMasks) {
  GxState s;
  run(s, cat({bp(0x52000000), bp(0x52000000)}));
  EXPECT_EQ(s.messages.size(), 2u);
  GxState m;
  run(m, cat({bp(0x41FFFFFF), bp(0xFE0000FF), bp(0x41000000)}));
  EXPECT_EQ(m.bp_regs[0x41], 0x41FFFF00u);
  run(m, bp(0x41000000));
  EXPECT_EQ(m.bp_regs[0x41], 0x41000000u);
  GxState c;
  run(c, cp(0xA0, 1));
  run(c, cp(0xA0, 1));
  EXPECT_EQ(c.messages.size(), 2u);
}

TEST(GxDecodeTest, NormalWithThreeIndices) {
  GxState s;
  run(s, cat({cp(0x70, 0x80000000), cp(0x50, 3u << 11)}));
  EXPECT_EQ(s.vtx_fmt[0][10].cnt, 2u);
  EXPECT_EQ(vertex_size(s, 0).bytes, 6u);
}

TEST(GxDecodeTest, ScissorIsClampedIntoTheTarget) {
  GxState s;
  run(s, cat({bp(0x20156156), bp(0x213D5335)}));
  EXPECT_EQ(s.scissor, (std::array<std::int32_t, 4>{0, 0, 640, 480}));
  s.target_size = {1280, 960};
  run(s, cat({bp(0x20000000), bp(0x21400400)}));
  EXPECT_EQ(s.scissor_raw, (std::array<std::int32_t, 4>{-342, -342, 1025, 1025}));
  EXPECT_EQ(s.scissor, (std::array<std::int32_t, 4>{0, 0, 1280, 960}));
}

TEST(GxDecodeTest, SizedAndIndexedDraws) {
  GxState s;
  s.vtx_desc[9] = 1;
  s.vtx_fmt[1][9] = {1, 4, 0};
  run(s, Bytes{0x50, 0x00, 0x40, 0x91, 0, 0, 0, 0});
  EXPECT_TRUE(s.draws.empty());
  EXPECT_TRUE(s.messages.empty());
  Bytes sized{0x50, 0x00, 0x40, 0xA1, 0, 0, 0, 24};
  sized.resize(sized.size() + 24, 0x3F);
  run(s, sized);
  ASSERT_EQ(s.draws.size(), 1u);
  EXPECT_EQ(s.draws[0].primitive, 0xA0u);
  EXPECT_EQ(s.draws[0].vtx_fmt, 1u);
  EXPECT_EQ(s.draws[0].count, 2u);
  EXPECT_EQ(s.draws[0].vertices.size(), 24u);
  Bytes skip{0x50, 0x00, 0x41, 0x01, 0x00, 0x02, 0, 0, 0, 0};
  skip.resize(skip.size() + 24, 0);
  run(s, cat({skip, bp(0x40000000)}));
  EXPECT_EQ(s.draws.size(), 1u);
  EXPECT_FALSE(s.z_test);
  Bytes indexed{0x50, 0x00, 0x41, 0x01, 0x00, 0x01, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0};
  indexed.resize(indexed.size() + 12, 0);
  run(s, indexed);
  ASSERT_EQ(s.draws.size(), 2u);
  EXPECT_EQ(s.draws[1].primitive, 0x90u);
  EXPECT_EQ(s.draws[1].indices.size(), 3u);
}

TEST(GxDecodeTest, CopyEntriesNeedAPreparedDraw) {
  Bytes copy{0x50, 0x11, 0x00};
  for (int i = 0; i < 8; ++i) copy.push_back(0x80);
  for (std::uint32_t v : {0u, 0u, 320u, 240u, 160u, 120u, 6u}) be(copy, v, 4);
  copy.push_back(1);
  copy.push_back(0);
  GxState s;
  run(s, copy);
  EXPECT_TRUE(s.draws.empty());
  // Any prepared draw fills the slot.
  s.vtx_desc[9] = 1;
  s.vtx_fmt[0][9] = {1, 4, 0};
  Bytes draw{0x90, 0x00, 0x01};
  draw.resize(draw.size() + 12, 0);
  run(s, draw);
  ASSERT_EQ(s.draws.size(), 1u);
  EXPECT_TRUE(s.config_cache.has_value());
  s.draws.clear();
  s.pixel_format = 1;
  s.clear_z = 0;
  run(s, copy);
  ASSERT_EQ(s.draws.size(), 1u);
  const DrawRecord& d = s.draws[0];
  ASSERT_TRUE(d.copy);
  EXPECT_TRUE(d.vertices.empty());
  EXPECT_TRUE(d.indices.empty());
  EXPECT_EQ(d.tex_maps[3].image0, 0xFFFFFFFFu);
  EXPECT_EQ(d.copy->src_width, 320u);
  EXPECT_EQ(d.copy->dst_height, 120u);
  EXPECT_EQ(d.copy->dest, 0x8080808080808080ull);
  EXPECT_TRUE(d.copy->mipmap);
  EXPECT_TRUE(d.copy->rgba6);
  EXPECT_EQ(d.copy->clear_depth, 1.0f);
}

TEST(GxDecodeTest, ArraysAndTexturesResolveTheirIds) {
  ResourceTable t;
  SharedBytes data = SharedBytes::owned(Bytes(64, 7));
  std::uint64_t id = t.intern(data);
  Bytes set{0x50, 0x00, 0x1C};
  be(set, id, 8);
  be(set, 64, 4);
  set.push_back(1);
  be(set, 16, 4);
  GxState s;
  run(s, set, t);
  EXPECT_EQ(s.arrays[21].data.data, data.data);
  EXPECT_EQ(s.arrays[21].size, 64u);
  EXPECT_EQ(s.arrays[21].offset, 16u);
  EXPECT_TRUE(s.arrays[21].le);
  Bytes tex{0x50, 0x00, 0x30, 2};
  be(tex, id, 8);
  for (std::uint32_t v : {32u, 16u, 14u, 5u}) be(tex, v, 4);
  tex.push_back(1);
  be(tex, 77, 4);
  be(tex, 1, 4);
  be(tex, 0x80001234, 8);
  run(s, tex, t);
  const TexMapBinding& m = s.tex_maps[2];
  EXPECT_EQ(m.data.size, 64u);
  EXPECT_EQ(m.width, 32u);
  EXPECT_EQ(m.format, 14u);
  EXPECT_EQ(m.tlut_name, 5u);
  EXPECT_TRUE(m.mipmap);
  EXPECT_EQ(m.serial, 77u);
  EXPECT_EQ(m.user_value, 0x80001234u);
}

TEST(GxDecodeTest, TransformUnitLoads) {
  GxState s;
  s.mtx_tags[1] = 5;
  std::initializer_list<std::uint32_t> twelve = {fb(1), fb(2), fb(3), fb(4),  fb(5),  fb(6),
                                                 fb(7), fb(8), fb(9), fb(10), fb(11), fb(12)};
  run(s, xf(12, twelve));
  EXPECT_EQ(s.mtx_slots[1].pos[2][3], 12.0f);
  EXPECT_EQ(s.mtx_tags[1], 0u);
  s.tex_mtx[0][2][0] = 42;
  run(s, xf(0x78, {fb(1), fb(2), fb(3), fb(4), fb(5), fb(6), fb(7), fb(8)}));
  EXPECT_EQ(s.tex_mtx[0][1][3], 8.0f);
  EXPECT_EQ(s.tex_mtx[0][2][0], 42.0f);
  run(s, xf(0x409, {fb(1), fb(2), fb(3), fb(4), fb(5), fb(6), fb(7), fb(8), fb(9)}));
  EXPECT_EQ(s.mtx_slots[1].nrm[1][0], 4.0f);
  EXPECT_EQ(s.mtx_slots[1].nrm[2][2], 9.0f);
  run(s, xf(0x603, {0xFF000080}));
  EXPECT_EQ(s.lights[0].color, (Vec4{1, 0, 0, 128 / 255.0f}));
  EXPECT_EQ(s.lights[0].pos, Vec4{});
  run(s, xf(0x101A, {fb(320), fb(-240), fb(16777215), fb(660), fb(580), fb(16777215)}));
  EXPECT_EQ(s.viewport, (Viewport{0, 0, 640, 480, 0, 1}));
  GxState v;
  run(v, xf(0x101A, {fb(100), fb(-100), fb(16777215), fb(660), fb(580)}));
  EXPECT_EQ(v.viewport, Viewport{});
}

TEST(GxDecodeTest, ProjectionIsRebuiltOnlyWhenItChanges) {
  GxState s;
  Bytes load = xf(0x1020, {fb(2), fb(-1), fb(3), fb(4), fb(5), fb(6), 1});
  run(s, load);
  EXPECT_EQ(s.proj_type, 1u);
  EXPECT_EQ(s.proj[3], -1.0f);
  EXPECT_EQ(s.proj[15], 1.0f);
  s.proj[0] = 99;
  run(s, load);
  EXPECT_EQ(s.proj[0], 99.0f);
  Bytes direct{0x50, 0x00, 0x03};
  for (int i = 0; i < 16; ++i) be(direct, fb(0), 4);
  run(s, direct);
  run(s, load);
  EXPECT_EQ(s.proj[0], 2.0f);
  run(s, xf(0x1020, {fb(2), fb(-1), fb(3), fb(4), fb(5), fb(6), 0}));
  EXPECT_EQ(s.proj[2], -1.0f);
  EXPECT_EQ(s.proj[14], -1.0f);
}

TEST(GxDecodeTest, IndexedLoadReadsItsElement) {
  Bytes data(256, 0);
  for (std::size_t i = 0; i < 12; ++i) {
    std::uint32_t f = fb(float(i + 1));
    for (int k = 0; k < 4; ++k) data[144 + 4 * i + k] = std::uint8_t(f >> (24 - 8 * k));
  }
  GxState s;
  s.arrays[21] = {SharedBytes::owned(data), 0, 256, 48, false};
  run(s, Bytes{0x20, 0x00, 0x03, 0xB0, 0x00});
  EXPECT_TRUE(s.messages.empty());
  EXPECT_EQ(s.mtx_slots[0].pos[0][0], 1.0f);
  EXPECT_EQ(s.mtx_slots[0].pos[2][3], 12.0f);
}

TEST(GxDecodeTest, CrossedPathsAlwaysTakeEffect) {
  GxState s;
  run(s, xf(0x1018, {6}));
  EXPECT_EQ(s.cur_mtx, 2u);
  run(s, cp(0x30, 9));
  EXPECT_EQ(s.cur_mtx, 3u);
  run(s, xf(0x1018, {6}));
  EXPECT_EQ(s.cur_mtx, 2u);
  run(s, bp(0x00000002));
  EXPECT_EQ(s.num_tex_gens, 2);
  run(s, xf(0x103F, {1}));
  EXPECT_EQ(s.num_tex_gens, 1);
  run(s, bp(0x00000002));
  EXPECT_EQ(s.num_tex_gens, 2);
}

TEST(GxDecodeTest, FogCoefficients) {
  auto c = quorl_gx::api::make_context();
  c->buf.clear();
  quorl_gx::api::GXSetFog(*c, 2, 10, 100, 1, 1000, {255, 0, 0, 255});
  quorl_gx::api::flush(*c);
  const GxState& s = c->decoder;
  EXPECT_EQ(s.fog_type, 2u);
  EXPECT_NEAR(s.fog_c, 10.0f / 90.0f, 1e-4);
  EXPECT_NEAR(s.fog_b, 1000.0 / 999.0, 1e-6);
  EXPECT_NEAR(s.fog_a, 1000.0 / (90.0 * 999.0), 1e-5);
  EXPECT_EQ(s.fog_color, (Vec4{1, 0, 0, 1}));
}

}  // namespace

namespace {

using quorl::fixtures::GxStream;
using namespace quorl_gx::state;

// A display list as a game's archive would carry it, written by the fixture
// writer: vertex format, an indexed position array, a tag, a draw, a copy.
TEST(GxDecodeTest, AWrittenDisplayListDecodesToItsRecords) {
  std::vector<std::uint8_t> positions(48);
  for (std::size_t i = 0; i < 12; ++i) {
    std::uint32_t f = std::bit_cast<std::uint32_t>(float(i));
    for (int k = 0; k < 4; ++k) positions[4 * i + k] = std::uint8_t(f >> (24 - 8 * k));
  }
  ResourceTable t;
  std::uint64_t id = t.intern(SharedBytes::owned(positions));
  const std::uint8_t indices[] = {0, 1, 2, 3};
  const std::uint8_t vertex_data[] = {0, 1, 2};
  GxStream s;
  s.cp(0x50, 2u << 9)
      .cp(0x70, 0x00000009)
      .set_array(0, id, 48, false, 0)
      .cp(0xB0, 12)
      .set_tag(1, 77)
      .set_pose(5)
      .draw(0xB8, 0, 3, vertex_data)
      .copy_tex(0x1234, 0, 0, 64, 64, 32, 32, 6, false, true)
      .draw(0x98, 0, 4, indices);
  GxState st;
  command_processor(st, s.bytes(), t);
  EXPECT_TRUE(st.messages.empty());
  ASSERT_EQ(st.draws.size(), 3u);
  const DrawRecord& points = st.draws[0];
  EXPECT_EQ(points.primitive, 0xB8u);
  EXPECT_EQ(points.instances, 3u);
  EXPECT_EQ(points.vertices, (std::vector<std::uint8_t>{0, 1, 2}));
  EXPECT_EQ(points.mtx_tags[1], 77u);
  EXPECT_EQ(points.pose, 5u);
  // The snapshot holds the bytes the draw reads: index 2 of stride 12.
  EXPECT_EQ(points.arrays[0].size, 36u);
  ASSERT_TRUE(points.arrays[0].data);
  ASSERT_TRUE(st.draws[1].copy);
  EXPECT_EQ(st.draws[1].copy->dest, 0x1234u);
  EXPECT_EQ(st.draws[2].primitive, 0x98u);
  EXPECT_EQ(st.draws[2].count, 4u);
  EXPECT_EQ(st.arrays[9].stride, 12);
}

// A decoded draw goes through the draw preparation: it carries its shader
// configuration, uniform layout and packed uniforms, and the triangle-list
// indices of its primitive; a copy shares the last draw's configuration.
TEST(GxDecodeTest, ADecodedDrawCarriesItsShaderConfigurationAndUniforms) {
  std::vector<std::uint8_t> positions(48);
  ResourceTable t;
  std::uint64_t id = t.intern(SharedBytes::owned(positions));
  const std::uint8_t strip[] = {0, 1, 2, 3};
  GxStream s;
  s.cp(0x50, 2u << 9).cp(0x70, 0x00000009).set_array(0, id, 48, false, 0).cp(0xB0, 12);
  s.draw(0x98, 0, 4, strip).copy_tex(0x1234, 0, 0, 64, 64, 32, 32, 6, false, true);
  GxState st;
  command_processor(st, s.bytes(), t);
  EXPECT_TRUE(st.messages.empty());
  ASSERT_EQ(st.draws.size(), 2u);
  const DrawRecord& d = st.draws[0];
  ASSERT_TRUE(d.config);
  auto config = quorl_gx::shader::populate_pipeline_config(st, 0x98, 0);
  ASSERT_TRUE(config);
  EXPECT_EQ(*d.config, *config);
  EXPECT_EQ(d.config->attrs[9].attr_type, 2u);
  EXPECT_EQ(d.config->vertex_stride, 1u);
  auto layout = quorl_gx::shader::uniform_layout(*config);
  ASSERT_TRUE(layout);
  EXPECT_NE(d.layout.size, 0u);
  EXPECT_EQ(d.layout.size, layout->size);
  EXPECT_EQ(d.layout.attr_mask, layout->attr_mask);
  ASSERT_FALSE(d.uniforms.empty());
  EXPECT_EQ(d.uniforms, quorl_gx::shader::pack_uniforms(st, d.layout, st.tex_maps));
  EXPECT_EQ(d.indices, (std::vector<std::uint16_t>{0, 1, 2, 2, 1, 3}));
  EXPECT_EQ(d.arrays[0].size, 48u);
  ASSERT_TRUE(st.config_cache);
  EXPECT_EQ(st.draws[1].config.get(), d.config.get());
  EXPECT_TRUE(st.draws[1].uniforms.empty());
  EXPECT_EQ(st.draws[1].layout.size, 0u);
}

// With the slot emptied, the decoder's own record stands in: no shader
// configuration and no uniforms.
TEST(GxDecodeTest, AnEmptiedSlotFallsBackToTheDecodersRecord) {
  auto* bound = prepare_draw.fn;
  prepare_draw.fn = nullptr;
  const Bytes positions(36, 0);
  GxStream s;
  s.cp(0x50, 1u << 9).cp(0x70, 0x00000009).draw(0x90, 0, 3, positions);
  GxState st;
  command_processor(st, s.bytes(), ResourceTable{});
  prepare_draw.fn = bound;
  ASSERT_EQ(st.draws.size(), 1u);
  EXPECT_FALSE(st.draws[0].config);
  EXPECT_TRUE(st.draws[0].uniforms.empty());
}

}  // namespace
