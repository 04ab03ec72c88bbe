// One DSP frame of 64 ADPCM voices with a delay on aux A and a reverb on
// aux B, beside a plain sum of 64 x 160 samples; one 10 ms device callback at
// 48 kHz (resampling), beside the same callback at 32 kHz (pass-through).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

#include "quorl_engine/src/audio/ax.hpp"
#include "quorl_engine/src/audio/device.hpp"
#include "quorl_engine/src/audio/fx.hpp"
#include "tests/fixtures/audio_samples.hpp"

namespace {

namespace audio = quorl_engine::audio;
namespace fx = quorl::fixtures;

struct Voices {
  std::unique_ptr<audio::AxState> ax = audio::ax_state_new();
  std::vector<std::uint8_t> memory;
  Voices() {
    const auto coefs = fx::adpcm_test_coefs();
    std::vector<std::int16_t> tone(14 * 400);
    for (std::size_t i = 0; i < tone.size(); ++i)
      tone[i] = std::int16_t(12000 * std::sin(2 * std::numbers::pi * 440.0 * double(i) / 32000));
    const auto enc = fx::encode_adpcm(tone, coefs);
    memory = enc.bytes;
    audio::ax_set_sfx_gain(100);
    audio::AXFXDelayInit(ax->fx, 1, fx::fx_delay_block({260, 310, 6}, {24, 24, 0}, {35, 35, 0}));
    audio::AXFXReverbStdInit(ax->fx, 2, fx::fx_reverb_block(0.5f, 1.0f, 1.88f, 0.64f, 0.002f));
    ax->set_aux(0, true, 1);
    ax->set_aux(1, true, 2);
    for (int v = 0; v < audio::voice_count; ++v) {
      const int i = ax->acquire_voice(1, 0, 0).index;
      const auto addr = fx::ax_addr_block(1, audio::format_adpcm, 0, enc.end_nibble(), 0);
      ax->set_addr(i, std::span<const std::uint8_t, 16>(addr.data(), 16));
      const auto ad = fx::ax_adpcm_block(coefs, enc.first_header);
      ax->set_adpcm(i, std::span<const std::uint8_t, 40>(ad.data(), 40));
      const auto loop = fx::ax_adpcm_loop_block(enc.first_header, 0, 0);
      ax->set_adpcm_loop(i, std::span<const std::uint8_t, 6>(loop.data(), 6));
      const auto mix = fx::ax_mix_block({8000, 8000, 0, 2000, 2000, 0, 2000, 2000, 0});
      ax->set_mix(i, std::span<const std::uint8_t, 36>(mix.data(), 36));
      ax->set_ve(i, 32767, 0);
      ax->set_src_ratio(i, 0x10000 + std::uint32_t(v) * 300);
      ax->set_state(i, 1);
    }
  }
};

void BM_DspFrame64AdpcmVoicesBothEffects(benchmark::State& state) {
  Voices v;
  for (auto _ : state) benchmark::DoNotOptimize(v.ax->render_frame(v.memory).data());
  state.SetLabel("budget 5 ms");
}
BENCHMARK(BM_DspFrame64AdpcmVoicesBothEffects)->Unit(benchmark::kMicrosecond);

// Reference: 64 voices of already decoded samples summed into one bus.
void BM_Reference64VoiceSum(benchmark::State& state) {
  std::vector<std::int16_t> samples(64 * 160);
  for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = std::int16_t(i * 37);
  std::array<std::int32_t, 160> bus{};
  for (auto _ : state) {
    bus.fill(0);
    for (int v = 0; v < 64; ++v)
      for (int j = 0; j < 160; ++j) bus[j] += (samples[v * 160 + j] * 8000) >> 15;
    benchmark::DoNotOptimize(bus.data());
  }
}
BENCHMARK(BM_Reference64VoiceSum)->Unit(benchmark::kMicrosecond);

void callback_bench(benchmark::State& state, std::uint32_t rate) {
  auto ring = std::make_shared<audio::OutputRing>(12, 20);
  auto gain = std::make_shared<audio::GainCell>();
  audio::StreamState s(ring, gain, rate);
  const std::uint32_t frames = rate / 100;
  std::vector<float> out(2 * frames);
  std::vector<std::int16_t> block(320, 1000);
  for (auto _ : state) {
    state.PauseTiming();
    while (ring->queued_frames() < 8) ring->push(block.data(), block.size());
    state.ResumeTiming();
    s.fill(out.data(), out.size(), 2, audio::SampleFormat::F32, 0);
    benchmark::DoNotOptimize(out.data());
  }
}

void BM_DeviceCallback10ms48k(benchmark::State& state) { callback_bench(state, 48000); }
BENCHMARK(BM_DeviceCallback10ms48k)->Unit(benchmark::kMicrosecond);

// Reference: the same callback at 32 kHz, where nothing is resampled.
void BM_DeviceCallback10ms32kPassThrough(benchmark::State& state) { callback_bench(state, 32000); }
BENCHMARK(BM_DeviceCallback10ms32kPassThrough)->Unit(benchmark::kMicrosecond);

}  // namespace
