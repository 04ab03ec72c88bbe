#include "quorl_runtime/src/tu/perf.hpp"

#include <fmt/format.h>

#include "quorl_core/src/gstatic.hpp"
#include "quorl_core/src/panic.hpp"
#include "quorl_runtime/src/imports.hpp"

QUORL_GBSS _TKV_PerfStat TKV_PerfStat;
QUORL_GBSS std::int64_t TKV_PerfStartMark;

namespace {

namespace os = quorl_runtime::os;

// Elapsed time since the start mark in 60 Hz frames (bus clock / 240 ticks).
float frames_since_start() {
  const std::int64_t elapsed = os::OSGetTime() - TKV_PerfStartMark;
  return static_cast<float>(elapsed) / static_cast<float>(os::bus_clock() / 240);
}

}  // namespace

void TKV_PerfSetStartTime() { TKV_PerfStartMark = os::OSGetTime(); }

void TKV_PerfSetCPUTime() { TKV_PerfStat.cpu_time = frames_since_start(); }

void TKV_PerfSetDrawTime() { TKV_PerfStat.draw_time = frames_since_start(); }

void TKV_PerfSetTotalTime() { TKV_PerfStat.total_time = frames_since_start(); }

void TKV_PerfCountEnvelopeBlending(std::int32_t n) {
  if (n >= 32) quorl::panic("TKV_PerfCountEnvelopeBlending: n < 32");
  if (n < 0) quorl::panic(fmt::format("index out of range: the index is {} but the length is 32", n));
  ++TKV_PerfStat.env_blend[n];
}
