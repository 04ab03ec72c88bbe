#include "quorl_runtime/src/tu/lbtime.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "quorl_runtime/src/imports.hpp"
#include "tests/support/panic_text.hpp"

struct OSCalendarTime {
  std::int32_t sec;
};

namespace {

using quorl::test::panic_text;
namespace os = quorl_runtime::os;

struct Clock {
  static inline std::int64_t now = 0;
  static inline std::uint32_t bus = 162000000;
  static inline std::vector<std::int64_t> converted;
  Clock() {
    now = 0;
    bus = 162000000;
    converted.clear();
    os::OSGetTime.fn = [] { return now; };
    os::bus_clock.fn = [] { return bus; };
    os::OSTicksToCalendarTime.fn = [](std::int64_t ticks, OSCalendarTime* out) {
      converted.push_back(ticks);
      out->sec = 42;
    };
  }
  ~Clock() {
    os::OSGetTime.fn = nullptr;
    os::bus_clock.fn = nullptr;
    os::OSTicksToCalendarTime.fn = nullptr;
  }
};

TEST(lbTime_GetTimeInSeconds, WholeSecondsSaturated) {
  Clock clock;
  struct Case {
    std::int64_t ticks;
    std::uint32_t want;
  } cases[] = {
      {40500000, 1},
      {40499999, 0},
      {0, 0},
      {0xFFFFFFFEll * 40500000, 0xFFFFFFFE},
      {0xFFFFFFFFll * 40500000, 0xFFFFFFFF},
      {0x7FFFFFFFFFFFFFFFll, 0xFFFFFFFF},
      {-40500000, 0xFFFFFFFF},
      {-1, 0},  // -1 / rate is 0
  };
  for (const Case& c : cases) {
    Clock::now = c.ticks;
    EXPECT_EQ(lbTime_GetTimeInSeconds(), c.want) << c.ticks;
  }
  Clock::bus = 3;
  EXPECT_EQ(panic_text([] { lbTime_GetTimeInSeconds(); }), "attempt to divide by zero");
}

TEST(lbTime_SecondsToCalendarTime, TicksOfTheSeconds) {
  Clock clock;
  OSCalendarTime t{};
  lbTime_SecondsToCalendarTime(&t, 0);
  lbTime_SecondsToCalendarTime(&t, 10);
  lbTime_SecondsToCalendarTime(&t, 0xFFFFFFFF);
  EXPECT_EQ(Clock::converted, (std::vector<std::int64_t>{0, 405000000, 0xFFFFFFFFll * 40500000}));
  EXPECT_EQ(t.sec, 42);
}

TEST(lbTime_GetTimeInSeconds, AnEmptyClockStops) {
  Clock clock;
  os::OSGetTime.fn = nullptr;
  EXPECT_EQ(panic_text([] { lbTime_GetTimeInSeconds(); }), "TODO: OSGetTime is not ported");
}

}  // namespace
