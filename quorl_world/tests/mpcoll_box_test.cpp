// The collision record and its box: initialisation, the two sources, the
// load with its normalisation, interpolation and the surface accessors.
#include <gtest/gtest.h>

#include <cmath>

#include "quorl_world/tests/mpcoll_env.hpp"

namespace {

using mptest::CollEnv;
namespace fx = quorl::fixtures;
using quorl::test::panic_text;

bool same(const ftECB& a, const ftECB& b) {
  return a.top.x == b.top.x && a.top.y == b.top.y && a.bottom.x == b.bottom.x && a.bottom.y == b.bottom.y &&
         a.right.x == b.right.x && a.right.y == b.right.y && a.left.x == b.left.x && a.left.y == b.left.y;
}

TEST(MpCollBox, InitialisationAndTheDefaultBox) {
  CollEnv env;
  env.load(fx::flat_room_map());
  mpLib.coll_tick = 17;
  CollData c{};
  c.cur_pos = {1, 2, 3};
  c.x34_flags.bf_0 = 0xFF;
  c.prev_env_flags = 0x55;
  c.lstick_x = 0.25f;
  c.facing_dir = 1;
  mpColl_80041EE4(&c);
  EXPECT_EQ(c.x34_flags.bf_0, 0x84);
  EXPECT_EQ(c.x35_flags.bf_0, 0x80);
  EXPECT_EQ(c.last_pos.y, 2.0f);
  EXPECT_EQ(c.floor.index, -1);
  EXPECT_EQ(c.floor.normal.y, 1.0f);
  EXPECT_EQ(c.ceiling.normal.y, -1.0f);
  EXPECT_EQ(c.left_facing_wall.normal.y, -1.0f);
  EXPECT_EQ(c.x38, 17);
  EXPECT_EQ(c.floor_skip, -1);
  EXPECT_EQ(c.joint_id_only, -1);
  EXPECT_EQ(c.prev_env_flags, 0x55);  // kept
  EXPECT_EQ(c.lstick_x, 0.25f);
  EXPECT_EQ(c.facing_dir, 1);
  mpColl_SetECBSource_Fixed(&c, nullptr, 1, 2, 3, 4);
  const ftECB d{{0, 8}, {0, 0}, {4, 4}, {-4, 4}};
  for (const ftECB* b : {&c.x64_ecb, &c.desired_ecb, &c.ecb, &c.prev_ecb, &c.xE4_ecb}) EXPECT_TRUE(same(*b, d));
  EXPECT_EQ(c.facing_dir, -1);
  // After a load, a second setter leaves the boxes alone.
  mpColl_LoadECB(&c, 6);
  ftECB loaded = c.desired_ecb;
  mpColl_SetECBSource_Fixed(&c, nullptr, 20, 2, 3, 4);
  EXPECT_TRUE(same(c.desired_ecb, loaded));
}

struct FixedCase {
  float up, down, front, back, angle;
  std::int16_t facing;
  ftECB want;
};

TEST(MpCollBox, FixedSourceBoxes) {
  CollEnv env;
  const FixedCase cases[] = {
      // No extents: 3 high and 3 wide around the origin.
      {0, 0, 0, 0, 0, -1, {{0, 1.5f}, {0, -1.5f}, {1.5f, 0}, {-1.5f, 0}}},
      {10, 0, 4, 4, 0, 1, {{0, 10}, {0, 0}, {4, 5}, {-4, 5}}},
      // Facing left swaps front and back.
      {10, 2, 6, 3, 0, -1, {{0, 10}, {0, -2}, {3, 4}, {-6, 4}}},
      {10, 2, 6, 3, 0, 1, {{0, 10}, {0, -2}, {6, 4}, {-3, 4}}},
  };
  for (const FixedCase& k : cases) {
    CollData c{};
    mpColl_80041EE4(&c);
    mpColl_SetECBSource_Fixed(&c, nullptr, k.up, k.down, k.front, k.back);
    c.facing_dir = k.facing;
    mpColl_LoadECB(&c, 6);
    EXPECT_TRUE(same(c.desired_ecb, k.want)) << c.desired_ecb.top.y << " " << c.desired_ecb.bottom.y << " "
                                             << c.desired_ecb.right.x << " " << c.desired_ecb.left.x;
    EXPECT_EQ(c.x34_flags.bf_0 & 0x80, 0);
  }
  // A quarter turn: the up extent lies along -x.
  CollData c{};
  mpColl_80041EE4(&c);
  mpColl_SetECBSource_Fixed(&c, nullptr, 10, 0, 2, 2);
  mpColl_SetECBSourceAngle(&c, 1.5707963f);
  mpColl_LoadECB(&c, 6);
  EXPECT_NEAR(c.desired_ecb.left.x, -10.0f, 1e-5);
  EXPECT_NEAR(c.desired_ecb.top.y, 2.0f, 1e-5);
  EXPECT_NEAR(c.desired_ecb.bottom.y, -2.0f, 1e-5);
}

TEST(MpCollBox, AnglesAreFoldedOnce) {
  CollData c{};
  mpColl_80041EE4(&c);
  mpColl_SetECBSource_Fixed(&c, nullptr, 1, 1, 1, 1);
  mpColl_SetECBSourceAngle(&c, 7.0f);
  EXPECT_EQ(c.ecb_source.x4.x0_1.angle, static_cast<float>(7.0 - 6.283185307179586));
  mpColl_SetECBSourceAngle(&c, 13.0f);
  EXPECT_EQ(c.ecb_source.x4.x0_1.angle, static_cast<float>(13.0 - 6.283185307179586));
  mpColl_SetECBSourceAngle(&c, -7.0f);
  EXPECT_EQ(c.ecb_source.x4.x0_1.angle, static_cast<float>(-7.0 + 6.283185307179586));
  c.ecb_source.kind = 1;
  EXPECT_EQ(panic_text([&] { mpColl_SetECBSourceAngle(&c, 1.0f); }), "not support rotate at JObj type coll\n");
}

// Joints at fixed world positions.
std::vector<Vec3> joint_pos;

TEST(MpCollBox, JointSourceBoxes) {
  CollEnv env;
  mpcoll::lb_8000B1CC.fn = [](TKV_JObj* j, const Vec3*, Vec3* out) {
    *out = joint_pos[static_cast<std::size_t>(reinterpret_cast<std::uintptr_t>(j) - 1)];
  };
  auto J = [](int i) { return reinterpret_cast<TKV_JObj*>(static_cast<std::uintptr_t>(i + 1)); };
  auto box = [&](std::int32_t mode) {
    CollData c{};
    c.cur_pos = {100, 50, 0};
    mpColl_80041EE4(&c);
    mpColl_SetECBSource_JObj(&c, nullptr, J(0), J(0), J(1), J(2), J(3), J(4), J(5), 0.0f);
    mpColl_LoadECB(&c, mode);
    return c.desired_ecb;
  };
  // All joints within one unit: mode 6 (no margin) gives the least width, 4.
  joint_pos = {{100, 51, 0}, {100.5f, 51.5f, 0}, {100.2f, 52, 0}, {100, 52, 0}, {100.1f, 51, 0}, {100, 51, 0}};
  ftECB b = box(6);
  EXPECT_EQ(b.right.x, 2.0f);
  EXPECT_EQ(b.left.x, -2.0f);
  EXPECT_EQ(b.top.y, 2.0f);
  EXPECT_EQ(b.bottom.y, 1.0f);
  // Mode 18 (with the margin): a span whose middle is below 1 gives bottom
  // 0, top 2.
  joint_pos = {{100, 47, 0}, {101, 48.5f, 0}, {99, 49, 0}, {100, 48, 0}, {100, 48, 0}, {100, 48, 0}};
  b = box(18);
  EXPECT_EQ(b.bottom.y, 0.0f);
  EXPECT_EQ(b.top.y, 2.0f);
  // A wide span, mode 5 (no margin): the bottom at the origin.
  joint_pos = {{90, 55, 0}, {112, 70, 0}, {100, 60, 0}, {100, 60, 0}, {100, 60, 0}, {100, 60, 0}};
  b = box(5);
  EXPECT_EQ(b.left.x, -10.0f);
  EXPECT_EQ(b.right.x, 12.0f);
  EXPECT_EQ(b.bottom.y, 0.0f);
  EXPECT_EQ(b.top.y, 20.0f);
  EXPECT_EQ(b.right.y, 10.0f);
  // Mode 1 adds the 2-unit margin.
  b = box(1);
  EXPECT_EQ(b.left.x, -12.0f);
  EXPECT_EQ(b.right.x, 14.0f);
  EXPECT_EQ(b.top.y, 22.0f);
  // Mode 9: narrow.
  b = box(9);
  EXPECT_EQ(b.right.x, 1.0f);
  EXPECT_EQ(b.left.x, -1.0f);
  mpcoll::lb_8000B1CC.fn = nullptr;
}

TEST(MpCollBox, TheBottomPointRuleKeepsTheTargetsBottom) {
  CollData c{};
  mpColl_80041EE4(&c);
  mpColl_SetECBSource_Fixed(&c, nullptr, 10, 0, 4, 4);
  c.desired_ecb.bottom = {0.5f, 3.0f};
  c.x130_flags = 0x10;
  mpColl_LoadECB(&c, 6);
  EXPECT_EQ(c.desired_ecb.bottom.x, 0.5f);
  EXPECT_EQ(c.desired_ecb.bottom.y, 3.0f);
  // Mode 18 without the rule computes it anew.
  mpColl_LoadECB_Mode18(&c);
  EXPECT_EQ(c.desired_ecb.bottom.y, 0.0f);
}

TEST(MpCollBox, NormalisationOfAGivenFlatBox) {
  CollEnv env;
  env.load(fx::flat_room_map());
  CollData c = mptest::fixed_record({0, 20, 0});
  // A given box is taken as it is, without normalisation.
  ftCollisionBox given{5.0f, 4.8f, {-0.5f, 4.9f}, {0.5f, 4.9f}};
  mpColl_8004730C(&c, &given);
  EXPECT_EQ(c.ecb.top.y, 5.0f);
  EXPECT_EQ(c.ecb.left.x, -0.5f);
}

TEST(MpCollBox, InterpolationAndTheSqueezedBox) {
  CollData c{};
  c.ecb = {{0, 10}, {0, 0}, {4, 5}, {-4, 5}};
  c.desired_ecb = {{0, 20}, {0, 0}, {8, 10}, {-8, 10}};
  c.x64_ecb = {{0, 2}, {0, 0}, {2, 1}, {-2, 1}};
  c.x34_flags.bf_0 = 0x02;
  mpCollInterpolateECB(&c, 0.5f);
  // The squeezed box is put back before moving.
  EXPECT_EQ(c.ecb.top.y, 11.0f);
  EXPECT_EQ(c.ecb.right.x, 5.0f);
  EXPECT_EQ(c.prev_ecb.top.y, 10.0f);
  EXPECT_EQ(c.x34_flags.bf_0 & 0x02, 0);
}

TEST(MpCollBox, ANotANumberBoxStops) {
  CollEnv env;
  env.load(fx::flat_room_map());
  CollData c = mptest::fixed_record({0, 20, 0});
  ftCollisionBox given{NAN, 0.0f, {-4, 5}, {4, 5}};
  mptest::wish(c, {0, 20, 0}, {0, 20, 0});
  EXPECT_EQ(panic_text([&] { mpColl_8004730C(&c, &given); }), "mpCollInterpolateECB: assertion failed");
  EXPECT_EQ(env.reports.rfind("mpcoll: ECB NaN: gobj=none\nmpcoll:   pos(", 0), 0u) << env.reports;
  EXPECT_NE(env.reports.find("mpcoll:   desired T("), std::string::npos);
  EXPECT_NE(env.reports.find("mpcoll:   prev    T("), std::string::npos);
}

TEST(MpCollBox, SurfaceAccessors) {
  CollEnv env;
  env.load(fx::pass_through_map());
  CollData c = mptest::fixed_record({0, 20, 0});
  EXPECT_EQ(mpColl_8004CA6C(&c), 1.0f);  // in the air
  c.floor = {1, 2, {0, 1, 0}};
  EXPECT_EQ(mpColl_8004CA6C(&c), 1.5f);
  EXPECT_EQ(mpColl_IsOnPlatform(&c), 0x100u);
  c.floor.flags = 20;
  EXPECT_NE(panic_text([&] { mpColl_8004CA6C(&c); }), "");
  // The speed of a line that did not move is zero.
  Vec3 v{9, 9, 9};
  mpCollGetSpeedFloor(&c, &v);
  EXPECT_EQ(v.x, 0.0f);
  EXPECT_EQ(v.y, 0.0f);
}

TEST(MpCollBox, TheJointLineCallback) {
  CollEnv env;
  env.load(fx::flat_room_map());
  static std::vector<std::string> calls;
  calls.clear();
  mpLib.joint_table[0].cb_0 = [](void*, std::int32_t j, void*, std::int32_t v, std::int32_t code, float dy) {
    calls.push_back(fmt::format("floor {} {} {} {}", j, v, code, dy));
  };
  mpLib.joint_table[0].cb_1 = [](void*, std::int32_t j, void*, std::int32_t v, std::int32_t code, float dy) {
    calls.push_back(fmt::format("ceiling {} {} {} {}", j, v, code, dy));
  };
  CollData c{};
  c.x50 = -2.5f;
  mpLib_CallJointLineCallback(&c, 0);
  mpLib_CallJointLineCallback(&c, 2);
  mpLib_CallJointLineCallback(&c, 1);  // a wall: nothing
  EXPECT_EQ(calls, (std::vector<std::string>{"floor 0 -2 2 0", "ceiling 0 -2 0 0"}));
}

}  // namespace
