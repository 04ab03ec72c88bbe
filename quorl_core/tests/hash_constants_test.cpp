#include "quorl_core/src/hash_constants.hpp"

#include <gtest/gtest.h>

namespace {

namespace fnv = quorl::fnv;

// The published FNV-1a test vectors.
TEST(HashConstants, FoldMatchesTheKnownVectors) {
  static_assert(fnv::fold64(fnv::offset64, "") == 0xcbf29ce484222325);
  static_assert(fnv::fold64(fnv::offset64, "a") == 0xaf63dc4c8601ec8c);
  static_assert(fnv::fold64(fnv::offset64, "foobar") == 0x85944171f73967e8);
  const unsigned char bytes[] = {'f', 'o', 'o', 'b', 'a', 'r'};
  EXPECT_EQ(fnv::fold64(fnv::offset64, bytes, sizeof bytes), 0x85944171f73967e8u);
  EXPECT_EQ(fnv::fold64(fnv::fold64(fnv::offset64, "foo"), "bar"), 0x85944171f73967e8u);
}

TEST(HashConstants, ThirtyTwoBitStep) {
  std::uint32_t h = fnv::offset32;
  for (unsigned char c : std::string_view("foobar")) h = (h ^ c) * fnv::prime32;
  EXPECT_EQ(h, 0xbf9cf968u);
}

}  // namespace
