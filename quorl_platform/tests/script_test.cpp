#include "quorl_platform/src/script.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <string>

#include "quorl_platform/src/log.hpp"
#include "tests/support/capture_stderr.hpp"
#include "tests/support/temp_dir.hpp"

namespace quorl_platform::script {
namespace {

struct Poll {
  PADStatus s[4];
  std::uint32_t mask;
};

Poll apply(PadScript& script) {
  Poll p{};
  for (PADStatus& s : p.s) {
    s = PADStatus{};
    s.err = PAD_ERR_NO_CONTROLLER;
    s.extButton = 0x2000;
  }
  p.mask = script.apply(p.s);
  return p;
}

struct Observed {
  Observed() { reset(); }
  ~Observed() { reset(); }
  static void reset() {
    observe_scene(-1);
    observe_stage_hover(-1);
  }
};

TEST(PadScript, LinesAndTheirSegments) {
  const struct {
    const char* line;
    bool kept;
    std::uint32_t frames, on, period;
    std::uint16_t buttons;
    std::int16_t until, seek;
    std::array<std::uint8_t, 6> values;
  } cases[] = {
      {"60 100", true, 60, 0, 0, 0x100, -1, -1, {}},
      {"60 0x100 128", true, 60, 0, 0, 0x100, -1, -1, {0x80, 0, 0, 0, 0, 0}},
      {"  \t5 0X1000 1 2 3 4 5 6", true, 5, 0, 0, 0x1000, -1, -1, {1, 2, 3, 4, 5, 6}},
      {"5 1ffzz -1 x 9", true, 5, 0, 0, 0x1FF, -1, -1, {0xFF, 0, 0, 0, 0, 0}},
      {"5 0xg", true, 5, 0, 0, 0, -1, -1, {}},  // "0" then a stop: mask 0
      {"12abc 100", true, 12, 0, 0, 0x100, -1, -1, {}},
      {"0 100", false, 0, 0, 0, 0, -1, -1, {}},
      {"-5 100", false, 0, 0, 0, 0, -1, -1, {}},
      {"60", false, 0, 0, 0, 0, -1, -1, {}},
      {"60 zz", false, 0, 0, 0, 0, -1, -1, {}},
      {"# 60 100", false, 0, 0, 0, 0, -1, -1, {}},
      {"until 3", true, 1, 1, 1, 0, 3, -1, {}},
      {"until 3 1000 1 30", true, 1, 1, 30, 0x1000, 3, -1, {}},
      {"until 3 zz 0 -4", true, 1, 1, 1, 0, 3, -1, {}},
      {"until", false, 0, 0, 0, 0, -1, -1, {}},
      {"until x", false, 0, 0, 0, 0, -1, -1, {}},
      {"seek 12 0 80", true, 300, 2, 20, 0, -1, 12, {0, 80, 0, 0, 0, 0}},
      {"seek 12 -80 q 0 0 0", true, 1, 1, 1, 0, -1, 12, {0xB0, 0, 0, 0, 0, 0}},
      {"seek", false, 0, 0, 0, 0, -1, -1, {}},
  };
  for (const auto& c : cases) {
    PadScript script = PadScript::parse(c.line, 1);
    SCOPED_TRACE(c.line);
    ASSERT_EQ(script.segments().size(), c.kept ? 1u : 0u);
    if (!c.kept) continue;
    const ScriptSegment& seg = script.segments()[0];
    EXPECT_EQ(seg.frames, c.frames);
    EXPECT_EQ(seg.on, c.on);
    EXPECT_EQ(seg.period, c.period);
    EXPECT_EQ(seg.buttons, c.buttons);
    EXPECT_EQ(seg.until_scene, c.until);
    EXPECT_EQ(seg.seek_target, c.seek);
    EXPECT_EQ(seg.values, c.values);
  }
}

TEST(PadScript, CarriageReturnsAndTheSegmentLimit) {
  EXPECT_EQ(PadScript::parse("2 100\r\n\r\n#x\n3 200\r", 1).segments().size(), 2u);
  std::string many;
  for (int i = 0; i < 9000; ++i) many += "1 100\n";
  EXPECT_EQ(PadScript::parse(many, 1).segments().size(), kMaxSegments);
}

TEST(PadScript, HoldsRunTheirCountAndTheLastRepeats) {
  Observed cells;
  PadScript script = PadScript::parse("2 100 10 20 30 40 50 60\n3 1000\n", 0x5);
  Poll p = apply(script);
  EXPECT_EQ(p.mask, 0x5u);
  EXPECT_EQ(p.s[0].button, PAD_BUTTON_A);
  EXPECT_EQ(p.s[0].stickX, 10);
  EXPECT_EQ(p.s[0].stickY, 20);
  EXPECT_EQ(p.s[0].triggerLeft, 30);
  EXPECT_EQ(p.s[0].triggerRight, 40);
  EXPECT_EQ(p.s[0].substickX, 50);
  EXPECT_EQ(p.s[0].substickY, 60);
  EXPECT_EQ(p.s[0].err, 0);
  EXPECT_EQ(p.s[0].extButton, 0x2000u) << "left as the caller filled it";
  EXPECT_EQ(p.s[1].err, PAD_ERR_NO_CONTROLLER);
  EXPECT_EQ(p.s[2].button, PAD_BUTTON_A);
  EXPECT_EQ(apply(script).s[0].button, PAD_BUTTON_A);
  for (int i = 0; i < 20; ++i) EXPECT_EQ(apply(script).s[0].button, PAD_BUTTON_START) << i;
}

TEST(PadScript, UntilPulsesUntilTheScene) {
  Observed cells;
  PadScript script = PadScript::parse("until 3 1000 1 30\n5 100\n", 1);
  std::vector<int> presses;
  for (int i = 0; i < 61; ++i) presses.push_back(apply(script).s[0].button != 0);
  for (int i = 0; i < 61; ++i) EXPECT_EQ(presses[i], i % 30 == 0) << i;
  observe_scene(3);
  EXPECT_EQ(apply(script).s[0].button, PAD_BUTTON_A);

  // Already at the scene: skipped without a press.
  PadScript skip = PadScript::parse("until 3\n5 200\n", 1);
  EXPECT_EQ(apply(skip).s[0].button, PAD_BUTTON_B);
  // A last until pulses forever.
  PadScript last = PadScript::parse("until 3 100\n", 1);
  EXPECT_EQ(apply(last).s[0].button, PAD_BUTTON_A);
  EXPECT_EQ(apply(last).s[0].button, PAD_BUTTON_A);
}

TEST(PadScript, SeekPulsesTheStickAndLogs) {
  Observed cells;
  unsetenv("QUORL_PLATFORM_QUIET");
  PadScript script = PadScript::parse("seek 12 0 80\n1 100\n", 1);
  for (int i = 0; i < 40; ++i) {
    Poll p = apply(script);
    EXPECT_EQ(p.s[0].stickY, i % 20 < 2 ? 80 : 0) << i;
    EXPECT_EQ(p.s[0].stickX, 0);
    EXPECT_EQ(p.s[0].button, 0);
  }
  observe_stage_hover(12);
  Poll done;
  std::string log = quorl::test::capture_stderr([&] { done = apply(script); });
  EXPECT_EQ(log, "jx: pad script: seek 12 done after 40 frames (hover 12)\n");
  EXPECT_EQ(done.s[0].button, PAD_BUTTON_A);

  // Gives up after MAX polls; no line when no poll was spent.
  Observed::reset();
  PadScript capped = PadScript::parse("seek 7 10 0 1 1 3\n1 200\n", 1);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(apply(capped).s[0].stickX, 10);
  log = quorl::test::capture_stderr([&] { EXPECT_EQ(apply(capped).s[0].button, PAD_BUTTON_B); });
  EXPECT_EQ(log, "jx: pad script: seek 7 done after 3 frames (hover -1)\n");
  observe_stage_hover(7);
  PadScript at_target = PadScript::parse("seek 7\n1 200\n", 1);
  log = quorl::test::capture_stderr([&] { apply(at_target); });
  EXPECT_EQ(log, "");
}

TEST(PadScript, EmptyScriptDrivesNothing) {
  PadScript script = PadScript::parse("# nothing\nzz\n", 1);
  EXPECT_EQ(apply(script).mask, 0u);
}

TEST(PadScript, ChannelMasks) {
  const struct {
    const char* value;
    std::uint8_t def, want;
  } cases[] = {{nullptr, 1, 1}, {nullptr, 2, 2},  {"", 2, 2}, {"13", 1, 0xA},
               {"x", 2, 1},     {"0123", 1, 0xF}, {"4", 2, 1}};
  for (const auto& c : cases) EXPECT_EQ(channel_mask(c.value, c.def), c.want) << (c.value ? c.value : "(unset)");
}

TEST(PadScript, LoadFromTheEnvironment) {
  unsetenv("QUORL_PLATFORM_QUIET");
  quorl::test::TempDir dir;
  std::string path = (dir.path / "run.txt").string();
  std::ofstream(path) << "60 100\nuntil 2\nbad\n";
  std::string bad = (dir.path / "bad.txt").string();
  std::ofstream(bad) << "60 100\n\xff\n";

  unsetenv("QUORL_TEST_SCRIPT");
  EXPECT_EQ(quorl::test::capture_stderr([] { EXPECT_EQ(PadScript::load("QUORL_TEST_SCRIPT", "X", 1), nullptr); }), "");
  setenv("QUORL_TEST_SCRIPT", "", 1);
  EXPECT_EQ(PadScript::load("QUORL_TEST_SCRIPT", "X", 1), nullptr);

  setenv("QUORL_TEST_SCRIPT", "/x/Run.LUA", 1);
  EXPECT_EQ(quorl::test::capture_stderr([] { EXPECT_EQ(PadScript::load("QUORL_TEST_SCRIPT", "X", 1), nullptr); }),
            "jx: pad script: .lua scripts are not supported by the Vesk platform yet (/x/Run.LUA)\n");

  for (const std::string& p : {(dir.path / "missing.txt").string(), bad}) {
    setenv("QUORL_TEST_SCRIPT", p.c_str(), 1);
    EXPECT_EQ(quorl::test::capture_stderr([] { EXPECT_EQ(PadScript::load("QUORL_TEST_SCRIPT", "X", 1), nullptr); }),
              "jx: pad script: cannot open " + p + "\n");
  }

  setenv("QUORL_TEST_SCRIPT", path.c_str(), 1);
  setenv("QUORL_TEST_CHANNELS", "13", 1);
  std::unique_ptr<PadScript> script;
  EXPECT_EQ(
      quorl::test::capture_stderr([&] { script = PadScript::load("QUORL_TEST_SCRIPT", "QUORL_TEST_CHANNELS", 1); }),
      "jx: pad script: 2 segments from " + path + "\n");
  ASSERT_NE(script, nullptr);
  EXPECT_EQ(script->mask(), 0xA);
  unsetenv("QUORL_TEST_SCRIPT");
  unsetenv("QUORL_TEST_CHANNELS");
}

TEST(PadScript, NoPauseKeepsStartOutDuringAMatch) {
  Observed cells;
  // The switch is read once per process; this test sets it before any use
  // in this binary only if nothing read it yet, so check against what it reads.
  bool no_pause = pad_no_pause();
  PadScript script = PadScript::parse("30 1100\n", 1);
  EXPECT_EQ(apply(script).s[0].button, PAD_BUTTON_START | PAD_BUTTON_A);
  observe_scene(2);
  EXPECT_EQ(apply(script).s[0].button, no_pause ? PAD_BUTTON_A : (PAD_BUTTON_START | PAD_BUTTON_A));
}

}  // namespace
}  // namespace quorl_platform::script
