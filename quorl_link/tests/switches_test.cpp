#include "quorl_link/src/switches.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/support/child.hpp"

namespace {

namespace sw = quorl_link::switches;

TEST(LinkSwitches, NoByteSwapIsPresenceReadOnEveryCall) {
  setenv(sw::no_byte_swap_switch, "", 1);
  EXPECT_TRUE(sw::no_byte_swap());
  unsetenv(sw::no_byte_swap_switch);
  EXPECT_FALSE(sw::no_byte_swap());
}

TEST(LinkSwitches, FrozenStadiumIsReadOnce) {
  EXPECT_CHILD_PASSES([] {
    setenv("QUORL_PLOVIT_FROZEN_WZ", "1x", 1);
    EXPECT_EQ(sw::frozen_stadium(), 1);
    setenv("QUORL_PLOVIT_FROZEN_WZ", "0", 1);
    EXPECT_EQ(sw::frozen_stadium(), 1);
  });
  EXPECT_CHILD_PASSES([] {
    setenv("QUORL_PLOVIT_FROZEN_WZ", "\xff", 1);  // not valid text: off
    EXPECT_EQ(sw::frozen_stadium(), 0);
  });
}

}  // namespace
