// The controller map over the pads' copy status, its key repeat, and the
// default pause predicates the scene set-up installs.
#include <gtest/gtest.h>

#include <vector>

#include "quorl_core/src/panic.hpp"
#include "quorl_modes/src/tu/gm_1A36.hpp"
#include "quorl_modes/tests/scene_env.hpp"

namespace {

using quorl_modes_test::SceneEnv;

TKV_PadStatus& pad(int i) { return TKV_PadCopyStatus()[i]; }

struct ControllerMap : ::testing::Test {
  ControllerMap() {
    for (int i = 0; i < TKV_PAD_PORTS; ++i) pad(i) = {};
    gm_1A36::gm_ControllerMapInit();
  }
  ~ControllerMap() override {
    for (int i = 0; i < TKV_PAD_PORTS; ++i) pad(i) = {};
  }
};

TEST_F(ControllerMap, HeldButtonRepeatsAfterTheDelayThenFaster) {
  std::vector<int> fired;
  for (int tick = 0; tick <= 110; ++tick) {
    pad(0).button = PAD_BUTTON_A;
    pad(0).trigger = tick == 0 ? PAD_BUTTON_A : 0;
    gm_1A36::gm_EvaluateAllControllerInputs();
    if ((gm_1A36::controller_map.pads[0].out & PAD_BUTTON_A) != 0) fired.push_back(tick);
  }
  // The press; 20 quiet ticks; interval 8 while the count is below 40, 4
  // below 100, then 2 (each interval counts the quiet ticks before a repeat).
  std::vector<int> want = {0, 21, 30, 39, 48, 53, 58, 63, 68, 73, 78, 83, 88, 93, 98, 103, 106, 109};
  EXPECT_EQ(fired, want);
}

TEST_F(ControllerMap, ReleaseRestartsTheDelay) {
  auto step = [](std::uint32_t held, std::uint32_t pressed, std::uint32_t released) {
    pad(0).button = held;
    pad(0).trigger = pressed;
    pad(0).release = released;
    gm_1A36::gm_EvaluateAllControllerInputs();
    return gm_1A36::controller_map.pads[0];
  };
  step(PAD_BUTTON_B, PAD_BUTTON_B, 0);
  for (int i = 0; i < 25; ++i) step(PAD_BUTTON_B, 0, 0);
  gm_ControllerEntry e = step(0, 0, PAD_BUTTON_B);
  EXPECT_EQ(e.out, 0u);
  EXPECT_EQ(e.timer, 20);
  EXPECT_EQ(e.count, 0);
}

struct DerivedCase {
  const char* name;
  std::uint32_t button, trigger, repeat, release;
  std::uint64_t want_button, want_trigger, want_repeat, want_release;
};

TEST_F(ControllerMap, DerivedBitsOfEachWord) {
  constexpr std::uint32_t LRS = PAD_BUTTON_START | PAD_TRIGGER_L | PAD_TRIGGER_R;
  constexpr std::uint64_t ACC = GM_BUTTON_ACCEPT, LRS_BIT = GM_BUTTON_LR_START, LRA_BIT = GM_BUTTON_LRA_START;
  const DerivedCase cases[] = {
      {"start with L and R", LRS, 0, 0, 0, LRS | ACC | LRS_BIT, 0, 0, 0},
      {"the same with A", LRS | PAD_BUTTON_A, 0, 0, 0, LRS | PAD_BUTTON_A | ACC | LRS_BIT | LRA_BIT, 0, 0, 0},
      {"pressing L while all are held", LRS, PAD_TRIGGER_L, 0, 0, LRS | ACC | LRS_BIT, PAD_TRIGGER_L | LRS_BIT, 0, 0},
      {"pressing L without R held", PAD_BUTTON_START | PAD_TRIGGER_L, PAD_TRIGGER_L, 0, 0,
       PAD_BUTTON_START | PAD_TRIGGER_L | ACC, PAD_TRIGGER_L, 0, 0},
      {"a release among the three while all are held", LRS, 0, 0, PAD_TRIGGER_R, LRS | ACC | LRS_BIT, 0, 0,
       PAD_TRIGGER_R | LRS_BIT},
      {"repeat by its own bits", 0, 0, LRS, 0, 0, 0, LRS | ACC | LRS_BIT, 0},
      {"B", PAD_BUTTON_B, PAD_BUTTON_B, 0, 0, PAD_BUTTON_B | GM_BUTTON_BACK, PAD_BUTTON_B | GM_BUTTON_BACK, 0, 0},
      {"stick up and cross down", 0x10000 | PAD_BUTTON_DOWN, 0, 0, 0,
       0x10000 | PAD_BUTTON_DOWN | GM_BUTTON_UP | GM_BUTTON_DOWN, 0, 0, 0},
      {"stick left and cross right", 0, 0x40000 | PAD_BUTTON_RIGHT, 0, 0, 0,
       0x40000 | PAD_BUTTON_RIGHT | GM_BUTTON_LEFT | GM_BUTTON_RIGHT, 0, 0},
  };
  for (const DerivedCase& c : cases) {
    SCOPED_TRACE(c.name);
    pad(2) = {};
    pad(2).button = c.button;
    pad(2).trigger = c.trigger;
    pad(2).repeat = c.repeat;
    pad(2).release = c.release;
    gm_1A36::gm_EvaluateAllControllerInputs();
    const gm_ControllerEntry& e = gm_1A36::controller_map.pads[2];
    EXPECT_EQ(e.button, c.want_button);
    EXPECT_EQ(e.trigger, c.want_trigger);
    EXPECT_EQ(e.repeat, c.want_repeat);
    EXPECT_EQ(e.release, c.want_release);
  }
}

TEST_F(ControllerMap, EntryFourIsTheOrOfThePads) {
  pad(1).button = pad(1).trigger = PAD_BUTTON_A;
  pad(3).button = PAD_BUTTON_X;
  gm_1A36::gm_EvaluateAllControllerInputs();
  const gm_ControllerEntry& any = gm_1A36::controller_map.pads[GM_CONTROLLER_ANY];
  EXPECT_EQ(any.button, PAD_BUTTON_A | PAD_BUTTON_X | GM_BUTTON_ACCEPT);
  EXPECT_EQ(any.trigger, PAD_BUTTON_A | GM_BUTTON_ACCEPT);
  EXPECT_EQ(any.out, PAD_BUTTON_A | GM_BUTTON_ACCEPT);
  // The next tick nothing is new: the OR is taken afresh.
  pad(1).trigger = 0;
  gm_1A36::gm_EvaluateAllControllerInputs();
  EXPECT_EQ(any.trigger, 0u);
  EXPECT_EQ(any.out, 0u);
}

TEST_F(ControllerMap, MissingRepeatFunctionStops) {
  gm_1A36::controller_map.xF0 = nullptr;
  try {
    gm_1A36::gm_EvaluateAllControllerInputs();
    FAIL() << "no stop";
  } catch (const quorl::Panic& p) {
    EXPECT_EQ(p.message(), "controller_map.xF0 is NULL");
  }
}

struct PauseCase {
  const char* name;
  std::uint32_t button, trigger;
  std::int8_t err;
  bool pause, framestep;
};

TEST(PausePredicates, DefaultsReadThePadsThroughTheSceneSetUp) {
  SceneEnv env;
  gmscene::gm_SceneCommonSetup();
  const gm_DbPauseInputHandlers& db = gmscene::gm_80479D58.unk_10.db_input;
  const PauseCase cases[] = {
      {"up pressed with X held", PAD_BUTTON_X | PAD_BUTTON_UP, PAD_BUTTON_UP, 0, true, false},
      {"the same on a pad in error", PAD_BUTTON_X | PAD_BUTTON_UP, PAD_BUTTON_UP, -1, false, false},
      {"up pressed without X", PAD_BUTTON_UP, PAD_BUTTON_UP, 0, false, false},
      {"X and up held, nothing new", PAD_BUTTON_X | PAD_BUTTON_UP, 0, 0, false, false},
      {"Z pressed", PAD_TRIGGER_Z, PAD_TRIGGER_Z, 0, false, true},
      {"Z pressed on a pad in error", PAD_TRIGGER_Z, PAD_TRIGGER_Z, -3, false, false},
  };
  for (const PauseCase& c : cases) {
    SCOPED_TRACE(c.name);
    for (int i = 0; i < TKV_PAD_PORTS; ++i) TKV_PadCopyStatus()[i] = {};
    TKV_PadStatus& p = TKV_PadCopyStatus()[3];
    p.button = c.button;
    p.trigger = c.trigger;
    p.err = c.err;
    EXPECT_EQ(db.check_pause(), c.pause);
    EXPECT_EQ(db.check_framestep(), c.framestep);
  }
}

TEST(SceneFrameStep, EvaluatesTheControllersInADueTick) {
  SceneEnv env;
  gmscene::gm_SceneCommonSetup();
  gmscene::gm_SceneBegin(nullptr);
  TKV_PadCopyStatus()[0].button = TKV_PadCopyStatus()[0].trigger = PAD_BUTTON_START;
  EXPECT_TRUE(gmscene::SceneFrameStep(nullptr, nullptr));
  EXPECT_EQ(gm_1A36::controller_map.pads[0].trigger, PAD_BUTTON_START | GM_BUTTON_ACCEPT);
  EXPECT_EQ(gm_1A36::controller_map.pads[0].out, PAD_BUTTON_START | GM_BUTTON_ACCEPT);
}

}  // namespace
