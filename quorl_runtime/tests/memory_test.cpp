#include <gtest/gtest.h>

#include <string>

#include "quorl_runtime/src/tu/class.hpp"
#include "quorl_runtime/src/tu/memory.hpp"
#include "quorl_runtime/tests/fake_os.hpp"
#include "quorl_runtime/tests/report_capture.hpp"

namespace {

using quorl_runtime_test::captured_reports;
using quorl_runtime_test::CaptureReports;
using quorl_runtime_test::FakeOs;
using quorl_runtime_test::panic_text;

TEST(TKV_MemAlloc, SizesBelowOneGiveNoneAndCountNothing) {
  FakeOs os;
  os.trace = 1;
  for (int size : {0, -5}) EXPECT_EQ(TKV_MemAlloc(size), nullptr);
  EXPECT_EQ(TKV_MemStatistics.alloc_count, 0u);
  EXPECT_EQ(os.used, 0u);
  EXPECT_EQ(TKV_MemStatistics.sites[0].count, 0u);
}

TEST(TKV_MemAlloc, SummaryLineEvery512thAllocation) {
  FakeOs os;
  CaptureReports capture;
  os.trace = 1;
  for (int i = 0; i < 511; ++i) TKV_MemAlloc(1);
  EXPECT_EQ(captured_reports(), "");
  TKV_MemAlloc(2048);
  EXPECT_EQ(captured_reports(), "heap: 512 allocs 0 frees, live 2 KB, top repeat 2048 bytes x1\n");
}

TEST(TKV_MemAlloc, RepeatOfLargeSizesSurvivesSmallRequests) {
  FakeOs os;
  os.trace = 1;
  for (int size : {4096, 100, 4096}) TKV_MemAlloc(size);
  EXPECT_EQ(TKV_MemStatistics.repeat_size, 4096u);
  EXPECT_EQ(TKV_MemStatistics.repeat_count, 2u);
  EXPECT_EQ(TKV_MemStatistics.total, 8292u);
  TKV_MemAlloc(8192);
  EXPECT_EQ(TKV_MemStatistics.repeat_size, 8192u);
  EXPECT_EQ(TKV_MemStatistics.repeat_count, 1u);
}

TEST(TKV_MemAlloc, SizeSlotsReplaceTheLeastCountedLowestFirst) {
  FakeOs os;
  os.trace = 1;
  for (int size = 1; size <= 12; ++size) TKV_MemAlloc(size);
  TKV_MemAlloc(1);    // slot 0 now counts 2
  TKV_MemAlloc(100);  // replaces slot 1, the lowest of the slots counted once
  EXPECT_EQ(TKV_MemStatistics.sizes[0].count, 2u);
  EXPECT_EQ(TKV_MemStatistics.sizes[1].size, 100u);
  EXPECT_EQ(TKV_MemStatistics.sizes[1].count, 1u);
  EXPECT_EQ(TKV_MemStatistics.sizes[2].size, 3u);
}

TEST(TKV_MemAlloc, ExhaustionReportWithTracingOff) {
  FakeOs os;
  CaptureReports capture;
  for (int i = 0; i < 65; ++i) TKV_MemAlloc(32);
  std::string text = panic_text([] { TKV_MemAlloc(2 << 20); });
  EXPECT_EQ(text, "TKV_MemAlloc: adr");
  EXPECT_EQ(captured_reports(),
            "heap: EXHAUSTED on 2097152 bytes after 0 allocs 0 frees, live 0 KB, top repeat 0 bytes x0\n"
            "heap:   from 0x00000000 x66\n");
}

TEST(TKV_MemAlloc, ExhaustionReportListsFrequentSizes) {
  FakeOs os;
  CaptureReports capture;
  os.trace = 1;
  for (int i = 0; i < 65; ++i) TKV_MemAlloc(64);
  for (int i = 0; i < 64; ++i) TKV_MemAlloc(32);
  panic_text([] { TKV_MemAlloc(2 << 20); });
  EXPECT_EQ(captured_reports(),
            "heap: EXHAUSTED on 2097152 bytes after 130 allocs 0 frees, live 2054 KB, top repeat 2097152 bytes x1\n"
            "heap:   size    64 x 65\n"
            "heap:   from 0x00000000 x130\n");
}

TEST(TKV_Free, CountsWhileTracingAndFreesInTheCurrentHeap) {
  FakeOs os;
  os.trace = 1;
  os.current = 3;
  void* p = TKV_MemAlloc(10);
  TKV_Free(p);
  TKV_FreeHook(p);
  EXPECT_EQ(TKV_MemStatistics.free_count, 2u);
  EXPECT_EQ(os.calls, (std::vector<std::string>{"free 3", "free 3"}));
}

TEST(TKV_CreateMainHeap, ForgetsReplacesAndKeepsThePreviousRange) {
  FakeOs os;
  auto* lo = reinterpret_cast<void*>(0x80100000);
  auto* hi = reinterpret_cast<void*>(0x80900000);
  EXPECT_EQ(TKV_CreateMainHeap(lo, hi), 0);
  EXPECT_EQ(TKV_CreateMainHeap(nullptr, nullptr), 1);
  EXPECT_EQ(os.calls, (std::vector<std::string>{"objinit", "dispforget", "robjforget", "destroy -1", "create 0",
                                                "objinit", "dispforget", "robjforget", "destroy 0", "create 1"}));
  ASSERT_EQ(os.created.size(), 2u);
  EXPECT_EQ(os.created[1], os.created[0]);
  EXPECT_EQ(os.created[1].first, 0x80100000u);
  EXPECT_EQ(os.current, 1);
  EXPECT_EQ(TKV_Mem.obj_heap.heap_size, 0x800000u);
  EXPECT_EQ(TKV_Mem.obj_heap.free_size, 0x800000u);
}

TEST(TKV_CreateMainHeap, TheBaseClassLibraryIsForgottenFirst) {
  FakeOs os;
  tkvForgetClassLibrary_override.fn = [](const char* name) {
    FakeOs::active()->calls.push_back(std::string("forget ") + name);
  };
  TKV_CreateMainHeap(nullptr, nullptr);
  tkvForgetClassLibrary_override.fn = nullptr;
  EXPECT_EQ(os.calls, (std::vector<std::string>{"forget syspelquin_base_library", "objinit", "dispforget", "robjforget",
                                                "destroy -1", "create 0"}));
  // Without the override the memory pieces' table goes with the classes.
  _tkvClassInfoInit();
  tkvMemPieces = {reinterpret_cast<_TKV_MemoryEntry**>(&os), 32};
  TKV_CreateMainHeap(nullptr, nullptr);
  EXPECT_EQ(tkvMemPieces.memory_list, nullptr);
  EXPECT_EQ(tkvMemPieces.nb_memory_list, 0);
  EXPECT_EQ(tkvClass.head.flags & TKV_CLASS_INITIALIZED, 0u);
}

TEST(TKV_CreateMainHeap, EmptyStepSlotIsNotPorted) {
  FakeOs os;
  TKV_ObjInit.fn = nullptr;
  EXPECT_EQ(panic_text([] { TKV_CreateMainHeap(nullptr, nullptr); }), "TODO: TKV_ObjInit is not ported");
}

std::uintptr_t arena_lo_value;
TEST(TKV_OSInit, LowHeapThenMainHeapCoverTheWholeArena) {
  FakeOs os;
  static std::vector<std::uintptr_t> arena_lo_sets;
  arena_lo_sets.clear();
  arena_lo_value = 0x80001004;
  OSGetArenaLo.fn = [] { return reinterpret_cast<void*>(arena_lo_value); };
  OSGetArenaHi.fn = [] { return reinterpret_cast<void*>(0x817FF010); };
  OSGetPhysicalMemSize.fn = [] { return std::uint32_t{0x1800000}; };
  OSInitAlloc.fn = [](void* lo, void*, std::int32_t n) {
    return reinterpret_cast<void*>((reinterpret_cast<std::uintptr_t>(lo) + n * 12 + 31) & ~std::uintptr_t{31});
  };
  OSSetArenaLo.fn = [](void* p) { arena_lo_sets.push_back(reinterpret_cast<std::uintptr_t>(p)); };
  TKV_OSInit();
  ASSERT_EQ(os.created.size(), 2u);
  EXPECT_EQ(os.created[0], std::make_pair(std::uintptr_t{0x80001040}, std::uintptr_t{0x80081040}));
  EXPECT_EQ(os.created[1], std::make_pair(std::uintptr_t{0x80081040}, std::uintptr_t{0x817FF000}));
  EXPECT_EQ(os.current, 1);
  EXPECT_EQ(TKV_Mem.main_heap_size, 0x817FF000u - 0x80081040u);
  EXPECT_EQ(TKV_Mem.outside_arena, 0x1800000u + 0x80001004u - 0x817FF010u);
  EXPECT_EQ(arena_lo_sets, (std::vector<std::uintptr_t>{0x80001040, 0x817FF000}));
  OSGetArenaLo.fn = nullptr;
  OSGetArenaHi.fn = nullptr;
  OSGetPhysicalMemSize.fn = nullptr;
  OSInitAlloc.fn = nullptr;
  OSSetArenaLo.fn = nullptr;
}

}  // namespace
