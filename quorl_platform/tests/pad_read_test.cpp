#include "quorl_platform/src/pad_read.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "tests/support/capture_stderr.hpp"

namespace quorl_platform::pad_read {
namespace {

struct FakeGamepads : GamepadSource {
  Slots slots;
  std::vector<std::string>* trace = nullptr;
  std::vector<std::pair<int, bool>> rumbles;
  void poll(Slots& out) override {
    if (trace) trace->push_back("gamepads");
    out = slots;
  }
  void rumble(int port, bool on) override { rumbles.emplace_back(port, on); }
};

struct FakeAdapter : AdapterSource {
  std::array<std::optional<PADStatus>, 4> samples;
  bool is_suspended = false;
  bool open = true;
  int recalibrations = 0;
  bool foreground = true;
  bool running = true;
  std::vector<std::string>* trace = nullptr;
  std::vector<std::pair<int, bool>> rumbles;
  bool suspended() const override { return is_suspended; }
  bool device_open() const override { return open; }
  void request_recalibrate() override { ++recalibrations; }
  void read(PADStatus* out) override {
    if (trace) trace->push_back("adapter");
    if (is_suspended) return;  // a suspended reader hands out no report
    for (int p = 0; p < 4; ++p) {
      if (samples[p]) out[p] = *samples[p];
    }
  }
  void rumble(int port, bool on) override { rumbles.emplace_back(port, on); }
  void set_foreground(bool on) override { foreground = on; }
  void resume() override { running = true; }
  void suspend() override { running = false; }
};

// A script holding `button` on the ports of `mask`.
std::unique_ptr<script::PadScript> holding(std::uint8_t mask, std::uint16_t button) {
  return std::make_unique<script::PadScript>(script::PadScript::parse(fmt::format("10 {:x}\n", button), mask));
}

PADStatus connected_with(std::uint16_t button, std::int8_t sx = 0) {
  PADStatus s{};
  s.button = button;
  s.stickX = sx;
  return s;
}

GamepadSlot pad(std::uint32_t buttons = 0) {
  GamepadSlot s;
  s.buttons = buttons;
  return s;
}

struct Rig {
  FakeGamepads* gamepads = nullptr;
  std::shared_ptr<FakeAdapter> adapter;
  std::unique_ptr<Reader> reader;
  PADStatus out[4];
  explicit Rig(bool with_adapter = true, const char* input = nullptr) {
    if (input) {
      setenv("QUORL_INPUT", input, 1);
    } else {
      unsetenv("QUORL_INPUT");
    }
    auto g = std::make_unique<FakeGamepads>();
    gamepads = g.get();
    Devices d;
    d.gamepads = std::move(g);
    if (with_adapter) {
      adapter = std::make_shared<FakeAdapter>();
      d.adapter = adapter;
    }
    setenv("QUORL_PLATFORM_QUIET", "1", 1);
    reader = Reader::open(std::move(d));
    unsetenv("QUORL_PLATFORM_QUIET");
    unsetenv("QUORL_INPUT");
  }
  std::uint32_t poll() { return reader->poll(out); }
  std::string poll_log() {
    return quorl::test::capture_stderr([&] { poll(); });
  }
};

// Each source and layer present or not, and what ports 1 and 2 read.
struct MergeCase {
  const char* what;
  bool pad1, keys2, bindings, box, profiles, adapter1, suspended, script2;
  const char* input;
  std::uint16_t want_button1;
  PadSource want_source1;
  std::uint16_t want_button2;
  PadSource want_source2;
};

TEST(PadReader, MergeOrder) {
  constexpr std::uint16_t A = PAD_BUTTON_A, B = PAD_BUTTON_B, Z = PAD_TRIGGER_Z, X = PAD_BUTTON_X, Y = PAD_BUTTON_Y,
                          S = PAD_BUTTON_START, D = PAD_BUTTON_UP;
  constexpr PadSource None = PadSource::None, Pad = PadSource::Gamepad, Ad = PadSource::Adapter, Idle = PadSource::Idle,
                      Scr = PadSource::Script;
  const MergeCase cases[] = {
      // what            pad1   keys2  bind   box    prof   adap1  susp   scr2   input  b1       s1    b2  s2
      {"nothing", false, false, false, false, false, false, false, false, nullptr, 0, None, 0, None},
      {"game pad", true, false, false, false, false, false, false, false, nullptr, A, Pad, 0, None},
      {"keyboard map", false, true, false, false, false, false, false, false, nullptr, 0, None, B, Pad},
      {"bindings", true, false, true, false, false, false, false, false, nullptr, A | Z, Pad, 0, None},
      {"box layer", true, false, true, true, false, false, false, false, nullptr, A | Z | X, Pad, 0, None},
      {"profiles", true, false, true, true, true, false, false, false, nullptr, A | Z | X | Y, Pad, 0, None},
      {"adapter", true, true, true, true, true, true, false, false, nullptr, S | D, Ad, B, Pad},
      {"suspended", true, true, true, true, true, true, true, false, nullptr, 0, None, 0, None},
      {"no devices", true, true, true, true, true, false, false, false, "none", 0, Idle, 0, None},
      {"script", true, true, false, false, false, true, false, true, nullptr, S | D, Ad, Y, Scr},
      {"script, no devices", true, false, false, false, false, false, false, true, "n", 0, Idle, Y, Scr},
  };
  for (const MergeCase& c : cases) {
    SCOPED_TRACE(c.what);
    Rig rig(true, c.input);
    if (c.pad1) rig.gamepads->slots[0] = pad(1u << kSouth);
    if (c.keys2) rig.reader->set_keyboard_map(1, KeyboardMap{{{40, PAD_BUTTON_B}}, {}});
    rig.reader->key_event(40, true);
    Layers& l = rig.reader->layers();
    if (c.bindings) l.device_bindings = [](int, const GamepadSlot&, PADStatus& s) { s.button |= PAD_TRIGGER_Z; };
    if (c.box) l.keyboard_box = [](const KeySet&, PADStatus& s) { s.button |= PAD_BUTTON_X; };
    if (c.profiles) {
      l.profiles = [](const Slots& slots, PADStatus* s) {
        for (int p = 0; p < 4; ++p) {
          if (slots[p]) s[p].button |= PAD_BUTTON_Y;
        }
      };
    }
    l.adapter_bindings = [](int, PADStatus& s) { s.button |= PAD_BUTTON_UP; };
    if (c.adapter1) rig.adapter->samples[0] = connected_with(PAD_BUTTON_START);
    rig.adapter->is_suspended = c.suspended;
    if (c.script2) rig.reader->set_script(1, holding(0x2, PAD_BUTTON_Y));
    rig.poll();
    EXPECT_EQ(rig.out[0].button, c.want_button1);
    EXPECT_EQ(rig.reader->source(0), c.want_source1);
    EXPECT_EQ(rig.out[1].button, c.want_button2);
    EXPECT_EQ(rig.reader->source(1), c.want_source2);
    EXPECT_EQ(rig.out[0].err, c.want_source1 == None ? PAD_ERR_NO_CONTROLLER : PAD_ERR_NONE);
  }
}

TEST(PadReader, LayersRunInTheirOrder) {
  Rig rig;
  std::vector<std::string> trace;
  rig.gamepads->trace = &trace;
  rig.adapter->trace = &trace;
  rig.gamepads->slots[0] = pad();
  Layers& l = rig.reader->layers();
  l.device_bindings = [&](int, const GamepadSlot&, PADStatus&) { trace.push_back("bindings"); };
  l.keyboard_box = [&](const KeySet&, PADStatus&) { trace.push_back("box"); };
  l.profiles = [&](const Slots&, PADStatus*) { trace.push_back("profiles"); };
  l.adapter_bindings = [&](int, PADStatus&) { trace.push_back("adapter bindings"); };
  rig.adapter->samples[2] = connected_with(0);
  // Script 2 writes after script 1 on the port both drive.
  rig.reader->set_script(2, holding(0x9, PAD_BUTTON_B));
  rig.reader->set_script(1, holding(0x1, PAD_BUTTON_A));
  rig.poll();
  EXPECT_EQ(trace,
            (std::vector<std::string>{"gamepads", "bindings", "box", "profiles", "adapter", "adapter bindings"}));
  EXPECT_EQ(rig.out[0].button, PAD_BUTTON_B);
  EXPECT_EQ(rig.reader->source(0), PadSource::Script);
  EXPECT_EQ(rig.reader->source(2), PadSource::Adapter);
  EXPECT_EQ(rig.reader->source(3), PadSource::Script);
}

TEST(PadReader, InputModeAndOpenLine) {
  const struct {
    const char* value;
    bool no_devices;
  } cases[] = {{nullptr, false},         {"", false},    {"keyboard", true}, {"Keys", true},
               {"keyboard+pads", false}, {"none", true}, {"No", true},       {"pads", false}};
  for (const auto& c : cases) EXPECT_EQ(no_devices_from(c.value), c.no_devices) << (c.value ? c.value : "(unset)");

  unsetenv("QUORL_PLATFORM_QUIET");
  setenv("QUORL_INPUT", "keyboard", 1);
  std::string log = quorl::test::capture_stderr([] { Reader::open({}); });
  EXPECT_EQ(log, "jx: input: no devices: port 1 is a controller at rest\n");
  unsetenv("QUORL_INPUT");
  log = quorl::test::capture_stderr([] { Reader::open({}); });
  EXPECT_EQ(log, "jx: input: every controller; the keyboard is hotkeys only unless bound\n");
}

TEST(PadReader, NoDevicesPortOneRestsWhateverFeedsIt) {
  Rig rig(true, "keyboard");
  rig.gamepads->slots[0] = pad(1u << kSouth);
  rig.reader->set_keyboard_map(0, KeyboardMap{{{4, PAD_BUTTON_B}}, {}});
  rig.reader->key_event(4, true);
  rig.poll();
  PADStatus rest{};
  EXPECT_EQ(std::memcmp(&rig.out[0], &rest, sizeof rest), 0);
  EXPECT_EQ(rig.reader->source(0), PadSource::Idle);
  EXPECT_EQ(rig.adapter.use_count(), 1) << "no-devices mode keeps no adapter";

  auto headless = Reader::headless();
  PADStatus out[4];
  headless->poll(out);
  EXPECT_EQ(headless->source(0), PadSource::Idle);
  EXPECT_EQ(out[1].err, PAD_ERR_NO_CONTROLLER);
}

TEST(PadReader, GamePadSticksAndTriggers) {
  const struct {
    std::int16_t value;
    std::int8_t x, y;
  } sticks[] = {{8000, 0, 0},        {-8000, 0, 0},      {8001, 31, -32}, {-8001, -31, 31},
                {-32768, -127, 127}, {32767, 127, -128}, {0, 0, 0}};
  for (const auto& c : sticks) {
    Rig rig(false);
    GamepadSlot s;
    s.left_x = c.value;
    s.left_y = c.value;
    s.right_x = c.value;
    s.right_y = c.value;
    rig.gamepads->slots[2] = s;
    rig.poll();
    EXPECT_EQ(rig.out[2].stickX, c.x) << c.value;
    EXPECT_EQ(rig.out[2].stickY, c.y) << c.value;
    EXPECT_EQ(rig.out[2].substickX, c.x) << c.value;
    EXPECT_EQ(rig.out[2].substickY, c.y) << c.value;
  }
  const struct {
    std::int16_t raw;
    std::uint8_t analog;
    bool pressed;
  } triggers[] = {{31150, 243, false}, {31151, 180, true}, {32767, 180, true}, {-5, 0, false}, {1000, 7, false}};
  for (const auto& c : triggers) {
    Rig rig(false);
    GamepadSlot s;
    s.trigger_left = c.raw;
    s.trigger_right = c.raw;
    rig.gamepads->slots[0] = s;
    rig.poll();
    EXPECT_EQ(rig.out[0].triggerLeft, c.analog) << c.raw;
    EXPECT_EQ(rig.out[0].triggerRight, c.analog) << c.raw;
    EXPECT_EQ((rig.out[0].button & (PAD_TRIGGER_L | PAD_TRIGGER_R)) != 0, c.pressed) << c.raw;
  }
}

TEST(PadReader, GamePadButtonsAndHostButtons) {
  Rig rig(false);
  std::uint32_t all = (1u << kPadButtonCount) - 1;
  rig.gamepads->slots[1] = pad(all);
  rig.poll();
  EXPECT_EQ(rig.out[1].button,
            PAD_BUTTON_A | PAD_BUTTON_B | PAD_BUTTON_X | PAD_BUTTON_Y | PAD_BUTTON_START | PAD_TRIGGER_Z | 0x000F);
  EXPECT_EQ(rig.out[1].extButton, 0x06006000u);
  // A key that sets L reads 180 on the trigger.
  rig.reader->set_keyboard_map(1, KeyboardMap{{{9, PAD_TRIGGER_L}}, {}});
  rig.gamepads->slots[1] = pad();
  rig.reader->key_event(9, true);
  rig.poll();
  EXPECT_EQ(rig.out[1].button, PAD_TRIGGER_L);
  EXPECT_EQ(rig.out[1].triggerLeft, 180);
}

TEST(PadReader, KeyboardOnlyPort) {
  Rig rig(false);
  KeyboardMap map;
  map.analog = {{10, 0}, {11, 1}, {12, 2}, {13, 7}, {14, 8}, {15, 8}};
  rig.reader->set_keyboard_map(3, map);
  rig.poll();
  EXPECT_EQ(rig.out[3].err, PAD_ERR_NONE) << "connected with no key held";
  EXPECT_EQ(rig.reader->source(3), PadSource::Gamepad);
  for (std::uint8_t k : {10, 11, 12, 13, 14, 15}) rig.reader->key_event(k, true);
  rig.poll();
  EXPECT_EQ(rig.out[3].stickX, 0) << "opposite keys cancel";
  EXPECT_EQ(rig.out[3].stickY, 127);
  EXPECT_EQ(rig.out[3].substickY, -127);
  EXPECT_EQ(rig.out[3].triggerLeft, 255);
  rig.reader->key_event(10, false);
  rig.poll();
  EXPECT_EQ(rig.out[3].stickX, -127);
  // Unfocused: no keys.
  rig.reader->set_focus(false);
  rig.poll();
  EXPECT_EQ(rig.out[3].stickX, 0);
  EXPECT_EQ(rig.out[3].err, PAD_ERR_NONE);
}

TEST(PadReader, F9RecalibratesOncePerHold) {
  unsetenv("QUORL_PLATFORM_QUIET");
  Rig rig;
  const std::string line = "jx: tc adapter: recalibrating on the next poll -- release everything now\n";
  rig.reader->key_event(kKeyF9, true);
  EXPECT_EQ(rig.poll_log(), line);
  EXPECT_EQ(rig.poll_log(), "");
  EXPECT_EQ(rig.adapter->recalibrations, 1);
  rig.reader->key_event(kKeyF9, false);
  EXPECT_EQ(rig.poll_log(), "");
  rig.reader->key_event(kKeyF9, true);
  EXPECT_EQ(rig.poll_log(), line);
  EXPECT_EQ(rig.adapter->recalibrations, 2);
  // Closed device: nothing.
  rig.reader->key_event(kKeyF9, false);
  rig.poll();
  rig.adapter->open = false;
  rig.reader->key_event(kKeyF9, true);
  EXPECT_EQ(rig.poll_log(), "");
  EXPECT_EQ(rig.adapter->recalibrations, 2);
}

TEST(PadReader, ComboRecalibratesWhenLetGo) {
  unsetenv("QUORL_PLATFORM_QUIET");
  Rig rig;
  const std::uint16_t combo = PAD_TRIGGER_L | PAD_TRIGGER_R | PAD_BUTTON_X | PAD_BUTTON_Y | PAD_BUTTON_START;
  rig.adapter->samples[1] = connected_with(combo);
  EXPECT_EQ(rig.poll_log(), "");
  EXPECT_EQ(rig.poll_log(), "");
  rig.adapter->samples[1] = connected_with(combo & ~PAD_BUTTON_START);
  EXPECT_EQ(rig.poll_log(), "jx: pad: L+R+Y+X+Start released - recalibrating all four channels\n");
  EXPECT_EQ(rig.poll_log(), "");
  EXPECT_EQ(rig.adapter->recalibrations, 1);
}

TEST(PadReader, FocusHandoff) {
  Rig rig;
  rig.adapter->samples[0] = connected_with(PAD_BUTTON_A);
  rig.reader->set_focus(false);
  EXPECT_FALSE(rig.adapter->foreground);
  EXPECT_FALSE(rig.adapter->running);
  // The adapter's reader marks itself suspended: every port reads empty, game pads too.
  rig.adapter->is_suspended = true;
  rig.adapter->samples[0].reset();
  rig.gamepads->slots[1] = pad(1u << kSouth);
  rig.poll();
  for (const PADStatus& s : rig.out) EXPECT_EQ(s.err, PAD_ERR_NO_CONTROLLER);
  rig.reader->set_focus(true);
  EXPECT_TRUE(rig.adapter->foreground);
  EXPECT_TRUE(rig.adapter->running);
  rig.reader->set_background_input(true);
  rig.reader->set_focus(false);
  EXPECT_TRUE(rig.adapter->foreground);
  EXPECT_TRUE(rig.adapter->running);
}

TEST(PadReader, DevicesOffLeavesScriptsAndKeys) {
  Rig rig;
  rig.gamepads->slots[0] = pad(1u << kSouth);
  rig.adapter->samples[0] = connected_with(PAD_BUTTON_B);
  rig.reader->devices_off();
  rig.reader->set_script(1, holding(0x4, PAD_BUTTON_X));
  rig.poll();
  EXPECT_EQ(rig.out[0].err, PAD_ERR_NO_CONTROLLER);
  EXPECT_EQ(rig.out[2].button, PAD_BUTTON_X);
  EXPECT_EQ(rig.reader->source(2), PadSource::Script);
}

TEST(PadReader, RumblePortsVariable) {
  using P = std::array<bool, 4>;
  const struct {
    const char* value;
    P want;
  } cases[] = {{nullptr, {true, true, true, true}},
               {"", {true, true, true, true}},
               {" \t", {true, true, true, true}},
               {"2, 4", {false, true, false, true}},
               {"+3,,x,9", {false, false, true, false}},
               {"001\xe3\x80\x80"
                "4",
                {true, false, false, true}},
               {"0,5,-1", {false, false, false, false}},
               {"1\xc2\xa0"
                "2",
                {true, true, false, false}}};
  for (const auto& c : cases) EXPECT_EQ(rumble_ports_from(c.value), c.want) << (c.value ? c.value : "(unset)");
}

TEST(PadReader, RumbleRouting) {
  unsetenv("QUORL_RUMBLE");
  setenv("QUORL_RUMBLE_PORTS", "2, 4", 1);
  Rig rig;
  unsetenv("QUORL_RUMBLE_PORTS");
  GamepadSlot rumbly = pad();
  rumbly.can_rumble = true;
  rig.gamepads->slots[0] = rumbly;
  rig.gamepads->slots[1] = rumbly;
  rig.gamepads->slots[3] = pad();
  rig.adapter->samples[3] = connected_with(0);
  EXPECT_EQ(rig.poll(), 0xC0000000u);

  unsetenv("QUORL_PLATFORM_QUIET");
  std::string log = quorl::test::capture_stderr([&] {
    rig.reader->rumble(0, 1, false);  // port 1 not enabled
    rig.reader->rumble(1, 1, false);
    rig.reader->rumble(3, 1, false);
    rig.reader->rumble(1, 1, true);  // suppressed
    rig.reader->rumble(4, 1, false);
    rig.reader->rumble(0, 2, false);  // a stop reaches both devices
  });
  EXPECT_EQ(log,
            "jx: rumble: port 2 start (Gamepad)\n"
            "jx: rumble: port 4 start (Adapter)\n"
            "jx: rumble: port 1 stop (Gamepad)\n");
  EXPECT_EQ(rig.gamepads->rumbles, (std::vector<std::pair<int, bool>>{{1, true}, {0, false}}));
  EXPECT_EQ(rig.adapter->rumbles, (std::vector<std::pair<int, bool>>{{3, true}, {0, false}}));

  // Six lines in the reader's life, then silence.
  log = quorl::test::capture_stderr([&] {
    for (int i = 0; i < 5; ++i) rig.reader->rumble(1, 0, false);
  });
  EXPECT_EQ(log,
            "jx: rumble: port 2 stop (Gamepad)\njx: rumble: port 2 stop (Gamepad)\n"
            "jx: rumble: port 2 stop (Gamepad)\n");

  for (const char* off : {"false", "off", "0"}) {
    setenv("QUORL_RUMBLE", off, 1);
    EXPECT_FALSE(Reader::headless()->rumble_enabled()) << off;
  }
  for (const char* on : {"False", "no", "1", ""}) {
    setenv("QUORL_RUMBLE", on, 1);
    EXPECT_TRUE(Reader::headless()->rumble_enabled()) << on;
  }
  unsetenv("QUORL_RUMBLE");
}

TEST(PadReader, RumbleStartIgnoredWhenRumbleIsOff) {
  setenv("QUORL_RUMBLE", "off", 1);
  Rig rig;
  unsetenv("QUORL_RUMBLE");
  rig.gamepads->slots[0] = pad();
  rig.poll();
  setenv("QUORL_PLATFORM_QUIET", "1", 1);
  rig.reader->rumble(0, 1, false);
  rig.reader->rumble(0, 0, false);
  unsetenv("QUORL_PLATFORM_QUIET");
  EXPECT_EQ(rig.gamepads->rumbles, (std::vector<std::pair<int, bool>>{{0, false}}));
}

}  // namespace
}  // namespace quorl_platform::pad_read
