// The runtime's start-up of its object pools, and the vector pool.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "quorl_runtime/src/imports.hpp"
#include "quorl_runtime/src/tu/aobj.hpp"
#include "quorl_runtime/src/tu/displayfunc_native.hpp"
#include "quorl_runtime/src/tu/objalloc.hpp"
#include "quorl_runtime/src/tu/objpools.hpp"
#include "quorl_runtime/tests/gobj_env.hpp"
#include "tests/support/panic_text.hpp"

namespace {

namespace gen = quorl_types::gen;
using quorl::test::panic_text;
using quorl_runtime_test::PoolEnv;

std::vector<TKV_ObjAllocData*> pool_list() {
  std::vector<TKV_ObjAllocData*> out;
  for (TKV_ObjAllocData* p = TKV_ObjAllocList; p != nullptr; p = p->next) out.push_back(p);
  return out;
}

TEST(TKV_ObjInit, SetsUpEveryPoolOfTheRuntimeAndForgetsTheirUse) {
  PoolEnv env;
  ASSERT_EQ(env.saved_obj_init, &TKV_ObjInitPools);
  TKV_ObjInit.fn = env.saved_obj_init;  // the runtime's own start-up
  TKV_ObjInit();
  for (TKV_ObjAllocData* p : {TKV_VecGetAllocData(), displayfunc::TKV_ZListGetAllocData(), TKV_RObjGetAllocData()}) {
    ASSERT_NE(TKV_ObjAlloc(p), nullptr);
  }
  TKV_ObjInit();
  struct Row {
    const char* name;
    TKV_ObjAllocData* pool;
    std::uint32_t size;
  } rows[] = {
      {"slist", TKV_SListGetAllocData(), 16},
      {"dlist", TKV_DListGetAllocData(), 24},
      {"aobj", TKV_AObjGetAllocData(), sizeof(TKV_AObj)},
      {"fobj", TKV_FObjGetAllocData(), 64},
      {"id", TKV_IDGetAllocData(), 24},
      {"vec", TKV_VecGetAllocData(), 12},
      {"mtx", TKV_MtxGetAllocData(), 48},
      {"robj", TKV_RObjGetAllocData(), sizeof(gen::TKV_RObj)},
      {"rvalue", TKV_RValGetAllocData(), sizeof(gen::TKV_Rvalue)},
      {"render", TKV_RenderGetAllocData(), 28},
      {"tevreg", TKV_TevRegGetAllocData(), 20},
      {"chan", TKV_ChanGetAllocData(), 48},
      {"shadow", TKV_ShadowGetAllocData(), 56},
      {"zlist", displayfunc::TKV_ZListGetAllocData(), 96},
  };
  std::vector<TKV_ObjAllocData*> newest_first;
  for (const Row& r : rows) {
    EXPECT_EQ(r.pool->size, r.size) << r.name;
    EXPECT_EQ(r.pool->align, 3u) << r.name;
    EXPECT_EQ(r.pool->used, 0u) << r.name;
    EXPECT_EQ(r.pool->free, 0u) << r.name;
    EXPECT_EQ(r.pool->peak, 0u) << r.name;
    EXPECT_EQ(r.pool->freehead, nullptr) << r.name;
    newest_first.insert(newest_first.begin(), r.pool);
  }
  // Set up in the order of the table, once each.
  EXPECT_EQ(pool_list(), newest_first);
}

// An installed override replaces its group's set-up; the other groups run.
TEST(TKV_ObjInit, EachGroupsOverrideReplacesItsSetUp) {
  using Override = quorl::link::OverrideSlot<void()>;
  struct Case {
    const char* name;
    Override* slot;
    std::vector<TKV_ObjAllocData*> pools;
  } cases[] = {
      {"list", &TKV_ListInitAllocData_override, {TKV_SListGetAllocData(), TKV_DListGetAllocData()}},
      {"aobj", &TKV_AObjInitAllocData_override, {TKV_AObjGetAllocData()}},
      {"fobj", &TKV_FObjInitAllocData_override, {TKV_FObjGetAllocData()}},
      {"id", &TKV_IDInitAllocData_override, {TKV_IDGetAllocData()}},
      {"vec", &TKV_VecInitAllocData_override, {TKV_VecGetAllocData()}},
      {"mtx", &TKV_MtxInitAllocData_override, {TKV_MtxGetAllocData()}},
      {"shadow", &TKV_ShadowInitAllocData_override, {TKV_ShadowGetAllocData()}},
  };
  static int calls;
  for (Case& c : cases) {
    PoolEnv env;
    TKV_ObjInitPools();
    for (TKV_ObjAllocData* p = TKV_ObjAllocList; p != nullptr; p = p->next) p->size = 0xABCD;
    calls = 0;
    c.slot->fn = [] { ++calls; };
    TKV_ObjInitPools();
    c.slot->fn = nullptr;
    EXPECT_EQ(calls, 1) << c.name;
    for (const Case& other : cases) {
      for (TKV_ObjAllocData* p : other.pools) {
        // Only the replaced group keeps what it had; the others are set up again.
        EXPECT_EQ(p->size == 0xABCD, &other == &c) << c.name << " " << other.name;
      }
    }
  }
}

TEST(TKV_ZListInitAllocData, TheQueueEntriesPoolHoldsOneEntry) {
  PoolEnv env;
  EXPECT_EQ(sizeof(TKV_ZList), 96u);
  TKV_ZListInitAllocData();
  EXPECT_EQ(displayfunc::TKV_ZListGetAllocData()->size, sizeof(TKV_ZList));
  EXPECT_EQ(TKV_ObjAllocList, displayfunc::TKV_ZListGetAllocData());
}

struct VecEnv : PoolEnv {
  VecEnv() { TKV_VecInitAllocData(); }
  ~VecEnv() {
    TKV_VecAlloc_override.fn = nullptr;
    TKV_VecFree_override.fn = nullptr;
    TKV_ObjAlloc_override.fn = nullptr;
  }
  TKV_ObjAllocData& pool() { return *TKV_VecGetAllocData(); }
};

TEST(TKV_VecAlloc, VectorsComeFromTheVectorPoolAndGoBackNewestFirst) {
  VecEnv env;
  gen::Vec* a = TKV_VecAlloc();
  gen::Vec* b = TKV_VecAlloc();
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(env.pool().used, 2u);
  EXPECT_EQ(env.arena_bytes, (std::vector<std::uint32_t>{12, 12}));
  TKV_VecFree(a);
  TKV_VecFree(b);
  TKV_VecFree(nullptr);  // nothing
  EXPECT_EQ(env.pool().used, 0u);
  EXPECT_EQ(env.pool().free, 2u);
  EXPECT_EQ(TKV_VecAlloc(), b);
  EXPECT_EQ(TKV_VecAlloc(), a);
}

TEST(TKV_VecAlloc, AnEmptyPoolStopsAndTheOverridesGoFirst) {
  VecEnv env;
  TKV_ObjAlloc_override.fn = [](TKV_ObjAllocData*) -> void* { return nullptr; };
  EXPECT_EQ(panic_text([] { TKV_VecAlloc(); }), "TKV_VecAlloc: vec");
  static gen::Vec own{};
  static std::vector<gen::Vec*> freed;
  freed.clear();
  TKV_VecAlloc_override.fn = [] { return &own; };
  TKV_VecFree_override.fn = [](gen::Vec* v) { freed.push_back(v); };
  EXPECT_EQ(TKV_VecAlloc(), &own);
  TKV_VecFree(&own);
  EXPECT_EQ(freed, std::vector<gen::Vec*>{&own});
  EXPECT_EQ(env.pool().free, 0u);
}

}  // namespace
