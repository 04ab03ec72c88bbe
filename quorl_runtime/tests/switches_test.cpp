#include "quorl_runtime/src/switches.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/support/child.hpp"

namespace {

namespace sw = quorl_runtime::switches;

// Read once per process: each in a fresh child.
TEST(RuntimeSwitches, TimingSwitchesAreReadOnce) {
  EXPECT_CHILD_PASSES([] {
    setenv("QUORL_PROFILE_PROC_CPU", "", 1);  // presence: the empty value counts
    unsetenv("QUORL_SHOW_FPS");
    EXPECT_TRUE(sw::proc_cpu_timing());
    EXPECT_FALSE(sw::show_fps());
    unsetenv("QUORL_PROFILE_PROC_CPU");
    setenv("QUORL_SHOW_FPS", "1", 1);
    EXPECT_TRUE(sw::proc_cpu_timing());
    EXPECT_FALSE(sw::show_fps());
  });
}

TEST(RuntimeSwitches, WatchProcIsTextReadOnEveryCall) {
  setenv("QUORL_WATCH_PROC", "0x80001234", 1);
  EXPECT_EQ(sw::watch_proc(), "0x80001234");
  setenv("QUORL_WATCH_PROC", "\xff", 1);  // not valid text: absent
  EXPECT_EQ(sw::watch_proc(), std::nullopt);
  unsetenv("QUORL_WATCH_PROC");
  EXPECT_EQ(sw::watch_proc(), std::nullopt);
}

}  // namespace
