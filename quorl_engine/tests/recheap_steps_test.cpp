#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <thread>

#include "quorl_engine/src/console/os.hpp"

namespace {

namespace os = quorl_engine::console::os;

constexpr std::uint64_t KiB = 1024;
constexpr std::uint64_t MiB = 1024 * KiB;

// A reserved recording heap installed on the calling thread while alive.
struct Recording : ::testing::Test {
  os::RecordingHeap heap;

  void SetUp() override {
    auto reserved = os::reserve_recording_heap();
    ASSERT_TRUE(reserved) << reserved.error();
    heap = *reserved;
    os::set_current_recording_heap(&heap);
  }
  void TearDown() override {
    os::set_current_recording_heap(nullptr);
    os::release_recording_heap(heap);
  }

  std::uint64_t offset(const void* p) const { return reinterpret_cast<std::uintptr_t>(p) - heap.base; }
};

TEST_F(Recording, ZeroBytesTakeOneAndLeaveSixteen) {
  void* a = os::recording_alloc(8, 0);
  EXPECT_EQ(offset(a), 0u);
  EXPECT_EQ(heap.cursor - heap.base, 17u);
  void* b = os::recording_alloc(8, 0);
  EXPECT_EQ(offset(b), 32u);  // next 16-byte boundary
  EXPECT_EQ(heap.cursor - heap.base, 49u);
  ASSERT_EQ(heap.block_count, 2u);
  EXPECT_EQ(heap.blocks[0].address, heap.base);
  EXPECT_EQ(heap.blocks[1].address, heap.base + 32);
  EXPECT_EQ(heap.blocks[1].size, 0u);
  EXPECT_EQ(heap.blocks[1].alignment, 8u);
  EXPECT_EQ(heap.blocks[1].live, 1u);
}

TEST_F(Recording, AlignmentAndAreaLimit) {
  struct Case {
    std::uint64_t cursor;
    std::uint64_t alignment;
    std::uint64_t size;
    bool null;
    std::uint64_t start;
    std::uint64_t next;
  };
  constexpr std::uint64_t limit = os::recording_area_limit;
  const Case cases[] = {
      {17, 1, 5, false, 32, 53},
      {17, 64, 1, false, 64, 81},
      {100, 4096, 10, false, 4096, 4122},
      {limit - 32, 16, 0, false, limit - 32, limit - 15},
      {limit - 32, 16, 16, false, limit - 32, limit},  // ends exactly at the limit
      {limit - 17, 16, 0, true, 0, 0},
      {0, 16, limit, true, 0, 0},
      {0, 16, ~std::uint64_t{0}, true, 0, 0},
      {0, std::uint64_t{1} << 63, 1, true, 0, 0},
  };
  for (const Case& c : cases) {
    heap.cursor = heap.base + c.cursor;
    std::uint64_t count = heap.block_count;
    void* p = os::recording_alloc(c.alignment, c.size);
    if (c.null) {
      EXPECT_EQ(p, nullptr) << c.cursor << " " << c.size;
      EXPECT_EQ(heap.cursor, heap.base + c.cursor);
      EXPECT_EQ(heap.block_count, count);
      continue;
    }
    ASSERT_NE(p, nullptr) << c.cursor << " " << c.size;
    EXPECT_EQ(offset(p), c.start);
    EXPECT_EQ(heap.cursor - heap.base, c.next);
    EXPECT_GE(heap.area_committed, heap.cursor);
    std::memset(p, 0xAB, c.size);  // committed
  }
}

TEST_F(Recording, AreaCommitsInQuarterMebibyteSteps) {
  EXPECT_EQ(heap.area_committed, heap.base);
  os::recording_alloc(16, 1);
  EXPECT_EQ(heap.area_committed - heap.base, 256 * KiB);
  // Ends exactly at the committed end: nothing more is committed.
  void* fits = os::recording_alloc(16, 256 * KiB - 32 - 16);
  EXPECT_EQ(heap.cursor - heap.base, 256 * KiB);
  EXPECT_EQ(heap.area_committed - heap.base, 256 * KiB);
  std::memset(fits, 1, 256 * KiB - 48);
  void* big = os::recording_alloc(16, MiB);
  EXPECT_EQ(offset(big), 256 * KiB);
  EXPECT_EQ(heap.area_committed - heap.base, 256 * KiB + MiB + 256 * KiB);  // next rounded up
  std::memset(big, 2, MiB);
}

TEST_F(Recording, BlockListStopsAtItsLimit) {
  constexpr std::uint64_t entries =
      (os::recording_blocks_limit - os::recording_area_limit) / sizeof(os::RecordingBlock);
  os::recording_alloc(16, 1);
  EXPECT_EQ(heap.blocks_committed - heap.base, os::recording_area_limit + 64 * KiB);
  for (std::uint64_t i = 1; i < entries; ++i) ASSERT_NE(os::recording_alloc(16, 1), nullptr) << i;
  EXPECT_EQ(heap.block_count, entries);
  EXPECT_EQ(heap.blocks_committed - heap.base, os::recording_blocks_limit);
  std::uintptr_t cursor = heap.cursor;
  EXPECT_EQ(os::recording_alloc(16, 1), nullptr);
  EXPECT_EQ(heap.block_count, entries);
  EXPECT_EQ(heap.cursor, cursor);
  EXPECT_EQ(heap.blocks[entries - 1].address, cursor - 17);
}

TEST_F(Recording, LogDropsWordsPastOneGibibyte) {
  constexpr std::uint64_t words = (os::recording_log_limit - os::recording_blocks_limit) / 8;
  EXPECT_TRUE(os::recording_log_push(7));
  EXPECT_EQ(heap.log_committed - heap.base, os::recording_blocks_limit + 64 * KiB);
  for (std::uint64_t i = 1; i < words; ++i) ASSERT_TRUE(os::recording_log_push(i << 31)) << i;
  EXPECT_EQ(heap.log_committed - heap.base, os::recording_log_limit);
  EXPECT_FALSE(os::recording_log_push(1));
  EXPECT_EQ(heap.log_count, words);
  EXPECT_EQ(heap.log[0], 7u);
  EXPECT_EQ(heap.log[words - 1], (words - 1) << 31);
}

TEST(RecordingHeap, BelongsToOneThread) {
  auto reserved = os::reserve_recording_heap();
  ASSERT_TRUE(reserved) << reserved.error();
  os::RecordingHeap heap = *reserved;
  EXPECT_EQ(os::set_current_recording_heap(&heap), nullptr);
  std::thread other([] {
    EXPECT_EQ(os::current_recording_heap(), nullptr);
    EXPECT_EQ(os::recording_alloc(16, 8), nullptr);
    EXPECT_FALSE(os::recording_log_push(1));
  });
  other.join();
  EXPECT_EQ(heap.block_count, 0u);
  EXPECT_EQ(heap.log_count, 0u);
  EXPECT_NE(os::recording_alloc(16, 8), nullptr);
  EXPECT_EQ(os::set_current_recording_heap(nullptr), &heap);
  os::release_recording_heap(heap);
}

}  // namespace
