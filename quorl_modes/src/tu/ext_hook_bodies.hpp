#pragma once
// The mode layer's entries that carry a short body of their own: the title
// processes and the symbol loader that go by name with arguments of their
// making, the scene units' direct entries, and the bodies that generated
// entries run as their native.
#include <cstdint>
#include <span>

#include "quorl_link_abi/src/game_link.hpp"
#include "quorl_modes/src/tu/ext_hook.hpp"
#include "quorl_runtime/src/tu/cobj.hpp"
#include "quorl_runtime/src/tu/gobj.hpp"
#include "quorl_runtime/src/tu/gobjrun.hpp"
#include "quorl_runtime/src/tu/jobj.hpp"
#include "quorl_runtime/src/tu/memory.hpp"

// The frame range a menu joint animation keeps to; a loop frame of -0.1
// means no loop.
struct AnimLoopSettings {
  float start_frame;
  float end_frame;
  float loop_frame;
};

namespace ext_hook::by_name {

// Per-frame processes of the title screen's objects, each over the object
// attached to its game object: the background's and the logo's animation
// loops, and the fog's animation.
void gmTitle_801A146C(GObj* gobj);
void gmTitle_801A1630(GObj* gobj);
void gmTitle_801A1A18(GObj* gobj);

inline constexpr AnimLoopSettings gmTitle_BackgroundLoop{0.0f, 1330.0f, 130.0f};
inline constexpr AnimLoopSettings gmTitle_LogoLoop{0.0f, 1600.0f, 400.0f};

// Loads an archive and binds its symbols: the file name, the first output
// pointer, then the caller's further (symbol name, output pointer) words.
std::uint64_t lbArchive_LoadSymbols(const char* file, void* first, std::span<const std::uint64_t> further);

}  // namespace ext_hook::by_name

namespace ext_hook::direct {

// True while the pad library has a reset requested.
bool TKV_PadGetResetSwitch();
// Development reports that do nothing here.
void tkvDumpClassStat(void* class_info, std::uint32_t a, std::uint32_t b);
void TKV_Init_803755A8();
// Ticks of the console's 40.5 MHz timer since the first call.
std::uint64_t OSGetTime();
// The scene units' report is not carried over: it always stops.
[[noreturn]] void OSReport(const char* format, const TypedCell* cells, std::uint64_t count);
// Loads the rumble data ("lbRumbleData" of "LbRb.dat") into lb_RumbleData
// and answers it.
void* lb_80014534();
extern void* lb_RumbleData;
// Sets the frame period for a game speed factor (1.0: sixty frames a second).
void gm_SetGameSpeed(float factor);
QUORL_OVERRIDE_SLOT(gm_SetGameSpeed);

}  // namespace ext_hook::direct

namespace ext_hook::bodies {

// Console timer ticks (40.5 MHz) for nanoseconds, truncating.
std::uint64_t os_ticks(std::uint64_t ns);
// OS timer ticks per frame at a game speed factor, in the console's steps:
// (bus clock / 4) × (1/60 / factor) in single precision, saturated.
std::uint64_t game_speed_ticks(std::uint32_t bus_clock, float factor);
void gm_SetGameSpeed(float factor);
void memzero(void* memory, std::uint32_t count);
// a + b for a byte a, clamped to 0..255.
std::uint8_t gm_AddClampedByte(std::uint8_t a, std::int32_t b);

}  // namespace ext_hook::bodies

namespace ext_hook::lists {

// Frees every game object of a process-link list (the index's low 8 bits),
// or of the lists first to last inclusive, reading each successor before the
// object goes. An index past the last list frees nothing.
void mn_FreeGObjList(std::uint32_t index);
// The same, offered to the oracle first.
void mn_8022F0F0(std::uint32_t index);
void mn_FreeGObjLists(std::uint16_t first, std::uint16_t last);
void mn_8022F138(std::uint16_t first, std::uint16_t last);
// Stamps the process phase of every object of the lists first to last.
void mn_StampGObjLists(std::uint16_t first, std::uint16_t last);

void TKV_GObjFree(GObj* gobj);
QUORL_OVERRIDE_SLOT(TKV_GObjFree);
void TKV_GObj_80390CD4(GObj* gobj);
QUORL_OVERRIDE_SLOT(TKV_GObj_80390CD4);

}  // namespace ext_hook::lists

namespace ext_hook::joints {

// Component accessors of the joint header: a null joint asserts; a setter
// marks the subtree dirty unless the joint keeps its own matrix.
void TKV_JObjSetScaleX(TKV_JObj* jobj, float value);
void TKV_JObjSetScaleY(TKV_JObj* jobj, float value);
void TKV_JObjSetScaleZ(TKV_JObj* jobj, float value);
void TKV_JObjSetTranslateX(TKV_JObj* jobj, float value);
void TKV_JObjSetTranslateY(TKV_JObj* jobj, float value);
void TKV_JObjSetTranslateZ(TKV_JObj* jobj, float value);
float TKV_JObjGetScaleX(TKV_JObj* jobj);
float TKV_JObjGetScaleY(TKV_JObj* jobj);

}  // namespace ext_hook::joints

namespace ext_hook::status {

// One line of the status text chain.
struct TextLine {
  TextLine* next;
  std::uint32_t flags;
  char text[132];
};

// The runtime status counters the lines show (A, B, and T in console
// ticks), each read through its getter's override slot when set.
struct StatusCounters {
  std::uint32_t a;
  std::uint32_t b;
  std::uint32_t ticks;
};
extern StatusCounters status_counters;
std::uint32_t status_a();
QUORL_OVERRIDE_SLOT(status_a);
std::uint32_t status_b();
QUORL_OVERRIDE_SLOT(status_b);
std::uint32_t status_ticks();
QUORL_OVERRIDE_SLOT(status_ticks);

// Three yellow lines: A and B right-aligned in two characters, T in
// milliseconds right-aligned in three. The chain is rewritten by each call.
TextLine* gm_StatusTextLines();

}  // namespace ext_hook::status

namespace boss_scripts {

// The fixed camera of the boss scripts: its own entry slot, then the slot
// all its callers share; with neither it stops as not built.
void Camera_SetModeToFixed();
QUORL_OVERRIDE_SLOT(Camera_SetModeToFixed);
inline constinit ::quorl::link::OverrideSlot<void()> Camera_SetModeToFixed_shared{"Camera_SetModeToFixed"};

}  // namespace boss_scripts
