#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "quorl_runtime/src/tu/lbheap.hpp"
#include "quorl_runtime/tests/fake_os.hpp"
#include "quorl_runtime/tests/report_capture.hpp"

namespace {

using quorl_runtime_test::captured_reports;
using quorl_runtime_test::CaptureReports;
using quorl_runtime_test::FakeOs;
using quorl_runtime_test::panic_text;

constexpr std::uint32_t aram_lo = 0x4000;
constexpr std::uint32_t aram_size = 0x2000000;

struct Pending {
  OSAlarm* alarm = nullptr;
  OSAlarmHandler handler = nullptr;
  std::vector<std::string> devcoms;
};
Pending pending;

// The game heaps over a fake console: alarms wait until the test runs them,
// device commands only record themselves and complete at once.
struct GameHeaps : FakeOs {
  CaptureReports reports;
  quorl_runtime_test::StubInterrupts interrupts;
  GameHeaps() {
    pending = {};
    ARAlloc.fn = [](std::uint32_t) { return aram_lo; };
    ARFree.fn = [](std::uint32_t*) { return std::uint32_t{0}; };
    ARGetSize.fn = [] { return aram_size; };
    OSCreateAlarm.fn = [](OSAlarm*) {};
    OSSetAlarm.fn = [](OSAlarm* a, std::int64_t, OSAlarmHandler h) {
      pending.alarm = a;
      pending.handler = h;
    };
    TKV_DevComRequest.fn = [](std::int32_t, std::uint32_t src, std::uint32_t dst, std::uint32_t size,
                              std::uint16_t type, std::int32_t, TKV_DevComCallback done, std::uint32_t arg) {
      pending.devcoms.push_back(fmt::format("{} {:#x}->{:#x} {:#x}", type, src, dst, size));
      done(1, arg, nullptr, 0);
      return std::uint32_t{1};
    };
    Env1.fn = [](const char*) { return std::int32_t{0}; };
    lbMemory_Init();
  }
  ~GameHeaps() {
    ARAlloc.fn = nullptr;
    ARFree.fn = nullptr;
    ARGetSize.fn = nullptr;
    OSCreateAlarm.fn = nullptr;
    OSSetAlarm.fn = nullptr;
    TKV_DevComRequest.fn = nullptr;
    Env1.fn = nullptr;
  }
  // Runs pending alarms until none is left; answers how many ran.
  int run_alarms() {
    int n = 0;
    while (pending.handler != nullptr) {
      OSAlarmHandler h = pending.handler;
      pending.handler = nullptr;
      h(pending.alarm, nullptr);
      ++n;
    }
    return n;
  }
};

// A list heap of its own over [lo, lo + size) of a buffer.
struct ListHeap {
  Handle* handle;
  explicit ListHeap(std::uintptr_t lo, std::uint32_t size) : handle(lbMemory_TakeHandle(lo, lo + size)) {}
};

std::uintptr_t aligned(std::vector<std::uint8_t>& buf) {
  return (reinterpret_cast<std::uintptr_t>(buf.data()) + 31) & ~std::uintptr_t{31};
}

TEST(lbMemory, FirstBlocksSitAtLowRoundedTo32) {
  GameHeaps os;
  std::vector<std::uint8_t> buf(1100);
  std::uintptr_t lo = aligned(buf);
  ListHeap heap(lo, 1000);
  TKV_AllocEntry* a = lbMemory_80014FC8(heap.handle, 1);
  TKV_AllocEntry* b = lbMemory_80014FC8(heap.handle, 40);
  EXPECT_EQ(a->addr, lo);
  EXPECT_EQ(a->size, 32u);
  EXPECT_EQ(b->addr, lo + 32);
  EXPECT_EQ(b->size, 64u);
  EXPECT_EQ(lbMemory.in_use, 2u);
  EXPECT_EQ(lbMemory_FreeBytes(heap.handle), 1000u - 96u);
}

TEST(lbMemory, BestFitPrefersSmallestRestThenTheLaterGap) {
  struct Case {
    std::vector<std::uint32_t> layout;  // block sizes; the odd ones are freed again to make gaps
    std::uint32_t request;
    std::uint32_t want_offset;
  };
  const Case cases[] = {
      {{32, 96, 32, 64, 32}, 50, 32 + 96 + 32},   // gaps 96 and 64 (and the tail): 64 fits best
      {{32, 64, 32, 64, 32}, 50, 32 + 64 + 32},   // two gaps of 64: the later one
      {{32, 64, 32, 64, 32}, 500, 32 * 3 + 128},  // only the tail is large enough
  };
  for (const Case& c : cases) {
    GameHeaps os;
    std::vector<std::uint8_t> buf(1100);
    std::uintptr_t lo = aligned(buf);
    std::uint32_t total = 0;
    for (std::uint32_t s : c.layout) total += s;
    ListHeap heap(lo, total + 512);
    std::vector<TKV_AllocEntry*> blocks;
    for (std::uint32_t s : c.layout) blocks.push_back(lbMemory_80014FC8(heap.handle, s));
    for (std::size_t i = 1; i < blocks.size(); i += 2) ASSERT_TRUE(lbMemory_FreeBlock(heap.handle, blocks[i]->addr));
    EXPECT_EQ(lbMemory_80014FC8(heap.handle, c.request)->addr - lo, c.want_offset) << c.request;
  }
}

TEST(lbHeap, RelayoutPlacesTheMainHeapAroundWantedHeaps) {
  GameHeaps os;
  CaptureReports capture;
  TKV_Mem.main_lo = 0x80000000;
  TKV_Mem.main_hi = 0x84000000;
  lbHeap_Init();
  EXPECT_EQ(captured_reports(), "lbHeap: PC stage heap 3 expanded capacity=13739664 (+8 MiB MEM1)\n");
  Heap* h = lbHeap_State.heap_array;
  h[2].transient = 0;
  h[3].transient = 0;
  lbHeap_Relayout();
  ASSERT_EQ(os.created.size(), 1u);
  EXPECT_EQ(os.created[0].first, 0x80000000u + 2048 + 13739664);
  EXPECT_EQ(os.created[0].second, 0x84000000u);
  EXPECT_EQ(h[0].status, LbHeapStatus_Create);
  EXPECT_EQ(h[0].size, 0x84000000u - os.created[0].first);
  EXPECT_EQ(h[1].type, LbHeapType_Aram);
  EXPECT_EQ(h[1].start, aram_lo);
  EXPECT_EQ(h[1].size, aram_size - aram_lo);
  EXPECT_EQ(h[4].status, LbHeapStatus_Destroy);
  EXPECT_EQ(h[3].handle->lo, 0x80000800u);
  EXPECT_EQ(h[3].handle->hi, 0x80000800u + 13739664);

  // Heap 3 dropped, heap 4 and the fixed ARAM heap wanted.
  h[3].transient = 1;
  h[4].transient = 0;
  h[5].transient = 0;
  lbHeap_Relayout();
  EXPECT_EQ(os.created.back(), std::make_pair(std::uintptr_t{0x80000800}, std::uintptr_t{0x84000000} - 23376896));
  EXPECT_EQ(h[3].status, LbHeapStatus_Destroy);
  EXPECT_EQ(h[1].start, aram_lo + 26658816);
  EXPECT_EQ(lbHeap_Free(3), 0u);
  EXPECT_EQ(lbHeap_Free(4), 23376896u);
  EXPECT_EQ(lbHeap_Free(7), 0u);
  EXPECT_EQ(lbHeap_Free(-1), 0u);
}

// A game-heap layout whose heap 2 is a real buffer.
struct BufferHeaps : GameHeaps {
  std::vector<std::uint8_t> buf = std::vector<std::uint8_t>(4096);
  std::uintptr_t lo = aligned(buf);
  BufferHeaps() {
    TKV_Mem.main_lo = lo;
    TKV_Mem.main_hi = lo + 0x2000000;  // never touched beyond heap 2
    lbHeap_Init();
    lbHeap_State.heap_array[2].transient = 0;
    lbHeap_Relayout();
  }
};

TEST(lbHeap, AllocAnswersByHeapType) {
  BufferHeaps os;
  os.trace = 1;
  auto* e = static_cast<TKV_AllocEntry*>(lbHeap_Alloc(2, 100));
  EXPECT_EQ(e->addr, os.lo);
  EXPECT_EQ(e->size, 128u);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(lbHeap_Alloc(1, 64)), aram_lo);
  EXPECT_EQ(lbHeap_Alloc(3, 64), nullptr);  // not created
  os.current = 9;
  void* main = lbHeap_Alloc(0, 16);
  EXPECT_EQ(main, os.buffer.data());
  EXPECT_EQ(os.current, 9);  // restored
  EXPECT_TRUE(lbHeap_Contains(2, os.lo + 2047));
  EXPECT_FALSE(lbHeap_Contains(2, os.lo + 2048));
  EXPECT_FALSE(lbHeap_Contains(0, os.lo));
  EXPECT_EQ(lbHeap_AllocMain(0), nullptr);
}

TEST(lbHeap, TraceLineWhenHeapTraceIsSet) {
  BufferHeaps os;
  CaptureReports capture;
  Env1.fn = [](const char* name) { return std::int32_t{std::string(name) == "QUORL_HEAP_TRACE"}; };
  lbHeap_Trace = 0;
  lbHeap_Alloc(2, 0x44);
  lbHeap_Trace = 0;
  EXPECT_EQ(captured_reports(), "lbHeap: heap 2 type 1 alloc 0x44\n");
}

TEST(lbHeap, FreeOfUnknownAddressReportsAndStops) {
  BufferHeaps os;
  CaptureReports capture;
  auto* e = static_cast<TKV_AllocEntry*>(lbHeap_Alloc(2, 64));
  std::uintptr_t inside = e->addr + 32;
  EXPECT_EQ(panic_text([&] { lbMemFreeToHeap(2, reinterpret_cast<void*>(inside)); }),
            "__assert: src/quorl/lb/lbmemory.c:219: 0");
  EXPECT_EQ(captured_reports(), fmt::format("[LbMem] Error: lbMemFreeToHeap {:x}.\n", inside & 0xFFFFFFFF));
  EXPECT_EQ(panic_text([] { lbMemFreeToHeap(3, nullptr); }),
            "__assert: src/quorl/lb/lbheap.c:259: p->status == LbHeapStatus_Create");
  lbMemFreeToHeap(2, reinterpret_cast<void*>(e->addr));
  EXPECT_EQ(lbMemory.in_use, 0u);
}

TEST(lbHeap, AllocFailureReportsOnceAndStops) {
  BufferHeaps os;
  CaptureReports capture;
  lbHeap_Alloc(2, 2000);
  std::string text = panic_text([] { lbHeap_Alloc(2, 100); });
  EXPECT_EQ(text, "__assert: src/quorl/lb/lbmemory.c:186: memp_kouho");
  std::string want_fail =
      fmt::format("lbMemory_80014FC8: ALLOC_FAIL heap 2 (Seq) size=0x80 largest free=0x20 lo=0x{:X} hi=0x{:X}\n",
                  os.lo & 0xFFFFFFFF, (os.lo + 2048) & 0xFFFFFFFF);
  ASSERT_EQ(captured_reports().substr(0, want_fail.size()), want_fail);
  EXPECT_NE(captured_reports().find("[lbHeap] -- Report --\n"), std::string::npos);
  captured_reports().clear();
  panic_text([] { lbHeap_Alloc(2, 100); });
  EXPECT_EQ(captured_reports(), want_fail);  // the heap report only the first time
}

TEST(lbHeap, ReportLines) {
  BufferHeaps os;
  CaptureReports capture;
  os.free_answer = 0x10000;
  lbHeap_Alloc(2, 1024);
  lbHeap_80015DF8();
  EXPECT_EQ(captured_reports(),
            "[lbHeap] -- Report --\n"
            "     Tkv : 32702 KB +     64 KB(    65536) / 32766 KB\n"
            "    ARAM :     0 KB +  32752 KB( 33538048) / 32752 KB\n"
            "     Seq :     1 KB +      1 KB(     1024) /     2 KB\n"
            "    Stay :                         destroy / 13417 KB\n"
            "    AllM :                         destroy / 22829 KB\n"
            "    AllA :                         destroy / 26034 KB\n"
            "   Scene :                         destroy /     0 KB\n"
            "MainRAM Total : 32768 KB( 33554432)\n"
            "   ARAM Total : 32752 KB( 33538048)\n");
}

int compaction_done;
TEST(lbHeap, CompactionMovesMainMemoryBlocksDownInSteps) {
  BufferHeaps os;
  compaction_done = 0;
  // A 300 000-byte heap 2 of its own so a block takes several copy steps.
  std::vector<std::uint8_t> big(300000 + 32);
  Heap& h = lbHeap_State.heap_array[2];
  lbMemory_ReleaseHandle(h.handle);
  h.handle = lbMemory_TakeHandle(aligned(big), aligned(big) + 300000);
  auto* a = static_cast<TKV_AllocEntry*>(lbHeap_Alloc(2, 64));
  auto* b = static_cast<TKV_AllocEntry*>(lbHeap_Alloc(2, 250000));
  auto* c = static_cast<TKV_AllocEntry*>(lbHeap_Alloc(2, 32));
  for (std::uint32_t i = 0; i < 250000; ++i)
    reinterpret_cast<std::uint8_t*>(b->addr)[i] = static_cast<std::uint8_t>(i * 7);
  std::memset(reinterpret_cast<void*>(c->addr), 0xC5, 32);
  std::uintptr_t lo = h.handle->lo;
  lbMemFreeToHeap(2, reinterpret_cast<void*>(a->addr));
  EXPECT_TRUE(lbHeap_Compact(
      2, [](void* arg) { compaction_done = *static_cast<int*>(arg); }, new int(5)));
  // Holders of the records see the new addresses at once.
  EXPECT_EQ(b->addr, lo);
  EXPECT_EQ(compaction_done, 0);
  EXPECT_EQ(os.run_alarms(), 4);  // 250 016 bytes in steps of 102 400, then the 32-byte block
  EXPECT_EQ(compaction_done, 5);
  EXPECT_EQ(c->addr, lo + 250016);
  bool same = true;
  for (std::uint32_t i = 0; i < 250000; ++i)
    same &= reinterpret_cast<std::uint8_t*>(b->addr)[i] == static_cast<std::uint8_t>(i * 7);
  EXPECT_TRUE(same);
  EXPECT_EQ(reinterpret_cast<std::uint8_t*>(c->addr)[31], 0xC5);
  EXPECT_FALSE(lbHeap_Compact(
      2, [](void*) { compaction_done = -1; }, nullptr));
  EXPECT_EQ(compaction_done, 5);
}

TEST(lbHeap, CompactionOfAramUsesDeviceCommands) {
  BufferHeaps os;
  lbHeap_State.heap_array[5].transient = 0;
  lbHeap_Relayout();
  auto* a = static_cast<TKV_AllocEntry*>(lbHeap_Alloc(5, 64));
  auto* b = static_cast<TKV_AllocEntry*>(lbHeap_Alloc(5, 40));
  lbMemFreeToHeap(5, reinterpret_cast<void*>(a->addr));
  compaction_done = 0;
  EXPECT_TRUE(lbHeap_Compact(
      5, [](void*) { compaction_done = 1; }, nullptr));
  EXPECT_EQ(pending.devcoms, (std::vector<std::string>{"27 0x4040->0x4000 0x40"}));
  EXPECT_EQ(b->addr, aram_lo);
  EXPECT_EQ(compaction_done, 1);
  EXPECT_FALSE(lbHeap_Compact(1, nullptr, nullptr));
}

TEST(lbHeap, RangeOutsideAramStops) {
  GameHeaps os;
  EXPECT_EQ(panic_text([] { lbMemory_TakeHandle(0x100, 0x200); }),
            "__assert: src/quorl/lb/lbmemory.c:69: (u32)arenaLo >= (u32)_p(a_arenaLo) && (u32)arenaHi <= "
            "(u32)_p(a_arenaHi)");
}

}  // namespace
