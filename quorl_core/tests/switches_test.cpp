#include "quorl_core/src/switches.hpp"

#include <gtest/gtest.h>

#include "tests/support/switch_cases.hpp"

namespace {

// Each getter reads its variable once per process.
TEST(CoreSwitches, GettersReadTheirVariablesOnce) {
  const quorl::test::SwitchCase cases[] = {
      {"QUORL_LOG_STUBS", "00", &quorl::switches::log_stubs, true},
      {"QUORL_LOG_STUBS", "0", &quorl::switches::log_stubs, false},
      {"QUORL_LOG_STUBS", "", &quorl::switches::log_stubs, true},
      {"QUORL_LOG_STUBS", nullptr, &quorl::switches::log_stubs, false},
  };
  quorl::test::expect_read_once(cases);
}

}  // namespace
