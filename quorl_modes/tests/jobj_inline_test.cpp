// The mode layer's copies of the joint accessors: stores, preconditions and
// the dirty marking by name.
#include "quorl_modes/src/tu/jobj_inline.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "quorl_link_abi/src/oracle.hpp"
#include "quorl_modes/tests/forwarder_env.hpp"

namespace {

using quorl_link_abi::Resolver;
using namespace quorl_modes_test;

struct SetterCase {
  const char* what;
  void (*set)(TKV_JObj*, float);
  std::uint32_t null_line;
  float (*get)(const TKV_JObj&);
};

const SetterCase setters[] = {
    {"scale x", jobj_inline::TKV_JObjSetScaleX, 402, [](const TKV_JObj& j) { return j.scale.x; }},
    {"scale y", jobj_inline::TKV_JObjSetScaleY, 420, [](const TKV_JObj& j) { return j.scale.y; }},
    {"scale z", jobj_inline::TKV_JObjSetScaleZ, 438, [](const TKV_JObj& j) { return j.scale.z; }},
    {"translate x", jobj_inline::TKV_JObjSetTranslateX, 513, [](const TKV_JObj& j) { return j.translate.x; }},
    {"translate y", jobj_inline::TKV_JObjSetTranslateY, 531, [](const TKV_JObj& j) { return j.translate.y; }},
    {"translate z", jobj_inline::TKV_JObjSetTranslateZ, 549, [](const TKV_JObj& j) { return j.translate.z; }},
};

TEST_F(Forwarders, SettersStoreThenMarkByName) {
  quorl_link_abi::set_resolver(Resolver::fallback, resolver<1>);
  for (const SetterCase& c : setters) {
    SCOPED_TRACE(c.what);
    struct Flags {
      std::uint32_t flags;
      bool marked;
    };
    for (Flags f : {Flags{0, true}, Flags{0x40, false}, Flags{0x800040, true}, Flags{0x2000000, false}}) {
      calls().clear();
      TKV_JObj j{};
      j.flags = f.flags;
      c.set(&j, 2.0f);
      EXPECT_EQ(c.get(j), 2.0f);
      ASSERT_EQ(calls().size(), f.marked ? 1u : 0u) << f.flags;
      if (f.marked) {
        EXPECT_EQ(calls()[0].name, "TKV_JObjSetMtxDirtySub");
        EXPECT_EQ(calls()[0].words, std::vector<std::uint64_t>{reinterpret_cast<std::uintptr_t>(&j)});
      }
    }
    // A null joint reports its line and writes nothing.
    calls().clear();
    c.set(nullptr, 1.0f);
    ASSERT_EQ(calls().size(), 1u);
    EXPECT_EQ(calls()[0].name, "__assert");
    EXPECT_EQ(calls()[0].words[1], c.null_line);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(calls()[0].words[2])), "jobj");
  }
}

TEST_F(Forwarders, CleanJointWithoutResolverStopsAfterTheStore) {
  TKV_JObj j{};
  EXPECT_EQ(stop_text([&] { jobj_inline::TKV_JObjSetScaleY(&j, 3.0f); }), "TODO: TKV_JObjSetMtxDirtySub is not ported");
  EXPECT_EQ(j.scale.y, 3.0f);
  EXPECT_EQ(stop_text([] { jobj_inline::TKV_JObjSetScaleY(nullptr, 3.0f); }), "TODO: __assert is not ported");
}

TEST_F(Forwarders, VectorAccessorsCheckTheirPointers) {
  quorl_link_abi::set_resolver(Resolver::fallback, resolver<1>);
  TKV_JObj j{};
  j.flags = 0x40;
  const Vec3 v{1, 2, 3};
  jobj_inline::TKV_JObjSetTranslate(&j, &v);
  EXPECT_EQ(j.translate.z, 3.0f);
  Vec3 out{};
  jobj_inline::TKV_JObjGetTranslation(&j, &out);
  EXPECT_EQ(out.y, 2.0f);
  EXPECT_TRUE(calls().empty());
  jobj_inline::TKV_JObjSetTranslate(&j, nullptr);
  jobj_inline::TKV_JObjGetTranslation(&j, nullptr);
  jobj_inline::TKV_JObjGetTranslation(nullptr, &out);
  ASSERT_EQ(calls().size(), 3u);
  EXPECT_EQ(calls()[0].words[1], 482u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(calls()[0].words[2])), "translate");
  EXPECT_EQ(calls()[1].words[1], 568u);
  EXPECT_EQ(calls()[2].words[1], 567u);
}

TEST_F(Forwarders, RotationSetterRefusesQuaternionJoints) {
  quorl_link_abi::set_resolver(Resolver::fallback, resolver<1>);
  TKV_JObj q{};
  q.flags = JOBJ_USE_QUATERNION;
  q.rotate.y = 0.5f;
  jobj_inline::TKV_JObjSetRotationY(&q, 1.0f);
  EXPECT_EQ(q.rotate.y, 0.5f);
  ASSERT_EQ(calls().size(), 1u);
  EXPECT_EQ(calls()[0].words[1], 328u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(calls()[0].words[2])), "!(jobj->flags & JOBJ_USE_QUATERNION)");
  // A Euler joint: stored and marked natively, nothing by name.
  calls().clear();
  TKV_JObj e{};
  jobj_inline::TKV_JObjSetRotationY(&e, 1.0f);
  EXPECT_EQ(e.rotate.y, 1.0f);
  EXPECT_EQ(e.flags & JOBJ_MTX_DIRTY, JOBJ_MTX_DIRTY);
  EXPECT_TRUE(calls().empty());
  // The oracle may take the marking.
  TKV_JObj o{};
  quorl_link_abi::oracle::install({});
  jobj_inline::TKV_JObjSetRotationY(&o, 1.0f);
  EXPECT_EQ(quorl_link_abi::oracle::remove()->call_count, 1u);
  EXPECT_EQ(o.flags, 0u);
}

}  // namespace
