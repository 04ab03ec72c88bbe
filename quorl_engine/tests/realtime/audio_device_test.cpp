#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <numbers>
#include <thread>

#include "quorl_engine/src/audio/device.hpp"
#include "quorl_engine/src/audio/mixer.hpp"
#include "quorl_engine/src/audio/output.hpp"
#include "quorl_engine/src/console/ax.hpp"
#include "tests/fixtures/audio_samples.hpp"
#include "tests/support/capture_stderr.hpp"

// The device end: the stream callback on its own, and through SDL's disk and
// dummy drivers, measured in what they write.
namespace {

namespace audio = quorl_engine::audio;
namespace console = quorl_engine::console;
namespace fx = quorl::fixtures;

void push_frames(audio::OutputRing& ring, int frames, std::int16_t l, std::int16_t r) {
  std::vector<std::int16_t> block(320);
  for (int j = 0; j < 160; ++j) {
    block[2 * j] = l;
    block[2 * j + 1] = r;
  }
  for (int k = 0; k < frames; ++k) ring.push(block.data(), block.size());
}

struct Callback {
  std::shared_ptr<audio::OutputRing> ring = std::make_shared<audio::OutputRing>(4, 8);
  std::shared_ptr<audio::GainCell> gain = std::make_shared<audio::GainCell>();
  audio::StreamState state;
  explicit Callback(std::uint32_t rate) : state(ring, gain, rate) {}
  std::vector<float> f32(std::size_t frames, std::uint16_t ch = 2) {
    std::vector<float> out(frames * ch);
    state.fill(out.data(), out.size(), ch, audio::SampleFormat::F32, 0);
    return out;
  }
};

TEST(StreamCallback, ThirtyTwoKilohertzPassesThroughScaledByVolume) {
  Callback cb(32000);
  EXPECT_TRUE(cb.state.table().empty());
  EXPECT_EQ(cb.state.base_step(), 0x10000u);
  push_frames(*cb.ring, 1, 16384, -8192);
  cb.gain->value = 0.5f;
  const auto out = cb.f32(160);
  EXPECT_FLOAT_EQ(out[0], 0.25f);
  EXPECT_FLOAT_EQ(out[1], -0.125f);
  EXPECT_EQ(cb.state.step(), 0x10000u);  // nothing trimmed
  EXPECT_EQ(cb.ring->largest_callback.load(), 160u);
  EXPECT_EQ(cb.ring->last_callback.load(), 160u);
}

TEST(StreamCallback, ResamplerFigures) {
  Callback c48(48000);
  EXPECT_EQ(c48.state.base_step(), 43690u);
  ASSERT_EQ(c48.state.table().size(), 257u * 32u);
  for (int j = 0; j < 257; j += 64) {
    double sum = 0;
    for (int k = 0; k < 32; ++k) sum += c48.state.table()[j * 32 + k];
    EXPECT_NEAR(sum, 1.0, 1e-5);
  }
  // Phase 0 puts its weight on tap 15.
  const auto& t = c48.state.table();
  EXPECT_GT(t[15], 0.9f);
  Callback c22(22050);
  EXPECT_EQ(c22.state.base_step(), 2097152000u / 22050u);
  // The lower cutoff widens the main lobe: less weight on the centre tap.
  EXPECT_LT(c22.state.table()[15], c48.state.table()[15]);
}

TEST(StreamCallback, EmptyRingBeforeTheFirstFrameIsSilentAndUncounted) {
  Callback cb(32000);
  const auto out = cb.f32(100);
  for (float v : out) ASSERT_EQ(v, 0.0f);
  EXPECT_EQ(cb.ring->underrun_samples.load(), 0u);
  EXPECT_EQ(cb.ring->underrun_events.load(), 0u);
}

TEST(StreamCallback, UnderrunFadesOutThenInAndMovesTheCushion) {
  Callback cb(32000);
  push_frames(*cb.ring, 1, 32767, 32767);
  cb.f32(160);
  EXPECT_EQ(cb.ring->cushion_frames(), 4u);
  // Dry: the last sample fades out over 2 ms (64 frames at 32 kHz).
  auto out = cb.f32(100);
  const float last = 32767.0f / 32768.0f;
  EXPECT_NEAR(out[0], last * (1 - 1.0f / 64), 1e-6);
  EXPECT_NEAR(out[2 * 31], last * 0.5f, 1e-6);
  EXPECT_EQ(out[2 * 63], 0.0f);
  EXPECT_EQ(out[2 * 99], 0.0f);
  EXPECT_EQ(cb.ring->underrun_samples.load(), 100u);
  EXPECT_EQ(cb.ring->underrun_events.load(), 1u);
  EXPECT_EQ(cb.ring->cushion_frames(), 5u);
  // Data again: it fades in over 4 ms (128 frames).
  push_frames(*cb.ring, 2, 16384, 16384);
  out = cb.f32(200);
  EXPECT_NEAR(out[0], 0.5f / 128, 1e-6);
  EXPECT_NEAR(out[2 * 63], 0.5f * 64 / 128, 1e-6);
  EXPECT_NEAR(out[2 * 127], 0.5f, 1e-6);
  EXPECT_NEAR(out[2 * 199], 0.5f, 1e-6);
  // A second dry spell is a second event; the cushion stops at its maximum.
  for (int k = 0; k < 6; ++k) {
    cb.f32(400);
    push_frames(*cb.ring, 1, 1, 1);
    cb.f32(10);
  }
  EXPECT_EQ(cb.ring->underrun_events.load(), 7u);
  EXPECT_EQ(cb.ring->cushion_frames(), 8u);
}

TEST(StreamCallback, TenSecondsWithoutUnderrunLowerTheCushion) {
  Callback cb(16000);
  cb.ring->cushion.store(6);
  const std::uint32_t before = cb.ring->cushion_frames();
  std::vector<float> out(2 * 1000);
  // 16 kHz: 160,000 device frames pull about 320,000 source frames.
  for (int k = 0; k < 160; ++k) {
    while (cb.ring->queued_frames() < 20) push_frames(*cb.ring, 1, 100, 100);
    cb.state.fill(out.data(), out.size(), 2, audio::SampleFormat::F32, 0);
  }
  EXPECT_EQ(cb.ring->underrun_events.load(), 0u);
  EXPECT_LT(cb.ring->cushion_frames(), before);
  EXPECT_GE(cb.ring->cushion_frames(), cb.ring->cushion_min.load());
}

TEST(StreamCallback, DriftTrimWithinTwoPermille) {
  struct Case {
    int queued_frames;
    std::uint32_t want;
  } cases[] = {{0, 43603}, {8, 43777}, {40, 43777}};
  for (const Case& c : cases) {
    Callback cb(48000);
    push_frames(*cb.ring, c.queued_frames, 1, 1);
    cb.f32(1);
    EXPECT_EQ(cb.state.step(), c.want) << c.queued_frames;
  }
  // At the target (3.5 blocks of 160) nothing is trimmed.
  Callback at(48000);
  std::vector<std::int16_t> half(2 * 560, 0);
  at.ring->push(half.data(), half.size());
  at.f32(0);
  EXPECT_EQ(at.state.step(), 43690u);
}

TEST(StreamCallback, SampleFormatsAndChannelCounts) {
  struct Case {
    audio::SampleFormat format;
    std::uint16_t channels;
  } cases[] = {{audio::SampleFormat::I16, 2},
               {audio::SampleFormat::I32, 2},
               {audio::SampleFormat::U16, 6},
               {audio::SampleFormat::F32, 1},
               {audio::SampleFormat::I16, 6}};
  for (const Case& c : cases) {
    Callback cb(32000);
    push_frames(*cb.ring, 1, 16384, -32768);
    std::vector<std::uint8_t> buf(16 * c.channels * 8, 0xEE);
    cb.state.fill(buf.data(), 16 * c.channels, c.channels, c.format, 0);
    auto at = [&](int i) -> double {
      switch (c.format) {
        case audio::SampleFormat::I16: return reinterpret_cast<std::int16_t*>(buf.data())[i];
        case audio::SampleFormat::I32: return reinterpret_cast<std::int32_t*>(buf.data())[i];
        case audio::SampleFormat::U16: return reinterpret_cast<std::uint16_t*>(buf.data())[i];
        default: return reinterpret_cast<float*>(buf.data())[i];
      }
    };
    for (int f = 0; f < 16; ++f) {
      const int b = f * c.channels;
      switch (c.format) {
        case audio::SampleFormat::I16:
          ASSERT_EQ(at(b), 16384);
          ASSERT_EQ(at(b + 1), -32768);
          break;
        case audio::SampleFormat::I32:
          ASSERT_EQ(at(b), 1073741824.0);
          ASSERT_EQ(at(b + 1), -2147483648.0);
          break;
        case audio::SampleFormat::U16:
          ASSERT_EQ(at(b), 16384 + 0x8000);
          ASSERT_EQ(at(b + 1), 0);
          break;
        default: ASSERT_FLOAT_EQ(at(b), -0.25f);  // mono: (0.5 - 1) / 2
      }
      for (int ch = 2; ch < c.channels; ++ch)
        ASSERT_EQ(at(b + ch), c.format == audio::SampleFormat::U16 ? 0x8000 : 0) << ch;
    }
    EXPECT_EQ(sample_format_name(c.format).size() >= 3, true);
  }
}

// A backend whose calls are recorded and whose answers the test chooses.
struct FakeDevice {
  std::vector<std::optional<std::string>> names{"Speakers", std::nullopt, "Headset"};
  std::optional<std::string> default_name = "Speakers";
  std::vector<audio::DeviceConfig> configs{{2, 44100, 48000, audio::SampleFormat::F32}};
  audio::DeviceConfig default_config{2, 48000, 48000, audio::SampleFormat::F32};
  bool refuse_fixed = false;
  std::shared_ptr<std::atomic<int>> live_streams = std::make_shared<std::atomic<int>>(0);
  std::vector<std::pair<std::string, audio::StreamConfig>> built;

  audio::Backend backend() {
    audio::Backend b;
    b.devices = [this] { return std::optional(names); };
    b.default_device = [this] { return default_name; };
    b.supported_configs = [this](const std::string&) { return std::optional(configs); };
    b.default_config = [this](const std::string&) -> quorl::Result<audio::DeviceConfig> { return default_config; };
    b.build_stream = [this](const std::string& device, const audio::StreamConfig& cfg, audio::DataFn,
                            audio::ErrorFn) -> quorl::Result<std::unique_ptr<audio::Stream>> {
      built.emplace_back(device, cfg);
      if (refuse_fixed && cfg.buffer_frames != 0) return quorl::err("buffer size not supported");
      struct S : audio::Stream {
        explicit S(std::shared_ptr<std::atomic<int>> n) : live(std::move(n)) { ++*live; }
        ~S() override { --*live; }
        quorl::Result<void> play() override { return {}; }
        std::shared_ptr<std::atomic<int>> live;
      };
      return std::unique_ptr<audio::Stream>(new S(live_streams));
    };
    return b;
  }
};

TEST(OpenDevice, ChoiceConfigurationAndBuffer) {
  auto ring = std::make_shared<audio::OutputRing>(4, 8);
  auto gain = std::make_shared<audio::GainCell>();
  {
    FakeDevice dev;
    dev.configs = {{1, 8000, 96000, audio::SampleFormat::F32}, {2, 8000, 96000, audio::SampleFormat::I16}};
    auto got = audio::open_output_device(dev.backend(), ring, gain, 1, std::string("Headset"));
    ASSERT_TRUE(got) << got.error();
    EXPECT_EQ(got->rate, 32000u);  // a range holding 32 kHz is preferred
    EXPECT_EQ(dev.built[0].first, "Headset");
    EXPECT_EQ(dev.built[0].second.format, audio::SampleFormat::I16);
    EXPECT_EQ(dev.built[0].second.buffer_frames, 32u);  // 1 ms at 32 kHz, the floor
    EXPECT_EQ(ring->device_rate.load(), 32000u);
  }
  {
    FakeDevice dev;
    auto got = audio::open_output_device(dev.backend(), ring, gain, 1, std::nullopt);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->rate, 48000u);
    EXPECT_EQ(dev.built[0].second.buffer_frames, 48u);
  }
  {
    FakeDevice dev;
    dev.default_config.min_rate = dev.default_config.max_rate = 16000;
    dev.refuse_fixed = true;
    std::string err = quorl::test::capture_stderr([&] {
      auto got = audio::open_output_device(dev.backend(), ring, gain, 1, std::string("Nowhere"));
      ASSERT_TRUE(got);
    });
    EXPECT_EQ(err,
              "jx: AX: output device \"Nowhere\" not found; using the system default\n"
              "quorl_audio: a 1 ms device buffer was refused (buffer size not supported); using the default buffer\n");
    ASSERT_EQ(dev.built.size(), 2u);
    EXPECT_EQ(dev.built[0].first, "Speakers");
    EXPECT_EQ(dev.built[0].second.buffer_frames, 32u);
    EXPECT_EQ(dev.built[1].second.buffer_frames, 0u);
  }
  {
    FakeDevice dev;
    dev.default_name.reset();
    auto got = audio::open_output_device(dev.backend(), ring, gain, 0, std::nullopt);
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error(), "no default output device");
  }
  {
    FakeDevice dev;
    dev.configs.clear();
    dev.default_config.format = audio::SampleFormat::I8;
    auto got = audio::open_output_device(dev.backend(), ring, gain, 0, std::nullopt);
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error(), "unsupported sample format I8");
  }
  {
    FakeDevice dev;
    EXPECT_EQ(audio::list_output_devices(dev.backend()), (std::vector<std::string>{"Speakers", "Headset"}));
    dev.names = {"A", "A", "B", "A"};
    EXPECT_EQ(audio::list_output_devices(dev.backend()), (std::vector<std::string>{"A", "B", "A"}));
    EXPECT_EQ(audio::default_output_device(dev.backend()), "Speakers");
  }
}

TEST(OpenDevice, OpenThreadAnswersOnceAndKeepsTheStreamAlive) {
  FakeDevice dev;
  auto ring = std::make_shared<audio::OutputRing>(4, 8);
  auto channel = audio::spawn_audio_open(dev.backend(), ring, std::make_shared<audio::GainCell>(), 0, std::nullopt);
  std::optional<std::variant<std::string, audio::OpenSuccess>> answer;
  for (int i = 0; i < 2000 && !answer; ++i) {
    answer = channel->try_receive();
    if (!answer) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_TRUE(answer);
  ASSERT_TRUE(std::holds_alternative<audio::OpenSuccess>(*answer));
  EXPECT_EQ(std::get<audio::OpenSuccess>(*answer).rate, 48000u);
  // Exactly one answer.
  auto again = channel->try_receive();
  ASSERT_TRUE(again);
  EXPECT_TRUE(std::holds_alternative<std::string>(*again));
}

bool eventually(const std::function<bool()>& cond) {
  for (int i = 0; i < 2000; ++i) {
    if (cond()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return cond();
}

TEST(OpenDevice, DroppingTheKeepAliveOrTheUntakenAnswerStopsTheStream) {
  FakeDevice dev;
  auto ring = std::make_shared<audio::OutputRing>(4, 8);
  auto gain = std::make_shared<audio::GainCell>();
  {
    auto channel = audio::spawn_audio_open(dev.backend(), ring, gain, 0, std::nullopt);
    ASSERT_TRUE(eventually([&] { return dev.live_streams->load() == 1; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(dev.live_streams->load(), 1);
    auto answer = channel->try_receive();
    ASSERT_TRUE(answer && std::holds_alternative<audio::OpenSuccess>(*answer));
    EXPECT_EQ(dev.live_streams->load(), 1);  // held by the keep-alive
    answer.reset();
    EXPECT_TRUE(eventually([&] { return dev.live_streams->load() == 0; }));
  }
  {
    auto channel = audio::spawn_audio_open(dev.backend(), ring, gain, 0, std::nullopt);
    ASSERT_TRUE(eventually([&] { return dev.live_streams->load() == 1; }));
    channel.reset();  // the answer was never taken
    EXPECT_TRUE(eventually([&] { return dev.live_streams->load() == 0; }));
  }
  {
    // An output dropped before its first tick lets its stream go too.
    auto out = audio::AudioOutput::create(audio::AudioConfig{}, dev.backend());
    ASSERT_TRUE(eventually([&] { return dev.live_streams->load() == 1; }));
    out.reset();
    EXPECT_TRUE(eventually([&] { return dev.live_streams->load() == 0; }));
  }
}

// ---- through SDL's own drivers ----

double goertzel_power(const std::vector<double>& x, double hz, double rate) {
  const std::size_t n = x.size();
  const double w = 2 * std::numbers::pi * hz / rate;
  const double coeff = 2 * std::cos(w);
  double s1 = 0, s2 = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const double hann = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * double(i) / double(n - 1));
    const double s = x[i] * hann + coeff * s1 - s2;
    s2 = s1;
    s1 = s;
  }
  return s1 * s1 + s2 * s2 - coeff * s1 * s2;
}

// The stretch of `length` samples that starts `skip` samples after the tone
// first reaches half its level (the device plays silence until the ring has
// data, then fades in).
std::vector<double> steady_part(const std::vector<double>& x, std::size_t skip, std::size_t length) {
  std::size_t first = 0;
  while (first < x.size() && std::fabs(x[first]) < 0.25) ++first;
  const std::size_t from = std::min(x.size(), first + skip);
  return std::vector<double>(x.begin() + from, x.begin() + std::min(x.size(), from + length));
}

double crossing_frequency(const std::vector<double>& x, double rate) {
  double first = -1, last = -1;
  int count = 0;
  for (std::size_t i = 1; i < x.size(); ++i) {
    if (x[i - 1] < 0 && x[i] >= 0) {
      const double t = double(i - 1) + (-x[i - 1]) / (x[i] - x[i - 1]);
      if (first < 0) first = t;
      last = t;
      ++count;
    }
  }
  return (count - 1) * rate / (last - first);
}

// An engine playing a 1 kHz tone (a looped 32-sample period) into a ring that
// the mixer thread keeps full.
struct TonePlayer {
  // A deep cushion: other work on the machine must not starve the device.
  std::shared_ptr<audio::OutputRing> ring = std::make_shared<audio::OutputRing>(16, 24);
  std::shared_ptr<audio::GainCell> gain = std::make_shared<audio::GainCell>();
  std::unique_ptr<audio::MixerThread> mixer;
  TonePlayer() {
    console::AXInit(4096);
    audio::ax_set_sfx_gain(100);
    std::vector<std::int16_t> period(32);
    for (int i = 0; i < 32; ++i) period[i] = std::int16_t(std::lround(16000 * std::sin(2 * std::numbers::pi * i / 32)));
    {
      auto g = audio::sound_lock();
      const auto bytes = fx::pcm16_bytes(period);
      std::copy(bytes.begin(), bytes.end(), g.engine()->memory.begin());
    }
    const int v = console::AXAcquireVoice(1, 0, 0).index;
    console::AXSetVoiceAddr(v, fx::ax_addr_block(1, 0x0A, 0, 31 * 4, 0).data());
    console::AXSetVoiceAdpcm(v, fx::ax_adpcm_block({}, 0).data());
    console::AXSetVoiceMix(v, fx::ax_mix_block({32768, 32768, 0, 0, 0, 0, 0, 0, 0}).data());
    console::AXSetVoiceVe(v, 32767, 0);
    console::AXSetVoiceSrcRatio(v, 0x10000);
    console::AXSetVoiceState(v, 1);
    mixer = audio::spawn_mixer_thread(ring);
  }
  ~TonePlayer() {
    audio::stop_mixer_thread(std::move(mixer));
    audio::remove_engine();
  }
};

struct DiskCase {
  std::uint32_t rate;
  std::uint16_t channels;
  audio::SampleFormat format;
};

// Plays the tone through SDL's disk driver for `seconds` and reads back the
// left channel (and the channels past the second) as floats in [-1, 1).
std::vector<std::vector<double>> play_to_disk(const DiskCase& c, double seconds, const std::string& file) {
  ::setenv("SDL_AUDIODRIVER", "disk", 1);
  ::setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
  TonePlayer tone;
  audio::Backend b = audio::sdl_backend();
  b.supported_configs = [](const std::string&) { return std::optional<std::vector<audio::DeviceConfig>>(); };
  b.default_config = [c](const std::string&) -> quorl::Result<audio::DeviceConfig> {
    return audio::DeviceConfig{c.channels, c.rate, c.rate, c.format};
  };
  {
    auto opened = audio::open_output_device(b, tone.ring, tone.gain, 10, std::nullopt);
    EXPECT_TRUE(opened) << (opened ? "" : opened.error());
    if (!opened) return {};
    std::this_thread::sleep_for(std::chrono::milliseconds(int(seconds * 1000)));
  }
  std::ifstream f(file, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  const std::size_t width = c.format == audio::SampleFormat::I16 || c.format == audio::SampleFormat::U16 ? 2 : 4;
  const std::size_t frames = bytes.size() / width / c.channels;
  std::vector<std::vector<double>> chans(c.channels, std::vector<double>(frames));
  for (std::size_t i = 0; i < frames; ++i)
    for (std::size_t ch = 0; ch < c.channels; ++ch) {
      const char* p = bytes.data() + (i * c.channels + ch) * width;
      double v = 0;
      switch (c.format) {
        case audio::SampleFormat::I16: {
          std::int16_t s;
          std::memcpy(&s, p, 2);
          v = s / 32768.0;
          break;
        }
        case audio::SampleFormat::U16: {
          std::uint16_t s;
          std::memcpy(&s, p, 2);
          v = (int(s) - 32768) / 32768.0;
          break;
        }
        case audio::SampleFormat::I32: {
          std::int32_t s;
          std::memcpy(&s, p, 4);
          v = s / 2147483648.0;
          break;
        }
        default: {
          float s;
          std::memcpy(&s, p, 4);
          v = s;
        }
      }
      chans[ch][i] = v;
    }
  return chans;
}

TEST(DiskDevice, ToneKeepsItsFrequencyWithImagesFarDown) {
  struct Case {
    std::uint32_t rate;
    std::vector<double> images;
  } cases[] = {{48000, {15000, 17000}}, {22050, {8950, 10950}}};
  for (const Case& c : cases) {
    const auto file = ::testing::TempDir() + "quorl_disk_" + std::to_string(c.rate) + ".raw";
    auto ch = play_to_disk({c.rate, 2, audio::SampleFormat::I16}, 0.8, file);
    ASSERT_EQ(ch.size(), 2u);
    auto& left = ch[0];
    ASSERT_GT(left.size(), std::size_t(c.rate) / 2);
    // Skip the start (silence, then the fade-in and the filter's run-in).
    const auto steady = steady_part(left, c.rate / 20, c.rate * 4 / 10);
    ASSERT_EQ(steady.size(), c.rate * 4 / 10);
    const double f = crossing_frequency(steady, c.rate);
    RecordProperty("frequency_" + std::to_string(c.rate), std::to_string(f));
    EXPECT_NEAR(f, 1000.0, 2.05) << c.rate;
    const double tone = goertzel_power(steady, 1000, c.rate);
    for (double img : c.images) {
      const double db = 10 * std::log10(tone / std::max(goertzel_power(steady, img, c.rate), 1e-30));
      RecordProperty("image_db_" + std::to_string(int(img)), std::to_string(db));
      EXPECT_GE(db, 50.0) << c.rate << " Hz device, image at " << img;
    }
    // Left and right carry the same tone.
    EXPECT_NEAR(ch[1][c.rate / 5], left[c.rate / 5], 1e-9);
  }
}

TEST(DiskDevice, EachFormatMonoAndSixChannels) {
  const DiskCase cases[] = {{48000, 2, audio::SampleFormat::I32},
                            {48000, 2, audio::SampleFormat::U16},
                            {48000, 2, audio::SampleFormat::F32},
                            {48000, 1, audio::SampleFormat::I16},
                            {48000, 6, audio::SampleFormat::U16}};
  int n = 0;
  for (const DiskCase& c : cases) {
    const auto file = ::testing::TempDir() + "quorl_disk_fmt" + std::to_string(n++) + ".raw";
    auto ch = play_to_disk(c, 0.4, file);
    ASSERT_EQ(ch.size(), c.channels);
    const auto steady = steady_part(ch[0], 2400, 7200);
    ASSERT_EQ(steady.size(), 7200u) << sample_format_name(c.format);
    EXPECT_NEAR(crossing_frequency(steady, 48000), 1000.0, 2.5) << sample_format_name(c.format);
    double peak = 0;
    for (double v : steady) peak = std::max(peak, std::fabs(v));
    EXPECT_NEAR(peak, 16000.0 / 32768.0, 0.02) << sample_format_name(c.format);
    // From the tone on (while the stream is paused SDL writes its own
    // silence, 0x8080 on a U16 device), the channels past the second are
    // silent.
    std::size_t first = 0;
    while (first < ch[0].size() && std::fabs(ch[0][first]) < 0.25) ++first;
    for (std::size_t k = 2; k < c.channels; ++k)
      for (std::size_t i = first; i < ch[k].size(); ++i) ASSERT_EQ(ch[k][i], 0.0) << k << " " << i;
  }
}

// The mixer stops for 200 ms: the device fades the tone out, plays
// silence, raises the cushion by one frame, and fades in when data returns,
// all without a jump in the written samples.
TEST(DiskDevice, FadesAroundAnUnderrun) {
  ::setenv("SDL_AUDIODRIVER", "disk", 1);
  const auto file = ::testing::TempDir() + "quorl_disk_underrun.raw";
  ::setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
  std::uint32_t cushion_before = 0, cushion_after = 0, events = 0;
  {
    TonePlayer tone;
    auto opened = audio::open_output_device(audio::sdl_backend(), tone.ring, tone.gain, 10, std::nullopt);
    ASSERT_TRUE(opened) << opened.error();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    cushion_before = tone.ring->cushion_frames();
    audio::stop_mixer_thread(std::move(tone.mixer));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    events = tone.ring->underrun_events.load();
    cushion_after = tone.ring->cushion_frames();
    tone.mixer = audio::spawn_mixer_thread(tone.ring);
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
  }
  EXPECT_GE(events, 1u);
  EXPECT_GT(cushion_after, cushion_before);
  std::ifstream f(file, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  std::vector<double> left(bytes.size() / 4);
  for (std::size_t i = 0; i < left.size(); ++i) {
    std::int16_t s;
    std::memcpy(&s, bytes.data() + 4 * i, 2);
    left[i] = s / 32768.0;
  }
  // The largest step of a 1 kHz tone at this level is about 0.064 per sample.
  double largest_step = 0;
  for (std::size_t i = 1; i < left.size(); ++i) largest_step = std::max(largest_step, std::fabs(left[i] - left[i - 1]));
  EXPECT_LT(largest_step, 0.08);
  // Tone, then a silent stretch of at least 50 ms, then tone again.
  std::size_t first_loud = 0;
  while (first_loud < left.size() && std::fabs(left[first_loud]) < 0.3) ++first_loud;
  std::size_t run = 0, longest = 0, silent_end = 0;
  for (std::size_t i = first_loud; i < left.size(); ++i) {
    run = std::fabs(left[i]) < 1e-4 ? run + 1 : 0;
    if (run > longest) {
      longest = run;
      silent_end = i;
    }
  }
  EXPECT_GT(longest, 48000u / 20);
  double after = 0;
  for (std::size_t i = silent_end + 1; i < std::min(left.size(), silent_end + 4800); ++i)
    after = std::max(after, std::fabs(left[i]));
  EXPECT_GT(after, 0.4);
  // The fade-in: the first 2 ms after the silence stay below full level.
  double start = 0;
  for (std::size_t i = silent_end + 1; i < std::min(left.size(), silent_end + 96); ++i)
    start = std::max(start, std::fabs(left[i]));
  EXPECT_LT(start, 0.4);
}

TEST(DiskDevice, MissingNamedDeviceFallsBackToTheDefault) {
  ::setenv("SDL_AUDIODRIVER", "disk", 1);
  const auto file = ::testing::TempDir() + "quorl_disk_named.raw";
  ::setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
  auto ring = std::make_shared<audio::OutputRing>(4, 8);
  const std::string err = quorl::test::capture_stderr([&] {
    auto opened = audio::open_output_device(audio::sdl_backend(), ring, std::make_shared<audio::GainCell>(), 0,
                                            std::string("Front \"speakers\""));
    ASSERT_TRUE(opened) << opened.error();
    EXPECT_EQ(opened->rate, 48000u);  // no preferred rate: 48 kHz
  });
  // SDL's disk driver adds lines of its own after ours.
  EXPECT_TRUE(err.starts_with("jx: AX: output device \"Front \\\"speakers\\\"\" not found; using the system default\n"))
      << err;
  EXPECT_EQ(audio::list_output_devices(audio::sdl_backend()), (std::vector<std::string>{"System audio output device"}));
  EXPECT_EQ(audio::default_output_device(audio::sdl_backend()), "System audio output device");
}

void noop() {}

// With the dummy driver the mixer holds the ring at its target for 5 s.
TEST(DummyDevice, MixerHoldsTheRingWithoutUnderrun) {
  ::setenv("SDL_AUDIODRIVER", "dummy", 1);
  console::AXInit(1024);
  console::AXRegisterCallback(&noop);
  audio::AudioConfig cfg;
  cfg.cushion_frames = 6;
  cfg.cushion_max = 14;
  cfg.buffer_ms = 10;  // 480 device frames per callback
  auto out = audio::AudioOutput::create(cfg);
  for (int i = 0; i < 2000 && !out->mixer_running(); ++i) {
    out->tick();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_TRUE(out->device_open());
  ASSERT_TRUE(out->mixer_running());
  EXPECT_EQ(out->tick(), 0u);  // the mixer renders now
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const std::uint32_t events_before = out->ring()->underrun_events.load();
  std::uint32_t lowest = 1000;
  for (int i = 0; i < 47; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    lowest = std::min(lowest, out->ring()->queued_frames());
  }
  EXPECT_EQ(out->ring()->underrun_events.load(), events_before);
  EXPECT_EQ(out->ring()->underrun_events.load(), 0u);
  EXPECT_GE(lowest + 4, out->ring()->goal_frames());
  EXPECT_LE(out->ring()->queued_frames(), out->ring()->goal_frames() + 16);
  const auto s = out->ring()->latency_summary();
  EXPECT_GT(s.count, 0u);
  EXPECT_EQ(s.device_rate, 48000u);
  out.reset();
  audio::remove_engine();
}

// A dump keeps rendering on the game thread: the mixer never starts.
TEST(DummyDevice, WithADumpTheMixerNeverStarts) {
  ::setenv("SDL_AUDIODRIVER", "dummy", 1);
  console::AXInit(1024);
  console::AXRegisterCallback(&noop);
  audio::AudioConfig cfg;
  cfg.buffer_ms = 10;
  cfg.dump_path = ::testing::TempDir() + "quorl_dummy_dump.wav";
  auto dumped = audio::AudioOutput::create(cfg);
  for (int i = 0; i < 2000 && !dumped->device_open(); ++i) {
    dumped->tick();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_TRUE(dumped->device_open());
  for (int i = 0; i < 50; ++i) {
    dumped->tick();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_FALSE(dumped->mixer_running());
  EXPECT_GT(dumped->dump()->bytes(), 0u);
  dumped.reset();
  audio::remove_engine();
}

}  // namespace
