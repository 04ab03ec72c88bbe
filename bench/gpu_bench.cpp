// The GPU layer on the software drivers (first argument: 0 Vulkan, 1 GL),
// each beside a reference in the same run: pipeline creation (beside a
// cache that holds the pipeline), 10,000 draws with changing dynamic
// offsets into 16x16 (beside the same draws at one offset), and read-back of
// a 1280x960 picture (beside a plain copy of the same bytes). Translation
// per shader is in wgsl_bench.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "quorl_gpu/src/gpu.hpp"

namespace {

using namespace quorl_gpu;

const char* kVs = R"(
@vertex fn main(@location(0) pos: vec2f) -> @builtin(position) vec4f { return vec4f(pos, 0.5, 1.0); }
)";
const char* kFs = R"(
struct Push {
  color: vec4f,
}
var<immediate> pc: Push;
@fragment fn main() -> @location(0) vec4f { return pc.color; }
)";

std::shared_ptr<Device> device(Backend b) {
  setenv("VK_ICD_FILENAMES", "/usr/share/vulkan/icd.d/lvp_icd.x86_64.json", 0);
  setenv("LP_NUM_THREADS", "2", 0);
  auto inst = create_instance(InstanceDesc{{b}, false});
  if (!inst) return nullptr;
  auto ad = (*inst)->request_adapter();
  if (!ad) return nullptr;
  auto dev = (*ad)->request_device(DeviceDesc{"bench", 64, true});
  return dev ? *dev : nullptr;
}

// Argument 1: 0 without a cache, 1 from a cache that already holds the
// pipeline (the reference: translation and state set-up without the
// driver's compile).
void BM_PipelineCreation(benchmark::State& state) {
  auto d = device(static_cast<Backend>(state.range(0)));
  if (!d) return state.SkipWithError("no device");
  std::shared_ptr<PipelineCache> cache;
  if (state.range(1)) cache = d->create_pipeline_cache(PipelineCacheDesc{"bench", {}, true});
  auto layout = d->create_pipeline_layout(PipelineLayoutDesc{"l", {}, 64});
  auto vs = d->create_shader_module(ShaderModuleDesc{"vs", kVs});
  auto fs = d->create_shader_module(ShaderModuleDesc{"fs", kFs});
  for (auto _ : state) {
    RenderPipelineDesc desc;
    desc.layout = layout;
    desc.vertex = ShaderStageDesc{vs, "main"};
    desc.buffers = {VertexBufferLayout{8, StepMode::vertex, {VertexAttribute{VertexFormat::float32x2, 0, 0}}}};
    desc.fragment = ShaderStageDesc{fs, "main"};
    desc.targets = {ColorTargetState{}};
    desc.depth_stencil = DepthStencilState{TextureFormat::depth32float, true, CompareFunction::greater_equal};
    desc.cache = cache;
    benchmark::DoNotOptimize(d->create_render_pipeline(desc));
  }
}
BENCHMARK(BM_PipelineCreation)->ArgsProduct({{0, 1}, {0, 1}})->Unit(benchmark::kMillisecond);

const char* kUniformFs = R"(
struct Block {
  color: vec4f,
}
@group(0) @binding(0) var<uniform> ub: Block;
@fragment fn main() -> @location(0) vec4f { return ub.color; }
)";

// 10,000 draws into a 16x16 target, each with another dynamic offset
// (argument 1 = 1), beside the same draws all at offset 0 (the reference).
void BM_TenThousandDrawsWithChangingOffsets(benchmark::State& state) {
  auto d = device(static_cast<Backend>(state.range(0)));
  if (!d) return state.SkipWithError("no device");
  auto bgl = d->create_bind_group_layout(
      BindGroupLayoutDesc{"ub", {BindGroupLayoutEntry{0, shader_stage::fragment, BindingType::uniform_buffer, true}}});
  auto layout = d->create_pipeline_layout(PipelineLayoutDesc{"l", {bgl}, 64});
  RenderPipelineDesc desc;
  desc.layout = layout;
  desc.vertex = ShaderStageDesc{d->create_shader_module(ShaderModuleDesc{"vs", kVs}), "main"};
  desc.buffers = {VertexBufferLayout{8, StepMode::vertex, {VertexAttribute{VertexFormat::float32x2, 0, 0}}}};
  desc.fragment = ShaderStageDesc{d->create_shader_module(ShaderModuleDesc{"fs", kUniformFs}), "main"};
  desc.targets = {ColorTargetState{}};
  auto pipeline = d->create_render_pipeline(desc);
  constexpr std::uint32_t kBlocks = 64;
  std::vector<float> blocks(kBlocks * 64, 0.5f);
  auto ub = d->create_buffer(BufferDesc{"ub", blocks.size() * 4, buffer_usage::uniform | buffer_usage::copy_dst});
  d->queue().write_buffer(ub, 0, std::span(reinterpret_cast<const std::uint8_t*>(blocks.data()), blocks.size() * 4));
  auto group = d->create_bind_group(BindGroupDesc{"ub", bgl, {BindGroupEntry{0, ub, 0, 16}}});
  std::vector<float> tri = {-1, -1, 3, -1, -1, 3};
  auto vb = d->create_buffer(BufferDesc{"vb", tri.size() * 4, buffer_usage::vertex | buffer_usage::copy_dst});
  d->queue().write_buffer(vb, 0, std::span(reinterpret_cast<const std::uint8_t*>(tri.data()), tri.size() * 4));
  auto target = d->create_texture(
      TextureDesc{"16x16", 16, 16, 1, 1, TextureFormat::rgba8unorm, texture_usage::render_attachment});
  auto view = target->create_view();
  for (auto _ : state) {
    auto enc = d->create_command_encoder();
    auto pass = enc->begin_render_pass(RenderPassDesc{"draws", {ColorAttachment{view}}, std::nullopt});
    pass.set_pipeline(pipeline);
    pass.set_vertex_buffer(0, vb);
    for (std::uint32_t i = 0; i < 10000; ++i) {
      std::uint32_t off = state.range(1) ? (i % kBlocks) * 256 : 0;
      pass.set_bind_group(0, group, std::span(&off, 1));
      pass.draw(3);
    }
    pass.end();
    d->queue().submit(enc->finish());
    d->poll();
  }
}
BENCHMARK(BM_TenThousandDrawsWithChangingOffsets)->ArgsProduct({{0, 1}, {0, 1}})->Unit(benchmark::kMillisecond);

constexpr std::uint32_t kW = 1280, kH = 960;

void BM_Readback1280x960(benchmark::State& state) {
  auto d = device(static_cast<Backend>(state.range(0)));
  if (!d) return state.SkipWithError("no device");
  auto t = d->create_texture(TextureDesc{"picture", kW, kH, 1, 1, TextureFormat::rgba8unorm,
                                         texture_usage::render_attachment | texture_usage::copy_src});
  std::vector<std::uint8_t> out(std::size_t{kW} * kH * 4);
  const std::uint32_t pitch = kW * 4;
  for (auto _ : state) {
    auto buf = d->create_buffer(
        BufferDesc{"readback", std::uint64_t{pitch} * kH, buffer_usage::map_read | buffer_usage::copy_dst});
    auto enc = d->create_command_encoder();
    enc->copy_texture_to_buffer(TexelCopyTexture{t, 0, 0, 0}, buf, TexelCopyBufferLayout{0, pitch, kH}, kW, kH);
    d->queue().submit(enc->finish());
    buf->map_async(nullptr);
    d->poll();
    auto range = buf->mapped_range();
    for (std::uint32_t r = 0; r < kH; ++r)
      std::memcpy(&out[std::size_t{r} * kW * 4], &range[std::size_t{r} * pitch], kW * 4);
    buf->unmap();
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kW * kH * 4);
}
BENCHMARK(BM_Readback1280x960)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The reference: copying the same bytes in memory.
void BM_MemcpyReference1280x960(benchmark::State& state) {
  std::vector<std::uint8_t> src(std::size_t{kW} * kH * 4, 7), dst(src.size());
  for (auto _ : state) {
    std::memcpy(dst.data(), src.data(), src.size());
    benchmark::DoNotOptimize(dst.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kW * kH * 4);
}
BENCHMARK(BM_MemcpyReference1280x960)->Unit(benchmark::kMillisecond);

}  // namespace
