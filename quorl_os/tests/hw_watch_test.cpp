#include "quorl_os/src/hw_watch.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>

namespace {

namespace hw = quorl_os::hw_watch;

std::atomic<int> hit_count{0};
std::atomic<std::uintptr_t> hit_address{0};
std::atomic<std::uintptr_t> hit_ip{0};

void count_hit(const hw::Hit& hit) {
  hit_count.fetch_add(1);
  hit_address.store(hit.address);
  hit_ip.store(hit.ip);
}

alignas(8) volatile std::uint64_t watched_word = 0;
alignas(8) volatile std::uint64_t other_word = 0;

TEST(HwWatch, AWriteToAWatchedWordStopsTheWriterOnce) {
  ASSERT_TRUE(hw::install(&count_hit));
  if (!hw::watch_writes(1, reinterpret_cast<std::uintptr_t>(&watched_word))) {
    GTEST_SKIP() << "the system refuses hardware breakpoints here";
  }
  hit_count = 0;
  other_word = 5;  // not watched
  EXPECT_EQ(hit_count.load(), 0);
  watched_word = 275;
  EXPECT_EQ(hit_count.load(), 1);
  EXPECT_EQ(hit_address.load(), reinterpret_cast<std::uintptr_t>(&watched_word));
  EXPECT_NE(hit_ip.load(), 0u);
  // A write to the watch's last byte hits too.
  reinterpret_cast<volatile std::uint8_t*>(&watched_word)[7] = 1;
  EXPECT_EQ(hit_count.load(), 2);
  // Reading does not.
  std::uint64_t read = watched_word;
  EXPECT_NE(read, 0u);
  EXPECT_EQ(hit_count.load(), 2);
  // A slot watches one address: a new watch replaces the old one.
  ASSERT_TRUE(hw::watch_writes(1, reinterpret_cast<std::uintptr_t>(&other_word)));
  watched_word = 1;
  EXPECT_EQ(hit_count.load(), 2);
  other_word = 1;
  EXPECT_EQ(hit_count.load(), 3);
  hw::clear(1);
  other_word = 2;
  EXPECT_EQ(hit_count.load(), 3);
}

TEST(HwWatch, SlotsOutsideTheFourAreRefused) { EXPECT_FALSE(hw::watch_writes(4, 0x1000)); }

}  // namespace
