#include "quorl_engine/src/console/defaults.hpp"

#include <gtest/gtest.h>

#include <cstring>

#include "quorl_core/src/link/slot.hpp"
#include "quorl_engine/src/host/async.hpp"

namespace {

namespace seams = quorl_engine::console;
namespace async = quorl_engine::host::async;

TEST(DefaultAnswers, TextureBufferSizes) {
  struct Case {
    std::uint16_t w, h;
    std::uint32_t format;
    bool mipmap;
    std::uint8_t max_lod;
    std::uint32_t bytes;
  } cases[] = {
      {64, 64, 14, false, 0, 2048},  // 8 × 8 tiles of 32 bytes
      {64, 64, 6, false, 0, 16384},  // 4 × 4 tiles of 64 bytes
      {10, 10, 4, false, 0, 288},    // 3 × 3 tiles
      {0, 64, 14, false, 0, 0},     {64, 0, 1, false, 0, 0},
      {8, 8, 0, true, 0, 32},       {8, 8, 0, true, 3, 128},  // 8, 4, 2 and 1 texel squares
      {8, 8, 0, true, 5, 128},                                // the 1 × 1 level ends the chain
      {16, 4, 1, true, 2, 128},                               // 2 × 1 tiles, then 8 × 2 and 4 × 1
      {16, 16, 40, false, 0, 256},                            // 8 × 4 tiles: 2 × 4
      {16, 16, 38, false, 0, 512},                            // 4 × 4 tiles: 4 × 4
      {16, 16, 22, false, 0, 1024},                           // 4 × 4 tiles of 64 bytes
  };
  for (const Case& c : cases) {
    EXPECT_EQ(seams::default_tex_buffer_size(c.w, c.h, c.format, c.mipmap, c.max_lod), c.bytes)
        << c.w << "x" << c.h << " format " << c.format << " mip " << c.mipmap << " lod " << int(c.max_lod);
  }
}

TEST(DefaultAnswers, TimeBaseFollowsTheFrameSteps) {
  const std::int64_t before = seams::default_os_time();
  for (int i = 0; i < 60; ++i) async::count_tick();
  EXPECT_EQ(seams::default_os_time() - before, 40'500'000);
}

TEST(DefaultAnswers, FixedAnswers) {
  EXPECT_EQ(seams::default_minus_one(7, 'x', 2.5), -1);
  EXPECT_EQ(seams::default_minus_one(), -1);
  EXPECT_EQ(seams::default_no_card(std::int32_t{0}, nullptr), -3);
  float one = 0, four_thirds = 0;
  std::uint32_t bits = seams::default_unit_scale_bits();
  std::memcpy(&one, &bits, 4);
  bits = seams::default_aspect_bits();
  std::memcpy(&four_thirds, &bits, 4);
  EXPECT_EQ(one, 1.0f);
  EXPECT_EQ(four_thirds, 4.0f / 3.0f);
  EXPECT_EQ(seams::default_zero(), 0.0f);
  EXPECT_EQ(seams::default_pass_through(0, 1), 1u);
  EXPECT_EQ(seams::default_pass_through(0, 0), 0u);
  EXPECT_EQ(seams::default_pass_through(5, 0xFFFFFFFF), 0xFFFFFFFFu);
}

std::int32_t installed_earlier(std::int32_t) { return 42; }

TEST(DefaultAnswers, FillOnlyEmptySlots) {
  quorl::link::Slot<std::int32_t(std::int32_t)> empty{"Vuru_DefineBaseKind"};
  quorl::link::Slot<std::int32_t(std::int32_t)> taken{"Vuru_DefineBaseCK", &installed_earlier};
  EXPECT_TRUE(quorl::link::fill_if_empty(empty, &seams::default_minus_one<std::int32_t>));
  EXPECT_FALSE(quorl::link::fill_if_empty(taken, &seams::default_minus_one<std::int32_t>));
  EXPECT_EQ(empty(3), -1);
  EXPECT_EQ(taken(3), 42);
  // A second fill (a second engine init) changes nothing.
  EXPECT_FALSE(quorl::link::fill_if_empty(empty, &seams::default_no_card<std::int32_t>));
  EXPECT_EQ(empty(3), -1);
}

}  // namespace
