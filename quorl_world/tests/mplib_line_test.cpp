// Line accessors, line speed, extended ends, floor chain ends and surfaces.
#include <gtest/gtest.h>

#include "quorl_world/tests/mp_env.hpp"

namespace {

using mptest::Env;
namespace fx = quorl::fixtures;
using quorl::test::panic_text;

TEST(MpLine, AccessorsReadTheLoadedLine) {
  Env env;
  env.load(fx::flat_room_map());
  EXPECT_EQ(mpLineGetKind(0), 1u);
  EXPECT_EQ(mpLineGetKind(1), 8u);
  EXPECT_EQ(mpLineGetKind(2), 2u);
  EXPECT_EQ(mpLineGetKind(3), 4u);
  Vec3 a{};
  Vec3 b{};
  mpLineGetV0Pos(1, &a);
  mpLineGetV1Pos(1, &b);
  EXPECT_EQ(a.x, 50.0f);
  EXPECT_EQ(a.y, 0.0f);
  EXPECT_EQ(b.x, 50.0f);
  EXPECT_EQ(b.y, 40.0f);
  EXPECT_EQ(b.z, 0.0f);
  Vec3 n{};
  EXPECT_EQ(mpLineGetNormal(0, &n), &n);
  EXPECT_EQ(n.x, 0.0f);
  EXPECT_EQ(n.y, 1.0f);
  mpLineGetNormal(1, &n);
  EXPECT_EQ(n.x, -1.0f);
  mpLineGetNormal(3, &n);
  EXPECT_EQ(n.x, 1.0f);
  mpLineGetNormal(2, &n);
  EXPECT_EQ(n.y, -1.0f);
}

TEST(MpLine, SettingTheSurfaceTypeKeepsTheHighByte) {
  Env env;
  MapCollData* d = env.load(fx::flat_room_map());
  d->lines[0].lo_flags = 0x0103;
  mpLib_80054D68(0, 5);
  EXPECT_EQ(mpLineGetFlags(0), 0x0105);
}

TEST(MpLine, UsableLinesAreEnabledNotHiddenAndActive) {
  Env env;
  env.load(fx::flat_room_map());
  EXPECT_TRUE(mpLib_80054ED8(0));
  EXPECT_FALSE(mpLib_80054ED8(-1));
  mpLib.line_table[0].flags |= MPLINE_HIDDEN;
  EXPECT_FALSE(mpLib_80054ED8(0));
  mpLib.line_table[0].flags &= ~(MPLINE_HIDDEN | MPLINE_ENABLED);
  EXPECT_FALSE(mpLib_80054ED8(0));
  ScriptGame_StageLineActive.fn = [](std::int32_t l) { return l == 1 ? 0 : 1; };
  EXPECT_FALSE(mpLib_80054ED8(1));
  EXPECT_TRUE(mpLib_80054ED8(2));
}

TEST(MpLine, JointFromLinePicksByTheFirstVertex) {
  Env env;
  fx::CollMapLayout m = fx::two_joint_map();
  // Line 1 sits in joint 1's ranges but starts at a vertex of joint 0.
  m.lines[1].v0 = 1;
  env.load(m);
  EXPECT_EQ(mpJointFromLine(0), 0);
  EXPECT_EQ(mpJointFromLine(1), 0);
  EXPECT_EQ(mpJointFromLine(2), 1);
  EXPECT_EQ(mpJointFromLine(-1), -1);
}

struct AccessorStop {
  const char* name;
  int source_line;
  std::function<void(std::int32_t)> call;
};

TEST(MpLine, ABadIndexReportsItsSourceLineAndStopsWithTheAccessorsName) {
  Vec3 v{};
  const AccessorStop cases[] = {
      {"mpLineGetKind", 4573, [](std::int32_t l) { mpLineGetKind(l); }},
      {"mpLineGetFlags", 4583, [](std::int32_t l) { mpLineGetFlags(l); }},
      {"mpLib_80054D68", 4595, [](std::int32_t l) { mpLib_80054D68(l, 1); }},
      {"mpLineGetV0Pos", 4555, [&](std::int32_t l) { mpLineGetV0Pos(l, &v); }},
      {"mpLineGetV1Pos", 4540, [&](std::int32_t l) { mpLineGetV1Pos(l, &v); }},
      {"mpLineGetNormal", 4609, [&](std::int32_t l) { mpLineGetNormal(l, &v); }},
      {"mpLib_80054ED8", 4636, [](std::int32_t l) { mpLib_80054ED8(l); }},
      {"mpJointFromLine", 5459, [](std::int32_t l) { mpJointFromLine(l); }},
      {"mpGetSpeed", 4636, [&](std::int32_t l) { mpGetSpeed(l, &v, &v); }},
      {"mpFloorChainGetRightPos", 4428, [&](std::int32_t l) { mpFloorChainGetRightPos(l, &v); }},
      {"mpFloorChainGetLeftPos", 4448, [&](std::int32_t l) { mpFloorChainGetLeftPos(l, &v); }},
  };
  for (const AccessorStop& c : cases) {
    Env env;
    env.load(fx::flat_room_map());
    std::string expected = std::string(c.name) + ": assertion failed";
    // mpGetSpeed's check is that of the line-active test it asks first.
    if (std::string(c.name) == "mpGetSpeed") expected = "mpLib_80054ED8: assertion failed";
    EXPECT_EQ(panic_text([&] { c.call(4); }), expected) << c.name;
    EXPECT_EQ(env.reports, fmt::format("src/quorl/mp/mplib.c:{}:not found lineID=4\n", c.source_line)) << c.name;
  }
}

TEST(MpLine, MinusOneIsABadIndexForTheCheckedAccessors) {
  Env env;
  env.load(fx::flat_room_map());
  EXPECT_EQ(panic_text([] { mpLineGetKind(-1); }), "mpLineGetKind: assertion failed");
  EXPECT_EQ(env.reports, "src/quorl/mp/mplib.c:4573:not found lineID=-1\n");
}

// A floor of joint 1 that moved: its previous ends and its current ends.
void move_line(std::int32_t l, Vec2 p0, Vec2 p1, Vec2 q0, Vec2 q1) {
  CollVtx& a = mpLib.vtx_table[mpLib.line_table[l].inner->v0_idx];
  CollVtx& b = mpLib.vtx_table[mpLib.line_table[l].inner->v1_idx];
  a.prev_pos = p0;
  b.prev_pos = p1;
  a.pos = q0;
  b.pos = q1;
}

struct SpeedCase {
  const char* what;
  Vec2 p0, p1, q0, q1;
  Vec3 point;
  Vec3 speed;
};

TEST(MpLine, SpeedCarriesAPointWithTheLinesLastMove) {
  const SpeedCase cases[] = {
      {"still", {0, 0}, {10, 0}, {0, 0}, {10, 0}, {5, 0, 0}, {0, 0, 0}},
      {"translated", {0, 0}, {10, 0}, {2, 1}, {12, 1}, {5, 0, 0}, {2, 1, 0}},
      {"right end rose", {0, 0}, {10, 0}, {0, 0}, {10, 4}, {5, 0, 0}, {0, 2, 0}},
      {"clamped before the first end", {0, 0}, {10, 0}, {0, 0}, {10, 4}, {-5, 0, 0}, {0, 0, 0}},
      {"clamped beyond the second end", {0, 0}, {10, 0}, {0, 0}, {10, 4}, {15, 0, 0}, {0, 4, 0}},
      // A collapsed previous line adds both displacements, measured from the
      // first vertex's previous position.
      {"collapsed", {1, 1}, {1, 1}, {2, 1}, {4, 1}, {0, 0, 0}, {4, 0, 0}},
  };
  for (const SpeedCase& c : cases) {
    Env env;
    env.load(fx::two_joint_map());
    move_line(1, c.p0, c.p1, c.q0, c.q1);
    Vec3 out{9, 9, 9};
    ASSERT_TRUE(mpGetSpeed(1, &c.point, &out)) << c.what;
    EXPECT_EQ(out.x, c.speed.x) << c.what;
    EXPECT_EQ(out.y, c.speed.y) << c.what;
    EXPECT_EQ(out.z, 0.0f) << c.what;
  }
}

TEST(MpLine, SpeedOfALineThatIsNotUsableLeavesTheOutputAlone) {
  Env env;
  env.load(fx::two_joint_map());
  mpLib.line_table[1].flags |= MPLINE_HIDDEN;
  Vec3 p{0, 0, 0};
  Vec3 out{9, 9, 9};
  EXPECT_FALSE(mpGetSpeed(1, &p, &out));
  EXPECT_EQ(out.x, 9.0f);
}

TEST(MpLine, AHugeSpeedStopsAtDebugLevelsAboveTwo) {
  Env env;
  env.load(fx::two_joint_map());
  move_line(1, {0, 0}, {10, 0}, {20000, 0}, {20010, 0});
  Vec3 p{5, 0, 0};
  Vec3 out{};
  EXPECT_TRUE(mpGetSpeed(1, &p, &out));  // debug level 0
  db_debug_level.fn = [] { return 3; };
  EXPECT_EQ(panic_text([&] { mpGetSpeed(1, &p, &out); }), "mpGetSpeed: assertion failed");
  db_debug_level.fn = nullptr;
  EXPECT_EQ(env.reports, "src/quorl/mp/mplib.c:5333: Error: mpGetSpeed() x=20000.000000 y=0.000000\n");
}

TEST(MpLine, ExtendedEndsPushOutwardWhereNeighboursJoin) {
  Env env;
  env.load(fx::floor_chain_map());
  // The middle floor (10, 0)-(20, 5) has neighbours on both sides.
  mpLineEnds e = mpLineGetExtendedEnds(1);
  float len = quorl::fmath::console_sqrtf(125.0f);
  EXPECT_EQ(e.x0, 10.0f + (10.0f - 20.0f) / len);
  EXPECT_EQ(e.y0, 0.0f + (0.0f - 5.0f) / len);
  EXPECT_EQ(e.x1, 20.0f + (20.0f - e.x0) / len);
  EXPECT_EQ(e.y1, 5.0f + (5.0f - e.y0) / len);
  // An isolated line keeps its ends.
  Env env2;
  env2.load(fx::sloped_floor_map());
  mpLineEnds s = mpLineGetExtendedEnds(0);
  EXPECT_EQ(s.x0, 0.0f);
  EXPECT_EQ(s.y0, 0.0f);
  EXPECT_EQ(s.x1, 10.0f);
  EXPECT_EQ(s.y1, 5.0f);
}

TEST(MpLine, ExtendedEndsTakeSecondLinksOnlyWhenTheyTouch) {
  fx::CollMapLayout m;
  m.verts = {{0, 0}, {10, 0}, {11.4f, 1.4f}, {20, 0}, {12, 0}, {20, 2}};
  m.lines = {{0, 1, -1, -1, -1, 1, 1, 0}, {2, 3, 0, -1, -1, -1, 1, 0}, {4, 5, -1, -1, -1, -1, 1, 0}};
  m.ranges = {{{0, 3}, {3, 0}, {3, 0}, {3, 0}, {3, 0}}};
  m.joints = {{m.ranges, 0, 0, 20, 2, 0, 6}};
  Env env;
  env.load(m);
  EXPECT_EQ(mpLineGetExtendedEnds(0).x1, 11.0f);  // 1.4 by 1.4 away: joined
  mpLib.line_table[0].inner->next_id1 = 2;        // 2 away: not joined
  EXPECT_EQ(mpLineGetExtendedEnds(0).x1, 10.0f);
}

TEST(MpLine, FloorChainEndsFollowTheFirstLinksOverFloors) {
  Env env;
  env.load(fx::floor_chain_map());
  Vec3 v{};
  mpFloorChainGetRightPos(0, &v);
  EXPECT_EQ(v.x, 30.0f);
  EXPECT_EQ(v.y, 5.0f);
  mpFloorChainGetLeftPos(2, &v);
  EXPECT_EQ(v.x, 0.0f);
  EXPECT_EQ(v.y, 0.0f);
}

TEST(MpLine, SurfaceTableRowsByStageKind) {
  Env env;
  env.grkind = 1;
  EXPECT_EQ(mpLib_800569EC(2), 1.5f);
  EXPECT_EQ(mpLib_800569EC(0x0312), 1.0f);  // only the low byte counts
  EXPECT_EQ(mpLib_800569EC(12), 0.1f);
  std::int32_t out = 0;
  const std::int32_t* ids = mpLib_80056A1C(5, &out);
  EXPECT_EQ(out, 1);
  EXPECT_EQ(ids[0], 347);
  EXPECT_EQ(ids[3], 347);
  ids = mpLib_80056A8C(5, &out);
  EXPECT_EQ(std::vector<std::int32_t>(ids, ids + 4), (std::vector<std::int32_t>{75, 75, 76, 76}));
  ids = mpLib_80056AFC(4, &out);
  EXPECT_EQ(std::vector<std::int32_t>(ids, ids + 4), (std::vector<std::int32_t>{14, 15, 16, 17}));
  EXPECT_EQ(out, 0);
  EXPECT_EQ(mpLib_80056B34(5, &out), -1);
  EXPECT_EQ(out, 1);
  EXPECT_EQ(mpLib_80056A54(10, &out), -1);
  env.grkind = 12;
  EXPECT_EQ(mpLib_80056A54(10, &out), 30007);
  EXPECT_EQ(mpLib_80056AC4(10, &out), 30008);
  EXPECT_EQ(mpLib_80056B34(10, &out), 30011);
  env.grkind = 22;
  EXPECT_EQ(mpLib_80056B34(14, &out), 30003);
  EXPECT_EQ(mpLib_80056A54(10, &out), -1);
  env.grkind = 32;
  EXPECT_EQ(mpLib_80056AC4(10, &out), 30003);
  env.grkind = 16;
  EXPECT_EQ(mpLib_80056A54(10, &out), 30026);
  EXPECT_EQ(mpLib_80056B34(10, &out), -1);
}

TEST(MpLine, AStageKindBeyondTheTableAsksTheAddedStageLayerAndReportsOnce) {
  Env env;
  env.grkind = 80;
  Qel_GrLineTypeRow.fn = [](std::int32_t) { return 99; };
  mpLib_SurfaceRowReported = 0;
  EXPECT_EQ(mpLib_800569EC(12), 0.1f);
  EXPECT_EQ(mpLib_800569EC(2), 1.5f);
  EXPECT_EQ(env.reports, "mpLib: stage grkind=80 has no row in mpLib_803BF248[71] and qelData gave 99 - using row 0\n");
  Qel_GrLineTypeRow.fn = [](std::int32_t) { return 12; };
  std::int32_t out = 0;
  EXPECT_EQ(mpLib_80056A54(10, &out), 30007);
  Qel_GrLineTypeRow.fn = nullptr;
  mpLib_SurfaceRowReported = 0;
}

TEST(MpLine, ASurfaceTypeAbove19Stops) {
  Env env;
  EXPECT_EQ(panic_text([] { mpLib_800569EC(20); }), "index out of bounds: the len is 20 but the index is 20");
}

}  // namespace
