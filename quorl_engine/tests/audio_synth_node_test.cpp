#include <gtest/gtest.h>

#include <cmath>

#include "quorl_core/src/panic.hpp"
#include "quorl_engine/src/audio/synth.hpp"
#include "tests/fixtures/audio_samples.hpp"

// Synth nodes: mix and delay arithmetic, voice stealing, key-off ramps, end
// detection, and what reaches the mixed frames.
namespace {

namespace audio = quorl_engine::audio;
namespace fx = quorl::fixtures;

struct Synth {
  std::unique_ptr<audio::AxState> ax = audio::ax_state_new();
  std::unique_ptr<audio::SynthEngine> s = std::make_unique<audio::SynthEngine>(*ax);
  Synth() {
    audio::SynthCarveAreas(*s, 0x40000);
    audio::TKV_SynthSFXAllocateBank(*s, 0x40000);
    fx::SsmBank layout;
    layout.first = 200;
    fx::add_tone(layout, 500, 32000, 12000);     // 200: a second of 500 Hz
    fx::add_tone(layout, 1000, 14 * 20, 12000);  // 201: 280 samples
    fx::add_tone(layout, 750, 32000, 12000);
    // 203: stereo, the two tones above.
    layout.sounds.push_back({32000, {layout.sounds[0].voices[0], layout.sounds[2].voices[0]}});
    EXPECT_TRUE(audio::TKV_SynthSFXLoad(*s, 0, fx::ssm_file(layout), 1).has_value());
  }
  std::int32_t play(std::int32_t id, std::uint8_t pan = 128, std::int32_t prio = 10, std::uint32_t group = 0,
                    std::uint8_t volume = 255) {
    return audio::TKV_SynthSFXPlayWithGroup(*s, id, 255, volume, pan, prio, 0, group, 1, 1, 1, 0, 0);
  }
  const audio::Frame& frame() {
    audio::SynthNodeFrame(*s);
    return ax->render_frame(s->memory.bytes);
  }
  const audio::AxVoiceRuntime& voice(std::int32_t h, int i = 0) { return ax->voices[*s->nodes[h & 63].voice[i]]; }
};

TEST(SynthNode, DelayTable) {
  struct Case {
    int pan, left, right;
  };
  const Case cases[] = {{128, 0, 0},  {131, 0, 0},  {132, 0, 1},  {175, 0, 22}, {176, 0, 22}, {177, 0, 23},
                        {229, 0, 30}, {230, 0, 31}, {255, 0, 31}, {127, 0, 0},  {0, 31, 0},   {80, 22, 0}};
  for (const Case& c : cases) {
    const auto [l, r] = audio::synth_pan_delays(std::uint8_t(c.pan));
    EXPECT_EQ(l, c.left) << c.pan;
    EXPECT_EQ(r, c.right) << c.pan;
  }
}

TEST(SynthNode, PanAndModeGiveTheMix) {
  struct Case {
    int mode_index, sound, pan;
    std::int32_t l0, r0, l1, r1;  // first and second voice
    std::int32_t right_shift;
  };
  const std::int32_t c128l = std::int32_t(std::sqrt(127.0 / 255) * 32767);
  const std::int32_t c128r = std::int32_t(std::sqrt(128.0 / 255) * 32767);
  const Case cases[] = {
      {0, 200, 128, c128l, c128r, 0, 0, 0}, {0, 200, 255, 0, 32767, 0, 0, 31},
      {0, 200, 0, 32767, 0, 0, 0, 0},       {0, 203, 128, c128l, 0, 0, c128r, 0},
      {1, 200, 40, 23169, 23169, 0, 0, 0},  {1, 203, 200, 11584, 11584, 11584, 11584, 0},
  };
  for (const Case& c : cases) {
    Synth y;
    ASSERT_TRUE(audio::TKV_SynthSetSoundMode(*y.s, c.mode_index));
    const std::int32_t h = y.play(c.sound, std::uint8_t(c.pan));
    ASSERT_GT(h, 0);
    EXPECT_EQ(y.voice(h).gains[0], c.l0) << c.sound << " " << c.pan;
    EXPECT_EQ(y.voice(h).gains[1], c.r0) << c.sound << " " << c.pan;
    if (c.sound == 203) {
      EXPECT_EQ(y.voice(h, 1).gains[0], c.l1);
      EXPECT_EQ(y.voice(h, 1).gains[1], c.r1);
    }
    EXPECT_EQ(y.voice(h).target_r, c.right_shift);
  }
  Synth y;
  EXPECT_FALSE(audio::TKV_SynthSetSoundMode(*y.s, 2));
  // Changing the mode re-mixes playing nodes.
  const std::int32_t h = y.play(200, 255);
  EXPECT_EQ(y.voice(h).gains[0], 23169);
  audio::TKV_SynthSetSoundMode(*y.s, 0);
  EXPECT_EQ(y.voice(h).gains[0], 0);
  EXPECT_EQ(y.voice(h).gains[1], 32767);
}

TEST(SynthNode, StartFillsTheVoices) {
  Synth y;
  const std::int32_t h = audio::TKV_SynthSFXPlayWithGroup(*y.s, 201, 255, 127, 128, 7, 0, 0, 2.0f, 1.0f, 1, 0, 0);
  ASSERT_EQ(h, 64 + (h & 63));
  const auto& v = y.voice(h);
  EXPECT_EQ(v.volume, std::int32_t(127.0f / 255.0f * 32767.0f));
  EXPECT_EQ(v.step, 0x20000u);
  EXPECT_EQ(v.dec.running, 1);
  EXPECT_EQ(y.s->nodes[h & 63].output_volume, v.volume);
  EXPECT_EQ(y.play(999), -1);  // no such sound
  const std::int32_t h2 = y.play(201, 128, 5, 7);
  EXPECT_EQ(h2, 128 + (h2 & 63));
  EXPECT_EQ(y.s->tracks[7], h2);
  EXPECT_EQ(y.play(999, 128, 5, 7), -1);
  EXPECT_EQ(y.s->tracks[7], -1);
  try {
    y.play(200, 128, 5, 256);
    FAIL();
  } catch (const quorl::Panic& p) {
    EXPECT_EQ(p.message(), "sfx group ID 256 out of range.");
  }
}

TEST(SynthNode, ASecondSoundOfATrackKeysOffTheFirst) {
  Synth y;
  y.s->links_on = true;
  const std::int32_t a = y.play(200, 128, 10, 3);
  y.s->entry_link[a & 63] = 17;
  y.s->entries[17].control = 1u << 30;
  y.s->entries[17].node = a;
  const std::int32_t b = y.play(200, 128, 10, 3);
  EXPECT_EQ(y.s->nodes[a & 63].flags, audio::node_flag::released);
  EXPECT_EQ(y.s->entries[17].state(), 0u);  // its driver entry ends
  EXPECT_EQ(y.s->entries[17].node, -1);
  EXPECT_EQ(y.s->tracks[3], b);
  const std::int32_t c = y.play(200, 128, 10, 0);
  const std::int32_t d = y.play(200, 128, 10, 0);
  EXPECT_EQ(y.s->nodes[c & 63].flags, 0);
  EXPECT_EQ(y.s->nodes[d & 63].flags, 0);
}

TEST(SynthNode, KeyOffRampsToSilenceThenFrees) {
  Synth y;
  const std::int32_t h = y.play(200);
  y.frame();
  const int v = *y.s->nodes[h & 63].voice[0];
  audio::TKV_SynthSFXKeyOff(*y.s, h);
  EXPECT_EQ(y.ax->blocks[v][audio::vpb::priority + 3], 1);  // first to be stolen
  EXPECT_EQ(audio::SynthNodeAlive(*y.s, h), -1);
  audio::TKV_SynthSFXKeyOff(*y.s, h);       // released already: nothing
  audio::TKV_SynthSFXKeyOff(*y.s, h + 64);  // stale: nothing
  int frames = 0;
  while (y.s->nodes[h & 63].handle == h && frames < 40) {
    const std::uint16_t before = y.s->nodes[h & 63].output_volume;
    y.frame();
    ++frames;
    if (y.s->nodes[h & 63].handle == h) {
      EXPECT_LE(before - y.s->nodes[h & 63].output_volume, 3200);
    }
  }
  EXPECT_EQ(frames, 12);  // 32767 at 3,200 a frame, then the last 767
  EXPECT_EQ(y.ax->in_use[v], 0);
}

TEST(SynthNode, EndedVoicesAreStoppedWithin8Frames) {
  Synth y;
  const std::int32_t h = y.play(201);
  EXPECT_EQ(audio::SynthNodeAlive(*y.s, h), h);
  for (int i = 0; i < 3; ++i) y.frame();  // 280 samples end in the second frame
  EXPECT_EQ(audio::SynthNodeAlive(*y.s, h), -1);
  for (int i = 0; i < 8; ++i) y.frame();
  EXPECT_EQ(y.s->nodes[h & 63].handle, 0);
  EXPECT_EQ(y.ax->in_use[h & 63], 0);
}

TEST(SynthNode, StealingTakesTheLowestPriorityAndEndsItsOwner) {
  Synth y;
  std::vector<std::string> log;
  y.s->log_lines = &log;
  y.s->links_on = true;
  const std::int32_t stereo = y.play(203, 128, 3);  // voices at priority 3
  y.s->entry_link[stereo & 63] = 2;
  y.s->entries[2].control = 1u << 30;
  for (int i = 0; i < 62; ++i) ASSERT_GT(y.play(200, 128, 20), 0);
  const int second = *y.s->nodes[stereo & 63].voice[1];
  const std::int32_t h = y.play(201, 128, 30);
  ASSERT_GT(h, 0);
  EXPECT_EQ(h & 63, stereo & 63);  // the first of the two lowest
  EXPECT_EQ(y.s->entries[2].state(), 0u);
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0], "X stolen fid 203 by prio 31");
  EXPECT_EQ(y.s->nodes[second].handle, 0);
  EXPECT_EQ(y.ax->in_use[second], 1);
  y.frame();  // the stolen node's second voice goes back
  EXPECT_EQ(y.ax->in_use[second], 0);
}

TEST(SynthNode, AStereoSoundThatWouldStealItsOwnVoiceFails) {
  Synth y;
  for (int i = 0; i < 63; ++i) ASSERT_GT(y.play(200, 128, 20), 0);
  // One voice free: the second acquisition steals the first (the lowest).
  EXPECT_EQ(y.play(203, 128, 1), -1);
  EXPECT_EQ(std::count(y.ax->in_use.begin(), y.ax->in_use.end(), 1), 63);
}

double rms(const audio::Frame& f, int ch) {
  double s = 0;
  for (int j = 0; j < audio::frame_samples; ++j) s += double(f[2 * j + ch]) * f[2 * j + ch];
  return std::sqrt(s / audio::frame_samples);
}

TEST(SynthNode, TheMixCarriesThePansRatio) {
  for (int pan : {32, 128, 220}) {
    Synth y;
    audio::TKV_SynthSetSoundMode(*y.s, 0);
    ASSERT_GT(y.play(200, std::uint8_t(pan)), 0);
    double l = 0, r = 0;
    for (int i = 0; i < 20; ++i) {
      const auto& f = y.frame();
      if (i >= 10) l += rms(f, 0), r += rms(f, 1);
    }
    const double want = std::sqrt(double(pan) / double(255 - pan));
    EXPECT_NEAR(r / l, want, 0.02 * want) << pan;
    EXPECT_GT(l + r, 1000.0);
  }
}

}  // namespace
