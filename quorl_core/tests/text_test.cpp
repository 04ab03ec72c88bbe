#include "quorl_core/src/text.hpp"

#include <gtest/gtest.h>

#include "quorl_core/src/debug_fmt.hpp"

namespace {

using quorl::text::parse_u64;

TEST(Text, UnsignedDecimalForms) {
  struct Case {
    const char* in;
    std::optional<std::uint64_t> want;
  } cases[] = {
      {"0", 0},
      {"+12", 12},
      {"18446744073709551615", 18446744073709551615ull},
      {"18446744073709551616", std::nullopt},  // overflow
      {"", std::nullopt},
      {"+", std::nullopt},
      {"-5", std::nullopt},
      {" 5", std::nullopt},
      {"5 ", std::nullopt},
      {"++5", std::nullopt},
      {"0x10", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_u64(c.in), c.want) << c.in;
}

TEST(Text, SignedAndHex) {
  EXPECT_EQ(quorl::text::parse_i32("-2147483648"), INT32_MIN);
  EXPECT_EQ(quorl::text::parse_i32("2147483648"), std::nullopt);
  EXPECT_EQ(quorl::text::parse_i32("-"), std::nullopt);
  EXPECT_EQ(quorl::text::parse_i32("+-1"), std::nullopt);
  EXPECT_EQ(quorl::text::parse_hex_u64("ff"), 255u);
  EXPECT_EQ(quorl::text::parse_hex_u64("+FfFfFfFfFfFfFfFf"), UINT64_MAX);
  EXPECT_EQ(quorl::text::parse_hex_u64("10000000000000000"), std::nullopt);
  EXPECT_EQ(quorl::text::parse_hex_u64("0x10"), std::nullopt);
}

TEST(Text, FloatingPointForms) {
  struct Case {
    const char* in;
    std::optional<double> want;
  } cases[] = {
      {"0", 0.0},           {"2.5", 2.5},          {"+16.7", 16.7},       {"-1", -1.0},          {"1e3", 1000.0},
      {"", std::nullopt},   {"+", std::nullopt},   {"+-1", std::nullopt}, {"++1", std::nullopt}, {" 1", std::nullopt},
      {"1 ", std::nullopt}, {"1ms", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(quorl::text::parse_f64(c.in), c.want) << c.in;
}

TEST(Text, NumberErrorsNameTheReason) {
  using quorl::text::NumberError;
  auto bad = [](std::string_view s) { return quorl::text::parse_hex_u32_detailed(s); };
  EXPECT_EQ(bad("000000001").value, 1u);  // leading zeros do not overflow
  EXPECT_EQ(bad("100000000").error, NumberError::overflow);
  EXPECT_EQ(bad("").error, NumberError::empty);
  EXPECT_EQ(bad("+").error, NumberError::invalid_digit);
  EXPECT_EQ(bad("-1").error, NumberError::invalid_digit);
  EXPECT_EQ(quorl::text::parse_u32_detailed("4294967296").error, NumberError::overflow);
  EXPECT_EQ(quorl::text::number_error_text(NumberError::invalid_digit), "invalid digit found in string");
}

TEST(Text, Utf8) {
  EXPECT_TRUE(quorl::text::valid_utf8("h\xC3\xA9llo"));
  EXPECT_FALSE(quorl::text::valid_utf8("\xC3"));
  EXPECT_FALSE(quorl::text::valid_utf8("\xED\xA0\x80"));  // surrogate
  EXPECT_FALSE(quorl::text::valid_utf8("\xC0\xAF"));      // overlong
  EXPECT_EQ(quorl::text::lossy_utf8("a\xFF"
                                    "b"),
            "a\xEF\xBF\xBD"
            "b");
  std::string_view e = "ab\xC3\xA9";  // "abé": the é spans bytes 2..3
  EXPECT_EQ(quorl::text::char_boundary_at_or_below(e, 3), 2u);
  EXPECT_EQ(quorl::text::char_boundary_at_or_below(e, 2), 2u);
  EXPECT_EQ(quorl::text::char_boundary_at_or_below(e, 9), 4u);
}

TEST(DebugFmt, QuotedTextsAndLists) {
  EXPECT_EQ(quorl::quoted("a\"b\\c\n"), "\"a\\\"b\\\\c\\n\"");
  EXPECT_EQ(quorl::quoted(std::string_view("\x1b", 1)), "\"\\u{1b}\"");
  std::vector<std::string> names{"a", "b"};
  EXPECT_EQ(quorl::debug_list(names), "[\"a\", \"b\"]");
  EXPECT_EQ(quorl::debug_list(std::vector<std::string>{}), "[]");
}

}  // namespace
