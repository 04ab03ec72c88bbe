#include "quorl_platform/src/adapter/convert.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>

#include "tests/support/capture_stderr.hpp"

namespace quorl_platform::adapter {
namespace {

constexpr ChannelRecord kEmpty{0x04, 0, 0, 0, 0, 0, 0, 0, 0};

ChannelRecord rest(std::uint8_t l = 30, std::uint8_t r = 30) { return {0x10, 0, 0, 128, 128, 128, 128, l, r}; }

struct Fixture {
  Calibration cal{};
  std::array<ChannelRecord, 4> ch{kEmpty, kEmpty, kEmpty, kEmpty};
  PADStatus out[4];
  Fixture() { reset(); }
  void reset() {
    std::memset(out, 0, sizeof out);
    for (PADStatus& s : out) s.err = PAD_ERR_NO_CONTROLLER;
  }
  std::string run(bool recalibrate = false, bool* any = nullptr) {
    reset();
    return quorl::test::capture_stderr([&] {
      bool r = convert(cal, ch, out, recalibrate);
      if (any) *any = r;
    });
  }
};

TEST(AdapterConvert, StatusBytesThatHoldAController) {
  const struct {
    std::uint8_t status;
    bool connected;
  } cases[] = {{0x00, false}, {0x04, false}, {0x30, false}, {0x0F, false}, {0x10, true},
               {0x14, true},  {0x2F, true},  {0x20, true},  {0xF0, false}};
  for (const auto& c : cases) EXPECT_EQ(channel_connected(c.status), c.connected) << int{c.status};
}

TEST(AdapterConvert, NoControllerWritesNothing) {
  Fixture f;
  bool any = true;
  f.run(false, &any);
  EXPECT_FALSE(any);
  for (const PADStatus& s : f.out) EXPECT_EQ(s.err, PAD_ERR_NO_CONTROLLER);
}

TEST(AdapterConvert, FirstReportCalibratesAndLogs) {
  unsetenv("QUORL_PLATFORM_QUIET");
  Fixture f;
  f.ch[2] = {0x14, 0, 0, 130, 125, 127, 129, 30, 210};
  bool any = false;
  std::string log = f.run(false, &any);
  EXPECT_TRUE(any);
  EXPECT_EQ(log,
            "jx: tc adapter: ch2 calibrated -- stick (130,125) c (127,129) triggers (30,210) [R has no travel, "
            "disabled]\n");
  EXPECT_EQ(f.out[2].err, 0);
  EXPECT_EQ(f.out[2].stickX, 0);
  EXPECT_EQ(f.out[0].err, PAD_ERR_NO_CONTROLLER);
  // Calibrated now: no second line.
  EXPECT_EQ(f.run(), "");
}

TEST(AdapterConvert, TriggerTravel) {
  Fixture f;
  f.ch[0] = rest(30, 200);
  f.run();
  EXPECT_TRUE(f.cal[0].calibrated);
  const struct {
    std::uint8_t l, r;
    std::uint8_t want_l;
  } cases[] = {{142, 255, 126}, {30, 255, 0}, {10, 255, 0}, {255, 255, 255}, {31, 255, 1}};
  for (const auto& c : cases) {
    f.ch[0].trigger_l = c.l;
    f.ch[0].trigger_r = c.r;
    f.run();
    EXPECT_EQ(f.out[0].triggerLeft, c.want_l) << int{c.l};
    EXPECT_EQ(f.out[0].triggerRight, 0) << "R rests at 200: no travel";
  }
}

TEST(AdapterConvert, LeftTriggerWithoutTravelLogsAndReadsZero) {
  unsetenv("QUORL_PLATFORM_QUIET");
  Fixture f;
  f.ch[1] = rest(200, 0);
  EXPECT_NE(f.run().find(" triggers (200,0) [L has no travel, disabled]\n"), std::string::npos);
  f.ch[1].trigger_l = 255;
  f.run();
  EXPECT_EQ(f.out[1].triggerLeft, 0);
}

TEST(AdapterConvert, SticksAreLimited) {
  Fixture f;
  f.ch[0] = rest();
  f.ch[3] = {0x10, 0, 0, 20, 128, 128, 128, 0, 0};
  f.run();
  const struct {
    std::uint8_t value;
    std::int8_t want;
  } cases[] = {{0, -128}, {255, 127}, {128, 0}, {129, 1}};
  for (const auto& c : cases) {
    f.ch[0].stick_x = c.value;
    f.ch[0].cstick_y = c.value;
    f.run();
    EXPECT_EQ(f.out[0].stickX, c.want);
    EXPECT_EQ(f.out[0].substickY, c.want);
  }
  f.ch[3].stick_x = 220;  // 200 above its origin
  f.run();
  EXPECT_EQ(f.out[3].stickX, 127);
}

TEST(AdapterConvert, ButtonsMapAndHeldAtRestAreMasked) {
  unsetenv("QUORL_PLATFORM_QUIET");
  Fixture f;
  f.ch[0] = rest();
  f.ch[0].buttons1 = 0x01;  // A held while plugged in
  std::string log = f.run();
  EXPECT_NE(log.find("jx: tc adapter: ch0 has buttons held at rest (b1=01 b2=00); masking them\n"), std::string::npos);
  EXPECT_EQ(f.out[0].button, 0);
  const struct {
    std::uint8_t b1, b2;
    std::uint16_t want;
  } cases[] = {{0x01, 0, 0},
               {0x03, 0, PAD_BUTTON_B},
               {0xFE, 0, PAD_BUTTON_B | PAD_BUTTON_X | PAD_BUTTON_Y | 0x000F},
               {0, 0x0F, PAD_BUTTON_START | PAD_TRIGGER_Z | PAD_TRIGGER_R | PAD_TRIGGER_L},
               {0, 0xF0, 0}};
  for (const auto& c : cases) {
    f.ch[0].buttons1 = c.b1;
    f.ch[0].buttons2 = c.b2;
    f.run();
    EXPECT_EQ(f.out[0].button, c.want);
  }
  // Recalibrated with A up: A reads again.
  f.ch[0].buttons1 = 0;
  f.ch[0].buttons2 = 0;
  f.run(true);
  f.ch[0].buttons1 = 0x01;
  f.run();
  EXPECT_EQ(f.out[0].button, PAD_BUTTON_A);
}

TEST(AdapterConvert, UnplugLosesCalibrationAndKeepsOtherFields) {
  Fixture f;
  f.ch[0] = rest();
  f.run();
  f.ch[0] = kEmpty;
  f.run();
  EXPECT_FALSE(f.cal[0].calibrated);
  f.ch[0] = {0x10, 0, 0, 100, 100, 100, 100, 0, 0};
  f.reset();
  f.out[0].reserved = 7;
  f.out[0].extButton = 0x2000;
  f.out[0].analogA = 9;
  convert(f.cal, f.ch, f.out, false);
  EXPECT_EQ(f.cal[0].stick_x, 100);
  EXPECT_EQ(f.out[0].stickX, 0);
  EXPECT_EQ(f.out[0].analogA, 0);
  EXPECT_EQ(f.out[0].reserved, 7);
  EXPECT_EQ(f.out[0].extButton, 0x2000u);
}

}  // namespace
}  // namespace quorl_platform::adapter
