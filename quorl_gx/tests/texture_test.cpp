#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <thread>

#include "quorl_gx/src/texture/decode.hpp"
#include "quorl_gx/src/texture/preload.hpp"
#include "tests/fixtures/texture_encoder.hpp"

namespace tx = quorl_gx::texture;
using Bytes = std::vector<std::uint8_t>;

namespace {

Bytes tile(std::initializer_list<std::uint8_t> head, std::size_t size = 32) {
  Bytes b(size, 0);
  std::copy(head.begin(), head.end(), b.begin());
  return b;
}

struct Vector {
  const char* name;
  std::uint32_t format, width, height, levels;
  Bytes source;
  Bytes expect;      // the first decoded bytes
  std::size_t size;  // decoded bytes in all
  int palette_format = -1;
  std::uint32_t palette_entries = 0;
  Bytes palette = {};
};

Bytes iota(std::size_t n) {
  Bytes b(n);
  for (std::size_t k = 0; k < n; ++k) b[k] = std::uint8_t(k);
  return b;
}

}  // namespace

TEST(TextureDecode, VectorsOfTheFormats) {
  const std::vector<Vector> rows = {
      {"I4 pair", tx::kI4, 2, 1, 1, tile({0xA5}), {170, 170, 170, 170, 85, 85, 85, 85}, 8},
      {"IA4", tx::kIA4, 1, 1, 1, tile({0x3C}), {204, 204, 204, 51}, 4},
      {"I8", tx::kI8, 1, 1, 1, tile({0x7B}), {0x7B, 0x7B, 0x7B, 0x7B}, 4},
      {"IA8 alpha first", tx::kIA8, 1, 1, 1, tile({0x40, 0x90}), {0x90, 0x90, 0x90, 0x40}, 4},
      {"RGB565 red", tx::kRGB565, 1, 1, 1, tile({0xF8, 0x00}), {255, 0, 0, 255}, 4},
      {"RGB565 green", tx::kRGB565, 1, 1, 1, tile({0x07, 0xE0}), {0, 255, 0, 255}, 4},
      {"RGB5A3 alpha 7", tx::kRGB5A3, 1, 1, 1, tile({0x7F, 0x00}), {255, 0, 0, 255}, 4},
      {"RGB5A3 alpha 3", tx::kRGB5A3, 1, 1, 1, tile({0x3F, 0x00}), {255, 0, 0, 109}, 4},
      {"RGB5A3 opaque black", tx::kRGB5A3, 1, 1, 1, tile({0x80, 0x00}), {0, 0, 0, 255}, 4},
      {"RGBA8 planes",
       tx::kRGBA8,
       2,
       1,
       1,
       [] {
         Bytes b(64, 0);
         b[0] = 0x11, b[1] = 0x22, b[2] = 0x33, b[3] = 0x44;      // (a, r) pairs
         b[32] = 0x55, b[33] = 0x66, b[34] = 0x77, b[35] = 0x88;  // (g, b) pairs
         return b;
       }(),
       {0x22, 0x55, 0x66, 0x11, 0x44, 0x77, 0x88, 0x33},
       8},
      // c0 = c1: the fourth colour is the transparent average.
      {"CMPR equal colours",
       tx::kCMPR,
       4,
       1,
       1,
       tile({0xF8, 0x00, 0xF8, 0x00, 0x1B}),
       {255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 0},
       16},
      // c0 > c1: two opaque thirds between white and black.
      {"CMPR four colours",
       tx::kCMPR,
       4,
       1,
       1,
       tile({0xFF, 0xFF, 0x00, 0x00, 0x1B}),
       {255, 255, 255, 255, 0, 0, 0, 255, 159, 159, 159, 255, 95, 95, 95, 255},
       16},
      {"C4 indices", tx::kC4, 2, 1, 1, tile({0x9C}), {9, 0, 12, 0}, 4},
      {"C14X2 low bits", tx::kC14X2, 1, 1, 1, tile({0xFF, 0xFE}), {0xFE, 0x3F}, 2},
      {"5x3 I8 reads one tile",
       tx::kI8,
       5,
       3,
       1,
       iota(32),
       {0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 8, 8, 8, 8},
       60},
      {"1x1 with 3 levels", tx::kRGB565, 1, 1, 3, Bytes(96, 0xFF), {255, 255, 255, 255}, 12},
      {"short source reads zero", tx::kRGB565, 4, 4, 1, Bytes{0xF8}, {255, 0, 0, 255, 0, 0, 0, 255}, 64},
      {"C8 index past the palette",
       tx::kC8,
       2,
       1,
       1,
       tile({200, 1}),
       {0, 0, 0, 0, 0x11, 0x11, 0x11, 0x22},
       8,
       int(tx::kTlutIA8),
       16,
       [] {
         Bytes p(32, 0);
         p[2] = 0x22, p[3] = 0x11;
         return p;
       }()},
      {"C4 through RGB5A3",
       tx::kC4,
       2,
       1,
       1,
       tile({0x01}),
       {0, 0, 0, 0, 255, 0, 0, 255},
       8,
       int(tx::kTlutRGB5A3),
       2,
       Bytes{0x00, 0x00, 0xFC, 0x00}},
      {"palette short of its entries",
       tx::kC8,
       1,
       1,
       1,
       tile({3}),
       {0, 0, 0, 255},
       4,
       int(tx::kTlutRGB565),
       4,
       Bytes{0xFF, 0xFF}},
  };
  for (const Vector& v : rows) {
    SCOPED_TRACE(v.name);
    auto r = v.palette_format < 0
                 ? tx::convert_texture(v.format, v.width, v.height, v.levels, v.source)
                 : tx::tlut_texture_format(v.format, v.width, v.height, v.levels, v.source,
                                           std::uint32_t(v.palette_format), v.palette_entries, v.palette);
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->texels.size(), v.size);
    ASSERT_GE(r->texels.size(), v.expect.size());
    EXPECT_EQ(Bytes(r->texels.begin(), r->texels.begin() + std::ptrdiff_t(v.expect.size())), v.expect);
    EXPECT_EQ(r->width, v.width);
    EXPECT_EQ(r->height, v.height);
    EXPECT_EQ(r->levels, v.levels);
  }
}

TEST(TextureDecode, TheFiveByThreeTextureWritesTexelsByRow) {
  auto r = tx::convert_texture(tx::kI8, 5, 3, 1, iota(32));
  ASSERT_TRUE(r);
  // Texel (4, 2) is byte 4 of the tile's third row; the fourth row is below the image.
  EXPECT_EQ(r->texels[(2 * 5 + 4) * 4], 20);
  EXPECT_EQ(tx::level_source_size(tx::kI8, 5, 3), 32u);
}

TEST(TextureDecode, OutOfDomainInputIsReported) {
  auto unknown = tx::convert_texture(7, 4, 4, 1, {});
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error(), "convert_texture: unknown texture format 7");
  auto tlut = tx::tlut_texture_format(tx::kC8, 1, 1, 1, tile({0}), 3, 1, Bytes{0, 0});
  ASSERT_FALSE(tlut);
  EXPECT_EQ(tlut.error(), "tlut_texture_format: unsupported tlut format 3");
  auto big = tx::convert_texture(tx::kI8, 4096, 4, 1, {});
  ASSERT_FALSE(big);
  EXPECT_EQ(big.error(), "convert_texture: texture size 4096x4 is larger than the console allows");
  auto many = tx::arb_mip_check(1024, 1024, 11, Bytes(4));
  ASSERT_FALSE(many);
  EXPECT_EQ(many.error(), "arb_mip_check: unsupported mip count 11");
  auto shrt = tx::arb_mip_check(2, 2, 2, Bytes(19));
  ASSERT_FALSE(shrt);
  EXPECT_EQ(shrt.error(), "arb_mip_check: expected 20 bytes, got 19");
}

namespace {

Bytes box_chain(std::uint32_t w, std::uint32_t h, std::uint32_t levels, std::mt19937& rng) {
  Bytes out(std::size_t(w) * h * 4);
  for (auto& b : out) b = std::uint8_t(rng());
  Bytes prev = out;
  std::uint32_t pw = w, ph = h;
  for (std::uint32_t k = 1; k < levels; ++k) {
    const std::uint32_t nw = std::max(1u, pw / 2), nh = std::max(1u, ph / 2);
    Bytes next(std::size_t(nw) * nh * 4);
    for (std::uint32_t i = 0; i < nh; ++i)
      for (std::uint32_t j = 0; j < nw; ++j)
        for (int c = 0; c < 4; ++c) {
          auto at = [&](std::uint32_t x, std::uint32_t y) {
            return int(prev[(std::size_t(std::min(y, ph - 1)) * pw + std::min(x, pw - 1)) * 4 + c]);
          };
          next[(std::size_t(i) * nw + j) * 4 + c] = std::uint8_t(
              (at(2 * j, 2 * i) + at(2 * j + 1, 2 * i) + at(2 * j, 2 * i + 1) + at(2 * j + 1, 2 * i + 1) + 2) >> 2);
        }
    out.insert(out.end(), next.begin(), next.end());
    prev = next;
    pw = nw, ph = nh;
  }
  return out;
}

}  // namespace

TEST(TextureDecode, ArbitraryLevelsBothWays) {
  std::mt19937 rng(7);
  const Bytes chain = box_chain(16, 8, 4, rng);
  auto plain = tx::arb_mip_check(16, 8, 4, chain);
  ASSERT_TRUE(plain);
  EXPECT_FALSE(*plain);
  // Every lower level a different picture.
  Bytes other = chain;
  for (std::size_t k = 16 * 8 * 4; k < other.size(); ++k) other[k] = std::uint8_t(rng());
  auto arbitrary = tx::arb_mip_check(16, 8, 4, other);
  ASSERT_TRUE(arbitrary);
  EXPECT_TRUE(*arbitrary);
  // Level 1 alone a different picture: clear on a chain of two, diluted by
  // the matching levels 2 and 3 (each built from level 0) on a chain of four.
  Bytes level1 = chain;
  for (std::size_t k = 16 * 8 * 4; k < 16 * 8 * 4 + 8 * 4 * 4; ++k) level1[k] = std::uint8_t(rng());
  auto two = tx::arb_mip_check(16, 8, 2, level1);
  ASSERT_TRUE(two);
  EXPECT_TRUE(*two);
  auto four = tx::arb_mip_check(16, 8, 4, level1);
  ASSERT_TRUE(four);
  EXPECT_FALSE(*four);
  auto one = tx::arb_mip_check(16, 8, 1, chain);
  ASSERT_TRUE(one);
  EXPECT_FALSE(*one);

  // The flag reaches the decoded texture for colour formats, never for indices.
  auto rgba8 = tx::convert_texture(tx::kRGBA8, 16, 8, 4, quorl::fixtures::encode_texture(tx::kRGBA8, 16, 8, 4, other));
  ASSERT_TRUE(rgba8);
  EXPECT_TRUE(rgba8->arbitrary_levels);
  auto reduced =
      tx::convert_texture(tx::kRGBA8, 16, 8, 4, quorl::fixtures::encode_texture(tx::kRGBA8, 16, 8, 4, chain));
  ASSERT_TRUE(reduced);
  EXPECT_FALSE(reduced->arbitrary_levels);
  auto index = tx::convert_texture(tx::kC8, 16, 8, 4, other);
  ASSERT_TRUE(index);
  EXPECT_FALSE(index->arbitrary_levels);
}

namespace {

struct Shape {
  std::uint32_t w, h, levels;
};
const Shape kShapes[] = {{1, 1, 1}, {5, 3, 1}, {8, 8, 1}, {13, 7, 3}, {32, 16, 6}, {64, 64, 7}, {3, 17, 5}};

// CMPR sources whose every sub-block shows both end colours first, so the
// encoder can find them again.
Bytes cmpr_source(std::size_t size, std::mt19937& rng) {
  Bytes b(size);
  for (std::size_t at = 0; at < size; at += 8) {
    std::uint16_t c0, c1;
    do {
      c0 = std::uint16_t(rng()), c1 = std::uint16_t(rng());
    } while (std::abs(int(c0 >> 11) - int(c1 >> 11)) < 12 || std::abs(int((c0 >> 5) & 63) - int((c1 >> 5) & 63)) < 24 ||
             std::abs(int(c0 & 31) - int(c1 & 31)) < 12);
    const bool four = rng() & 1;
    if ((c0 > c1) != four) std::swap(c0, c1);
    b[at] = std::uint8_t(c0 >> 8), b[at + 1] = std::uint8_t(c0);
    b[at + 2] = std::uint8_t(c1 >> 8), b[at + 3] = std::uint8_t(c1);
    // Row 0 starts with indices 0, 1; column 0 is index 0 on every row.
    for (int r = 0; r < 4; ++r) b[at + 4 + r] = std::uint8_t(rng() & 0x3F);
    b[at + 4] = std::uint8_t((b[at + 4] & 0x0F) | 0x10);
  }
  return b;
}

}  // namespace

class TextureRoundTrip : public ::testing::TestWithParam<std::uint32_t> {};

// Console bytes decoded, encoded again and decoded give the same texels, and
// representable texels survive encoding.
TEST_P(TextureRoundTrip, EveryFormatThroughTheFixtureEncoders) {
  const std::uint32_t format = GetParam();
  std::mt19937 rng(format * 31 + 1);
  for (const Shape& s : kShapes) {
    SCOPED_TRACE(fmt::format("{}x{} levels {}", s.w, s.h, s.levels));
    const std::size_t size = tx::source_size(format, s.w, s.h, s.levels);
    Bytes source(size);
    if (format == tx::kCMPR)
      source = cmpr_source(size, rng);
    else
      for (auto& b : source) b = std::uint8_t(rng());
    auto first = tx::convert_texture(format, s.w, s.h, s.levels, source);
    ASSERT_TRUE(first) << first.error();
    Bytes encoded;
    if (tx::is_index_format(format)) {
      std::vector<std::uint16_t> idx(first->texels.size() / 2);
      std::memcpy(idx.data(), first->texels.data(), first->texels.size());
      encoded = quorl::fixtures::encode_index_texture(format, s.w, s.h, s.levels, idx);
    } else {
      encoded = quorl::fixtures::encode_texture(format, s.w, s.h, s.levels, first->texels);
    }
    EXPECT_EQ(encoded.size(), size);
    auto second = tx::convert_texture(format, s.w, s.h, s.levels, encoded);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->texels, first->texels);
    EXPECT_EQ(second->arbitrary_levels, first->arbitrary_levels);
  }
}

INSTANTIATE_TEST_SUITE_P(Formats, TextureRoundTrip,
                         ::testing::Values(tx::kI4, tx::kI8, tx::kIA4, tx::kIA8, tx::kRGB565, tx::kRGB5A3, tx::kRGBA8,
                                           tx::kC4, tx::kC8, tx::kC14X2, tx::kCMPR, tx::kZ8, tx::kZ16, tx::kZ24X8));

TEST(TextureRoundTrip, EveryPaletteFormat) {
  std::mt19937 rng(3);
  for (std::uint32_t format : {tx::kTlutIA8, tx::kTlutRGB565, tx::kTlutRGB5A3}) {
    SCOPED_TRACE(format);
    Bytes bytes(2 * 64);
    for (auto& b : bytes) b = std::uint8_t(rng());
    auto first = tx::decode_palette(format, 64, bytes);
    ASSERT_TRUE(first);
    Bytes rgba(first->size() * 4);
    std::memcpy(rgba.data(), first->data(), rgba.size());
    const Bytes encoded = quorl::fixtures::encode_palette(format, rgba);
    auto second = tx::decode_palette(format, 64, encoded);
    ASSERT_TRUE(second);
    EXPECT_EQ(*second, *first);
  }
}

TEST(TextureRoundTrip, IndexedChainThroughItsPalette) {
  // A C8 chain of 8x8, 4x4, 2x2, 1x1 whose indices point into a 4-entry
  // RGB565 palette; index 4 and above is transparent black.
  std::vector<std::uint16_t> idx(quorl::fixtures::chain_texels(8, 8, 4));
  for (std::size_t k = 0; k < idx.size(); ++k) idx[k] = std::uint16_t(k % 6);
  const Bytes palette_rgba = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
  auto r = tx::tlut_texture_format(tx::kC8, 8, 8, 4, quorl::fixtures::encode_index_texture(tx::kC8, 8, 8, 4, idx),
                                   tx::kTlutRGB565, 4, quorl::fixtures::encode_palette(tx::kTlutRGB565, palette_rgba));
  ASSERT_TRUE(r);
  ASSERT_EQ(r->texels.size(), idx.size() * 4);
  for (std::size_t k = 0; k < idx.size(); ++k) {
    const Bytes want = idx[k] < 4 ? Bytes(palette_rgba.begin() + idx[k] * 4, palette_rgba.begin() + idx[k] * 4 + 4)
                                  : Bytes{0, 0, 0, 0};
    ASSERT_EQ(Bytes(r->texels.begin() + std::ptrdiff_t(k * 4), r->texels.begin() + std::ptrdiff_t(k * 4 + 4)), want)
        << k;
  }
}

TEST(TextureDecode, ParallelJobsFillTheirOwnSlots) {
  std::mt19937 rng(11);
  std::vector<tx::DecodeJob> jobs;
  for (std::uint32_t k = 0; k < 12; ++k) {
    auto bytes = std::make_shared<Bytes>(tx::source_size(tx::kRGB5A3, 16 + k, 8, 2));
    for (auto& b : *bytes) b = std::uint8_t(rng());
    tx::DecodeJob j;
    j.image = bytes;
    j.format = k % 3 == 0 ? tx::kC8 : tx::kRGB5A3;
    j.width = 16 + k, j.height = 8, j.levels = 2;
    if (j.format == tx::kC8) {
      j.palette = std::make_shared<Bytes>(Bytes{0x80, 0x00, 0xFF, 0xFF});
      j.palette_format = tx::kTlutRGB5A3, j.palette_entries = 2;
    }
    jobs.push_back(j);
  }
  std::vector<tx::DecodeSlot> slots(jobs.size());
  std::atomic<std::size_t> counter{0};
  std::vector<std::thread> workers;
  for (int t = 0; t < 4; ++t) workers.emplace_back([&] { tx::decode_job_worker(counter, jobs, slots); });
  for (auto& w : workers) w.join();
  for (std::size_t k = 0; k < jobs.size(); ++k) {
    const auto& j = jobs[k];
    auto want = j.palette ? tx::tlut_texture_format(j.format, j.width, j.height, j.levels, *j.image, j.palette_format,
                                                    j.palette_entries, *j.palette)
                          : tx::convert_texture(j.format, j.width, j.height, j.levels, *j.image);
    slots[k].with([&](auto& slot) {
      ASSERT_TRUE(slot.has_value()) << k;
      ASSERT_TRUE(*slot);
      EXPECT_EQ((*slot)->texels, want->texels) << k;
    });
  }
}

TEST(TexturePreload, RequestsComeBackDecodedInOrder) {
  std::mt19937 rng(5);
  auto image = std::make_shared<Bytes>(tx::source_size(tx::kIA8, 8, 4, 3));
  for (auto& b : *image) b = std::uint8_t(rng());

  tx::TexPreloadRequest from_word;
  from_word.image = image;
  from_word.length = std::uint32_t(image->size());
  from_word.image_word = (7u) | (3u << 10) | (tx::kIA8 << 20);
  from_word.mode_word = 0x20 << 8;  // maximum level of detail 2.0
  from_word.flags = 1;
  from_word.user_word = 1;
  tx::TexPreloadRequest no_size;
  no_size.width = 8;
  no_size.user_word = 2;
  tx::TexPreloadRequest explicit_size = from_word;
  explicit_size.image_word = 0xFFFFFFFF;
  explicit_size.width = 4, explicit_size.height = 4, explicit_size.format = tx::kI8;
  explicit_size.flags = 0;
  explicit_size.user_word = 3;

  tx::tex_preload_push(from_word);
  tx::tex_preload_push(no_size);
  tx::tex_preload_push(explicit_size);
  tx::tex_preload_start();
  tx::tex_preload_start();

  std::vector<tx::TexPreloadResult> got;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (got.size() < 2 && std::chrono::steady_clock::now() < until) {
    for (auto& r : tx::tex_preload_drain()) got.push_back(std::move(r));
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].request.user_word, 1u);
  EXPECT_EQ(got[0].texture.levels, 3u);
  EXPECT_EQ(got[0].texture.texels, tx::convert_texture(tx::kIA8, 8, 4, 3, *image)->texels);
  EXPECT_EQ(got[1].request.user_word, 3u);
  EXPECT_EQ(got[1].texture.levels, 1u);
  EXPECT_EQ(got[1].texture.texels, tx::convert_texture(tx::kI8, 4, 4, 1, *image)->texels);
  EXPECT_EQ(tx::tex_preload_waiting(), 0u);
  EXPECT_EQ(tx::tex_preload_in_flight(), 0u);
}

TEST(TexturePreload, ShapeOfARequest) {
  tx::TexPreloadRequest r;
  EXPECT_FALSE(tx::preload_shape(r));
  r.width = 16;
  EXPECT_FALSE(tx::preload_shape(r));
  r.height = 2;
  auto s = tx::preload_shape(r);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->format, 15u);  // no image word and no explicit format: bits 20-23 of all ones
  r.format = tx::kCMPR;
  r.flags = 1;
  r.mode_word = 0xFF00;
  s = tx::preload_shape(r);
  EXPECT_EQ(s->width, 16u);
  EXPECT_EQ(s->height, 2u);
  EXPECT_EQ(s->format, tx::kCMPR);
  EXPECT_EQ(s->levels, 16u);
}
