#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>

#include "quorl_engine/src/audio/bank_tables.hpp"
#include "quorl_engine/src/audio/hooks.hpp"
#include "quorl_engine/src/audio/sim.hpp"
#include "tests/fixtures/audio_samples.hpp"
#include "tests/fixtures/disc_builder.hpp"
#include "tests/support/capture_stderr.hpp"

// The hooks of the game's audio library: answers without an engine, the
// by-name entry, the diagnostics, and a sound through the hook reaching the
// mix.
namespace {

namespace audio = quorl_engine::audio;
namespace hooks = quorl_engine::audio::hooks;
namespace fx = quorl::fixtures;

std::shared_ptr<const audio::DiscImage> hook_disc() {
  static std::shared_ptr<const audio::DiscImage> made;
  if (made) return made;
  fx::DiscBuilder d;
  fx::SsmBank main;
  fx::add_tone(main, 600, 32000, 12000);
  d.file("audio/us/main.ssm", fx::ssm_file(main));
  std::vector<std::vector<std::uint32_t>> programs(200, {0x01000000u, 200, 0x0F000000u});
  d.file("audio/us/kravv2.sem", fx::sem_file(fx::sem_with_programs({0}, programs)));
  for (int t = 0; t < 9; ++t) d.file(fmt::format("audio/t{}.hps", t), fx::hps_file(fx::hps_tone(300, 1400, 2, 8000)));
  const std::string path = fmt::format("{}quorl_hooks_{}.iso", ::testing::TempDir(), getpid());
  d.write(path);
  made = *audio::open_disc_image(path);
  return made;
}

struct Installed {
  Installed() {
    hooks::set_pumped();
    auto e = audio::make_synth_engine();
    EXPECT_TRUE(audio::SynthStart(*e->synth, hook_disc()));
    audio::sim_install(std::move(e));
    hooks::trace_on();
  }
  ~Installed() { audio::sim_take(); }
};

TEST(AudioHooks, WithoutAnEngineTheGameRunsSilent) {
  audio::sim_take();
  EXPECT_EQ(hooks::lbAudioAx_8002411C(5), 0);
  EXPECT_EQ(hooks::lbAudioAx_80023F28(3), 1);
  EXPECT_EQ(hooks::lbAudioAx_800237A8(1, 127, 64), -1);
  EXPECT_EQ(hooks::lbAudioAx_80023694(), 0);
  EXPECT_EQ(hooks::lbAudioAx_800236DC(), 0);
  EXPECT_EQ(hooks::lbAudioAx_IsSfxPlaying(95), 0);
  EXPECT_EQ(hooks::lbAudioAx_800263E8(1, nullptr, 6, 1, 1, 1, 0, 0, 1, 0, -1), 0u);
  EXPECT_FALSE(hooks::take_trace());
  EXPECT_EQ(hooks::audio_call_by_name("lbAudioAx_80023694", 18, nullptr, 0), std::make_pair(true, std::uint64_t(0)));
  // Pure lookups answer all the same.
  std::int32_t first = 0, last = 0;
  EXPECT_EQ(hooks::lbAudioAx_800230C8(33, &first, &last), 0);
  EXPECT_EQ(first, 330000);
  EXPECT_EQ(last, 330221);
  EXPECT_EQ(hooks::lbAudioAx_800230C8(55, &first, &last), 1);
  EXPECT_EQ(hooks::lbAudioAx_80023130(10064), 1);
  EXPECT_EQ(hooks::lbAudioAx_80026E84(0), 1ull << 6);
}

TEST(AudioHooks, ByName) {
  Installed in;
  const std::uint64_t seven[] = {7};
  EXPECT_EQ(hooks::audio_call_by_name("lbAudioAx_80023F28", 18, seven, 1), std::make_pair(true, std::uint64_t(0)));
  EXPECT_EQ(hooks::audio_call_by_name("lbAudioAx_80027648", 18, nullptr, 0), std::make_pair(true, std::uint64_t(0)));
  const std::uint64_t flags[] = {5, 0};
  EXPECT_EQ(hooks::audio_call_by_name("lbAudioAx_8002702C", 18, flags, 2), std::make_pair(true, std::uint64_t(0)));
  EXPECT_FALSE(hooks::audio_call_by_name("lbAudioAx_8002702", 17, flags, 2).first);
  EXPECT_FALSE(hooks::audio_call_by_name("lbAudioAx_80099999", 18, flags, 2).first);
  // Missing words read as 0: volume 0, pan 0.
  const auto [handled, vid] = hooks::audio_call_by_name("lbAudioAx_800237A8", 18, seven, 1);
  EXPECT_TRUE(handled);
  EXPECT_EQ(vid, std::uint64_t(95));
  EXPECT_EQ(hooks::audio_call_by_name("lbAudioAx_80023694", 18, nullptr, 0).second, ~std::uint64_t(0));
  const auto trace = *hooks::take_trace();
  std::vector<std::string> starts;
  for (const auto& l : trace)
    if (l.find("START") != std::string::npos) starts.push_back(l);
  EXPECT_EQ(starts,
            (std::vector<std::string>{"0 PSTART /audio/t7.hps 254 1", "0 START 7 0 0 0 7", "0 STARTRET 95 0 0 0 0"}));
  audio::with_synth([](audio::SynthEngine& s) {
    EXPECT_EQ(s.request[0], 1);  // group 1, the resident banks
    EXPECT_EQ(s.request[6], -1);
    EXPECT_FALSE(s.trace);
  });
}

TEST(AudioHooks, LevelsModesAndTheEmptyFunction) {
  Installed in;
  EXPECT_EQ(hooks::lbAudioAx_800245F4(300), 127);
  EXPECT_EQ(hooks::lbAudioAx_80024C08(0), 1);
  EXPECT_EQ(hooks::lbAudioAx_80024C08(2), 0);
  EXPECT_EQ(hooks::lbAudioAx_80024BD0(), 0);  // stereo now
  hooks::lbAudioAx_80024C08(1);
  EXPECT_EQ(hooks::lbAudioAx_80024BD0(), 1);
  hooks::lbAudioAx_80028B6C();
  audio::with_synth([](audio::SynthEngine& s) { EXPECT_EQ(s.level_scale, 126); });
  hooks::lbAudioAx_80028B90();
  audio::with_synth([](audio::SynthEngine& s) { EXPECT_EQ(s.level_scale, 127); });
  EXPECT_EQ(hooks::lbAudioAx_BankPairOfKind(1, 1), 33);
}

TEST(AudioHooks, BacktraceLines) {
  struct Case {
    const char* value;
    std::int32_t id;
    bool line;
  };
  for (const Case& c : {Case{"+54", 54, true}, Case{"+54", 55, false}, Case{"abc", 54, false}, Case{"-3", -3, true}}) {
    Installed in;
    setenv("QUORL_AUDIO_BT", c.value, 1);
    const std::string err = quorl::test::capture_stderr([&] { hooks::lbAudioAx_800237A8(c.id, 127, 64); });
    unsetenv("QUORL_AUDIO_BT");
    EXPECT_EQ(err.find(fmt::format("audio: sfx {} from ", c.id)) != std::string::npos, c.line) << c.value << err;
  }
  Installed in;
  setenv("QUORL_AUDIO_BT", "abc", 1);
  const std::string err = quorl::test::capture_stderr([] { hooks::lbAudioAx_80024030(4); });
  unsetenv("QUORL_AUDIO_BT");
  EXPECT_NE(err.find("audio: menu sound 4 from "), std::string::npos) << err;
}

TEST(AudioHooks, BacktraceFilter) {
  const std::string text =
      "   0: quorl_os::symbols::capture()\r\n             at a.cpp:1\n   1: quorl::main_loop()\n   2: "
      "quorl_engine::audio::hooks::x()\n   3: start\n   4: quorl_modes::gm(int)\n";
  EXPECT_EQ(hooks::audio_backtrace(text, 8),
            "quorl_os::symbols::capture() < quorl_engine::audio::hooks::x() < quorl_modes::gm(int)");
  EXPECT_EQ(hooks::audio_backtrace(text, 2), "quorl_os::symbols::capture() < quorl_engine::audio::hooks::x()");
  EXPECT_EQ(hooks::audio_backtrace("nothing here\n", 8), "");
}

TEST(AudioHooks, DebugLines) {
  Installed in;
  setenv("QUORL_AUDIO_DBG", "1", 1);
  const std::string err = quorl::test::capture_stderr([] {
    hooks::lbAudioAx_80026E84(20);
    hooks::lbAudioAx_80026EBC(8);
    hooks::lbAudioAx_8002702C(4, 64);
    hooks::lbAudioAx_LoadMatchBanks({9, 9}, {255, 255, 19, 255}, 8, 12);
    hooks::lbAudioAx_80023F28(2);
  });
  unsetenv("QUORL_AUDIO_DBG");
  EXPECT_NE(err.find("audio: 80026E84(20) = 1024\n"), std::string::npos) << err;
  EXPECT_NE(err.find(fmt::format("audio: 80026EBC(8) = {}\n", 1ull << 40)), std::string::npos) << err;
  EXPECT_NE(err.find("audio: banks flags 4 mask 64\n"), std::string::npos) << err;
  EXPECT_NE(err.find("audio: match banks ckinds [9, 9, 19] stkind 8 grkind 12\n"), std::string::npos) << err;
  EXPECT_NE(err.find("audio: BGM 2\n"), std::string::npos) << err;
}

TEST(AudioHooks, ASoundThroughTheHookReachesTheMix) {
  Installed in;
  audio::with_synth([](audio::SynthEngine& s) { audio::TKV_SynthSetSoundMode(s, 0); });
  ASSERT_GE(hooks::lbAudioAx_800237A8(3, 127, 100), 0);
  std::vector<std::int16_t> v;
  for (int k = 0; k < 40; ++k) {
    auto g = audio::sound_lock();
    const audio::Frame& f = audio::render_engine_frame(*g.engine());
    if (k >= 8) v.insert(v.end(), f.begin(), f.end());
  }
  double l = 0, r = 0;
  int rises = 0;
  for (std::size_t i = 0; i + 1 < v.size(); i += 2) {
    l += double(v[i]) * v[i];
    r += double(v[i + 1]) * v[i + 1];
    if (i >= 2 && v[i - 2] < 0 && v[i] >= 0) ++rises;
  }
  EXPECT_NEAR(std::sqrt(r / l), std::sqrt(200.0 / 55.0), 0.03 * std::sqrt(200.0 / 55.0));
  EXPECT_NEAR(rises / (double(v.size() / 2) / 32000.0), 600, 10);
}

}  // namespace
