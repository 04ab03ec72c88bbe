#pragma once
// The pad library's per-port status record and its settings record, with the
// copy status table that game code reads once per frame. The renewals that
// fill the table from the controller queue belong to the controller unit.
#include <cstdint>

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

inline constexpr int TKV_PAD_PORTS = 4;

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

struct TKV_PadData;  // one queue entry: the four ports' raw reads

// The library's settings; the rumble free list that follows them belongs to
// the rumble unit and is not part of this record yet.
struct PadLibData {
  std::uint8_t qnum;
  std::uint8_t qread;
  std::uint8_t qwrite;
  std::uint8_t qcount;
  std::uint8_t qtype;
  TKV_PadData* queue;
  std::int32_t repeat_start;
  std::int32_t repeat_interval;
  std::int8_t adc_type;
  std::int8_t adc_th;
  float adc_angle;
  std::uint8_t clamp_stickType;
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
  std::uint8_t cross_dir;
  std::uint8_t reset_switch_status;  // the reset switch is held
  std::uint8_t reset_switch;         // a reset is requested
};

extern PadLibData TKV_PadLibData;

// The four ports' copy status, as game code reads it.
TKV_PadStatus* TKV_PadCopyStatus();
