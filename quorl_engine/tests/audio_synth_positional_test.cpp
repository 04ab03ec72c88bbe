#include <gtest/gtest.h>

#include "quorl_engine/src/audio/synth.hpp"
#include "tests/fixtures/audio_samples.hpp"

// Positional sounds: sweeps of pan and volume, pans from an owner's place,
// removal.
namespace {

namespace audio = quorl_engine::audio;
namespace fx = quorl::fixtures;

struct Synth {
  std::unique_ptr<audio::AxState> ax = audio::ax_state_new();
  std::unique_ptr<audio::SynthEngine> s = std::make_unique<audio::SynthEngine>(*ax);
  Synth() {
    s->started = true;
    s->links_on = true;
    audio::SynthCarveAreas(*s, 0x40000);
    audio::TKV_SynthSFXAllocateBank(*s, 0x40000);
    fx::SsmBank layout;
    fx::add_tone(layout, 500, 32000, 12000);
    EXPECT_TRUE(audio::TKV_SynthSFXLoad(*s, 0, fx::ssm_file(layout), 1).has_value());
    EXPECT_TRUE(audio::SynthInstallScript(
                    *s, fx::sem_file(fx::sem_with_programs({0}, {{0x01000000u, 1000, 0x0F000000u}, {0x0F000000u}})))
                    .has_value());
    s->trace.emplace();
  }
  std::vector<std::string> words(std::string_view word) {
    std::vector<std::string> out;
    for (const auto& l : *s->trace) {
      const auto at = l.find(' ');
      if (l.compare(at + 1, word.size() + 1, std::string(word) + " ") == 0) out.push_back(l.substr(at + 1));
    }
    return out;
  }
};

TEST(SynthPositional, PanSweepBothWays) {
  for (auto [left, right] : {std::pair{0, 127}, std::pair{127, 0}}) {
    Synth y;
    const auto [ok, serial] = audio::SynthAddPositional(*y.s, 1, nullptr, 6, 0, 100, 100, left, right, 10, 0, -1);
    ASSERT_TRUE(ok);
    EXPECT_EQ(serial, 1u);
    const std::int32_t vid = y.s->positional[0].voice_id;
    EXPECT_EQ(vid, 95);
    EXPECT_EQ(y.words("START"), std::vector<std::string>{"START 0 200 128 0 7"});
    for (int f = 0; f < 12; ++f) audio::SynthPositionalFrame(*y.s);
    std::vector<std::string> want;
    for (int p : {0, 12, 25, 38, 50, 63, 76, 88, 101, 114, 127}) want.push_back(fmt::format("PAN 95 {} 0 0 0", 2 * p));
    EXPECT_EQ(y.words("PAN"), want);
    EXPECT_TRUE(y.s->positional.empty());
  }
}

TEST(SynthPositional, VolumeSweepAndMirroredPans) {
  Synth y;
  audio::SynthAddPositional(*y.s, 1, nullptr, 8, 0, 100, 20, 0, 0, 4, 0, -1);
  audio::SynthAddPositional(*y.s, -1, nullptr, 1, 0, 50, 50, 10, 30, 2, 0, -1);
  audio::SynthAddPositional(*y.s, 1, nullptr, 7, 0, 50, 50, 40, 40, 0, 0, -1);  // end frame 0: once
  EXPECT_EQ(y.s->positional[0].vol, 127);
  for (int f = 0; f < 6; ++f) audio::SynthPositionalFrame(*y.s);
  std::vector<std::string> vols, pans;
  for (const auto& l : y.words("VOL"))
    if (l.starts_with("VOL 95 ")) vols.push_back(l);
  EXPECT_EQ(vols, (std::vector<std::string>{"VOL 95 200 0 0 0", "VOL 95 160 0 0 0", "VOL 95 120 0 0 0",
                                            "VOL 95 80 0 0 0", "VOL 95 40 0 0 0"}));
  for (const auto& l : y.words("PAN"))
    if (!l.starts_with("PAN 95 ")) pans.push_back(l);
  // Kind 1 mirrored (direction -1): 127 - (10, 20, 30); kind 7 with equal pans: 63 once.
  EXPECT_EQ(pans, (std::vector<std::string>{"PAN 222 234 0 0 0", "PAN 349 126 0 0 0", "PAN 222 214 0 0 0",
                                            "PAN 222 194 0 0 0"}));
}

struct Owners {
  float x = 0;
  int draws = 0;
};

TEST(SynthPositional, PanFollowsTheOwnerAcrossTheScreen) {
  Synth y;
  static Owners o;
  o = {};
  y.s->callbacks.param = &o;
  y.s->callbacks.owner_kind = [](void*, const void* owner) { return *static_cast<const int*>(owner); };
  y.s->callbacks.fighter_position = [](void* p, const void*, float* xyz) {
    xyz[0] = static_cast<Owners*>(p)->x;
    xyz[1] = xyz[2] = 0;
  };
  y.s->callbacks.screen_bounds = [](void*, float* b) {
    b[0] = -100;
    b[1] = 0;
    b[2] = 100;
  };
  y.s->callbacks.random = [](void* p, std::int32_t) {
    return ++static_cast<Owners*>(p)->draws % 2;  // 1, 0, 1, ...
  };
  static const int fighter = 4, other = 2;
  audio::SynthAddPositional(*y.s, 0, &fighter, 0, 0, 100, 100, 0, 127, 100, 0, -1);
  audio::SynthAddPositional(*y.s, 0, &other, 0, 0, 100, 100, 0, 127, 100, 0, -1);
  EXPECT_EQ(o.draws, 2);
  EXPECT_EQ(y.s->positional[0].direction, -1.0f);
  EXPECT_EQ(y.s->positional[1].direction, 1.0f);
  std::vector<std::string> pans;
  for (float x : {-50.0f, 0.0f, 50.0f, 99.0f, 150.0f}) {
    o.x = x;
    y.s->trace->clear();
    audio::SynthPositionalFrame(*y.s);
    for (const auto& l : y.words("PAN")) pans.push_back(l);
  }
  // 64 - 64 x 0.5, the middle, 64 + 63 x 0.5, 64 + 63 x 0.99, off the screen.
  EXPECT_EQ(pans, (std::vector<std::string>{"PAN 95 64 0 0 0", "PAN 95 128 0 0 0", "PAN 95 190 0 0 0",
                                            "PAN 95 252 0 0 0", "PAN 95 128 0 0 0"}));
  ASSERT_EQ(y.s->positional.size(), 1u);    // the owner that is neither kind went at once
  EXPECT_EQ(y.s->entries[94].state(), 1u);  // its effect plays on
  EXPECT_FALSE(audio::SynthKillPositional(*y.s, &fighter, -1));
  EXPECT_TRUE(audio::SynthKillPositionalOwner(*y.s, &fighter));
  EXPECT_FALSE(audio::SynthKillPositionalOwner(*y.s, &fighter));
  EXPECT_EQ(y.s->entries[95].state(), 0u);
}

TEST(SynthPositional, RefusalsAndAPlayingEffect) {
  Synth y;
  EXPECT_FALSE(audio::SynthAddPositional(*y.s, 1, nullptr, 10, 0, 1, 1, 0, 0, 1, 0, -1).first);
  EXPECT_FALSE(audio::SynthAddPositional(*y.s, 1, nullptr, 6, 540000, 1, 1, 0, 0, 1, 0, -1).first);
  const auto [ok, serial] = audio::SynthAddPositional(*y.s, 1, nullptr, 9, 0, 1, 1, 0, 0, 1, 0, 77);
  EXPECT_TRUE(ok);
  EXPECT_EQ(serial, 1u);
  EXPECT_EQ(y.s->positional[0].voice_id, 77);
  EXPECT_TRUE(y.words("START").empty());
  EXPECT_TRUE(audio::SynthKillPositional(*y.s, nullptr, 77));
}

}  // namespace
