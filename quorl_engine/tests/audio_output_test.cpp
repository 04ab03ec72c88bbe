#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "quorl_core/src/fileio.hpp"
#include "quorl_engine/src/audio/output.hpp"
#include "quorl_engine/src/console/ax.hpp"
#include "tests/support/capture_stderr.hpp"

// The output object's configuration, volume file and dump.
namespace {

namespace audio = quorl_engine::audio;
namespace console = quorl_engine::console;

constexpr const char* audio_vars[] = {"QUORL_AUDIO_LOW_LATENCY", "QUORL_AUDIO_MODE",        "QUORL_AUDIO_LATENCY_MS",
                                      "QUORL_AUDIO_BUFFER_MS",   "QUORL_AUDIO_NOFX",        "QUORL_AUDIO_DUMP",
                                      "QUORL_AUDIO_DEVICE",      "QUORL_AUDIO_GAME_THREAD", "QUORL_VOLUME",
                                      "QUORL_AUDIO_CFG"};

struct CleanEnv {
  CleanEnv() {
    for (const char* v : audio_vars) ::unsetenv(v);
  }
  ~CleanEnv() {
    for (const char* v : audio_vars) ::unsetenv(v);
  }
};

TEST(AudioConfig, SwitchReadings) {
  struct Case {
    std::vector<std::pair<const char*, const char*>> env;
    std::uint32_t cushion, cushion_max, buffer_ms;
    bool low_latency;
  } cases[] = {
      {{}, 12, 20, 0, false},
      {{{"QUORL_AUDIO_LATENCY_MS", "3"}}, 1, 9, 0, false},
      {{{"QUORL_AUDIO_LATENCY_MS", "14"}}, 2, 10, 0, false},
      {{{"QUORL_AUDIO_LATENCY_MS", "300"}}, 40, 48, 0, false},
      {{{"QUORL_AUDIO_LATENCY_MS", "3"}, {"QUORL_AUDIO_LOW_LATENCY", "1"}}, 1, 8, 5, true},
      {{{"QUORL_AUDIO_LATENCY_MS", "14"}, {"QUORL_AUDIO_LOW_LATENCY", "yes"}}, 2, 8, 5, true},
      {{{"QUORL_AUDIO_LATENCY_MS", "300"}, {"QUORL_AUDIO_MODE", "LoW"}}, 40, 40, 5, true},
      {{{"QUORL_AUDIO_LOW_LATENCY", "0"}}, 12, 20, 0, false},
      {{{"QUORL_AUDIO_LOW_LATENCY", "0"}, {"QUORL_AUDIO_MODE", "LOW"}}, 2, 8, 5, true},
      {{{"QUORL_AUDIO_LOW_LATENCY", ""}}, 12, 20, 0, false},
      {{{"QUORL_AUDIO_BUFFER_MS", "250"}}, 12, 20, 100, false},
      {{{"QUORL_AUDIO_BUFFER_MS", ""}, {"QUORL_AUDIO_MODE", "low"}}, 2, 8, 0, true},
      {{{"QUORL_AUDIO_LATENCY_MS", ""}}, 1, 9, 0, false},
      {{{"QUORL_AUDIO_LATENCY_MS", " 50% "}}, 10, 18, 0, false},
  };
  for (const Case& c : cases) {
    CleanEnv clean;
    for (const auto& [k, v] : c.env) ::setenv(k, v, 1);
    const auto cfg = audio::audio_config_from_env();
    EXPECT_EQ(cfg.cushion_frames, c.cushion) << (c.env.empty() ? "" : c.env[0].second);
    EXPECT_EQ(cfg.cushion_max, c.cushion_max);
    EXPECT_EQ(cfg.buffer_ms, c.buffer_ms);
    EXPECT_EQ(cfg.low_latency, c.low_latency);
  }
  CleanEnv clean;
  ::setenv("QUORL_AUDIO_NOFX", "", 1);
  ::setenv("QUORL_AUDIO_DUMP", "", 1);
  ::setenv("QUORL_AUDIO_DEVICE", "Speakers", 1);
  ::setenv("QUORL_AUDIO_GAME_THREAD", "", 1);
  const auto cfg = audio::audio_config_from_env();
  EXPECT_TRUE(cfg.no_effects);
  EXPECT_FALSE(cfg.dump_path);
  EXPECT_EQ(cfg.device, "Speakers");
  EXPECT_TRUE(cfg.game_thread);
}

TEST(AudioConfig, LenientIntegers) {
  struct Case {
    const char* text;
    std::int32_t want;
  } cases[] = {
      {"50%", 50},
      {"  -3", -3},
      {"abc", 0},
      {"", 0},
      {"+", 0},
      {"-", 0},
      {"+12x", 12},
      {"99999999999", 2147483647},
      {"-99999999999", -2147483647 - 1},
      {"-2147483648", -2147483647 - 1},
      {" 7 ", 7},
  };
  for (const Case& c : cases) EXPECT_EQ(audio::parse_setting_int(c.text), c.want) << c.text;
}

TEST(AudioCfgFile, ReadAndWrite) {
  CleanEnv clean;
  const std::string path = ::testing::TempDir() + "quorl_audio_test.cfg";
  ::setenv("QUORL_AUDIO_CFG", path.c_str(), 1);
  EXPECT_EQ(audio::audio_cfg_path(), path);
  std::remove(path.c_str());
  EXPECT_EQ(audio::read_volume_setting(), 100);  // no file
  struct Case {
    const char* text;
    std::int32_t want;
  } cases[] = {
      {"volume=70\nvolume = 40\n", 40},
      {"volume=70\nvolume: 20\n", 70},
      {"volume=70\nVolume = 20\n", 70},
      {"volume = 55\r\n", 55},
      {"# nothing\n", 100},
      {"volume = x5\nvolume=-4\n", 0},
      {"volume = 250", 100},
      {"vol=5\n", 100},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(quorl::fileio::write_replacing(path, c.text));
    EXPECT_EQ(audio::read_volume_setting(), c.want) << c.text;
  }
  ::setenv("QUORL_VOLUME", "150", 1);
  EXPECT_EQ(audio::read_volume_setting(), 100);
  ::setenv("QUORL_VOLUME", "30", 1);
  EXPECT_EQ(audio::read_volume_setting(), 30);
  ::unsetenv("QUORL_VOLUME");
  ASSERT_TRUE(audio::write_volume_setting(120));
  auto text = quorl::fileio::read_file(path);
  ASSERT_TRUE(text);
  EXPECT_EQ(*text, "# quorl-pc audio settings (the game rewrites this file)\nvolume = 100\n");
  EXPECT_EQ(audio::read_volume_setting(), 100);
  ASSERT_TRUE(audio::write_volume_setting(35));
  EXPECT_EQ(audio::read_volume_setting(), 35);
  ::unsetenv("QUORL_AUDIO_CFG");
  EXPECT_TRUE(audio::audio_cfg_path().ends_with("/audio.cfg"));
}

audio::Backend no_device() {
  audio::Backend b;
  b.devices = [] { return std::optional<std::vector<std::optional<std::string>>>(); };
  b.default_device = [] { return std::optional<std::string>(); };
  return b;
}

void noop() {}

TEST(AudioDump, HeaderAfterThreeSeconds) {
  CleanEnv clean;
  console::AXInit(1024);
  console::AXRegisterCallback(&noop);
  const std::string path = ::testing::TempDir() + "quorl_dump_test.wav";
  audio::AudioConfig cfg;
  cfg.dump_path = path;
  {
    auto out = audio::AudioOutput::create(cfg, no_device());
    std::uint64_t now = 1'000'000'000;
    out->tick_at(now);
    std::uint32_t frames = 0;
    while (frames < 600) {
      now += 10'000'000;
      frames += out->tick_at(now);
    }
    EXPECT_EQ(frames, 600u);
    EXPECT_FALSE(out->mixer_running());
    std::ifstream f(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    ASSERT_EQ(bytes.size(), 44u + 384000u);
    const auto want = audio::wav_header(384000);
    EXPECT_EQ(bytes.substr(0, 44), std::string(reinterpret_cast<const char*>(want.data()), 44));
    EXPECT_EQ(std::uint8_t(bytes[40]) | std::uint8_t(bytes[41]) << 8 | std::uint8_t(bytes[42]) << 16, 384000);
    // Half a second more: the header catches up only when the output goes.
    for (int i = 0; i < 50; ++i) out->tick_at(now += 10'000'000);
  }
  std::ifstream f(path, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  EXPECT_EQ(bytes.size(), 44u + 448000u);
  EXPECT_EQ(bytes.substr(0, 44), std::string(reinterpret_cast<const char*>(audio::wav_header(448000).data()), 44));
  EXPECT_EQ(bytes.substr(0, 4), "RIFF");
  audio::remove_engine();
}

TEST(AudioDump, UncreatableFileGivesNoDump) {
  console::AXInit(1024);
  console::AXRegisterCallback(&noop);
  audio::AudioConfig cfg;
  cfg.dump_path = "/nonexistent-dir/x.wav";
  auto out = audio::AudioOutput::create(cfg, no_device());
  out->tick_at(1'000'000'000);
  EXPECT_EQ(out->tick_at(1'010'000'000), 2u);
  EXPECT_EQ(out->dump(), nullptr);
  audio::remove_engine();
}

TEST(AudioVolume, GainFromHostAndGame) {
  CleanEnv clean;
  const std::string path = ::testing::TempDir() + "quorl_audio_vol.cfg";
  ::setenv("QUORL_AUDIO_CFG", path.c_str(), 1);
  ASSERT_TRUE(audio::write_volume_setting(80));
  console::AXInit(1024);
  console::AXRegisterCallback(&noop);
  auto out = audio::AudioOutput::create(audio::AudioConfig{}, no_device());
  EXPECT_FLOAT_EQ(out->gain()->value.load(), 1.0f);
  audio::set_host_volume(500);
  const std::string err = quorl::test::capture_stderr([&] { out->tick_at(1'000'000'000); });
  EXPECT_FLOAT_EQ(out->gain()->value.load(), 0.4f);
  EXPECT_EQ(out->volume(), 80);
  out->set_volume(120);
  EXPECT_EQ(out->volume(), 100);
  EXPECT_FLOAT_EQ(out->gain()->value.load(), 0.5f);
  EXPECT_EQ(err, "jx: AX: mixer gain 0.4000 (game 80%, host 0.500)\n");
  audio::set_host_volume(1000);
  audio::remove_engine();
}

std::vector<std::int32_t> hook_modes;
std::int32_t scope_hook(std::int32_t mode) {
  hook_modes.push_back(mode);
  return mode == 0 ? 7 : 0;
}

TEST(AudioOutputStart, RunsInsideTheScopeHookAndTakesTheEffectsSwitch) {
  audio::install_arena_scope_hook(&scope_hook);
  console::AXInit(1024);
  console::AXRegisterCallback(&noop);
  audio::AudioConfig cfg;
  cfg.no_effects = true;
  auto out = audio::AudioOutput::create(cfg, no_device());
  hook_modes.clear();
  out->tick_at(1'000'000'000);
  EXPECT_EQ(hook_modes, (std::vector<std::int32_t>{0, 7}));
  EXPECT_TRUE(out->started());
  {
    auto g = audio::sound_lock();
    EXPECT_EQ(g.engine()->ax->no_effects, 1);
  }
  out.reset();
  audio::remove_engine();
}

}  // namespace
