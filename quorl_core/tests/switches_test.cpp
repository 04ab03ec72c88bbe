#include "quorl_core/src/switches.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/support/child.hpp"

namespace {

void set(const char* name, const char* value) {
  if (value != nullptr) {
    setenv(name, value, 1);
  } else {
    unsetenv(name);
  }
}

// Each getter reads its variable once per process: each case runs in a fresh
// child that has not read it yet.
TEST(CoreSwitches, GettersReadTheirVariablesOnce) {
  struct Case {
    const char* name;
    const char* value;
    bool (*get)();
    bool on;
  } cases[] = {
      {"QUORL_LOG_STUBS", "00", &quorl::switches::log_stubs, true},
      {"QUORL_LOG_STUBS", "0", &quorl::switches::log_stubs, false},
      {"QUORL_LOG_STUBS", "", &quorl::switches::log_stubs, true},
      {"QUORL_LOG_STUBS", nullptr, &quorl::switches::log_stubs, false},
  };
  for (const Case& c : cases) {
    EXPECT_CHILD_PASSES([&] {
      set(c.name, c.value);
      EXPECT_EQ(c.get(), c.on) << c.name << "=" << (c.value ? c.value : "(unset)");
      set(c.name, c.on ? "0" : "1");
      EXPECT_EQ(c.get(), c.on) << c.name << " is read once";
    });
  }
}

}  // namespace
