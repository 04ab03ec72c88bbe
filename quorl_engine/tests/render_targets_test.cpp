// EFB targets, the sample count they get, and read-back of textures (on
// lavapipe).
#include <gtest/gtest.h>

#include "quorl_engine/src/render/targets.hpp"
#include "quorl_gpu/tests/gpu_harness.hpp"

namespace quorl_engine::render {
namespace {

namespace gpu = quorl_gpu;

TEST(EfbSamples, LargestSupportedCountNotAboveTheRequest) {
  struct Case {
    std::uint32_t request, mask, want;
  };
  const Case cases[] = {
      {8, 1 | 2 | 4, 4}, {3, 1 | 2 | 4 | 8, 2}, {4, 1, 1},   {0, 0xF, 1},   {0, 1, 1},   {1, 0xF, 1},
      {8, 1 | 4, 4},     {8, 1 | 2, 2},         {7, 0xF, 4}, {2, 1 | 4, 1}, {9, 0xF, 8}, {16, 1 | 8, 8},
  };
  for (const auto& c : cases)
    EXPECT_EQ(effective_msaa_samples(c.request, c.mask), c.want) << c.request << " " << c.mask;
}

class RenderTargets : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    gpu_ = gpu::test::open_gpu(gpu::Backend::vulkan, &why);
    ASSERT_TRUE(gpu_) << why;
  }
  void TearDown() override {
    if (gpu_) {
      EXPECT_TRUE(gpu_->take_errors().empty());
    }
  }
  gpu::Device& dev() { return *gpu_->device; }
  std::unique_ptr<gpu::test::Gpu> gpu_;
};

void expect_texture(const std::shared_ptr<gpu::Texture>& t, const char* label, std::uint32_t samples,
                    gpu::TextureFormat format, std::uint32_t usage) {
  ASSERT_TRUE(t) << label;
  EXPECT_EQ(t->desc().label, label);
  EXPECT_EQ(t->desc().width, 320u);
  EXPECT_EQ(t->desc().height, 240u);
  EXPECT_EQ(t->desc().mip_level_count, 1u);
  EXPECT_EQ(t->desc().sample_count, samples) << label;
  EXPECT_EQ(t->desc().format, format) << label;
  EXPECT_EQ(t->desc().usage, usage) << label;
}

TEST_F(RenderTargets, OneSampleHasNoMultisampledColour) {
  for (std::uint32_t samples : {0u, 1u}) {
    EfbTargets t = create_efb_targets(dev(), 320, 240, samples);
    namespace tu = gpu::texture_usage;
    expect_texture(t.color, "GX EFB color", 1, gpu::TextureFormat::rgba8unorm,
                   tu::copy_src | tu::texture_binding | tu::render_attachment);
    expect_texture(t.depth, "GX EFB depth", 1, gpu::TextureFormat::depth32float,
                   tu::texture_binding | tu::render_attachment);
    EXPECT_FALSE(t.color_msaa);
    EXPECT_TRUE(t.color_view && t.depth_view);
    EXPECT_EQ(t.samples, 1u);
  }
}

TEST_F(RenderTargets, FourSamplesForDepthAndMultisampledColour) {
  EfbTargets t = create_efb_targets(dev(), 320, 240, 4);
  namespace tu = gpu::texture_usage;
  expect_texture(t.color, "GX EFB color", 1, gpu::TextureFormat::rgba8unorm,
                 tu::copy_src | tu::texture_binding | tu::render_attachment);
  expect_texture(t.depth, "GX EFB depth", 4, gpu::TextureFormat::depth32float,
                 tu::texture_binding | tu::render_attachment);
  expect_texture(t.color_msaa, "GX EFB color (MSAA)", 4, gpu::TextureFormat::rgba8unorm, tu::render_attachment);
  EXPECT_TRUE(t.color_msaa_view);
}

// Each texel's bytes name its position, so a row out of place shows.
std::vector<std::uint8_t> pattern(std::uint32_t w, std::uint32_t h) {
  std::vector<std::uint8_t> b(std::size_t{w} * h * 4);
  for (std::uint32_t y = 0; y < h; ++y)
    for (std::uint32_t x = 0; x < w; ++x) {
      std::uint8_t* p = &b[(std::size_t{y} * w + x) * 4];
      p[0] = static_cast<std::uint8_t>(x);
      p[1] = static_cast<std::uint8_t>(y);
      p[2] = static_cast<std::uint8_t>(x >> 8 | y >> 8 << 4);
      p[3] = static_cast<std::uint8_t>(x * 7 + y * 13);
    }
  return b;
}

TEST_F(RenderTargets, ReadBackRepacksPaddedRows) {
  for (auto [w, h] : {std::pair{64u, 2u}, {65u, 3u}, {1u, 1u}, {640u, 480u}}) {
    auto t = dev().create_texture(gpu::TextureDesc{"src", w, h, 1, 1, gpu::TextureFormat::rgba8unorm,
                                                   gpu::texture_usage::copy_src | gpu::texture_usage::copy_dst});
    auto bytes = pattern(w, h);
    std::uint32_t pitch = (w * 4 + 255) / 256 * 256;
    std::vector<std::uint8_t> padded(std::size_t{pitch} * h);
    for (std::uint32_t r = 0; r < h; ++r)
      std::memcpy(&padded[std::size_t{r} * pitch], &bytes[std::size_t{r} * w * 4], w * 4);
    dev().queue().write_texture(gpu::TexelCopyTexture{t, 0, 0, 0}, padded, gpu::TexelCopyBufferLayout{0, pitch, h}, w,
                                h);
    auto got = read_back_texture(dev(), t, w, h);
    ASSERT_EQ(got.size(), std::size_t{w} * h * 4) << w;
    EXPECT_TRUE(got == bytes) << w << "x" << h;
  }
  EXPECT_EQ(read_back_texture(dev(), nullptr, 0, 4).size(), 0u);
}

TEST_F(RenderTargets, ReadBackOfAnEfbColourAfterAClear) {
  EfbTargets t = create_efb_targets(dev(), 65, 2, 1);
  auto enc = dev().create_command_encoder();
  auto pass = enc->begin_render_pass(gpu::RenderPassDesc{
      "clear",
      {gpu::ColorAttachment{t.color_view, nullptr, gpu::LoadOp::clear, gpu::StoreOp::store, {1.0, 0.2, 0.0, 1.0}}},
      std::nullopt});
  pass.end();
  dev().queue().submit(enc->finish());
  auto got = read_back_texture(dev(), t.color, 65, 2);
  ASSERT_EQ(got.size(), 65u * 2 * 4);
  for (std::size_t i = 0; i < got.size(); i += 4) {
    ASSERT_EQ(got[i], 255) << i;
    ASSERT_EQ(got[i + 1], 51) << i;
    ASSERT_EQ(got[i + 2], 0) << i;
    ASSERT_EQ(got[i + 3], 255) << i;
  }
}

}  // namespace
}  // namespace quorl_engine::render
