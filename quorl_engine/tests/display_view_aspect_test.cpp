// The display aspect state: the fixed aspect's limits, the texts it reads
// and the camera-mode and render aspects the window's shape gives.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <optional>

#include "quorl_engine/src/display/view_aspect.hpp"

namespace {

TEST(ViewAspect, SetAndParse) {
  using namespace quorl_engine::display;
  set_aspect(std::bit_cast<std::uint32_t>(1.0f));
  EXPECT_EQ(fixed_aspect(), 0u);
  set_aspect(std::bit_cast<std::uint32_t>(4.0f));
  EXPECT_EQ(fixed_aspect(), aspect_32_9);
  set_aspect(unset);
  struct Case {
    const char* text;
    bool valid;
    std::uint32_t bits;
  };
  for (Case c : {Case{"wide:40000000", true, 0x40000000}, Case{"wide:+40000000", true, 0x40000000},
                 Case{"wide:0040000000", true, 0x40000000}, Case{"wide:3F800000", false, 0x3F800000},
                 Case{"wide:", false, 0}, Case{"wide:+", false, 0}, Case{"  4:3 ", true, 0}}) {
    ParsedAspect p = parse_aspect(c.text);
    EXPECT_EQ(p.valid, c.valid) << c.text;
    if (c.valid) {
      EXPECT_EQ(p.bits, c.bits) << c.text;
    }
  }
  set_camera_mode(true);
  set_widescreen(true);
  set_window_size(4, 3);
  EXPECT_EQ(camera_mode_aspect(), 0u);
  set_window_size(21, 9);
  EXPECT_EQ(camera_mode_aspect(), std::bit_cast<std::uint32_t>(21.0f / 9.0f));
  set_window_size(5, 0);
  EXPECT_EQ(camera_mode_aspect(), std::bit_cast<std::uint32_t>(21.0f / 9.0f));
  set_camera_mode(false);
  set_window_size(1000, 250);
  EXPECT_EQ(render_aspect(), std::bit_cast<float>(aspect_32_9));
  set_widescreen(false);
}

// The scene comes from the recorded kind (no scene record here).
struct WideView : ::testing::Test {
  void SetUp() override { reset(); }
  void TearDown() override { reset(); }
  static void reset() {
    using namespace quorl_engine::display;
    set_aspect(unset);
    set_widescreen_fill(0);
    set_widescreen_suppressed(0);
    set_camera_mode(false);
    set_widescreen(false);
    set_wide_projection(false);
    set_scene_kind_source(nullptr);
    record_scene_kind(unset);
  }
};

std::uint32_t bits(float f) { return std::bit_cast<std::uint32_t>(f); }

TEST_F(WideView, AStoredRatioWidensOnlyTheWideScenes) {
  using namespace quorl_engine::display;
  set_aspect(aspect_16_9);
  struct Case {
    std::uint32_t scene;
    float ratio;
    std::uint32_t scale;
  };
  for (Case c :
       {Case{2, 16.0f / 9.0f, 0x3FBB082F}, Case{3, 16.0f / 9.0f, 0x3FBB082F}, Case{4, 16.0f / 9.0f, 0x3FBB082F},
        Case{44, 16.0f / 9.0f, 0x3FBB082F}, Case{46, 16.0f / 9.0f, 0x3FBB082F}, Case{1, 4.0f / 3.0f, 0x3F800000},
        Case{5, 4.0f / 3.0f, 0x3F800000}, Case{45, 4.0f / 3.0f, 0x3F800000}, Case{47, 4.0f / 3.0f, 0x3F800000},
        Case{200, 4.0f / 3.0f, 0x3F800000}}) {
    record_scene_kind(c.scene);
    EXPECT_EQ(current_scene_id(), c.scene);
    EXPECT_EQ(bits(aspect_ratio()), bits(c.ratio)) << c.scene;
    EXPECT_EQ(projection_scale_bits(), c.scale) << c.scene;
  }
  // 16:9 gives 1.4611872, the fixed wide scale.
  EXPECT_EQ(std::bit_cast<float>(0x3FBB082Fu), 1.4611872f);
  // A scene record's kind wins over the recorded one.
  set_scene_kind_source([]() -> std::optional<std::uint32_t> { return 2; });
  EXPECT_EQ(projection_scale_bits(), 0x3FBB082Fu);
  set_aspect(bits(2.0f));
  EXPECT_EQ(projection_scale_bits(), bits(2.0f * 0.82191783f));
  EXPECT_EQ(bits(aspect_ratio()), bits(2.0f));
}

TEST_F(WideView, FillModeFollowsTheWindowInWideScenesWhileNoRatioIsStored) {
  using namespace quorl_engine::display;
  record_scene_kind(2);
  set_widescreen_fill(1);
  EXPECT_TRUE(widescreen_fill_active());
  struct Case {
    std::uint32_t w, h;
    float ratio;
  };
  for (Case c : {Case{21, 9, 21.0f / 9.0f}, Case{40, 9, 32.0f / 9.0f}, Case{5, 4, 4.0f / 3.0f}}) {
    set_window_size(c.w, c.h);
    EXPECT_EQ(bits(aspect_ratio()), bits(c.ratio)) << c.w << "x" << c.h;
    // Fill mode leaves the game's projection alone.
    EXPECT_EQ(projection_scale_bits(), 0x3F800000u);
  }
  set_window_size(21, 9);
  record_scene_kind(1);
  EXPECT_EQ(bits(aspect_ratio()), aspect_4_3);
  record_scene_kind(2);
  set_widescreen_suppressed(1);
  EXPECT_FALSE(widescreen_fill_active());
  EXPECT_EQ(bits(aspect_ratio()), aspect_4_3);
  set_widescreen_suppressed(0);
  // A stored ratio turns fill mode off even with the flag set.
  set_aspect(aspect_16_9);
  EXPECT_FALSE(widescreen_fill_active());
  EXPECT_EQ(bits(aspect_ratio()), aspect_16_9);
  set_aspect(0);
  EXPECT_TRUE(widescreen_fill_active());
}

TEST_F(WideView, CameraModeStoresTheWindowRatioSoTheProjectionWidens) {
  using namespace quorl_engine::display;
  record_scene_kind(2);
  set_camera_mode(true);
  set_widescreen(true);
  set_window_size(16, 9);
  set_aspect(camera_mode_aspect());
  EXPECT_EQ(fixed_aspect(), aspect_16_9);
  EXPECT_EQ(projection_scale_bits(), 0x3FBB082Fu);
  EXPECT_EQ(aspect_text(), "wide:3fe38e39");
  // Renderer mode clears the stored ratio: the renderer fills instead.
  set_camera_mode(false);
  set_aspect(camera_mode_aspect());
  set_widescreen_fill(1);
  EXPECT_EQ(projection_scale_bits(), 0x3F800000u);
  EXPECT_EQ(bits(aspect_ratio()), aspect_16_9);
  EXPECT_EQ(aspect_text(), "4:3");
}

TEST_F(WideView, LabelsAndTheFixedWideScale) {
  using namespace quorl_engine::display;
  EXPECT_EQ(aspect_label(0), "4:3");
  EXPECT_EQ(aspect_label(aspect_16_9), "wide:3fe38e39");
  EXPECT_EQ(aspect_label(unset), "wide:ffffffff");
  EXPECT_EQ(aspect_label(0x00400000), "wide:00400000");
  EXPECT_EQ(fixed_wide_scale_bits(), 0x3F800000u);
  set_wide_projection(true);
  EXPECT_EQ(fixed_wide_scale_bits(), 0x3FBB082Fu);
}

}  // namespace
