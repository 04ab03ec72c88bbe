#include <fmt/format.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <vector>

#include "quorl_engine/src/audio/engine.hpp"
#include "quorl_engine/src/audio/hooks.hpp"
#include "quorl_engine/src/audio/sim.hpp"
#include "quorl_engine/src/audio/synth.hpp"
#include "quorl_link/src/install_audio.hpp"
#include "quorl_link/src/install_runtime.hpp"
#include "quorl_runtime/src/tu/lbaudio_ax.hpp"
#include "tests/fixtures/audio_samples.hpp"
#include "tests/fixtures/disc_builder.hpp"

// The game's sound library over the audio engine: with the hooks installed
// its entries start the engine's voices through the binding cells.
using namespace lbaudio_ax;  // the unit's entries by their game names

namespace {

namespace audio = quorl_engine::audio;
namespace fx = quorl::fixtures;

std::shared_ptr<const audio::DiscImage> library_disc() {
  static std::shared_ptr<const audio::DiscImage> made;
  if (made) return made;
  fx::DiscBuilder d;
  fx::SsmBank main;
  fx::add_tone(main, 440, 32000, 12000);
  fx::add_tone(main, 1000, 32000, 12000);
  d.file("audio/us/main.ssm", fx::ssm_file(main));
  std::vector<std::vector<std::uint32_t>> programs;
  for (std::uint32_t k = 0; k < 200; ++k)
    programs.push_back(k < 2 ? std::vector<std::uint32_t>{0x01000000u | k, 300, 0x0F000000u}
                             : std::vector<std::uint32_t>{0x0F000000u});
  d.file("audio/us/kravv2.sem", fx::sem_file(fx::sem_with_programs({0}, programs)));
  // Track names only: these are never played here.
  d.file("audio/zeta.hps", std::vector<std::uint8_t>(64, 0));
  d.file("audio/Beta.hps", std::vector<std::uint8_t>(64, 0));
  d.file("audio/alpha.hps", std::vector<std::uint8_t>(64, 0));
  const std::string path = fmt::format("{}quorl_library_{}.iso", ::testing::TempDir(), getpid());
  d.write(path);
  auto image = audio::open_disc_image(path);
  EXPECT_TRUE(image) << image.error();
  made = *image;
  return made;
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

double rms(const std::vector<std::int16_t>& v, int ch) {
  double s = 0;
  for (std::size_t i = ch; i < v.size(); i += 2) s += double(v[i]) * v[i];
  return std::sqrt(s / double(v.size() / 2));
}

double frequency(const std::vector<std::int16_t>& v, int ch) {
  int rises = 0;
  for (std::size_t i = ch + 2; i < v.size(); i += 2)
    if (v[i - 2] < 0 && v[i] >= 0) ++rises;
  return rises / (double(v.size() / 2) / 32000.0);
}

TEST(SoundLibraryEngine, WithoutEngineStartsAnswerMinusOne) {
  audio::sim_take();
  quorl_link::install_audio_hooks();
  EXPECT_EQ(lbAudioAx_800237A8(0, 127, 64), -1);
  EXPECT_FALSE(lbAudioAx_IsSfxPlaying(3));
  quorl_link::remove_audio_hooks();
}

TEST(SoundLibraryEngine, APlayedSoundReachesTheMixWithItsToneAndPan) {
  quorl_link::install_audio_hooks();
  struct Case {
    int id, pan;
    double hz;
  };
  for (const Case& c : {Case{0, 96, 440}, Case{1, 20, 1000}}) {
    auto e = audio::make_synth_engine();
    auto r = audio::SynthStart(*e->synth, library_disc());
    ASSERT_TRUE(r) << r.error();
    audio::sim_install(std::move(e));
    audio::with_synth([](audio::SynthEngine& s) { audio::TKV_SynthSetSoundMode(s, 0); });
    // The library's track table is the disc's streams in ascending byte order.
    EXPECT_EQ(lbaudio_ax::audio_state().track_count, 3);
    EXPECT_STREQ(lbaudio_ax::audio_state().tracks[0], "Beta.hps");
    EXPECT_STREQ(lbaudio_ax::audio_state().tracks[2], "zeta.hps");
    const std::int32_t handle = lbAudioAx_800237A8(c.id, 127, c.pan);
    ASSERT_GE(handle, 0);
    capture(4);
    EXPECT_TRUE(lbAudioAx_IsSfxPlaying(handle));
    const auto v = capture(40);
    EXPECT_NEAR(frequency(v, 0), c.hz, 0.02 * c.hz) << c.id;
    const double p = 2.0 * c.pan;
    EXPECT_NEAR(rms(v, 1) / rms(v, 0), std::sqrt(p / (255 - p)), 0.03 * std::sqrt(p / (255 - p))) << c.pan;
    audio::sim_take();
  }
  quorl_link::remove_audio_hooks();
  // The boot binding again: no voice.
  EXPECT_EQ(lbAudioAx_800237A8(0, 127, 64), -1);
}

}  // namespace
