#pragma once
// The adapter's raw channel records turned into console pad samples, with
// per-channel origins taken at rest and the triggers rescaled over the
// travel that is left.
#include <array>
#include <cstdint>

#include "quorl_runtime/src/tu/padlib.hpp"

namespace quorl_platform::adapter {

// One channel of an adapter report, as the adapter sends it.
struct ChannelRecord {
  std::uint8_t status;
  std::uint8_t buttons1;
  std::uint8_t buttons2;
  std::uint8_t stick_x;
  std::uint8_t stick_y;
  std::uint8_t cstick_x;
  std::uint8_t cstick_y;
  std::uint8_t trigger_l;
  std::uint8_t trigger_r;
};
static_assert(sizeof(ChannelRecord) == 9);

struct ChannelCalibration {
  bool calibrated = false;
  std::uint8_t stick_x = 0;
  std::uint8_t stick_y = 0;
  std::uint8_t cstick_x = 0;
  std::uint8_t cstick_y = 0;
  std::uint8_t trigger_l = 0;
  std::uint8_t trigger_r = 0;
  std::uint8_t held1 = 0;
  std::uint8_t held2 = 0;
};

using Calibration = std::array<ChannelCalibration, 4>;

// A trigger resting this far down has no travel left and reads 0.
inline constexpr std::uint8_t kNoTravelOrigin = 200;

// Whether the status byte shows a controller on the channel.
bool channel_connected(std::uint8_t status);

// Writes the samples of the channels that hold a controller; the others are
// left as they are and lose their calibration. True when any channel holds one.
bool convert(Calibration& calibration, const std::array<ChannelRecord, 4>& channels, PADStatus* samples,
             bool recalibrate);

}  // namespace quorl_platform::adapter
