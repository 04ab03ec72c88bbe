// Walks along chains of joined lines.
#include <gtest/gtest.h>

#include "quorl_world/tests/mp_env.hpp"

namespace {

using mptest::Env;
namespace fx = quorl::fixtures;
using quorl::test::panic_text;

Vec3 end_of(void (*walk)(std::int32_t, Vec3*), std::int32_t line) {
  Vec3 v{9, 9, 9};
  walk(line, &v);
  return v;
}

TEST(MpTopo, FloorChainEndsFromTheMiddleLine) {
  Env env;
  env.load(fx::floor_chain_map());
  Vec3 l = end_of(mpFloorGetLeft, 1);
  EXPECT_EQ(l.x, 0.0f);
  EXPECT_EQ(l.y, 0.0f);
  EXPECT_EQ(l.z, 0.0f);
  Vec3 r = end_of(mpFloorGetRight, 1);
  EXPECT_EQ(r.x, 30.0f);
  EXPECT_EQ(r.y, 5.0f);
}

TEST(MpTopo, WallAndCeilingEndsOfTheRoom) {
  Env env;
  env.load(fx::flat_room_map());
  // Each line of the room is the only one of its kind: its own ends.
  EXPECT_EQ(end_of(mpCeilingGetLeft, 2).x, -50.0f);
  EXPECT_EQ(end_of(mpCeilingGetRight, 2).x, 50.0f);
  EXPECT_EQ(end_of(mpLeftWallGetTop, 1).y, 40.0f);
  EXPECT_EQ(end_of(mpLeftWallGetBottom, 1).y, 0.0f);
  EXPECT_EQ(end_of(mpRightWallGetTop, 3).y, 40.0f);
  EXPECT_EQ(end_of(mpRightWallGetBottom, 3).y, 0.0f);
}

TEST(MpTopo, NextAndPrevTakeJoinedSecondLinksFirst) {
  Env env;
  MapCollData* d = env.load(fx::floor_chain_map());
  EXPECT_EQ(mpLineGetNext(0), 1);
  EXPECT_EQ(mpLineGetPrev(0), 3);
  EXPECT_EQ(mpLineGetNext(2), 4);
  EXPECT_EQ(mpLineGetNext(4), -1);
  // Line 4's first vertex (30, 5) touches line 2's second vertex.
  d->lines[0].next_id1 = 4;
  EXPECT_EQ(mpLineGetNext(0), 1);  // (10, 0) to (30, 5): too far
  d->lines[1].next_id1 = 4;
  EXPECT_EQ(mpLineGetNext(1), 2);  // (20, 5) to (30, 5): too far
  d->lines[2].next_id1 = 4;
  d->lines[2].next_id0 = -1;
  EXPECT_EQ(mpLineGetNext(2), 4);
  ScriptGame_StageLineActive.fn = [](std::int32_t l) { return l == 2 ? 0 : 1; };
  EXPECT_EQ(mpLineGetNext(2), -1);
}

TEST(MpTopo, FirstNonKindWalks) {
  Env env;
  MapCollData* d = env.load(fx::floor_chain_map());
  EXPECT_EQ(mpLineNextNonFloor(0), 4);
  EXPECT_EQ(mpLinePrevNonFloor(2), 3);
  EXPECT_EQ(mpLineNextNonLeftWall(3), 0);
  EXPECT_EQ(mpLinePrevNonRightWall(4), 2);
  EXPECT_EQ(mpLineNextNonRightWall(4), -1);  // no neighbour
  d->lines[2].next_id0 = -1;
  EXPECT_EQ(mpLineNextNonFloor(0), -1);  // the chain ends without a neighbour
  d->lines[2].next_id0 = 0;              // leads back to the start
  EXPECT_EQ(mpLineNextNonFloor(0), -1);
}

TEST(MpTopo, ClosedChainsOfOneKindEnd) {
  Env env;
  MapCollData* d = env.load(fx::floor_chain_map());
  d->lines[2].next_id0 = 1;  // 1 -> 2 -> 1 ...
  EXPECT_EQ(mpLineNextNonFloor(0), -1);
  Vec3 v{};
  mpFloorGetRight(0, &v);  // ends after at most every line
  EXPECT_TRUE(v.x == 20.0f || v.x == 30.0f);
  EXPECT_FALSE(mpLinesConnected(0, 4));
}

TEST(MpTopo, LinesConnected) {
  Env env;
  env.load(fx::floor_chain_map());
  EXPECT_TRUE(mpLinesConnected(1, 1));
  EXPECT_TRUE(mpLinesConnected(0, 2));
  EXPECT_TRUE(mpLinesConnected(2, 0));
  EXPECT_FALSE(mpLinesConnected(0, 3));  // another kind
  // Two floors separated by a wall.
  Env env2;
  fx::CollMapLayout m;
  m.verts = {{0, 0}, {10, 0}, {10, 5}, {20, 5}};
  m.lines = {{0, 1, -1, 2, -1, -1, 1, 0}, {2, 3, 2, -1, -1, -1, 1, 0}, {1, 2, 0, 1, -1, -1, 8, 0}};
  m.ranges = {{{0, 2}, {3, 0}, {3, 0}, {2, 1}, {3, 0}}};
  m.joints = {{m.ranges, 0, 0, 20, 5, 0, 4}};
  env2.load(m);
  EXPECT_EQ(mpLineNextNonFloor(0), 2);
  EXPECT_FALSE(mpLinesConnected(0, 1));
  EXPECT_FALSE(mpLinesConnected(1, 0));
}

TEST(MpTopo, BadIndicesReportTheirLines) {
  struct Case {
    const char* name;
    int source_line;
    std::function<void()> call;
  };
  Vec3 v{};
  const Case cases[] = {
      {"mpFloorGetLeft", 4474, [&] { mpFloorGetLeft(9, &v); }},
      {"mpFloorGetRight", 4465, [&] { mpFloorGetRight(9, &v); }},
      {"mpCeilingGetLeft", 4492, [&] { mpCeilingGetLeft(9, &v); }},
      {"mpCeilingGetRight", 4483, [&] { mpCeilingGetRight(9, &v); }},
      {"mpLeftWallGetTop", 4501, [&] { mpLeftWallGetTop(9, &v); }},
      {"mpLeftWallGetBottom", 4510, [&] { mpLeftWallGetBottom(9, &v); }},
      {"mpRightWallGetTop", 4519, [&] { mpRightWallGetTop(9, &v); }},
      {"mpRightWallGetBottom", 4528, [&] { mpRightWallGetBottom(9, &v); }},
      {"mpLineNextNonFloor", 4139, [] { mpLineNextNonFloor(9); }},
      {"mpLinePrevNonFloor", 4148, [] { mpLinePrevNonFloor(9); }},
      {"mpLineNextNonCeiling", 4166, [] { mpLineNextNonCeiling(9); }},
      {"mpLinePrevNonCeiling", 4157, [] { mpLinePrevNonCeiling(9); }},
      {"mpLineNextNonLeftWall", 4175, [] { mpLineNextNonLeftWall(9); }},
      {"mpLinePrevNonLeftWall", 4184, [] { mpLinePrevNonLeftWall(9); }},
      {"mpLineNextNonRightWall", 4202, [] { mpLineNextNonRightWall(9); }},
      {"mpLinePrevNonRightWall", 4193, [] { mpLinePrevNonRightWall(9); }},
      {"mpLinesConnected", 4656, [] { mpLinesConnected(9, 0); }},
      {"mpLinesConnected", 4657, [] { mpLinesConnected(0, 9); }},
  };
  for (const Case& c : cases) {
    Env env;
    env.load(fx::floor_chain_map());
    EXPECT_EQ(panic_text(c.call), std::string(c.name) + ": assertion failed") << c.name;
    EXPECT_EQ(env.reports, fmt::format("src/quorl/mp/mplib.c:{}:not found lineID=9\n", c.source_line)) << c.name;
  }
}

}  // namespace
