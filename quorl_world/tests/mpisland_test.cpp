// Collision islands: the build at load, joints switched off and on, the
// dynamic islands of a joint, and the queries.
#include <gtest/gtest.h>

#include "quorl_world/src/tu/mpisland.hpp"
#include "quorl_world/tests/mp_env.hpp"

namespace {

using mptest::Env;
namespace fx = quorl::fixtures;
using quorl::test::panic_text;

// The map's environment with the island bodies reached through their slots.
struct IslandEnv : Env {
  IslandEnv() {
    mpIsland_Build.fn = nullptr;
    mpIsland_UpdateJoint.fn = nullptr;
    mpIsland_DropScriptJoints.fn = nullptr;
    mpisland::TKV_MemAlloc.fn = mplib::TKV_MemAlloc.fn;
    mpisland::TKV_Free.fn = [](void*) { ++current_frees(); };
    current_frees() = 0;
    mpIsland_80458E88 = {};
  }
  ~IslandEnv() {
    mpisland::TKV_MemAlloc.fn = nullptr;
    mpisland::TKV_Free.fn = nullptr;
    mpIsland_80458E88 = {};
  }
  static int& current_frees() {
    static int n = 0;
    return n;
  }
};

std::vector<const mpIsland*> islands(const mpIsland* list) {
  std::vector<const mpIsland*> out;
  for (; list != nullptr; list = list->next) out.push_back(list);
  return out;
}

// Floors (-50, 0)-(-10, 0)-(0, 0) (lines 0, 1, joined) and (20, 0)-(50, 0)
// (line 2), in joint 0; a ceiling (50, 30)-(-50, 30) (line 3) in joint 1.
fx::CollMapLayout two_runs_map() {
  fx::CollMapLayout m;
  m.verts = {{-50, 0}, {-10, 0}, {0, 0}, {20, 0}, {50, 0}, {50, 30}, {-50, 30}};
  m.lines = {
      {0, 1, -1, 1, -1, -1, 1, 0},
      {1, 2, 0, -1, -1, -1, 1, 0},
      {3, 4, -1, -1, -1, -1, 1, 0},
      {5, 6, -1, -1, -1, -1, 2, 0},
  };
  m.ranges = {{{0, 3}, {3, 1}, {4, 0}, {4, 0}, {4, 0}}};
  m.joints = {
      {{{{0, 3}, {3, 0}, {3, 0}, {3, 0}, {3, 0}}}, -50, 0, 50, 0, 0, 5},
      {{{{3, 0}, {3, 1}, {4, 0}, {4, 0}, {4, 0}}}, -50, 30, 50, 30, 5, 2},
  };
  return m;
}

TEST(MpIsland, TwoFloorRunsGiveTwoIslands) {
  IslandEnv env;
  env.load(two_runs_map());
  const auto& s = mpIsland_80458E88;
  auto floors = islands(s.floors);
  ASSERT_EQ(floors.size(), 2u);
  EXPECT_EQ(floors[0]->line0, 0);
  EXPECT_EQ(floors[0]->line1, 1);
  EXPECT_EQ(floors[0]->vtx0, 0);
  EXPECT_EQ(floors[0]->vtx1, 2);
  EXPECT_EQ(floors[0]->pos0.x, -50.0f);
  EXPECT_EQ(floors[0]->pos1.x, 0.0f);
  EXPECT_EQ(floors[0]->joint_id, 0);
  EXPECT_EQ(floors[1]->line0, 2);  // a run of one line
  EXPECT_EQ(floors[1]->line1, 2);
  EXPECT_EQ(s.non_dynamic_floors_tail, floors[1]);
  auto ceilings = islands(s.ceilings);
  ASSERT_EQ(ceilings.size(), 1u);
  EXPECT_EQ(ceilings[0]->vtx0, 6);  // the start line's second vertex
  EXPECT_EQ(ceilings[0]->vtx1, 5);
  EXPECT_EQ(ceilings[0]->joint_id, 1);

  EXPECT_EQ(mpIsland_8005AB54(1), floors[0]);
  EXPECT_EQ(mpIsland_8005AB54(2), floors[1]);
  EXPECT_EQ(mpIsland_8005AB54(3), nullptr);  // a ceiling
  Vec3 over_first{-20, 10, 0};
  Vec3 over_gap{10, 10, 0};
  EXPECT_EQ(mpIsland_8005AC14(&over_first, -20.0f), floors[0]);
  EXPECT_EQ(mpIsland_8005AC14(&over_gap, -20.0f), nullptr);
  Vec3 a, b;
  mpIsland_8005ACE8(floors[0], &a, &b);
  EXPECT_EQ(a.x, -50.0f);
  EXPECT_EQ(b.x, 0.0f);
}

TEST(MpIsland, AJointSwitchedOffSetsItsIslandsAsideAndBack) {
  IslandEnv env;
  env.load(fx::two_joint_map());
  const auto& s = mpIsland_80458E88;
  ASSERT_EQ(islands(s.floors).size(), 2u);
  const mpIsland* second = islands(s.floors)[1];
  EXPECT_EQ(second->joint_id, 1);

  mpLib_80057BC0(1);
  ASSERT_EQ(islands(s.floors).size(), 1u);
  ASSERT_EQ(islands(s.b1_floors).size(), 1u);
  EXPECT_EQ(s.b1_floors, second);
  EXPECT_EQ(second->flags, MPISLAND_SET_ASIDE);
  EXPECT_EQ(mpIsland_8005AB54(1), nullptr);  // its lines are out of play

  mpJointListAdd(1);
  ASSERT_EQ(islands(s.floors).size(), 2u);
  EXPECT_EQ(s.b1_floors, nullptr);
  EXPECT_EQ(islands(s.floors)[1], second);
  EXPECT_EQ(second->flags, 0);
  EXPECT_EQ(mpIsland_8005AB54(1), second);
}

// Joint 1's dynamic lines: a closed ring of three lines (2, 3, 4) marked as
// dynamic floors, and joint 0 a plain floor.
fx::CollMapLayout ring_map() {
  fx::CollMapLayout m;
  m.verts = {{-50, 0}, {50, 0}, {10, 20}, {-30, 25}, {0, 40}};
  m.lines = {
      {0, 1, -1, -1, -1, -1, 1, 0},  {0, 0, -1, -1, -1, -1, 0, 0},  {2, 3, 4, 3, -1, -1, 0x11, 0},
      {3, 4, 2, 4, -1, -1, 0x11, 0}, {4, 2, 3, 2, -1, -1, 0x11, 0},
  };
  m.ranges = {{{0, 1}, {1, 0}, {1, 0}, {1, 0}, {2, 3}}};
  m.joints = {
      {{{{0, 1}, {1, 0}, {1, 0}, {1, 0}, {1, 0}}}, -50, 0, 50, 0, 0, 2},
      {{{{2, 0}, {2, 0}, {2, 0}, {2, 0}, {2, 3}}}, -30, 20, 10, 40, 2, 3},
  };
  return m;
}

TEST(MpIsland, AClosedRingIsOneIslandFromItsLeftmostLine) {
  IslandEnv env;
  env.load(ring_map());
  mpisland::mpIsland_UpdateJoint(1, 2, 3, true);
  const auto& s = mpIsland_80458E88;
  auto dyn = islands(s.dynamic_floors);
  ASSERT_EQ(dyn.size(), 1u);
  EXPECT_EQ(dyn[0]->line0, 3);  // its first vertex (-30, 25) lies furthest left
  EXPECT_EQ(dyn[0]->line1, 2);  // the scan's start line
  EXPECT_EQ(dyn[0]->joint_id, 1);
  EXPECT_EQ(dyn[0]->flags, 0);
  // The dynamic islands follow the static ones in the in-play list.
  auto floors = islands(s.floors);
  ASSERT_EQ(floors.size(), 2u);
  EXPECT_EQ(floors[1], dyn[0]);
  EXPECT_EQ(s.non_dynamic_floors_tail, floors[0]);
  // A rebuild reuses the record; switched off, the island is set aside.
  mpisland::mpIsland_UpdateJoint(1, 2, 3, false);
  ASSERT_EQ(islands(s.dynamic_floors).size(), 1u);
  EXPECT_EQ(s.dynamic_floors, dyn[0]);
  EXPECT_EQ(dyn[0]->flags, MPISLAND_SET_ASIDE);
  EXPECT_EQ(s.free_list, nullptr);
}

TEST(MpIsland, MovedVerticesMoveTheIslandEnds) {
  IslandEnv env;
  env.load(fx::two_joint_map());
  const mpIsland* second = islands(mpIsland_80458E88.floors)[1];
  mpLib.vtx_table[2].pos = {-12, 25};
  mpLib.vtx_table[3].pos = {8, 25};
  mpisland::mpIsland_UpdateJoint(1, 2, 4, true);
  EXPECT_EQ(second->pos0.x, -12.0f);
  EXPECT_EQ(second->pos1.y, 25.0f);
}

TEST(MpIsland, FreeAllReturnsEveryRecord) {
  IslandEnv env;
  env.load(ring_map());
  mpisland::mpIsland_UpdateJoint(1, 2, 3, true);
  mpIsland_FreeAll();
  EXPECT_EQ(IslandEnv::current_frees(), 2);
  EXPECT_EQ(mpIsland_80458E88.floors, nullptr);
}

TEST(MpIsland, AnAllocationFailureStops) {
  IslandEnv env;
  env.load(fx::two_joint_map());
  env.fail_alloc = true;
  EXPECT_EQ(panic_text([] { mpisland::mpIsland_Build(); }), "mpIsland_AssertSeg: assertion failed");
}

}  // namespace
