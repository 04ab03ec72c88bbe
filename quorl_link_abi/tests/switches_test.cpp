#include "quorl_link_abi/src/switches.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/support/child.hpp"

namespace {

// Read once per process: each case in a fresh child.
TEST(LinkAbiSwitches, OracleVerboseIsReadOnce) {
  EXPECT_CHILD_PASSES([] {
    setenv("ORACLE_VERBOSE", "", 1);  // set at all: on
    EXPECT_TRUE(quorl_link_abi::switches::oracle_verbose());
    unsetenv("ORACLE_VERBOSE");
    EXPECT_TRUE(quorl_link_abi::switches::oracle_verbose());
  });
  EXPECT_CHILD_PASSES([] {
    unsetenv("ORACLE_VERBOSE");
    EXPECT_FALSE(quorl_link_abi::switches::oracle_verbose());
  });
}

}  // namespace
