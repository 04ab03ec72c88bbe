// Joint aiming and the two-bone reach against the worked cases.
#include "quorl_modes/src/tu/lb_ik.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "quorl_modes/tests/forwarder_env.hpp"

namespace {

using namespace quorl_modes_test;

constexpr float pi = std::numbers::pi_v<float>;
float degrees(float d) { return d * pi / 180.0f; }

TEST(TwoBone, SoftReachEasesPastTenElevenths) {
  const float l1 = 1.0f, l2 = 1.2f;
  const float lim = (l1 + l2) * 10.0f / 11.0f;
  EXPECT_EQ(lb_ik::soft_reach(lim, l1, l2), lim);
  EXPECT_EQ(lb_ik::soft_reach(0.5f, l1, l2), 0.5f);
  EXPECT_NEAR(lb_ik::soft_reach(2 * lim, l1, l2), 1.1f * lim - lim / (10.0f * 1024.0f), 1e-6f);
  EXPECT_LE(lb_ik::soft_reach(100.0f, l1, l2), l1 + l2);
  EXPECT_NEAR(lb_ik::soft_reach(100.0f, l1, l2), l1 + l2, 1e-5f);
}

TEST(TwoBone, StraightKneeBendsToAtMostOneHundredSeventyDegrees) {
  EXPECT_NEAR(lb_ik::soften_knee(pi), degrees(170), 1e-6f);
  EXPECT_NEAR(lb_ik::soften_knee(degrees(175)), degrees(172.5f), 1e-5f);
  EXPECT_EQ(lb_ik::soften_knee(degrees(160)), degrees(160));
}

TEST(TwoBone, InverseSquareRoot) {
  EXPECT_NEAR(lb_ik::lb_InvSqrt(4.0f), 0.5, 1e-15);
  EXPECT_NEAR(lb_ik::lb_InvSqrt(2.0f), 1.0 / std::sqrt(2.0), 1e-15);
}

struct Turned : Forwarders {
  TKV_JObj joint{};
  Turned() {
    // A clean joint with an identity world matrix.
    joint.mtx[0] = joint.mtx[5] = joint.mtx[10] = 1.0f;
    lb_ik::TKV_JObjSetMtxDirtySub_override.fn = [](TKV_JObj* j) { j->flags |= JOBJ_MTX_DIRTY; };
    lb_ik::TKV_JObjSetupMatrixSub_override.fn = [](TKV_JObj* j) { j->flags &= ~JOBJ_MTX_DIRTY; };
  }
  ~Turned() override {
    lb_ik::TKV_JObjSetMtxDirtySub_override.fn = nullptr;
    lb_ik::TKV_JObjSetupMatrixSub_override.fn = nullptr;
  }
};

TEST_F(Turned, EulerJointTurnsByTheClampedAngle) {
  struct Case {
    Vec3 direction;
    float max, min, want;
  };
  const Case cases[] = {
      {{-1, 1, 0}, 1.0f, 1.0f, std::atan2(1.0f, 1.0f)},
      {{-1, 0.01f, 0}, 0.5f, 1.0f, 0.5f},
      {{1, 0.01f, 0}, 1.0f, 0.25f, -0.25f},
  };
  for (const Case& c : cases) {
    joint.rotate.z = 0.125f;
    lb_ik::lb_JObjTurnToward(&joint, c.direction, c.max, c.min);
    EXPECT_NEAR(joint.rotate.z, 0.125f + c.want, 1e-6f);
    EXPECT_EQ(joint.flags & JOBJ_MTX_DIRTY, 0u);  // marked, then brought up to date
  }
}

TEST_F(Turned, NothingToTurnToward) {
  joint.rotate.z = 0.5f;
  lb_ik::lb_JObjTurnToward(&joint, {0, 0, 0}, 1, 1);
  EXPECT_EQ(joint.rotate.z, 0.5f);
  joint.mtx[2] = joint.mtx[6] = joint.mtx[10] = 0.0f;
  lb_ik::lb_JObjTurnToward(&joint, {1, 1, 0}, 1, 1);
  EXPECT_EQ(joint.rotate.z, 0.5f);
}

TEST_F(Forwarders, TwoBoneSolveTurnsRootAndMiddle) {
  struct Turn {
    TKV_JObj* joint;
    Vec3 axis;
    float angle;
  };
  static std::vector<Turn> turns;
  turns.clear();
  lb_ik::lb_JObjRotateAboutAxis_override.fn = [](TKV_JObj* j, Vec3 axis, float angle) {
    turns.push_back({j, axis, angle});
  };
  TKV_JObj root{}, middle{};
  middle.mtx[0] = middle.mtx[5] = middle.mtx[10] = 1.0f;
  lb_ik::TwoBoneChain chain{&root, &middle, {0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {2, 0, 0}, {1, 1, 0}, 0, 0};
  lb_ik::lb_SolveTwoBoneIK(&chain);
  lb_ik::lb_JObjRotateAboutAxis_override.fn = nullptr;
  EXPECT_EQ(chain.l1, 1.0f);
  EXPECT_EQ(chain.l2, 1.0f);
  ASSERT_EQ(turns.size(), 2u);
  EXPECT_EQ(turns[0].joint, &root);
  EXPECT_NEAR(turns[0].axis.z, 1.0f, 1e-6f);
  EXPECT_NEAR(turns[0].angle, 0.0f, 1e-6f);
  EXPECT_EQ(turns[1].joint, &middle);
  EXPECT_NEAR(turns[1].angle, -pi / 2, 1e-6f);
}

TEST_F(Forwarders, LibraryCallsGoByNameWithoutSlots) {
  TKV_JObj j{};
  j.flags = JOBJ_MTX_DIRTY;
  EXPECT_EQ(stop_text([&] {
              lb_ik::lb_JObjTurnToward(&j, {1, 1, 0}, 1, 1);
            }),
            "TODO: TKV_JObjSetupMatrixSub is not ported");
}

}  // namespace
