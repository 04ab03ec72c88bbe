// Curve evaluation: the key-by-key reader and its interpolation, stepped a
// frame at a time over a long curve, beside a plain linear interpolation
// loop over the same keys. Both report time per key.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "quorl_runtime/src/tu/fobj.hpp"
#include "tests/fixtures/curve_writer.hpp"

namespace {

namespace fx = quorl::fixtures;

constexpr std::uint32_t kKeys = 4096;
constexpr std::uint32_t kFramesPerKey = 2;

std::vector<float> key_values() {
  std::vector<float> v(kKeys);
  for (std::uint32_t i = 0; i < kKeys; ++i) v[i] = static_cast<float>((i * 37) % 256);
  return v;
}

fx::Bytes curve_of(std::uint8_t kind, const std::vector<float>& values) {
  std::vector<fx::CurveKey> keys;
  for (std::uint32_t i = 0; i < kKeys; ++i) {
    keys.emplace_back(kind, values[i], 0.0, i + 1 < kKeys ? std::optional<std::uint32_t>(kFramesPerKey) : std::nullopt);
  }
  return fx::write_curve(keys, fx::curve_format(4, 0));  // u8 values
}

void sink(void* obj, std::uint32_t, TKV_ObjData* value) { *static_cast<float*>(obj) += value->fv; }

void per_key(benchmark::State& state) {
  state.counters["per_key"] = benchmark::Counter(static_cast<double>(kKeys) * static_cast<double>(state.iterations()),
                                                 benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void run_curve(benchmark::State& state, std::uint8_t kind) {
  std::vector<float> values = key_values();
  fx::Bytes bytes = curve_of(kind, values);
  TKV_FObj fobj{};
  fobj.ad_head = bytes.data();
  fobj.length = static_cast<std::uint32_t>(bytes.size());
  fobj.frac_value = fx::curve_format(4, 0);
  float total = 0.0f;
  for (auto _ : state) {
    TKV_FObjReqAnimAll(&fobj, 0.0f);
    TKV_FObjInterpretAnim(&fobj, &total, &sink, 0.0f);
    for (std::uint32_t f = 1; f < kKeys * kFramesPerKey; ++f) TKV_FObjInterpretAnim(&fobj, &total, &sink, 1.0f);
    benchmark::DoNotOptimize(total);
  }
  per_key(state);
}

void BM_CurveLinear(benchmark::State& state) { run_curve(state, fx::kCurveLinear); }
void BM_CurveHermite(benchmark::State& state) { run_curve(state, fx::kCurveSpline0); }

// The reference: the same keys and frames, interpolated from a float array.
void BM_ReferenceLinearLoop(benchmark::State& state) {
  std::vector<float> values = key_values();
  float total = 0.0f;
  for (auto _ : state) {
    for (std::uint32_t f = 0; f < kKeys * kFramesPerKey; ++f) {
      std::uint32_t i = f / kFramesPerKey;
      float t = static_cast<float>(f % kFramesPerKey);
      float p0 = values[i];
      float p1 = i + 1 < kKeys ? values[i + 1] : p0;
      total += p0 + t * ((p1 - p0) / static_cast<float>(kFramesPerKey));
    }
    benchmark::DoNotOptimize(total);
  }
  per_key(state);
}

BENCHMARK(BM_CurveLinear);
BENCHMARK(BM_CurveHermite);
BENCHMARK(BM_ReferenceLinearLoop);

}  // namespace
