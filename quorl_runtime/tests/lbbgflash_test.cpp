#include "quorl_runtime/src/tu/lbbgflash.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// The working values of channel 0 over frames, the others held still.
std::vector<float> frames(float start, float step, std::uint8_t target, int n) {
  lbBgFlash_Color = {};
  lbBgFlash_Color.target = {target, 0, 0, 0};
  lbBgFlash_Color.working[0] = start;
  lbBgFlash_Color.step[0] = step;
  std::vector<float> out;
  for (int i = 0; i < n; ++i) {
    lbBgFlash_StepColor();
    out.push_back(lbBgFlash_Color.working[0]);
  }
  return out;
}

TEST(lbBgFlash_StepColor, LandsOnTheTarget) {
  EXPECT_EQ(frames(250, 10, 255, 3), (std::vector<float>{255, 255, 255}));
  EXPECT_EQ(frames(10, -4, 0, 4), (std::vector<float>{6, 2, 0, 0}));
  EXPECT_EQ(frames(100, 0, 50, 2), (std::vector<float>{100, 100}));
  EXPECT_EQ(frames(20, 0, 50, 2), (std::vector<float>{50, 50}));
  EXPECT_EQ(frames(50, 0, 50, 1), (std::vector<float>{50}));
  EXPECT_EQ(frames(20, NAN, 50, 1), (std::vector<float>{50}));
}

TEST(lbBgFlash_StepColor, ChannelsStepApart) {
  lbBgFlash_Color = {};
  lbBgFlash_Color.target = {255, 0, 128, 10};
  const float working[4] = {0, 200, 120, 10};
  const float step[4] = {100, -150, 5, 1};
  for (int i = 0; i < 4; ++i) {
    lbBgFlash_Color.working[i] = working[i];
    lbBgFlash_Color.step[i] = step[i];
  }
  lbBgFlash_StepColor();
  EXPECT_EQ(lbBgFlash_Color.working[0], 100.0f);
  EXPECT_EQ(lbBgFlash_Color.working[1], 50.0f);
  EXPECT_EQ(lbBgFlash_Color.working[2], 125.0f);
  EXPECT_EQ(lbBgFlash_Color.working[3], 10.0f);
  lbBgFlash_StepColor();
  EXPECT_EQ(lbBgFlash_Color.working[0], 200.0f);
  EXPECT_EQ(lbBgFlash_Color.working[1], 0.0f);
  EXPECT_EQ(lbBgFlash_Color.working[2], 128.0f);
  lbBgFlash_Color = {};
}

}  // namespace
