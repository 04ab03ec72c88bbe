#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "quorl_runtime/src/tu/aobj.hpp"
#include "quorl_runtime/src/tu/objalloc.hpp"
#include "quorl_runtime/src/tu/objpools.hpp"
#include "quorl_runtime/tests/gobj_env.hpp"
#include "quorl_runtime/tests/report_capture.hpp"

namespace {

using quorl_runtime_test::captured_reports;
using quorl_runtime_test::CaptureReports;
using quorl_runtime_test::hex32;
using quorl_runtime_test::panic_text;
using quorl_runtime_test::PoolEnv;

std::vector<TKV_ObjAllocData*> pool_list() {
  std::vector<TKV_ObjAllocData*> out;
  for (TKV_ObjAllocData* d = TKV_ObjAllocList; d != nullptr; d = d->next) out.push_back(d);
  return out;
}

TEST(TKV_ObjAllocInit, RoundsTheSizeUpToTheAlignment) {
  PoolEnv env;
  struct Case {
    std::uint32_t size, align, want_size;
  } cases[] = {{10, 8, 16}, {12, 4, 12}, {48, 32, 64}, {1, 4, 8}};
  for (const Case& c : cases) {
    TKV_ObjAllocData pool;
    TKV_ObjAllocInit(&pool, c.size, c.align);
    EXPECT_EQ(pool.size, c.want_size) << c.size << "/" << c.align;
    EXPECT_EQ(pool.align, c.align - 1);
    EXPECT_EQ(pool.num_limit, 0xFFFFFFFFu);
    EXPECT_EQ(pool.heap_limit_num, 0xFFFFFFFFu);
    TKV_ObjAllocList = nullptr;
  }
  EXPECT_EQ(panic_text([] { TKV_ObjAllocInit(nullptr, 8, 4); }), "TKV_ObjAllocInit: data");
  EXPECT_EQ(panic_text([] { TKV_ObjAllocAddFree(nullptr, 1); }), "TKV_ObjAllocAddFree: data");
}

TEST(TKV_ObjAllocInit, AgainForgetsEverythingAndHeadsTheListOnce) {
  PoolEnv env;
  TKV_ObjAllocData a, b;
  TKV_ObjAllocInit(&a, 16, 4);
  TKV_ObjAllocInit(&b, 16, 4);
  a.flags = TKV_OBJALLOC_NUM_LIMIT;
  a.heap_limit_size = 100;
  TKV_ObjAlloc(&a);
  TKV_ObjFree(&a, TKV_ObjAlloc(&a));
  TKV_ObjAllocInit(&a, 16, 4);
  EXPECT_EQ(pool_list(), (std::vector<TKV_ObjAllocData*>{&a, &b}));
  EXPECT_EQ(a.flags, 0);
  EXPECT_EQ(a.freehead, nullptr);
  EXPECT_EQ(a.used + a.free + a.peak + a.heap_limit_size, 0u);
}

TEST(TKV_ObjAlloc, GrowsByOneObjectAndReusesTheNewestReturned) {
  PoolEnv env;
  TKV_ObjAllocData pool;
  TKV_ObjAllocInit(&pool, 24, 8);
  TKV_Mem.obj_heap.free_size = 1000;
  void* first = TKV_ObjAlloc(&pool);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(env.arena_bytes, std::vector<std::uint32_t>{24});
  EXPECT_EQ(TKV_Mem.obj_heap.free_size, 976u);
  EXPECT_EQ(pool.used, 1u);
  EXPECT_EQ(pool.free, 0u);
  TKV_ObjFree(&pool, first);
  EXPECT_EQ(TKV_ObjAlloc(&pool), first);
  void* second = TKV_ObjAlloc(&pool);
  EXPECT_EQ(env.arena_bytes.size(), 2u);
  TKV_ObjFree(&pool, first);
  TKV_ObjFree(&pool, second);
  EXPECT_EQ(TKV_ObjAlloc(&pool), second);
  EXPECT_EQ(pool.peak, 2u);
  EXPECT_EQ(env.leak_allocs, 4u);
  EXPECT_EQ(env.leak_frees, 3u);
  ASSERT_EQ(env.notes.size(), 7u);
  EXPECT_EQ(env.notes[1].object, first);
  EXPECT_EQ(env.notes[1].returned, 1);
}

TEST(TKV_ObjAlloc, CountCapRefusesUntilAnObjectReturns) {
  PoolEnv env;
  TKV_ObjAllocData pool;
  TKV_ObjAllocInit(&pool, 16, 4);
  pool.flags = TKV_OBJALLOC_NUM_LIMIT;
  pool.num_limit = 2;
  void* a = TKV_ObjAlloc(&pool);
  ASSERT_NE(TKV_ObjAlloc(&pool), nullptr);
  EXPECT_EQ(TKV_ObjAlloc(&pool), nullptr);
  EXPECT_EQ(pool.used, 2u);
  EXPECT_EQ(pool.free, 0u);
  TKV_ObjFree(&pool, a);
  EXPECT_EQ(TKV_ObjAlloc(&pool), a);
}

TEST(TKV_ObjAlloc, HeadroomCapFreezesAtTheObjectsItHasAndThaws) {
  PoolEnv env;
  TKV_ObjAllocData pool;
  TKV_ObjAllocInit(&pool, 16, 4);
  pool.flags = TKV_OBJALLOC_HEAP_LIMIT;
  pool.heap_limit_size = 1000;
  env.free_answer = 5000;
  void* a = TKV_ObjAlloc(&pool);
  void* b = TKV_ObjAlloc(&pool);
  TKV_ObjFree(&pool, b);
  env.free_answer = 1000;  // at the cap: frozen at used 1 + free 1
  EXPECT_EQ(TKV_ObjAlloc(&pool), b);
  EXPECT_EQ(pool.heap_limit_num, 2u);
  EXPECT_EQ(TKV_ObjAlloc(&pool), nullptr);
  EXPECT_EQ(env.arena_bytes.size(), 2u);
  env.free_answer = 1001;
  EXPECT_NE(TKV_ObjAlloc(&pool), nullptr);
  EXPECT_EQ(pool.heap_limit_num, 0xFFFFFFFFu);
  EXPECT_EQ(pool.used, 3u);
  (void)a;
}

TEST(TKV_ObjAllocTopUp, BringsLowPoolsTo512AndSkipsFullOrCappedOnes) {
  PoolEnv env;
  CaptureReports capture;
  TKV_ObjAllocData full, low, capped;
  TKV_ObjAllocInit(&full, 8, 4);
  TKV_ObjAllocInit(&low, 8, 4);
  TKV_ObjAllocInit(&capped, 8, 4);
  TKV_ObjAllocAddFree(&full, 600);
  TKV_ObjAllocAddFree(&low, 10);
  TKV_ObjAlloc(&low);
  capped.flags = TKV_OBJALLOC_NUM_LIMIT;
  capped.num_limit = 511;
  env.render_pools = {&full, &low, &capped};
  env.resim = 1;
  TKV_ObjAllocTopUp();
  EXPECT_EQ(full.free, 600u);
  EXPECT_EQ(low.free, 512u);
  EXPECT_EQ(capped.free, 0u);
  EXPECT_EQ(captured_reports(), "snap: top-up pool " + hex32(&low) + " from free=9 used=1 (resim 1)\n");
}

TEST(TKV_ObjAllocAddFree, RefillReportOnThe8192ndRefillListsFrequentPools) {
  PoolEnv env;
  CaptureReports capture;
  env.trace = 1;
  env.buffer.resize(1 << 19);
  TKV_ObjAllocData often, rarely;
  TKV_ObjAllocInit(&often, 16, 4);
  TKV_ObjAllocInit(&rarely, 32, 4);
  for (int i = 0; i < 256; ++i) TKV_ObjAllocAddFree(&rarely, 0);
  for (int i = 0; i < 7935; ++i) TKV_ObjAllocAddFree(&often, 0);
  EXPECT_EQ(TKV_ObjRefill.refills, 8191u);
  EXPECT_EQ(captured_reports(), "");
  TKV_ObjAllocAddFree(&often, 0);
  EXPECT_EQ(captured_reports(), "objalloc: " + hex32(&often) + " size 16 x7936\n");
}

TEST(TKV_ObjAllocAddFree, NoStatisticsWhileTracingIsOff) {
  PoolEnv env;
  TKV_ObjAllocData pool;
  TKV_ObjAllocInit(&pool, 16, 4);
  EXPECT_EQ(TKV_ObjAllocAddFree(&pool, 3), 3u);
  EXPECT_EQ(TKV_ObjRefill.refills, 0u);
  EXPECT_EQ(TKV_ObjRefill.trace, 0);
  // Chained in address order.
  auto* first = reinterpret_cast<std::uint8_t*>(TKV_ObjAlloc(&pool));
  EXPECT_EQ(TKV_ObjAlloc(&pool), first + 16);
  EXPECT_EQ(TKV_ObjAlloc(&pool), first + 32);
}

TEST(TKV_ObjAllocDumpPools, OneLinePerPoolNewestFirst) {
  PoolEnv env;
  CaptureReports capture;
  TKV_ObjAllocData a, b;
  TKV_ObjAllocInit(&a, 16, 4);
  TKV_ObjAllocInit(&b, 10, 8);
  TKV_ObjAlloc(&b);
  TKV_ObjAllocDumpPools();
  EXPECT_EQ(captured_reports(), "objpool " + hex32(&b) + " size=16 used=1 free=0 peak=1\n" + "objpool " + hex32(&a) +
                                    " size=16 used=0 free=0 peak=0\n");
}

struct OtherUnitPools {
  static inline TKV_ObjAllocData robj, rval, render, chan, tevreg;
  static inline std::vector<std::string> inits;
  OtherUnitPools() {
    inits.clear();
    TKV_RObjGetAllocData.fn = [] { return &robj; };
    TKV_RValGetAllocData.fn = [] { return &rval; };
    TKV_RenderGetAllocData.fn = [] { return &render; };
    TKV_ChanGetAllocData.fn = [] { return &chan; };
    TKV_TevRegGetAllocData.fn = [] { return &tevreg; };
    TKV_RObjInitAllocData.fn = [] { inits.push_back("robj"); };
    TKV_RenderInitAllocData.fn = [] {
      inits.push_back("render " + std::to_string(TKV_ObjAllocList == TKV_MtxGetAllocData()));
    };
    TKV_ZListInitAllocData.fn = [] {
      inits.push_back("zlist " + std::to_string(TKV_ObjAllocList == TKV_ShadowGetAllocData()));
    };
    for (TKV_ObjAllocData* p : {&robj, &rval, &render, &chan, &tevreg}) *p = {};
  }
  ~OtherUnitPools() {
    for (auto* s : {&TKV_RObjGetAllocData, &TKV_RValGetAllocData, &TKV_RenderGetAllocData, &TKV_ChanGetAllocData,
                    &TKV_TevRegGetAllocData}) {
      s->fn = nullptr;
    }
    for (auto* s : {&TKV_RObjInitAllocData, &TKV_RenderInitAllocData, &TKV_ZListInitAllocData}) {
      s->fn = nullptr;
    }
  }
};

TEST(TKV_ObjInitPools, InitialisesEveryGroupInOrderAndForgetsUse) {
  PoolEnv env;
  OtherUnitPools others;
  TKV_ObjInitPools();
  TKV_ObjAlloc(TKV_FObjGetAllocData());
  TKV_ObjInitPools();
  EXPECT_EQ(others.inits, (std::vector<std::string>{"robj", "render 1", "zlist 1", "robj", "render 1", "zlist 1"}));
  EXPECT_EQ(pool_list(),
            (std::vector<TKV_ObjAllocData*>{TKV_ShadowGetAllocData(), TKV_MtxGetAllocData(), TKV_VecGetAllocData(),
                                            TKV_IDGetAllocData(), TKV_FObjGetAllocData(), TKV_AObjGetAllocData(),
                                            TKV_DListGetAllocData(), TKV_SListGetAllocData()}));
  struct Size {
    TKV_ObjAllocData* pool;
    std::uint32_t size;
  } sizes[] = {{TKV_SListGetAllocData(), 16},  {TKV_DListGetAllocData(), 24},
               {TKV_FObjGetAllocData(), 64},   {TKV_IDGetAllocData(), 24},
               {TKV_VecGetAllocData(), 12},    {TKV_MtxGetAllocData(), 48},
               {TKV_ShadowGetAllocData(), 56}, {TKV_AObjGetAllocData(), sizeof(TKV_AObj)}};
  for (const Size& s : sizes) {
    EXPECT_EQ(s.pool->size, s.size);
    EXPECT_EQ(s.pool->used + s.pool->free + s.pool->peak, 0u);
  }
}

TEST(TKV_ObjInit, MainHeapReplacementInitialisesThePools) {
  PoolEnv env;
  OtherUnitPools others;
  TKV_ObjInit.fn = &TKV_ObjInitPools;  // as at start-up; the fake heap replaced it
  TKV_CreateMainHeap(reinterpret_cast<void*>(0x80100000), reinterpret_cast<void*>(0x80200000));
  EXPECT_EQ(TKV_ObjAllocList, TKV_ShadowGetAllocData());
  EXPECT_EQ(others.inits.size(), 3u);
}

TEST(TKV_ObjDumpStat, ThirteenPoolsInOrder) {
  PoolEnv env;
  CaptureReports capture;
  OtherUnitPools others;
  TKV_ObjInitPools();
  TKV_ObjAlloc(TKV_IDGetAllocData());
  TKV_ObjFree(TKV_IDGetAllocData(), TKV_ObjAlloc(TKV_MtxGetAllocData()));  // wrong pool on purpose: counts only
  others.chan.used = 7;
  TKV_ObjDumpStat();
  EXPECT_EQ(captured_reports(),
            "objalloc: aobj\tusing 0\tfreed 0\tpeak 0\n"
            "objalloc: fobj\tusing 0\tfreed 0\tpeak 0\n"
            "objalloc: id\tusing 0\tfreed 1\tpeak 1\n"
            "objalloc: slist\tusing 0\tfreed 0\tpeak 0\n"
            "objalloc: dlist\tusing 0\tfreed 0\tpeak 0\n"
            "objalloc: vec\tusing 0\tfreed 0\tpeak 0\n"
            "objalloc: mtx\tusing 1\tfreed 0\tpeak 1\n"
            "objalloc: robj\tusing 0\tfreed 0\tpeak 0\n"
            "objalloc: rval\tusing 0\tfreed 0\tpeak 0\n"
            "objalloc: shadow\tusing 0\tfreed 0\tpeak 0\n"
            "objalloc: render\tusing 0\tfreed 0\tpeak 0\n"
            "objalloc: chan\tusing 7\tfreed 0\tpeak 0\n"
            "objalloc: tevreg\tusing 0\tfreed 0\tpeak 0\n");
}

TEST(TKV_ObjDumpStat, PoolGetterWithoutPoolStops) {
  PoolEnv env;
  CaptureReports capture;
  OtherUnitPools others;
  TKV_RValGetAllocData.fn = [] { return static_cast<TKV_ObjAllocData*>(nullptr); };
  EXPECT_EQ(panic_text([] { TKV_ObjDumpStat(); }), "OSPanic: objalloc.h:205: ");
  EXPECT_TRUE(captured_reports().ends_with("objalloc: robj\tusing 0\tfreed 0\tpeak 0\nassertion \"data\" failed"));
}

}  // namespace
