// One driver frame with all 96 entries running their programs (volume and
// pan steps every frame, half of them over playing nodes), beside a bare walk of 96
// entries reading one script word each; loading a 2 MiB bank file, beside a
// plain 2 MiB copy.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "quorl_engine/src/audio/synth.hpp"
#include "tests/fixtures/audio_samples.hpp"

namespace {

namespace audio = quorl_engine::audio;
namespace fx = quorl::fixtures;

struct Busy {
  std::unique_ptr<audio::AxState> ax = audio::ax_state_new();
  std::unique_ptr<audio::SynthEngine> s = std::make_unique<audio::SynthEngine>(*ax);
  Busy() {
    audio::SynthCarveAreas(*s, 0x100000);
    audio::TKV_SynthSFXAllocateBank(*s, 0x100000);
    fx::SsmBank layout;
    fx::add_tone(layout, 440, 32000, 12000, 32000, true);
    (void)audio::TKV_SynthSFXLoad(*s, 0, fx::ssm_file(layout), 1);
    // Loop forever: volume +1 (wait 1), pan +1, back to the volume step;
    // program 0 keys a note first (48 nodes), program 1 does not.
    const std::vector<std::uint32_t> keyed = {0x01000000u, 0x02000000u, fx::sem_cmd(7, 1 << 8 | 1), fx::sem_cmd(9, 1),
                                              fx::sem_cmd(3, 3)};
    const std::vector<std::uint32_t> plain(keyed.begin() + 1, keyed.end());
    (void)audio::SynthInstallScript(*s, fx::sem_file(fx::sem_with_programs({0}, {keyed, plain})));
    s->started = s->links_on = true;
    for (int i = 0; i < audio::driver_entries; ++i) audio::TKV_AudioSFXStartParam(*s, i % 2, 254, 128, 0, 7);
    for (int i = 0; i < 3; ++i) audio::AXDriverCallback(*s);
  }
};

void BM_DriverFrame96BusyEntries(benchmark::State& state) {
  Busy b;
  for (auto _ : state) audio::AXDriverCallback(*b.s);
  state.counters["active"] = double(b.s->active_count);
  state.SetLabel("budget 5 ms");
}
BENCHMARK(BM_DriverFrame96BusyEntries)->Unit(benchmark::kMicrosecond);

// Reference: walk 96 linked entries and read one script word each.
void BM_ReferenceWalk96Entries(benchmark::State& state) {
  Busy b;
  const auto& words = b.s->script->words;
  for (auto _ : state) {
    std::uint32_t sum = 0;
    for (auto at = b.s->active_head; at; at = b.s->entries[*at].next) sum += words[b.s->entries[*at].pc % words.size()];
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_ReferenceWalk96Entries)->Unit(benchmark::kMicrosecond);

fx::Bytes two_mib_bank() {
  fx::SsmBank layout;
  const auto coefs = fx::adpcm_test_coefs();
  constexpr std::uint32_t sounds = 256, bytes = (2u << 20) / sounds;
  for (std::uint32_t k = 0; k < sounds; ++k)
    layout.sounds.push_back(
        {32000, {fx::ssm_voice_header(0, 0, 2 * k * bytes, 2 * (k + 1) * bytes - 1, 2 * k * bytes, coefs, 0)}});
  layout.data.assign(std::size_t(sounds) * bytes, 0x17);
  return fx::ssm_file(layout);
}

void BM_LoadBankFile2MiB(benchmark::State& state) {
  auto ax = audio::ax_state_new();
  audio::SynthEngine s(*ax);
  audio::SynthCarveAreas(s, 3u << 20);
  audio::TKV_SynthSFXAllocateBank(s, 3u << 20);
  const fx::Bytes file = two_mib_bank();
  for (auto _ : state) {
    audio::TKV_SynthSFXUnloadBank(s, 0);
    benchmark::DoNotOptimize(audio::TKV_SynthSFXLoad(s, 0, file, 1).has_value());
  }
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(file.size()));
}
BENCHMARK(BM_LoadBankFile2MiB)->Unit(benchmark::kMicrosecond);

// Reference: copying the same 2 MiB of sample data.
void BM_ReferenceCopy2MiB(benchmark::State& state) {
  std::vector<std::uint8_t> from(2u << 20, 0x17), to(2u << 20);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), from.size());
    benchmark::DoNotOptimize(to.data());
  }
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(from.size()));
}
BENCHMARK(BM_ReferenceCopy2MiB)->Unit(benchmark::kMicrosecond);

}  // namespace
