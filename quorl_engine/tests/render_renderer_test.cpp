// Renderer creation on lavapipe, its error slot and captures, and the EFB
// size and render scale.
#include <gtest/gtest.h>

#include <cmath>
#include <thread>

#include "quorl_engine/src/render/renderer.hpp"
#include "quorl_gpu/tests/gpu_harness.hpp"
#include "tests/support/capture_stderr.hpp"
#include "tests/support/switch_cases.hpp"

namespace quorl_engine::render {
namespace {

namespace gpu = quorl_gpu;
using quorl::test::capture_stderr;
using quorl::test::set_env;

TEST(EfbSize, ScaleAspectAndDeviceLimit) {
  struct Case {
    std::uint32_t scale;
    float aspect;
    std::uint32_t limit;
    Size want;
  };
  const Case cases[] = {
      {1, 4.0f / 3.0f, 8192, {640, 480}},   {2, 16.0f / 9.0f, 8192, {1707, 960}}, {8, 32.0f / 9.0f, 8192, {8191, 2304}},
      {3, 4.0f / 3.0f, 8192, {1920, 1440}}, {8, 4.0f / 3.0f, 4096, {4096, 3072}},  // 5120 x 3840 scaled by 0.8
      {1, 1e-9f, 8192, {1, 480}},  // a width rounding to 0 is raised to 1
  };
  for (const auto& c : cases)
    EXPECT_EQ(efb_size(640, 480, c.scale, c.aspect, c.limit), c.want) << c.scale << " " << c.aspect;
}

TEST(EfbSize, ArgumentsAreCleaned) {
  EXPECT_EQ(clean_scale(0), 1u);
  EXPECT_EQ(clean_scale(12), 8u);
  EXPECT_EQ(clean_scale(5), 5u);
  for (float a : {NAN, 0.0f, -1.5f, INFINITY, -INFINITY}) {
    EXPECT_EQ(clean_aspect(a), 4.0f / 3.0f) << a;
    EXPECT_EQ(efb_size(640, 480, 3, clean_aspect(a), 8192), (Size{1920, 1440})) << a;
  }
  EXPECT_EQ(clean_aspect(1.5f), 1.5f);
}

TEST(EfbSize, AutomaticRenderScale) {
  EXPECT_EQ(auto_render_scale(1920, 1080), 3u);
  EXPECT_EQ(auto_render_scale(3840, 2160), 4u);
  EXPECT_EQ(auto_render_scale(100, 100), 1u);
  EXPECT_EQ(auto_render_scale(0, 0), 1u);
  EXPECT_EQ(auto_render_scale(641, 480), 2u);
  EXPECT_EQ(auto_render_scale_for_aspect(1920, 1080, 16.0f / 9.0f), 3u);
  EXPECT_EQ(auto_render_scale_for_aspect(1707, 960, 16.0f / 9.0f), 3u);  // e = 853: 1707 is just over two
  EXPECT_EQ(auto_render_scale_for_aspect(0, 0, NAN), 1u);
  EXPECT_EQ(auto_render_scale_for_aspect(100, 100, 0.0f), 3u);  // aspect 0.1: e = 48
}

TEST(EfbSampleMask, BothFormatsMustSupportTheCount) {
  EXPECT_EQ(efb_sample_mask(1 | 4, 1 | 4), 1u | 4u);
  EXPECT_EQ(efb_sample_mask(1 | 4, 1), 1u);  // only colour supports 4
  EXPECT_EQ(efb_sample_mask(1, 1 | 4), 1u);  // only depth supports 4
  EXPECT_EQ(efb_sample_mask(0xF, 1 | 2 | 8), 1u | 2u | 8u);
  EXPECT_EQ(efb_sample_mask(0, 0), 1u);  // one sample always
}

class RendererTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gpu::test::use_test_environment();
    for (const char* v : {"QUORL_GPU_BACKEND", "QUORL_MSAA", "QUORL_RENDER_SCALE"}) set_env(v, nullptr);
  }
  void TearDown() override {
    for (const char* v : {"QUORL_GPU_BACKEND", "QUORL_MSAA", "QUORL_RENDER_SCALE"}) set_env(v, nullptr);
  }
  std::unique_ptr<Renderer> make(std::string* err = nullptr) {
    std::unique_ptr<Renderer> r;
    std::string out = capture_stderr([&] {
      auto made = Renderer::create_headless(640, 480);
      EXPECT_TRUE(made) << made.error();
      if (made) r = std::move(*made);
    });
    if (err) *err = out;
    return r;
  }
};

TEST_F(RendererTest, HeadlessCreationMakesTheEfbAndSharedObjects) {
  std::string err;
  auto r = make(&err);
  ASSERT_TRUE(r);
  EXPECT_EQ(err, "");
  EXPECT_FALSE(r->surface);
  EXPECT_EQ(r->device->adapter_info().backend, gpu::Backend::vulkan);
  EXPECT_EQ(r->base_width, 640u);
  EXPECT_EQ(r->base_height, 480u);
  EXPECT_EQ(r->render_scale, 1u);
  EXPECT_EQ(r->aspect, 640.0f / 480.0f);
  EXPECT_EQ(r->msaa_samples, 1u);
  EXPECT_EQ(r->efb_width, 640u);
  EXPECT_EQ(r->efb_height, 480u);
  ASSERT_TRUE(r->efb.color && r->efb.depth);
  EXPECT_EQ(r->efb.color->desc().width, 640u);
  EXPECT_FALSE(r->efb.color_msaa);
  EXPECT_FALSE(r->reserve_efb);
  // Lavapipe renders both EFB formats with 1 and 4 samples.
  EXPECT_EQ(supported_msaa_mask(), 1u | 4u);
  ASSERT_TRUE(r->storage_layout && r->uniform_layout && r->textures_layout && r->pipeline_layout);
  EXPECT_EQ(r->storage_layout->desc().entries.size(), 2u);
  EXPECT_EQ(r->uniform_layout->desc().entries.size(), 1u);
  EXPECT_TRUE(r->uniform_layout->desc().entries[0].has_dynamic_offset);
  const auto& tex = r->textures_layout->desc().entries;
  ASSERT_EQ(tex.size(), 16u);
  for (std::uint32_t i = 0; i < 16; ++i) {
    EXPECT_EQ(tex[i].binding, i);
    EXPECT_EQ(tex[i].type, i % 2 ? gpu::BindingType::sampler : gpu::BindingType::texture);
    EXPECT_EQ(tex[i].visibility, gpu::shader_stage::fragment);
  }
  EXPECT_EQ(r->pipeline_layout->desc().bind_group_layouts.size(), 3u);
  EXPECT_EQ(r->pipeline_layout->desc().push_constant_size, 64u);
  ASSERT_TRUE(r->empty_texture && r->empty_view && r->default_sampler);
  EXPECT_EQ(r->empty_texture->desc().label, "Empty texture");
  EXPECT_EQ(r->empty_texture->desc().usage, gpu::texture_usage::texture_binding);
  EXPECT_EQ(r->effects_level, 1.0f);
  EXPECT_EQ(r->widescreen_factor, 1.0f);
  EXPECT_EQ(r->interp_mode, 2u);
  EXPECT_TRUE(r->pipeline_errors.empty());
  EXPECT_EQ(gpu_error(*r), std::nullopt);
}

TEST_F(RendererTest, RenderScaleFromTheEnvironment) {
  set_env("QUORL_RENDER_SCALE", "2");
  auto r = make();
  ASSERT_TRUE(r);
  EXPECT_EQ(r->render_scale, 2u);
  EXPECT_EQ(r->efb_width, 1280u);
  EXPECT_EQ(r->efb_height, 960u);
}

TEST_F(RendererTest, UnsupportedSampleCountsFallBackWithALine) {
  struct Case {
    const char* request;
    std::uint32_t chosen;
    bool line;
  };
  for (const auto& c : {Case{"8", 4, true}, Case{"2", 1, true}, Case{"4", 4, false}, Case{"1", 1, false}}) {
    set_env("QUORL_MSAA", c.request);
    std::string err;
    auto r = make(&err);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->msaa_samples, c.chosen) << c.request;
    EXPECT_EQ(r->efb.depth->desc().sample_count, c.chosen);
    EXPECT_EQ(static_cast<bool>(r->efb.color_msaa), c.chosen > 1);
    std::string want = c.line ? fmt::format(
                                    "gx: MSAA {}x not supported by {} for the EFB formats (Rgba8Unorm / "
                                    "Depth32Float): using {}x\n",
                                    c.request, r->adapter->info().name, c.chosen)
                              : "";
    EXPECT_EQ(err, want) << c.request;
  }
}

gpu::TextureDesc bad_texture() { return gpu::TextureDesc{"bad", 0, 0, 1, 1, gpu::TextureFormat::rgba8unorm, 0}; }

TEST_F(RendererTest, OnlyTheFirstErrorIsPrintedAndStored) {
  auto r = make();
  ASSERT_TRUE(r);
  std::string first_text;
  std::string err = capture_stderr([&] {
    EXPECT_FALSE(r->device->create_texture(bad_texture()));
    first_text = gpu_error(*r).value_or("");
    EXPECT_FALSE(
        r->device->create_texture(gpu::TextureDesc{"also bad", 0, 4, 1, 1, gpu::TextureFormat::rgba8unorm, 0}));
  });
  ASSERT_NE(first_text, "");
  EXPECT_EQ(err, "gx: GPU error: " + first_text + "\n");
  EXPECT_EQ(gpu_error(*r), first_text);  // stays stored
}

TEST_F(RendererTest, OutOfMemoryAndLossAreWorded) {
  auto r = make();
  ASSERT_TRUE(r);
  std::string err = capture_stderr([&] { r->device->raise(gpu::ErrorKind::out_of_memory, "no room"); });
  EXPECT_EQ(err, "gx: GPU error: out of video memory: no room\n");
  auto r2 = make();
  ASSERT_TRUE(r2);
  err = capture_stderr([&] {
    r2->device->raise_lost(gpu::LostReason::unknown, "gone");
    r2->device->raise(gpu::ErrorKind::validation, "after the loss");
  });
  EXPECT_EQ(err, "gx: GPU error: GPU device lost (unknown): gone (driver reset or out of video memory)\n");
  EXPECT_TRUE(r2->error_slot->lost);
}

TEST_F(RendererTest, DestructionIsSilentAndLaterErrorsAreDropped) {
  auto r = make();
  ASSERT_TRUE(r);
  std::string err = capture_stderr([&] {
    r->device->destroy();
    r->device->raise(gpu::ErrorKind::validation, "late");
  });
  EXPECT_EQ(err, "");
  EXPECT_TRUE(r->error_slot->lost);
  EXPECT_EQ(gpu_error(*r), std::nullopt);
}

TEST_F(RendererTest, CapturedErrorsAreNeitherPrintedNorStored) {
  auto r = make();
  ASSERT_TRUE(r);
  std::vector<gpu::GpuError> caught, other_thread;
  std::string err = capture_stderr([&] {
    open_error_capture();
    EXPECT_FALSE(r->device->create_texture(bad_texture()));
    // A thread without a capture reports as usual.
    std::thread t([&] { EXPECT_FALSE(r->device->create_texture(bad_texture())); });
    t.join();
    caught = close_error_capture();
  });
  ASSERT_EQ(caught.size(), 1u);
  ASSERT_TRUE(gpu_error(*r));
  EXPECT_EQ(err, "gx: GPU error: " + *gpu_error(*r) + "\n");
  // Closed: nothing is captured any more; an unopened close gives nothing.
  EXPECT_TRUE(close_error_capture().empty());
}

TEST_F(RendererTest, SettingTheSameScaleTwiceChangesNothing) {
  auto r = make();
  ASSERT_TRUE(r);
  auto first = r->efb.color;
  EXPECT_FALSE(r->set_render_scale(1));
  EXPECT_EQ(r->efb.color, first);
  EXPECT_FALSE(r->reserve_efb);
  EXPECT_TRUE(r->set_render_scale(2));
  auto second = r->efb.color;
  EXPECT_FALSE(r->set_render_scale(2));
  EXPECT_EQ(r->efb.color, second);
  EXPECT_EQ(r->efb_width, 1280u);
  EXPECT_EQ(r->render_scale, 2u);
  // 0 behaves as 1, 12 as 8.
  EXPECT_TRUE(r->set_render_scale(0));
  EXPECT_EQ(r->render_scale, 1u);
  EXPECT_TRUE(r->set_render_scale(12));
  EXPECT_EQ(r->render_scale, 8u);
  EXPECT_FALSE(r->set_render_scale(9));
}

TEST_F(RendererTest, SwitchingBackAndForthReusesTheReserve) {
  auto r = make();
  ASSERT_TRUE(r);
  auto a = r->efb.color;
  const float wide = 16.0f / 9.0f, narrow = 4.0f / 3.0f;
  EXPECT_TRUE(r->set_scale_and_aspect(1, wide));
  auto b = r->efb.color;
  EXPECT_NE(b, a);
  EXPECT_EQ(r->efb_width, 853u);
  ASSERT_TRUE(r->reserve_efb);
  EXPECT_EQ(r->reserve_efb->targets.color, a);
  EXPECT_TRUE(r->set_scale_and_aspect(1, narrow));
  EXPECT_EQ(r->efb.color, a);  // no new targets for a size made before
  EXPECT_EQ(r->reserve_efb->targets.color, b);
  EXPECT_TRUE(r->set_scale_and_aspect(1, wide));
  EXPECT_EQ(r->efb.color, b);
  EXPECT_EQ(r->reserve_efb->targets.color, a);
  // An aspect that is not a number is 4/3: the first size again.
  EXPECT_TRUE(r->set_scale_and_aspect(1, NAN));
  EXPECT_EQ(r->efb.color, a);
  EXPECT_EQ(r->efb_width, 640u);
}

TEST_F(RendererTest, PrewarmMakesTheReserveWithoutSwitching) {
  auto r = make();
  ASSERT_TRUE(r);
  auto a = r->efb.color;
  r->prewarm_targets(2, 16.0f / 9.0f);
  ASSERT_TRUE(r->reserve_efb);
  auto warmed = r->reserve_efb->targets.color;
  EXPECT_EQ(r->reserve_efb->width, 1707u);
  EXPECT_EQ(r->reserve_efb->height, 960u);
  EXPECT_EQ(r->efb.color, a);
  EXPECT_EQ(r->render_scale, 1u);
  r->prewarm_targets(2, 16.0f / 9.0f);  // already there
  EXPECT_EQ(r->reserve_efb->targets.color, warmed);
  r->prewarm_targets(1, 4.0f / 3.0f);  // the current size
  EXPECT_EQ(r->reserve_efb->targets.color, warmed);
  EXPECT_TRUE(r->set_scale_and_aspect(2, 16.0f / 9.0f));
  EXPECT_EQ(r->efb.color, warmed);
  EXPECT_EQ(r->reserve_efb->targets.color, a);
}

TEST_F(RendererTest, GlBackendCreatesToo) {
  set_env("QUORL_GPU_BACKEND", "gl");
  auto r = make();
  ASSERT_TRUE(r);
  EXPECT_EQ(r->device->adapter_info().backend, gpu::Backend::gl);
  EXPECT_TRUE(r->efb.color && r->efb.depth && r->pipeline_layout);
  EXPECT_EQ(gpu_error(*r), std::nullopt);
}

}  // namespace
}  // namespace quorl_engine::render
