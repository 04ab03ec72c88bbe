#include <gtest/gtest.h>
#include <stdlib.h>

#include "quorl_gx/src/api/diag.hpp"
#include "quorl_gx/src/api/gx.hpp"
#include "tests/support/capture_stderr.hpp"

namespace {

using namespace quorl_gx::api;
using quorl::test::capture_stderr;

struct EnvScope {
  const char* name;
  EnvScope(const char* n, const char* v) : name(n) { setenv(n, v, 1); }
  ~EnvScope() { unsetenv(name); }
};

// One frame with one triangle of positions only.
void draw_triangle(GxContext& c) {
  GXClearVtxDesc(c);
  GXSetVtxAttrFmt(c, 0, 9, 1, 4, 0);
  GXBegin(c, 0x90, 0, 3);
  for (int i = 0; i < 3; ++i) GXPosition3f32(c, float(i), 0, 0);
  close_pending_packet(c);
}

TEST(GxDiagTest, FrameNumbersParseStrictly) {
  EXPECT_EQ(parse_frame_number("5"), 5u);
  EXPECT_EQ(parse_frame_number("+5"), 5u);
  EXPECT_EQ(parse_frame_number("4294967295"), 4294967295u);
  EXPECT_FALSE(parse_frame_number("4294967296"));
  EXPECT_FALSE(parse_frame_number("-5"));
  EXPECT_FALSE(parse_frame_number("5x"));
  EXPECT_FALSE(parse_frame_number(""));
  EXPECT_FALSE(parse_frame_number("+"));
}

TEST(GxDiagTest, DrawLogOfTheChosenFrameOnly) {
  auto c = make_context();
  EnvScope log("QUORL_GX_DRAWLOG", "+1");
  draw_triangle(*c);
  std::string first = capture_stderr([&] { finish_frame(*c); });
  EXPECT_EQ(first, "");
  draw_triangle(*c);
  std::string second = capture_stderr([&] { finish_frame(*c); });
  EXPECT_EQ(second,
            "DRAW 0 prim 0x90 verts 3 blend 0 4 5 op 0 depth fn 3 cmp true upd true alpha_upd true color_upd true "
            "cull 2 tex 0x0 stages 1\n");
  draw_triangle(*c);
  EXPECT_EQ(capture_stderr([&] { finish_frame(*c); }), "");
}

TEST(GxDiagTest, DetailLinesForTheChosenDraw) {
  auto c = make_context();
  draw_triangle(*c);
  draw_triangle(*c);
  finish_frame(*c);
  auto frame = take_frame(*c);
  ASSERT_TRUE(frame);
  ASSERT_EQ(frame->size(), 2u);
  auto lines = draw_log_lines(c->decoder, *frame, 1);
  ASSERT_GE(lines.size(), 8u);
  EXPECT_EQ(lines[0].rfind("DRAW 0 ", 0), 0u);
  EXPECT_EQ(lines[1].rfind("DRAW 1 ", 0), 0u);
  EXPECT_EQ(lines[2].rfind("   TEV 0: TevStage { color_pass: TevPass { a: 15", 0), 0u);
  EXPECT_EQ(lines[3].rfind("   ALPHACMP AlphaCompare", 0), 0u);
  EXPECT_EQ(lines[4].rfind("   CHAN ColorChannelConfig", 0), 0u);
  EXPECT_EQ(lines[5].rfind("   TCG TcgConfig", 0), 0u);
  EXPECT_NE(lines[6].find(" fmt 0 verts 000000000000000000000000"), std::string::npos);
  EXPECT_EQ(lines.back().rfind("   UBUF ", 0), 0u);
}

TEST(GxDiagTest, WarningsPrintWhenAskedAndAlwaysClear) {
  auto c = make_context();
  put_bp(*c, 0x52000000);
  std::string quiet = capture_stderr([&] { finish_frame(*c); });
  EXPECT_EQ(quiet, "");
  EXPECT_TRUE(c->decoder.messages.empty());
  EnvScope warn("QUORL_GX_WARN", "");
  put_bp(*c, 0x52000000);
  std::string loud = capture_stderr([&] { finish_frame(*c); });
  EXPECT_EQ(loud, "gx warn: EFB copy (GXCopyTex/GXCopyDisp) not implemented\n");
}

TEST(GxDiagTest, SecondFinishReplacesAnUntakenFrame) {
  auto c = make_context();
  draw_triangle(*c);
  finish_frame(*c);
  draw_triangle(*c);
  draw_triangle(*c);
  finish_frame(*c);
  auto frame = take_frame(*c);
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->size(), 2u);
  EXPECT_FALSE(take_frame(*c));
  EXPECT_EQ(c->frame, 2u);
}

TEST(GxDiagTest, FrameFinishResetsPerFrameFields) {
  auto c = make_context();
  set_pose_tag(*c, 2, 44);
  set_pose(*c, 9);
  draw_triangle(*c);
  finish_frame(*c);
  auto frame = take_frame(*c);
  ASSERT_TRUE(frame);
  ASSERT_EQ(frame->size(), 1u);
  EXPECT_EQ((*frame)[0].mtx_tags[2], 44u);
  EXPECT_EQ((*frame)[0].pose, 9u);
  EXPECT_EQ((*frame)[0].instances, 1u);
  EXPECT_EQ(c->decoder.mtx_tags[2], 0u);
  EXPECT_EQ(c->decoder.pose, 0u);
}

}  // namespace
