#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

#include "quorl_engine/src/audio/ax.hpp"
#include "quorl_engine/src/audio/decoder.hpp"
#include "quorl_engine/src/audio/engine.hpp"
#include "quorl_engine/src/console/ax.hpp"
#include "tests/fixtures/audio_samples.hpp"

// The DSP frame driven through the AX calls, with synthetic samples in the
// sample memory.
namespace {

namespace audio = quorl_engine::audio;
namespace console = quorl_engine::console;
namespace fx = quorl::fixtures;

constexpr std::uint16_t unity = 32768;

struct Rig {
  Rig() {
    console::AXInit(1 << 16);
    audio::ax_set_sfx_gain(100);
    audio::ax_set_music_gain(100);
  }
  ~Rig() { audio::remove_engine(); }

  void put(std::uint32_t byte_at, const fx::Bytes& bytes) {
    auto g = audio::sound_lock();
    std::copy(bytes.begin(), bytes.end(), g.engine()->memory.begin() + byte_at);
  }

  // A PCM16 voice over samples at `byte_at`, gains L and R at unity.
  int pcm16_voice(std::uint32_t byte_at, std::size_t count, std::uint32_t step = 0x10000, bool loop = false,
                  std::array<std::uint16_t, 9> gains = {unity, unity, 0, 0, 0, 0, 0, 0, 0}) {
    const int v = console::AXAcquireVoice(10, 0, 0).index;
    const std::uint32_t start = byte_at * 2;
    const std::uint32_t end = start + std::uint32_t(count - 1) * 4;
    console::AXSetVoiceAddr(v, fx::ax_addr_block(loop, audio::format_pcm16, start, end, start).data());
    console::AXSetVoiceAdpcm(v, fx::ax_adpcm_block({}, 0).data());
    console::AXSetVoiceMix(v, fx::ax_mix_block(gains).data());
    console::AXSetVoiceVe(v, 32767, 0);
    console::AXSetVoiceSrcRatio(v, step);
    console::AXSetVoiceState(v, 1);
    return v;
  }

  audio::Frame frame() {
    auto g = audio::sound_lock();
    return audio::render_engine_frame(*g.engine());
  }

  audio::AxState& ax() {
    auto g = audio::sound_lock();
    return *g.engine()->ax;
  }
};

std::int32_t vol(std::int32_t x) { return (x * 32767) >> 15; }

std::vector<std::int16_t> ramp(std::size_t n, int step) {
  std::vector<std::int16_t> v(n);
  for (std::size_t i = 0; i < n; ++i) v[i] = std::int16_t(int(i) * step);
  return v;
}

TEST(AxFrame, PitchSteps) {
  struct Case {
    std::uint32_t step;
    std::vector<std::int32_t> want;  // left output of the first samples
  } cases[] = {
      {0x10000, {vol(0), vol(100), vol(200), vol(300), vol(400)}},
      {0x8000, {vol(0), vol(50), vol(100), vol(150), vol(200)}},
      {0, {0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    Rig rig;
    rig.put(0, fx::pcm16_bytes(ramp(400, 100)));
    rig.pcm16_voice(0, 400, c.step);
    const auto f = rig.frame();
    for (std::size_t j = 0; j < c.want.size(); ++j) {
      EXPECT_EQ(f[2 * j], c.want[j]) << "step " << c.step << " sample " << j;
      EXPECT_EQ(f[2 * j + 1], c.want[j]);
    }
  }
}

TEST(AxFrame, StepZeroNeverAdvances) {
  Rig rig;
  std::vector<std::int16_t> v(8, 0);
  v[0] = 1234;
  v[1] = 999;
  rig.put(0, fx::pcm16_bytes(v));
  rig.pcm16_voice(0, 8, 0);
  for (int k = 0; k < 3; ++k) {
    const auto f = rig.frame();
    for (int j = 0; j < 160; ++j) ASSERT_EQ(f[2 * j], vol(1234));
  }
}

TEST(AxFrame, DepopDecay) {
  struct Case {
    std::int16_t value;
    std::int32_t acc, step;
  } cases[] = {{1601, 1600, 10}, {101, 100, 1}, {-1600, -1600, -10}};
  for (const Case& c : cases) {
    Rig rig;
    rig.put(0, fx::pcm16_bytes(std::vector<std::int16_t>(2000, c.value)));
    const int v = rig.pcm16_voice(0, 2000);
    rig.frame();
    console::AXFreeVoice(v);
    EXPECT_EQ(rig.ax().depop[0], c.acc);
    EXPECT_EQ(rig.ax().depop_step[0], c.step);
    const auto f = rig.frame();
    for (int j = 0; j < 160; ++j) {
      std::int32_t want = c.acc - c.step * j;
      if ((c.step > 0 && want < 0) || (c.step < 0 && want > 0)) want = 0;
      ASSERT_EQ(f[2 * j], want) << "acc " << c.acc << " sample " << j;
    }
    EXPECT_EQ(rig.ax().depop[0], 0);
    const auto quiet = rig.frame();
    for (int j = 0; j < 160; ++j) ASSERT_EQ(quiet[2 * j], 0);
  }
}

TEST(AxFrame, VoiceStoppingMidFrameFadesThroughDepop) {
  Rig rig;
  rig.put(0, fx::pcm16_bytes(std::vector<std::int16_t>(50, 1601)));
  rig.pcm16_voice(0, 50);
  const auto f = rig.frame();
  // The voice mixes samples 0..47 (fetching its last sample as the next one
  // ends it); its last value then plays through the depop accumulator
  // (1600, step 10) over the whole frame.
  EXPECT_EQ(rig.ax().voices[0].dec.running, 0);
  for (int j = 0; j < 160; ++j) ASSERT_EQ(f[2 * j], (j <= 47 ? 1600 : 0) + std::max(0, 1600 - 10 * j)) << j;
}

TEST(AxFrame, RampsAndClamps) {
  Rig rig;
  rig.put(0, fx::pcm16_bytes(std::vector<std::int16_t>(1000, 1000)));
  const int v = rig.pcm16_voice(0, 1000);
  console::AXSetVoiceMix(v, fx::ax_mix_block({32760, 10, 0, 0, 0, 0, 0, 0, 0}, {5, -4, 0, 0, 0, 0, 0, 0, 0}).data());
  console::AXSetVoiceVe(v, 32760, 10);
  rig.frame();
  const auto& r = rig.ax().voices[v];
  EXPECT_EQ(r.gains[0], 32768);  // stops at unity
  EXPECT_EQ(r.gains[1], 0);      // and at zero
  EXPECT_EQ(r.volume, 32767);
  console::AXSetVoiceVe(v, 100, -1);
  rig.frame();
  EXPECT_EQ(rig.ax().voices[v].volume, 0);
  console::AXSetVoiceVeDelta(v, 3);
  rig.frame();
  EXPECT_EQ(rig.ax().voices[v].volume, 480);
}

TEST(AxFrame, InterauralShifts) {
  Rig rig;
  rig.put(0, fx::pcm16_bytes(ramp(2000, 10)));
  const int v = rig.pcm16_voice(0, 2000);
  console::AXSetVoiceItdOn(v, 0, 0, false);
  auto f = rig.frame();
  for (int j = 0; j < 160; ++j) ASSERT_EQ(f[2 * j], f[2 * j + 1]);
  console::AXSetVoiceItdTarget(v, 3, 33);  // 33 AND 31 = 1
  f = rig.frame();
  EXPECT_EQ(rig.ax().voices[v].shift_l, 1);
  EXPECT_EQ(rig.ax().voices[v].shift_r, 1);
  f = rig.frame();
  EXPECT_EQ(rig.ax().voices[v].shift_l, 2);
  EXPECT_EQ(rig.ax().voices[v].shift_r, 1);
  // With shift 2 on the left, left lags right by two samples.
  f = rig.frame();
  for (int j = 1; j < 160; ++j) ASSERT_EQ(f[2 * j], f[2 * (j - 1) + 1]) << j;
  EXPECT_NE(f[2 * 5], f[2 * 5 + 1]);
  EXPECT_EQ(rig.ax().voices[v].shift_l, 3);
}

TEST(AxFrame, BusSaturation) {
  struct Case {
    std::int16_t value;
    std::int16_t want;
  } cases[] = {{20001, 32767}, {-20001, -32768}, {10000, vol(10000) * 2}};
  for (const Case& c : cases) {
    Rig rig;
    rig.put(0, fx::pcm16_bytes(std::vector<std::int16_t>(400, c.value)));
    rig.pcm16_voice(0, 400);
    rig.pcm16_voice(0, 400);
    const auto f = rig.frame();
    EXPECT_EQ(f[10], c.want) << c.value;
  }
}

TEST(AxFrame, SampleStreams) {
  Rig rig;
  auto stereo = std::make_shared<const std::vector<std::int16_t>>(std::vector<std::int16_t>{127, -300, 5, 6});
  EXPECT_EQ(rig.ax().sample_stream_add(stereo, 4, 100, 2, 127, 7), 1);
  auto f = rig.frame();
  EXPECT_EQ(f[0], 127);
  EXPECT_EQ(f[1], -300);
  EXPECT_EQ(f[2], 5);
  EXPECT_EQ(f[3], 6);
  EXPECT_EQ(f[4], 0);  // two frames only
  EXPECT_FALSE(rig.ax().streams.slots[0].data);
  EXPECT_EQ(rig.ax().sample_stream_add(stereo, 4, 1, 2, 64, 7), 2);
  f = rig.frame();
  EXPECT_EQ(f[0], 64);
  // Refusals.
  EXPECT_EQ(rig.ax().sample_stream_add(stereo, 4, 1, 3, 64, 7), 0);
  EXPECT_EQ(rig.ax().sample_stream_add(stereo, 4, 0, 1, 64, 7), 0);
  EXPECT_FALSE(rig.ax().sample_stream_add_ok(stereo, 4, 0, 1, 64, 7));
  // A ninth stream replaces the oldest.
  auto mono = std::make_shared<const std::vector<std::int16_t>>(std::vector<std::int16_t>(1000, 1));
  std::vector<std::int32_t> ids;
  for (int i = 0; i < 8; ++i) ids.push_back(rig.ax().sample_stream_add(mono, 1000, 1000, 1, 127, i));
  EXPECT_EQ(ids.front(), 3);
  const std::int32_t ninth = rig.ax().sample_stream_add(mono, 1000, 1000, 1, 127, 99);
  EXPECT_EQ(ninth, 11);
  EXPECT_EQ(rig.ax().streams.slots[0].id, 11);
  EXPECT_FALSE(rig.ax().sample_stream_stop(3));
  EXPECT_TRUE(rig.ax().sample_stream_stop(4));
  EXPECT_EQ(rig.ax().sample_stream_stop_matching(mono, 5), 1);
  EXPECT_EQ(rig.ax().sample_stream_stop_matching(mono, 5), 0);
  // Gain A scales the streams.
  Rig quiet;
  audio::ax_set_sfx_gain(50);
  quiet.ax().sample_stream_add(stereo, 4, 1, 2, 127, 0);
  f = quiet.frame();
  EXPECT_EQ(f[0], 63);
  EXPECT_EQ(f[1], -150);
}

TEST(AxFrame, ClassGains) {
  EXPECT_EQ(audio::ax_set_sfx_gain(100), 32768);
  EXPECT_EQ(audio::ax_set_sfx_gain(50), 16384);
  EXPECT_EQ(audio::ax_set_sfx_gain(33), 10813);
  EXPECT_EQ(audio::ax_set_sfx_gain(-5), 0);
  EXPECT_EQ(audio::ax_set_music_gain(400), 32768);
  Rig rig;
  audio::ax_set_sfx_gain(50);
  rig.put(0, fx::pcm16_bytes(std::vector<std::int16_t>(400, 1000)));
  const int sfx = rig.pcm16_voice(0, 400);
  auto f = rig.frame();
  EXPECT_EQ(f[0], (vol(1000) * 16384) >> 15);
  rig.ax().set_gain_class(std::uint32_t(sfx), 1);
  f = rig.frame();
  EXPECT_EQ(f[0], vol(1000));
}

TEST(AxFrame, VoiceStealing) {
  Rig rig;
  for (int i = 0; i < 64; ++i) {
    const auto got = console::AXAcquireVoice(i == 10 || i == 20 ? 1 : 5, i == 20 ? 0x80001234u : 0u, 0);
    ASSERT_EQ(got.index, i);
    ASSERT_FALSE(got.dropped);
  }
  // 10 and 20 share the lowest priority: the lower index goes, its callback is 0.
  auto got = console::AXAcquireVoice(9, 0x80005555u, 77);
  EXPECT_EQ(got.index, 10);
  EXPECT_FALSE(got.dropped);
  got = console::AXAcquireVoice(9, 0, 0);
  EXPECT_EQ(got.index, 20);
  ASSERT_TRUE(got.dropped);
  EXPECT_EQ(got.dropped->index, 20);
  EXPECT_EQ(got.dropped->callback, 0x80001234u);
  // The block carries the new owner in console byte order.
  const auto& b = rig.ax().blocks[10];
  EXPECT_EQ(b[audio::vpb::priority + 3], 9);
  EXPECT_EQ(b[audio::vpb::callback], 0x80);
  EXPECT_EQ(b[audio::vpb::user_context + 3], 77);
  EXPECT_EQ(b[audio::vpb::index + 3], 10);
  // A raised priority moves the choice.
  console::AXSetVoicePriority(0, -3);
  EXPECT_EQ(console::AXAcquireVoice(9, 0, 0).index, 0);
  // A freed voice is chosen first; indices above 63 are ignored.
  console::AXFreeVoice(33);
  console::AXFreeVoice(64);
  EXPECT_EQ(console::AXAcquireVoice(0, 0, 0).index, 33);
}

TEST(AxFrame, StealingARunningVoiceFadesIt) {
  Rig rig;
  rig.put(0, fx::pcm16_bytes(std::vector<std::int16_t>(4000, 1601)));
  for (int i = 0; i < 64; ++i) rig.pcm16_voice(0, 4000);
  rig.frame();
  console::AXSetVoicePriority(5, 1);
  EXPECT_EQ(console::AXAcquireVoice(9, 0, 0).index, 5);
  EXPECT_EQ(rig.ax().depop[0], 1600);
  EXPECT_EQ(rig.ax().voices[5].dec.running, 0);
}

TEST(AxFrame, VoiceWithoutAdpcmBlockNeverStarts) {
  Rig rig;
  rig.put(0, fx::pcm16_bytes(std::vector<std::int16_t>(400, 1000)));
  const int v = console::AXAcquireVoice(1, 0, 0).index;
  console::AXSetVoiceAddr(v, fx::ax_addr_block(0, audio::format_pcm16, 0, 400 * 4, 0).data());
  console::AXSetVoiceMix(v, fx::ax_mix_block({unity, unity, 0, 0, 0, 0, 0, 0, 0}).data());
  console::AXSetVoiceVe(v, 32767, 0);
  console::AXSetVoiceSrcRatio(v, 0x10000);
  console::AXSetVoiceState(v, 1);
  EXPECT_EQ(rig.frame()[0], 0);
  EXPECT_EQ(rig.ax().voices[v].dec.running, 0);
}

TEST(AxFrame, WriteBackIntoTheVoiceBlock) {
  Rig rig;
  rig.put(0, fx::pcm16_bytes(std::vector<std::int16_t>(400, 1000)));
  const int v = rig.pcm16_voice(0, 400);
  rig.frame();
  const auto& b = rig.ax().blocks[v];
  EXPECT_EQ(b[audio::vpb::state + 1], 1);
  EXPECT_EQ((b[audio::vpb::ve] << 8) | b[audio::vpb::ve + 1], 32767);
  const std::uint32_t cur = std::uint32_t(b[audio::vpb::addr + 12]) << 24 | b[audio::vpb::addr + 13] << 16 |
                            b[audio::vpb::addr + 14] << 8 | b[audio::vpb::addr + 15];
  EXPECT_EQ(cur, rig.ax().voices[v].dec.current);
  EXPECT_EQ(cur, 162u * 4);  // 160 mixed plus the two fetched ahead
}

TEST(AxFrame, NoEffectsHearsTheAuxBusDry) {
  Rig rig;
  rig.put(0, fx::pcm16_bytes(std::vector<std::int16_t>(400, 1000)));
  rig.pcm16_voice(0, 400, 0x10000, false, {0, 0, 0, unity, unity, 0, 0, 0, 0});
  rig.ax().set_aux(0, true, 0x80400000);
  EXPECT_EQ(rig.frame()[0], 0);  // enabled but no effect slot: silenced
  rig.ax().no_effects = 1;
  EXPECT_EQ(rig.frame()[0], vol(1000));
}

double snr_db(const std::vector<std::int16_t>& want, const std::vector<std::int16_t>& got) {
  double sig = 0, noise = 0;
  for (std::size_t i = 0; i < want.size(); ++i) {
    sig += double(want[i]) * want[i];
    noise += double(got[i] - want[i]) * (got[i] - want[i]);
  }
  return 10.0 * std::log10(sig / std::max(noise, 1.0));
}

std::vector<std::int16_t> sine(std::size_t n, double hz, double amp) {
  std::vector<std::int16_t> v(n);
  for (std::size_t i = 0; i < n; ++i)
    v[i] = std::int16_t(std::lround(amp * std::sin(2 * std::numbers::pi * hz * i / 32000)));
  return v;
}

TEST(AxFrame, AdpcmSineRoundTripThroughAVoice) {
  Rig rig;
  const auto coefs = fx::adpcm_test_coefs();
  const auto tone = sine(14 * 200, 1000, 20000);
  const auto enc = fx::encode_adpcm(tone, coefs);
  rig.put(0x100, enc.bytes);
  const int v = console::AXAcquireVoice(1, 0, 0).index;
  const std::uint32_t base = 0x200;  // nibbles
  console::AXSetVoiceAddr(v, fx::ax_addr_block(0, audio::format_adpcm, base, base + enc.end_nibble(), base).data());
  console::AXSetVoiceAdpcm(v, fx::ax_adpcm_block(coefs, enc.first_header).data());
  console::AXSetVoiceMix(v, fx::ax_mix_block({unity, unity, 0, 0, 0, 0, 0, 0, 0}).data());
  console::AXSetVoiceVe(v, 32767, 0);
  console::AXSetVoiceSrcRatio(v, 0x10000);
  console::AXSetVoiceState(v, 1);
  std::vector<std::int16_t> got;
  for (int k = 0; k < 18; ++k) {
    const auto f = rig.frame();
    for (int j = 0; j < 160; ++j) got.push_back(f[2 * j]);
  }
  // The last frame also carries the stopped voice's depop fade: compare the
  // frames before it.
  got.resize(17 * 160);
  std::vector<std::int16_t> want(got.size());
  for (std::size_t i = 0; i < want.size(); ++i) want[i] = std::int16_t(vol(tone[i]));
  const double snr = snr_db(want, got);
  RecordProperty("snr_db", std::to_string(snr));
  EXPECT_GE(snr, 30.0);
  EXPECT_EQ(rig.ax().voices[v].dec.running, 0);  // ended at the end address
}

// The sample fetch: formats, ends, loops, stops.
TEST(VoiceFetch, Cases) {
  const auto coefs = fx::adpcm_test_coefs();
  const auto tone = sine(14 * 6, 700, 12000);
  const auto enc = fx::encode_adpcm(tone, coefs);
  std::vector<std::uint8_t> mem(256, 0);
  std::copy(enc.bytes.begin(), enc.bytes.end(), mem.begin());

  // ADPCM straight through: every sample as encoded.
  {
    audio::DecoderBlock d;
    d.coefs = coefs;
    d.format = audio::format_adpcm;
    d.current = 0;
    d.end = enc.end_nibble();
    d.running = 1;
    d.state = 1;
    std::vector<std::int16_t> got;
    while (d.running) got.push_back(audio::fetch_voice_sample(d, mem));
    ASSERT_EQ(got.size(), tone.size());
    EXPECT_GE(snr_db(tone, got), 30.0);
    EXPECT_EQ(d.state, 0);
  }
  // ADPCM with end = start + 2: one sample, then a loop restores the context.
  {
    audio::DecoderBlock d;
    d.coefs = coefs;
    d.current = 16;  // frame 1
    d.end = 18;
    d.loop = 16;
    d.loop_flag = 1;
    d.loop_pred_scale = enc.bytes[8];
    d.loop_yn1 = enc.history_yn1[14];
    d.loop_yn2 = enc.history_yn2[14];
    d.yn1 = d.loop_yn1;
    d.yn2 = d.loop_yn2;
    d.running = 1;
    const std::int16_t first = audio::fetch_voice_sample(d, mem);
    EXPECT_EQ(d.current, 16u);
    EXPECT_EQ(d.running, 1);
    EXPECT_EQ(audio::fetch_voice_sample(d, mem), first);  // the loop gives the same sample again
    d.loop_flag = 0;
    audio::fetch_voice_sample(d, mem);
    EXPECT_EQ(d.running, 0);
  }
  // PCM16 whose end points at its last sample; PCM8 0x80; past the memory; unknown format.
  {
    std::vector<std::uint8_t> m = {0x12, 0x34, 0xFF, 0xFE, 0x80, 0x7F};
    audio::DecoderBlock d;
    d.format = audio::format_pcm16;
    d.current = 0;
    d.end = 4;
    d.running = 1;
    EXPECT_EQ(audio::fetch_voice_sample(d, m), 0x1234);
    EXPECT_EQ(d.running, 1);
    EXPECT_EQ(audio::fetch_voice_sample(d, m), -2);
    EXPECT_EQ(d.running, 0);
    audio::DecoderBlock p8;
    p8.format = audio::format_pcm8;
    p8.current = 8;
    p8.end = 10;
    p8.running = 1;
    EXPECT_EQ(audio::fetch_voice_sample(p8, m), -32768);
    EXPECT_EQ(audio::fetch_voice_sample(p8, m), 0x7F00);
    EXPECT_EQ(p8.running, 0);
    audio::DecoderBlock past;
    past.format = audio::format_pcm16;
    past.current = 10;  // byte 5: no room for two bytes
    past.end = 100;
    past.running = 1;
    past.state = 1;
    EXPECT_EQ(audio::fetch_voice_sample(past, m), 0);
    EXPECT_EQ(past.running, 0);
    EXPECT_EQ(past.state, 0);
    audio::DecoderBlock odd;
    odd.format = 3;
    odd.running = 1;
    EXPECT_EQ(audio::fetch_voice_sample(odd, m), 0);
    EXPECT_EQ(odd.running, 0);
  }
}

TEST(AxFrame, AdpcmLoopRestoresItsContext) {
  Rig rig;
  const auto coefs = fx::adpcm_test_coefs();
  const auto tone = sine(14 * 20, 1000, 15000);
  const auto enc = fx::encode_adpcm(tone, coefs);
  rig.put(0, enc.bytes);
  const int v = console::AXAcquireVoice(1, 0, 0).index;
  // Loop from the start of frame 5 to the end.
  const std::uint32_t loop = 5 * 16;
  console::AXSetVoiceAddr(v, fx::ax_addr_block(1, audio::format_adpcm, loop, enc.end_nibble(), 0).data());
  console::AXSetVoiceAdpcm(v, fx::ax_adpcm_block(coefs, enc.first_header).data());
  console::AXSetVoiceAdpcmLoop(v,
                               fx::ax_adpcm_loop_block(enc.bytes[40], enc.history_yn1[70], enc.history_yn2[70]).data());
  console::AXSetVoiceMix(v, fx::ax_mix_block({unity, unity, 0, 0, 0, 0, 0, 0, 0}).data());
  console::AXSetVoiceVe(v, 32767, 0);
  console::AXSetVoiceSrcRatio(v, 0x10000);
  console::AXSetVoiceState(v, 1);
  std::vector<std::int16_t> got;
  for (int k = 0; k < 4; ++k) {
    const auto f = rig.frame();
    for (int j = 0; j < 160; ++j) got.push_back(f[2 * j]);
  }
  // After the 280 samples the loop plays samples 70.. again, exactly as the first time.
  for (int i = 0; i < 300; ++i) ASSERT_EQ(got[280 + i], got[70 + i % 210]) << i;
  EXPECT_EQ(rig.ax().voices[v].dec.running, 1);
}

}  // namespace
