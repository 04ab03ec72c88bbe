#include <gtest/gtest.h>

#include <cmath>

#include "quorl_engine/src/audio/synth.hpp"
#include "tests/fixtures/audio_samples.hpp"

// Driver entries running script programs, and the game's sound-effect
// operations on them.
namespace {

namespace audio = quorl_engine::audio;
namespace fx = quorl::fixtures;
using fx::sem_cmd;

constexpr std::uint32_t key200 = 0x01000000u | 200;
constexpr std::uint32_t end_cmd = 0x0F000000u;
std::uint32_t wait(std::uint32_t n) { return sem_cmd(0, n); }

using Programs = std::vector<std::vector<std::uint32_t>>;

struct Synth {
  std::unique_ptr<audio::AxState> ax = audio::ax_state_new();
  std::unique_ptr<audio::SynthEngine> s = std::make_unique<audio::SynthEngine>(*ax);
  std::vector<std::string> log;
  explicit Synth(const Programs& programs, const std::vector<std::uint32_t>& starts = {0}) {
    s->log_lines = &log;
    s->started = true;
    s->links_on = true;
    audio::SynthCarveAreas(*s, 0x40000);
    audio::TKV_SynthSFXAllocateBank(*s, 0x40000);
    fx::SsmBank layout;
    layout.first = 200;
    fx::add_tone(layout, 500, 32000, 12000);
    fx::add_tone(layout, 1000, 32000, 12000);
    EXPECT_TRUE(audio::TKV_SynthSFXLoad(*s, 0, fx::ssm_file(layout), 1).has_value());
    if (!programs.empty()) {
      EXPECT_TRUE(audio::SynthInstallScript(*s, fx::sem_file(fx::sem_with_programs(starts, programs))).has_value());
    }
  }
  const audio::Frame& frame() {
    audio::AXDriverCallback(*s);
    return ax->render_frame(s->memory.bytes);
  }
  audio::DriverEntry& entry(std::int32_t vid) { return s->entries[vid & 127]; }
  int keyed() const {
    return int(std::count_if(log.begin(), log.end(), [](const std::string& l) { return l.ends_with(" keyed"); }));
  }
};

TEST(SynthDriver, EntriesAreTakenFromTheTopDown) {
  Synth y(Programs{{key200, wait(10), end_cmd}});
  const std::int32_t a = audio::TKV_AudioSFXStartParam(*y.s, 0, 254, 128, 0, 7);
  const std::int32_t b = audio::TKV_AudioSFXStartParam(*y.s, 0, 254, 128, 0, 7);
  EXPECT_EQ(a, 95);
  EXPECT_EQ(b, 128 + 94);
  EXPECT_EQ(y.s->active_count, 2);
}

TEST(SynthDriver, KeyWaitEndKeysAtTheFirstFrameAndEndsTenLater) {
  Synth y(Programs{{key200, wait(10), end_cmd}});
  const std::int32_t vid = audio::TKV_AudioSFXStartParam(*y.s, 0, 254, 128, 0, 7);
  EXPECT_EQ(y.entry(vid).node, -1);  // nothing until the next driver frame
  y.frame();
  const std::int32_t node = y.entry(vid).node;
  ASSERT_GT(node, 0);
  EXPECT_EQ(y.s->nodes[node & 63].sfx_id, 200);
  EXPECT_EQ(y.log.back(), "K 0 fid 200 vol 254 pri 5 vid " + std::to_string(node) + " keyed");
  EXPECT_TRUE(audio::TKV_AudioSFXCheck(*y.s, vid));
  for (int i = 0; i < 9; ++i) y.frame();
  EXPECT_EQ(y.entry(vid).state(), 1u);
  EXPECT_EQ(y.s->nodes[node & 63].flags, 0);
  y.frame();  // tenth frame after the key
  EXPECT_EQ(y.entry(vid).state(), 0u);
  EXPECT_EQ(y.s->nodes[node & 63].flags, audio::node_flag::released);
  EXPECT_EQ(y.s->linked_count, 0);
  EXPECT_FALSE(audio::TKV_AudioSFXCheck(*y.s, vid));
  y.frame();  // back on the free list
  EXPECT_EQ(y.s->active_count, 0);
  EXPECT_EQ(y.s->free_head, std::optional<std::uint8_t>(95));
}

TEST(SynthDriver, ARequestTakesEffectAtTheNextWait) {
  // Volume 100 with no wait of its own: applied with the following wait.
  Synth y(Programs{{key200, wait(2), sem_cmd(6, 100), wait(3), sem_cmd(6, (4 << 8) | 50), wait(1), end_cmd}});
  const std::int32_t vid = audio::TKV_AudioSFXStartParam(*y.s, 0, 254, 128, 0, 7);
  y.frame();
  const std::int32_t node = y.entry(vid).node;
  auto target = [&] { return y.s->nodes[node & 63].user_vol[0].target; };
  EXPECT_EQ(target(), 1.0f);
  y.frame();
  EXPECT_EQ(target(), 1.0f);
  y.frame();  // the third frame runs the volume and the wait
  EXPECT_EQ(target(), 100.0f / 255.0f);
  // A command with a wait of its own runs the earlier requests, then waits,
  // then sets its value: 50 reaches the node only at the next wait.
  for (int i = 0; i < 3; ++i) y.frame();
  EXPECT_EQ(y.entry(vid).script_volume, 50);
  EXPECT_EQ(target(), 100.0f / 255.0f);
  for (int i = 0; i < 4; ++i) y.frame();
  EXPECT_EQ(target(), 50.0f / 255.0f);
}

TEST(SynthDriver, LoopsCountAndForever) {
  // Counter 2: the key runs three times, the third pass falls through to the end.
  Synth y(Programs{{sem_cmd(2, 2), key200, wait(1), sem_cmd(3, 3), end_cmd},
                   {sem_cmd(2, 0), key200, wait(1), sem_cmd(3, 3), end_cmd}});
  const std::int32_t counted = audio::TKV_AudioSFXStartParam(*y.s, 0, 254, 128, 0, 7);
  for (int i = 0; i < 8; ++i) y.frame();
  EXPECT_EQ(y.keyed(), 3);
  EXPECT_EQ(y.entry(counted).state(), 0u);
  const std::int32_t forever = audio::TKV_AudioSFXStartParam(*y.s, 1, 254, 128, 0, 7);
  for (int i = 0; i < 40; ++i) y.frame();
  EXPECT_EQ(y.keyed(), 3 + 40);
  EXPECT_EQ(y.entry(forever).state(), 1u);
  audio::TKV_AudioSFXKeyOff(*y.s, forever);
  EXPECT_EQ(y.entry(forever).state(), 0u);
}

TEST(SynthDriver, StopProgramLetsTheNotePlay) {
  Synth y(Programs{{key200, sem_cmd(14, 0), end_cmd}});
  const std::int32_t vid = audio::TKV_AudioSFXStartParam(*y.s, 0, 254, 128, 0, 7);
  y.frame();
  EXPECT_EQ(y.entry(vid).state(), 2u);
  const std::int32_t node = y.entry(vid).node;
  EXPECT_GT(node, 0);
  for (int i = 0; i < 5; ++i) y.frame();
  EXPECT_EQ(y.s->nodes[node & 63].flags, 0);
  EXPECT_EQ(y.entry(vid).state(), 2u);
}

TEST(SynthDriver, APausedProgramDoesNotAdvance) {
  Synth y(Programs{{key200, wait(4), sem_cmd(1, 201), wait(4), end_cmd}});
  const std::int32_t vid = audio::TKV_AudioSFXStartParam(*y.s, 0, 254, 128, 0, 7);
  y.frame();
  y.entry(vid).control |= audio::entry_bit::paused;
  for (int i = 0; i < 10; ++i) y.frame();
  EXPECT_EQ(y.keyed(), 1);
  y.entry(vid).control &= ~audio::entry_bit::paused;
  for (int i = 0; i < 3; ++i) y.frame();
  EXPECT_EQ(y.keyed(), 1);
  y.frame();
  EXPECT_EQ(y.keyed(), 2);  // resumed where it stopped
}

TEST(SynthDriver, ProgramsPastTheScriptEndAndNoScriptEnd) {
  Synth y(Programs{{key200}});
  const std::int32_t vid = audio::TKV_AudioSFXStartParam(*y.s, 0, 254, 128, 0, 7);
  y.frame();
  EXPECT_EQ(y.entry(vid).state(), 0u);  // ran off the end: ended
  EXPECT_EQ(y.keyed(), 1);
}

TEST(SynthDriver, TheScriptKeysVoicesAtItsTimes) {
  // 500 Hz for 6 frames, a gap until frame 30, then 1000 Hz.
  Synth y(Programs{{key200, wait(6), end_cmd}, {wait(30), sem_cmd(1, 201), wait(6), end_cmd}});
  audio::TKV_AudioSFXStartParam(*y.s, 0, 254, 128, 0, 7);
  audio::TKV_AudioSFXStartParam(*y.s, 1, 254, 128, 0, 7);
  std::vector<double> level;
  for (int i = 0; i < 45; ++i) {
    const auto& f = y.frame();
    double s = 0;
    for (int j = 0; j < audio::frame_samples; ++j) s += double(f[2 * j]) * f[2 * j];
    level.push_back(std::sqrt(s / audio::frame_samples));
  }
  for (int i = 0; i < 5; ++i) EXPECT_GT(level[i], 1000.0) << i;
  for (int i = 20; i < 30; ++i) EXPECT_EQ(level[i], 0.0) << i;  // faded out and freed
  for (int i = 31; i < 36; ++i) EXPECT_GT(level[i], 1000.0) << i;
}

TEST(SynthSfx, StartFailuresAndTheirWords) {
  struct Case {
    const char* name;
    std::int32_t id, group, channel;
    bool paused, full, no_script;
    const char* word;
  };
  const Case cases[] = {
      {"ok", 10001, 0, 7, false, false, false, "ok"},
      {"no script", 0, 0, 7, false, false, true, "nosem"},
      {"past its block", 10000 + 3, 0, 7, false, false, false, "badid"},
      {"no such block", 30000, 0, 7, false, false, false, "badid"},
      {"below the first id", -10000, 0, 7, false, false, false, "badid"},
      {"channel 16", 0, 0, 16, false, false, false, "badid"},
      {"group 256", 0, 256, 7, false, false, false, "badid"},
      {"paused channel", 0, 0, 5, true, false, false, "paused"},
      {"all entries busy", 0, 0, 7, false, true, false, "nofree"},
  };
  for (const Case& c : cases) {
    // Block 0: programs 0, 1; block 1: programs 2..4; block 2: program 5.
    Synth y(c.no_script ? Programs{} : Programs(6, {key200, wait(100), end_cmd}), {0, 2, 5});
    if (c.paused) audio::SynthPauseChannel(*y.s, 5, true);
    if (c.full) {
      for (int i = 0; i < 96; ++i) ASSERT_GE(audio::TKV_AudioSFXStartParam(*y.s, 0, 254, 128, 0, 7), 0);
    }
    y.log.clear();
    const std::int32_t vid = audio::TKV_AudioSFXStartParam(*y.s, c.id, 200, 64, c.group, c.channel);
    ASSERT_EQ(y.log.size(), 1u) << c.name;
    EXPECT_EQ(y.log[0], fmt::format("S {} vol 200 track {} ch {} h {} {}", c.id, c.group, c.channel, vid, c.word))
        << c.name;
    EXPECT_EQ(vid >= 0, std::string(c.word) == "ok") << c.name;
    if (vid >= 0) {
      EXPECT_EQ(y.entry(vid).pc, y.s->script->script_starts[3]) << c.name;
    }
  }
}

TEST(SynthSfx, PausingAChannel) {
  Synth y(Programs{{key200, wait(100), end_cmd}});
  const std::int32_t vid = audio::TKV_AudioSFXStartParam(*y.s, 0, 254, 128, 0, 5);
  y.frame();
  const std::int32_t node = y.entry(vid).node;
  audio::SynthPauseChannel(*y.s, 5, true);
  EXPECT_LT(audio::TKV_AudioSFXStartParam(*y.s, 0, 254, 128, 0, 5), 0);
  for (int i = 0; i < 15; ++i) y.frame();
  EXPECT_EQ(y.s->nodes[node & 63].flags, audio::node_flag::paused | audio::node_flag::halted);
  EXPECT_NE(y.entry(vid).control & audio::entry_bit::paused, 0u);
  EXPECT_EQ(y.ax->voices[node & 63].step, 0u);
  audio::SynthPauseChannel(*y.s, 5, false);
  EXPECT_EQ(y.s->nodes[node & 63].flags, 0);
  EXPECT_EQ(y.ax->voices[node & 63].step, 0x10000u);
  EXPECT_EQ(y.entry(vid).control & audio::entry_bit::paused, 0u);
  EXPECT_GE(audio::TKV_AudioSFXStartParam(*y.s, 0, 254, 128, 0, 5), 0);
}

TEST(SynthSfx, TraceLinesAndTheVariants) {
  Synth y(Programs{{key200, wait(100), end_cmd}});
  y.s->trace.emplace();
  const std::int32_t vid = audio::SynthPlayOnTrack(*y.s, 540001, 100, 64, 0);
  audio::SynthPlayOnTrack(*y.s, 0, 127, 64, 3);
  audio::SynthPlayOnTrack(*y.s, 540001, 0, 0, 3);
  audio::TKV_AudioSFXSetPan(*y.s, 95, 127);
  audio::TKV_AudioSFXSetPan(*y.s, 95, -5);
  audio::SynthPlayOnGroup22(*y.s, 140);
  audio::SynthPlayNameCall(*y.s, 510004);
  audio::SynthPlayUiSound(*y.s, 4);
  audio::SynthPlayMapped(*y.s, 525, 10, 10, -1);
  EXPECT_EQ(vid, -1);
  const std::vector<std::string> want = {
      "0 START 540000 0 128 0 7", "0 STARTRET -1 0 0 0 0",        "0 START 0 254 128 3 7", "0 STARTRET 95 0 0 0 0",
      "0 KOTRK 3 0 0 0 0",        "0 PAN 95 254 0 0 0",           "0 PAN 95 0 0 0 0",      "0 START 139 254 128 22 7",
      "0 STARTRET -1 0 0 0 0",    "0 START 510004 254 128 210 7", "0 STARTRET -1 0 0 0 0", "0 START 176 254 128 21 3",
      "0 STARTRET -1 0 0 0 0",    "0 START 525 20 20 0 7",        "0 STARTRET -1 0 0 0 0"};
  EXPECT_EQ(*y.s->trace, want);
  EXPECT_EQ(y.entry(95).state(), 0u);  // keyed off by its group
}

TEST(SynthSfx, VolumePanAndSends) {
  Synth y(Programs{{wait(2), key200, wait(100), end_cmd}});
  const std::int32_t vid = audio::TKV_AudioSFXStartParam(*y.s, 0, 254, 128, 0, 7);
  y.frame();
  // Before the key: stored for the key-on.
  audio::TKV_AudioSFXSetVolumeEx(*y.s, vid, 51);
  audio::TKV_AudioSFXSetPan(*y.s, vid, 127);
  EXPECT_FALSE(audio::TKV_AudioSFXSetMix(*y.s, vid, 0, 255));  // aux A is the script's
  EXPECT_FALSE(audio::TKV_AudioSFXSetMix(*y.s, vid, 2, 255));
  EXPECT_TRUE(audio::TKV_AudioSFXSetMix(*y.s, vid, 1, 255));
  EXPECT_EQ(y.entry(vid).aux_a_send, 0);
  for (int i = 0; i < 3; ++i) y.frame();
  const std::int32_t node = y.entry(vid).node;
  ASSERT_GT(node, 0);
  const auto& n = y.s->nodes[node & 63];
  EXPECT_EQ(n.user_vol[1].volume, 51.0f / 255.0f);
  EXPECT_EQ(n.pan, 254);
  // Send 255 at scale 255 is 65025 / 65535 of the way to the bus.
  EXPECT_NEAR(n.aux_b_gain, std::sqrt(65025.0 / 65535.0), 1e-6);
  EXPECT_NEAR(n.main_gain, std::sqrt(510.0 / 65535.0), 1e-6);
  EXPECT_EQ(n.aux_a_gain, 0.0f);
  // With a node: the node's volume fades to the new one, the entry keeps its own.
  audio::TKV_AudioSFXSetVolumeEx(*y.s, vid, 255);
  y.frame();
  EXPECT_EQ(n.user_vol[1].volume, 1.0f);
  EXPECT_EQ(y.entry(vid).game_volume, 51);
  // A stale vid does nothing.
  audio::TKV_AudioSFXSetPan(*y.s, vid + 128, 0);
  EXPECT_EQ(n.pan, 254);
}

}  // namespace
