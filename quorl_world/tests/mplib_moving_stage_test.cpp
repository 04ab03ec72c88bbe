// The map as a stage drives it: a platform joint follows a model joint that
// the test moves and rotates; objects on and near it see the move through
// the line speed and the motion-compensated tests. And the stops and
// tolerated answers of the hooks that are installed at boot.
#include <gtest/gtest.h>

#include "quorl_core/src/link/switches.hpp"
#include "quorl_world/tests/mp_env.hpp"

namespace {

using mptest::Env;
namespace fx = quorl::fixtures;
using quorl::test::panic_text;

struct Platform {
  Env env;
  TKV_JObj model{};
  Platform() {
    env.load(fx::two_joint_map());
    mpLib.joint_table[1].jobj = &model;
    place(0, 0);
    mpLib_80055E9C(1);
  }
  void place(float tx, float ty) {
    float m[12] = {1, 0, 0, tx, 0, 1, 0, ty, 0, 0, 1, 0};
    std::copy(m, m + 12, model.mtx);
  }
};

TEST(MpMovingStage, AnObjectOnARisingPlatformIsCarriedAndCaught) {
  Platform p;
  // The platform (-10, 20)-(10, 20) rises by 1.5 in one update.
  p.place(0, 1.5f);
  mpLib_80055E9C(1);
  Vec3 feet{4, 20, 0};
  Vec3 speed{};
  ASSERT_TRUE(mpGetSpeed(1, &feet, &speed));
  EXPECT_EQ(speed.x, 0.0f);
  EXPECT_EQ(speed.y, 1.5f);
  // The object fell a little from where it stood: the plain test misses the
  // platform that rose past it; the motion-compensated test finds it, behind.
  Vec3 hit{};
  std::int32_t line = -1;
  EXPECT_EQ(mpCheckFloor(4, 20, 4, 19.5f, 0, &hit, &line, nullptr, nullptr, -1, -1, 1, nullptr, nullptr), 0);
  ASSERT_EQ(mpCheckFloorRemap(4, 20, 4, 19.5f, 0, &hit, &line, nullptr, nullptr, -1, -1, 1, nullptr, nullptr), 1);
  EXPECT_EQ(line, 1);
  EXPECT_EQ(hit.x, 4.0f);
  EXPECT_EQ(hit.y, 21.5f);
  // The floor of joint 0 never moved: plain and compensated tests agree.
  ASSERT_EQ(mpCheckFloorRemap(4, 5, 4, -5, 0, &hit, &line, nullptr, nullptr, -1, 1, -1, nullptr, nullptr), 1);
  EXPECT_EQ(line, 0);
  EXPECT_EQ(hit.y, 0.0f);
}

TEST(MpMovingStage, ASlidingPlatformCarriesSideways) {
  Platform p;
  p.place(-3, 0);
  mpLib_80055E9C(1);
  Vec3 feet{0, 20, 0};
  Vec3 speed{};
  ASSERT_TRUE(mpGetSpeed(1, &feet, &speed));
  EXPECT_EQ(speed.x, -3.0f);
  EXPECT_EQ(speed.y, 0.0f);
  p.place(-3, 0);
  mpLib_80055E9C(1);
  ASSERT_TRUE(mpGetSpeed(1, &feet, &speed));
  EXPECT_EQ(speed.x, 0.0f);
}

TEST(MpMovingStage, EmptyBootHooksStopWithTheirNames) {
  Env env;
  env.load(fx::flat_room_map());
  ScriptGame_StageJointActive.fn = nullptr;
  EXPECT_EQ(panic_text(
                [] { mpCheckFloor(0, 1, 0, -1, 0, nullptr, nullptr, nullptr, nullptr, -1, -1, -1, nullptr, nullptr); }),
            "TODO: ScriptGame_StageJointActive is not ported");
  ScriptGame_StageLineActive.fn = nullptr;
  EXPECT_EQ(panic_text([] { mpLineGetNext(0); }), "TODO: ScriptGame_StageLineActive is not ported");
}

TEST(MpMovingStage, UnderTheLenientSwitchesEmptyHooksLeaveJointsAndLinesOut) {
  Env env;
  env.load(fx::floor_chain_map());
  ScriptGame_StageJointActive.fn = nullptr;
  ScriptGame_StageLineActive.fn = nullptr;
  quorl::link::StubSwitchScope boot(quorl::link::StubSwitch::boot, true);
  quorl::link::StubSwitchScope render(quorl::link::StubSwitch::render, true);
  EXPECT_EQ(mpCheckFloor(5, 1, 5, -1, 0, nullptr, nullptr, nullptr, nullptr, -1, -1, -1, nullptr, nullptr), 0);
  EXPECT_EQ(mpLib.check_depth, 0);
  EXPECT_EQ(mpLineGetNext(0), -1);
  EXPECT_FALSE(mpLib_80054ED8(0));
  mpLineEnds e = mpLineGetExtendedEnds(1);  // neighbours count as not joined
  EXPECT_EQ(e.x0, 10.0f);
  EXPECT_EQ(e.x1, 20.0f);
}

}  // namespace
