// Moving joints, dynamic lines, the box of the moving floors and the map
// object.
#include <gtest/gtest.h>

#include <cmath>

#include "quorl_world/tests/mp_env.hpp"

namespace {

using mptest::Env;
using mptest::LineDef;
using mptest::lines_map;
namespace fx = quorl::fixtures;
using quorl::test::panic_text;

// The model joint a test moves: its world matrix is set directly.
struct TestJoint {
  TKV_JObj j{};
  TestJoint() { place(1, 0, 0, 1, 0, 0); }
  // Rows (a, b, 0, tx), (c, d, 0, ty), (0, 0, 1, 0).
  void place(float a, float b, float tx, float d, float c, float ty) {
    float m[12] = {a, b, 0, tx, c, d, 0, ty, 0, 0, 1, 0};
    std::copy(m, m + 12, j.mtx);
  }
  void translate(float tx, float ty) { place(1, 0, tx, 1, 0, ty); }
  void rotate90() { place(0, -1, 0, 0, 1, 0); }
};

TEST(MpMove, AJointThatOnlyTranslatesMovesItsVerticesAndBox) {
  Env env;
  env.load(fx::two_joint_map());
  TestJoint tj;
  mpLib.joint_table[1].jobj = &tj.j;
  mpLib.joint_table[1].xE = 0;
  tj.translate(5, 0);
  std::uint32_t tick = mpLib.coll_tick;
  env.events.clear();
  mpLib_80055E9C(1);
  EXPECT_EQ(mpLib.coll_tick, tick + 1);
  for (std::int32_t v = 2; v < 6; ++v) {
    EXPECT_EQ(mpLib.vtx_table[v].pos.x, mpLib.vtx_table[v].base_pos.x + 5) << v;
    EXPECT_EQ(mpLib.vtx_table[v].prev_pos.x, mpLib.vtx_table[v].base_pos.x) << v;
    EXPECT_EQ(mpLib.vtx_table[v].pos.y, mpLib.vtx_table[v].base_pos.y) << v;
  }
  const CollJoint& j = mpLib.joint_table[1];
  EXPECT_EQ(j.bounding_min.x, -10.0f + 5 - 30);
  EXPECT_EQ(j.bounding_min.y, 20.0f - 30);
  EXPECT_EQ(j.bounding_max.x, 10.0f + 5 + 30);
  EXPECT_EQ(j.bounding_max.y, 30.0f + 30);
  EXPECT_EQ(j.flags & (MPJOINT_MOVED | MPJOINT_ROTATED), MPJOINT_MOVED);
  EXPECT_EQ(j.xE, MPJOINT_CHANGED);
  EXPECT_EQ(env.events, (std::vector<std::string>{"islands joint 1 2 4 on"}));
  // A point riding the floor is carried by the move.
  Vec3 p{0, 20, 0};
  Vec3 speed{};
  ASSERT_TRUE(mpGetSpeed(1, &p, &speed));
  EXPECT_EQ(speed.x, 5.0f);
  EXPECT_EQ(speed.y, 0.0f);
  // The next update without a move: prev_pos catches up, no speed.
  mpLib_80055E9C(1);
  ASSERT_TRUE(mpGetSpeed(1, &p, &speed));
  EXPECT_EQ(speed.x, 0.0f);
}

TEST(MpMove, ARotatedJointKeepsTheRotatedFlagAndItsFloorOnlyLineFollowsItsSlope) {
  Env env;
  MapCollData* d = env.load(fx::two_joint_map());
  TestJoint tj;
  mpLib.joint_table[1].jobj = &tj.j;
  tj.rotate90();
  mpLib_80055E9C(1);
  const CollJoint& j = mpLib.joint_table[1];
  EXPECT_EQ(j.flags & (MPJOINT_MOVED | MPJOINT_ROTATED), MPJOINT_MOVED | MPJOINT_ROTATED);
  // (x, y) -> (-y, x): the dynamic line (-10, 30)-(10, 30) now runs up at x = -30.
  EXPECT_EQ(mpLib.vtx_table[4].pos.x, -30.0f);
  EXPECT_EQ(mpLib.vtx_table[4].pos.y, -10.0f);
  EXPECT_EQ(mpLib.line_table[2].flags & MPLINE_KIND_MASK, MPLINE_LEFTWALL);
  EXPECT_EQ(mpLib.line_table[2].flags & MPLINE_ENABLED, 0u);
  // The box from four corners: x from -30 to -20, y from -10 to 10.
  EXPECT_EQ(j.bounding_min.x, -60.0f);
  EXPECT_EQ(j.bounding_max.x, 10.0f);
  EXPECT_EQ(j.bounding_min.y, -40.0f);
  EXPECT_EQ(j.bounding_max.y, 40.0f);
  tj.translate(0, 0);
  mpLib_80055E9C(1);
  EXPECT_EQ(j.flags & MPJOINT_ROTATED, MPJOINT_ROTATED);
  EXPECT_EQ(mpLib.line_table[2].flags & 0x1010Fu, 0x10101u);
  EXPECT_EQ(d->lines[2].lo_flags, 0x500);
}

TEST(MpMove, AStaleMatrixIsRecomputedFirst) {
  Env env;
  env.load(fx::two_joint_map());
  TestJoint tj;
  tj.j.flags = 0x40;
  mpLib.joint_table[1].jobj = &tj.j;
  static int recomputed;
  recomputed = 0;
  mplib::TKV_JObjSetupMatrixSub.fn = [](TKV_JObj* j) {
    ++recomputed;
    j->flags = 0;
    j->mtx[3] = 7;
  };
  mpLib_80055E9C(1);
  mplib::TKV_JObjSetupMatrixSub.fn = nullptr;
  EXPECT_EQ(recomputed, 1);
  EXPECT_EQ(mpLib.vtx_table[2].pos.x, -3.0f);
}

TEST(MpMove, AHiddenModelJointHidesItsCollisionJointOnce) {
  Env env;
  env.load(fx::two_joint_map());
  TestJoint tj;
  mpLib.joint_table[1].jobj = &tj.j;
  tj.j.flags = 0x10;
  env.events.clear();
  mpLib_80055E9C(1);
  EXPECT_EQ(mpLib.joint_table[1].flags & MPJOINT_HIDDEN, MPJOINT_HIDDEN);
  EXPECT_EQ(mpLib.line_table[1].flags & MPLINE_HIDDEN, MPLINE_HIDDEN);
  EXPECT_EQ(env.events, (std::vector<std::string>{"islands joint 1 2 4 off"}));
  mpLib_80055E9C(1);
  EXPECT_EQ(env.events.size(), 1u);
  tj.j.flags = 0;
  tj.translate(3, 0);
  mpLib_80055E9C(1);
  EXPECT_EQ(mpLib.joint_table[1].flags & MPJOINT_HIDDEN, 0u);
  EXPECT_EQ(mpLib.line_table[1].flags & MPLINE_HIDDEN, 0u);
  Vec3 p{0, 20, 0};
  Vec3 speed{};
  ASSERT_TRUE(mpGetSpeed(1, &p, &speed));
  EXPECT_EQ(speed.x, 0.0f);  // unhiding zeroes the apparent speed
}

TEST(MpMove, AStageSwitchLayerMayTakeTheUpdate) {
  Env env;
  env.load(fx::two_joint_map());
  ScriptGame_StageSlotJointUpdate.fn = [](std::int32_t) { return 1; };
  std::uint32_t tick = mpLib.coll_tick;
  mpLib_80055E9C(1);
  EXPECT_EQ(mpLib.coll_tick, tick);
}

struct SlopeCase {
  LineDef line;
  std::uint32_t kind;
};

TEST(MpMove, DynamicLinesTakeTheirKindFromTheirSlope) {
  const SlopeCase cases[] = {
      {{1, 0, 0, 10, 10}, MPLINE_FLOOR},        {{1, 0, 0, 1, 2.75f}, MPLINE_LEFTWALL},
      {{1, 0, 0, 1, -2.75f}, MPLINE_RIGHTWALL}, {{1, 10, 2, 0, 0}, MPLINE_CEILING},
      {{1, 1, 0, 0, 1}, MPLINE_LEFTWALL},       {{1, 0, 0, -1, -1}, MPLINE_RIGHTWALL},
      {{1, 0, 0, 0, 5}, MPLINE_LEFTWALL},       {{1, 0, 5, 0, 0}, MPLINE_RIGHTWALL},
      {{2, 0, 0, 10, 1}, MPLINE_FLOOR},
  };
  for (const SlopeCase& c : cases) {
    Env env;
    env.load(lines_map({c.line}));
    mpJointUpdateDynamics(0);
    EXPECT_EQ(mpLib.line_table[0].flags & MPLINE_KIND_MASK, c.kind) << c.line.ax << " " << c.line.ay;
  }
  Env env;
  env.load(lines_map({{1, 0, 0, 10, 0}}));
  mpLib.vtx_table[1].pos = mpLib.vtx_table[0].pos;
  EXPECT_EQ(panic_text([] { mpJointUpdateDynamics(0); }), "mpJointUpdateDynamics: assertion failed");
}

TEST(MpMove, MovingBoundsFollowTheEnabledFloorsOfChangedMaps) {
  Env env;
  env.load(fx::two_joint_map());
  mpLib.moving_bounds = {1, 2, 3, 4};
  for (std::int32_t j = 0; j < 2; ++j) mpLib.joint_table[j].xE = 0;
  mpLib_UpdateMovingBounds();
  EXPECT_EQ(mpLib.moving_bounds.top, 1.0f);  // nothing changed
  mpLib.joint_table[1].xE = MPJOINT_CHANGED;
  mpLib_UpdateMovingBounds();
  EXPECT_EQ(mpLib.moving_bounds.top, 30.0f);  // the floor-only line is a floor
  EXPECT_EQ(mpLib.moving_bounds.bottom, 0.0f);
  EXPECT_EQ(mpLib.moving_bounds.left, -50.0f);
  EXPECT_EQ(mpLib.moving_bounds.right, 50.0f);
  EXPECT_EQ(mpLib.joint_table[1].xE, 0);
  mpLib_80057BC0(0);
  mpLib_UpdateMovingBounds();
  EXPECT_EQ(mpLib.moving_bounds.left, -10.0f);
  EXPECT_EQ(mpLib.moving_bounds.bottom, 20.0f);
}

TEST(MpMove, TheMapObject) {
  Env env;
  env.load(fx::two_joint_map());
  static GObj object;
  static std::vector<std::string> calls;
  calls.clear();
  mplib::GObj_Create.fn = [](std::uint16_t c, std::uint8_t link, std::uint8_t pri) -> GObj* {
    calls.push_back(fmt::format("create {} {} {}", c, link, pri));
    return &object;
  };
  mplib::TKV_GObj_SetupProc.fn = [](GObj* g, TKV_GObjEvent cb, std::uint8_t pri) -> GObjProc* {
    calls.push_back(fmt::format("proc {} {}", g == &object && cb == &mpLib_800587FC, pri));
    return nullptr;
  };
  mpLib_80058820();
  EXPECT_EQ(calls, (std::vector<std::string>{"create 1 6 0", "proc true 4"}));
  EXPECT_EQ(mpLib.bounds.top, 10000.0f);
  EXPECT_EQ(mpLib.bounds.bottom, -10000.0f);
  EXPECT_EQ(mpLib.moving_bounds.left, -10000.0f);
  EXPECT_EQ(mpLib.moving_bounds.right, 10000.0f);
  env.events.clear();
  mpLib_800587FC(&object);
  EXPECT_EQ(env.events, (std::vector<std::string>{"attr update"}));
  EXPECT_EQ(mpLib.moving_bounds.top, 30.0f);
  mplib::GObj_Create.fn = [](std::uint16_t, std::uint8_t, std::uint8_t) -> GObj* { return nullptr; };
  EXPECT_EQ(panic_text([] { mpLib_80058820(); }), "mpLib_80058820: assertion failed");
  mplib::GObj_Create.fn = nullptr;
  mplib::TKV_GObj_SetupProc.fn = nullptr;
}

}  // namespace
