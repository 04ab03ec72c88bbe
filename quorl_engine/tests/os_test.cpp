#include "quorl_engine/src/console/os.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "quorl_core/src/panic.hpp"
#include "tests/support/panic_text.hpp"

namespace {

using quorl_engine::console::os::HeapTable;

using quorl::test::panic_text;

TEST(OSHeaps, InitAllocKeepsTwelveBytesPerHeap) {
  HeapTable t;
  EXPECT_EQ(t.init_alloc(0x1000, 0x100000, 4), 0x1040u);
  EXPECT_EQ(t.init_alloc(0x1000, 0x100000, -3), 0x1000u);
  EXPECT_EQ(t.create(0x1000, 0x2000), -1);  // no descriptors
}

TEST(OSHeaps, CreateRoundsInwardAndRunsOutOfDescriptors) {
  HeapTable t;
  t.init_alloc(0x1000, 0x100000, 2);
  EXPECT_EQ(t.create(0x1001, 0x2001), 0);
  const auto* h = t.active(0);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(h->start, 0x1020u);
  EXPECT_EQ(h->end, 0x2000u);
  EXPECT_EQ(h->free_blocks, (std::map<std::uintptr_t, std::uint64_t>{{0x1020, 0xFE0}}));
  EXPECT_EQ(t.create(0x3000, 0x3010), 1);  // empty after rounding
  EXPECT_TRUE(t.active(1)->free_blocks.empty());
  EXPECT_EQ(t.create(0x4000, 0x5000), -1);
  t.destroy(1);
  EXPECT_EQ(t.create(0x4000, 0x5000), 1);
}

TEST(OSHeaps, BlockSizesAndSplitting) {
  struct Case {
    std::uint64_t heap_bytes;
    std::uint32_t request;
    std::uint64_t live;       // kept block size
    std::uint64_t free_left;  // free map total after
  };
  const Case cases[] = {
      {0x1000, 1, 64, 0x1000 - 64}, {0x1000, 32, 64, 0x1000 - 64}, {0x1000, 33, 96, 0x1000 - 96},
      {0x100, 0xA0, 0xC0, 0x40},    {0x100, 0xC0, 0x100, 0},       {0x100, 0xE1, 0, 0x100},
  };
  for (const Case& c : cases) {
    HeapTable t;
    t.init_alloc(0, 0, 1);
    t.create(0x10000, 0x10000 + c.heap_bytes);
    std::uintptr_t p = t.alloc(0, c.request);
    const auto* h = t.active(0);
    std::uint64_t free_total = 0;
    for (auto [a, s] : h->free_blocks) free_total += s;
    EXPECT_EQ(free_total, c.free_left) << c.request;
    if (c.live == 0) {
      EXPECT_EQ(p, 0u);
      continue;
    }
    EXPECT_EQ(p, 0x10020u);
    EXPECT_EQ(h->live_blocks.at(0x10000), c.live) << c.request;
  }
}

TEST(OSHeaps, FreeCoalescesInAnyOrder) {
  const std::vector<std::vector<int>> orders = {{1, 0, 2}, {0, 1, 2}, {2, 1, 0}, {0, 2, 1}};
  for (const auto& order : orders) {
    HeapTable t;
    t.init_alloc(0, 0, 1);
    t.create(0x10000, 0x10000 + 0x300);
    std::uintptr_t blocks[3];
    for (auto& b : blocks) b = t.alloc(0, 0xE0);  // 0x100 each: the heap is full
    EXPECT_EQ(t.alloc(0, 1), 0u);
    for (int i : order) t.free(0, blocks[i]);
    EXPECT_EQ(t.active(0)->free_blocks, (std::map<std::uintptr_t, std::uint64_t>{{0x10000, 0x300}}));
    EXPECT_TRUE(t.active(0)->live_blocks.empty());
  }
}

TEST(OSHeaps, FreeOfAnythingButALiveBlockStops) {
  HeapTable t;
  t.init_alloc(0, 0, 2);
  t.create(0x10000, 0x11000);
  std::uintptr_t p = t.alloc(0, 8);
  t.free(0, 0);  // null does nothing
  EXPECT_EQ(panic_text([&] { t.free(1, p); }), "OSFreeToHeap: 0x10020 is not a live block of heap 1");
  EXPECT_EQ(panic_text([&] { t.free(0, p + 32); }), "OSFreeToHeap: 0x10040 is not a live block of heap 0");
  t.free(0, p);
  EXPECT_EQ(panic_text([&] { t.free(0, p); }), "OSFreeToHeap: 0x10020 is not a live block of heap 0");
}

TEST(OSHeaps, FreeBytesAndCurrentHeap) {
  HeapTable t;
  t.init_alloc(0, 0, 2);
  t.create(0x10000, 0x11000);
  EXPECT_EQ(t.free_bytes(0), 0xFE0u);
  EXPECT_EQ(t.free_bytes(1), 0xFFFFFFFFu);
  EXPECT_EQ(t.free_bytes(7), 0xFFFFFFFFu);
  EXPECT_EQ(t.set_current(0), -1);
  EXPECT_EQ(t.set_current(1), 0);
  t.set_current(0);
  t.destroy(0);
  EXPECT_EQ(t.current(), -1);
  EXPECT_EQ(t.alloc(0, 8), 0u);
}

}  // namespace
