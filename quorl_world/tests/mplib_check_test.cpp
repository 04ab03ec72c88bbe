// Segment tests against floors, ceilings and walls, and their batches.
#include <gtest/gtest.h>

#include <cmath>

#include "quorl_world/tests/mp_env.hpp"

namespace {

using mptest::Env;
using mptest::LineDef;
using mptest::lines_map;
namespace fx = quorl::fixtures;

enum class Kind { floor, ceiling, left_wall, right_wall };

struct Hit {
  std::int32_t found = 0;
  Vec3 pos{-99, -99, -99};
  std::int32_t line = -99;
  std::uint32_t flags = 0xDEAD;
  Vec3 normal{-99, -99, -99};
};

Hit run(Kind k, float x0, float y0, float x1, float y1, float offset = 0.0f) {
  Hit h;
  switch (k) {
    case Kind::floor:
      h.found =
          mpCheckFloor(x0, y0, x1, y1, offset, &h.pos, &h.line, &h.flags, &h.normal, -1, -1, -1, nullptr, nullptr);
      break;
    case Kind::ceiling: h.found = mpCheckCeiling(x0, y0, x1, y1, &h.pos, &h.line, &h.flags, &h.normal, -1, -1); break;
    case Kind::left_wall:
      h.found = mpCheckLeftWall(x0, y0, x1, y1, &h.pos, &h.line, &h.flags, &h.normal, -1, -1);
      break;
    case Kind::right_wall:
      h.found = mpCheckRightWall(x0, y0, x1, y1, &h.pos, &h.line, &h.flags, &h.normal, -1, -1);
      break;
  }
  return h;
}

struct Case {
  const char* what;
  std::vector<LineDef> lines;
  Kind kind;
  float x0, y0, x1, y1;
  float offset;
  bool found;
  float hx, hy;
  std::int32_t line;
  float nx, ny;
};

constexpr float kN1 = -0.4472136f;
constexpr float kN2 = 0.8944272f;

const std::vector<LineDef> kLevel{{1, 0, 0, 10, 0, 0x0203}};
const std::vector<LineDef> kReversed{{1, 10, 0, 0, 0}};
const std::vector<LineDef> kSloped{{1, 0, 0, 10, 5}};

const Case kCases[] = {
    {"level floor from above", kLevel, Kind::floor, 5, 1, 5, -1, 0, true, 5, 0, 0, 0, 1},
    {"level floor from below", kLevel, Kind::floor, 5, -1, 5, 1, 0, false},
    {"reversed floor from above", kReversed, Kind::floor, 5, 1, 5, -1, 0, false},
    {"reversed floor inside the band", kReversed, Kind::floor, 5, 0.00009f, 5, -0.00009f, 0, true, 5, 0, 0, 0, 1},
    {"reversed floor, segment too short", kReversed, Kind::floor, 5, 0.00004f, 5, -0.00004f, 0, false},
    {"0.05 beyond the end is clamped", kLevel, Kind::floor, 9, 1, 11.1f, -1, 0, true, 10, 0, 0, 0, 1},
    {"0.2 beyond the end misses", kLevel, Kind::floor, 9, 1, 11.4f, -1, 0, false},
    {"both ends right of the floor", kLevel, Kind::floor, 10.05f, 1, 10.05f, -1, 0, false},
    {"sloped floor", kSloped, Kind::floor, 5, 4, 5, 0, 0, true, 5, 2.5f, 0, kN1, kN2},
    {"ending on a sloped floor", kSloped, Kind::floor, 5, 4, 5, 2.5f, 0, true, 5, 2.5f, 0, kN1, kN2},
    {"ending 0.05 above a sloped floor", kSloped, Kind::floor, 5, 4, 5, 2.55f, 0, false},
    {"nearest of two", {{1, 0, -2, 10, -2}, {1, 0, 0, 10, 0}}, Kind::floor, 5, 1, 5, -3, 0, true, 5, 0, 1, 0, 1},
    {"equal distance: first scanned",
     {{1, 0, 0, 10, 0}, {1, 0, 0, 10, 0}},
     Kind::floor,
     5,
     1,
     5,
     -1,
     0,
     true,
     5,
     0,
     0,
     0,
     1},
    {"floor offset raises the floor", kLevel, Kind::floor, 5, 3, 5, 1, 2, true, 5, 2, 0, 0, 1},
    {"without the offset", kLevel, Kind::floor, 5, 3, 5, 1, 0, false},
    {"only lines of the kind", {{2, 10, 0, 0, 0}, {8, 0, 0, 0, 10}}, Kind::floor, 5, 1, 5, -1, 0, false},
    {"ceiling from below", {{2, 10, 40, 0, 40}}, Kind::ceiling, 5, 39, 5, 41, 0, true, 5, 40, 0, 0, -1},
    {"ceiling from above", {{2, 10, 40, 0, 40}}, Kind::ceiling, 5, 41, 5, 39, 0, false},
    {"left wall from the left", {{8, 50, 0, 50, 40}}, Kind::left_wall, 49, 10, 51, 10, 0, true, 50, 10, 0, -1, 0},
    {"left wall from the right", {{8, 50, 0, 50, 40}}, Kind::left_wall, 51, 10, 49, 10, 0, false},
    {"right wall from the right",
     {{4, -50, 40, -50, 0}},
     Kind::right_wall,
     -49,
     10,
     -51,
     10,
     0,
     true,
     -50,
     10,
     0,
     1,
     0},
    {"right wall beyond its top", {{4, -50, 40, -50, 0}}, Kind::right_wall, -49, 40.05f, -51, 40.05f, 0, false},
    {"sloped left wall", {{8, 0, 0, 2, 10}}, Kind::left_wall, 0, 5, 3, 5, 0, true, 1, 5, 0, NAN, NAN},
};

TEST(MpCheck, SegmentTestsFromOneTable) {
  for (const Case& c : kCases) {
    Env env;
    env.load(lines_map(c.lines));
    Hit h = run(c.kind, c.x0, c.y0, c.x1, c.y1, c.offset);
    EXPECT_EQ(h.found, c.found ? 1 : 0) << c.what;
    EXPECT_EQ(mpLib.check_depth, 0) << c.what;
    EXPECT_EQ(mpLib.joint_table[0].flags & MPJOINT_EXCLUDED, 0u) << c.what;
    if (!c.found) {
      EXPECT_EQ(h.line, -99) << c.what;  // nothing written
      continue;
    }
    EXPECT_EQ(h.pos.x, c.hx) << c.what;
    EXPECT_EQ(h.pos.y, c.hy) << c.what;
    EXPECT_EQ(h.pos.z, 0.0f) << c.what;
    EXPECT_EQ(h.line, c.line) << c.what;
    EXPECT_EQ(h.flags, c.lines[c.line].lo_flags) << c.what;
    if (!std::isnan(c.nx)) {
      EXPECT_FLOAT_EQ(h.normal.x, c.nx) << c.what;
      EXPECT_FLOAT_EQ(h.normal.y, c.ny) << c.what;
    }
    EXPECT_EQ(h.normal.z, 0.0f) << c.what;
  }
}

TEST(MpCheck, FloorsUseTheirExtendedEnds) {
  Env env;
  env.load(fx::floor_chain_map());
  // Line 0 (0, 0)-(10, 0) reaches 11 toward its neighbour; line 1 starts
  // lower at (10, 0) rising: a fall at x = 10.5 just above 0 meets line 0.
  Hit h = run(Kind::floor, 10.5f, 0.1f, 10.5f, -0.1f);
  ASSERT_EQ(h.found, 1);
  EXPECT_EQ(h.line, 0);
  EXPECT_EQ(h.pos.x, 10.5f);
}

TEST(MpCheck, FlatRoomStopsEveryDirection) {
  Env env;
  env.load(fx::flat_room_map());
  EXPECT_EQ(run(Kind::floor, 0, 10, 0, -10).line, 0);
  EXPECT_EQ(run(Kind::ceiling, 0, 10, 0, 50).line, 2);
  EXPECT_EQ(run(Kind::left_wall, 0, 10, 60, 10).line, 1);
  EXPECT_EQ(run(Kind::right_wall, 0, 10, -60, 10).line, 3);
}

TEST(MpCheck, SkipsFiltersAndJoints) {
  Env env;
  env.load(fx::pass_through_map());  // floor line 0 in joint 0, platform line 1 in joint 1
  Vec3 p{};
  std::int32_t line = -1;
  EXPECT_EQ(mpCheckFloor(0, 30, 0, -10, 0, &p, &line, nullptr, nullptr, -1, -1, -1, nullptr, nullptr), 1);
  EXPECT_EQ(line, 1);
  EXPECT_EQ(mpCheckFloor(0, 30, 0, -10, 0, &p, &line, nullptr, nullptr, 1, -1, -1, nullptr, nullptr), 1);
  EXPECT_EQ(line, 0);
  EXPECT_EQ(mpCheckFloor(0, 30, 0, -10, 0, &p, &line, nullptr, nullptr, -1, 1, -1, nullptr, nullptr), 1);
  EXPECT_EQ(line, 0);
  EXPECT_EQ(mpCheckFloor(0, 30, 0, -10, 0, &p, &line, nullptr, nullptr, -1, -1, 0, nullptr, nullptr), 1);
  EXPECT_EQ(line, 0);
  // A filter that drops pass-through floors; it sees each line first.
  static std::vector<std::int64_t> seen;
  seen.clear();
  auto solid_only = [](void* user, std::int64_t l) -> std::uint8_t {
    seen.push_back(l);
    return (mpLineGetFlags(static_cast<std::int32_t>(l)) & *static_cast<std::uint16_t*>(user)) == 0;
  };
  std::uint16_t pass = MPLINE_PASS_THROUGH;
  EXPECT_EQ(mpCheckFloor(0, 30, 0, -10, 0, &p, &line, nullptr, nullptr, -1, -1, -1, solid_only, &pass), 1);
  EXPECT_EQ(line, 0);
  EXPECT_EQ(seen, (std::vector<std::int64_t>{0, 1}));
  EXPECT_EQ(p.y, 0.0f);
}

TEST(MpCheck, AJointTheHookLeavesOutIsNotScanned) {
  Env env;
  env.load(fx::pass_through_map());
  ScriptGame_StageJointActive.fn = [](std::int32_t j) { return j == 1 ? 0 : 1; };
  std::int32_t line = -1;
  EXPECT_EQ(mpCheckFloor(0, 30, 0, -10, 0, nullptr, &line, nullptr, nullptr, -1, -1, -1, nullptr, nullptr), 1);
  EXPECT_EQ(line, 0);
  ScriptGame_StageJointActive.fn = [](std::int32_t) { return 0; };
  EXPECT_EQ(mpCheckFloor(0, 30, 0, -10, 0, nullptr, &line, nullptr, nullptr, -1, -1, -1, nullptr, nullptr), 0);
  EXPECT_EQ(mpLib.check_depth, 0);
}

TEST(MpCheck, HiddenJointsAndJointsAwayFromTheSegmentAreSkippedUnlessTheirBoxIsFixed) {
  Env env;
  env.load(fx::pass_through_map());
  mpLib.joint_table[1].flags |= MPJOINT_HIDDEN;
  std::int32_t line = -1;
  EXPECT_EQ(mpCheckFloor(0, 30, 0, -10, 0, nullptr, &line, nullptr, nullptr, -1, -1, -1, nullptr, nullptr), 1);
  EXPECT_EQ(line, 0);
  mpLib.joint_table[1].flags &= ~MPJOINT_HIDDEN;
  mpLib.joint_table[1].bounding_min = {500, 500};
  mpLib.joint_table[1].bounding_max = {600, 600};
  EXPECT_EQ(mpCheckFloor(0, 30, 0, -10, 0, nullptr, &line, nullptr, nullptr, -1, -1, -1, nullptr, nullptr), 1);
  EXPECT_EQ(line, 0);
  mpLib.joint_table[1].flags |= MPJOINT_FIXED_BOX;
  EXPECT_EQ(mpCheckFloor(0, 30, 0, -10, 0, nullptr, &line, nullptr, nullptr, -1, -1, -1, nullptr, nullptr), 1);
  EXPECT_EQ(line, 1);
}

TEST(MpCheck, BatchMarksStandUntilTheBatchCloses) {
  Env env;
  env.load(fx::flat_room_map());
  mpLib_MarkJointsInBox(1000, 1000, 1100, 1100);
  EXPECT_EQ(mpLib.check_depth, 1);
  EXPECT_EQ(mpLib.joint_table[0].flags & MPJOINT_EXCLUDED, MPJOINT_EXCLUDED);
  EXPECT_EQ(run(Kind::floor, 0, 10, 0, -10).found, 0);
  EXPECT_EQ(mpLib.check_depth, 1);  // an inner test leaves the batch open
  EXPECT_EQ(mpLib.joint_table[0].flags & MPJOINT_EXCLUDED, MPJOINT_EXCLUDED);
  mplib::close_batch();
  EXPECT_EQ(run(Kind::floor, 0, 10, 0, -10).found, 1);
  // A batch opened for the floor keeps the joint for a segment elsewhere.
  mpLib_MarkJointsNearSegments(0, 10, 0, -10, 1, 10, 1, -10);
  EXPECT_EQ(mpLib.joint_table[0].flags & MPJOINT_EXCLUDED, 0u);
  EXPECT_EQ(run(Kind::floor, 2000, 10, 2000, -10).found, 0);
  EXPECT_EQ(run(Kind::floor, 0, 10, 0, -10).found, 1);
  EXPECT_EQ(mpLib.check_depth, 1);
}

TEST(MpCheck, TheStartersAlwaysRecomputeTheMarks) {
  Env env;
  env.load(fx::flat_room_map());
  mpLib_MarkJointsInBox(1000, 1000, 1100, 1100);
  mpLib_MarkJointsNearSegments(1000, 1000, 1100, 1100, -10, -10, 10, 10);
  EXPECT_EQ(mpLib.joint_table[0].flags & MPJOINT_EXCLUDED, 0u);
}

}  // namespace
