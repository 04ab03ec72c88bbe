#include "quorl_runtime/src/tu/lbtime.hpp"

#include "quorl_core/src/panic.hpp"
#include "quorl_runtime/src/imports.hpp"

namespace os = quorl_runtime::os;

namespace {

std::uint32_t tick_rate() { return os::bus_clock() / 4; }

}  // namespace

std::uint32_t lbTime_GetTimeInSeconds() {
  QUORL_OVERRIDE(lbTime_GetTimeInSeconds);
  const std::int64_t t = os::OSGetTime();
  const std::uint32_t rate = tick_rate();
  if (rate == 0) quorl::panic("attempt to divide by zero");
  const auto q = static_cast<std::uint64_t>(t / static_cast<std::int64_t>(rate));
  return q < 0xFFFFFFFFull ? static_cast<std::uint32_t>(q) : 0xFFFFFFFFu;
}

void lbTime_SecondsToCalendarTime(OSCalendarTime* out, std::uint32_t seconds) {
  QUORL_OVERRIDE(lbTime_SecondsToCalendarTime, out, seconds);
  const std::uint64_t ticks = static_cast<std::uint64_t>(seconds) * tick_rate();
  os::OSTicksToCalendarTime(static_cast<std::int64_t>(ticks), out);
}
