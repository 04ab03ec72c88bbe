#include "quorl_core/src/gstatic.hpp"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

QUORL_GDATA std::uint32_t test_counter = 7;
QUORL_GBSS std::uint8_t test_block[10000];
std::uint32_t ordinary_data = 9;  // not game state: must not share a game page
std::uint32_t ordinary_bss;

bool inside(const quorl::gstatic::Section& s, const void* p, std::size_t n) {
  auto a = reinterpret_cast<std::uintptr_t>(p);
  return a >= s.start && a + n <= s.end;
}

TEST(GameStatics, LiveInTheirPageAlignedSections) {
  auto data = quorl::gstatic::data_section();
  auto bss = quorl::gstatic::bss_section();
  EXPECT_TRUE(inside(data, &test_counter, sizeof test_counter));
  EXPECT_TRUE(inside(bss, test_block, sizeof test_block));
  EXPECT_EQ(data.start % 4096, 0u);
  EXPECT_EQ(bss.start % 4096, 0u);
  EXPECT_EQ(data.end % 4096, 0u);
  EXPECT_EQ(bss.end % 4096, 0u);
  EXPECT_EQ(test_counter, 7u);
  for (auto b : test_block) ASSERT_EQ(b, 0);  // zero pages, not file bytes
  for (const auto& s : {data, bss}) {
    EXPECT_FALSE(inside(s, &ordinary_data, sizeof ordinary_data));
    EXPECT_FALSE(inside(s, &ordinary_bss, sizeof ordinary_bss));
  }
  ordinary_bss = ordinary_data;
}

}  // namespace
