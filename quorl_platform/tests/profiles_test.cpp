#include "quorl_platform/src/profiles.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>

#include "tests/support/temp_dir.hpp"

namespace quorl_platform::profiles {
namespace {

using pad_read::GamepadSlot;

TEST(Profiles, FamilyDetection) {
  const struct {
    std::optional<std::uint16_t> vendor, product;
    const char* name;
    std::uint8_t want;
  } cases[] = {{0x045E, 0x02EA, "Xbox Wireless", 1},
               {0x045E, {}, "PHOB pad", 5},
               {{}, {}, "My HitBox thing", 6},
               {{}, {}, "GP2040 pad", 6},
               {0x054C, 0x09CC, "Wireless Controller", 3},
               {0x054C, 0x0CE6, "Wireless Controller", 4},
               {0x054C, {}, "Wireless Controller", 0},
               {{}, {}, "Pro Controller", 2},
               {{}, {}, "DualSense", 4},
               {{}, {}, "PS4 pad", 3},
               {{}, {}, "XInput pad", 1},
               {{}, {}, "something", 0}};
  for (const auto& c : cases) EXPECT_EQ(detect_family(c.vendor, c.product, c.name), c.want) << c.name;
}

TEST(Profiles, SocdNames) {
  const struct {
    const char* name;
    std::optional<std::uint8_t> mode;
  } cases[] = {{"none", 0},
               {" Neutral ", 0},
               {"last", 1},
               {"2IP", 1},
               {"2ip-no-reactivation", 2},
               {"2ip_noreact", 2},
               {"last_no_reactivation", 2},
               {"first", 3},
               {"First-Wins", 3},
               {"middle", {}}};
  for (const auto& c : cases) EXPECT_EQ(socd_mode(c.name), c.mode) << c.name;
}

TEST(Profiles, ControlsFileErrorsAndOrder) {
  Config config;
  parse_controls(
      "# controls\n"
      "[profile mine] ; a comment\n"
      "match = xinput\n"
      "stick_deadzone = 0.2\n"
      "remap = c:a, foo:b, z:x\n"
      "trigger_threshold = 1.5\n"
      "trigger_threshold = 0\n"
      "[port 5]\n"
      "profile = mine\n"
      "[weird]\n"
      "novalue\n"
      "[port 2]\n"
      "profile = ghost\n"
      "colour = red\n"
      "[profile empty]\n"
      "match_name =\n",
      config);
  EXPECT_EQ(config.errors,
            (std::vector<std::string>{"line 5: bad value for 'remap'", "line 6: bad value for 'trigger_threshold'",
                                      "line 8: port must be 1..4", "line 9: key outside a section",
                                      "line 10: unknown section", "line 11: expected key = value",
                                      "line 14: unknown port key", "port profile 'ghost' is not defined"}));
  ASSERT_EQ(config.profiles.size(), 8u);
  const Profile& mine = config.profiles[0];
  EXPECT_EQ(mine.name, "mine");
  EXPECT_EQ(mine.match, 1);
  EXPECT_FLOAT_EQ(mine.stick_deadzone, 0.2f);
  EXPECT_EQ(mine.trigger_threshold, 0.0f);
  ASSERT_EQ(mine.remap.size(), 1u) << "c:a kept, the rest of the line dropped";
  EXPECT_EQ(mine.remap[0].button, pad_read::kC);
  EXPECT_EQ(mine.remap[0].mask, PAD_BUTTON_A);
  EXPECT_EQ(config.profiles[1].match_name, "");
  EXPECT_EQ(config.profiles[2].name, "xinput");

  // The file's profile with match xinput comes before the built-in one.
  GamepadSlot xpad;
  xpad.family = 1;
  EXPECT_EQ(choose(config, 0, xpad, "pad")->name, "mine");
  // The empty match_name matches every pad.
  GamepadSlot other;
  EXPECT_EQ(choose(config, 0, other, "anything")->name, "empty");
  // An undefined port profile means no profile at all.
  EXPECT_EQ(choose(config, 1, xpad, "pad"), nullptr);
}

TEST(Profiles, LoadingFromOptions) {
  unsetenv("QUORL_CONTROLLERS");
  EXPECT_FALSE(load({"play"}).config);
  Loaded d = load({"--controllers", "default"});
  ASSERT_TRUE(d.config);
  EXPECT_EQ(d.config->profiles.size(), 6u);
  GamepadSlot ds5;
  ds5.family = 4;
  EXPECT_FLOAT_EQ(choose(*d.config, 0, ds5, "DualSense")->stick_deadzone, 0.06f);

  Loaded boxed = load({"--pad-profile", "1=box"});
  ASSERT_TRUE(boxed.config);
  EXPECT_EQ(choose(*boxed.config, 0, ds5, "")->name, "box");

  const struct {
    std::vector<std::string> args;
    const char* error;
  } failures[] = {{{"--pad-profile", "5=box"}, "port must be 1..4"},
                  {{"--pad-profile", "1box"}, "expected <port>=<profile>"},
                  {{"--pad-profile", "1=nope"}, "no profile 'nope'"},
                  {{"--socd", "middle"}, "unknown SOCD mode 'middle'"}};
  for (const auto& f : failures) {
    Loaded l = load(f.args);
    EXPECT_FALSE(l.config);
    EXPECT_EQ(l.error, f.error);
  }
  Loaded first = load({"--socd", "first"});
  ASSERT_TRUE(first.config);
  EXPECT_EQ(first.config->socd_override, 3);

  quorl::test::TempDir dir;
  std::string missing = (dir.path / "none.ini").string();
  Loaded l = load({"--controllers", missing});
  EXPECT_EQ(l.error, missing + ": No such file or directory");
  std::string path = (dir.path / "c.ini").string();
  std::ofstream(path) << "[profile p]\nmode = box\n[port 3]\nprofile = p\n";
  setenv("QUORL_CONTROLLERS", path.c_str(), 1);
  Loaded file = load({});
  unsetenv("QUORL_CONTROLLERS");
  ASSERT_TRUE(file.config);
  EXPECT_EQ(file.config->ports[2], "p");
  EXPECT_EQ(file.config->profiles.size(), 7u);
}

TEST(Profiles, PadModeSticksAndTriggers) {
  Profile p;
  p.stick_deadzone = 0.1f;
  p.cstick_deadzone = 0.0f;
  GamepadSlot slot;
  slot.left_x = 32767;
  slot.left_y = -32767;  // up
  slot.right_x = 3000;
  slot.trigger_left = 32767;
  slot.trigger_right = 16384;
  slot.buttons = (1u << pad_read::kSouth) | (1u << pad_read::kDpadLeft) | (1u << pad_read::kLeftShoulder);
  box::State state{};
  PADStatus s{};
  s.extButton = 0x2000;
  apply_profile(p, 2, slot, state, s);
  EXPECT_EQ(s.stickX, 90);  // (1 - 0.1) / 0.9 at 45 degrees: 127 / sqrt 2
  EXPECT_EQ(s.stickY, 90);
  EXPECT_EQ(s.substickX, 12);
  EXPECT_EQ(s.button, PAD_BUTTON_A | PAD_BUTTON_LEFT | PAD_TRIGGER_L);
  EXPECT_EQ(s.triggerLeft, 255);
  EXPECT_EQ(s.triggerRight, 128);
  EXPECT_EQ(s.extButton, 0x2000u);
  // Inside the dead zone the stick rests.
  slot.left_x = 3000;
  slot.left_y = 0;
  apply_profile(p, 2, slot, state, s);
  EXPECT_EQ(s.stickX, 0);
  // A threshold of 0 never presses L from the trigger.
  p.trigger_threshold = 0.0f;
  slot.buttons = 0;
  apply_profile(p, 2, slot, state, s);
  EXPECT_EQ(s.button, 0);
  EXPECT_EQ(s.triggerLeft, 255);
}

TEST(Profiles, BoxModeThroughTheResolver) {
  Profile p = builtin_profiles()[5];
  ASSERT_EQ(p.name, "box");
  GamepadSlot slot;
  slot.left_x = 32767;  // ignored in box mode
  slot.buttons = (1u << pad_read::kDpadRight) | (1u << pad_read::kLeftShoulder) | (1u << pad_read::kDpadUp);
  box::State state{};
  PADStatus s{};
  apply_profile(p, 2, slot, state, s);
  EXPECT_EQ(s.stickX, 59);
  EXPECT_EQ(s.stickY, 25);
  EXPECT_EQ(s.button, 0);
  // With the SOCD override first-wins, left then left+right stays left.
  box::State st2{};
  slot.buttons = 1u << pad_read::kDpadLeft;
  apply_profile(p, 3, slot, st2, s);
  slot.buttons |= 1u << pad_read::kDpadRight;
  apply_profile(p, 3, slot, st2, s);
  EXPECT_EQ(s.stickX, -80);
}

TEST(Profiles, InstalledInThePadReader) {
  setenv("QUORL_PLATFORM_QUIET", "1", 1);
  unsetenv("QUORL_INPUT");
  struct Pads : pad_read::GamepadSource {
    pad_read::Slots slots;
    void poll(pad_read::Slots& s) override { s = slots; }
    void rumble(int, bool) override {}
  };
  auto pads = std::make_unique<Pads>();
  Pads* raw = pads.get();
  pad_read::Devices d;
  d.gamepads = std::move(pads);
  auto reader = pad_read::Reader::open(std::move(d));
  unsetenv("QUORL_PLATFORM_QUIET");
  Loaded l = load({"--pad-profile", "2=box"});
  ASSERT_TRUE(l.config);
  install(std::move(*l.config), *reader);
  GamepadSlot s;
  s.buttons = 1u << pad_read::kDpadUp;
  raw->slots[0] = s;  // no profile: the default mapping's D-pad
  raw->slots[1] = s;  // box: the stick
  PADStatus out[4];
  reader->poll(out);
  EXPECT_EQ(out[0].button, PAD_BUTTON_UP);
  EXPECT_EQ(out[1].button, 0);
  EXPECT_EQ(out[1].stickY, 80);
}

}  // namespace
}  // namespace quorl_platform::profiles
