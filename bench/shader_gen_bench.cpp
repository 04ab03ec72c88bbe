// WGSL generation per shader key, beside a copy of the same generated text.
#include <benchmark/benchmark.h>

#include <string>

#include "quorl_gx/src/shader/generate.hpp"

using namespace quorl_gx;
using namespace quorl_gx::state;
using namespace quorl_gx::shader;

namespace {

// 0: one constant stage; 1: two textured, lit stages with fog; 2: sixteen
// stages, indirect texturing, a bump generator and the alpha test.
PipelineConfig config_of(int kind) {
  PipelineConfig c;
  c.attrs[9] = {1, 3, 4, 0, 0, 0, false, false};
  c.vertex_stride = 12;
  c.stage_count = 1;
  c.swap[0] = {0, 1, 2, 3};
  if (kind == 0) return c;
  c.attrs[10] = {2, 3, 3, 12, 6, 14, false, false};
  c.attrs[11] = {1, 1, 5, 13, 0, 0, false, false};
  c.attrs[13] = {3, 2, 3, 17, 4, 10, false, false};
  c.vertex_stride = 19;
  c.channels[0] = {1, 0, 2, 0, true};
  c.texgens[0] = {1, 4, 30, 125, false, 0};
  c.texgens[1] = {1, 0, 60, 64, true, 0};
  c.fog_type = 2;
  const std::uint32_t n = kind == 1 ? 2 : 16;
  c.stage_count = n;
  for (std::uint32_t j = 0; j < n; ++j) {
    TevStage& s = c.stages[j];
    s.color_pass = {j == 0 ? 15u : 0u, 8, 10, 15};
    s.alpha_pass = {7, 4, 5, 7};
    s.tex_map_id = j % 2;
    s.tex_coord_id = j % 2;
    s.channel_id = 4;
    s.color_op.clamp = j % 3 != 0;
  }
  if (kind == 2) {
    c.texgens[2] = {3, 4, 60, 125, false, 0};
    c.stages[3].tex_coord_id = 2;
    c.ind_stage_count = 1;
    c.ind_stages[0] = {1, 1, 2, 2};
    c.stages[5].ind_tex_mtx_id = 1;
    c.stages[5].ind_tex_wrap_s = 3;
    c.alpha_compare = {4, 10, 0, 1, 200};
  }
  return c;
}

void BM_GenerateShader(benchmark::State& state) {
  const PipelineConfig c = config_of(int(state.range(0)));
  std::size_t bytes = 0;
  for (auto _ : state) {
    auto text = shader::generate_shader(c);
    bytes = text->size();
    benchmark::DoNotOptimize(text->data());
  }
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(bytes));
}

void BM_CopyGeneratedText(benchmark::State& state) {
  const std::string text = *shader::generate_shader(config_of(int(state.range(0))));
  for (auto _ : state) {
    std::string copy = text;
    benchmark::DoNotOptimize(copy.data());
  }
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(text.size()));
}

}  // namespace

BENCHMARK(BM_GenerateShader)->Arg(0)->Arg(1)->Arg(2);
BENCHMARK(BM_CopyGeneratedText)->Arg(0)->Arg(1)->Arg(2);
