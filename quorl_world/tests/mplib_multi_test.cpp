// The segment test over several line kinds.
#include <gtest/gtest.h>

#include "quorl_world/tests/mp_env.hpp"

namespace {

using mptest::Env;
using mptest::lines_map;
namespace fx = quorl::fixtures;

struct Result {
  std::int32_t found;
  Vec3 pos{-99, -99, -99};
  std::int32_t line = -99;
  std::uint32_t flags = 0xDEAD;
  Vec3 normal{-99, -99, -99};
};

Result multiple(float x0, float y0, float x1, float y1, std::uint32_t mask) {
  Result r{};
  r.found = mpCheckMultiple(x0, y0, x1, y1, &r.pos, &r.line, &r.flags, &r.normal, mask, -1, -1);
  return r;
}

TEST(MpMultiple, TheNearestKindWins) {
  Env env;
  // A ceiling 2 above and a left wall 1 to the right of (0, 0).
  env.load(lines_map({{2, 10, 2, -10, 2, 0x22}, {8, 1, -10, 1, 10, 0x88}}));
  Result r = multiple(0, 0, 4, 4, 0x6);
  ASSERT_EQ(r.found, 1);
  EXPECT_EQ(r.line, 1);
  EXPECT_EQ(r.flags, 0x88u);
  EXPECT_EQ(r.pos.x, 1.0f);
  EXPECT_EQ(r.pos.y, 1.0f);
  EXPECT_EQ(r.normal.x, -1.0f);
  EXPECT_EQ(multiple(0, 0, 4, 4, 0x2).line, 0);
  EXPECT_EQ(mpLib.check_depth, 0);
}

TEST(MpMultiple, TiesKeepTheEarlierKind) {
  Env env;
  // A floor and a left wall both crossed at (1, -1).
  env.load(lines_map({{8, 1, -10, 1, 10}, {1, -10, -1, 10, -1}}));
  Result r = multiple(0, 0, 2, -2, 0xF);
  ASSERT_EQ(r.found, 1);
  EXPECT_EQ(r.line, 1);
}

TEST(MpMultiple, NoKindOrOnlyTheRemapBitRunsNoTest) {
  Env env;
  env.load(fx::flat_room_map());
  Result r = multiple(0, 10, 0, -10, 0x10);
  EXPECT_EQ(r.found, 0);
  EXPECT_EQ(r.line, -99);
  EXPECT_EQ(multiple(0, 10, 0, -10, 0).found, 0);
  EXPECT_EQ(multiple(0, 10, 0, -10, 0x11).line, 0);
}

TEST(MpMultiple, CheckAllMatchesMask15DespiteItsArgumentOrder) {
  Env env;
  env.load(fx::flat_room_map());
  const float segs[][4] = {{0, 10, 0, -10}, {0, 10, 60, 10}, {0, 10, -60, 10}, {0, 10, 0, 50}, {0, 10, 1, 11}};
  for (const auto& s : segs) {
    Result a = multiple(s[0], s[1], s[2], s[3], 15);
    Result b{};
    b.found = mpCheckAll(&b.pos, &b.line, &b.flags, &b.normal, -1, -1, s[0], s[1], s[2], s[3]);
    EXPECT_EQ(a.found, b.found);
    EXPECT_EQ(a.line, b.line);
    EXPECT_EQ(a.pos.x, b.pos.x);
    EXPECT_EQ(a.pos.y, b.pos.y);
    Result c{};
    c.found = mpCheckAllRemap(&c.pos, &c.line, &c.flags, &c.normal, -1, -1, s[0], s[1], s[2], s[3]);
    EXPECT_EQ(a.line, c.line);  // a still stage: the same hits
  }
}

TEST(MpMultiple, AHitBehindTheStartCompetesByItsPlainDistance) {
  Env env;
  // A floor of a moving joint that rose from 0 to 1 and a left wall 0.3 to
  // the right of the start.
  env.load(lines_map({{1, 0, 0, 10, 0}, {8, 5.3f, -5, 5.3f, 5}}));
  mpLib.joint_table[0].flags |= MPJOINT_MOVED;
  CollVtx* v = mpLib.vtx_table;
  v[0].pos = {0, 1};
  v[1].pos = {10, 1};
  Result r = multiple(5, 0.5f, 6, 0.4f, 31);
  ASSERT_EQ(r.found, 1);
  EXPECT_EQ(r.line, 1);  // the wall at distance 0.3 beats the floor at 0.5 behind
  r = multiple(5, 0.5f, 6, 0.4f, 0x11);
  EXPECT_EQ(r.line, 0);
}

}  // namespace
