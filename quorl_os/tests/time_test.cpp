#include "quorl_os/src/time.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

namespace {

namespace qt = quorl_os::time;

bool same(const qt::LocalTime& a, const qt::LocalTime& b) {
  return a.year == b.year && a.month == b.month && a.day == b.day && a.hour == b.hour && a.minute == b.minute;
}

TEST(Time, SignalSafeLocalTimeAgreesWithTheCalendar) {
  for (const char* zone : {"UTC0", "EST5", "NPT-5:45"}) {
    setenv("TZ", zone, 1);
    qt::prime_local_time();
    // Retry across a minute boundary.
    for (int attempt = 0; attempt < 3; ++attempt) {
      auto a = qt::local_time();
      auto b = qt::local_time_in_signal();
      if (a.second == b.second || attempt == 2) {
        EXPECT_TRUE(same(a, b)) << zone << ": " << a.hour << ":" << a.minute << " vs " << b.hour << ":" << b.minute;
        break;
      }
    }
  }
  unsetenv("TZ");
  qt::prime_local_time();
}

TEST(Time, MonotonicClockAdvances) {
  auto a = qt::now_ns();
  qt::sleep_ns(2'000'000);
  EXPECT_GE(qt::now_ns() - a, 2'000'000u);
}

}  // namespace
