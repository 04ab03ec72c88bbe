#include "quorl_platform/src/adapter/convert.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <string>

#include "quorl_platform/src/log.hpp"

namespace quorl_platform::adapter {
namespace {

// buttons1 bits 0-7 and buttons2 bits 0-3, in the console's button bits.
constexpr std::uint16_t kButtons1[8] = {PAD_BUTTON_A,    PAD_BUTTON_B,     PAD_BUTTON_X,    PAD_BUTTON_Y,
                                        PAD_BUTTON_LEFT, PAD_BUTTON_RIGHT, PAD_BUTTON_DOWN, PAD_BUTTON_UP};
constexpr std::uint16_t kButtons2[4] = {PAD_BUTTON_START, PAD_TRIGGER_Z, PAD_TRIGGER_R, PAD_TRIGGER_L};

std::int8_t axis(std::uint8_t value, std::uint8_t origin) {
  return static_cast<std::int8_t>(std::clamp(int{value} - int{origin}, -128, 127));
}

std::uint8_t trigger(std::uint8_t value, std::uint8_t origin) {
  if (origin >= kNoTravelOrigin) return 0;
  int scaled = (int{value} - int{origin}) * 255 / (255 - int{origin});
  return static_cast<std::uint8_t>(std::clamp(scaled, 0, 255));
}

void calibrate(int n, ChannelCalibration& cal, const ChannelRecord& ch) {
  cal.calibrated = true;
  cal.stick_x = ch.stick_x;
  cal.stick_y = ch.stick_y;
  cal.cstick_x = ch.cstick_x;
  cal.cstick_y = ch.cstick_y;
  cal.trigger_l = ch.trigger_l;
  cal.trigger_r = ch.trigger_r;
  cal.held1 = ch.buttons1;
  cal.held2 = ch.buttons2;
  std::string line = fmt::format("jx: tc adapter: ch{} calibrated -- stick ({},{}) c ({},{}) triggers ({},{})", n,
                                 ch.stick_x, ch.stick_y, ch.cstick_x, ch.cstick_y, ch.trigger_l, ch.trigger_r);
  if (ch.trigger_l >= kNoTravelOrigin) line += " [L has no travel, disabled]";
  if (ch.trigger_r >= kNoTravelOrigin) line += " [R has no travel, disabled]";
  platform_log(line);
  if (cal.held1 != 0 || cal.held2 != 0) {
    platform_log(fmt::format("jx: tc adapter: ch{} has buttons held at rest (b1={:02X} b2={:02X}); masking them", n,
                             cal.held1, cal.held2));
  }
}

}  // namespace

bool channel_connected(std::uint8_t status) {
  std::uint8_t high = status >> 4;
  return high == 1 || high == 2;
}

bool convert(Calibration& calibration, const std::array<ChannelRecord, 4>& channels, PADStatus* samples,
             bool recalibrate) {
  bool any = false;
  for (int n = 0; n < 4; ++n) {
    const ChannelRecord& ch = channels[n];
    ChannelCalibration& cal = calibration[n];
    if (!channel_connected(ch.status)) {
      cal.calibrated = false;
      continue;
    }
    any = true;
    if (recalibrate || !cal.calibrated) calibrate(n, cal, ch);

    std::uint8_t b1 = ch.buttons1 & static_cast<std::uint8_t>(~cal.held1);
    std::uint8_t b2 = ch.buttons2 & static_cast<std::uint8_t>(~cal.held2);
    std::uint16_t button = 0;
    for (int bit = 0; bit < 8; ++bit) {
      if (b1 & (1u << bit)) button |= kButtons1[bit];
    }
    for (int bit = 0; bit < 4; ++bit) {
      if (b2 & (1u << bit)) button |= kButtons2[bit];
    }

    PADStatus& s = samples[n];
    s.button = button;
    s.stickX = axis(ch.stick_x, cal.stick_x);
    s.stickY = axis(ch.stick_y, cal.stick_y);
    s.substickX = axis(ch.cstick_x, cal.cstick_x);
    s.substickY = axis(ch.cstick_y, cal.cstick_y);
    s.triggerLeft = trigger(ch.trigger_l, cal.trigger_l);
    s.triggerRight = trigger(ch.trigger_r, cal.trigger_r);
    s.analogA = 0;
    s.analogB = 0;
    s.err = PAD_ERR_NONE;
  }
  return any;
}

}  // namespace quorl_platform::adapter
