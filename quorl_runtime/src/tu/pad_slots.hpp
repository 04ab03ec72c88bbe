#pragma once
// The pad library's hooks: the console's pad and reset-switch calls, the
// rumble unit's steps, and the points where rollback, the training lab, mods,
// replays and the controller fix take part in reading the pads. The engine
// and the boot table linking fill them; an empty hook without a body follows
// the missing-function rule. The interrupt bracket is os_slots.hpp's.
#include <cstdint>

#include "quorl_runtime/src/call_slots.hpp"
#include "quorl_runtime/src/os_slots.hpp"
#include "quorl_runtime/src/tu/padlib.hpp"

using quorl_runtime::CallSlot;

// Console pad calls. PADRead fills the four records.
extern constinit CallSlot<std::int32_t()> PADInit;
extern constinit CallSlot<std::uint32_t(PADStatus* status)> PADRead;
extern constinit CallSlot<std::int32_t(std::uint32_t mask)> PADReset;
extern constinit CallSlot<std::int32_t(std::uint32_t mask)> PADRecalibrate;
// The rumble unit's motor command of one channel.
extern constinit CallSlot<void(std::int32_t channel, std::uint32_t command)> PADControlMotor;
// Non-zero while the reset switch is held.
extern constinit CallSlot<std::int32_t()> OSGetResetSwitchState;

// Rumble: the pool set-up (the library's own free list when empty), the
// per-frame step, removing every entry, and one port's motor to stop hard.
extern constinit CallSlot<void(std::uint8_t count, TKV_PadRumbleEntry* entries)> TKV_PadRumbleInit;
extern constinit CallSlot<void()> TKV_PadRumbleInterpret;
extern constinit CallSlot<void()> TKV_PadRumbleRemoveAll;
extern constinit CallSlot<void(std::uint8_t port)> TKV_PadRumbleIdleStopHard;

// The stick angle of the direction bits (the console's atan2f when empty).
extern constinit CallSlot<float(float y, float x)> TKV_PadAtan2;

// Each port's raw read as it arrives: rollback's latch and the controller
// fix's stick history.
extern constinit CallSlot<void(std::int32_t port, std::uint16_t button, std::int8_t stickX, std::int8_t stickY,
                               std::int8_t substickX, std::int8_t substickY, std::uint8_t triggerLeft,
                               std::uint8_t triggerRight, std::uint8_t analogA, std::uint8_t analogB, std::int8_t err)>
    RB_PadLatch;
extern constinit CallSlot<void(std::int32_t port, std::int8_t stickX, std::int8_t stickY, std::int8_t substickX,
                               std::int8_t substickY)>
    Qjw_PadLatch;

// Non-zero while the rollback session supplies the pads; then each port's
// fields 0-9 (button, sticks, triggers, analog A and B, error) come from it.
extern constinit CallSlot<std::int32_t(std::int32_t zero)> RB_PadGoverned;
extern constinit CallSlot<std::int32_t(std::int32_t port, std::int32_t field)> RB_PadField;

// The training lab: a replayed frame (0 nothing, 1 the buffer holds the four
// records, 2 skip this frame), and the records used (null: none).
extern constinit CallSlot<std::int32_t(PADStatus* buffer, std::uint32_t size)> LabPad_Replay;
extern constinit CallSlot<void(const PADStatus* used, std::uint32_t size)> LabPad_Record;

// Non-zero when the named mod option is on.
extern constinit CallSlot<std::int32_t(const char* option)> Qel_Enabled;
// Non-zero: the port's buttons go through the per-port remap.
extern constinit CallSlot<std::int32_t(std::uint32_t buttons)> Replay_ControlsRaw;
extern constinit CallSlot<std::uint32_t(std::int32_t port, std::uint32_t buttons)> FighterControls_Apply;
