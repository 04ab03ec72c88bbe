#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>

#include "quorl_engine/src/audio/game_audio.hpp"
#include "quorl_engine/src/audio/hooks.hpp"
#include "quorl_engine/src/audio/sim.hpp"
#include "tests/fixtures/audio_samples.hpp"
#include "tests/fixtures/disc_builder.hpp"
#include "tests/support/capture_stderr.hpp"

// A play run's game audio: the output choice, volumes, the per-tick step
// with its capture, and the front end's operations.
namespace {

namespace audio = quorl_engine::audio;
namespace hooks = quorl_engine::audio::hooks;
namespace fx = quorl::fixtures;

const std::string& game_disc() {
  static std::string path;
  if (!path.empty()) return path;
  fx::DiscBuilder d;
  fx::SsmBank main;
  fx::add_tone(main, 500, 14 * 100, 8000);
  d.file("audio/us/main.ssm", fx::ssm_file(main));
  // Every block has 60 programs (block 0 has 200), each keying sound 0.
  std::vector<std::uint32_t> starts;
  std::vector<std::vector<std::uint32_t>> programs;
  for (int b = 0; b < 55; ++b) {
    starts.push_back(std::uint32_t(programs.size()));
    for (int k = 0; k < (b == 0 ? 200 : 60); ++k) programs.push_back({0x01000000u, 20, 0x0F000000u});
  }
  d.file("audio/us/kravv2.sem", fx::sem_file(fx::sem_with_programs(starts, programs)));
  for (int t = 0; t < 24; ++t)
    d.file(fmt::format("audio/m{:02}.hps", t), fx::hps_file(fx::hps_tone(300, 1400, 1, 8000)));
  path = fmt::format("{}quorl_game_audio_{}.iso", ::testing::TempDir(), getpid());
  d.write(path);
  return path;
}

std::unique_ptr<audio::GameAudio> capture_run() {
  hooks::set_pumped();
  audio::GameAudioOptions o;
  o.disc_path = game_disc();
  o.capture = true;
  auto g = audio::GameAudio::create(std::move(o));
  EXPECT_TRUE(g) << g.error();
  hooks::trace_on();
  return std::move(*g);
}

std::vector<std::string> lines_with(std::string_view word) {
  std::vector<std::string> out;
  audio::with_synth([&](audio::SynthEngine& s) {
    for (const auto& l : *s.trace)
      if (l.find(word) != std::string::npos) out.push_back(l.substr(l.find(' ') + 1));
  });
  return out;
}

TEST(GameAudio, OutputChoice) {
  using audio::OutputChoice;
  struct Case {
    bool capture, hidden;
    std::optional<std::string> dump, device;
    OutputChoice want;
  };
  const Case cases[] = {
      {true, true, "d.wav", "1", OutputChoice::capture},
      {false, true, "d.wav", std::nullopt, OutputChoice::dump_only},
      {false, true, "", std::nullopt, OutputChoice::none},
      {false, true, std::nullopt, "1", OutputChoice::device},
      {false, true, std::nullopt, "true", OutputChoice::none},
      {false, false, "d.wav", std::nullopt, OutputChoice::device},
  };
  for (const Case& c : cases)
    EXPECT_EQ(audio::choose_output(c.capture, c.hidden, c.dump, c.device), c.want) << c.capture << c.hidden;
}

TEST(GameAudio, CaptureHolds3200SamplesAfter3Ticks) {
  auto g = capture_run();
  ASSERT_NE(g->capture(), nullptr);
  EXPECT_EQ(g->output(), nullptr);
  for (int i = 0; i < 3; ++i) g->tick();
  EXPECT_EQ(g->capture()->size(), 3200u);
  const auto wav = audio::capture_wav_bytes(*g->capture());
  ASSERT_EQ(wav.size(), 44u + 6400u);
  const std::uint8_t head[] = {'R', 'I', 'F', 'F', 0x24, 0x19, 0,   0,   'W', 'A', 'V',  'E',  'f', 'm', 't',
                               ' ', 16,  0,   0,   0,    1,    0,   2,   0,   0,   0x7D, 0,    0,   0,   0xF4,
                               1,   0,   4,   0,   16,   0,    'd', 'a', 't', 'a', 0,    0x19, 0,   0};
  EXPECT_TRUE(std::equal(std::begin(head), std::end(head), wav.begin()));
  audio::sim_take();
}

TEST(GameAudio, VolumesFromTheSettings) {
  struct Case {
    std::optional<std::int32_t> music, sfx;
    std::int32_t music_gain, sfx_gain;
    const char* line;
  };
  const Case cases[] = {
      {250, -5, 32768, 0, "audio: music 100%, sfx 0% (master volume and the host page gain multiply on top)\n"},
      {100, std::nullopt, 32768, 32768, ""},
      {50, 100, 16384, 32768, "audio: music 50%, sfx 100% (master volume and the host page gain multiply on top)\n"},
  };
  for (const Case& c : cases) {
    audio::GameAudioOptions o;
    o.disc_path = game_disc();
    o.capture = true;
    o.music = c.music;
    o.sfx = c.sfx;
    const std::string err = quorl::test::capture_stderr([&] { EXPECT_TRUE(audio::GameAudio::create(std::move(o))); });
    EXPECT_EQ(err, c.line);
    EXPECT_EQ(audio::ax_music_gain(), c.music_gain);
    EXPECT_EQ(audio::ax_sfx_gain(), c.sfx_gain);
  }
  audio::ax_set_music_gain(100);
  audio::ax_set_sfx_gain(100);
  audio::sim_take();
  audio::GameAudioOptions bad;
  bad.disc_path = ::testing::TempDir() + "no_such_disc.iso";
  EXPECT_FALSE(audio::GameAudio::create(std::move(bad)));
}

TEST(GameAudio, TheFrameUpdateRunsOncePerTick) {
  auto g = capture_run();
  auto frame = [] {
    std::uint32_t f = 0;
    audio::with_synth([&](audio::SynthEngine& s) { f = s.game_frame; });
    return f;
  };
  const std::uint32_t start = frame();
  g->tick();
  EXPECT_EQ(frame(), start + 1);
  audio::mark_engine_updated();  // the scene driver ran it
  g->tick();
  EXPECT_EQ(frame(), start + 1);
  g->tick();
  EXPECT_EQ(frame(), start + 2);
  audio::sim_take();
}

TEST(GameAudio, CountdownPlaysInterfaceSound4Once) {
  auto g = capture_run();
  g->ui_countdown = 2;
  g->tick();
  EXPECT_TRUE(lines_with("START 176").empty());
  g->tick();
  EXPECT_EQ(lines_with("START 176"), std::vector<std::string>{"START 176 254 128 21 3"});
  g->tick();
  EXPECT_EQ(lines_with("START 176").size(), 1u);
  audio::sim_take();
}

TEST(GameAudio, ResultsMenuAndEndOfMatch) {
  struct Case {
    std::int32_t kind;
    const char* track;
    const char* clip;
  };
  for (const Case& c : {Case{12, "m22", "START 510027 254 128 218 7"}, Case{25, "m17", "START 510006 254 128 205 7"},
                        Case{27, "m17", nullptr}, Case{0, "m17", "START 510000 254 128 230 7"}}) {
    auto g = capture_run();
    g->results_audio(true, c.kind);
    const auto music = lines_with("PSTART");
    ASSERT_EQ(music.size(), 1u) << c.kind;
    EXPECT_NE(music[0].find(std::string("/audio/") + c.track + ".hps"), std::string::npos) << music[0];
    const auto clips = lines_with("START 510");
    if (c.clip != nullptr) {
      EXPECT_EQ(clips, std::vector<std::string>{c.clip}) << c.kind;
    } else {
      EXPECT_TRUE(clips.empty()) << c.kind;
    }
    audio::with_synth([](audio::SynthEngine& s) {  // groups 2 with mask 24: banks 3 and 4
      EXPECT_EQ(s.request[3], 1);
      EXPECT_EQ(s.request[4], 1);
      EXPECT_EQ(s.request[5], -1);
    });
    audio::sim_take();
  }
  auto g = capture_run();
  g->enter_main_menu();
  EXPECT_EQ(lines_with("START 173"), std::vector<std::string>{"START 173 254 128 20 3"});
  EXPECT_FALSE(g->end_match_reset());  // no owner set the flag
  g->end_of_match = 1;
  g->paused_at_end = 1;
  audio::sim_pause_all(true);
  g->results_audio(true, 12);
  EXPECT_TRUE(g->end_match_reset());
  audio::with_synth([](audio::SynthEngine& s) {
    EXPECT_EQ(s.paused_channels, 0);
    EXPECT_TRUE(s.current_track.empty());
    EXPECT_TRUE(s.flush);
  });
  EXPECT_EQ(g->end_of_match, 0);
  audio::sim_take();
}

TEST(GameAudio, AHiddenWindowWithADumpOpensNoDevice) {
  setenv("QUORL_AUDIO_DUMP", fmt::format("{}quorl_dump_only_{}.wav", ::testing::TempDir(), getpid()).c_str(), 1);
  audio::GameAudioOptions o;
  o.disc_path = game_disc();
  o.window_hidden = true;
  o.config = audio::audio_config_from_env();
  auto g = audio::GameAudio::create(std::move(o));
  unsetenv("QUORL_AUDIO_DUMP");
  ASSERT_TRUE(g);
  EXPECT_EQ((*g)->choice(), audio::OutputChoice::dump_only);
  ASSERT_NE((*g)->output(), nullptr);
  EXPECT_FALSE((*g)->output()->open_pending());
  EXPECT_FALSE((*g)->output()->config().enabled);
  audio::sim_take();
}

}  // namespace
