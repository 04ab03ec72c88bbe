#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>

#include "quorl_engine/src/audio/sim.hpp"
#include "tests/fixtures/audio_samples.hpp"
#include "tests/fixtures/disc_builder.hpp"

// The engine's entry points: their answers without a synthesizer, the
// conversions of the game's scale, and a sound started through them
// reaching the mixed frames.
namespace {

namespace audio = quorl_engine::audio;
namespace fx = quorl::fixtures;

std::shared_ptr<const audio::DiscImage> sim_disc() {
  static std::shared_ptr<const audio::DiscImage> made;
  if (made) return made;
  fx::DiscBuilder d;
  fx::SsmBank main;
  fx::add_tone(main, 440, 32000, 12000);  // sound 0: a second of 440 Hz
  fx::add_tone(main, 1000, 32000, 12000);
  d.file("audio/us/main.ssm", fx::ssm_file(main));
  // Programs 0 and 1 key sounds 0 and 1 for 300 frames; the others just end.
  std::vector<std::vector<std::uint32_t>> programs;
  for (std::uint32_t k = 0; k < 200; ++k)
    programs.push_back(k < 2 ? std::vector<std::uint32_t>{0x01000000u | k, 300, 0x0F000000u}
                             : std::vector<std::uint32_t>{0x0F000000u});
  d.file("audio/us/kravv2.sem", fx::sem_file(fx::sem_with_programs({0}, programs)));
  const std::string path = fmt::format("{}quorl_sim_{}.iso", ::testing::TempDir(), getpid());
  d.write(path);
  auto image = audio::open_disc_image(path);
  EXPECT_TRUE(image) << image.error();
  made = *image;
  return made;
}

struct Installed {
  Installed() {
    auto e = audio::make_synth_engine();
    auto r = audio::SynthStart(*e->synth, sim_disc());
    EXPECT_TRUE(r) << r.error();
    e->synth->trace.emplace();
    audio::sim_install(std::move(e));
  }
  ~Installed() { audio::sim_take(); }
  std::vector<std::string> trace() {
    std::vector<std::string> t;
    audio::with_synth([&](audio::SynthEngine& s) { t = *s.trace; });
    return t;
  }
};

TEST(AudioSim, EmptySlotAnswers) {
  audio::sim_take();
  EXPECT_FALSE(audio::sim_is_active());
  EXPECT_EQ(audio::sim_sfx_start(1, 127, 64), -1);
  EXPECT_EQ(audio::sim_sfx_start_ex(1, 127, 64, 3), -1);
  EXPECT_FALSE(audio::sim_sfx_set_pitch(95, 100));
  EXPECT_EQ(audio::sim_map_sound_id(150050), 150050);
  EXPECT_EQ(audio::sim_stop_stream_voice(), 2);
  audio::sim_mark_recent(1);
  audio::sim_held_a_start();
  audio::sim_held_b_release(1);
  audio::sim_request_menu_banks();
  audio::sim_frame_update();
  audio::sim_reset_mix_state();
  audio::sim_pause_all(true);
  audio::sim_positional_update();
  EXPECT_EQ(audio::sim_positional_add(1, nullptr, 6, 1, 1, 1, 0, 0, 1, 0, -1), 0u);
  EXPECT_EQ(audio::sim_positional_find(1), -1);
  EXPECT_EQ(audio::sim_positional_remove(nullptr), 0);
  EXPECT_EQ(audio::sim_positional_remove_one(nullptr, 1), 0);
  audio::sim_set_positional_callbacks({});
  EXPECT_EQ(audio::sim_take(), nullptr);
}

TEST(AudioSim, TheGamesScaleIsDoubled) {
  Installed in;
  EXPECT_TRUE(audio::sim_is_active());
  const std::int32_t vid = audio::sim_sfx_start(1, 127, 64);
  audio::sim_sfx_start(1, 200, -4);
  audio::sim_sfx_start(540005, 100, 100);
  audio::sim_sfx_start_ex(1, 10, 20, 9);
  audio::sim_sfx_start_ex(540001, 10, 20, 9);
  EXPECT_EQ(audio::sim_sfx_start_ex(540002, 10, 20, 0), -1);
  std::vector<std::string> starts;
  for (const auto& l : in.trace())
    if (l.starts_with("0 START ") || l.starts_with("0 KOTRK") || l.starts_with("0 PITCH")) starts.push_back(l);
  EXPECT_EQ(starts,
            (std::vector<std::string>{"0 START 1 254 128 0 7", "0 START 1 255 0 0 7", "0 START 540000 0 128 0 7",
                                      "0 START 1 20 40 9 7", "0 KOTRK 9 0 0 0 0", "0 START 540000 0 128 0 7"}));
  EXPECT_TRUE(audio::sim_sfx_set_pitch(vid, 5000));
  audio::with_synth([&](audio::SynthEngine& s) {
    EXPECT_EQ(s.entries[vid & 127].game_pitch, 1200);
    EXPECT_NE(s.entries[vid & 127].control & audio::entry_bit::game_pitch, 0u);
  });
  EXPECT_FALSE(audio::sim_sfx_set_pitch(vid + 128, 0));  // the entry carries another vid
  EXPECT_EQ(in.trace().back(), "0 PITCH " + std::to_string(vid + 128) + " 0 0 0 0");
}

TEST(AudioSim, HeldSoundsRecentMemoryAndMapping) {
  Installed in;
  audio::sim_held_a_start();
  audio::sim_held_a_start();
  audio::sim_held_a_start();
  audio::sim_held_a_release(5);
  audio::sim_held_b_start();
  audio::sim_held_b_release(0);
  for (int k = 0; k < 17; ++k) audio::sim_mark_recent(k < 16 ? 100 + k : 999);
  audio::sim_mark_recent(100);
  audio::with_synth([&](audio::SynthEngine& s) {
    EXPECT_EQ(s.held_a.on, 0);
    EXPECT_EQ(s.held_a.countdown, 510);
    EXPECT_EQ(s.held_b.on, 1);
    EXPECT_EQ(s.held_b.countdown, 480);
    EXPECT_EQ(s.recent[0], std::make_pair(100, 10));
    EXPECT_EQ(s.recent[15].first, 115);  // 999 found no room
    s.bank_state[33] = 2;
  });
  EXPECT_EQ(audio::sim_map_sound_id(150050), 330000);
  audio::with_synth([](audio::SynthEngine& s) { s.bank_state[33] = 1; });
  EXPECT_EQ(audio::sim_map_sound_id(330003), 150053);
}

double rms(const std::vector<std::int16_t>& v, int ch) {
  double s = 0;
  for (std::size_t i = ch; i < v.size(); i += 2) s += double(v[i]) * v[i];
  return std::sqrt(s / double(v.size() / 2));
}

// Rising zero crossings per second of one channel.
double frequency(const std::vector<std::int16_t>& v, int ch) {
  int rises = 0;
  for (std::size_t i = ch + 2; i < v.size(); i += 2)
    if (v[i - 2] < 0 && v[i] >= 0) ++rises;
  return rises / (double(v.size() / 2) / 32000.0);
}

std::vector<std::int16_t> capture(int frames) {
  std::vector<std::int16_t> out;
  for (int k = 0; k < frames; ++k) {
    auto g = audio::sound_lock();
    const audio::Frame& f = audio::render_engine_frame(*g.engine());
    out.insert(out.end(), f.begin(), f.end());
  }
  return out;
}

TEST(AudioSim, AStartedSoundReachesTheMixWithItsToneAndPan) {
  struct Case {
    int id, pan;
    double hz;
  };
  for (const Case& c : {Case{0, 96, 440}, Case{1, 20, 1000}, Case{0, 64, 440}}) {
    Installed in;
    audio::with_synth([](audio::SynthEngine& s) { audio::TKV_SynthSetSoundMode(s, 0); });
    ASSERT_GE(audio::sim_sfx_start(c.id, 127, c.pan), 0);
    capture(4);
    const auto v = capture(40);
    EXPECT_NEAR(frequency(v, 0), c.hz, 0.02 * c.hz) << c.id;
    const double p = 2.0 * c.pan;
    EXPECT_NEAR(rms(v, 1) / rms(v, 0), std::sqrt(p / (255 - p)), 0.03 * std::sqrt(p / (255 - p))) << c.pan;
    EXPECT_GT(rms(v, 0) + rms(v, 1), 3000);
  }
}

float object_x = 0;

TEST(AudioSim, APositionalSoundsRatioFollowsItsObject) {
  Installed in;
  static const int fighter = 4;
  audio::PositionalCallbacks cb;
  cb.owner_kind = [](void*, const void* owner) { return *static_cast<const int*>(owner); };
  cb.fighter_position = [](void*, const void*, float* xyz) { xyz[0] = object_x, xyz[1] = xyz[2] = 0; };
  cb.screen_bounds = [](void*, float* b) { b[0] = -160, b[1] = 0, b[2] = 160; };
  audio::sim_set_positional_callbacks(cb);
  audio::with_synth([](audio::SynthEngine& s) { audio::TKV_SynthSetSoundMode(s, 0); });
  const std::uint64_t serial = audio::sim_positional_add(1, &fighter, 0, 0, 127, 127, 0, 127, 1000, 0, -1);
  ASSERT_EQ(serial, 1u);
  EXPECT_GE(audio::sim_positional_find(1), 0);
  capture(2);
  double last = 0;
  for (float x : {-120.0f, -40.0f, 0.0f, 40.0f, 120.0f}) {
    object_x = x;
    audio::sim_frame_update();
    capture(12);  // the pan's delay settles
    const auto v = capture(10);
    const double ratio = rms(v, 1) / rms(v, 0);
    // The pan the record computed, on the game's scale, doubled.
    const double p = 2.0 * (x > 0 ? 64 + std::floor(63 * x / 160) : 64 - std::floor(64 * -x / 160 + 0.0));
    EXPECT_NEAR(ratio, std::sqrt(p / (255 - p)), 0.03 * std::sqrt(p / (255 - p))) << x;
    EXPECT_GT(ratio, last) << x;
    last = ratio;
  }
  EXPECT_EQ(audio::sim_positional_remove(&fighter), 1);
}

}  // namespace
