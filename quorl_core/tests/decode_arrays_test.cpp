// Shared mirrors, the zero-tail shortcut, timing rows, stats and the cell,
// fixed-array and pointer-table products.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "quorl_core/src/decode/decoder.hpp"
#include "quorl_core/src/decode/records.hpp"

namespace {

using namespace quorl::tcdecode;
using Bytes = std::vector<std::uint8_t>;
using Pair = std::array<std::uint8_t, 2>;

void put32(Bytes& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b.at(at + i) = std::uint8_t(v >> (24 - 8 * i));
}

// Switches are process-wide: each test leaves them as it found them.
struct Switches {
  Switches(bool timing, bool tail) {
    set_decode_timing(timing);
    set_zero_tail(tail);
    take_timing_table();
  }
  ~Switches() {
    set_decode_timing(false);
    set_zero_tail(true);
    take_timing_table();
  }
};

TEST(DecodeMirror, OverlappingLongRunsShareOneMirror) {
  Switches s(true, true);
  Bytes img(0x4000, 0);
  std::vector<std::uint32_t> relocs{0, 4, 8, 12};
  put32(img, 0, 0x100);
  put32(img, 4, 0x104);
  put32(img, 8, 0x102);
  put32(img, 12, 0x100);
  for (std::uint32_t i = 0; i < 2000; ++i) put32(img, 0x100 + 4 * i, 0x3f800000 + i);
  Decoder d(img, relocs);
  float* a = array_ref_at<float>(d, 0, 1500);
  float* b = array_ref_at<float>(d, 4, 1500);
  float* c = array_ref_at<float>(d, 8, 1500);
  float* again = array_ref_at<float>(d, 12, 3000);
  EXPECT_EQ(b, a + 1);
  EXPECT_EQ(again, a);  // 3000 still fits the mirror: same window
  EXPECT_NE(c, nullptr);
  std::uint32_t w;
  std::memcpy(&w, &b[0], 4);
  EXPECT_EQ(w, 0x3f800001u);
  DecodeStats st = decode_stats(d);
  EXPECT_EQ(st.shared_tables, 2u);  // classes 0 and 2
  EXPECT_EQ(st.shared_slots, 2 * (0x4000 / 4 + 65536u));
  auto rows = take_timing_table();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].label, "shared");
  // 1500, 1 new, 1500 of class 2, then the 1499 past the first two runs.
  EXPECT_EQ(rows[0].count, 1500u + 1 + 1500 + 1499);
}

TEST(DecodeMirror, RunsFarPastTheImageGetTheirOwnArray) {
  Switches s(false, true);
  Bytes img(64, 0);
  std::vector<std::uint32_t> relocs{0};
  put32(img, 0, 0);
  Decoder d(img, relocs);
  float* far = array_ref_at<float>(d, 0, 70000);  // past 16 + 65536 elements
  EXPECT_EQ(decode_stats(d).shared_tables, 1u);   // made, then declined
  EXPECT_EQ(d.registry().objects().back().ptr, far);
  EXPECT_EQ(d.registry().objects().back().count, 70000u);
}

// Decoding past the end after the log is full counts every failed read,
// shortcut or not.
TEST(DecodeZeroTail, SameDroppedCountAndZerosEitherWay) {
  std::uint64_t dropped[2];
  for (bool tail : {false, true}) {
    Switches s(false, tail);
    Bytes img(16, 0);
    std::vector<std::uint32_t> relocs{0};
    put32(img, 0, 8);
    Decoder d(img, relocs);
    for (int i = 0; i < 300; ++i) d.read_u32(1000);
    auto* v = array_at<std::array<float, 4>>(d, 0x100, 5000);
    for (int i : {0, 2, 4999}) EXPECT_EQ(v[i][3], 0.0f);
    dropped[tail] = d.dropped_issues();
  }
  EXPECT_EQ(dropped[0], dropped[1]);
  EXPECT_EQ(dropped[1], 300u - 256 + 5000 * 4);
}

TEST(DecodeZeroTail, ReadsTheSwitchValue) {
  EXPECT_TRUE(read_decode_zero_tail(nullptr));
  EXPECT_TRUE(read_decode_zero_tail("OFF"));
  EXPECT_TRUE(read_decode_zero_tail(""));
  EXPECT_FALSE(read_decode_zero_tail("off"));
}

TEST(DecodeProducts, TextCellFixedArraysAndPointerTables) {
  Bytes img(128, 0);
  std::vector<std::uint32_t> relocs{0, 4, 8, 12, 16, 20, 40, 48};
  put32(img, 0, 40);  // text cell field -> word at 40
  put32(img, 4, 40);
  put32(img, 8, 60);  // fixed pair
  put32(img, 12, 60);
  put32(img, 16, 48);  // pointer table at 48
  put32(img, 20, 48);
  put32(img, 40, 64);  // -> text
  put32(img, 48, 80);  // table slot 0
  put32(img, 52, 7);   // slot 1: not relocated
  img[60] = 0xaa;
  img[61] = 0xbb;
  std::memcpy(&img[64], "hi", 3);
  put32(img, 80, 0xfffffffe);
  Decoder d(img, relocs);
  d.set_in_place_base(img.data());
  d.set_object_starts({0, 40, 48, 56, 60, 64, 80});
  std::uint8_t** cell = cached_text_cell(d, 0);
  EXPECT_EQ(cell, cached_text_cell(d, 4));
  auto* pair = cached_fixed_array<Pair>(d, 8);
  EXPECT_EQ(pair, cached_fixed_array<Pair>(d, 12));
  std::int32_t** table = cached_pointer_table<std::int32_t>(d, 16, 3);
  EXPECT_EQ(table, cached_pointer_table<std::int32_t>(d, 20, 9));  // count is not in the key
  EXPECT_EQ(cached_text_cell(d, 24), nullptr);
  Finished f = finish(std::move(d));
  EXPECT_EQ(*cell, img.data() + 64);
  EXPECT_EQ((*pair)[0], 0xaa);
  EXPECT_EQ((*pair)[1], 0xbb);
  EXPECT_EQ(table[0][0], -2);
  EXPECT_EQ(table[1], nullptr);
  ASSERT_EQ(f.issues.size(), 1u);
  EXPECT_EQ(f.issues[0], "non-zero word 0x7 at 0x34 is not relocated; read as null (in (root) @ 0x0)");
}

TEST(DecodeHex, EightUpperCaseDigits) {
  const std::uint32_t words[] = {12, 0xdeadbeef, 0};
  auto t = hex_words(words);
  EXPECT_EQ(t, (std::vector<std::string>{"0000000C", "DEADBEEF", "00000000"}));
}

}  // namespace
