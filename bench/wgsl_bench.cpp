// WGSL translation per shader, beside copying the same source text, and
// the glslang compile that follows it.
#include <benchmark/benchmark.h>

#include <string>

#include "quorl_gpu/src/wgsl/spirv.hpp"
#include "quorl_gpu/src/wgsl/wgsl.hpp"
#include "quorl_gpu/tests/wgsl_shaders.hpp"

namespace wgsl = quorl_gpu::wgsl;
using quorl_gpu::test::kShaders;

namespace {

void BM_CopySource(benchmark::State& state) {
  const auto& s = kShaders[state.range(0)];
  for (auto _ : state) {
    std::string copy(s.text);
    benchmark::DoNotOptimize(copy.data());
  }
  state.SetLabel(s.name);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * s.text.size()));
}

void BM_Translate(benchmark::State& state) {
  const auto& s = kShaders[state.range(0)];
  for (auto _ : state) {
    auto m = wgsl::parse(s.text);
    for (const auto& ep : m->entry_points) {
      auto g = wgsl::to_glsl(*m, ep.name);
      benchmark::DoNotOptimize(g->text.data());
    }
  }
  state.SetLabel(s.name);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * s.text.size()));
}

void BM_CompileSpirv(benchmark::State& state) {
  const auto& s = kShaders[state.range(0)];
  auto m = wgsl::parse(s.text);
  std::vector<wgsl::GlslShader> shaders;
  for (const auto& ep : m->entry_points) shaders.push_back(*wgsl::to_glsl(*m, ep.name));
  // glslang builds its built-in symbol tables on the first compile.
  benchmark::DoNotOptimize(wgsl::glsl_to_spirv(shaders[0]).has_value());
  for (auto _ : state) {
    for (const auto& g : shaders) {
      auto spv = wgsl::glsl_to_spirv(g);
      benchmark::DoNotOptimize(spv->data());
    }
  }
  state.SetLabel(s.name);
}

constexpr int kCount = static_cast<int>(std::size(kShaders));

}  // namespace

BENCHMARK(BM_CopySource)->DenseRange(0, kCount - 1);
BENCHMARK(BM_Translate)->DenseRange(0, kCount - 1);
BENCHMARK(BM_CompileSpirv)->DenseRange(0, kCount - 1);
