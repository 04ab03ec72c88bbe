#include "quorl_gx/src/state/state.hpp"

#include <gtest/gtest.h>

#include <unordered_set>

namespace {

using namespace quorl_gx::state;

TEST(GxStateTest, DefaultsAsTheDecoderStartsFrom) {
  GxState s;
  EXPECT_EQ(s.num_tev_stages, 0);
  EXPECT_EQ(s.num_tex_gens, 0);
  EXPECT_EQ(s.num_chans, 0);
  for (const TcgConfig& t : s.texgens) {
    EXPECT_EQ(t.ty, 1u);
    EXPECT_EQ(t.src, 21u);
    EXPECT_EQ(t.mtx, 60u);
    EXPECT_EQ(t.post_mtx, 125u);
    EXPECT_FALSE(t.normalize);
  }
  const TevStage& st = s.tev_stages[7];
  EXPECT_EQ(st.color_pass, (TevPass{15, 15, 15, 15}));
  EXPECT_EQ(st.alpha_pass, (TevPass{7, 7, 7, 7}));
  EXPECT_TRUE(st.color_op.clamp);
  EXPECT_EQ(st.tex_map_id, 255u);
  EXPECT_EQ(st.channel_id, 255u);
  EXPECT_EQ(s.channels[3].attn_fn, 2u);
  EXPECT_EQ(s.alpha_compare, (AlphaCompare{7, 0, 0, 7, 0}));
  EXPECT_EQ(s.viewport, (Viewport{0, 0, 640, 480, 0, 1}));
  EXPECT_EQ(s.scissor, (std::array<std::int32_t, 4>{0, 0, 640, 480}));
  EXPECT_EQ(s.swap_table[2], (SwapRow{1, 1, 1, 3}));
  EXPECT_EQ(s.bp_mask, 0xFFFFFFu);
  EXPECT_EQ(s.tex_maps[0].image0, 0xFFFFFFFFu);
  EXPECT_EQ(s.tex_maps[0].format, 0xFFFFFFFFu);
  EXPECT_TRUE(s.arrays[9].le);
  EXPECT_EQ(s.cull, 2u);
  EXPECT_EQ(s.z_func, 3u);
  EXPECT_EQ(s.blend_src, 4u);
  EXPECT_EQ(s.blend_dst, 5u);
  EXPECT_EQ(s.clear_color, (Vec4{0, 0, 0, 1}));
  EXPECT_EQ(s.clear_z, 0xFFFFFFu);
  EXPECT_EQ(s.fog_b, 0.5f);
  EXPECT_FALSE(s.config_cache.has_value());
}

TEST(GxStateTest, StagesDifferingInOneFieldCompareAndHashApart) {
  TevStage a, b;
  EXPECT_EQ(a, b);
  EXPECT_EQ(hash_value(a), hash_value(b));
  b.ind_tex_add_prev = true;
  EXPECT_NE(a, b);
  EXPECT_NE(hash_value(a), hash_value(b));
  TcgConfig t1, t2;
  t2.emboss_src = 3;
  EXPECT_NE(t1, t2);
  EXPECT_NE(hash_value(t1), hash_value(t2));
}

TEST(GxStateTest, FrameResetClearsOnlyPerFrameFields) {
  GxState s;
  s.palette = std::make_shared<const std::vector<std::uint32_t>>(24, 1u);
  s.mtx_tags[4] = 9;
  s.pose = 3;
  s.cur_mtx = 2;
  s.reset_frame_fields();
  EXPECT_EQ(s.palette, nullptr);
  EXPECT_EQ(s.mtx_tags[4], 0u);
  EXPECT_EQ(s.pose, 0u);
  EXPECT_EQ(s.cur_mtx, 2u);
}

TEST(GxStateTest, DebugTextNamesFieldsInOrder) {
  EXPECT_EQ(debug_text(Viewport{}), "Viewport { left: 0, top: 0, width: 640, height: 480, znear: 0, zfar: 1 }");
  EXPECT_EQ(debug_text(AlphaCompare{}), "AlphaCompare { comp0: 7, ref0: 0, op: 0, comp1: 7, ref1: 0 }");
  EXPECT_NE(debug_text(TevStage{}).find("ind_tex_add_prev: false }"), std::string::npos);
}

TEST(GxStateTest, SharedBytesKeepTheirOwner) {
  SharedBytes b = SharedBytes::owned({1, 2, 3});
  SharedBytes c = b;
  b = {};
  ASSERT_TRUE(c);
  EXPECT_EQ(c.size, 3u);
  EXPECT_EQ(c.span()[2], 3);
  std::uint8_t raw[2] = {7, 8};
  SharedBytes r = SharedBytes::borrowed(raw, 2);
  EXPECT_EQ(r.data.get(), raw);
  EXPECT_FALSE(SharedBytes::borrowed(nullptr, 4));
}

}  // namespace
