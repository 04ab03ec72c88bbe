// Motion-compensated segment tests and wall-corner tests.
#include <gtest/gtest.h>

#include "quorl_world/tests/mp_env.hpp"

namespace {

using mptest::Env;
using mptest::LineDef;
using mptest::lines_map;
namespace fx = quorl::fixtures;

// Moves line l's vertices: previous ends p0, p1, current ends v0, v1.
void moved(std::int32_t l, Vec2 p0, Vec2 p1, Vec2 v0, Vec2 v1) {
  CollVtx& a = mpLib.vtx_table[mpLib.line_table[l].inner->v0_idx];
  CollVtx& b = mpLib.vtx_table[mpLib.line_table[l].inner->v1_idx];
  a.prev_pos = p0;
  b.prev_pos = p1;
  a.pos = v0;
  b.pos = v1;
}

struct Found {
  std::int32_t result;
  Vec3 pos{-99, -99, -99};
  std::int32_t line = -99;
};

Found floor_remap(float x0, float y0, float x1, float y1) {
  Found f{};
  f.result = mpCheckFloorRemap(x0, y0, x1, y1, 0, &f.pos, &f.line, nullptr, nullptr, -1, -1, -1, nullptr, nullptr);
  return f;
}

TEST(MpRemap, AStillJointGivesThePlainHitWithoutExtension) {
  Env env;
  env.load(fx::floor_chain_map());
  Found f = floor_remap(5, 1, 5, -1);
  ASSERT_EQ(f.result, 1);
  EXPECT_EQ(f.line, 0);
  EXPECT_EQ(f.pos.x, 5.0f);
  EXPECT_EQ(f.pos.y, 0.0f);
  // Plain ends: the extension the plain test gives line 0 beyond x = 10 is not there.
  f = floor_remap(10.5f, 0.1f, 10.5f, -0.1f);
  EXPECT_NE(f.line, 0);
}

TEST(MpRemap, AFloorThatRoseCarriesTheStartAndRanksTheHitBehindIt) {
  Env env;
  env.load(lines_map({{1, 0, 0, 10, 0}, {1, 0, 0.3f, 10, 0.3f}}));
  mpLib.joint_table[0].flags |= MPJOINT_MOVED;
  moved(0, {0, 0}, {10, 0}, {0, 1}, {10, 1});
  // The carried start is (5, 1.5): the floor now at height 1 is crossed
  // behind the given start (signed -0.25) and wins over the still floor
  // ahead at 0.3, though that one is nearer (0.04).
  Found f = floor_remap(5, 0.5f, 5, -1);
  ASSERT_EQ(f.result, 1);
  EXPECT_EQ(f.line, 0);
  EXPECT_EQ(f.pos.x, 5.0f);
  EXPECT_EQ(f.pos.y, 1.0f);
  // The plain test sees nothing of the risen floor from below its new height.
  std::int32_t line = -1;
  mpCheckFloor(5, 0.5f, 5, -1, 0, nullptr, &line, nullptr, nullptr, -1, -1, -1, nullptr, nullptr);
  EXPECT_EQ(line, 1);
}

TEST(MpRemap, ACollapsedPreviousLineCarriesByBothDisplacements) {
  Env env;
  env.load(lines_map({{1, 0, 0, 10, 0}}));
  mpLib.joint_table[0].flags |= MPJOINT_FIXED_BOX;
  // Previous line collapsed at (0, -1): the start moves by (0, 1) + (10, 1).
  moved(0, {0, -1}, {0, -1}, {0, 0}, {10, 0});
  Found f = floor_remap(-5, -0.5f, 5.5f, -1);
  ASSERT_EQ(f.result, 1);  // carried start (5, 1.5)
  EXPECT_FLOAT_EQ(f.pos.x, 5.3f);
  EXPECT_EQ(f.pos.y, 0.0f);
}

TEST(MpRemap, LinesMovingIntoAStillObjectAreFoundBehindIt) {
  Env env;
  env.load(lines_map({{8, 9, 0, 9, 10}, {4, -9, 10, -9, 0}, {2, 10, 19, 0, 19}}));
  mpLib.joint_table[0].flags |= MPJOINT_MOVED;
  moved(0, {10, 0}, {10, 10}, {9, 0}, {9, 10});      // the left wall came left by 1
  moved(1, {-10, 10}, {-10, 0}, {-9, 10}, {-9, 0});  // the right wall came right by 1
  moved(2, {10, 21}, {0, 21}, {10, 19}, {0, 19});    // the ceiling came down by 2
  std::int32_t line = -1;
  Vec3 p{};
  EXPECT_EQ(mpCheckLeftWallRemap(9.5f, 5, 9.5f, 5, &p, &line, nullptr, nullptr, -1, -1), 1);
  EXPECT_EQ(line, 0);
  EXPECT_EQ(p.x, 9.0f);
  EXPECT_EQ(p.y, 5.0f);
  EXPECT_EQ(mpCheckRightWallRemap(-9.5f, 5, -9.5f, 5, &p, &line, nullptr, nullptr, -1, -1), 1);
  EXPECT_EQ(line, 1);
  EXPECT_EQ(p.x, -9.0f);
  EXPECT_EQ(mpCheckCeilingRemap(5, 20, 5, 20, &p, &line, nullptr, nullptr, -1, -1), 1);
  EXPECT_EQ(line, 2);
  EXPECT_EQ(p.y, 19.0f);
  // The plain tests see a still object: nothing.
  EXPECT_EQ(mpCheckLeftWall(9.5f, 5, 9.5f, 5, &p, &line, nullptr, nullptr, -1, -1), 0);
}

TEST(MpRemap, ACornerPassingThroughAMovingEdgeIsReported) {
  Env env;
  env.load(lines_map({{8, 1, 5, 1, 15}}));
  std::int32_t line = -1;
  EXPECT_EQ(mpLib_800515A0_LeftWall(0, 10, 0, 0, 2, 10, 2, 0, &line, -1, -1), 1);
  EXPECT_EQ(line, 0);
  EXPECT_EQ(mpLib.check_depth, 0);
  EXPECT_EQ(mpLib.joint_table[0].flags & MPJOINT_EXCLUDED, 0u);
  line = -1;
  // The edge given the other way round: entered from its back side.
  EXPECT_EQ(mpLib_800515A0_LeftWall(0, 0, 0, 10, 2, 0, 2, 10, &line, -1, -1), 0);
  EXPECT_EQ(line, -1);
  // Right walls only for the right-wall test.
  EXPECT_EQ(mpLib_800511A4_RightWall(0, 10, 0, 0, 2, 10, 2, 0, &line, -1, -1), 0);
}

TEST(MpRemap, AStillEdgeOnAStillStageGivesNoCorner) {
  Env env;
  env.load(lines_map({{8, 1, 5, 1, 15}, {4, 1, 15, 1, 5}}));
  std::int32_t line = -1;
  EXPECT_EQ(mpLib_800515A0_LeftWall(0, 10, 0, 0, 0, 10, 0, 0, &line, -1, -1), 0);
  EXPECT_EQ(mpLib_800511A4_RightWall(2, 0, 2, 10, 2, 0, 2, 10, &line, -1, -1), 0);
  // A right wall's corner crossing an edge that moves left.
  EXPECT_EQ(mpLib_800511A4_RightWall(2, 0, 2, 10, 0, 0, 0, 10, &line, -1, -1), 1);
  EXPECT_EQ(line, 1);
}

}  // namespace
