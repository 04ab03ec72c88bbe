// The display aspect state: the fixed aspect's limits, the texts it reads
// and the camera-mode and render aspects the window's shape gives.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>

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

}  // namespace
