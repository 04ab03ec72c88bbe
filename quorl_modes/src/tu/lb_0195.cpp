#include "quorl_modes/src/tu/lb_0195.hpp"

#include <algorithm>

#include "quorl_core/src/fmath.hpp"
#include "quorl_core/src/gstatic.hpp"
#include "quorl_core/src/panic.hpp"
#include "quorl_runtime/src/imports.hpp"

namespace lb_0195 {

QUORL_GBSS lb_TickTiming lb_804D6000;
QUORL_GDATA std::uint32_t lb_BusClock = 162000000;

namespace {

constexpr std::int32_t MEMCARD_BUSY = 11;

}  // namespace

std::uint64_t lb_SixtiethTicks(std::uint32_t bus_clock) {
  float ticks = static_cast<float>(bus_clock / 4) * 0.016666668f;
  return quorl::fmath::to_u64(static_cast<double>(ticks));
}

void lb_80019880(std::uint64_t ticks) {
  QUORL_OVERRIDE(lb_80019880, ticks);
  lb_804D6000.target = ticks;
}

void lb_Retime() {
  lb_TickTiming& t = lb_804D6000;
  if (t.target == t.period) return;
  t.period = t.target;
  if (t.acc0 >= t.period) t.acc0 = 0;
  std::uint64_t i =
      std::min({t.target, static_cast<std::uint64_t>(lb_BusClock / 4), t.period1, lb_SixtiethTicks(lb_BusClock)});
  if (i == t.increment) return;
  t.increment = i;
  std::uint32_t index = 0;
  if (lb_BusClock >= 4000) index = static_cast<std::uint32_t>(std::min<std::uint64_t>(i / (lb_BusClock / 4000), 11));
  if (index != t.sampling) {
    PADSetSamplingRate(index);
    t.sampling = index;
  }
  if (t.armed != 0) OSCancelAlarm(&t.alarm);
  OSCreateAlarm(&t.alarm);
  OSSetPeriodicAlarm(&t.alarm, t.increment, t.increment, &lb_TickAlarmHandler);
  t.armed = 1;
}

void lb_TimingInit(void (*startup)()) {
  if (startup == nullptr) quorl::panic("lb_TimingInit: no start-up callback");
  startup();
  lb_TickTiming& t = lb_804D6000;
  t.period1 = lb_SixtiethTicks(lb_BusClock);
  t.target = t.period1;
  t.period = t.acc0 = 0;
  t.due0 = 0;
  t.acc1 = 0;
  t.due1 = 0;
  t.sampling = 0;
  t.increment = 0;
  t.armed = 0;
  lb_Retime();
}

std::uint32_t lb_80019894() {
  std::int32_t level = OSDisableInterrupts();
  std::uint32_t n = TKV_PadRetraceCount();
  lb_Retime();
  OSRestoreInterrupts(level);
  return n;
}

void lb_800195D0() {
  lbDvd_CheckDiskStatus(&lb_RetraceService);
  lbCardGame_Step();
}

void lb_800198E0() { TKV_PadRead(); }

void lb_80019900() {
  lb_TickTiming& t = lb_804D6000;
  t.acc0 += t.increment;
  if (t.acc0 >= t.period) {
    t.acc0 -= t.period;
    t.due0 = 1;
  } else {
    t.due0 = 0;
  }
  t.acc1 += t.increment;
  if (t.acc1 >= t.period1) {
    t.acc1 -= t.period1;
    t.due1 = 1;
  } else {
    t.due1 = 0;
  }
  if (t.due0 != 0) TKV_PadTickReads();
}

std::uint32_t lb_80019A30(std::int32_t i) {
  if (i == 0) return lb_804D6000.due0;
  if (i == 1) return lb_804D6000.due1;
  quorl::panicf("index out of bounds: the len is 2 but the index is {}", i);
}

void lb_TickAlarmHandler(OSAlarm*, void*) {
  TKV_PadRead();
  lbCard_AlarmStep();
}

void lb_RetraceService() {
  std::uint8_t pressed = lb_ResetQuery_override.installed() ? lb_ResetQuery_override.fn() : TKV_PadLibData.reset_switch;
  if (pressed != 0) {
    lbAudioAx_80027DBC();
    while (lbCardNew_TaskStatus() == MEMCARD_BUSY) {
    }
    VISetPostRetraceCallback(nullptr);
    VISetPreRetraceCallback(nullptr);
    VISetBlack(1);
    VIFlush();
    VIWaitForRetrace();
    VIWaitForRetrace();
    OSResetSystem(0, 0, 0);
  }
  lbCardNew_CompleteNextTask();
  lbCardGame_Step();
}

}  // namespace lb_0195
