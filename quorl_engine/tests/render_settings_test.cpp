// The renderer's settings: QUORL_MSAA, QUORL_RENDER_SCALE and QUORL_ASPECT
// read at each call, and the GPU instance of the layer's own backend choice.
#include <gtest/gtest.h>

#include "quorl_engine/src/render/settings.hpp"
#include "quorl_gpu/tests/gpu_harness.hpp"
#include "tests/support/switch_cases.hpp"

namespace quorl_engine::render {
namespace {

using quorl::test::set_env;

TEST(RenderSettings, MsaaReadsCountsAndFallsBackToOne) {
  const std::pair<const char*, std::uint32_t> cases[] = {
      {"4x", 4}, {"+4", 4},   {"5", 4},   {" 4 ", 4}, {"4X", 4},          {"-4", 1}, {"x", 1},
      {"", 1},   {"four", 1}, {"3", 2},   {"16", 8},  {"0", 1},           {"1", 1},  {"2", 2},
      {"7", 4},  {"8", 8},    {"4xx", 4}, {"4 x", 1}, {"99999999999", 1}, {"++4", 1}};
  for (auto [text, want] : cases) {
    set_env("QUORL_MSAA", text);
    EXPECT_EQ(msaa_from_env(), want) << "'" << text << "'";
  }
  set_env("QUORL_MSAA", nullptr);
  EXPECT_EQ(msaa_from_env(), 1u);
}

TEST(RenderSettings, RenderScaleIsOneToEightOrNone) {
  const std::pair<const char*, std::optional<std::uint32_t>> cases[] = {
      {"0", std::nullopt}, {"2x", std::nullopt}, {"abc", std::nullopt}, {"", std::nullopt},
      {"3", 3u},           {"12", 8u},           {" 3 ", 3u},           {"+2", 2u},
      {"8", 8u},           {"-1", std::nullopt}};
  for (auto [text, want] : cases) {
    set_env("QUORL_RENDER_SCALE", text);
    EXPECT_EQ(render_scale_from_env(), want) << "'" << text << "'";
  }
  set_env("QUORL_RENDER_SCALE", nullptr);
  EXPECT_EQ(render_scale_from_env(), std::nullopt);
}

TEST(RenderSettings, PresentRectKeepsTheAspectUnlessStretched) {
  struct Case {
    const char* aspect;
    std::uint32_t sw, sh, ww, wh;
    PresentRect want;
  };
  const Case cases[] = {
      {nullptr, 640, 480, 1920, 1080, {240, 0, 1440, 1080}},
      {"stretch", 640, 480, 1920, 1080, {0, 0, 1920, 1080}},
      {"Stretch", 640, 480, 1920, 1080, {240, 0, 1440, 1080}},
      {" stretch", 640, 480, 1920, 1080, {240, 0, 1440, 1080}},
      {nullptr, 640, 480, 640, 960, {0, 240, 640, 480}},  // taller window: bars above and below
      {nullptr, 640, 480, 0, 0, {0, 0, 1, 0.75f}},        // 0 x 0 is taken as 1 x 1
      {"stretch", 640, 480, 0, 0, {0, 0, 1, 1}},
      {nullptr, 1707, 960, 1280, 960, {0, 120, 1280, 1280 / (1707.0f / 960.0f)}},
  };
  for (const auto& c : cases) {
    set_env("QUORL_ASPECT", c.aspect);
    PresentRect r = present_rect(c.sw, c.sh, c.ww, c.wh);
    EXPECT_EQ(r.x, c.want.x) << c.ww << "x" << c.wh;
    EXPECT_EQ(r.y, c.want.y) << c.ww << "x" << c.wh;
    EXPECT_FLOAT_EQ(r.width, c.want.width) << c.ww << "x" << c.wh;
    EXPECT_FLOAT_EQ(r.height, c.want.height) << c.ww << "x" << c.wh;
  }
  set_env("QUORL_ASPECT", nullptr);
}

TEST(RenderSettings, InstanceFollowsTheLayersBackendChoice) {
  quorl_gpu::test::use_test_environment();
  set_env("QUORL_GPU_BACKEND", nullptr);
  auto v = create_gpu_instance();
  ASSERT_TRUE(v) << v.error();
  EXPECT_EQ((*v)->backend(), quorl_gpu::Backend::vulkan);
  set_env("QUORL_GPU_BACKEND", "gl");
  auto g = create_gpu_instance();
  set_env("QUORL_GPU_BACKEND", nullptr);
  ASSERT_TRUE(g) << g.error();
  EXPECT_EQ((*g)->backend(), quorl_gpu::Backend::gl);
}

}  // namespace
}  // namespace quorl_engine::render
