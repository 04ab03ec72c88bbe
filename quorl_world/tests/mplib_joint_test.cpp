// Collision joints: switching, hiding, islands, joint links and suspension.
#include <gtest/gtest.h>

#include "quorl_world/tests/mp_env.hpp"

namespace {

using mptest::Env;
namespace fx = quorl::fixtures;

std::vector<std::int32_t> active_list() {
  std::vector<std::int32_t> out;
  for (CollJoint* j = mpLib.joint_list_head; j != nullptr; j = j->next) out.push_back(mplib::joint_index(j));
  return out;
}

// Three joints, one floor each: (0, 0)-(10, 0), (10 + gap, gap)-(20, gap)
// and (30, 0)-(40, 0).
fx::CollMapLayout three_joints(float gap) {
  fx::CollMapLayout m;
  m.verts = {{0, 0}, {10, 0}, {10 + gap, gap}, {20, gap}, {30, 0}, {40, 0}};
  m.lines = {{0, 1, -1, -1, -1, -1, 1, 0}, {2, 3, -1, -1, -1, -1, 1, 0}, {4, 5, -1, -1, -1, -1, 1, 0}};
  m.ranges = {{{0, 3}, {3, 0}, {3, 0}, {3, 0}, {3, 0}}};
  for (std::int16_t j = 0; j < 3; ++j) {
    fx::CollRanges r{{{j, 1}, {3, 0}, {3, 0}, {3, 0}, {3, 0}}};
    m.joints.push_back({r, -100, -100, 100, 100, static_cast<std::int16_t>(2 * j), 2});
  }
  return m;
}

TEST(MpJoint, DeactivatingAndActivatingJoints) {
  Env env;
  env.load(three_joints(5));
  env.events.clear();
  mpLib_80057BC0(1);
  EXPECT_EQ(active_list(), (std::vector<std::int32_t>{0, 2}));
  EXPECT_EQ(mpLib.line_table[1].flags & MPLINE_ENABLED, 0u);
  EXPECT_EQ(env.events, (std::vector<std::string>{"islands joint 1 2 2 off"}));
  mpLib_80057BC0(2);  // the tail: its predecessor becomes the tail
  EXPECT_EQ(mpLib.joint_list_tail, &mpLib.joint_table[0]);
  mpLib_80057BC0(0);
  EXPECT_EQ(mpLib.joint_list_head, nullptr);
  EXPECT_EQ(mpLib.joint_list_tail, nullptr);
  env.events.clear();
  mpLib_80057BC0(0);  // not active: nothing
  EXPECT_TRUE(env.events.empty());
  mpLib.vtx_table[2].prev_pos = {-7, -7};
  mpLib.joint_table[1].xE = 0;
  mpJointListAdd(1);
  mpJointListAdd(2);
  EXPECT_EQ(active_list(), (std::vector<std::int32_t>{1, 2}));
  EXPECT_EQ(mpLib.line_table[1].flags & MPLINE_ENABLED, MPLINE_ENABLED);
  EXPECT_EQ(mpLib.vtx_table[2].prev_pos.x, 15.0f);  // no speed on the first frame
  EXPECT_EQ(mpLib.joint_table[1].xE, MPJOINT_CHANGED);
  env.events.clear();
  mpJointListAdd(1);  // already active: no second entry, no refresh
  EXPECT_EQ(active_list(), (std::vector<std::int32_t>{1, 2}));
  EXPECT_TRUE(env.events.empty());
}

TEST(MpJoint, HidingAndLineSwitches) {
  Env env;
  env.load(three_joints(5));
  mpJointHide(1);
  EXPECT_EQ(mpLib.joint_table[1].flags & MPJOINT_HIDDEN, MPJOINT_HIDDEN);
  EXPECT_EQ(mpLib.line_table[1].flags & MPLINE_HIDDEN, MPLINE_HIDDEN);
  mpLib.vtx_table[2].prev_pos = {-7, -7};
  mpJointUnhide(1);
  EXPECT_EQ(mpLib.line_table[1].flags & MPLINE_HIDDEN, 0u);
  EXPECT_EQ(mpLib.vtx_table[2].prev_pos.x, 15.0f);
  env.events.clear();
  mpLib_800575B0(2);
  EXPECT_EQ(mpLib.line_table[2].flags & MPLINE_ENABLED, 0u);
  mpJointExcludeFromIslands(2);
  mpLib_EnableLine(2);
  mpJointIncludeInIslands(2);
  mpJointUpdateIslands(2);
  EXPECT_EQ(env.events,
            (std::vector<std::string>{"islands joint 2 4 2 on", "islands joint 2 4 2 off", "islands joint 2 4 2 off",
                                      "islands joint 2 4 2 on", "islands joint 2 4 2 on"}));
}

TEST(MpJoint, AScriptedLayerTakesItsJointsOver) {
  Env env;
  env.load(three_joints(5));
  env.events.clear();
  mpLib.script_users = 1;
  ScriptGame_StageJoint.fn = [](std::int32_t j) { return j == 1 ? 1 : 0; };
  mpJointUpdateIslands(1);
  mpJointUpdateIslands(2);
  EXPECT_EQ(mpLib.script_owned[1], 1);
  EXPECT_EQ(env.events, (std::vector<std::string>{"islands joint 2 4 2 on"}));
  mpLib.check_depth = 1;
  mpLib_ReleaseScriptJoints();
  EXPECT_EQ(mpLib.script_users, 0);
  EXPECT_EQ(mpLib.script_owned[1], 0);
  EXPECT_EQ(mpLib.check_depth, 0);
  EXPECT_EQ(env.events.back(), "islands drop 3");
  env.events.clear();
  mpLib_ReleaseScriptJoints();  // no user left: nothing
  EXPECT_TRUE(env.events.empty());
}

TEST(MpJoint, TouchingJointsAreLinkedBothWays) {
  {
    Env env;
    MapCollData* d = env.load(three_joints(1.9f));
    mpLib_ProcessActiveJointPairs();
    EXPECT_EQ(d->lines[0].next_id1, 1);
    EXPECT_EQ(d->lines[1].prev_id1, 0);
    EXPECT_EQ(d->lines[2].prev_id1, -1);
    // Linked, but too far apart for the walks (squared distance 7.22).
    EXPECT_EQ(mpLineGetNext(0), -1);
  }
  {
    Env env;
    env.load(three_joints(1.4f));
    mpLib_ProcessActiveJointPairs();
    EXPECT_EQ(mpLineGetNext(0), 1);
    EXPECT_EQ(mpLineGetPrev(1), 0);
  }
  {
    Env env;
    MapCollData* d = env.load(three_joints(2.0f));
    mpLib_ProcessActiveJointPairs();
    EXPECT_EQ(d->lines[0].next_id1, -1);
    EXPECT_EQ(d->lines[1].prev_id1, -1);
  }
}

TEST(MpJoint, StaleSecondLinksAreClearedBeforeRelinking) {
  Env env;
  MapCollData* d = env.load(three_joints(5));
  d->lines[0].next_id1 = 1;
  d->lines[1].prev_id1 = 2;  // the partner no longer returns line 0
  d->lines[2].next_id1 = 1;
  mpLib_LinkJointPair(0, 1);
  EXPECT_EQ(d->lines[0].next_id1, -1);
  d->lines[0].next_id1 = 1;
  d->lines[1].prev_id1 = -1;  // a partner returning -1 keeps the link
  mpLib_LinkJointPair(0, 1);
  EXPECT_EQ(d->lines[0].next_id1, 1);
}

TEST(MpJoint, InactiveOrLeftOutJointsAreNotLinked) {
  Env env;
  MapCollData* d = env.load(three_joints(1));
  mpLib_80057BC0(1);
  mpLib_ProcessActiveJointPairs();
  EXPECT_EQ(d->lines[0].next_id1, -1);
  mpJointListAdd(1);
  ScriptGame_StageJointActive.fn = [](std::int32_t j) { return j == 1 ? 0 : 1; };
  mpLib_ProcessActiveJointPairs();
  EXPECT_EQ(d->lines[0].next_id1, -1);
  ScriptGame_StageJointActive.fn = [](std::int32_t) { return 1; };
  ScriptGame_StageJoint.fn = [](std::int32_t j) { return j == 1 ? 1 : 0; };
  mpLib_ProcessActiveJointPairs();
  EXPECT_EQ(d->lines[0].next_id1, -1);
}

TEST(MpJoint, TheFirstCallbackGetsTheObjectAndTheValueAsAnInteger) {
  Env env;
  env.load(three_joints(5));
  static std::vector<std::string> calls;
  calls.clear();
  static int data;
  mpLib.joint_table[1].cb_0 = [](void* d, std::int32_t j, void* obj, std::int32_t v, std::int32_t k, float e) {
    calls.push_back(fmt::format("{} {} {} {} {} {}", d == &data, j, obj == &data, v, k, e));
  };
  mpLib.joint_table[1].cb_data_0 = &data;
  mpLib_CallJointCallback0(&data, 1, 7.9f);
  mpLib_CallJointCallback0(&data, 1, NAN);
  mpLib_CallJointCallback0(&data, 0, 1.0f);   // no callback
  mpLib_CallJointCallback0(&data, -1, 1.0f);  // no line
  EXPECT_EQ(calls, (std::vector<std::string>{"true 1 true 7 3 0", "true 1 true -2147483648 3 0"}));
}

TEST(MpJoint, SuspendingAndLiftingTheStagesLines) {
  Env env;
  MapCollData* d = env.load(three_joints(5));
  EXPECT_FALSE(mpLib_SuspendStageLines(0, 1, true));
  EXPECT_FALSE(mpLib_SuspendStageLines(1, 257, true));
  EXPECT_FALSE(mpLib_SuspendStageLines(4, 1, true));  // more lines than the data has
  EXPECT_FALSE(mpLib_SuspendStageLines(1, 2, true));  // joint 1's range lies beyond line 1
  EXPECT_EQ(mpLib.suspension.coll_data, nullptr);
  EXPECT_EQ(mpLib.line_table[0].flags & MPLINE_ENABLED, MPLINE_ENABLED);
  ASSERT_TRUE(mpLib_SuspendStageLines(2, 2, true));
  EXPECT_EQ(mpLib.line_table[0].flags & MPLINE_ENABLED, 0u);
  EXPECT_EQ(mpLib.line_table[2].flags & MPLINE_ENABLED, MPLINE_ENABLED);
  EXPECT_EQ(d->joints[0].ranges[0].count, 0);
  EXPECT_EQ(d->joints[2].ranges[0].count, 1);
  EXPECT_EQ(mpCheckFloor(5, 1, 5, -1, 0, nullptr, nullptr, nullptr, nullptr, -1, -1, -1, nullptr, nullptr), 0);
  d->joints[0].ranges[0].count = 0;
  EXPECT_TRUE(mpLib_SuspendStageLines(2, 2, true));  // again: true, nothing saved anew
  EXPECT_EQ(mpLib.suspension.joint_ranges[0][0], 0x00000001u);
  EXPECT_TRUE(mpLib_SuspendStageLines(0, 0, false));
  EXPECT_EQ(d->joints[0].ranges[0].count, 1);
  EXPECT_EQ(mpLib.line_table[0].flags & MPLINE_ENABLED, MPLINE_ENABLED);
  EXPECT_EQ(mpLib.suspension.coll_data, nullptr);
  EXPECT_EQ(mpCheckFloor(5, 1, 5, -1, 0, nullptr, nullptr, nullptr, nullptr, -1, -1, -1, nullptr, nullptr), 1);
  // Lifting a suspension never made changes nothing.
  EXPECT_TRUE(mpLib_SuspendStageLines(0, 0, false));
  EXPECT_EQ(d->joints[0].ranges[0].count, 1);
}

}  // namespace
