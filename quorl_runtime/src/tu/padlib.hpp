#pragma once
// The pad library (the runtime's controller unit): a queue of raw controller
// reads, turned once per game frame into the per-port master status (clamped
// sticks and triggers, stick directions as buttons, edge and auto-repeat
// bits, normalised floats), which is then copied into the copy and the game
// status arrays that game code reads. The console calls and the later
// additions it reaches are imports (imports.hpp).
#include <cstddef>
#include <cstdint>

#include "quorl_runtime/src/tu/mtx.hpp"

// Button bits of the console pad, and the stick directions added as buttons.
inline constexpr std::uint32_t PAD_BUTTON_LEFT = 0x0001;
inline constexpr std::uint32_t PAD_BUTTON_RIGHT = 0x0002;
inline constexpr std::uint32_t PAD_BUTTON_DOWN = 0x0004;
inline constexpr std::uint32_t PAD_BUTTON_UP = 0x0008;
inline constexpr std::uint32_t PAD_TRIGGER_Z = 0x0010;
inline constexpr std::uint32_t PAD_TRIGGER_R = 0x0020;
inline constexpr std::uint32_t PAD_TRIGGER_L = 0x0040;
inline constexpr std::uint32_t PAD_BUTTON_A = 0x0100;
inline constexpr std::uint32_t PAD_BUTTON_B = 0x0200;
inline constexpr std::uint32_t PAD_BUTTON_X = 0x0400;
inline constexpr std::uint32_t PAD_BUTTON_Y = 0x0800;
inline constexpr std::uint32_t PAD_BUTTON_START = 0x1000;
inline constexpr std::uint32_t PAD_STICK_UP = 0x10000;
inline constexpr std::uint32_t PAD_STICK_DOWN = 0x20000;
inline constexpr std::uint32_t PAD_STICK_LEFT = 0x40000;
inline constexpr std::uint32_t PAD_STICK_RIGHT = 0x80000;
inline constexpr std::uint32_t PAD_SUBSTICK_UP = 0x100000;
inline constexpr std::uint32_t PAD_SUBSTICK_DOWN = 0x200000;
inline constexpr std::uint32_t PAD_SUBSTICK_LEFT = 0x400000;
inline constexpr std::uint32_t PAD_SUBSTICK_RIGHT = 0x800000;

inline constexpr int TKV_PAD_PORTS = 4;

// Error codes of a raw read.
inline constexpr std::int8_t PAD_ERR_NONE = 0;
inline constexpr std::int8_t PAD_ERR_NO_CONTROLLER = -1;
inline constexpr std::int8_t PAD_ERR_TRANSFER = -3;

// Channel bits of the reset and recalibrate calls: port 0 is the top bit.
inline constexpr std::uint32_t PAD_CHAN0_BIT = 0x80000000;
inline constexpr std::uint32_t PAD_ALL_CHANNELS = 0xF0000000;

// The console pad sample of one port.
struct PADStatus {
  std::uint16_t button;
  std::int8_t stickX;
  std::int8_t stickY;
  std::int8_t substickX;
  std::int8_t substickY;
  std::uint8_t triggerLeft;
  std::uint8_t triggerRight;
  std::uint8_t analogA;
  std::uint8_t analogB;
  std::int8_t err;
  std::uint8_t reserved;
  std::uint32_t extButton;
};
static_assert(sizeof(PADStatus) == 16);
static_assert(offsetof(PADStatus, err) == 10 && offsetof(PADStatus, extButton) == 12);

// One queue entry: the four ports' raw reads.
struct TKV_PadData {
  PADStatus stat[TKV_PAD_PORTS];
};
static_assert(sizeof(TKV_PadData) == 64);

struct TKV_PadStatus {
  std::uint32_t button;
  std::uint32_t last_button;
  std::uint32_t trigger;  // newly pressed
  std::uint32_t repeat;
  std::uint32_t release;  // newly released
  std::int32_t repeat_count;
  std::int8_t stickX;
  std::int8_t stickY;
  std::int8_t subStickX;
  std::int8_t subStickY;
  std::uint8_t analogL;
  std::uint8_t analogR;
  std::uint8_t analogA;
  std::uint8_t analogB;
  float nml_stickX;
  float nml_stickY;
  float nml_subStickX;
  float nml_subStickY;
  float nml_analogL;
  float nml_analogR;
  float nml_analogA;
  float nml_analogB;
  std::uint8_t cross_dir;  // which axis of the cross was pressed first
  std::int8_t err;         // 0: the pad read without error
};
static_assert(sizeof(TKV_PadStatus) == 68);
static_assert(offsetof(TKV_PadStatus, trigger) == 8 && offsetof(TKV_PadStatus, nml_stickX) == 32 &&
              offsetof(TKV_PadStatus, err) == 65);

// A rumble entry of the shared pool; the rumble unit plays its pattern (16-bit
// big-endian command words).
struct TKV_PadRumbleEntry {
  TKV_PadRumbleEntry* next;  // next of the port's queue, or of the free list
  std::int32_t id;
  std::uint8_t paused;
  std::uint8_t priority;
  std::uint8_t state;
  std::uint16_t loop_count;
  std::uint16_t step_frames;
  std::int32_t frames;  // -1 never ends, -2 ends with the pattern
  const std::uint16_t* loop_start;
  const std::uint16_t* position;
  const std::uint16_t* pattern;
};

// The rumble pool's free list.
struct TKV_PadRumbleInfo {
  std::uint8_t max_list;  // pool size, also the most one port may queue
  TKV_PadRumbleEntry* free;
};

// The library's settings.
struct PadLibData {
  std::uint8_t qnum;
  std::uint8_t qread;
  std::uint8_t qwrite;
  std::uint8_t qcount;
  std::uint8_t qtype;  // when full: 0 merge into the next, 1 drop the oldest, 2 drop the new read
  TKV_PadData* queue;
  std::int32_t repeat_start;
  std::int32_t repeat_interval;
  std::int8_t adc_type;  // 0: stick directions become buttons
  std::int8_t adc_th;
  float adc_angle;
  std::uint8_t clamp_stickType;  // 0: sticks are clamped
  std::uint8_t clamp_stickShift;
  std::int8_t clamp_stickMax;
  std::int8_t clamp_stickMin;
  std::uint8_t clamp_analogLRShift;
  std::uint8_t clamp_analogLRMax;
  std::uint8_t clamp_analogLRMin;
  std::uint8_t clamp_analogABShift;
  std::uint8_t clamp_analogABMax;
  std::uint8_t clamp_analogABMin;
  std::int8_t scale_stick;
  std::uint8_t scale_analogLR;
  std::uint8_t scale_analogAB;
  std::uint8_t cross_dir;            // 0 none, 1 up/down wins, 2 left/right wins, 3 the first pressed wins
  std::uint8_t reset_switch_status;  // the reset switch is held
  std::uint8_t reset_switch;         // a reset is requested
  TKV_PadRumbleInfo rumble_info;
};

extern PadLibData TKV_PadLibData;

// The four ports' status arrays.
TKV_PadStatus* TKV_PadMasterStatus();
TKV_PadStatus* TKV_PadCopyStatus();
TKV_PadStatus* TKV_PadGameStatus();

void TKV_PadInit(std::uint8_t qnum, TKV_PadData* queue, std::uint8_t rumble_count, TKV_PadRumbleEntry* rumble);

namespace quorl_runtime::pad {
// The rumble pool's set-up when nothing replaces it: the library's own free
// list over the entries.
void build_rumble_free_list(std::uint8_t count, TKV_PadRumbleEntry* entries);
}  // namespace quorl_runtime::pad
void TKV_PadReset();
// Mode 0 merges the queue into its newest entry, 1 empties it, 2 keeps only
// the newest entry.
void TKV_PadFlushQueue(std::uint32_t mode);
std::uint8_t TKV_PadGetRawQueueCount();
void TKV_PadRenewRawStatus(bool skip_all_missing);
void TKV_PadRenewMasterStatus();
void TKV_PadRenewCopyStatus();
void TKV_PadRenewGameStatus();
// One game frame of pad input.
void TKV_PadRenewStatus();
void TKV_PadClampCheck3(std::int8_t* x, std::int8_t* y, std::uint8_t shift, std::int8_t min, std::int8_t max);
void TKV_PadADConvertCheck1(TKV_PadStatus* status, std::int8_t x, std::int8_t y, std::uint32_t up, std::uint32_t down,
                            std::uint32_t left, std::uint32_t right);

// The controller unit's own copies of the vector helpers; each answers as
// the one body in quorl_core does.

Vec3* lbVector_CrossprodNormalizedDup(const Vec3* a, const Vec3* b, Vec3* out);
// The axis must be of unit length.
void lbVector_RotateAxisAngleDup(Vec3* v, const Vec3* axis, float angle);
float lbVector_Length(const Vec3* v);
float lbVector_LengthXY(const Vec3* v);
float lbVector_AngleDup(const Vec3* a, const Vec3* b);
float lbVector_AngleXYDup(const Vec3* a, const Vec3* b);
// In place; the former length (0 for a zero vector, left unchanged).
float lbVector_NormalizeDup(Vec3* v);
