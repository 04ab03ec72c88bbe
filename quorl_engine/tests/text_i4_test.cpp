#include "quorl_engine/src/uigen/text_i4.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace {

namespace ui = quorl_engine::uigen;

// The 4-bit intensity of texel (x, y) of a packed texture `width` wide.
unsigned texel(const std::vector<std::uint8_t>& out, std::int32_t width, std::int32_t x, std::int32_t y) {
  const std::size_t tile = static_cast<std::size_t>(y / 8) * (width / 8) + x / 8;
  const std::uint8_t b = out[tile * 32 + (y % 8) * 4 + (x % 8) / 2];
  return x % 2 == 0 ? b >> 4 : b & 0xF;
}

TEST(TextI4, PackingExactly) {
  // 16 × 8 texels: tile 0 then tile 1; row-major within a tile.
  std::vector<std::uint8_t> px(16 * 8 * 4, 0);
  auto set = [&](int x, int y, std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
    std::uint8_t* t = &px[(y * 16 + x) * 4];
    t[0] = r, t[1] = g, t[2] = b, t[3] = a;
  };
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 16; ++x) set(x, y, 0, 0, 0, 255);
  set(0, 0, 255, 255, 255, 255);  // white: 15
  set(1, 0, 128, 128, 128, 255);  // 128: 8
  set(2, 0, 255, 0, 0, 255);      // (299 × 255) / 1000 = 76: 4
  set(3, 0, 0, 0, 0, 200);        // alpha not 255: the alpha, 200: 12
  set(8, 1, 0, 0, 255, 255);      // 29: 2, in tile 1
  std::vector<std::uint8_t> out(64, 0xEE);
  ui::pack_i4(16, 8, px.data(), out.data());
  EXPECT_EQ(out[0], 0xF8);
  EXPECT_EQ(out[1], 0x4C);
  EXPECT_EQ(out[2], 0x00);
  EXPECT_EQ(out[32 + 4], 0x20);
  EXPECT_EQ(texel(out, 16, 8, 1), 2u);
  // Sizes that are not whole tiles: nothing written.
  std::vector<std::uint8_t> kept(64, 0xEE);
  ui::pack_i4(12, 8, px.data(), kept.data());
  ui::pack_i4(16, 4, px.data(), kept.data());
  EXPECT_EQ(kept, std::vector<std::uint8_t>(64, 0xEE));
}

TEST(TextI4, Arguments) {
  std::vector<std::uint8_t> out(ui::i4_bytes(1024, 256), 0x55);
  struct Case {
    std::int32_t w, h;
    bool ok;
  };
  const Case cases[] = {{1024, 256, true}, {1032, 8, false}, {64, 257, false}, {12, 8, false},
                        {0, 8, false},     {64, 0, false},   {-8, 8, false}};
  for (const Case& c : cases) {
    std::fill(out.begin(), out.end(), 0x55);
    EXPECT_EQ(ui::UI_TextI4("Zelvo", c.w, c.h, 0, out.data()), c.ok) << c.w << "x" << c.h;
    if (!c.ok) EXPECT_EQ(out[0], 0x55);  // nothing written
  }
  EXPECT_FALSE(ui::UI_TextI4(nullptr, 64, 16, 0, out.data()));
  EXPECT_FALSE(ui::UI_TextI4("x", 64, 16, 0, nullptr));
  std::fill(out.begin(), out.end(), 0x55);
  EXPECT_FALSE(ui::UI_TextI4("", 64, 16, 0, out.data()));  // empty: cleared, false
  EXPECT_EQ(out[0], 0);
  EXPECT_EQ(out[ui::i4_bytes(64, 16) - 1], 0);
  EXPECT_EQ(out[ui::i4_bytes(64, 16)], 0x55);
}

struct Ink {
  std::int32_t left = 1 << 30, right = -1, top = 1 << 30, bottom = -1;
  unsigned brightest = 0;
};
Ink ink_of(const std::vector<std::uint8_t>& out, std::int32_t w, std::int32_t rows) {
  Ink k;
  for (std::int32_t y = 0; y < rows; ++y) {
    for (std::int32_t x = 0; x < w; ++x) {
      unsigned v = texel(out, w, x, y);
      if (v == 0) continue;
      k.left = std::min(k.left, x), k.right = std::max(k.right, x);
      k.top = std::min(k.top, y), k.bottom = std::max(k.bottom, y);
      k.brightest = std::max(k.brightest, v);
    }
  }
  return k;
}

TEST(TextI4, CentredAndBelowTheHeightZero) {
  const std::int32_t w = 128, h = 10;
  std::vector<std::uint8_t> out(ui::i4_bytes(w, h), 0x55);
  ASSERT_EQ(out.size(), 2u * (w / 8) * 32);  // two tile rows
  ASSERT_TRUE(ui::UI_TextI4("Zelvo", w, h, 0, out.data()));
  Ink k = ink_of(out, w, 16);
  ASSERT_GE(k.right, 0);
  EXPECT_EQ(k.brightest, 15u);
  EXPECT_LE(k.bottom, h - 1);  // rows 10 to 15 stay 0
  EXPECT_LE(std::abs(k.left - (w - 1 - k.right)), 3) << k.left << " " << k.right;
}

TEST(TextI4, OutlinedStyleHasGreyAroundWhite) {
  const std::int32_t w = 128, h = 24;
  std::vector<std::uint8_t> out(ui::i4_bytes(w, h));
  ASSERT_TRUE(ui::UI_TextI4("Mira", w, h, 1, out.data()));
  bool grey = false;
  for (std::int32_t y = 0; y < h; ++y)
    for (std::int32_t x = 0; x < w; ++x) grey |= texel(out, w, x, y) == (110 * 15 + 127) / 255;
  EXPECT_TRUE(grey);
  EXPECT_EQ(ink_of(out, w, 24).brightest, 15u);
  std::vector<std::uint8_t> plain(ui::i4_bytes(w, h));
  ASSERT_TRUE(ui::UI_TextI4("Mira", w, h, 0, plain.data()));
  EXPECT_NE(out, plain);
}

TEST(TextI4, LongNamesAreNarrowed) {
  const std::int32_t w = 64, h = 16;
  std::vector<std::uint8_t> out(ui::i4_bytes(w, h));
  ASSERT_TRUE(ui::UI_TextI4("Grandmaster Orvelline of the Deep", w, h, 0, out.data()));
  Ink k = ink_of(out, w, 16);
  ASSERT_GE(k.right, 0);
  // Narrowed to fit: ink stays off the outer columns and is roughly centred.
  EXPECT_GE(k.left, 1);
  EXPECT_LE(k.right, w - 2);
  EXPECT_LE(std::abs(k.left - (w - 1 - k.right)), 4) << k.left << " " << k.right;
  EXPECT_GT(k.right - k.left, w / 2);  // still spread over most of the width
}

}  // namespace
