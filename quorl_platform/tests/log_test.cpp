#include "quorl_platform/src/log.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <vector>

#include "tests/support/capture_stderr.hpp"

namespace quorl_platform {
namespace {

struct SwitchCase {
  const char* value;  // null: unset
  Switch expected;
};

TEST(EnvSwitch, ReadsTheOnOffWords) {
  const SwitchCase cases[] = {{nullptr, Switch::Unset}, {"", Switch::Off},     {"0", Switch::Off},
                              {"no", Switch::Off},      {"OFF", Switch::Off},  {"False", Switch::Off},
                              {"2", Switch::On},        {" off", Switch::On},  {"1", Switch::On},
                              {"yes", Switch::On},      {"offish", Switch::On}};
  for (const SwitchCase& c : cases) {
    if (c.value == nullptr) {
      unsetenv("QUORL_TEST_SWITCH");
    } else {
      setenv("QUORL_TEST_SWITCH", c.value, 1);
    }
    EXPECT_EQ(env_switch("QUORL_TEST_SWITCH"), c.expected) << (c.value ? c.value : "(unset)");
  }
  unsetenv("QUORL_TEST_SWITCH");
}

TEST(PlatformLog, OnlyExactlyOneSilences) {
  const struct {
    const char* quiet;
    bool printed;
  } cases[] = {{nullptr, true}, {"1", false}, {"true", true}, {"yes", true}, {"01", true}};
  for (const auto& c : cases) {
    if (c.quiet == nullptr) {
      unsetenv("QUORL_PLATFORM_QUIET");
    } else {
      setenv("QUORL_PLATFORM_QUIET", c.quiet, 1);
    }
    std::string out = quorl::test::capture_stderr([] { platform_log("jx: input: hello"); });
    EXPECT_EQ(out, c.printed ? "jx: input: hello\n" : "") << (c.quiet ? c.quiet : "(unset)");
  }
  unsetenv("QUORL_PLATFORM_QUIET");
}

TEST(PercentileMs, PicksTheRoundedIndex) {
  std::vector<std::uint32_t> none;
  EXPECT_EQ(percentile_ms(none, 0.5), 0.0);
  for (double p : {0.0, 0.5, 0.99, 1.0}) {
    std::vector<std::uint32_t> one{4500};
    EXPECT_EQ(percentile_ms(one, p), 4.5);
  }
  std::vector<std::uint32_t> three{1000, 3000, 2000};
  EXPECT_EQ(percentile_ms(three, 0.5), 2.0);
  EXPECT_EQ(three, (std::vector<std::uint32_t>{1000, 2000, 3000}));  // sorted in place
  EXPECT_EQ(percentile_ms(three, 1.0), 3.0);
  EXPECT_EQ(percentile_ms(three, -1.0), 1.0);
}

TEST(PadNoPause, IsReadOnce) {
  bool first = pad_no_pause();
  setenv("QUORL_PAD_NO_PAUSE", first ? "0" : "1", 1);
  EXPECT_EQ(pad_no_pause(), first);
  unsetenv("QUORL_PAD_NO_PAUSE");
}

}  // namespace
}  // namespace quorl_platform
