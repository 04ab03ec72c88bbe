// The matrix pool: 3 x 4 matrices handed out and taken back by the runtime's
// matrix pool, with its override slots and its stop.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "quorl_runtime/src/tu/objalloc.hpp"
#include "quorl_runtime/src/tu/objpools.hpp"
#include "quorl_runtime/tests/gobj_env.hpp"
#include "tests/support/panic_text.hpp"

namespace {

using quorl::test::panic_text;
using quorl_runtime_test::PoolEnv;
using Row = std::array<float, 4>;

// A fresh matrix pool over the fake heaps, its overrides empty.
struct MtxEnv : PoolEnv {
  MtxEnv() { TKV_MtxInitAllocData(); }
  ~MtxEnv() {
    TKV_MtxAlloc_override.fn = nullptr;
    TKV_MtxFree_override.fn = nullptr;
    TKV_ObjAlloc_override.fn = nullptr;
    TKV_ObjFree_override.fn = nullptr;
  }
  TKV_ObjAllocData& pool() { return *TKV_MtxGetAllocData(); }
};

TEST(TKV_MtxAlloc, HandsOutWholeMatricesFromTheMatrixPool) {
  MtxEnv env;
  Row* a = TKV_MtxAlloc();
  Row* b = TKV_MtxAlloc();
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(env.pool().size, 48u);
  EXPECT_EQ(env.pool().used, 2u);
  EXPECT_EQ(env.pool().free, 0u);
  EXPECT_EQ(env.arena_bytes, (std::vector<std::uint32_t>{48, 48}));
  // All twelve elements of each belong to its holder.
  for (int r = 0; r < 3; ++r) b[r] = {-1.0f, -1.0f, -1.0f, -1.0f};
  for (int r = 0; r < 3; ++r) a[r] = {1.0f * r, 2.0f, 3.0f, 4.0f};
  for (int r = 0; r < 3; ++r) EXPECT_EQ(b[r], (Row{-1.0f, -1.0f, -1.0f, -1.0f})) << r;
  EXPECT_EQ(a[2], (Row{2.0f, 2.0f, 3.0f, 4.0f}));
}

TEST(TKV_MtxFree, ReturnedMatricesComeBackNewestFirst) {
  MtxEnv env;
  Row* a = TKV_MtxAlloc();
  Row* b = TKV_MtxAlloc();
  env.notes.clear();
  TKV_MtxFree(a);
  TKV_MtxFree(b);
  EXPECT_EQ(env.pool().used, 0u);
  EXPECT_EQ(env.pool().free, 2u);
  EXPECT_EQ(env.leak_frees, 2u);
  ASSERT_EQ(env.notes.size(), 2u);
  EXPECT_EQ(env.notes[0].pool, &env.pool());
  EXPECT_EQ(env.notes[0].object, a);
  EXPECT_EQ(env.notes[0].returned, 1);
  EXPECT_EQ(env.notes[1].object, b);
  EXPECT_EQ(TKV_MtxAlloc(), b);
  EXPECT_EQ(TKV_MtxAlloc(), a);
  EXPECT_EQ(env.arena_bytes.size(), 2u);  // nothing new from the heap
  EXPECT_EQ(env.pool().used, 2u);
  EXPECT_EQ(env.pool().peak, 2u);
}

TEST(TKV_MtxFree, NullIsNotPutOnTheFreeList) {
  MtxEnv env;
  Row* a = TKV_MtxAlloc();
  TKV_MtxFree(a);
  env.notes.clear();
  TKV_MtxFree(nullptr);
  EXPECT_TRUE(env.notes.empty());
  EXPECT_EQ(env.leak_frees, 1u);
  EXPECT_EQ(env.pool().free, 1u);
  EXPECT_EQ(TKV_MtxAlloc(), a);
  EXPECT_NE(TKV_MtxAlloc(), nullptr);
}

TEST(TKV_MtxAlloc, AnExhaustedPoolStops) {
  MtxEnv env;
  env.pool().flags = TKV_OBJALLOC_NUM_LIMIT;
  env.pool().num_limit = 1;
  Row* a = TKV_MtxAlloc();
  EXPECT_EQ(panic_text([] { TKV_MtxAlloc(); }), "TKV_MtxAlloc: mtx");
  TKV_MtxFree(a);
  EXPECT_EQ(TKV_MtxAlloc(), a);
  // The heap-headroom cap: frozen at the one matrix the pool has.
  env.pool().flags = TKV_OBJALLOC_HEAP_LIMIT;
  env.pool().heap_limit_size = 1000;
  env.free_answer = 1000;
  EXPECT_EQ(panic_text([] { TKV_MtxAlloc(); }), "TKV_MtxAlloc: mtx");
  EXPECT_EQ(env.pool().used, 1u);
}

Row override_rows[3];
std::vector<std::string> override_calls;

TEST(TKV_MtxAlloc, ItsOwnOverrideComesFirstThenThePools) {
  MtxEnv env;
  override_calls.clear();
  TKV_ObjAlloc_override.fn = [](TKV_ObjAllocData* pool) -> void* {
    override_calls.push_back(pool == TKV_MtxGetAllocData() ? "pool alloc mtx" : "pool alloc other");
    return &override_rows[1];
  };
  EXPECT_EQ(TKV_MtxAlloc(), &override_rows[1]);
  TKV_MtxAlloc_override.fn = [] {
    override_calls.push_back("mtx alloc");
    return &override_rows[0];
  };
  EXPECT_EQ(TKV_MtxAlloc(), &override_rows[0]);
  EXPECT_EQ(override_calls, (std::vector<std::string>{"pool alloc mtx", "mtx alloc"}));
  EXPECT_EQ(env.pool().used, 0u);
  EXPECT_TRUE(env.arena_bytes.empty());
  // A pool override that yields nothing is an exhausted pool.
  TKV_MtxAlloc_override.fn = nullptr;
  TKV_ObjAlloc_override.fn = [](TKV_ObjAllocData*) -> void* { return nullptr; };
  EXPECT_EQ(panic_text([] { TKV_MtxAlloc(); }), "TKV_MtxAlloc: mtx");
}

TEST(TKV_MtxFree, ItsOwnOverrideComesFirstThenThePools) {
  MtxEnv env;
  Row* a = TKV_MtxAlloc();
  override_calls.clear();
  env.notes.clear();
  TKV_ObjFree_override.fn = [](TKV_ObjAllocData* pool, void* object) {
    override_calls.push_back(pool == TKV_MtxGetAllocData() && object == &override_rows[2] ? "pool free mtx" : "?");
  };
  TKV_MtxFree(&override_rows[2]);
  TKV_MtxFree_override.fn = [](Row* m) { override_calls.push_back(m == &override_rows[2] ? "mtx free" : "?"); };
  TKV_MtxFree(&override_rows[2]);
  EXPECT_EQ(override_calls, (std::vector<std::string>{"pool free mtx", "mtx free"}));
  EXPECT_TRUE(env.notes.empty());
  EXPECT_EQ(env.pool().used, 1u);
  EXPECT_EQ(env.pool().free, 0u);
  TKV_MtxFree_override.fn = nullptr;
  TKV_ObjFree_override.fn = nullptr;
  TKV_MtxFree(a);
  EXPECT_EQ(env.pool().free, 1u);
}

}  // namespace
