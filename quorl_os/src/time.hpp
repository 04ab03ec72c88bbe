#pragma once
#include <cstdint>

namespace quorl_os::time {

// Monotonic nanoseconds since an arbitrary start.
std::uint64_t now_ns();

void sleep_ns(std::uint64_t ns);

struct LocalTime {
  int year, month, day, hour, minute, second;
};

// Local calendar time now; async-signal-safe apart from the time zone, which
// is loaded once by prime_local_time() before any signal handler needs it.
LocalTime local_time();
void prime_local_time();

}  // namespace quorl_os::time
