// Inputs the decoder fuzz target found: each case keeps the shape of the
// data that broke a decode.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "quorl_core/src/decode/decoder.hpp"
#include "quorl_core/src/decode/records.hpp"

namespace {

using namespace quorl::tcdecode;
using Bytes = std::vector<std::uint8_t>;
using Row = std::array<float, 5>;  // 20 native bytes, never mirrored

void put32(Bytes& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b.at(at + i) = std::uint8_t(v >> (24 - 8 * i));
}

bool mentions(const std::vector<std::string>& issues, const std::string& text) {
  for (const std::string& i : issues)
    if (i.find(text) != std::string::npos) return true;
  return false;
}

// A count word of 0xFE000000 in a small block asked for tens of GiB of rows:
// the allocation failed and took the process down.
TEST(DecodeFuzzRegressions, HugeCountPastTheBlockReadsAsNullWithAnIssue) {
  Bytes img(64, 0);
  put32(img, 0, 4);  // relocated slot -> a target inside the block
  Decoder d(img, std::vector<std::uint32_t>{0});
  const std::size_t before = d.registry().size();
  EXPECT_EQ(array_ref_at<Row>(d, 0, 0xFE000000u), nullptr);
  EXPECT_EQ(d.registry().size(), before);
  // Not cached: asking again refuses again, and smaller runs still decode.
  EXPECT_EQ(array_ref_at<Row>(d, 0, 0xFE000000u), nullptr);
  Row* small = array_ref_at<Row>(d, 0, 3);  // the rest of the block
  ASSERT_NE(small, nullptr);
  EXPECT_EQ(cached_array_at<std::uint16_t>(d, 4, std::uint64_t(1) << 40), nullptr);
  Finished f = finish(std::move(d));
  ASSERT_EQ(f.issues.size(), 3u);
  EXPECT_TRUE(mentions(f.issues,
                       "array of 4261412864 [f32; 5] at 0x4 runs 4261412861 elements past the data block; "
                       "read as null"))
      << f.issues[0];
  EXPECT_TRUE(mentions(f.issues, "array of 1099511627776 u16 at 0x4"));
}

// Runs past the end share one allowance per decoder: many fields with
// counts each small enough still cannot add up to an unbounded decode.
TEST(DecodeFuzzRegressions, RunsPastTheBlockShareOneAllowance) {
  set_zero_tail(true);
  Bytes img(64, 0);
  Decoder d(img, {});
  const std::uint64_t half = Decoder::tail_allowance / sizeof(Row) / 2 + 1;  // just over half
  Row* first = array_at<Row>(d, 0x1000, half);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first[half - 1][4], 0.0f);
  EXPECT_EQ(array_at<Row>(d, 0x1000, half), nullptr);
  // What is left still serves short runs; runs inside the block cost
  // nothing, and one that starts inside pays for its elements past the end
  // only: exactly what is left.
  EXPECT_NE(array_at<Row>(d, 0x2000, 100), nullptr);
  const std::uint64_t left = Decoder::tail_allowance - (half + 100) * sizeof(Row);
  EXPECT_NE(array_at<std::uint8_t>(d, 0, 64), nullptr);
  EXPECT_NE(array_at<std::uint8_t>(d, 0, 64 + left), nullptr);
  EXPECT_EQ(array_at<std::uint8_t>(d, 0x3000, 1), nullptr);
  EXPECT_NE(array_at<std::uint8_t>(d, 63, 1), nullptr);
}

}  // namespace
