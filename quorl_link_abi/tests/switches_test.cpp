#include "quorl_link_abi/src/switches.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/support/switch_cases.hpp"

namespace {

TEST(LinkAbiSwitches, OracleVerboseIsReadOnce) {
  const quorl::test::SwitchCase cases[] = {
      {"ORACLE_VERBOSE", "", &quorl_link_abi::switches::oracle_verbose, true},  // set at all: on
      {"ORACLE_VERBOSE", nullptr, &quorl_link_abi::switches::oracle_verbose, false},
  };
  quorl::test::expect_read_once(cases);
}

}  // namespace
