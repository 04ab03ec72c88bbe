#include "quorl_fighter/src/owned_cstrings.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <optional>
#include <string_view>

using namespace quorl_fighter;

namespace {

TEST(OwnedCStrings, CopiesWithTerminator) {
  const char* empty = owned_cstring("");
  EXPECT_EQ(empty[0], '\0');
  const char* s = owned_cstring(std::string_view("a\0b", 3));
  EXPECT_EQ(0, std::memcmp(s, "a\0b\0", 4));
  std::array<std::optional<std::string_view>, 4> opt{"x", std::nullopt, "", "yz"};
  CStringQuad* q = owned_opt_cstring_quad(opt);
  EXPECT_STREQ(q->s[0], "x");
  EXPECT_EQ(q->s[1], nullptr);
  EXPECT_STREQ(q->s[3], "yz");
  std::array<std::string_view, 2> pair{"f.dat", "sym"};
  CStringRow* rows = owned_cstring_pair_rows({&pair, 1});
  EXPECT_STREQ(rows[0].s[1], "sym");
  EXPECT_EQ(rows[0].s[2], nullptr);
  EXPECT_EQ(owned_cstring_triple_rows({}), nullptr);
}

}  // namespace
