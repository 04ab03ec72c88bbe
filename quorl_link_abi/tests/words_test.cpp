// Argument words of calls by name and the link-cast report's limit.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <limits>

#include "quorl_link_abi/src/casts.hpp"
#include "quorl_link_abi/src/link_cast.hpp"

namespace {

using namespace quorl_link_abi;

TEST(LinkWords, ArgumentsBecomeWordsAndBack) {
  EXPECT_EQ(to_word(std::int32_t{-1}), 0xffffffffffffffffull);
  EXPECT_EQ(to_word(std::int16_t{-2}), 0xfffffffffffffffeull);
  EXPECT_EQ(to_word(std::uint32_t{0xffffffffu}), 0xffffffffull);
  EXPECT_EQ(to_word(std::uint8_t{0x80}), 0x80ull);
  EXPECT_EQ(to_word(true), 1ull);
  EXPECT_EQ(to_word(false), 0ull);
  EXPECT_EQ(to_word(1.0f), 0x3f800000ull);
  EXPECT_EQ(to_word(-0.0f), 0x80000000ull);
  EXPECT_EQ(to_word(1.0), 0x3ff0000000000000ull);
  int x = 0;
  EXPECT_EQ(to_word(&x), reinterpret_cast<std::uintptr_t>(&x));

  EXPECT_EQ(from_word<std::int32_t>(to_word(std::int32_t{-5})), -5);
  EXPECT_EQ(from_word<std::uint16_t>(to_word(std::uint16_t{0xfffe})), 0xfffe);
  EXPECT_EQ(from_word<float>(to_word(-2.5f)), -2.5f);
  EXPECT_EQ(from_word<double>(to_word(1e300)), 1e300);
  EXPECT_EQ(from_word<int*>(to_word(&x)), &x);
  EXPECT_TRUE(from_word<bool>(2));
  EXPECT_FALSE(from_word<bool>(0));
}

TEST(LinkWords, EmptyCallStillHasAnArray) {
  auto none = pack_words();
  EXPECT_NE(none.data(), nullptr);
  EXPECT_EQ(none.count(), 0u);
  auto two = pack_words(std::int32_t{-1}, 2.0);
  EXPECT_EQ(two.count(), 2u);
  EXPECT_EQ(two.data()[0], 0xffffffffffffffffull);
  EXPECT_EQ(two.data()[1], 0x4000000000000000ull);
}

TEST(LinkCast, ArgumentCastsKeepTheConsoleMeaning) {
  EXPECT_EQ(link_cast<std::int64_t>(std::int32_t{-1}), -1);
  EXPECT_EQ(link_cast<std::uint64_t>(std::uint32_t{0xffffffffu}), 0xffffffffull);
  EXPECT_EQ(link_cast<std::uint32_t>(true), 1u);
  EXPECT_TRUE(link_cast<bool>(std::int32_t{256}));
  EXPECT_FALSE(link_cast<bool>(std::int32_t{0}));
  EXPECT_EQ(link_cast<std::uint8_t>(std::uint32_t{0x1ff}), 0xff);
}

TEST(LinkCast, CounterAdmitsTheFirst64) {
  LinkCastCounter counter;
  int admitted = 0;
  for (int i = 0; i < 70; ++i) admitted += counter.admit() ? 1 : 0;
  EXPECT_EQ(admitted, 64);
  EXPECT_EQ(counter.count(), 70u);
}

void warn_70_times() {
  for (int i = 0; i < 70; ++i) link_cast_warning(7, "Fighter*", "Fighter&");
  std::exit(0);
}

TEST(LinkCastDeathTest, WarningPrintsAtMost64Lines) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(warn_70_times(), testing::ExitedWithCode(0),
              "^(link cast: NULL -> reference Fighter\\* -> Fighter& \\(site 7\\)\n){64}$");
}

}  // namespace
