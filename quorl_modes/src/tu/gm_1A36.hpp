#pragma once
// The controller map: per pad the buttons held, newly pressed, repeating and
// released as 64-bit words with the menus' derived bits added, and the
// buttons that fire this tick under key repeat. Entry 4 is the OR of the
// four pads.
#include <cstdint>

#include "quorl_link_abi/src/game_link.hpp"
#include "quorl_runtime/src/tu/padlib.hpp"

struct gm_ControllerEntry {
  std::uint64_t button;
  std::uint64_t trigger;
  std::uint64_t repeat;
  std::uint64_t release;
  std::uint64_t out;  // the buttons that fire this tick with key repeat
  std::int32_t timer;
  std::int32_t count;
};

inline constexpr int GM_CONTROLLER_ENTRIES = 5;
inline constexpr int GM_CONTROLLER_ANY = 4;

struct gm_ControllerMap {
  gm_ControllerEntry pads[GM_CONTROLLER_ENTRIES];
  void (*xF0)(std::int32_t pad);  // the repeat function
  std::uint16_t initial_delay;
  std::uint8_t first_interval;
  std::uint16_t second_threshold;
  std::uint8_t second_interval;
  std::uint16_t count_cap;
  std::uint8_t third_interval;
};

// Derived bits of the map's words.
inline constexpr std::uint64_t GM_BUTTON_ACCEPT = 1ull << 32;     // A or START
inline constexpr std::uint64_t GM_BUTTON_BACK = 1ull << 33;       // B
inline constexpr std::uint64_t GM_BUTTON_LR_START = 1ull << 34;   // START, L and R together
inline constexpr std::uint64_t GM_BUTTON_LRA_START = 1ull << 35;  // the same with A
inline constexpr std::uint64_t GM_BUTTON_UP = 1ull << 36;         // on the cross or the stick
inline constexpr std::uint64_t GM_BUTTON_DOWN = 1ull << 37;
inline constexpr std::uint64_t GM_BUTTON_LEFT = 1ull << 38;
inline constexpr std::uint64_t GM_BUTTON_RIGHT = 1ull << 39;

namespace gm_1A36 {

extern gm_ControllerMap controller_map;

// Zeroes the five entries and installs the built-in repeat function and its
// settings.
void gm_ControllerMapInit();
// Fills the map from the four pads' copy status.
void gm_EvaluateAllControllerInputs();
// The built-in repeat function.
void gm_ControllerRepeat(std::int32_t pad);

QUORL_IMPORT(TKV_PadCopyStatus);

}  // namespace gm_1A36
