#pragma once
#include <cstdint>

namespace quorl_os::time {

// Monotonic nanoseconds since an arbitrary start.
std::uint64_t now_ns();

void sleep_ns(std::uint64_t ns);

struct LocalTime {
  int year, month, day, hour, minute, second;
};

// Local calendar time now.
LocalTime local_time();

// Loads the time zone and remembers the current offset from UTC, for
// local_time_in_signal().
void prime_local_time();

// Local time from the offset remembered by prime_local_time(); takes no lock,
// so fault handlers may call it (UTC when never primed).
LocalTime local_time_in_signal();

}  // namespace quorl_os::time
