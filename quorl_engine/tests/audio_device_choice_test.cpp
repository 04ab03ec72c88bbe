#include <gtest/gtest.h>

#include <cstdlib>

#include "quorl_engine/src/audio/device_choice.hpp"
#include "quorl_engine/src/imports.hpp"
#include "tests/support/capture_stderr.hpp"

// The device setting, the play command's device list and its report.
namespace {

namespace audio = quorl_engine::audio;

std::optional<std::string> table_lookup(std::string_view id) {
  if (id == "{0.0.0.00000000}.{aaaa}") return std::string("Headset");
  if (id == "{0.0.0.00000000}.{bbbb}") return std::string("Monitor speakers");
  return std::nullopt;
}

TEST(AudioDeviceSetting, Resolution) {
  const std::vector<std::string> outputs{"Speakers", "Headset"};
  struct Case {
    const char* setting;
    std::optional<std::string> device;
    const char* message;
  } cases[] = {
      {"  Speakers\t", "Speakers", "audio_device: Speakers"},
      {"speakers", std::nullopt, "audio_device: endpoint id not found (unplugged or stale); using the system default"},
      {"{0.0.0.00000000}.{aaaa}", "Headset", "audio_device: endpoint id -> Headset"},
      {"{0.0.0.00000000}.{bbbb}", std::nullopt,
       "audio_device: Monitor speakers is not an output we can open; using the system default"},
      {"   ", std::nullopt, "audio_device: empty, the system default"},
      {"", std::nullopt, "audio_device: empty, the system default"},
  };
  for (const Case& c : cases) {
    const auto [device, message] = audio::resolve_audio_device(c.setting, outputs, &table_lookup);
    EXPECT_EQ(device, c.device) << c.setting;
    EXPECT_EQ(message, c.message);
  }
  // Here no endpoint id is known.
  EXPECT_EQ(audio::endpoint_friendly_name("{0.0.0.00000000}.{aaaa}"), std::nullopt);
}

audio::Backend two_devices() {
  audio::Backend b;
  b.devices = [] { return std::optional(std::vector<std::optional<std::string>>{"Speakers", "Headset"}); };
  b.default_device = [] { return std::optional<std::string>("Speakers"); };
  return b;
}

TEST(AudioDeviceChoice, Precedence) {
  ::unsetenv("QUORL_AUDIO_DEVICE_ID");
  audio::AudioConfig named;
  named.device = "Headset";
  ::setenv("QUORL_AUDIO_DEVICE_ID", "Speakers", 1);
  EXPECT_EQ(audio::choose_audio_output(named, two_devices()).device, "Headset");
  std::string err = quorl::test::capture_stderr(
      [&] { EXPECT_EQ(audio::choose_audio_output(audio::AudioConfig{}, two_devices()).device, "Speakers"); });
  EXPECT_EQ(err, "audio: audio_device: Speakers\n");
  ::setenv("QUORL_AUDIO_DEVICE_ID", "{gone}", 1);
  err = quorl::test::capture_stderr(
      [&] { EXPECT_EQ(audio::choose_audio_output(audio::AudioConfig{}, two_devices()).device, std::nullopt); });
  EXPECT_EQ(err, "audio: audio_device: endpoint id not found (unplugged or stale); using the system default\n");
  // Spaces only: the "audio_device" setting decides.
  ::setenv("QUORL_AUDIO_DEVICE_ID", "   ", 1);
  quorl_engine::imports::audio_device_setting.fn = [] { return std::optional<std::string>("Headset"); };
  err = quorl::test::capture_stderr(
      [&] { EXPECT_EQ(audio::choose_audio_output(audio::AudioConfig{}, two_devices()).device, "Headset"); });
  EXPECT_EQ(err, "");
  quorl_engine::imports::audio_device_setting.fn = nullptr;
  ::unsetenv("QUORL_AUDIO_DEVICE_ID");
  // Without a settings store the setting reads as unset.
  err = quorl::test::capture_stderr(
      [&] { EXPECT_EQ(audio::choose_audio_output(audio::AudioConfig{}, two_devices()).device, std::nullopt); });
  EXPECT_EQ(err, "engine: settings store not built yet\n");
}

TEST(AudioDeviceChoice, Listing) {
  const std::vector<std::string> devices{"Speakers", "Headset", "Line out"};
  EXPECT_EQ(audio::audio_outputs_listing(std::string("Headset"), devices, std::string("Speakers")),
            "audio: 3 output device(s); using Headset\n"
            "audio:   device 0: Speakers [default]\n"
            "audio:   device 1: Headset [chosen]\n"
            "audio:   device 2: Line out\n");
  EXPECT_EQ(audio::audio_outputs_listing(std::string("Gone"), devices, std::string("Speakers")),
            "audio: 3 output device(s); using Gone\n"
            "audio:   device 0: Speakers [default]\n"
            "audio:   device 1: Headset\n"
            "audio:   device 2: Line out\n");
  EXPECT_EQ(audio::audio_outputs_listing(std::nullopt, {}, std::nullopt),
            "audio: 0 output device(s); using the system default\n");
  EXPECT_EQ(quorl::test::capture_stderr([] { audio::list_audio_outputs(two_devices(), std::nullopt); }),
            "audio: 2 output device(s); using the system default\n"
            "audio:   device 0: Speakers [default]\n"
            "audio:   device 1: Headset\n");
}

TEST(AudioDeviceChoice, EndOfRunReport) {
  audio::PlayAudioHandle virt;
  EXPECT_EQ(audio::audio_output_report(virt), "audio: virtual clock, no device");
  virt.captured_samples = 32000;
  EXPECT_EQ(audio::audio_output_report(virt), "audio: captured 100 sub-frames, no device");

  audio::PlayAudioHandle h;
  h.has_device = true;
  h.device_open = true;
  h.underrun_frames = 480;
  h.underrun_events = 2;
  h.overruns = 1;
  h.latency.mean_ms = 61.25;
  h.latency.min_ms = 40.04;
  h.latency.max_ms = 90.0;
  h.latency.cushion_ms = 60;
  h.fight = audio::FightState::outside;
  h.stretch = {50.0, 45.0, 55.0, 4};
  EXPECT_EQ(audio::audio_output_report(h),
            "audio: device open, 480 underrun frames in 2 events, 1 overruns, output latency mean 61.2 ms (min 40.0, "
            "max 90.0); in fights -, outside fights 50.0 ms (min 45.0, max 55.0), cushion 60 ms");
  h.outside_fights = {200.0, 40.0, 60.0, 4};
  h.stretch = {70.0, 65.0, 80.0, 4};
  h.device_open = false;
  h.low_latency = true;
  const std::string text = quorl::test::capture_stderr([&] { audio::report_audio_output(h); });
  EXPECT_EQ(text,
            "play: audio: device not open (silent), 480 underrun frames in 2 events, 1 overruns, output latency mean "
            "61.2 ms (min 40.0, max 90.0); in fights -, outside fights 60.0 ms (min 40.0, max 80.0), cushion 60 ms, "
            "low-latency mode\n");
  audio::PlayAudioHandle unknown;
  unknown.has_device = true;
  unknown.stretch = {10.0, 10.0, 10.0, 3};
  EXPECT_EQ(audio::audio_output_report(unknown),
            "audio: device not open (silent), 0 underrun frames in 0 events, 0 overruns, output latency mean 0.0 ms "
            "(min 0.0, max 0.0); in fights -, outside fights -, cushion 0 ms");
}

}  // namespace
