// Position queries on floors, ceilings and walls.
#include <gtest/gtest.h>

#include "quorl_world/tests/mp_env.hpp"

namespace {

using mptest::Env;
using mptest::LineDef;
using mptest::lines_map;
namespace fx = quorl::fixtures;
using quorl::test::panic_text;

// F1 (0, 0)-(10, 0) and F2 (10, 0)-(20, 5), joined by their first links.
fx::CollMapLayout two_floors() {
  fx::CollMapLayout m;
  m.verts = {{0, 0}, {10, 0}, {20, 5}};
  m.lines = {{0, 1, -1, 1, -1, -1, 1, 0x11}, {1, 2, 0, -1, -1, -1, 1, 0x12}};
  m.ranges = {{{0, 2}, {2, 0}, {2, 0}, {2, 0}, {2, 0}}};
  m.joints = {{m.ranges, 0, 0, 20, 5, 0, 3}};
  return m;
}

TEST(MpQuery, AFloorQueryWalksToTheLineUnderThePosition) {
  Env env;
  env.load(two_floors());
  Vec3 p{15, 10, 0};
  float off = 0;
  std::uint32_t flags = 0;
  Vec3 n{};
  EXPECT_EQ(mpLib_8004DD90_Floor(0, &p, &off, &flags, &n), 1);
  EXPECT_EQ(off, float(double(2.5f - 10.0f) + 0.0001));
  EXPECT_FLOAT_EQ(off, -7.4999f);
  EXPECT_EQ(flags, 0x12u);
  EXPECT_FLOAT_EQ(n.x, -0.4472136f);
  EXPECT_FLOAT_EQ(n.y, 0.8944272f);
  p = {5, 3, 0};
  EXPECT_EQ(mpLib_8004DD90_Floor(1, &p, &off, nullptr, nullptr), 0);
  EXPECT_EQ(off, float(double(-3.0f) + 0.0001));
}

TEST(MpQuery, ASecondLinkThatIsNotEnabledGivesWayToTheFirstLink) {
  Env env;
  fx::CollMapLayout m = two_floors();
  m.verts.push_back({10, 0});
  m.verts.push_back({30, 0});
  m.lines.push_back({3, 4, -1, -1, -1, -1, 1, 0});  // line 2, not in any range
  m.lines[0].next1 = 2;
  m.joints[0].vtx_count = 5;
  env.load(m);
  Vec3 p{15, 10, 0};
  EXPECT_EQ(mpLib_8004DD90_Floor(0, &p, nullptr, nullptr, nullptr), 1);
}

TEST(MpQuery, EndsOfAFloorWithoutNeighbours) {
  Env env;
  env.load(lines_map({{1, 0, 0, 10, 0}}));
  float off = 9;
  Vec3 p{10.05f, 1, 0};
  EXPECT_EQ(mpLib_8004DD90_Floor(0, &p, &off, nullptr, nullptr), 0);
  EXPECT_EQ(off, float(double(-1.0f) + 0.0001));
  p = {10.2f, 1, 0};
  off = 9;
  EXPECT_EQ(mpLib_8004DD90_Floor(0, &p, &off, nullptr, nullptr), -1);
  EXPECT_EQ(off, 9.0f);  // nothing written
  p = {-0.2f, 1, 0};
  EXPECT_EQ(mpLib_8004DD90_Floor(0, &p, &off, nullptr, nullptr), -1);
}

// Floors L (0, 0)-(10, 0) and R (10, 0)-(20, 0) whose links point at each
// other both ways, and a position that no line holds.
TEST(MpQuery, TheFloorRefusesOnlyAStepBackToTheRightAfterAStepLeft) {
  Env env;
  fx::CollMapLayout m;
  // Line 1's second vertex lies left of where the walk from line 0 ends up.
  m.verts = {{0, 0}, {10, 0}, {-10, 0}, {-5, 0}};
  m.lines = {{0, 1, 1, -1, -1, -1, 1, 0}, {2, 3, -1, 0, -1, -1, 1, 0}};
  m.ranges = {{{0, 2}, {2, 0}, {2, 0}, {2, 0}, {2, 0}}};
  m.joints = {{m.ranges, -10, 0, 10, 0, 0, 4}};
  env.load(m);
  // From line 0 at x = -2: step left to line 1 (-10..-5); -2 lies beyond its
  // second vertex: the step back is refused and X becomes -5.
  Vec3 p{-2, 1, 0};
  float off = 0;
  EXPECT_EQ(mpLib_8004DD90_Floor(0, &p, &off, nullptr, nullptr), 1);
  EXPECT_EQ(off, float(double(-1.0f) + 0.0001));
  // From line 1 at x = 12: step right to line 0, then 12 is beyond its end
  // with no neighbour: 2 beyond, -1.
  p = {12, 1, 0};
  EXPECT_EQ(mpLib_8004DD90_Floor(1, &p, &off, nullptr, nullptr), -1);
}

TEST(MpQuery, CeilingAndWallQueriesRefuseAnyReversal) {
  Env env;
  // Ceiling lines run right to left: C0 (10, 5)-(0, 5) whose prev link is
  // C1 (30, 5)-(20, 5): a position at x = 15 steps to C1, then lies beyond
  // its second vertex (left of 20): the reversal is refused, X = 20.
  fx::CollMapLayout m;
  m.verts = {{10, 5}, {0, 5}, {30, 5}, {20, 5}};
  m.lines = {{0, 1, 1, -1, -1, -1, 2, 0}, {2, 3, -1, 0, -1, -1, 2, 0}};
  m.ranges = {{{2, 0}, {0, 2}, {2, 0}, {2, 0}, {2, 0}}};
  m.joints = {{m.ranges, 0, 5, 30, 5, 0, 4}};
  env.load(m);
  Vec3 p{15, 0, 0};
  float off = 0;
  Vec3 n{};
  EXPECT_EQ(mpLib_8004E090_Ceiling(0, &p, &off, nullptr, &n), 1);
  EXPECT_EQ(off, float(double(5.0f) - 0.0001));
  EXPECT_EQ(n.y, -1.0f);
  p = {-0.05f, 0, 0};
  EXPECT_EQ(mpLib_8004E090_Ceiling(0, &p, &off, nullptr, nullptr), 0);
  p = {-0.2f, 0, 0};
  EXPECT_EQ(mpLib_8004E090_Ceiling(0, &p, &off, nullptr, nullptr), -1);
}

TEST(MpQuery, WallQueriesGiveTheHorizontalOffset) {
  Env env;
  env.load(fx::flat_room_map());
  Vec3 p{45, 10, 0};
  float off = 0;
  Vec3 n{};
  EXPECT_EQ(mpLib_8004E398_LeftWall(1, &p, &off, nullptr, &n), 1);
  EXPECT_EQ(off, 5.0f);
  EXPECT_EQ(n.x, -1.0f);
  EXPECT_EQ(mpLib_8004E684_RightWall(3, &p, &off, nullptr, &n), 3);
  EXPECT_EQ(off, -95.0f);
  EXPECT_EQ(n.x, 1.0f);
  p = {45, 40.05f, 0};
  EXPECT_EQ(mpLib_8004E398_LeftWall(1, &p, &off, nullptr, nullptr), 1);  // ceiling next: no step
  p = {45, 40.2f, 0};
  EXPECT_EQ(mpLib_8004E398_LeftWall(1, &p, &off, nullptr, nullptr), -1);
  p = {45, -0.2f, 0};
  EXPECT_EQ(mpLib_8004E684_RightWall(3, &p, &off, nullptr, nullptr), -1);
}

TEST(MpQuery, BadLinesReportAndStop) {
  struct Case {
    const char* name;
    int source_line;
    std::int32_t (*query)(std::int32_t, const Vec3*, float*, std::uint32_t*, Vec3*);
  };
  const Case cases[] = {{"mpLib_8004DD90_Floor", 774, mpLib_8004DD90_Floor},
                        {"mpLib_8004E090_Ceiling", 893, mpLib_8004E090_Ceiling},
                        {"mpLib_8004E398_LeftWall", 1014, mpLib_8004E398_LeftWall},
                        {"mpLib_8004E684_RightWall", 1134, mpLib_8004E684_RightWall}};
  for (const Case& c : cases) {
    Env env;
    env.load(fx::flat_room_map());
    Vec3 p{};
    EXPECT_EQ(panic_text([&] { c.query(-1, &p, nullptr, nullptr, nullptr); }),
              std::string(c.name) + ": assertion failed");
    EXPECT_EQ(env.reports, fmt::format("src/quorl/mp/mplib.c:{}:not found lineID=-1\n", c.source_line));
  }
}

TEST(MpQuery, FindFloorBelowTakesTheFirstScannedFloor) {
  Env env;
  env.load(lines_map({{1, 0, -10, 10, -10}, {1, 0, -2, 10, -2}, {1, 10, -1, 0, -1}}));
  Vec3 p{5, 0, 0};
  EXPECT_EQ(mpLib_FindFloorBelow(&p, -1, -1), 0);  // not the higher one
  EXPECT_EQ(mpLib.check_depth, 0);
  p = {5, -5, 0};
  EXPECT_EQ(mpLib_FindFloorBelow(&p, -1, -1), 0);
  p = {5, -11, 0};
  EXPECT_EQ(mpLib_FindFloorBelow(&p, -1, -1), -1);
  p = {11, 0, 0};
  EXPECT_EQ(mpLib_FindFloorBelow(&p, -1, -1), -1);
  // A floor stored right to left never qualifies.
  Env env2;
  env2.load(lines_map({{1, 10, -1, 0, -1}}));
  p = {5, 0, 0};
  EXPECT_EQ(mpLib_FindFloorBelow(&p, -1, -1), -1);
}

TEST(MpQuery, FindFloorBelowOnASlope) {
  Env env;
  env.load(fx::sloped_floor_map());
  Vec3 p{5, 2.6f, 0};
  EXPECT_EQ(mpLib_FindFloorBelow(&p, -1, -1), 0);
  p = {5, 2.4f, 0};
  EXPECT_EQ(mpLib_FindFloorBelow(&p, -1, -1), -1);
}

TEST(MpQuery, TheFurthestAttributeFloorInABox) {
  Env env;
  env.load(lines_map({{1, 3, 0, 8, 0, 0x200}, {1, -2, 1, 4, 1, 0x200}, {1, -30, 0, 30, 0, 0}}));
  Vec3 out{};
  EXPECT_EQ(mpLib_80051BA8_Floor(&out, -1, -1, -1, 1, 0, -5, 10, 5), 1);
  EXPECT_EQ(out.x, 0.0f);
  EXPECT_EQ(out.y, 1.0f);
  EXPECT_EQ(mpLib_80051BA8_Floor(&out, -1, -1, -1, -1, 0, -5, 10, 5), 0);
  EXPECT_EQ(out.x, 8.0f);
  EXPECT_EQ(out.y, 0.0f);
  EXPECT_EQ(mpLib_80051BA8_Floor(&out, 1, -1, -1, 1, 0, -5, 10, 5), 0);
  EXPECT_EQ(mpLib_80051BA8_Floor(&out, -1, -1, -1, 1, 20, -5, 30, 5), -1);
  EXPECT_EQ(mpLib.check_depth, 0);
  EXPECT_EQ(panic_text([&] { mpLib_80051BA8_Floor(&out, -1, -1, -1, 0, 0, -5, 10, 5); }),
            "mpLib_80051BA8_Floor: assertion failed");
}

}  // namespace
