// Forwarders with a little logic of their own: the list walks and the joint
// component accessors.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "quorl_link_abi/src/oracle.hpp"
#include "quorl_modes/src/tu/ext_hook_bodies.hpp"
#include "quorl_modes/tests/forwarder_env.hpp"

namespace {

using quorl_link_abi::Resolver;
using namespace quorl_modes_test;

// Three lists: 0 holds a, b; 1 is empty; 2 holds c.
struct Lists : Forwarders {
  GObj a{}, b{}, c{};
  GObj* heads[3] = {&a, nullptr, &c};
  GObj** saved_heads = TKV_GObjLib.plink_head;
  std::uint8_t saved_max = TKV_GObjLibInitData.p_link_max;

  Lists() {
    a.next = &b;
    TKV_GObjLib.plink_head = heads;
    TKV_GObjLibInitData.p_link_max = 2;
  }
  ~Lists() override {
    TKV_GObjLib.plink_head = saved_heads;
    TKV_GObjLibInitData.p_link_max = saved_max;
    ext_hook::lists::TKV_GObjFree_override.fn = nullptr;
  }
  std::vector<std::uint64_t> addresses(std::initializer_list<GObj*> objects) {
    std::vector<std::uint64_t> out;
    for (GObj* g : objects) out.push_back(reinterpret_cast<std::uintptr_t>(g));
    return out;
  }
  std::vector<std::uint64_t> freed() {
    std::vector<std::uint64_t> out;
    for (const Call& call : calls()) out.push_back(call.words.at(0));
    return out;
  }
};

struct ListCase {
  const char* what;
  void (*call)();
  std::vector<int> freed;  // 0 a, 1 b, 2 c
};

TEST_F(Lists, FreeingWalksTheListsInOrder) {
  const ListCase table[] = {
      {"one list", [] { ext_hook::lists::mn_FreeGObjList(0); }, {0, 1}},
      {"low 8 bits select", [] { ext_hook::lists::mn_FreeGObjList(0x302); }, {2}},
      {"empty list", [] { ext_hook::lists::mn_FreeGObjList(1); }, {}},
      {"past the last list", [] { ext_hook::lists::mn_FreeGObjList(7); }, {}},
      {"first to last", [] { ext_hook::lists::mn_FreeGObjLists(0, 2); }, {0, 1, 2}},
      {"last before first", [] { ext_hook::lists::mn_FreeGObjLists(2, 1); }, {}},
      {"offered, not handled", [] { ext_hook::lists::mn_8022F138(1, 2); }, {2}},
      {"offered copy of one list", [] { ext_hook::lists::mn_8022F0F0(0); }, {0, 1}},
  };
  quorl_link_abi::set_resolver(Resolver::primary, resolver<0>);
  quorl_link_abi::set_resolver(Resolver::fallback, resolver<1>);
  for (const ListCase& row : table) {
    SCOPED_TRACE(row.what);
    calls().clear();
    row.call();
    std::vector<std::uint64_t> want;
    GObj* objects[] = {&a, &b, &c};
    for (int i : row.freed) want.push_back(reinterpret_cast<std::uintptr_t>(objects[i]));
    EXPECT_EQ(freed(), want);
    for (const Call& call : calls()) {
      EXPECT_EQ(call.name, "TKV_GObjFree");
      EXPECT_EQ(call.via, "fallback");
    }
  }
}

TEST_F(Lists, TheSuccessorIsReadBeforeTheObjectGoes) {
  static std::vector<GObj*> seen;
  seen.clear();
  // The free unlinks the object, as the real one does.
  ext_hook::lists::TKV_GObjFree_override.fn = [](GObj* g) {
    seen.push_back(g);
    g->next = nullptr;
  };
  ext_hook::lists::mn_FreeGObjLists(0, 0);
  EXPECT_EQ(seen, (std::vector<GObj*>{&a, &b}));
  EXPECT_TRUE(calls().empty());
}

TEST_F(Lists, OracleTakesTheOfferedFreeing) {
  quorl_link_abi::oracle::install({});
  ext_hook::lists::mn_8022F0F0(0);
  ext_hook::lists::mn_8022F138(0, 2);
  std::optional<quorl_link_abi::OracleState> seen = quorl_link_abi::oracle::remove();
  ASSERT_TRUE(seen.has_value());
  EXPECT_EQ(seen->call_count, 2u);
  EXPECT_TRUE(calls().empty());
  // Without a resolver the free stops naming the callee.
  EXPECT_EQ(stop_text([] { ext_hook::lists::mn_FreeGObjList(2); }), "TODO: TKV_GObjFree is not ported");
}

TEST_F(Lists, StampingCallsThePhaseFunctionByName) {
  quorl_link_abi::set_resolver(Resolver::fallback, resolver<1>);
  ext_hook::lists::mn_StampGObjLists(1, 2);
  ASSERT_EQ(calls().size(), 1u);
  EXPECT_EQ(calls()[0].name, "TKV_GObj_80390CD4");
  EXPECT_EQ(calls()[0].words, addresses({&c}));
}

struct JointCase {
  const char* what;
  void (*set)(TKV_JObj*, float);
  std::uint32_t line;
  float (*get)(const TKV_JObj&);
};

const JointCase joint_cases[] = {
    {"scale x", ext_hook::joints::TKV_JObjSetScaleX, 411, [](const TKV_JObj& j) { return j.scale.x; }},
    {"scale y", ext_hook::joints::TKV_JObjSetScaleY, 429, [](const TKV_JObj& j) { return j.scale.y; }},
    {"scale z", ext_hook::joints::TKV_JObjSetScaleZ, 447, [](const TKV_JObj& j) { return j.scale.z; }},
    {"translate x", ext_hook::joints::TKV_JObjSetTranslateX, 522, [](const TKV_JObj& j) { return j.translate.x; }},
    {"translate y", ext_hook::joints::TKV_JObjSetTranslateY, 540, [](const TKV_JObj& j) { return j.translate.y; }},
    {"translate z", ext_hook::joints::TKV_JObjSetTranslateZ, 558, [](const TKV_JObj& j) { return j.translate.z; }},
};

TEST_F(Forwarders, JointSettersStoreAndMarkDirty) {
  for (const JointCase& c : joint_cases) {
    SCOPED_TRACE(c.what);
    TKV_JObj joint{};
    c.set(&joint, 2.5f);
    EXPECT_EQ(c.get(joint), 2.5f);
    EXPECT_EQ(joint.flags & JOBJ_MTX_DIRTY, JOBJ_MTX_DIRTY);
    // A joint that keeps its own matrix is not marked.
    TKV_JObj own{};
    own.flags = JOBJ_MTX_INDEP_SRT;
    c.set(&own, -1.0f);
    EXPECT_EQ(c.get(own), -1.0f);
    EXPECT_EQ(own.flags, JOBJ_MTX_INDEP_SRT);
    // An oracle that takes the dirty marking leaves the flags alone.
    TKV_JObj offered{};
    quorl_link_abi::oracle::install({});
    c.set(&offered, 3.0f);
    std::optional<quorl_link_abi::OracleState> seen = quorl_link_abi::oracle::remove();
    EXPECT_EQ(seen->call_count, 1u);
    EXPECT_EQ(c.get(offered), 3.0f);
    EXPECT_EQ(offered.flags, 0u);
    // A null joint asserts with its header line.
    calls().clear();
    EXPECT_EQ(stop_text([&] { c.set(nullptr, 1.0f); }), "TODO: __assert is not ported");
    quorl_link_abi::set_resolver(Resolver::fallback, resolver<1>);
    c.set(nullptr, 1.0f);
    quorl_link_abi::set_resolver(Resolver::fallback, nullptr);
    ASSERT_EQ(calls().size(), 1u);
    EXPECT_EQ(calls()[0].name, "__assert");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(calls()[0].words[0])), "jobj.h");
    EXPECT_EQ(calls()[0].words[1], c.line);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(calls()[0].words[2])), "jobj");
  }
}

TEST_F(Forwarders, JointGettersReadTheComponent) {
  TKV_JObj joint{};
  joint.scale.x = 4.0f;
  joint.scale.y = 5.0f;
  EXPECT_EQ(ext_hook::joints::TKV_JObjGetScaleX(&joint), 4.0f);
  EXPECT_EQ(ext_hook::joints::TKV_JObjGetScaleY(&joint), 5.0f);
  quorl_link_abi::set_resolver(Resolver::fallback, resolver<1>);
  EXPECT_EQ(ext_hook::joints::TKV_JObjGetScaleY(nullptr), 0.0f);
  EXPECT_EQ(calls().at(0).words[1], 469u);
}

TEST_F(Forwarders, SharedCallByNameGoesToTheFallbackOnly) {
  const std::uint64_t words[2] = {7, 8};
  EXPECT_EQ(stop_text([&] { ext_hook::call("mn_Thing", 8, words, 2); }), "TODO: mn_Thing is not ported");
  quorl_link_abi::set_resolver(Resolver::primary, resolver<0>);
  quorl_link_abi::set_resolver(Resolver::fallback, resolver<1>);
  answer = 99;
  EXPECT_EQ(ext_hook::call("mn_Thing", 8, words, 2), 99u);
  EXPECT_EQ(calls()[0].via, "fallback");
  EXPECT_EQ(calls()[0].words, (std::vector<std::uint64_t>{7, 8}));
}

}  // namespace
