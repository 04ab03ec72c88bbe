#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "quorl_link/src/shims.hpp"

using namespace quorl_link;

namespace {

TEST(LinkCallbacks, RouteSpeedIsConstant) { EXPECT_EQ(shims::grMulbrekRoute_802087B0(), 10.0f); }

TEST(LinkCallbacks, ArchiveWordListEndsWithOneNull) {
  const std::uintptr_t more[] = {0x20, 0x30, 0};
  struct Case {
    std::uintptr_t first;
    std::uint32_t count;
    std::vector<std::uintptr_t> words;
  };
  const Case cases[] = {
      {0x10, 0, {0x10, 0}},
      {0, 0, {0}},
      {0x10, 2, {0x10, 0x20, 0x30, 0}},
      {0x10, 3, {0x10, 0x20, 0x30, 0}},  // already ends with a null word
      {0x10, 1, {0x10, 0x20, 0}},
  };
  for (const Case& c : cases) EXPECT_EQ(shims::archive_word_list(c.first, more, c.count), c.words) << c.count;
  EXPECT_EQ(shims::archive_word_list(0x10, nullptr, 0), (std::vector<std::uintptr_t>{0x10, 0}));
}

}  // namespace
