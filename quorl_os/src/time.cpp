#include "quorl_os/src/time.hpp"

#include <atomic>
#include <ctime>

namespace quorl_os::time {

std::uint64_t now_ns() {
  timespec ts{};
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::uint64_t>(ts.tv_sec) * 1'000'000'000u + static_cast<std::uint64_t>(ts.tv_nsec);
}

void sleep_ns(std::uint64_t ns) {
  timespec ts{static_cast<time_t>(ns / 1'000'000'000u), static_cast<long>(ns % 1'000'000'000u)};
  while (::nanosleep(&ts, &ts) != 0) {
  }
}

namespace {

constinit std::atomic<long> utc_offset_seconds{0};

// Days since 1970-01-01 to a civil date (proleptic Gregorian).
void civil_from_days(long long z, int& y, int& m, int& d) {
  z += 719468;
  long long era = (z >= 0 ? z : z - 146096) / 146097;
  long long doe = z - era * 146097;
  long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  long long mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y = static_cast<int>(yoe + era * 400 + (m <= 2));
}

}  // namespace

void prime_local_time() {
  ::tzset();
  time_t now = ::time(nullptr);
  tm t{};
  ::localtime_r(&now, &t);
  utc_offset_seconds.store(t.tm_gmtoff, std::memory_order_relaxed);
}

LocalTime local_time_in_signal() {
  timespec ts{};
  ::clock_gettime(CLOCK_REALTIME, &ts);
  long long s = static_cast<long long>(ts.tv_sec) + utc_offset_seconds.load(std::memory_order_relaxed);
  long long days = s >= 0 ? s / 86400 : (s - 86399) / 86400;
  long long rem = s - days * 86400;
  LocalTime out{};
  civil_from_days(days, out.year, out.month, out.day);
  out.hour = static_cast<int>(rem / 3600);
  out.minute = static_cast<int>(rem % 3600 / 60);
  out.second = static_cast<int>(rem % 60);
  return out;
}

LocalTime local_time() {
  time_t now = ::time(nullptr);
  tm t{};
  ::localtime_r(&now, &t);
  return {t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec};
}

}  // namespace quorl_os::time
