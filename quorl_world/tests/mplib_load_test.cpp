// Building the collision map from a stage's collision data.
#include <gtest/gtest.h>

#include "quorl_world/tests/mp_env.hpp"

namespace {

using mptest::Env;
namespace fx = quorl::fixtures;

std::vector<CollJoint*> active_list() {
  std::vector<CollJoint*> out;
  for (CollJoint* j = mpLib.joint_list_head; j != nullptr; j = j->next) out.push_back(j);
  return out;
}

TEST(MpLibLoad, NoDataGivesTheDefaultMap) {
  Env env;
  env.scale = 1.0f;
  mpLibLoad(nullptr);
  MapCollData* d = mpLib.coll_data;
  ASSERT_EQ(d, &mpLib_DefaultMap);
  EXPECT_EQ(d->vert_count, 2);
  EXPECT_EQ(d->line_count, 1);
  EXPECT_EQ(d->joint_count, 1);
  EXPECT_EQ(d->x2C, 0);
  EXPECT_EQ(d->ranges[0].start, 0);
  EXPECT_EQ(d->ranges[0].count, 1);
  for (int r = 1; r < 5; ++r) EXPECT_EQ(d->ranges[r].count, 0) << r;
  const MapLine& l = d->lines[0];
  EXPECT_EQ(l.v0_idx, 0);
  EXPECT_EQ(l.v1_idx, 1);
  EXPECT_EQ(l.prev_id0, -1);
  EXPECT_EQ(l.next_id0, -1);
  EXPECT_EQ(l.prev_id1, -1);
  EXPECT_EQ(l.next_id1, -1);
  EXPECT_EQ(l.hi_flags, 1);
  EXPECT_EQ(l.lo_flags, 0);
  EXPECT_EQ(mpLib.line_table[0].flags, 0x10001u);
  EXPECT_EQ(mpLib.line_table[0].inner, &d->lines[0]);
  EXPECT_EQ(mpLib.vtx_table[0].pos.x, -1.0f);
  EXPECT_EQ(mpLib.vtx_table[0].pos.y, -400.0f);
  EXPECT_EQ(mpLib.vtx_table[1].pos.x, 1.0f);
  EXPECT_EQ(mpLib.vtx_table[1].pos.y, -400.0f);
  const CollJoint& j = mpLib.joint_table[0];
  EXPECT_EQ(j.flags, 0x10000u);
  EXPECT_EQ(j.bounding_min.x, -9.0f);
  EXPECT_EQ(j.bounding_min.y, -408.0f);
  EXPECT_EQ(j.bounding_max.x, 9.0f);
  EXPECT_EQ(j.bounding_max.y, -392.0f);
  EXPECT_EQ(j.inner->vtx_start, 0);
  EXPECT_EQ(j.inner->vtx_count, 2);
  EXPECT_EQ(j.inner->ranges[0].count, 1);
  EXPECT_EQ(active_list(), std::vector<CollJoint*>{&mpLib.joint_table[0]});
  EXPECT_EQ(mpLib.bounds.top, -400.0f);
  EXPECT_EQ(mpLib.bounds.bottom, -400.0f);
  EXPECT_EQ(mpLib.bounds.left, -1.0f);
  EXPECT_EQ(mpLib.bounds.right, 1.0f);
}

TEST(MpLibLoad, StepsRunInOrderAndEveryJointIsActiveInIndexOrder) {
  Env env;
  env.load(fx::pass_through_map());
  EXPECT_EQ(env.events, (std::vector<std::string>{"attr init", "islands build"}));
  EXPECT_EQ(active_list(), (std::vector<CollJoint*>{&mpLib.joint_table[0], &mpLib.joint_table[1]}));
  EXPECT_EQ(mpLib.joint_list_tail, &mpLib.joint_table[1]);
  for (CollJoint* j : active_list()) {
    EXPECT_EQ(j->flags, 0x10000u);
    EXPECT_EQ(j->xE & MPJOINT_CHANGED, MPJOINT_CHANGED);
    EXPECT_EQ(j->jobj, nullptr);
    EXPECT_EQ(j->cb_0, nullptr);
  }
  EXPECT_EQ(mpLib.check_depth, 0);
  EXPECT_EQ(mpLib.line_table[1].flags, 0x10001u);
  EXPECT_EQ(mpLib.line_table[1].inner->lo_flags, 0x100);
}

TEST(MpLibLoad, StageScaleScalesPositionsAndBoxesButNotBasePositions) {
  Env env;
  env.scale = 2.0f;
  env.load(fx::sloped_floor_map());
  const CollVtx& v = mpLib.vtx_table[1];
  EXPECT_EQ(v.base_pos.x, 10.0f);
  EXPECT_EQ(v.base_pos.y, 5.0f);
  EXPECT_EQ(v.pos.x, 20.0f);
  EXPECT_EQ(v.pos.y, 10.0f);
  EXPECT_EQ(v.prev_pos.x, 20.0f);
  EXPECT_EQ(v.prev_pos.y, 10.0f);
  const CollJoint& j = mpLib.joint_table[0];
  EXPECT_EQ(j.bounding_max.x, 20.0f);
  EXPECT_EQ(j.bounding_max.y, 10.0f);
  EXPECT_EQ(mpLib.bounds.right, 20.0f);
  EXPECT_EQ(mpLib.bounds.top, 10.0f);
}

// Floors 0 -> 1 -> 2 where line 1's two vertices coincide.
fx::CollMapLayout map_with_empty_line() {
  fx::CollMapLayout m;
  m.verts = {{0, 0}, {10, 0}, {10, 0}, {20, 0}};
  m.lines = {{0, 1, -1, 1, -1, -1, 1, 0}, {1, 2, 0, 2, -1, -1, 1, 0}, {2, 3, 1, -1, -1, 1, 1, 0}};
  m.ranges = {{{0, 3}, {3, 0}, {3, 0}, {3, 0}, {3, 0}}};
  m.joints = {{m.ranges, 0, 0, 20, 0, 0, 4}};
  return m;
}

TEST(MpLibLoad, EmptyLinesLeaveTheirChains) {
  Env env;
  MapCollData* d = env.load(map_with_empty_line());
  EXPECT_EQ(d->lines[0].next_id0, 2);
  EXPECT_EQ(d->lines[2].prev_id0, 0);
  EXPECT_EQ(d->lines[2].next_id1, 2);  // its second link named the pruned line: it takes that line's next
  EXPECT_EQ(d->lines[1].hi_flags, 0x81);
  EXPECT_EQ(d->lines[1].prev_id0, -1);
  EXPECT_EQ(d->lines[1].next_id0, -1);
  EXPECT_EQ(mpLib.line_table[1].flags, 0x10081u);  // still enabled in its range
}

TEST(MpLibLoad, NothingIsPrunedOnStageKind17) {
  Env env;
  env.grkind = 17;
  MapCollData* d = env.load(map_with_empty_line());
  EXPECT_EQ(d->lines[0].next_id0, 1);
  EXPECT_EQ(d->lines[1].hi_flags, 1);
  EXPECT_EQ(d->lines[1].prev_id0, 0);
}

TEST(MpLibLoad, ATableTheHeapCannotGiveStops) {
  Env env;
  env.fail_alloc = true;
  EXPECT_EQ(quorl::test::panic_text([] { mpLibLoad(nullptr); }), "mpLibLoad: assertion failed");
}

TEST(MpLibLoad, TablesHoldEveryJointOfTheDataWhateverTheCapacity) {
  Env env;
  env.capacity = 1;
  env.load(fx::two_joint_map());
  EXPECT_GE(mpLib.joint_capacity, 2);
  EXPECT_EQ(mpLib.joint_list_tail, &mpLib.joint_table[1]);
}

TEST(MpLibLoad, ABadLineIndexReportsAndStops) {
  Env env;
  env.load(fx::flat_room_map());
  EXPECT_EQ(quorl::test::panic_text([] { mpLib_CheckLine(4, 4573, "mpLineGetKind"); }),
            "mpLineGetKind: assertion failed");
  EXPECT_EQ(env.reports, "src/quorl/mp/mplib.c:4573:not found lineID=4\n");
  EXPECT_EQ(quorl::test::panic_text([] { mpLib_CheckLine(3, 4573, "mpLineGetKind"); }), "");
}

}  // namespace
