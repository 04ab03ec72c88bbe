// The environment collision step: scenarios of falling, walking, walls,
// ceilings, ledges and platforms against the named maps.
#include <gtest/gtest.h>

#include <functional>

#include "quorl_world/tests/mpcoll_env.hpp"

namespace {

using mptest::CollEnv;
using mptest::fixed_record;
using mptest::kSide;
using mptest::kUp;
using mptest::wish;
namespace fx = quorl::fixtures;
using quorl::test::panic_text;

// The floor chain with its first floor's left end marked as a ledge.
fx::CollMapLayout ledge_map() {
  fx::CollMapLayout m = fx::floor_chain_map();
  m.lines[0].lo_flags = 0x200;
  return m;
}

// A floor (-50, 0)-(50, 0) under a ceiling (50, 15)-(-50, 15): a tunnel.
fx::CollMapLayout tunnel_map() {
  fx::CollMapLayout m;
  m.verts = {{-50, 0}, {50, 0}, {50, 15}, {-50, 15}};
  m.lines = {{0, 1, -1, -1, -1, -1, 1, 0}, {2, 3, -1, -1, -1, -1, 2, 0}};
  m.ranges = {{{0, 1}, {1, 1}, {2, 0}, {2, 0}, {2, 0}}};
  m.joints = {{m.ranges, -50, 0, 50, 15, 0, 4}};
  return m;
}

float vx(const fx::CollMapLayout& m, int v) { return m.verts[static_cast<std::size_t>(v)][0]; }
float vy(const fx::CollMapLayout& m, int v) { return m.verts[static_cast<std::size_t>(v)][1]; }

using Entry = std::int32_t (*)(CollData*);

struct Scenario {
  const char* name;
  fx::CollMapLayout map;
  Entry entry;
  Vec3 from;
  Vec3 to;
  std::function<void(CollData&)> setup;
  std::int32_t result;
  std::int32_t env_has;    // bits that must be set
  std::int32_t env_lacks;  // bits that must be clear
  std::function<Vec3(const fx::CollMapLayout&)> expect_pos;
  std::function<void(const CollData&, const fx::CollMapLayout&)> check;
};

std::vector<Scenario> scenarios() {
  const fx::CollMapLayout room = fx::flat_room_map();
  const fx::CollMapLayout chain = fx::floor_chain_map();
  const fx::CollMapLayout pass = fx::pass_through_map();
  auto none = [](CollData&) {};
  auto on_floor = [](std::int32_t line) { return [line](CollData& c) { c.floor.index = line; }; };
  return {
      {"dropped box lands on the floor",
       room,
       mpColl_800471F8,
       {0, 20, 0},
       {0, -5, 0},
       none,
       1,
       0x18000,
       0,
       [](const fx::CollMapLayout& m) {
         return Vec3{0, vy(m, 0), 0};
       },
       [](const CollData& c, const fx::CollMapLayout& m) {
         EXPECT_EQ(c.floor.index, 0);
         EXPECT_NEAR(c.cur_pos.y + c.ecb.bottom.y, vy(m, 0), 0.0002);  // the bottom point on the floor
         EXPECT_EQ(c.floor.normal.y, 1.0f);
       }},
      {"a left-facing wall pushes the box back",
       room,
       mpColl_800471F8,
       {40, 10, 0},
       {49, 10, 0},
       none,
       0,
       0x1,
       0x40,
       [](const fx::CollMapLayout& m) {
         return Vec3{vx(m, 1) - kSide, 10, 0};
       },
       [](const CollData& c, const fx::CollMapLayout&) { EXPECT_EQ(c.left_facing_wall.index, 1); }},
      {"a right-facing wall pushes the box back",
       room,
       mpColl_800471F8,
       {-40, 10, 0},
       {-49, 10, 0},
       none,
       0,
       0x40,
       0x1,
       [](const fx::CollMapLayout& m) {
         return Vec3{vx(m, 0) + kSide, 10, 0};
       },
       [](const CollData& c, const fx::CollMapLayout&) { EXPECT_EQ(c.right_facing_wall.index, 3); }},
      {"a ceiling stops a rising box",
       room,
       mpColl_800471F8,
       {0, 20, 0},
       {0, 35, 0},
       none,
       0,
       0x6000,
       0x8000,
       [](const fx::CollMapLayout& m) {
         return Vec3{0, vy(m, 2) - kUp, 0};
       },
       [](const CollData& c, const fx::CollMapLayout&) { EXPECT_EQ(c.ceiling.index, 2); }},
      {"a ground step walks along its floor into a wall",
       room,
       mpColl_8004B108,
       {40, 0, 0},
       {49, 0, 0},
       on_floor(0),
       1,
       0x8001,
       0,
       [](const fx::CollMapLayout& m) {
         return Vec3{vx(m, 1) - kSide, vy(m, 0), 0};
       },
       nullptr},
      {"a ground step stops at the floor's right end",
       chain,
       mpColl_8004B2DC,
       {28, 5, 0},
       {33, 5, 0},
       on_floor(2),
       1,
       0x108000,
       0x200000,
       [](const fx::CollMapLayout& m) {
         return Vec3{vx(m, 3), vy(m, 3), 0};
       },
       [](const CollData& c, const fx::CollMapLayout&) { EXPECT_EQ(c.floor.index, 2); }},
      {"a ground step stops at the floor's left end",
       chain,
       mpColl_8004B2DC,
       {2, 0, 0},
       {-3, 0, 0},
       on_floor(0),
       1,
       0x208000,
       0x100000,
       [](const fx::CollMapLayout& m) {
         return Vec3{vx(m, 0), vy(m, 0), 0};
       },
       nullptr},
      {"facing the drop with the stick at -0.5 teeters",
       chain,
       mpColl_8004B4B0,
       {2, 0, 0},
       {-3, 0, 0},
       [](CollData& c) {
         c.floor.index = 0;
         c.facing_dir = -1;
         c.lstick_x = -0.5f;
       },
       0,
       0x800000,
       0x8000,
       [](const fx::CollMapLayout& m) {
         return Vec3{vx(m, 0), vy(m, 0), 0};
       },
       nullptr},
      {"the stick at -0.8 walks off",
       chain,
       mpColl_8004B4B0,
       {2, 0, 0},
       {-3, 0, 0},
       [](CollData& c) {
         c.floor.index = 0;
         c.facing_dir = -1;
         c.lstick_x = -0.8f;
       },
       0,
       0x10000000,
       0x808000,
       [](const fx::CollMapLayout&) {
         return Vec3{-3, 0, 0};
       },
       nullptr},
      {"facing away from the drop walks off",
       chain,
       mpColl_8004B4B0,
       {2, 0, 0},
       {-3, 0, 0},
       [](CollData& c) {
         c.floor.index = 0;
         c.facing_dir = 1;
         c.lstick_x = 0.0f;
       },
       0,
       0,
       0x808000,
       [](const fx::CollMapLayout&) {
         return Vec3{-3, 0, 0};
       },
       nullptr},
      {"a ground step without options walks off the right end",
       chain,
       mpColl_8004B108,
       {28, 5, 0},
       {33, 5, 0},
       on_floor(2),
       0,
       0x20000000,
       0x108000,
       [](const fx::CollMapLayout&) {
         return Vec3{33, 5, 0};
       },
       nullptr},
      {"a falling box finds the ledge ahead",
       ledge_map(),
       mpColl_800473CC,
       {-6, -2, 0},
       {-6, -6, 0},
       [](CollData& c) { mpColl_SetLedgeSnap(&c, 10, 8, 10); },
       0,
       0x1000000,
       0x8000,
       [](const fx::CollMapLayout&) {
         return Vec3{-6, -6, 0};
       },
       [](const CollData& c, const fx::CollMapLayout&) { EXPECT_EQ(c.ledge_id_left, 0); }},
      {"a rising box looks for no ledge",
       ledge_map(),
       mpColl_800473CC,
       {-6, -6, 0},
       {-6, -2, 0},
       [](CollData& c) { mpColl_SetLedgeSnap(&c, 10, 8, 10); },
       0,
       0,
       0x1000000,
       [](const fx::CollMapLayout&) {
         return Vec3{-6, -2, 0};
       },
       nullptr},
      {"a platform lands the box",
       pass,
       mpColl_800471F8,
       {0, 25, 0},
       {0, 15, 0},
       none,
       1,
       0x18000,
       0,
       [](const fx::CollMapLayout& m) {
         return Vec3{0, vy(m, 2), 0};
       },
       [](const CollData& c, const fx::CollMapLayout&) {
         EXPECT_EQ(c.floor.index, 1);
         EXPECT_EQ(mpColl_IsOnPlatform(const_cast<CollData*>(&c)), 0x100u);
       }},
      {"floor_skip passes the platform",
       pass,
       mpColl_800471F8,
       {0, 25, 0},
       {0, 15, 0},
       [](CollData& c) { c.floor_skip = 1; },
       0,
       0,
       0x18000,
       [](const fx::CollMapLayout&) {
         return Vec3{0, 15, 0};
       },
       nullptr},
  };
}

TEST(MpCollStep, Scenarios) {
  for (const Scenario& s : scenarios()) {
    SCOPED_TRACE(s.name);
    CollEnv env;
    env.load(s.map);
    CollData c = fixed_record(s.from);
    s.setup(c);
    wish(c, s.from, s.to);
    EXPECT_EQ(s.entry(&c), s.result);
    EXPECT_EQ(c.env_flags & s.env_has, s.env_has) << std::hex << c.env_flags;
    EXPECT_EQ(c.env_flags & s.env_lacks, 0) << std::hex << c.env_flags;
    Vec3 want = s.expect_pos(s.map);
    // Floor and ceiling projections keep 0.0001 off the line.
    EXPECT_NEAR(c.cur_pos.x, want.x, 0.0002);
    EXPECT_NEAR(c.cur_pos.y, want.y, 0.0002);
    if (s.check) s.check(c, s.map);
  }
}

// Records the positions each sub-step tests.
std::vector<Vec3> tested;
std::int32_t record_test(CollData* c, std::int32_t) {
  tested.push_back(c->cur_pos);
  return static_cast<std::int32_t>(tested.size());
}

TEST(MpCollStep, SubStepsOfSixUnitsAtMost) {
  CollEnv env;
  env.load(fx::flat_room_map());
  struct Case {
    float dx;
    float top;  // the target box's top
    std::vector<float> xs;
  };
  const Case cases[] = {
      {6.0f, kUp, {6.0f}},
      {6.5f, kUp, {3.25f, 6.5f}},
      {0.0f, kUp + 13.0f, {0.0f, 0.0f, 0.0f}},  // only the box grows
      {24.0f, kUp, {4.8f, 9.6f, 14.4f, 19.2f, 24.0f}},
  };
  for (const Case& k : cases) {
    CollData c = fixed_record({0, 20, 0});
    c.desired_ecb.top.y = k.top;
    wish(c, {0, 20, 0}, {k.dx, 20, 0});
    tested.clear();
    EXPECT_EQ(mpColl_RunSubSteps(record_test, &c, 0), static_cast<std::int32_t>(k.xs.size()));
    ASSERT_EQ(tested.size(), k.xs.size());
    for (std::size_t i = 0; i < k.xs.size(); ++i) EXPECT_FLOAT_EQ(tested[i].x, k.xs[i]);
    EXPECT_EQ(c.ecb.top.y, k.top);  // the last sub-step reaches the target box
  }
}

TEST(MpCollStep, ALandingEndsTheSubSteps) {
  CollEnv env;
  env.load(fx::flat_room_map());
  // 24 units down in five sub-steps of 4.8: the second one lands.
  CollData c = fixed_record({0, 7, 0});
  wish(c, {0, 7, 0}, {0, -17, 0});
  static int calls;
  calls = 0;
  // Counts the air tests: the counter steps aside while the body runs.
  struct Guard {
    ~Guard() { mpColl_80046904_override.fn = nullptr; }
  } guard;
  mpColl_80046904_override.fn = [](CollData* coll, std::int32_t options) {
    ++calls;
    auto self = mpColl_80046904_override.fn;
    mpColl_80046904_override.fn = nullptr;
    std::int32_t r = mpColl_80046904(coll, options);
    mpColl_80046904_override.fn = self;
    return r;
  };
  EXPECT_EQ(mpColl_800471F8(&c), 1);
  EXPECT_EQ(calls, 2);
  EXPECT_NEAR(c.cur_pos.y, 0.0f, 0.0002);
}

TEST(MpCollStep, AFloorCallbackHearsOfTheLandingAndOfStanding) {
  CollEnv env;
  env.load(fx::flat_room_map());
  static std::vector<std::string> calls;
  calls.clear();
  mpLib.joint_table[0].cb_0 = [](void*, std::int32_t j, void*, std::int32_t v, std::int32_t code, float dy) {
    calls.push_back(fmt::format("{} {} {} {:.2f}", j, v, code, dy));
  };
  CollData c = fixed_record({0, 5, 0});
  c.x50 = 3.7f;
  wish(c, {0, 5, 0}, {0, -1, 0});
  EXPECT_EQ(mpColl_800471F8(&c), 1);
  c.floor.index = 0;
  wish(c, c.cur_pos, {2, 0, 0});
  EXPECT_EQ(mpColl_8004B108(&c), 1);
  EXPECT_EQ(calls, (std::vector<std::string>{"0 3 1 -5.00", "0 3 2 -0.00"}));
}

TEST(MpCollStep, APointStepStopsOnTheLineItMeets) {
  CollEnv env;
  env.load(fx::flat_room_map());
  CollData c = fixed_record({0, 10, 0});
  wish(c, {0, 10, 0}, {0, -10, 0});
  c.prev_pos = c.last_pos;
  EXPECT_EQ(mpColl_80048844(&c), 1);
  EXPECT_NEAR(c.cur_pos.y, 0.0f, 0.0002);
  EXPECT_EQ(c.floor.index, 0);
  EXPECT_NE(c.env_flags & 0x8000, 0);
  wish(c, {0, 10, 0}, {60, 10, 0});
  EXPECT_EQ(mpColl_80048844(&c), 1);
  EXPECT_FLOAT_EQ(c.cur_pos.x, 50.0f);
  EXPECT_EQ(c.left_facing_wall.index, 1);
}

TEST(MpCollStep, SqueezeTest) {
  CollEnv env;
  env.load(tunnel_map());
  Vec3 tight{0, 8, 0};
  EXPECT_EQ(mpColl_TestSqueezeAt(&tight), 1);
  CollEnv open;
  open.load(fx::flat_room_map());
  Vec3 p{0, 20, 0};
  EXPECT_EQ(mpColl_TestSqueezeAt(&p), 0);
}

TEST(MpCollStep, AFloorFilterReachesOnlyItsOwnStep) {
  CollEnv env;
  env.load(fx::pass_through_map());
  // The filter refuses the platform: the box falls through to the floor.
  mpLib_LineFilter refuse_platform = [](void*, std::int64_t line) -> std::uint8_t { return line == 1 ? 0 : 1; };
  CollData c = fixed_record({0, 25, 0});
  wish(c, {0, 25, 0}, {0, 15, 0});
  EXPECT_EQ(mpColl_80047AC8(&c, refuse_platform, nullptr), 0);
  EXPECT_EQ(c.cur_pos.y, 15.0f);
  EXPECT_EQ(mpColl_Context.floor_filter, refuse_platform);
  mpCollPrev(&c);
  EXPECT_EQ(mpColl_Context.floor_filter, nullptr);
}

TEST(MpCollStep, FarPositionsStopUnderTheDebugLevel) {
  CollEnv env;
  env.load(fx::flat_room_map());
  CollData c = fixed_record({0, 45000, 0});
  mpCollPrev(&c);  // debug level 0: no check
  env.debug_level = 3;
  EXPECT_EQ(panic_text([&] { mpCollPrev(&c); }), "mpCollPrev: assertion failed");
  EXPECT_NE(env.reports.find("src/quorl/mp/mpcoll.c:212: Error: mpCollPrev() pos("), std::string::npos);
}

TEST(MpCollStep, SurfaceZonesSetTheFloorsMaterial) {
  CollEnv env;
  env.load(fx::flat_room_map());
  env.zone_material = 12;
  CollData c = fixed_record({0, 5, 0});
  wish(c, {0, 5, 0}, {0, -1, 0});
  EXPECT_EQ(mpColl_800471F8(&c), 1);
  EXPECT_EQ(c.floor.flags & 0xFF, 12u);
  EXPECT_FLOAT_EQ(mpColl_8004CA6C(&c), 0.1f);
}

}  // namespace

namespace {

// A shaft 6 wide: a left-facing wall at x = 3, a right-facing one at x = -3
// and a floor between them.
fx::CollMapLayout shaft_map() {
  fx::CollMapLayout m;
  m.verts = {{3, 0}, {3, 40}, {-3, 40}, {-3, 0}};
  m.lines = {{3, 0, 2, 1, -1, -1, 1, 0}, {0, 1, 0, -1, -1, -1, 8, 0}, {2, 3, -1, 0, -1, -1, 4, 0}};
  m.ranges = {{{0, 1}, {1, 0}, {2, 1}, {1, 1}, {3, 0}}};
  m.joints = {{m.ranges, -3, 0, 3, 40, 0, 4}};
  return m;
}

TEST(MpCollStep, ABoxBetweenCloseWallsIsSqueezed) {
  CollEnv env;
  env.load(shaft_map());
  CollData c = fixed_record({0, 20, 0});
  wish(c, {0, 20, 0}, {0, 15, 0});
  EXPECT_EQ(mpColl_800471F8(&c), 0);
  EXPECT_NE(c.x34_flags.bf_0 & 0x02, 0);
  // Half the shaft's width, centred between the walls.
  EXPECT_FLOAT_EQ(c.ecb.right.x, 3.0f);
  EXPECT_FLOAT_EQ(c.ecb.left.x, -3.0f);
  EXPECT_FLOAT_EQ(c.cur_pos.x, 0.0f);
  EXPECT_EQ(c.x64_ecb.right.x, kSide);  // the unsqueezed box
  EXPECT_EQ(c.env_flags & 0x41, 0x41);
  // The next interpolation starts again from the unsqueezed box.
  mpCollInterpolateECB(&c, 0.0f);
  EXPECT_EQ(c.ecb.right.x, kSide);
}

TEST(MpCollStep, AStepUpChangesTheFloor) {
  CollEnv env;
  fx::CollMapLayout m;
  m.verts = {{-50, 0}, {50, 0}, {10, 2}, {30, 2}};
  m.lines = {{0, 1, -1, -1, -1, -1, 1, 0}, {2, 3, -1, -1, -1, -1, 1, 0}};
  m.ranges = {{{0, 2}, {2, 0}, {2, 0}, {2, 0}, {2, 0}}};
  m.joints = {{m.ranges, -50, 0, 50, 2, 0, 4}};
  env.load(m);
  CollData c = fixed_record({9, 0, 0});
  c.floor.index = 0;
  wish(c, {9, 0, 0}, {11, 0, 0});
  EXPECT_EQ(mpColl_8004B108(&c), 1);
  EXPECT_EQ(c.floor.index, 1);
  EXPECT_NEAR(c.cur_pos.y, 2.0f, 0.0002);
  EXPECT_FLOAT_EQ(c.cur_pos.x, 11.0f);
}

TEST(MpCollStep, TheCeilingStepFollowsItsCeilingAndStopsAtItsEnd) {
  CollEnv env;
  env.load(tunnel_map());
  CollData c = fixed_record({0, 5, 0});
  c.ceiling.index = 1;
  wish(c, {0, 5, 0}, {3, 5, 0});
  EXPECT_EQ(mpColl_8004C750(&c), 1);
  EXPECT_NE(c.env_flags & 0x2000, 0);
  EXPECT_NEAR(c.cur_pos.y + kUp, 15.0f, 0.0002);  // the top point under the ceiling
  EXPECT_FLOAT_EQ(c.cur_pos.x, 3.0f);
  // Past the right end with no wall there: stopped at the end.
  wish(c, {45, 5, 0}, {52, 5, 0});
  EXPECT_EQ(mpColl_8004C750(&c), 1);
  EXPECT_EQ(c.env_flags & 0x20100000, 0x20100000);
  EXPECT_EQ(c.cur_pos.x, 50.0f);
}

TEST(MpCollStep, APointTestHitOnALineOfTwoKindsStops) {
  CollEnv env;
  fx::CollMapLayout m = mptest::lines_map({{3, -10, 0, 10, 0}});
  env.load(m);
  CollData c = fixed_record({0, 5, 0});
  wish(c, {0, 5, 0}, {0, -5, 0});
  c.prev_pos = c.last_pos;
  EXPECT_EQ(panic_text([&] { mpColl_80046F78(&c, 0); }), "mpColl_80046F78: assertion failed");
}

}  // namespace
