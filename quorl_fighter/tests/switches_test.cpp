#include "quorl_fighter/src/switches.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

TEST(FighterSwitches, NhDumpIsADecimalSlotReadOnEveryCall) {
  struct Case {
    const char* value;  // null: unset
    std::optional<std::int32_t> slot;
  } cases[] = {{nullptr, std::nullopt}, {"3", 3}, {"+3", 3}, {"-1", -1}, {"x", std::nullopt}, {"", std::nullopt}};
  for (const Case& c : cases) {
    if (c.value) {
      setenv("QUORL_NH_DUMP", c.value, 1);
    } else {
      unsetenv("QUORL_NH_DUMP");
    }
    EXPECT_EQ(quorl_fighter::switches::nh_dump(), c.slot) << (c.value ? c.value : "(unset)");
  }
  unsetenv("QUORL_NH_DUMP");
}

}  // namespace
