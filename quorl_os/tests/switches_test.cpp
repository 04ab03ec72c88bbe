#include "quorl_os/src/switches.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string_view>

namespace {

namespace sw = quorl_os::switches;

TEST(OsSwitches, RawValuesReadOnEveryCall) {
  setenv("QUORL_WRITE_WATCH_FALLBACK", " On ", 1);
  ASSERT_NE(sw::write_watch_fallback(), nullptr);
  EXPECT_EQ(std::string_view(sw::write_watch_fallback()), " On ");
  unsetenv("QUORL_WRITE_WATCH_FALLBACK");
  EXPECT_EQ(sw::write_watch_fallback(), nullptr);

  const char* before = std::getenv("LD_PRELOAD");
  EXPECT_EQ(sw::ld_preload(), before);
}

}  // namespace
