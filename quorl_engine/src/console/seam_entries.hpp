#pragma once
// Small native entries of the engine that answer what the console's system
// or the game's missing units would have answered: pad rumble, calendar
// time, boot and launch queries, block copies and fills, a script address
// check, and the scene driver's per-frame digest hook.
#include <cstdint>

// The console's calendar record.
struct OSCalendarTime {
  std::int32_t sec;
  std::int32_t min;
  std::int32_t hour;
  std::int32_t mday;
  std::int32_t mon;  // 0 to 11
  std::int32_t year;
  std::int32_t wday;
  std::int32_t yday;
  std::int32_t msec;
  std::int32_t usec;
};

namespace quorl_engine::console {

// PADControlMotor: the command goes to the pad reader (when one is set) with
// whether rumble is suppressed.
void PADControlMotor(std::int32_t channel, std::uint32_t command);

// OSTicksToCalendarTime: console ticks (40.5 MHz from 2000-01-01 00:00:00
// UTC) as local calendar time; nothing is stored for a null result.
void OSTicksToCalendarTime(std::int64_t ticks, OSCalendarTime* result);

// The skip-intro flag (set by the retail flow's start).
std::uint8_t gm_main_lib_skip_intro();
void set_skip_intro(std::uint8_t on);

// SceneLaunch_BootGameMode: the launch scene value (-1: none).
std::int32_t SceneLaunch_BootGameMode();

// SceneLaunch_SkipMemcard: the launch card-skip value when it is 0 or more;
// else 1 when a launch scene is set; else QUORL_SKIP_MEMCARD (begins with
// "1"), read on every call.
std::int32_t SceneLaunch_SkipMemcard();
void set_launch_card_skip(std::int32_t value);

// Replay_ControlsRaw: true unless the replay control mode is 2.
bool Replay_ControlsRaw();
void set_replay_control_mode(std::int32_t mode);

// LCStoreData and DCZeroRange: plain block copy and fill.
void LCStoreData(void* dst, const void* src, std::uint32_t length);
void DCZeroRange(void* address, std::uint32_t length);

// Vuru_ScriptAddressValid: not null, a multiple of 4, and the range does not
// wrap; a length of 0 is never valid.
bool Vuru_ScriptAddressValid(std::uint64_t address, std::uint64_t length);

// The scene driver's per-frame digest hook: computes the 16 frame hash words
// and pins them, then calls the chained hook when one is set.
void digest_hook();
// The verification tools' hook after the digest (null: none).
void set_chained_digest_hook(void (*hook)());

// Env1 of the runtime: 1 when the variable is present (each name read
// once).
std::int32_t env_present(const char* name);

}  // namespace quorl_engine::console
