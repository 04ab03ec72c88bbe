// Devices, errors, loss and threads on each backend.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>

#include "quorl_gpu/tests/gpu_harness.hpp"

namespace quorl_gpu::test {
namespace {

class DeviceTest : public ::testing::TestWithParam<Backend> {
 protected:
  void SetUp() override {
    std::string why;
    gpu_ = open_gpu(GetParam(), &why);
    ASSERT_TRUE(gpu_) << why;
  }
  void TearDown() override {
    if (gpu_) EXPECT_TRUE(gpu_->take_errors().empty());
  }
  Device& dev() { return *gpu_->device; }
  std::unique_ptr<Gpu> gpu_;
};

TEST_P(DeviceTest, ClearReadsBackExactly) {
  auto t = make_target(dev(), 65, 3);
  auto enc = dev().create_command_encoder();
  auto pass = enc->begin_render_pass(
      RenderPassDesc{"clear",
                     {ColorAttachment{t->create_view(), nullptr, LoadOp::clear, StoreOp::store, {0.2, 0.4, 0.6, 1.0}}},
                     std::nullopt});
  pass.end();
  dev().queue().submit(enc->finish());
  Image img = read_back(dev(), t);
  ASSERT_EQ(img.bytes.size(), 65u * 3 * 4);
  for (std::uint32_t y = 0; y < 3; ++y)
    for (std::uint32_t x = 0; x < 65; ++x) ASSERT_EQ(img.at(x, y), (Rgba{51, 102, 153, 255})) << x << "," << y;
}

std::shared_ptr<RenderPipeline> simple_pipeline(Device& d, const char* fs = kFragmentShader,
                                                std::shared_ptr<PipelineCache> cache = nullptr) {
  auto layout = d.create_pipeline_layout(PipelineLayoutDesc{"l", {}, 64});
  RenderPipelineDesc desc;
  desc.label = "p";
  desc.layout = layout;
  desc.vertex = ShaderStageDesc{shader(d, kVertexShader), "main"};
  desc.buffers = {standard_vertex_layout()};
  desc.fragment = ShaderStageDesc{shader(d, fs), "main"};
  desc.targets = {ColorTargetState{}};
  desc.cache = std::move(cache);
  return d.create_render_pipeline(desc);
}

const char* kBrokenFs = "@fragment fn main() -> @location(0) vec4f { this is not a shader }\n";

TEST_P(DeviceTest, ErrorsReachTheFailingThreadOnly) {
  std::mutex m;
  std::vector<std::pair<std::thread::id, std::string>> seen;
  dev().set_uncaptured_error_callback([&](const GpuError& e) {
    std::lock_guard lock(m);
    seen.emplace_back(std::this_thread::get_id(), e.message);
  });
  std::thread::id bad_id, good_id;
  std::shared_ptr<RenderPipeline> bad, good;
  std::thread t1([&] {
    bad_id = std::this_thread::get_id();
    bad = simple_pipeline(dev(), kBrokenFs);
  });
  std::thread t2([&] {
    good_id = std::this_thread::get_id();
    good = simple_pipeline(dev());
  });
  t1.join();
  t2.join();
  EXPECT_FALSE(bad);
  EXPECT_TRUE(good);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].first, bad_id);
  EXPECT_NE(seen[0].second.find("entry main: 1:"), std::string::npos) << seen[0].second;
  // Checks of the layer itself report on the calling thread too.
  seen.clear();
  EXPECT_FALSE(
      dev().create_texture(TextureDesc{"zero", 0, 4, 1, 1, TextureFormat::rgba8unorm, texture_usage::copy_src}));
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].first, std::this_thread::get_id());
}

// A pipeline names entry points of its modules: a missing one, or one of
// the other stage, is an error of the pipeline naming module and entry.
TEST_P(DeviceTest, EntryPointsAreCheckedByNameAndStage) {
  struct Case {
    const char* vs_entry;
    const char* fs_module;
    const char* fs_entry;
    const char* message;
  };
  const Case cases[] = {
      {"nope", kFragmentShader, "main", "shader \"test shader\" entry nope: no such entry point"},
      {"main", kVertexShader, "main", "shader \"test shader\" entry main: not a fragment entry point"},
      {"main", kFragmentShader, "other", "shader \"test shader\" entry other: no such entry point"},
  };
  for (const auto& c : cases) {
    RenderPipelineDesc desc;
    desc.label = "p";
    desc.layout = dev().create_pipeline_layout(PipelineLayoutDesc{"l", {}, 64});
    desc.vertex = ShaderStageDesc{shader(dev(), kVertexShader), c.vs_entry};
    desc.buffers = {standard_vertex_layout()};
    desc.fragment = ShaderStageDesc{shader(dev(), c.fs_module), c.fs_entry};
    desc.targets = {ColorTargetState{}};
    EXPECT_FALSE(dev().create_render_pipeline(desc));
    auto errors = gpu_->take_errors();
    ASSERT_EQ(errors.size(), 1u) << c.message;
    EXPECT_EQ(errors[0], fmt::format("pipeline \"p\": {}", c.message));
  }
}

TEST_P(DeviceTest, EightThreadsCreatePipelinesAtOnce) {
  std::vector<std::thread> threads;
  std::atomic<int> made{0};
  for (int i = 0; i < 8; ++i)
    threads.emplace_back([&] {
      for (int k = 0; k < 2; ++k)
        if (simple_pipeline(dev())) ++made;
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(made.load(), 16);
}

TEST_P(DeviceTest, DestructionReportsDestroyed) {
  std::vector<std::pair<LostReason, std::string>> lost;
  dev().set_device_lost_callback([&](LostReason r, const std::string& m) { lost.emplace_back(r, m); });
  dev().destroy();
  ASSERT_EQ(lost.size(), 1u);
  EXPECT_EQ(lost_reason_name(lost[0].first), "destroyed");
  EXPECT_TRUE(dev().lost());
  EXPECT_FALSE(dev().poll());
  // Errors after the loss are dropped.
  EXPECT_FALSE(dev().create_texture(TextureDesc{"late", 0, 0, 1, 1, TextureFormat::rgba8unorm, 0}));
  dev().destroy();
  EXPECT_EQ(lost.size(), 1u);
}

TEST_P(DeviceTest, PipelineCacheDataReadsBackAndGarbageFallsBack) {
  if (!gpu_->adapter->features().pipeline_cache) GTEST_SKIP() << "no pipeline caches on this backend";
  auto cache = dev().create_pipeline_cache(PipelineCacheDesc{"c", {}, true});
  ASSERT_TRUE(cache);
  ASSERT_TRUE(simple_pipeline(dev(), kFragmentShader, cache));
  std::vector<std::uint8_t> data = cache->data();
  EXPECT_FALSE(data.empty());
  auto again = dev().create_pipeline_cache(PipelineCacheDesc{"again", data, false});
  ASSERT_TRUE(again);
  EXPECT_EQ(again->data(), data);
  EXPECT_TRUE(simple_pipeline(dev(), kFragmentShader, again));
  std::vector<std::uint8_t> garbage(300);
  for (std::size_t i = 0; i < garbage.size(); ++i) garbage[i] = static_cast<std::uint8_t>(i * 7 + 1);
  auto fallback = dev().create_pipeline_cache(PipelineCacheDesc{"garbage", garbage, true});
  ASSERT_TRUE(fallback);
  EXPECT_TRUE(simple_pipeline(dev(), kFragmentShader, fallback));
  EXPECT_TRUE(gpu_->take_errors().empty());
  EXPECT_FALSE(dev().create_pipeline_cache(PipelineCacheDesc{"strict", garbage, false}));
  EXPECT_EQ(gpu_->take_errors().size(), 1u);
  EXPECT_EQ(gpu_->adapter->pipeline_cache_key(),
            fmt::format("{}_{}_{}", GetParam() == Backend::vulkan ? "vulkan" : "gl", gpu_->adapter->info().vendor_id,
                        gpu_->adapter->info().device_id));
}

// Blocks, immediates and combined samplers are bound again after a program
// comes out of the cache (GL keeps no bindings in a binary).
const char* kBoundFs = R"(
struct Block {
  color: vec4f,
}
struct Imm {
  add: vec4f,
}
@group(0) @binding(0) var<uniform> ub: Block;
@group(0) @binding(1) var tex: texture_2d<f32>;
@group(0) @binding(2) var smp: sampler;
var<immediate> imm: Imm;
@fragment fn main() -> @location(0) vec4f {
  return ub.color + imm.add + textureSampleLevel(tex, smp, vec2f(0.5, 0.5), 0.0);
}
)";

TEST_P(DeviceTest, CachedPipelinesKeepTheirBindings) {
  if (!gpu_->adapter->features().pipeline_cache) GTEST_SKIP() << "no pipeline caches on this backend";
  auto bgl = dev().create_bind_group_layout(
      BindGroupLayoutDesc{"b",
                          {BindGroupLayoutEntry{0, shader_stage::fragment, BindingType::uniform_buffer},
                           BindGroupLayoutEntry{1, shader_stage::fragment, BindingType::texture},
                           BindGroupLayoutEntry{2, shader_stage::fragment, BindingType::sampler}}});
  auto layout = dev().create_pipeline_layout(PipelineLayoutDesc{"b", {bgl}, 64});
  std::vector<float> colour = {0.2f, 0.0f, 0.0f, 0.0f};
  auto ub = make_buffer(dev(), colour, buffer_usage::uniform);
  auto tex = dev().create_texture(TextureDesc{"t", 1, 1, 1, 1, TextureFormat::rgba8unorm,
                                              texture_usage::texture_binding | texture_usage::copy_dst});
  std::vector<std::uint8_t> texel = {0, 0, 102, 255};
  dev().queue().write_texture(TexelCopyTexture{tex, 0, 0, 0}, texel, TexelCopyBufferLayout{0, 256, 1}, 1, 1);
  auto group = dev().create_bind_group(
      BindGroupDesc{"b",
                    bgl,
                    {BindGroupEntry{0, ub}, BindGroupEntry{1, nullptr, 0, 0, tex->create_view(), nullptr},
                     BindGroupEntry{2, nullptr, 0, 0, nullptr, dev().create_sampler(SamplerDesc{})}}});
  auto cache = dev().create_pipeline_cache(PipelineCacheDesc{"c", {}, true});
  std::vector<Vertex> v;
  push_rect(v, 0, 0, 64, 64, {0, 0, 0, 255});
  auto vb = make_buffer(dev(), v, buffer_usage::vertex);
  std::vector<Image> images;
  for (int round = 0; round < 2; ++round) {
    RenderPipelineDesc desc;
    desc.label = "bound";
    desc.layout = layout;
    desc.vertex = ShaderStageDesc{shader(dev(), kVertexShader), "main"};
    desc.buffers = {standard_vertex_layout()};
    desc.fragment = ShaderStageDesc{shader(dev(), kBoundFs), "main"};
    desc.targets = {ColorTargetState{}};
    desc.cache = cache;
    auto p = dev().create_render_pipeline(desc);
    ASSERT_TRUE(p);
    auto t = make_target(dev(), 64, 64);
    auto enc = dev().create_command_encoder();
    auto pass = enc->begin_render_pass(RenderPassDesc{
        "b", {ColorAttachment{t->create_view(), nullptr, LoadOp::clear, StoreOp::store, {0, 0, 0, 0}}}, std::nullopt});
    pass.set_pipeline(p);
    pass.set_bind_group(0, group);
    std::array<float, 4> add = {0.0f, 0.6f, 0.0f, 1.0f};
    pass.set_push_constants(shader_stage::fragment, 0,
                            std::span(reinterpret_cast<const std::uint8_t*>(add.data()), sizeof add));
    pass.set_vertex_buffer(0, vb);
    pass.draw(6);
    pass.end();
    dev().queue().submit(enc->finish());
    images.push_back(read_back(dev(), t));
    if (round == 0) EXPECT_FALSE(cache->data().empty());
  }
  for (const auto& img : images) EXPECT_EQ(img.at(32, 32), (Rgba{51, 153, 102, 255}));
}

// WGSL's vertex_index and instance_index count from the draw's first vertex
// and first instance on both backends (GL's gl_InstanceID does not).
const char* kIndexVs = R"(
struct VOut {
  @builtin(position) pos: vec4f,
  @location(0) @interpolate(flat) ids: vec2u,
}
@vertex fn main(@builtin(vertex_index) v: u32, @builtin(instance_index) i: u32) -> VOut {
  // Three vertices from vertex 10 on: a triangle covering the target.
  let p = array<vec2f, 3>(vec2f(-1.0, -1.0), vec2f(3.0, -1.0), vec2f(-1.0, 3.0));
  var o: VOut;
  o.pos = vec4f(p[(v - 10u) % 3u], 0.5, 1.0);
  o.ids = vec2u(v, i);
  return o;
}
)";
const char* kIndexFs = R"(
@fragment fn main(@location(0) @interpolate(flat) ids: vec2u) -> @location(0) vec4f {
  return vec4f(f32(ids.x), f32(ids.y), 0.0, 255.0) / 255.0;
}
)";

TEST_P(DeviceTest, VertexAndInstanceIndexCountFromTheFirstOnes) {
  RenderPipelineDesc desc;
  desc.label = "ids";
  desc.layout = dev().create_pipeline_layout(PipelineLayoutDesc{"l", {}, 64});
  desc.vertex = ShaderStageDesc{shader(dev(), kIndexVs), "main"};
  desc.fragment = ShaderStageDesc{shader(dev(), kIndexFs), "main"};
  desc.targets = {ColorTargetState{}};
  auto p = dev().create_render_pipeline(desc);
  ASSERT_TRUE(p);
  auto t = make_target(dev(), 64, 64);
  auto enc = dev().create_command_encoder();
  auto pass = enc->begin_render_pass(RenderPassDesc{
      "ids", {ColorAttachment{t->create_view(), nullptr, LoadOp::clear, StoreOp::store, {0, 0, 0, 0}}}, std::nullopt});
  pass.set_pipeline(p);
  pass.draw(3, 1, 10, 7);
  pass.end();
  dev().queue().submit(enc->finish());
  Image img = read_back(dev(), t);
  // The provoking vertex is the first one: vertex 10 of instance 7.
  EXPECT_EQ(img.at(5, 5), (Rgba{10, 7, 0, 255}));
  EXPECT_EQ(img.at(60, 60), (Rgba{10, 7, 0, 255}));
}

TEST_P(DeviceTest, AdapterOffersPushConstantsAndSampleCounts) {
  EXPECT_TRUE(gpu_->adapter->features().push_constants);
  EXPECT_GE(gpu_->adapter->limits().max_push_constant_size, 64u);
  EXPECT_EQ(dev().limits().max_push_constant_size, 64u);
  std::uint32_t colour = gpu_->adapter->sample_counts(TextureFormat::rgba8unorm);
  EXPECT_TRUE(colour & 1);
  EXPECT_TRUE(colour & 4);
  // A count the adapter does not offer is an error of the calling thread.
  for (std::uint32_t n : {2u, 8u}) {
    auto t = dev().create_texture(
        TextureDesc{"ms", 4, 4, 1, n, TextureFormat::rgba8unorm, texture_usage::render_attachment});
    EXPECT_EQ(static_cast<bool>(t), (colour & n) != 0);
  }
  gpu_->take_errors();
}

TEST_P(DeviceTest, MisuseIsReported) {
  auto buf = dev().create_buffer(BufferDesc{"b", 256, buffer_usage::uniform | buffer_usage::copy_dst});
  buf->map_async(nullptr);  // no map-read usage
  auto enc = dev().create_command_encoder();
  auto t = make_target(dev(), 8, 8);
  auto pass = enc->begin_render_pass(RenderPassDesc{"p", {ColorAttachment{t->create_view()}}, std::nullopt});
  pass.draw(3);  // no pipeline
  pass.end();
  EXPECT_FALSE(enc->finish());
  EXPECT_EQ(gpu_->take_errors().size(), 2u);
  // A pipeline made for another sample count than the pass's attachments.
  auto layout = dev().create_pipeline_layout(PipelineLayoutDesc{"l", {}, 64});
  RenderPipelineDesc desc;
  desc.layout = layout;
  desc.vertex = ShaderStageDesc{shader(dev(), kVertexShader), "main"};
  desc.buffers = {standard_vertex_layout()};
  desc.fragment = ShaderStageDesc{shader(dev(), kFragmentShader), "main"};
  desc.targets = {ColorTargetState{}};
  desc.sample_count = 4;
  auto ms = dev().create_render_pipeline(desc);
  ASSERT_TRUE(ms);
  auto enc2 = dev().create_command_encoder();
  auto pass2 = enc2->begin_render_pass(RenderPassDesc{"p", {ColorAttachment{t->create_view()}}, std::nullopt});
  pass2.set_pipeline(ms);
  pass2.end();
  EXPECT_FALSE(enc2->finish());
  auto errors = gpu_->take_errors();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("does not match the attachments"), std::string::npos) << errors[0];
  // Draws that would read outside their buffers, or without their bind group.
  auto plain = simple_pipeline(dev());
  std::vector<Vertex> three(3, Vertex{0, 0, {0, 0, 0, 0}});
  auto vb = make_buffer(dev(), three, buffer_usage::vertex);
  std::vector<std::uint16_t> idx = {0, 1, 2};
  auto ib = make_buffer(dev(), idx, buffer_usage::index);
  auto bgl = dev().create_bind_group_layout(
      BindGroupLayoutDesc{"ub", {BindGroupLayoutEntry{0, shader_stage::fragment, BindingType::uniform_buffer}}});
  RenderPipelineDesc with_group = desc;
  with_group.sample_count = 1;
  with_group.layout = dev().create_pipeline_layout(PipelineLayoutDesc{"g", {bgl}, 64});
  auto grouped = dev().create_render_pipeline(with_group);
  ASSERT_TRUE(grouped);
  const std::pair<const char*, std::function<void(RenderPass&)>> cases[] = {
      {"too small",
       [&](RenderPass& r) {
         r.set_pipeline(plain);
         r.set_vertex_buffer(0, vb);
         r.draw(4);
       }},
      {"not set",
       [&](RenderPass& r) {
         r.set_pipeline(plain);
         r.draw(3);
       }},
      {"index buffer",
       [&](RenderPass& r) {
         r.set_pipeline(plain);
         r.set_vertex_buffer(0, vb);
         r.set_index_buffer(ib, IndexFormat::uint16);
         r.draw_indexed(3, 1, 2);  // the buffer holds four indices (padded)
       }},
      {"bind group 0",
       [&](RenderPass& r) {
         r.set_pipeline(grouped);
         r.set_vertex_buffer(0, vb);
         r.draw(3);
       }},
  };
  for (const auto& [want, body] : cases) {
    auto e = dev().create_command_encoder();
    auto r = e->begin_render_pass(RenderPassDesc{"p", {ColorAttachment{t->create_view()}}, std::nullopt});
    body(r);
    r.end();
    EXPECT_FALSE(e->finish()) << want;
    auto errs = gpu_->take_errors();
    ASSERT_EQ(errs.size(), 1u) << want;
    EXPECT_NE(errs[0].find(want), std::string::npos) << errs[0];
  }
  // The same draws within their buffers are fine.
  auto e = dev().create_command_encoder();
  auto r = e->begin_render_pass(RenderPassDesc{"p", {ColorAttachment{t->create_view()}}, std::nullopt});
  r.set_pipeline(plain);
  r.set_vertex_buffer(0, vb);
  r.draw(3);
  r.set_index_buffer(ib, IndexFormat::uint16);
  r.draw_indexed(3);
  r.end();
  EXPECT_TRUE(e->finish());
}

TEST(Backends, TheNextBackendOfTheSetServesWhenOneHasNoDevice) {
  use_test_environment();
  setenv("VK_ICD_FILENAMES", "/nonexistent/icd.json", 1);
  auto inst = create_instance(InstanceDesc{{Backend::vulkan, Backend::gl}, false});
  use_test_environment();
  ASSERT_TRUE(inst) << inst.error();
  EXPECT_EQ((*inst)->backend(), Backend::gl);
  setenv("VK_ICD_FILENAMES", "/nonexistent/icd.json", 1);
  auto only = create_instance(InstanceDesc{{Backend::vulkan}, false});
  use_test_environment();
  ASSERT_FALSE(only);
  EXPECT_EQ(only.error(), "Vulkan: vkCreateInstance: no Vulkan driver");
}

TEST(Backends, TheSetComesFromTheVariable) {
  setenv("QUORL_GPU_BACKEND", "gl,vulkan", 1);
  auto b = backends_from_env();
  ASSERT_TRUE(b);
  EXPECT_EQ(*b, (std::vector<Backend>{Backend::gl, Backend::vulkan}));
  setenv("QUORL_GPU_BACKEND", "metal", 1);
  EXPECT_FALSE(backends_from_env());
  unsetenv("QUORL_GPU_BACKEND");
  b = backends_from_env();
  ASSERT_TRUE(b);
  EXPECT_EQ(*b, std::vector<Backend>{Backend::vulkan});
}

INSTANTIATE_TEST_SUITE_P(Backends, DeviceTest, ::testing::Values(Backend::vulkan, Backend::gl),
                         [](const auto& i) { return std::string(backend_name(i.param)); });

}  // namespace
}  // namespace quorl_gpu::test
