#include "quorl_runtime/src/tu/padlib.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "quorl_core/src/link/switches.hpp"
#include "quorl_runtime/src/imports.hpp"
#include "tests/support/panic_text.hpp"

namespace {

using quorl::test::panic_text;

PADStatus connected(std::uint16_t button, std::int8_t sx = 0, std::int8_t sy = 0) {
  PADStatus s{};
  s.button = button;
  s.stickX = sx;
  s.stickY = sy;
  return s;
}

PADStatus with_error(std::int8_t err) {
  PADStatus s{};
  s.err = err;
  return s;
}

TKV_PadData all_ports(const PADStatus& s) { return {{s, s, s, s}}; }

// What the hooks answer and what they saw.
struct Console {
  TKV_PadData next{};  // PADRead's answer
  std::deque<std::int32_t> reset_switch;
  std::int32_t governed = 0;
  std::int32_t replay = 0;
  TKV_PadData replay_data{};
  std::int32_t qel = 0;
  std::int32_t controls_raw = 0;
  std::vector<std::string> calls;
  std::vector<std::string> qel_asked;
  std::vector<std::uint16_t> recorded_buttons;  // port 0 of each recorded frame; 0xFFFF: none
};

Console*& console() {
  static Console* c = nullptr;
  return c;
}

void log(std::string text) { console()->calls.push_back(std::move(text)); }

class PadLib : public testing::Test {
 protected:
  Console con;
  TKV_PadData queue[8]{};
  TKV_PadRumbleEntry rumble[12]{};

  void SetUp() override {
    console() = &con;
    OSDisableInterrupts.fn = [] {
      log("off");
      return std::int32_t{1};
    };
    OSRestoreInterrupts.fn = [](std::int32_t level) {
      log(fmt::format("on {}", level));
      return std::int32_t{0};
    };
    PADInit.fn = [] {
      log("PADInit");
      return std::int32_t{1};
    };
    PADRead.fn = [](PADStatus* s) {
      log("PADRead");
      for (int i = 0; i < TKV_PAD_PORTS; ++i) {
        EXPECT_EQ(s[i].button | s[i].err | s[i].stickX, 0) << "records handed over zeroed";
        s[i] = console()->next.stat[i];
      }
      return std::uint32_t{0};
    };
    PADReset.fn = [](std::uint32_t mask) {
      log(fmt::format("PADReset {:#x}", mask));
      return std::int32_t{1};
    };
    PADRecalibrate.fn = [](std::uint32_t mask) {
      log(fmt::format("PADRecalibrate {:#x}", mask));
      return std::int32_t{1};
    };
    OSGetResetSwitchState.fn = [] {
      std::deque<std::int32_t>& q = console()->reset_switch;
      if (q.empty()) return std::int32_t{0};
      std::int32_t v = q.front();
      q.pop_front();
      return v;
    };
    TKV_PadRumbleInterpret.fn = [] { log("rumble step"); };
    TKV_PadRumbleRemoveAll.fn = [] { log("rumble remove all"); };
    TKV_PadRumbleIdleStopHard.fn = [](std::uint8_t port) { log(fmt::format("rumble stop {}", port)); };
    RB_PadLatch.fn = [](std::int32_t port, std::uint16_t, std::int8_t, std::int8_t, std::int8_t, std::int8_t,
                        std::uint8_t, std::uint8_t, std::uint8_t, std::uint8_t,
                        std::int8_t) { log(fmt::format("latch {}", port)); };
    Qjw_PadLatch.fn = [](std::int32_t port, std::int8_t, std::int8_t, std::int8_t, std::int8_t) {
      log(fmt::format("history {}", port));
    };
    RB_PadGoverned.fn = [](std::int32_t) { return console()->governed; };
    // Field f of port p reads 10 p + f (the error field reads 0).
    RB_PadField.fn = [](std::int32_t port, std::int32_t field) { return field == 9 ? 0 : 10 * port + field; };
    LabPad_Replay.fn = [](PADStatus* buffer, std::uint32_t size) {
      log("replay");
      EXPECT_EQ(size, 64u);
      if (console()->replay == 1) std::copy(console()->replay_data.stat, console()->replay_data.stat + 4, buffer);
      return console()->replay;
    };
    LabPad_Record.fn = [](const PADStatus* used, std::uint32_t) {
      console()->recorded_buttons.push_back(used != nullptr ? used[0].button : 0xFFFF);
    };
    Qel_Enabled.fn = [](const char* option) {
      console()->qel_asked.emplace_back(option);
      return console()->qel;
    };
    Replay_ControlsRaw.fn = [](std::uint32_t) { return console()->controls_raw; };
    // The remap swaps A and B.
    FighterControls_Apply.fn = [](std::int32_t, std::uint32_t b) {
      std::uint32_t ab = b & (PAD_BUTTON_A | PAD_BUTTON_B);
      return (b & ~ab) | ((ab & PAD_BUTTON_A) != 0 ? PAD_BUTTON_B : 0) | ((ab & PAD_BUTTON_B) != 0 ? PAD_BUTTON_A : 0);
    };
    TKV_PadInit(5, queue, 12, rumble);
    con.calls.clear();
  }

  void TearDown() override {
    OSDisableInterrupts.fn = nullptr;
    OSRestoreInterrupts.fn = nullptr;
    PADInit.fn = nullptr;
    PADRead.fn = nullptr;
    PADReset.fn = nullptr;
    PADRecalibrate.fn = nullptr;
    OSGetResetSwitchState.fn = nullptr;
    TKV_PadRumbleInit.fn = nullptr;
    TKV_PadRumbleInterpret.fn = nullptr;
    TKV_PadRumbleRemoveAll.fn = nullptr;
    TKV_PadRumbleIdleStopHard.fn = nullptr;
    TKV_PadAtan2.fn = nullptr;
    RB_PadLatch.fn = nullptr;
    Qjw_PadLatch.fn = nullptr;
    RB_PadGoverned.fn = nullptr;
    RB_PadField.fn = nullptr;
    LabPad_Replay.fn = nullptr;
    LabPad_Record.fn = nullptr;
    Qel_Enabled.fn = nullptr;
    Replay_ControlsRaw.fn = nullptr;
    FighterControls_Apply.fn = nullptr;
    console() = nullptr;
  }

  void read(const TKV_PadData& data) {
    con.next = data;
    TKV_PadRenewRawStatus(false);
  }
  // One game frame: a read, then the master status from the oldest entry.
  void frame(const TKV_PadData& data) {
    read(data);
    TKV_PadRenewMasterStatus();
  }
  // Port 0's master buttons of each entry left in the queue, oldest first.
  std::vector<std::uint32_t> drain() {
    std::vector<std::uint32_t> out;
    while (TKV_PadGetRawQueueCount() != 0) {
      TKV_PadRenewMasterStatus();
      out.push_back(TKV_PadMasterStatus()[0].button);
    }
    return out;
  }
  static const TKV_PadStatus& master(int port = 0) { return TKV_PadMasterStatus()[port]; }
};

TEST_F(PadLib, InitSetsTheDocumentedSettingsAndClearsTheThreeArrays) {
  TKV_PadMasterStatus()[2].button = 7;
  TKV_PadCopyStatus()[1].err = -1;
  TKV_PadGameStatus()[3].cross_dir = 2;
  TKV_PadLibData.reset_switch = 1;
  TKV_PadInit(3, queue, 12, rumble);
  const PadLibData& p = TKV_PadLibData;
  EXPECT_EQ(p.qnum, 3);
  EXPECT_EQ(p.queue, queue);
  EXPECT_EQ(p.qread + p.qwrite + p.qcount + p.qtype, 0);
  EXPECT_EQ(p.repeat_start, 45);
  EXPECT_EQ(p.repeat_interval, 8);
  EXPECT_EQ(p.adc_type, 0);
  EXPECT_EQ(p.adc_th, 30);
  EXPECT_EQ(p.adc_angle, 0.0f);
  EXPECT_EQ(p.clamp_stickMax, 127);
  EXPECT_EQ(p.clamp_analogLRMax, 255);
  EXPECT_EQ(p.clamp_analogABMax, 255);
  EXPECT_EQ(p.scale_stick, 127);
  EXPECT_EQ(p.scale_analogLR, 255);
  EXPECT_EQ(p.reset_switch, 0);
  for (TKV_PadStatus* arr : {TKV_PadMasterStatus(), TKV_PadCopyStatus(), TKV_PadGameStatus()}) {
    for (int i = 0; i < TKV_PAD_PORTS; ++i) {
      EXPECT_EQ(arr[i].button, 0u);
      EXPECT_EQ(arr[i].cross_dir, 1);
      EXPECT_EQ(arr[i].err, 0);
    }
  }
  EXPECT_EQ(con.calls, std::vector<std::string>{"PADInit"});
  // The rumble pool: all twelve entries chained in order.
  EXPECT_EQ(p.rumble_info.max_list, 12);
  int n = 0;
  for (TKV_PadRumbleEntry* e = p.rumble_info.free; e != nullptr; e = e->next) EXPECT_EQ(e, &rumble[n++]);
  EXPECT_EQ(n, 12);
}

TEST_F(PadLib, InitHandsTheRumblePoolToAnInstalledSetUp) {
  TKV_PadRumbleInit.fn = [](std::uint8_t count, TKV_PadRumbleEntry*) { log(fmt::format("rumble init {}", count)); };
  TKV_PadInit(5, queue, 12, rumble);
  EXPECT_EQ(con.calls, (std::vector<std::string>{"rumble init 12", "PADInit"}));
  EXPECT_EQ(TKV_PadLibData.rumble_info.free, nullptr);
}

TEST_F(PadLib, RawReadOrderAndInterruptBracket) {
  read(all_ports(connected(0)));
  EXPECT_EQ(con.calls, (std::vector<std::string>{"rumble step", "PADRead", "latch 0", "latch 1", "latch 2", "latch 3",
                                                 "history 0", "history 1", "history 2", "history 3", "off", "on 1"}));
  EXPECT_EQ(TKV_PadGetRawQueueCount(), 1);
}

TEST(PadClamp, StickClampTable) {
  struct Case {
    const char* what;
    std::int8_t x, y;
    std::uint8_t shift;
    std::int8_t min, max;
    std::int8_t want_x, want_y;
  };
  const Case cases[] = {
      {"diagonal to length 127", 127, 127, 0, 0, 127, 89, 89},
      {"negative diagonal", -128, -128, 0, 0, 127, -89, -89},
      {"inside the range", 60, -40, 0, 0, 127, 60, -40},
      {"most negative axis", -128, 0, 0, 0, 127, -127, 0},
      {"below the minimum", 10, 10, 0, 20, 127, 0, 0},
      {"at the minimum", 20, 0, 0, 20, 127, 20, 0},
      {"shift moves the edge to 0", 20, 0, 1, 20, 127, 0, 0},
      {"shift inside", 50, 0, 1, 20, 127, 30, 0},
      {"shift after clamping", 100, 0, 1, 20, 80, 60, 0},
      {"game settings on the diagonal", 127, 127, 1, 0, 80, 56, 56},
      {"shift flag other than 1", 50, 0, 2, 20, 127, 50, 0},
      {"at rest", 0, 0, 1, 0, 80, 0, 0},
  };
  for (const Case& c : cases) {
    std::int8_t x = c.x, y = c.y;
    TKV_PadClampCheck3(&x, &y, c.shift, c.min, c.max);
    EXPECT_EQ(x, c.want_x) << c.what;
    EXPECT_EQ(y, c.want_y) << c.what;
  }
}

TEST_F(PadLib, TriggerAndAnalogClampTable) {
  struct Case {
    std::uint8_t v, shift, min, max, want;
  };
  const Case cases[] = {
      {255, 0, 0, 255, 255}, {200, 1, 0, 140, 140},  {100, 1, 0, 140, 100}, {10, 1, 20, 140, 0},
      {50, 1, 20, 140, 30},  {200, 1, 20, 140, 120}, {50, 0, 20, 140, 50},  {200, 0, 20, 140, 140},
  };
  for (const Case& c : cases) {
    PadLibData& p = TKV_PadLibData;
    p.clamp_analogLRShift = p.clamp_analogABShift = c.shift;
    p.clamp_analogLRMin = p.clamp_analogABMin = c.min;
    p.clamp_analogLRMax = p.clamp_analogABMax = c.max;
    p.scale_analogLR = 140;
    PADStatus s = connected(0);
    s.triggerLeft = s.triggerRight = s.analogA = s.analogB = c.v;
    frame(all_ports(s));
    std::string what = fmt::format("v {} shift {} min {} max {}", c.v, c.shift, c.min, c.max);
    EXPECT_EQ(master().analogL, c.want) << what;
    EXPECT_EQ(master().analogR, c.want) << what;
    EXPECT_EQ(master().analogA, c.want) << what;
    EXPECT_EQ(master().analogB, c.want) << what;
    EXPECT_EQ(master().nml_analogL, static_cast<float>(c.want) / 140.0f) << what;
    EXPECT_EQ(master().nml_analogA, static_cast<float>(c.want) / 255.0f) << what;
  }
}

TEST_F(PadLib, SticksAreClampedThenNormalised) {
  PADStatus s = connected(0, 127, 127);
  s.substickX = -128;
  frame(all_ports(s));
  EXPECT_EQ(master().stickX, 89);
  EXPECT_EQ(master().stickY, 89);
  EXPECT_EQ(master().subStickX, -127);
  EXPECT_EQ(master().nml_stickX, 89.0f / 127.0f);
  EXPECT_EQ(master().nml_subStickX, -1.0f);

  TKV_PadLibData.clamp_stickType = 1;  // clamping off
  frame(all_ports(s));
  EXPECT_EQ(master().stickX, 127);
  EXPECT_EQ(master().subStickX, -128);
}

TEST_F(PadLib, StickDirectionsBecomeButtons) {
  struct Case {
    const char* what;
    std::int8_t x, y;
    float angle;
    std::uint32_t want;
  };
  const Case cases[] = {
      {"up", 0, 40, 0.0f, PAD_STICK_UP},
      {"under the threshold", 0, 20, 0.0f, 0},
      {"right", 40, 0, 0.0f, PAD_STICK_RIGHT},
      {"left", -40, 0, 0.0f, PAD_STICK_LEFT},
      {"down", 0, -40, 0.0f, PAD_STICK_DOWN},
      {"upper right diagonal counts as up", 89, 89, 0.0f, PAD_STICK_UP},
      {"upper left diagonal counts as up", -89, 89, 0.0f, PAD_STICK_UP},
      {"lower left diagonal counts as down", -89, -89, 0.0f, PAD_STICK_DOWN},
      {"lower right diagonal counts as down", 89, -89, 0.0f, PAD_STICK_DOWN},
      {"widened diagonal gives both", 89, 89, 0.2f, PAD_STICK_UP | PAD_STICK_RIGHT},
      {"widened, near the axis", 60, 10, 0.6f, PAD_STICK_RIGHT},
      {"widened up near the diagonal", 60, 50, 0.6f, PAD_STICK_UP | PAD_STICK_RIGHT},
  };
  for (const Case& c : cases) {
    TKV_PadLibData.adc_angle = c.angle;
    PADStatus s = connected(0, c.x, c.y);
    s.substickX = c.x;
    s.substickY = c.y;
    frame(all_ports(s));
    EXPECT_EQ(master().button, c.want | (c.want << 4)) << c.what;
  }
  TKV_PadLibData.adc_type = 1;  // conversion off
  TKV_PadLibData.adc_angle = 0.0f;
  frame(all_ports(connected(0, 0, 100)));
  EXPECT_EQ(master().button, 0u);
}

TEST_F(PadLib, AnInstalledAngleHookDecidesOffTheVerticalAxis) {
  TKV_PadAtan2.fn = [](float, float) { return 0.0f; };
  frame(all_ports(connected(0, -100, -5)));
  EXPECT_EQ(master().button, PAD_STICK_RIGHT);
  frame(all_ports(connected(0, 0, -100)));  // x = 0 does not ask it
  EXPECT_EQ(master().button, PAD_STICK_DOWN);
}

TEST_F(PadLib, HeldButtonRepeatsAfter45FramesThenEvery8) {
  std::vector<int> repeats;
  for (int f = 0; f < 70; ++f) {
    frame(all_ports(connected(PAD_BUTTON_A)));
    if ((master().repeat & PAD_BUTTON_A) != 0) repeats.push_back(f);
    EXPECT_EQ(master().trigger, f == 0 ? PAD_BUTTON_A : 0u) << f;
  }
  EXPECT_EQ(repeats, (std::vector<int>{0, 45, 53, 61, 69}));
  frame(all_ports(connected(PAD_BUTTON_B)));
  EXPECT_EQ(master().trigger, PAD_BUTTON_B);
  EXPECT_EQ(master().release, PAD_BUTTON_A);
  EXPECT_EQ(master().repeat, PAD_BUTTON_B);
  EXPECT_EQ(master().last_button, PAD_BUTTON_A);
}

TEST_F(PadLib, FullQueueFollowsItsOverflowMode) {
  struct Case {
    const char* what;
    std::uint8_t length, mode;
    std::vector<std::uint32_t> reads;
    std::vector<std::uint32_t> want;
  };
  constexpr std::uint32_t A = PAD_BUTTON_A, B = PAD_BUTTON_B, X = PAD_BUTTON_X, Y = PAD_BUTTON_Y;
  const Case cases[] = {
      {"mode 2 drops the new read", 3, 2, {A, B, X, Y}, {A, B, X}},
      {"mode 1 drops the oldest", 3, 1, {A, B, X, Y}, {B, X, Y}},
      {"mode 0 merges the oldest into the next", 3, 0, {A, B, X, Y}, {A | B, X, Y}},
      {"mode 0 keeps merging", 2, 0, {A, B, X, Y}, {A | B | X, Y}},
      {"length 1, mode 0: the new read absorbs the old", 1, 0, {A, B}, {A | B}},
      {"length 1, mode 1", 1, 1, {A, B}, {B}},
      {"not full", 5, 2, {A, B}, {A, B}},
  };
  for (const Case& c : cases) {
    TKV_PadInit(c.length, queue, 12, rumble);
    TKV_PadLibData.qtype = c.mode;
    for (std::uint32_t b : c.reads) read(all_ports(connected(static_cast<std::uint16_t>(b))));
    EXPECT_EQ(TKV_PadGetRawQueueCount(), c.want.size()) << c.what;
    EXPECT_EQ(drain(), c.want) << c.what;
    EXPECT_LT(TKV_PadLibData.qwrite, c.length) << c.what;
  }
}

TEST_F(PadLib, QueueWithoutStorageHoldsNothing) {
  TKV_PadInit(0, nullptr, 0, nullptr);
  read(all_ports(connected(PAD_BUTTON_A)));
  EXPECT_EQ(TKV_PadGetRawQueueCount(), 0);
  TKV_PadInit(4, nullptr, 0, nullptr);
  read(all_ports(connected(PAD_BUTTON_A)));
  EXPECT_EQ(TKV_PadGetRawQueueCount(), 0);
  TKV_PadRenewMasterStatus();
  EXPECT_EQ(master().button, 0u);
}

TEST_F(PadLib, FlushQueueModes) {
  struct Case {
    std::uint32_t mode;
    std::vector<std::uint32_t> want;
  };
  constexpr std::uint32_t A = PAD_BUTTON_A, B = PAD_BUTTON_B, X = PAD_BUTTON_X, Y = PAD_BUTTON_Y;
  const Case cases[] = {
      {0, {A | B | X | Y}},
      {1, {}},
      {2, {Y}},
      {7, {A, B, X, Y}},
  };
  for (const Case& c : cases) {
    TKV_PadInit(5, queue, 12, rumble);
    // Start past the ring's end so the indices wrap.
    TKV_PadLibData.qread = TKV_PadLibData.qwrite = 3;
    for (std::uint32_t b : {A, B, X, Y}) read(all_ports(connected(static_cast<std::uint16_t>(b))));
    TKV_PadFlushQueue(c.mode);
    EXPECT_EQ(drain(), c.want) << "mode " << c.mode;
  }
}

TEST_F(PadLib, ErrorPortsTable) {
  PADStatus before = connected(PAD_BUTTON_A, 50, 0);
  before.triggerLeft = 100;
  frame(all_ports(before));
  TKV_PadRenewCopyStatus();
  con.calls.clear();

  frame({{connected(PAD_BUTTON_B), with_error(PAD_ERR_NO_CONTROLLER), with_error(PAD_ERR_TRANSFER),
          with_error(PAD_ERR_NO_CONTROLLER)}});
  TKV_PadRenewCopyStatus();
  struct Want {
    std::int8_t err;
    std::uint32_t button;
    std::int8_t stickX;
    std::uint8_t analogL;
    std::uint32_t release;
  };
  const Want want[] = {
      {0, PAD_BUTTON_B, 0, 0, PAD_BUTTON_A | PAD_STICK_RIGHT},
      {-1, 0, 0, 0, PAD_BUTTON_A | PAD_STICK_RIGHT},
      {0, PAD_BUTTON_A | PAD_STICK_RIGHT, 50, 100, 0},  // a transfer error keeps the previous state
      {-1, 0, 0, 0, PAD_BUTTON_A | PAD_STICK_RIGHT},
  };
  for (int i = 0; i < TKV_PAD_PORTS; ++i) {
    for (const TKV_PadStatus* s : {&TKV_PadMasterStatus()[i], &TKV_PadCopyStatus()[i]}) {
      EXPECT_EQ(s->err, want[i].err) << i;
      EXPECT_EQ(s->button, want[i].button) << i;
      EXPECT_EQ(s->stickX, want[i].stickX) << i;
      EXPECT_EQ(s->analogL, want[i].analogL) << i;
      EXPECT_EQ(s->nml_stickX, static_cast<float>(want[i].stickX) / 127.0f) << i;
      EXPECT_EQ(s->release, want[i].release) << i;
      EXPECT_EQ(s->trigger, i == 0 ? PAD_BUTTON_B : 0u) << i;
    }
  }
  // Only the empty channels are reset.
  EXPECT_EQ(std::count(con.calls.begin(), con.calls.end(), "PADReset 0x50000000"), 1);
}

TEST_F(PadLib, NoControllerAnywhere) {
  struct Case {
    bool skip;
    std::uint8_t queued;
    bool reset;
  };
  for (const Case c : {Case{true, 0, false}, Case{false, 1, true}}) {
    TKV_PadInit(5, queue, 12, rumble);
    con.calls.clear();
    con.reset_switch = {1};
    con.next = all_ports(with_error(PAD_ERR_NO_CONTROLLER));
    TKV_PadRenewRawStatus(c.skip);
    EXPECT_EQ(TKV_PadGetRawQueueCount(), c.queued) << c.skip;
    bool reset = std::find(con.calls.begin(), con.calls.end(), "PADReset 0xf0000000") != con.calls.end();
    EXPECT_EQ(reset, c.reset) << c.skip;
    EXPECT_EQ(TKV_PadLibData.reset_switch_status, c.reset ? 1 : 0) << c.skip;
  }
  // One port answering is enough to queue the read.
  con.next.stat[2] = connected(0);
  TKV_PadRenewRawStatus(true);
  EXPECT_EQ(TKV_PadGetRawQueueCount(), 2);
}

TEST_F(PadLib, ResetSwitchRequestsAResetWhenReleased) {
  struct Step {
    std::int32_t answer;
    std::uint8_t held, requested;
  };
  const Step steps[] = {{0, 0, 0}, {1, 1, 0}, {5, 1, 0}, {0, 0, 1}, {0, 0, 1}, {1, 1, 1}};
  for (const Step& s : steps) {
    con.reset_switch = {s.answer};
    read(all_ports(connected(0)));
    EXPECT_EQ(TKV_PadLibData.reset_switch_status, s.held) << s.answer;
    EXPECT_EQ(TKV_PadLibData.reset_switch, s.requested) << s.answer;
  }
  con.calls.clear();
  TKV_PadReset();
  EXPECT_EQ(con.calls,
            (std::vector<std::string>{"off", "rumble remove all", "rumble stop 0", "rumble stop 1", "rumble stop 2",
                                      "rumble stop 3", "PADRecalibrate 0xf0000000", "on 1"}));
  EXPECT_EQ(TKV_PadLibData.reset_switch, 0);
  EXPECT_EQ(TKV_PadLibData.reset_switch_status, 1);
  EXPECT_EQ(TKV_PadGetRawQueueCount(), 0);
  EXPECT_EQ(TKV_PadLibData.qread, TKV_PadLibData.qwrite);
}

TEST_F(PadLib, XYStartWithTheModOption) {
  struct Case {
    std::int32_t option;
    std::uint32_t held;
    std::uint32_t want;
  };
  constexpr std::uint32_t XYS = PAD_BUTTON_X | PAD_BUTTON_Y | PAD_BUTTON_START;
  const Case cases[] = {
      {1, XYS, PAD_BUTTON_X | PAD_BUTTON_Y},
      {0, XYS, XYS},
      {1, PAD_BUTTON_X | PAD_BUTTON_START, PAD_BUTTON_X | PAD_BUTTON_START},
      {1, 0, 0},
  };
  for (const Case& c : cases) {
    con.qel = c.option;
    con.qel_asked.clear();
    frame({{connected(static_cast<std::uint16_t>(c.held)), connected(0), with_error(PAD_ERR_NO_CONTROLLER),
            connected(0)}});
    EXPECT_EQ(master().button, c.want) << c.option << " " << c.held;
    // Asked for every port that read without error.
    EXPECT_EQ(con.qel_asked, std::vector<std::string>(3, "xy_disables_start"));
  }
}

TEST_F(PadLib, ButtonsGoThroughTheRemapWhenTheReplayAllows) {
  for (std::int32_t raw : {0, 1}) {
    con.controls_raw = raw;
    frame(all_ports(connected(PAD_BUTTON_A | PAD_BUTTON_X)));
    EXPECT_EQ(master().button, (raw != 0 ? PAD_BUTTON_B : PAD_BUTTON_A) | PAD_BUTTON_X) << raw;
  }
}

TEST_F(PadLib, GovernedFrameTakesEveryFieldFromTheRollbackSession) {
  read(all_ports(connected(PAD_BUTTON_A, 100, 100)));
  read(all_ports(connected(PAD_BUTTON_B)));
  con.governed = 1;
  con.replay = 1;
  TKV_PadLibData.clamp_stickType = 1;
  TKV_PadLibData.adc_type = 1;
  con.calls.clear();
  TKV_PadRenewMasterStatus();
  EXPECT_EQ(std::count(con.calls.begin(), con.calls.end(), "replay"), 0);  // not asked while governed
  EXPECT_EQ(TKV_PadGetRawQueueCount(), 1);                                 // the oldest entry is still consumed
  for (int i = 0; i < TKV_PAD_PORTS; ++i) {
    const TKV_PadStatus& s = master(i);
    EXPECT_EQ(s.button, static_cast<std::uint32_t>(10 * i)) << i;
    EXPECT_EQ(s.stickX, 10 * i + 1) << i;
    EXPECT_EQ(s.stickY, 10 * i + 2) << i;
    EXPECT_EQ(s.subStickX, 10 * i + 3) << i;
    EXPECT_EQ(s.subStickY, 10 * i + 4) << i;
    EXPECT_EQ(s.analogL, 10 * i + 5) << i;
    EXPECT_EQ(s.analogR, 10 * i + 6) << i;
    EXPECT_EQ(s.analogA, 10 * i + 7) << i;
    EXPECT_EQ(s.analogB, 10 * i + 8) << i;
  }
  EXPECT_EQ(con.recorded_buttons, std::vector<std::uint16_t>{0});
  // Governed with nothing queued still renews.
  TKV_PadRenewMasterStatus();
  TKV_PadRenewMasterStatus();
  EXPECT_EQ(con.recorded_buttons, (std::vector<std::uint16_t>{0, 0, 0}));
}

TEST_F(PadLib, LabReplayFramesAndSkips) {
  con.replay_data = all_ports(connected(PAD_BUTTON_Y));
  struct Case {
    std::int32_t answer;
    bool queued;
    std::uint32_t want;
    std::uint16_t recorded;  // 0xFFFF: none
  };
  const Case cases[] = {
      {1, true, PAD_BUTTON_Y, PAD_BUTTON_Y},
      {0, true, PAD_BUTTON_A, PAD_BUTTON_A},
      {2, true, PAD_BUTTON_B, 0xFFFF},  // skipped: the previous status stays
      {1, false, PAD_BUTTON_B, 0xFFFF},
  };
  for (const Case& c : cases) {
    con.replay = c.answer;
    con.recorded_buttons.clear();
    if (c.queued) read(all_ports(connected(PAD_BUTTON_A)));
    TKV_PadMasterStatus()[0].button = PAD_BUTTON_B;
    TKV_PadRenewMasterStatus();
    EXPECT_EQ(master().button, c.want) << c.answer;
    EXPECT_EQ(con.recorded_buttons, std::vector<std::uint16_t>{c.recorded}) << c.answer;
    EXPECT_EQ(TKV_PadGetRawQueueCount(), 0) << c.answer;
  }
}

TEST_F(PadLib, CrossModesTable) {
  constexpr std::uint32_t U = PAD_BUTTON_UP, D = PAD_BUTTON_DOWN, L = PAD_BUTTON_LEFT, R = PAD_BUTTON_RIGHT;
  struct Case {
    std::uint8_t mode;
    std::vector<std::uint32_t> held;
    std::vector<std::uint32_t> want;
  };
  const Case cases[] = {
      {0, {U | L}, {U | L}},
      {1, {U | L, R, D | R}, {U, R, D}},
      {2, {U | L, U, D | R}, {L, U, R}},
      {3, {U, U | L, L, L | D, U | L}, {U, U, L, L, L}},
      {3, {U | R}, {U}},  // both at once from the start: memory 1 keeps up/down
  };
  for (const Case& c : cases) {
    TKV_PadInit(5, queue, 12, rumble);
    TKV_PadLibData.cross_dir = c.mode;
    std::vector<std::uint32_t> got;
    for (std::uint32_t h : c.held) {
      frame(all_ports(connected(static_cast<std::uint16_t>(h))));
      got.push_back(master().button);
    }
    EXPECT_EQ(got, c.want) << "mode " << int{c.mode};
  }
}

TEST_F(PadLib, CopyAndGameStatusesKeepTheirOwnEdges) {
  frame(all_ports(connected(PAD_BUTTON_A, 0, 0)));
  TKV_PadRenewCopyStatus();
  frame(all_ports(connected(PAD_BUTTON_A | PAD_BUTTON_B, 0, 0)));
  TKV_PadRenewCopyStatus();
  TKV_PadRenewGameStatus();  // first renewal of the game status sees both as new
  EXPECT_EQ(TKV_PadCopyStatus()[1].trigger, PAD_BUTTON_B);
  EXPECT_EQ(TKV_PadGameStatus()[1].trigger, PAD_BUTTON_A | PAD_BUTTON_B);
  EXPECT_EQ(TKV_PadGameStatus()[1].repeat_count, 45);
  EXPECT_EQ(TKV_PadCopyStatus()[1].last_button, PAD_BUTTON_A);
  TKV_PadMasterStatus()[3].cross_dir = 2;
  TKV_PadRenewGameStatus();
  EXPECT_EQ(TKV_PadGameStatus()[3].cross_dir, 2);
  EXPECT_EQ(TKV_PadGameStatus()[3].trigger, 0u);
}

TEST_F(PadLib, RenewStatusRunsOneWholeFrame) {
  con.next = all_ports(connected(PAD_BUTTON_START));
  TKV_PadRenewStatus();
  EXPECT_EQ(TKV_PadGetRawQueueCount(), 0);
  for (TKV_PadStatus* arr : {TKV_PadMasterStatus(), TKV_PadCopyStatus(), TKV_PadGameStatus()}) {
    EXPECT_EQ(arr[2].button, PAD_BUTTON_START);
    EXPECT_EQ(arr[2].trigger, PAD_BUTTON_START);
  }
}

TEST_F(PadLib, EmptyHookFollowsTheMissingFunctionRule) {
  PADRead.fn = nullptr;
  EXPECT_EQ(panic_text([] { TKV_PadRenewRawStatus(false); }), "TODO: PADRead is not ported");
  quorl::link::StubSwitchScope boot(quorl::link::StubSwitch::boot, true);
  quorl::link::StubSwitchScope render(quorl::link::StubSwitch::render, true);
  TKV_PadRenewRawStatus(false);  // tolerated: an all-zero read is queued
  EXPECT_EQ(TKV_PadGetRawQueueCount(), 1);
}

}  // namespace
