#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <deque>

#include "quorl_runtime/src/jobj_store.hpp"
#include "quorl_runtime/src/tu/robj.hpp"
#include "tests/support/panic_text.hpp"

namespace quorl_runtime_test {
namespace {

using quorl::test::panic_text;
using quorl_runtime::jobj_store::Index;
using quorl_runtime::jobj_store::JObjStore;
using quorl_runtime::jobj_store::Record;

// A chain in a store: first joint 0, second joint 1, effector 2, target 3,
// pole 4 (records only; the joints stand for their identity).
struct Chain {
  std::deque<TKV_JObj> joints;
  std::deque<TKV_RObj> robjs;
  JObjStore store;

  Chain(float a, float b, Vec3 target, bool pole = true) {
    for (int i = 0; i < 5; ++i) {
      joints.emplace_back();
      store.joints.push_back(&joints.back());
      Record r{};
      r.scale = Vec3{1.0f, 1.0f, 1.0f};
      float m[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
      std::copy(m, m + 12, r.mtx);
      store.records.push_back(r);
    }
    kind(0, 1);
    kind(1, 2);
    kind(2, 3);
    store.records[0].child = 1;
    store.records[1].parent = 0;
    store.records[1].child = 2;
    store.records[2].parent = 1;
    place(3, target);
    place(4, Vec3{0.0f, 1.0f, 0.0f});
    hint(0, a, 0.0f, 0xC0000000);
    hint(1, b, 0.0f, 0xC0000000);
    ref(2, 0x90000001, 3);
    if (pole) ref(0, 0x90000003, 4);
  }
  void kind(Index i, std::uint32_t k) { store.records[i].flags = k << JOBJ_TYPE_SHIFT; }
  void place(Index i, Vec3 p) {
    store.records[i].mtx[3] = p.x;
    store.records[i].mtx[7] = p.y;
    store.records[i].mtx[11] = p.z;
  }
  TKV_RObj* hint(Index i, float length, float twist, std::uint32_t flags) {
    TKV_RObj& r = robjs.emplace_back();
    r.flags = flags;
    r.u.bone_length = length;
    r.u1.rotate_x = twist;
    store.records[i].robjs.push_back(&r);
    return &r;
  }
  void ref(Index i, std::uint32_t flags, Index target) {
    TKV_RObj& r = robjs.emplace_back();
    r.flags = flags;
    r.u.jobj = &joints[target];
    store.records[i].robjs.push_back(&r);
  }
  void limit(Index i, std::uint32_t flags, float v) {
    TKV_RObj& r = robjs.emplace_back();
    r.flags = flags;
    r.u.limit = std::bit_cast<std::uint32_t>(v);
    store.records[i].robjs.push_back(&r);
  }
  const float* mtx(Index i) const { return store.records[i].mtx; }
};

std::array<std::uint32_t, 12> bits(const float* m) {
  std::array<std::uint32_t, 12> out{};
  for (int e = 0; e < 12; ++e) out[e] = std::bit_cast<std::uint32_t>(m[e]);
  return out;
}

void expect_near(const float* m, std::array<float, 12> want) {
  for (int e = 0; e < 12; ++e) EXPECT_NEAR(m[e], want[e], 1e-5) << e;
}

TEST(JObjIK, ChainBendsTowardsThePole) {
  Chain c(3.0f, 4.0f, Vec3{5.0f, 0.0f, 0.0f});
  resolveIKJoint1(c.store, 0);
  EXPECT_EQ(c.store.records[2].translate.x, 5.0f);  // the target goes to the effector
  expect_near(c.mtx(0), {0.6f, -0.8f, 0, 0, 0.8f, 0.6f, 0, 0, 0, 0, 1, 0});
  resolveIKJoint2(c.store, 1);
  expect_near(c.mtx(1), {0.8f, 0.6f, 0, 1.8f, -0.6f, 0.8f, 0, 2.4f, 0, 0, 1, 0});
}

TEST(JObjIK, ChainVectorBitForBit) {
  Chain c(3.0f, 4.0f, Vec3{5.0f, 0.0f, 0.0f});
  resolveIKJoint1(c.store, 0);
  // x = (0.6, 0.80000007, 0), y = (-0.80000007, 0.6, -0), z = (-0, -0, 1):
  // the last bit of 0.8 comes from the 1e-10 terms of the normalisations.
  EXPECT_EQ(bits(c.mtx(0)), (std::array<std::uint32_t, 12>{0x3F19999A, 0xBF4CCCCE, 0x80000000, 0, 0x3F4CCCCE,
                                                           0x3F19999A, 0x80000000, 0, 0, 0x80000000, 0x3F800000, 0}));
}

TEST(JObjIK, FlipBitBendsToTheOtherSide) {
  Chain c(3.0f, 4.0f, Vec3{5.0f, 0.0f, 0.0f});
  c.store.records[1].robjs[0]->flags |= 0x4;
  resolveIKJoint1(c.store, 0);
  expect_near(c.mtx(0), {0.6f, 0.8f, 0, 0, -0.8f, 0.6f, 0, 0, 0, 0, 1, 0});
}

TEST(JObjIK, TwistTurnsTheBendPlaneAboutTheBaseTargetAxis) {
  Chain c(3.0f, 4.0f, Vec3{5.0f, 0.0f, 0.0f});
  c.store.records[0].robjs[0]->u1.rotate_x = 1.5707964f;  // the pole turns from +y to +z
  resolveIKJoint1(c.store, 0);
  expect_near(c.mtx(0), {0.6f, -0.8f, 0, 0, 0, 0, -1, 0, 0.8f, 0.6f, 0, 0});
}

TEST(JObjIK, FarTargetStraightensAndATargetAtTheBaseCollapses) {
  Chain far(3.0f, 4.0f, Vec3{10.0f, 0.0f, 0.0f});
  resolveIKJoint1(far.store, 0);
  expect_near(far.mtx(0), {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0});
  Chain at_base(3.0f, 4.0f, Vec3{0.0f, 0.0f, 0.0f});
  at_base.store.records[0].mtx[3] = 7.0f;
  resolveIKJoint1(at_base.store, 0);
  expect_near(at_base.mtx(0), {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
}

TEST(JObjIK, SecondJointLimitBendsToTheLowerLimit) {
  Chain c(1.0f, 2.0f, Vec3{1.0f + 2.0f * std::cos(0.2f), 2.0f * std::sin(0.2f), 0.0f});
  c.store.records[2].translate = Vec3{1.0f + 2.0f * std::cos(0.2f), 2.0f * std::sin(0.2f), 0.0f};
  c.store.records[1].robjs[0]->flags |= 0x4;  // measured angles stay positive
  c.limit(1, 0xA0000005, 0.5f);
  resolveIKJoint2(c.store, 1);
  EXPECT_NEAR(c.mtx(1)[0], std::cos(0.5f), 1e-5);
  EXPECT_NEAR(c.mtx(1)[4], std::sin(0.5f), 1e-5);
  EXPECT_NEAR(c.mtx(1)[3], 1.0f, 1e-6);  // the elbow
}

TEST(JObjIK, MissingPartsStopAsWorded) {
  {
    Chain c(3.0f, 4.0f, Vec3{5.0f, 0.0f, 0.0f});
    c.store.records[0].robjs.erase(c.store.records[0].robjs.begin());
    EXPECT_EQ(panic_text([&] { resolveIKJoint1(c.store, 0); }), "TKV_ASSERT(0x853, robj)");
    EXPECT_EQ(panic_text([&] { resolveIKJoint2(c.store, 1); }), "TKV_ASSERT(0x8FC, robj)");
  }
  {
    Chain c(3.0f, 4.0f, Vec3{5.0f, 0.0f, 0.0f});
    c.store.records[1].robjs.clear();
    EXPECT_EQ(panic_text([&] { resolveIKJoint1(c.store, 0); }), "TKV_ASSERT(0x85E, robj)");
    c.limit(1, 0xA0000006, 0.5f);
    EXPECT_EQ(panic_text([&] { resolveIKJoint2(c.store, 1); }), "TKV_ASSERT(0x91E, robj)");
  }
  {
    Chain c(3.0f, 4.0f, Vec3{5.0f, 0.0f, 0.0f});
    c.kind(2, 0);
    EXPECT_EQ(panic_text([&] { resolveIKJoint1(c.store, 0); }), "TKV_ASSERT(2084, eff)");
    EXPECT_EQ(panic_text([&] { resolveIKJoint2(c.store, 1); }), "TKV_ASSERT(2084, eff)");
  }
  {
    Chain c(3.0f, 4.0f, Vec3{5.0f, 0.0f, 0.0f});
    c.store.records[2].robjs.clear();  // no target: the ordinary matrices stay
    resolveIKJoint1(c.store, 0);
    resolveIKJoint2(c.store, 1);
    expect_near(c.mtx(0), {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0});
  }
}

}  // namespace
}  // namespace quorl_runtime_test
