#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>

#include "quorl_engine/src/audio/synth.hpp"
#include "tests/fixtures/audio_samples.hpp"
#include "tests/fixtures/disc_builder.hpp"

// Music streams: the track table from the disc, the block ring, the end,
// stop and pause.
namespace {

namespace audio = quorl_engine::audio;
namespace fx = quorl::fixtures;

constexpr std::uint32_t per_block = 14 * 1000;

std::shared_ptr<const audio::DiscImage> stream_disc() {
  static std::shared_ptr<const audio::DiscImage> made;
  if (made) return made;
  fx::DiscBuilder d;
  fx::SsmBank main;
  fx::add_tone(main, 440, 1400, 8000);
  d.file("audio/us/main.ssm", fx::ssm_file(main));
  d.file("audio/us/kravv2.sem", fx::sem_file(fx::sem_with_programs({0}, {{0x0F000000u}})));
  d.file("audio/b_end.hps", fx::hps_file(fx::hps_tone(440, per_block, 5, 10000)));  // track 1
  fx::HpsStream loop = fx::hps_tone(440, per_block, 3, 10000);
  loop.loop_to = 1;
  d.file("audio/B_loop.hps", fx::hps_file(loop));                                         // track 0
  d.file("audio/b_stereo.hps", fx::hps_file(fx::hps_tone(440, per_block, 2, 10000, 2)));  // track 2
  d.file("audio/notes.txt", fx::bytes_of("not a stream"));
  const std::string path = fmt::format("{}quorl_stream_{}.iso", ::testing::TempDir(), getpid());
  d.write(path);
  auto image = audio::open_disc_image(path);
  EXPECT_TRUE(image) << image.error();
  made = *image;
  return made;
}

struct Synth {
  std::unique_ptr<audio::AxState> ax = audio::ax_state_new();
  std::unique_ptr<audio::SynthEngine> s = std::make_unique<audio::SynthEngine>(*ax);
  Synth() {
    auto r = audio::SynthStart(*s, stream_disc());
    EXPECT_TRUE(r) << r.error();
    s->trace.emplace();
  }
  std::vector<std::int16_t> capture(int frames) {
    std::vector<std::int16_t> out;
    for (int i = 0; i < frames; ++i) {
      audio::AXDriverCallback(*s);
      const auto& f = ax->render_frame(s->memory.bytes);
      for (int j = 0; j < audio::frame_samples; ++j) out.push_back(f[2 * j]);
    }
    return out;
  }
};

double rms(std::span<const std::int16_t> v) {
  double s = 0;
  for (auto x : v) s += double(x) * x;
  return std::sqrt(s / double(v.size()));
}

TEST(SynthStream, TheTrackTableIsTheDiscsStreamsInByteOrder) {
  EXPECT_EQ(audio::music_track_names(*stream_disc()),
            (std::vector<std::string>{"B_loop.hps", "b_end.hps", "b_stereo.hps"}));
  Synth y;
  EXPECT_EQ(audio::SynthPlayMusic(*y.s, 98), 1);
  EXPECT_EQ(audio::SynthPlayMusic(*y.s, 3), 1);  // past the disc's streams
  EXPECT_EQ(audio::SynthPlayMusic(*y.s, 2), 0);
  EXPECT_EQ(audio::SynthPlayMusic(*y.s, 2), 1);  // already current: not restarted
  EXPECT_EQ(y.s->trace->back(), "0 PSTART /audio/b_stereo.hps 254 1");
  const auto& n = y.s->nodes[y.s->stream_voice & 63];
  EXPECT_EQ(n.voice_count, 2);
  EXPECT_EQ(n.kind, 2);
  EXPECT_EQ(n.flags, 0);
}

TEST(SynthStream, ABlockRingPlaysWithoutABreakAndStops) {
  Synth y;
  ASSERT_EQ(audio::SynthPlayMusic(*y.s, 1), 0);
  const std::int32_t h = y.s->stream_voice;
  const auto v = y.capture(5 * per_block / 160 + 20);
  const std::size_t played = 5 * per_block;
  // Sound throughout, at an even level, with no step larger than the tone's own.
  const double level = rms(std::span(v).subspan(0, played));
  EXPECT_GT(level, 2000);
  std::int32_t biggest = 0;
  // (The frame the voice stops in carries its depop from the frame's start.)
  for (std::size_t i = 1; i < played - 2 * 160; ++i) biggest = std::max(biggest, std::abs(v[i] - v[i - 1]));
  EXPECT_LT(biggest, 0.12 * level * std::sqrt(2.0));
  for (std::size_t f = 0; f + 1600 <= played; f += 1600)
    EXPECT_NEAR(rms(std::span(v).subspan(f, 1600)), level, 0.1 * level) << f;
  int rises = 0;
  for (std::size_t i = 1; i < played; ++i)
    if (v[i - 1] < 0 && v[i] >= 0) ++rises;
  EXPECT_NEAR(rises / (played / 32000.0), 440, 5);
  // Then silence: the last block linked to the silent buffer.
  EXPECT_EQ(rms(std::span(v).subspan(played + 320)), 0.0);
  y.capture(10);
  EXPECT_NE(y.s->nodes[h & 63].handle, h);  // the ended node was stopped
}

TEST(SynthStream, ALinkBackLoopsThroughTheRing) {
  Synth y;
  ASSERT_EQ(audio::SynthPlayMusic(*y.s, 0), 0);
  const auto v = y.capture(6 * per_block / 160);  // twice the file's length
  for (std::size_t f = 0; f + 3200 <= v.size(); f += 3200) EXPECT_GT(rms(std::span(v).subspan(f, 3200)), 2000) << f;
  EXPECT_EQ(audio::SynthStopMusic(*y.s), -1);
  EXPECT_TRUE(y.s->current_track.empty());
  const auto after = y.capture(20);
  EXPECT_EQ(rms(std::span(after).subspan(after.size() - 160)), 0.0);
  EXPECT_EQ(audio::SynthPlayMusic(*y.s, 0), 0);  // not current any more: starts again
}

TEST(SynthStream, PauseHaltsAndResumes) {
  Synth y;
  ASSERT_EQ(audio::SynthPlayMusic(*y.s, 0), 0);
  y.capture(5);
  audio::SynthPauseMusic(*y.s, true);
  y.capture(15);
  const auto& n = y.s->nodes[y.s->stream_voice & 63];
  EXPECT_EQ(n.flags, audio::node_flag::paused | audio::node_flag::halted);
  EXPECT_EQ(y.ax->voices[*n.voice[0]].step, 0u);
  EXPECT_EQ(rms(y.capture(2)), 0.0);
  audio::SynthPauseMusic(*y.s, false);
  EXPECT_EQ(y.ax->voices[*n.voice[0]].step, 0x10000u);
  y.capture(15);
  EXPECT_GT(rms(y.capture(4)), 2000);
}

TEST(SynthStream, AMissingFilePlaysNothing) {
  Synth y;
  EXPECT_TRUE(audio::TKV_AudioPStreamStartChParam(*y.s, "/audio/none.hps", 254, 1));
  EXPECT_EQ(y.s->stream_entry, -1);
  EXPECT_EQ(y.s->nodes[y.s->stream_voice & 63].voice_count, 0);
  EXPECT_EQ(std::count(y.ax->in_use.begin(), y.ax->in_use.end(), 1), 0);
  EXPECT_EQ(rms(y.capture(3)), 0.0);
}

}  // namespace
