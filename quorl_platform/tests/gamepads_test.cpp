#include "quorl_platform/src/gamepads.hpp"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "tests/support/capture_stderr.hpp"

namespace quorl_platform::gamepads {
namespace {

// Motor values each virtual pad received, by the pad's number.
std::vector<std::pair<Uint16, Uint16>> rumbles[8];

int record_rumble(void* userdata, Uint16 low, Uint16 high) {
  rumbles[reinterpret_cast<std::intptr_t>(userdata)].emplace_back(low, high);
  return 0;
}

// A virtual game controller that SDL reports like a real one.
struct VirtualPad {
  int device = -1;
  SDL_Joystick* joy = nullptr;
  explicit VirtualPad(int number, const char* name) {
    SDL_VirtualJoystickDesc desc{};
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    desc.naxes = SDL_CONTROLLER_AXIS_MAX;
    desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
    desc.name = name;
    desc.userdata = reinterpret_cast<void*>(static_cast<std::intptr_t>(number));
    desc.Rumble = &record_rumble;
    rumbles[number].clear();
    device = SDL_JoystickAttachVirtualEx(&desc);
    EXPECT_GE(device, 0) << SDL_GetError();
    joy = SDL_JoystickOpen(device);
    EXPECT_NE(joy, nullptr) << SDL_GetError();
  }
  ~VirtualPad() { unplug(); }
  void unplug() {
    if (joy == nullptr) return;
    SDL_JoystickID id = SDL_JoystickInstanceID(joy);
    SDL_JoystickClose(joy);
    joy = nullptr;
    for (int i = 0; i < SDL_NumJoysticks(); ++i) {
      if (SDL_JoystickGetDeviceInstanceID(i) == id) SDL_JoystickDetachVirtual(i);
    }
  }
  void button(SDL_GameControllerButton b, bool down) { SDL_JoystickSetVirtualButton(joy, b, down ? 1 : 0); }
  void axis(SDL_GameControllerAxis a, Sint16 v) { SDL_JoystickSetVirtualAxis(joy, a, v); }
};

class Gamepads : public testing::Test {
 protected:
  void SetUp() override {
    setenv("SDL_JOYSTICK_HIDAPI", "0", 1);
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    unsetenv("QUORL_PLATFORM_QUIET");
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
  }
  void TearDown() override { SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER); }

  static pad_read::Slots poll(GamepadContext& ctx) {
    SDL_JoystickUpdate();
    pad_read::Slots slots;
    ctx.poll(slots);
    return slots;
  }
};

TEST_F(Gamepads, PadsTakePortsAndKeepThemAcrossHotPlug) {
  VirtualPad first(0, "first pad");
  VirtualPad second(1, "second pad");
  std::unique_ptr<GamepadContext> ctx;
  std::string log = quorl::test::capture_stderr([&] { ctx = std::make_unique<GamepadContext>(); });
  EXPECT_EQ(log,
            "jx: input: gamepad \"first pad\" (generic) -> port 1\n"
            "jx: input: gamepad \"second pad\" (generic) -> port 2\n");
  std::int32_t first_id = ctx->assigned(0);
  std::int32_t second_id = ctx->assigned(1);

  first.unplug();
  log = quorl::test::capture_stderr([&] { poll(*ctx); });
  EXPECT_EQ(log, fmt::format("jx: input: gamepad {} disconnected\n", first_id));
  EXPECT_EQ(ctx->assigned(0), -1);
  EXPECT_EQ(ctx->assigned(1), second_id);

  VirtualPad third(2, "third pad");
  VirtualPad fourth(3, "fourth pad");
  VirtualPad fifth(4, "fifth pad");
  VirtualPad sixth(5, "sixth pad");
  log = quorl::test::capture_stderr([&] { poll(*ctx); });
  EXPECT_EQ(log,
            "jx: input: gamepad \"third pad\" (generic) -> port 1\n"
            "jx: input: gamepad \"fourth pad\" (generic) -> port 3\n"
            "jx: input: gamepad \"fifth pad\" (generic) -> port 4\n")
      << "the sixth pad gets no port and no line";
  EXPECT_EQ(ctx->assigned(1), second_id);
}

TEST_F(Gamepads, ButtonsAxesAndTriggersArrive) {
  VirtualPad pad(0, "pad");
  GamepadContext ctx([](std::uint16_t, std::uint16_t, const std::string&) { return std::uint8_t{kXinput}; });
  pad_read::Slots slots = poll(ctx);
  ASSERT_TRUE(slots[0]);
  EXPECT_FALSE(slots[1]);
  EXPECT_EQ(slots[0]->left_x, 0);
  EXPECT_EQ(slots[0]->right_y, 0);
  EXPECT_EQ(slots[0]->family, kXinput);
  EXPECT_EQ(slots[0]->kind, 0) << "an xinput pad is never of the raw kind";

  pad.button(SDL_CONTROLLER_BUTTON_A, true);
  pad.button(SDL_CONTROLLER_BUTTON_DPAD_LEFT, true);
  pad.button(SDL_CONTROLLER_BUTTON_BACK, true);
  pad.axis(SDL_CONTROLLER_AXIS_LEFTX, -32768);
  pad.axis(SDL_CONTROLLER_AXIS_LEFTY, -32768);  // pushed up
  pad.axis(SDL_CONTROLLER_AXIS_RIGHTY, 32767);
  // A virtual trigger's raw range -32768..32767 is SDL's 0..32767: raw 1 reads 16384.
  pad.axis(SDL_CONTROLLER_AXIS_TRIGGERLEFT, 1);
  pad.axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767);
  slots = poll(ctx);
  ASSERT_TRUE(slots[0]);
  const pad_read::GamepadSlot& s = *slots[0];
  EXPECT_EQ(s.buttons, (1u << pad_read::kSouth) | (1u << pad_read::kDpadLeft) | (1u << pad_read::kBack) |
                           (1u << pad_read::kLeftTrigger2) | (1u << pad_read::kRightTrigger2));
  EXPECT_EQ(s.left_x, -32767);
  EXPECT_EQ(s.left_y, -32767) << "up is negative: Y grows downwards";
  EXPECT_EQ(s.right_y, 32767);
  EXPECT_EQ(s.trigger_left, 16384);
  EXPECT_EQ(s.trigger_right, 32767);
  EXPECT_TRUE(s.can_rumble);
}

TEST_F(Gamepads, RumbleReachesThePadOnce) {
  VirtualPad pad(6, "rumbly");
  GamepadContext ctx;
  poll(ctx);
  EXPECT_FALSE(ctx.set_rumble(0, false)) << "no effect to stop";
  EXPECT_TRUE(ctx.set_rumble(0, true));
  EXPECT_TRUE(ctx.set_rumble(0, true));
  EXPECT_FALSE(ctx.set_rumble(1, true)) << "no pad on port 2";
  EXPECT_FALSE(ctx.set_rumble(4, true));
  ASSERT_EQ(rumbles[6].size(), 1u);
  EXPECT_EQ(rumbles[6][0], (std::pair<Uint16, Uint16>{kStrongMotor, kWeakMotor}));
  EXPECT_TRUE(ctx.set_rumble(0, false));
  ASSERT_EQ(rumbles[6].size(), 2u);
  EXPECT_EQ(rumbles[6][1], (std::pair<Uint16, Uint16>{0, 0}));
}

TEST_F(Gamepads, ThroughThePadReader) {
  VirtualPad pad(7, "reader pad");
  setenv("QUORL_PLATFORM_QUIET", "1", 1);
  unsetenv("QUORL_INPUT");
  pad_read::Devices devices;
  devices.gamepads = std::make_unique<GamepadContext>();
  auto reader = pad_read::Reader::open(std::move(devices));
  unsetenv("QUORL_PLATFORM_QUIET");
  pad.button(SDL_CONTROLLER_BUTTON_Y, true);
  pad.axis(SDL_CONTROLLER_AXIS_LEFTY, -32768);
  SDL_JoystickUpdate();
  PADStatus out[4];
  EXPECT_EQ(reader->poll(out), 0x80000000u) << "port 1 can rumble";
  EXPECT_EQ(out[0].button, PAD_BUTTON_Y);
  EXPECT_EQ(out[0].stickY, 127);
  EXPECT_EQ(out[1].err, PAD_ERR_NO_CONTROLLER);
  EXPECT_EQ(reader->source(0), pad_read::PadSource::Gamepad);
  setenv("QUORL_PLATFORM_QUIET", "1", 1);
  reader->rumble(0, 1, false);
  unsetenv("QUORL_PLATFORM_QUIET");
  ASSERT_EQ(rumbles[7].size(), 1u);
  EXPECT_EQ(rumbles[7][0].first, kStrongMotor);
}

}  // namespace
}  // namespace quorl_platform::gamepads
