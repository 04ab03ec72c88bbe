// Walks along floor and ceiling chains.
#include <gtest/gtest.h>

#include "quorl_world/tests/mp_env.hpp"

namespace {

using mptest::Env;
namespace fx = quorl::fixtures;
using quorl::test::panic_text;

// Lines joined by their first links in the order given (each line's second
// vertex is the next line's first).
fx::CollMapLayout chain(const std::vector<std::array<float, 2>>& points, const std::vector<std::uint16_t>& kinds) {
  fx::CollMapLayout m;
  m.verts = points;
  auto n = static_cast<std::int16_t>(kinds.size());
  for (std::int16_t i = 0; i < n; ++i) {
    m.lines.push_back({static_cast<std::uint16_t>(i), static_cast<std::uint16_t>(i + 1),
                       static_cast<std::int16_t>(i - 1), static_cast<std::int16_t>(i + 1 < n ? i + 1 : -1), -1, -1,
                       kinds[static_cast<std::size_t>(i)], static_cast<std::uint16_t>(0x10 + i)});
  }
  m.ranges = {{{0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, n}}};
  m.joints = {{m.ranges, -100, -100, 100, 100, 0, static_cast<std::int16_t>(points.size())}};
  return m;
}

struct Walk {
  std::int32_t result;
  std::int32_t line = -99;
  Vec3 pos{-99, -99, -99};
  std::uint32_t flags = 0xDEAD;
  Vec3 normal{-99, -99, -99};
};

Walk walk(std::int32_t line, Vec3 start, float distance, float limit) {
  Walk w{};
  w.result = mpLib_WalkFloor(line, &start, &w.line, &w.pos, &w.flags, &w.normal, distance, limit);
  return w;
}

TEST(MpWalk, EndsOfChainsAlongTheFirstLinks) {
  Env env;
  env.load(fx::floor_chain_map());
  EXPECT_EQ(mpLib_80053394_Floor(2), 4);  // the wall after the last floor
  EXPECT_EQ(mpLib_80053394_Floor(0), 4);
  EXPECT_EQ(mpLib_80053448_Floor(2), 3);
  EXPECT_EQ(mpLib_80053394_Floor(4), -1);  // no next line
  Env env2;
  env2.load(chain({{30, 5}, {20, 5}, {10, 5}, {10, 0}}, {2, 2, 4}));
  EXPECT_EQ(mpLib_80053950_Ceiling(0), 2);
  EXPECT_EQ(mpLib_8005389C_Ceiling(1), -1);
}

TEST(MpWalk, JoinedContinuations) {
  Env env;
  // Floors 0 (0, 0)-(10, 0), 1 (10, 0)-(20, 0), and 2 (20, 0.5)-(30, 0) in
  // another joint, reached from line 1 by its second link.
  fx::CollMapLayout m = chain({{0, 0}, {10, 0}, {20, 0}, {20, 0.5f}, {30, 0}}, {1, 1, 1, 1});
  m.lines.pop_back();
  m.lines[1].next0 = -1;
  m.lines.push_back({3, 4, -1, -1, 1, -1, 1, 0});
  m.lines[1].next1 = 3;
  m.ranges[4] = {0, 4};
  m.joints[0].ranges = m.ranges;
  MapCollData* d = env.load(m);
  (void)d;
  EXPECT_EQ(mpLib_800534FC_Floor(0), 3);  // through line 1, then the joined link
  EXPECT_EQ(mpLib_800536CC_Floor(3), 1);
  EXPECT_EQ(mpLib_800534FC_Floor(3), -1);
  ScriptGame_StageLineActive.fn = [](std::int32_t l) { return l == 1 ? 0 : 1; };
  EXPECT_EQ(mpLib_800534FC_Floor(0), -1);  // the hook refuses the first link
}

TEST(MpWalk, BadLinesStopTheWalkers) {
  struct Case {
    const char* name;
    int source_line;
    std::int32_t (*walker)(std::int32_t);
  };
  const Case cases[] = {
      {"mpLib_80053394_Floor", 4252, mpLib_80053394_Floor},
      {"mpLib_80053448_Floor", 4261, mpLib_80053448_Floor},
      {"mpLib_800534FC_Floor", 4272, mpLib_800534FC_Floor},
      {"mpLib_800536CC_Floor", 4293, mpLib_800536CC_Floor},
      {"mpLib_8005389C_Ceiling", 4314, mpLib_8005389C_Ceiling},
      {"mpLib_80053950_Ceiling", 4323, mpLib_80053950_Ceiling},
      {"mpLib_80053A04_Ceiling", 4334, mpLib_80053A04_Ceiling},
      {"mpLib_80053BD4_Ceiling", 4355, mpLib_80053BD4_Ceiling},
  };
  for (const Case& c : cases) {
    Env env;
    env.load(fx::floor_chain_map());
    EXPECT_EQ(panic_text([&] { c.walker(5); }), std::string(c.name) + ": assertion failed");
    EXPECT_EQ(env.reports, fmt::format("src/quorl/mp/mplib.c:{}:not found lineID=5\n", c.source_line));
  }
}

TEST(MpWalk, WalkingAlongFloors) {
  Env env;
  env.load(chain({{0, 0}, {10, 0}, {30, 0}}, {1, 1}));
  Walk w = walk(0, {5, 0, 0}, 15, 0);
  EXPECT_EQ(w.result, 1);
  EXPECT_EQ(w.line, 1);
  EXPECT_EQ(w.pos.x, 20.0f);
  EXPECT_EQ(w.pos.y, 0.0f);
  EXPECT_EQ(w.flags, 0x11u);
  EXPECT_EQ(w.normal.y, 1.0f);
  w = walk(1, {25, 0, 0}, -20, 0);
  EXPECT_EQ(w.result, 1);
  EXPECT_EQ(w.line, 0);
  EXPECT_EQ(w.pos.x, 5.0f);
  w = walk(0, {5, 0, 0}, 40, 0);  // beyond the chain's end
  EXPECT_EQ(w.result, 0);
  EXPECT_EQ(w.line, 1);
  EXPECT_EQ(w.pos.x, 30.0f);
}

TEST(MpWalk, WallsCountAgainstTheLimit) {
  Env env;
  env.load(chain({{0, 0}, {10, 0}, {10, 6}, {30, 6}}, {1, 8, 1}));
  Walk w = walk(0, {5, 0, 0}, 15, 5);
  EXPECT_EQ(w.result, 0);
  EXPECT_EQ(w.pos.x, 10.0f);
  EXPECT_EQ(w.pos.y, 6.0f);
  EXPECT_EQ(w.line, -1);
  EXPECT_EQ(w.flags, 0xDEADu);  // not written without a floor
  w = walk(0, {5, 0, 0}, 15, 7);
  EXPECT_EQ(w.result, 1);
  EXPECT_EQ(w.pos.x, 14.0f);
  EXPECT_EQ(w.pos.y, 6.0f);
  EXPECT_EQ(w.line, 2);
}

TEST(MpWalk, ACeilingStopsTheWalk) {
  Env env;
  env.load(chain({{0, 0}, {10, 0}, {0, 1}}, {1, 2}));
  Walk w = walk(0, {5, 0, 0}, 15, 100);
  EXPECT_EQ(w.result, 0);
  EXPECT_EQ(w.line, -1);
}

TEST(MpWalk, AZeroDistanceWalksBackAndSucceedsAtOnce) {
  Env env;
  env.load(chain({{0, 0}, {10, 0}}, {1}));
  Walk w = walk(0, {5, 0, 0}, 0, 0);
  EXPECT_EQ(w.result, 1);
  EXPECT_EQ(w.pos.x, 5.0f);
  EXPECT_FLOAT_EQ(w.pos.y, 0.0001f);
  // Exactly on the first vertex: only where the 0.0001 lift vanishes in the
  // float's precision; no line before it.
  Env env2;
  env2.load(chain({{0, 4000}, {10, 4000}}, {1}));
  w = walk(0, {0, 4000, 0}, 0, 0);
  EXPECT_EQ(w.result, 0);
  EXPECT_EQ(w.pos.x, 0.0f);
}

TEST(MpWalk, ALineThatIsNotUsableOrAPositionOffTheFloorWritesNothing) {
  Env env;
  env.load(chain({{0, 0}, {10, 0}}, {1}));
  Walk w = walk(0, {15, 0, 0}, 1, 0);
  EXPECT_EQ(w.result, 0);
  EXPECT_EQ(w.line, -99);
  mpLib.line_table[0].flags |= MPLINE_HIDDEN;
  w = walk(0, {5, 0, 0}, 1, 0);
  EXPECT_EQ(w.result, 0);
  EXPECT_EQ(w.line, -99);
}

}  // namespace
