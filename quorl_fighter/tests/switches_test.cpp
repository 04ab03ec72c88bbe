#include "quorl_fighter/src/switches.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/support/switch_cases.hpp"

namespace {

TEST(FighterSwitches, NhDumpIsADecimalSlotReadOnEveryCall) {
  struct Case {
    const char* value;  // null: unset
    std::optional<std::int32_t> slot;
  } cases[] = {{nullptr, std::nullopt}, {"3", 3}, {"+3", 3}, {"-1", -1}, {"x", std::nullopt}, {"", std::nullopt}};
  for (const Case& c : cases) {
    quorl::test::set_env("QUORL_NH_DUMP", c.value);
    EXPECT_EQ(quorl_fighter::switches::nh_dump(), c.slot) << (c.value ? c.value : "(unset)");
  }
  unsetenv("QUORL_NH_DUMP");
}

}  // namespace
