#include "quorl_platform/src/bindings.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <memory>

namespace quorl_platform::bindings {
namespace {

using pad_read::GamepadSlot;

TEST(Bindings, StickModifierPercentAndRumble) {
  const struct {
    const char* text;
    std::optional<int> percent;
    std::optional<bool> rumble;
    int accepted;
  } cases[] = {{"stick_modifier_percent 5", 10, {}, 1},
               {"stick_modifier_percent 150", 100, {}, 1},
               {"stick_modifier_percent -3", 10, {}, 1},
               {"stick_modifier_percent x", {}, {}, 0},
               {"stick_modifier_percent=5", {}, {}, 0},
               {"rumble 0", {}, false, 0},
               {"rumble off", {}, true, 0},
               {"  rumble \t 0  \r", {}, false, 0}};
  for (const auto& c : cases) {
    Bindings b = parse(c.text);
    EXPECT_EQ(b.stick_percent, c.percent) << c.text;
    EXPECT_EQ(b.rumble, c.rumble) << c.text;
    EXPECT_EQ(b.accepted, c.accepted) << c.text;
  }
  EXPECT_EQ(stick_mod_magnitude(10), 13);
  EXPECT_EQ(stick_mod_magnitude(50), 64);
  EXPECT_EQ(stick_mod_magnitude(100), 127);
}

TEST(Bindings, KeysWithPortsAndSlots) {
  Bindings b = parse(
      "pad0_A 4096\n"
      "pad4_A 4096\n"
      "pad0_Nope 1\n"
      "pad+1_B 8192\n"
      "pad1_X 65536\n"
      "pad1_Y -1\n"
      "pad1_Z +\n"
      "tc3_L 64\n"
      "hid2_A -1\n"
      "hid2_invert 19\n"
      "ds4_0_A 1\n"
      "ds40_A 16\n"
      "tvpro0_A 16\n"
      "pad0_a 4096\n"
      "pad0_A 4096 extra\n");
  ASSERT_TRUE(b.ports[0].pad);
  EXPECT_EQ((*b.ports[0].pad)[kA], 4096u);
  ASSERT_TRUE(b.ports[1].pad);
  EXPECT_EQ((*b.ports[1].pad)[kB], 8192u);
  EXPECT_EQ((*b.ports[1].pad)[kX], 0u);
  ASSERT_TRUE(b.tc[3]);
  EXPECT_EQ((*b.tc[3])[kL], 64u);
  ASSERT_TRUE(b.ports[2].hid);
  EXPECT_EQ((*b.ports[2].hid)[kA], 0xFFFFFFFFu);
  EXPECT_EQ(b.ports[2].hid_invert, 3);
  ASSERT_TRUE(b.ports[0].ds4);
  EXPECT_EQ((*b.ports[0].ds4)[kA], 0x4000u);
  EXPECT_EQ((*b.ports[0].tvpro)[kA], 0x1000u);
  EXPECT_EQ(b.accepted, 7);
  EXPECT_FALSE(b.keyboard);
}

TEST(Bindings, Ds4AndTvproConversion) {
  const struct {
    std::uint16_t v, ds4, tvpro;
  } cases[] = {{0x000F, 0x000F, 0x000F}, {0x0010, 0x4000, 0x1000}, {0x0020, 0x1000, 0x2000}, {0x0040, 0x2000, 0x4000},
               {0x0080, 0x8000, 0x8000}, {0x0F00, 0x0F00, 0x0F00}, {0x1000, 0x0020, 0x0020}, {0x2000, 0x0010, 0x0010},
               {0x4000, 0x0040, 0x0040}, {0x8000, 0x0080, 0x0080}};
  for (const auto& c : cases) {
    EXPECT_EQ(convert_ds4(c.v), c.ds4) << c.v;
    EXPECT_EQ(convert_tvpro(c.v), c.tvpro) << c.v;
  }
}

TEST(Bindings, KeyCodes) {
  const struct {
    std::int64_t vk;
    int code;
  } cases[] = {{'A', 19},   {'Z', 44},   {'0', 5},    {'9', 14},  {0x60, 84}, {0x69, 93},
               {0x70, 159}, {0x78, 167}, {0x7B, 170}, {0x10, 60}, {0xA1, 61}, {0x20, 62},
               {0xDE, 47},  {0xC0, 0},   {0x7C, -1},  {0x07, -1}, {-5, -1}};
  for (const auto& c : cases) EXPECT_EQ(key_code(c.vk), c.code) << c.vk;
}

TEST(Bindings, KeyboardBindingsWithAndWithoutBoxMode) {
  Bindings plain = parse("key_A 32\nkey_SRight 68\nkey_L 81\nkey_LAnalog 90\nkey_B 124\n");
  ASSERT_TRUE(plain.keyboard);
  EXPECT_FALSE(plain.keyboard->box);
  using B = std::vector<std::pair<std::uint8_t, std::uint16_t>>;
  using A = std::vector<std::pair<std::uint8_t, std::uint8_t>>;
  EXPECT_EQ(plain.keyboard->map.buttons, (B{{62, PAD_BUTTON_A}, {35, PAD_TRIGGER_L}}));
  EXPECT_EQ(plain.keyboard->map.analog, (A{{35, 8}, {22, 0}, {44, 8}}));

  Bindings boxed = parse("key_SRight 68\nkey_ModX 16\n");
  ASSERT_TRUE(boxed.keyboard);
  EXPECT_TRUE(boxed.keyboard->box);
  EXPECT_TRUE(boxed.keyboard->map.analog.empty()) << "directions pass through the resolver";
  EXPECT_EQ(boxed.keyboard->box_keys[kSRight - kCUp], 22);
}

struct Rig {
  std::unique_ptr<pad_read::Reader> reader;
  PADStatus out[4];
  struct Pads : pad_read::GamepadSource {
    pad_read::Slots slots;
    void poll(pad_read::Slots& s) override { s = slots; }
    void rumble(int, bool) override {}
  } * pads;
  explicit Rig(const char* text) {
    setenv("QUORL_PLATFORM_QUIET", "1", 1);
    unsetenv("QUORL_INPUT");
    pad_read::Devices d;
    auto p = std::make_unique<Pads>();
    pads = p.get();
    d.gamepads = std::move(p);
    reader = pad_read::Reader::open(std::move(d));
    unsetenv("QUORL_PLATFORM_QUIET");
    install(parse(text), *reader);
  }
  void poll() { reader->poll(out); }
};

TEST(Bindings, DeviceBindingsOnAGamePad) {
  Rig rig("pad0_A 4096\npad0_LAnalog 8192\npad0_Z 1024\n");
  GamepadSlot s;
  s.buttons = 1u << pad_read::kSouth;
  rig.pads->slots[0] = s;
  rig.poll();
  EXPECT_EQ(rig.out[0].button, PAD_BUTTON_A);
  EXPECT_EQ(rig.out[0].triggerLeft, 0);
  s.buttons = 1u << pad_read::kEast;  // LAnalog bound to a digital button
  rig.pads->slots[0] = s;
  rig.poll();
  EXPECT_EQ(rig.out[0].triggerLeft, 80);
  EXPECT_EQ(rig.out[0].button, 0) << "east is bound to nothing but the trigger";
  // The left trigger as a button: 201 of 255 presses, 200 does not.
  const struct {
    std::int16_t raw;
    bool z;
  } triggers[] = {{25829, true}, {25700, false}};  // 25829 * 255 / 32767 = 201; 25700 -> 200
  for (const auto& t : triggers) {
    s.buttons = 0;
    s.trigger_left = t.raw;
    rig.pads->slots[0] = s;
    rig.poll();
    EXPECT_EQ((rig.out[0].button & PAD_TRIGGER_Z) != 0, t.z) << t.raw;
  }
  // Port 2 has no table: the default mapping stands.
  rig.pads->slots[1] = GamepadSlot{};
  rig.pads->slots[1]->buttons = 1u << pad_read::kEast;
  rig.poll();
  EXPECT_EQ(rig.out[1].button, PAD_BUTTON_B);
}

TEST(Bindings, StickDirectionsAndTheModifier) {
  Rig rig("pad0_SUp 1\npad0_SLeft 4\npad0_StickMod 256\npad0_CDown 2\nstick_modifier_percent 10\n");
  GamepadSlot s;
  s.buttons = (1u << pad_read::kDpadUp) | (1u << pad_read::kDpadDown);
  rig.pads->slots[0] = s;
  rig.poll();
  EXPECT_EQ(rig.out[0].stickY, 127);
  EXPECT_EQ(rig.out[0].substickY, -127);
  s.buttons |= (1u << pad_read::kLeftShoulder) | (1u << pad_read::kDpadLeft);
  rig.pads->slots[0] = s;
  rig.poll();
  EXPECT_EQ(rig.out[0].stickY, 13);
  EXPECT_EQ(rig.out[0].stickX, -13);
}

TEST(Bindings, AdapterTables) {
  Bindings b = parse("tc0_A 512\ntc0_RAnalog 64\n");
  PADStatus s{};
  s.button = PAD_BUTTON_B | 0x8000;
  s.triggerLeft = 150;
  Apply in;
  in.raw = s.button;
  in.left = s.triggerLeft;
  in.right = 0;
  apply_table(*b.tc[0], in, s);
  EXPECT_EQ(s.button, PAD_BUTTON_A | 0x8000);
  EXPECT_EQ(s.triggerRight, 150) << "RAnalog follows the left trigger";
  EXPECT_EQ(s.triggerLeft, 0);
}

TEST(Bindings, KeyboardBoxLayer) {
  // Arrow keys on the stick, Shift as ModX: box mode.
  Rig rig("key_SRight 39\nkey_SLeft 37\nkey_SUp 38\nkey_ModX 16\nkey_MidShield 87\nkey_A 32\n");
  const std::uint8_t right = 81, left = 80, up = 82, shift = 60, w = 41;
  rig.reader->key_event(right, true);
  rig.poll();
  EXPECT_EQ(rig.out[0].stickX, 80);
  rig.reader->key_event(left, true);
  rig.poll();
  EXPECT_EQ(rig.out[0].stickX, -80) << "the later direction wins";
  rig.reader->key_event(left, false);
  rig.poll();
  EXPECT_EQ(rig.out[0].stickX, 0) << "no reactivation";
  rig.reader->key_event(up, true);
  rig.reader->key_event(shift, true);
  rig.reader->key_event(w, true);
  rig.reader->key_event(right, false);
  rig.poll();
  EXPECT_EQ(rig.out[0].stickY, 80);
  EXPECT_EQ(rig.out[0].triggerRight, 94);

  // Without box mode the stick modifier scales the direction keys.
  Rig plain("key_SRight 39\nkey_StickMod 16\n");
  plain.reader->key_event(right, true);
  plain.poll();
  EXPECT_EQ(plain.out[0].stickX, 127);
  plain.reader->key_event(shift, true);
  plain.poll();
  EXPECT_EQ(plain.out[0].stickX, 64);
}

TEST(Bindings, DefaultKeyboardMap) {
  pad_read::KeyboardMap map = default_keyboard_map();
  EXPECT_EQ(map.buttons.size(), 12u);
  EXPECT_EQ(map.analog.size(), 10u);
  EXPECT_EQ(map.buttons[0], (std::pair<std::uint8_t, std::uint16_t>{62, PAD_BUTTON_A}));
  EXPECT_EQ(map.analog[8], (std::pair<std::uint8_t, std::uint8_t>{35, 8}));  // Q: full left trigger
}

TEST(Bindings, RumbleSettingUnlessTheVariableIsSet) {
  unsetenv("QUORL_RUMBLE");
  Rig off("rumble 0\n");
  EXPECT_FALSE(off.reader->rumble_enabled());
  setenv("QUORL_RUMBLE", "1", 1);
  Rig kept("rumble 0\n");
  EXPECT_TRUE(kept.reader->rumble_enabled());
  unsetenv("QUORL_RUMBLE");
}

}  // namespace
}  // namespace quorl_platform::bindings
