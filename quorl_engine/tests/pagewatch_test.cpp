#include "quorl_engine/src/snapshot/pagewatch.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "tests/support/page_mapping.hpp"

namespace {

namespace pw = quorl_engine::snapshot::pagewatch;
using quorl_engine::snapshot::page_bytes;

struct Mapping : quorl::test::PageMapping {
  using PageMapping::PageMapping;
  pw::Range range(std::size_t first, std::size_t pages) const {
    return {reinterpret_cast<std::uintptr_t>(p + first * page_bytes), pages * page_bytes};
  }
};

std::vector<std::size_t> taken(std::size_t i) {
  quorl_engine::snapshot::PageBits bits;
  pw::take_faulted(i, bits);
  std::vector<std::size_t> out;
  bits.for_each_below(1 << 20, [&](std::size_t p) { out.push_back(p); });
  return out;
}

TEST(StaticWatch, NineRangesFailAndProtectNothing) {
  Mapping m(9);
  std::vector<pw::Range> ranges;
  for (std::size_t i = 0; i < 9; ++i) ranges.push_back(m.range(i, 1));
  auto r = pw::watch(ranges.data(), ranges.size());
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "too many static ranges");
  EXPECT_FALSE(pw::active());
  for (std::size_t i = 0; i < 9; ++i) m.p[i * page_bytes] = 1;  // would crash if protected
}

TEST(StaticWatch, ZeroRangesSucceedAndASecondWatchFails) {
  ASSERT_TRUE(pw::watch(nullptr, 0));
  EXPECT_TRUE(pw::active());
  EXPECT_EQ(pw::count(), 0u);
  auto again = pw::watch(nullptr, 0);
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error(), "a static write watch is already active");
  pw::unwatch();
  EXPECT_FALSE(pw::active());
}

TEST(StaticWatch, FaultsAreTakenOnceAndProtectAgainRearms) {
  Mapping m(200);
  pw::Range ranges[] = {m.range(0, 70), m.range(100, 100)};
  ASSERT_TRUE(pw::watch(ranges, 2));
  m.p[3 * page_bytes] = 1;
  m.p[3 * page_bytes + 1] = 1;  // writable after the first write
  m.p[69 * page_bytes] = 1;
  m.p[(100 + 99) * page_bytes] = 1;
  EXPECT_EQ(taken(0), (std::vector<std::size_t>{3, 69}));
  EXPECT_EQ(taken(1), (std::vector<std::size_t>{99}));
  EXPECT_TRUE(taken(0).empty());
  m.p[3 * page_bytes] = 2;  // still writable: no new fault
  EXPECT_TRUE(taken(0).empty());
  EXPECT_TRUE(pw::protect_again(0, 3, 1));
  EXPECT_FALSE(pw::protect_again(0, 69, 2));  // past the range
  EXPECT_FALSE(pw::protect_again(2, 0, 1));   // not watched
  m.p[3 * page_bytes] = 3;
  EXPECT_EQ(taken(0), (std::vector<std::size_t>{3}));
  pw::unwatch();
  m.p[0] = 1;  // read-write again
  m.p[150 * page_bytes] = 1;
  EXPECT_TRUE(taken(0).empty());
}

}  // namespace
