#include "quorl_engine/src/snapshot/cow.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

#include "quorl_core/src/imports.hpp"
#include "tests/support/page_mapping.hpp"

namespace {

namespace cow = quorl_engine::snapshot::cow;
using quorl_engine::snapshot::page_bytes;

// Pages with a recognisable pattern, so copies can be told from zeros.
struct Block : quorl::test::PageMapping {
  explicit Block(std::size_t pages) : PageMapping(pages) {
    for (std::size_t i = 0; i < bytes; ++i) p[i] = static_cast<unsigned char>(i / page_bytes * 7 + i % 251);
  }
};

TEST(CopyOnWrite, BeginTwiceFailsAndBeginAfterEndWorks) {
  Block b(4);
  ASSERT_TRUE(cow::begin(b.at(), b.bytes));
  EXPECT_EQ(quorl::alloc::cow_active_start.get(), b.at());
  auto again = cow::begin(b.at(), b.bytes);
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error(), "a copy-on-write range is already active");
  cow::end();
  EXPECT_FALSE(cow::active());
  EXPECT_EQ(quorl::alloc::cow_active_start.get(), 0u);
  ASSERT_TRUE(cow::begin(b.at(), b.bytes));
  cow::end();
}

TEST(CopyOnWrite, AFirstWriteKeepsTheOldPageAndMarksIt) {
  Block b(130);
  std::vector<unsigned char> before(b.p, b.p + b.bytes);
  ASSERT_TRUE(cow::begin(b.at(), b.bytes));
  b.p[2 * page_bytes + 5] = 0xEE;
  b.p[129 * page_bytes] = 0xEE;
  b.p[2 * page_bytes + 6] = 0xEF;  // a second write: no second copy
  EXPECT_EQ(std::memcmp(cow::pre_write_page(2), before.data() + 2 * page_bytes, page_bytes), 0);
  EXPECT_EQ(std::memcmp(cow::pre_write_page(129), before.data() + 129 * page_bytes, page_bytes), 0);
  EXPECT_EQ(cow::pre_write_page(64), b.p + 64 * page_bytes);  // chunk not written: the live page
  quorl_engine::snapshot::PageBits bits;
  bits.set(0);
  bits.set(300);
  cow::collect_written(bits);
  std::vector<std::size_t> set;
  bits.for_each_below(1000, [&](std::size_t i) { set.push_back(i); });
  // A first write marks its whole chunk of 64 pages (the last chunk ends
  // with the range), ORed into what was there.
  std::vector<std::size_t> want;
  for (std::size_t i = 0; i < 64; ++i) want.push_back(i);
  for (std::size_t i = 128; i < 130; ++i) want.push_back(i);
  want.push_back(300);
  EXPECT_EQ(set, want);
  EXPECT_EQ(std::memcmp(cow::pre_write_page(63), before.data() + 63 * page_bytes, page_bytes), 0);
  cow::end();
  b.p[3 * page_bytes] = 1;  // read-write again
  EXPECT_EQ(b.p[2 * page_bytes + 5], 0xEE);
}

TEST(BaseCopy, FinishRightAfterStartGivesTheStartContent) {
  Block b(200);
  std::vector<unsigned char> before(b.p, b.p + b.bytes);
  std::vector<unsigned char> buffer(b.bytes);
  ASSERT_TRUE(cow::start_base_copy(b.at(), b.bytes, buffer.data()));
  EXPECT_EQ(cow::base_copy_pages(), 200u);
  auto again = cow::start_base_copy(b.at(), b.bytes, buffer.data());
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error(), "a background base copy is already active");
  for (std::size_t p = 0; p < 200; ++p) b.p[p * page_bytes + 1] ^= 0xFF;
  cow::finish_base_copy();
  EXPECT_FALSE(cow::base_copy_active());
  EXPECT_TRUE(buffer == before);
  b.p[0] = 9;  // read-write again
}

// Writers on several threads race the worker over every page: each write
// either copies its page first or waits for the copy in progress.
TEST(BaseCopy, ConcurrentWritesNeverReachTheCopy) {
  constexpr std::size_t pages = 4096;
  // The copy thread may finish before the writers start; race again until
  // some write met a page not yet copied.
  std::uint64_t faults = 0;
  for (int attempt = 0; attempt < 20 && faults == 0; ++attempt) {
    Block b(pages);
    std::vector<unsigned char> before(b.p, b.p + b.bytes);
    std::vector<unsigned char> buffer(b.bytes);
    ASSERT_TRUE(cow::start_base_copy(b.at(), b.bytes, buffer.data()));
    std::vector<std::thread> writers;
    for (std::size_t t = 0; t < 4; ++t) {
      writers.emplace_back([&, t] {
        for (std::size_t p = t; p < pages; p += 4) b.p[p * page_bytes + t] = 0xAB;
      });
    }
    for (auto& w : writers) w.join();
    cow::finish_base_copy();
    EXPECT_TRUE(buffer == before);
    faults = cow::base_copy_write_faults();
  }
  EXPECT_GT(faults, 0u);
}

TEST(BaseCopy, ABlockShorterThanAPageCopiesNothing) {
  Block b(1);
  std::vector<unsigned char> buffer(100, 0x5A);
  ASSERT_TRUE(cow::start_base_copy(b.at(), 100, buffer.data()));
  EXPECT_EQ(cow::base_copy_pages(), 0u);
  b.p[10] = 1;  // never protected
  cow::finish_base_copy();
  EXPECT_EQ(buffer, std::vector<unsigned char>(100, 0x5A));
}

TEST(RecycledBuffers, TakeMatchesAndReplace) {
  std::vector<quorl_engine::snapshot::ByteBuffer> list;
  list.push_back({});
  list.push_back(quorl_engine::snapshot::ByteBuffer::zeroed(8192));
  quorl_engine::snapshot::recycled::replace(std::move(list));
  EXPECT_TRUE(quorl_engine::snapshot::recycled::matches({12345, 8192}));  // entry 0 is not compared
  EXPECT_FALSE(quorl_engine::snapshot::recycled::matches({0, 4096}));
  EXPECT_FALSE(quorl_engine::snapshot::recycled::matches({0}));
  auto taken = quorl_engine::snapshot::recycled::take();
  ASSERT_EQ(taken.size(), 2u);
  EXPECT_EQ(taken[1].size, 8192u);
  EXPECT_TRUE(quorl_engine::snapshot::recycled::take().empty());
}

}  // namespace
