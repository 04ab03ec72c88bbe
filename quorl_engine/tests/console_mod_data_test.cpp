// The copy-ability effects of a mod's added fighters, read from an image of
// console memory, and the page-fault count.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "quorl_engine/src/console/mod_data.hpp"
#include "tests/support/capture_stderr.hpp"

namespace {

namespace console = quorl_engine::console;

constexpr std::uint32_t base = 0x81000000;

void put32(std::vector<std::uint8_t>& b, std::uint32_t at, std::uint32_t v) {
  std::uint32_t o = at - base;
  b[o] = static_cast<std::uint8_t>(v >> 24);
  b[o + 1] = static_cast<std::uint8_t>(v >> 16);
  b[o + 2] = static_cast<std::uint8_t>(v >> 8);
  b[o + 3] = static_cast<std::uint8_t>(v);
}

// Header at +0x00, its table at +0x40, the effect bytes at +0x80.
std::vector<std::uint8_t> mod_image() {
  std::vector<std::uint8_t> b(0xA0);
  put32(b, base + 32, base + 0x40);
  put32(b, base + 0x40 + 16, base + 0x80);
  const std::uint8_t effects[] = {0, 64, 65, 254, 255, 7};
  for (std::size_t i = 0; i < sizeof effects; ++i) b[0x80 + i] = effects[i];
  return b;
}

TEST(ModEffects, BytesPastTheBankTableAreLoggedAndBecomeNone) {
  std::vector<std::uint8_t> b = mod_image();
  console::ModImage image{b, base};
  std::vector<std::uint8_t> got;
  std::string log = quorl::test::capture_stderr([&] { got = console::qeldata_gemmow_effects(image, base, 0, 6); });
  EXPECT_EQ(got, (std::vector<std::uint8_t>{0, 64, 255, 255, 255, 7}));
  EXPECT_EQ(log,
            "qeldata: gemmow effect id 65 for internal kind 2 is past this build's 65-entry effect bank table - "
            "treated as none\n"
            "qeldata: gemmow effect id 254 for internal kind 3 is past this build's 65-entry effect bank table - "
            "treated as none\n");
  // Kinds whose byte lies past the image are none.
  EXPECT_EQ(console::qeldata_gemmow_effects(image, base, 0x1E, 0x22), (std::vector<std::uint8_t>{0, 0, 255, 255}));
  EXPECT_TRUE(console::qeldata_gemmow_effects(image, base, 4, 4).empty());
}

TEST(ModEffects, BrokenChainsGiveNone) {
  std::vector<std::uint8_t> b = mod_image();
  // The header outside the image, a table word pointing outside, a zero
  // effect address.
  console::ModImage image{b, base};
  EXPECT_EQ(console::qeldata_gemmow_effects(image, base + 0x9E, 0, 2), (std::vector<std::uint8_t>{255, 255}));
  put32(b, base + 32, 0x80000000);
  EXPECT_EQ(console::qeldata_gemmow_effects(image, base, 0, 2), (std::vector<std::uint8_t>{255, 255}));
  b = mod_image();
  put32(b, base + 0x40 + 16, 0);
  image = {b, base};
  EXPECT_EQ(console::qeldata_gemmow_effects(image, base, 0, 2), (std::vector<std::uint8_t>{255, 255}));
}

TEST(ModEffects, PageFaultsGrowWhenFreshPagesAreTouched) {
  std::uint32_t before = console::process_page_faults();
  std::vector<std::uint8_t> fresh(64u << 20);
  for (std::size_t i = 0; i < fresh.size(); i += 4096) fresh[i] = 1;
  EXPECT_GT(console::process_page_faults(), before);
}

}  // namespace
