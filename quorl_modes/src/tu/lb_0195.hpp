#pragma once
// Logic-tick timing: how many ticks are due, the two tick timers, the
// periodic alarm and pad sampling rate, and the per-retrace service that
// handles the console's reset button.
#include <cstdint>

#include "quorl_link_abi/src/game_link.hpp"
#include "quorl_link_abi/src/seam_site.hpp"
#include "quorl_runtime/src/tu/padlib.hpp"
#include "quorl_runtime/src/types.hpp"

struct lb_TickTiming {
  std::uint64_t period;
  std::uint64_t acc0;
  std::uint32_t due0;
  std::uint64_t period1;
  std::uint64_t acc1;
  std::uint32_t due1;
  std::uint32_t sampling;
  std::uint64_t target;
  std::uint64_t increment;
  std::uint32_t armed;
  OSAlarm alarm;
};

// Callees of other units and libraries.
void OSCancelAlarm(OSAlarm* alarm);
void OSSetPeriodicAlarm(OSAlarm* alarm, std::uint64_t start, std::uint64_t period, OSAlarmHandler handler);
void PADSetSamplingRate(std::uint32_t index);
std::uint8_t TKV_PadRetraceCount();  // retraces since the last read
void TKV_PadRead();                  // raw read of the four ports into the queue
void TKV_PadTickReads();             // the pad library's two per-tick reads
void lbCard_AlarmStep();
void lbDvd_CheckDiskStatus(void (*retrace_service)());
void lbCardGame_Step();
void lbAudioAx_80027DBC();
std::int32_t lbCardNew_TaskStatus();
void lbCardNew_CompleteNextTask();
void VISetPostRetraceCallback(void* callback);
void VISetPreRetraceCallback(void* callback);
void VISetBlack(std::int32_t black);
void VIFlush();
void VIWaitForRetrace();
void OSResetSystem(std::int32_t reset, std::uint32_t reset_code, std::int32_t force_menu);

namespace lb_0195 {

extern lb_TickTiming lb_804D6000;
// The console's bus clock; the OS timer runs at a quarter of it.
extern std::uint32_t lb_BusClock;

// OS timer ticks per sixtieth of a second, in the console's steps.
std::uint64_t lb_SixtiethTicks(std::uint32_t bus_clock);

void lb_80019880(std::uint64_t ticks);
QUORL_OVERRIDE_SLOT(lb_80019880);
std::uint32_t lb_80019894();
void lb_800195D0();
void lb_800198E0();
void lb_80019900();
std::uint32_t lb_80019A30(std::int32_t i);
void lb_TimingInit(void (*startup)());
void lb_Retime();
void lb_RetraceService();
void lb_TickAlarmHandler(OSAlarm* alarm, void* context);

QUORL_IMPORT_MISSING(OSCancelAlarm);
QUORL_IMPORT_MISSING(OSSetPeriodicAlarm);
QUORL_IMPORT_MISSING(PADSetSamplingRate);
QUORL_IMPORT_MISSING(TKV_PadRetraceCount);
QUORL_IMPORT_MISSING(TKV_PadRead);
QUORL_IMPORT_MISSING(TKV_PadTickReads);
QUORL_IMPORT_SEAM(lbCard_AlarmStep);
QUORL_IMPORT_SEAM(lbDvd_CheckDiskStatus);
QUORL_IMPORT_SEAM(lbCardGame_Step);
QUORL_IMPORT_MISSING(lbAudioAx_80027DBC);
QUORL_IMPORT_SEAM(lbCardNew_TaskStatus);
QUORL_IMPORT_SEAM(lbCardNew_CompleteNextTask);
QUORL_IMPORT_MISSING(VISetPostRetraceCallback);
QUORL_IMPORT_MISSING(VISetPreRetraceCallback);
QUORL_IMPORT_MISSING(VISetBlack);
QUORL_IMPORT_MISSING(VIFlush);
QUORL_IMPORT_MISSING(VIWaitForRetrace);
QUORL_IMPORT_MISSING(OSResetSystem);
// The reset query's override; the pad library's reset request without one.
inline constinit quorl::link::OverrideSlot<std::uint8_t()> lb_ResetQuery_override{"lb_ResetQuery"};

}  // namespace lb_0195
