#pragma once
// Stick, C-stick and shield values from the buttons of an all-button
// controller or a keyboard, with simultaneous opposite directions settled by
// one of four rules.
#include <array>
#include <cstdint>

namespace quorl_platform::box {

enum Input : int {
  kLeft,
  kRight,
  kUp,
  kDown,
  kCLeft,
  kCRight,
  kCUp,
  kCDown,
  kModX,
  kModY,
  kLightShield,
  kMidShield,
  kInputCount
};

// 0 neutral, 1 last input wins, 2 last input wins without reactivation,
// 3 first input wins.
enum class Socd : std::uint8_t { Neutral = 0, LastWins = 1, LastWinsNoReactivation = 2, FirstWins = 3 };

struct AxisState {
  std::uint8_t neg_held = 0;
  std::uint8_t pos_held = 0;
  std::uint8_t pos_last = 0;
  std::uint8_t neg_locked = 0;
  std::uint8_t pos_locked = 0;
};
static_assert(sizeof(AxisState) == 5);

// Stick X, stick Y, C-stick X, C-stick Y.
using State = std::array<AxisState, 4>;

struct Result {
  std::int8_t stick_x = 0;
  std::int8_t stick_y = 0;
  std::int8_t cstick_x = 0;
  std::int8_t cstick_y = 0;
  std::uint8_t shield = 0;
  std::array<std::int8_t, 4> dirs{};  // -1, 0 or +1 per axis
  bool stick_active = false;
  bool c_active = false;
};

void resolve(Result& out, Socd mode, const std::array<bool, kInputCount>& inputs, State& state);

}  // namespace quorl_platform::box
