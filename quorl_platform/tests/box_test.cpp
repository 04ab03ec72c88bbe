#include "quorl_platform/src/box.hpp"

#include <gtest/gtest.h>

#include <initializer_list>

namespace quorl_platform::box {
namespace {

std::array<bool, kInputCount> held(std::initializer_list<Input> inputs) {
  std::array<bool, kInputCount> in{};
  for (Input i : inputs) in[i] = true;
  return in;
}

// Runs polls in order and answers the stick X direction of each.
std::vector<int> stick_x_dirs(Socd mode, std::initializer_list<std::initializer_list<Input>> polls) {
  State state{};
  std::vector<int> dirs;
  for (auto p : polls) {
    Result r;
    resolve(r, mode, held(p), state);
    dirs.push_back(r.dirs[0]);
  }
  return dirs;
}

TEST(BoxResolver, OppositeDirectionsByMode) {
  // right; right+left; right (left released); none; right again.
  const struct {
    Socd mode;
    std::vector<int> want;
  } cases[] = {{Socd::Neutral, {1, 0, 1, 0, 1}},
               {Socd::LastWins, {1, -1, 1, 0, 1}},
               {Socd::LastWinsNoReactivation, {1, -1, 0, 0, 1}},
               {Socd::FirstWins, {1, 1, 1, 0, 1}}};
  for (const auto& c : cases) {
    EXPECT_EQ(stick_x_dirs(c.mode, {{kRight}, {kRight, kLeft}, {kRight}, {}, {kRight}}), c.want) << int(c.mode);
  }
}

TEST(BoxResolver, SamePollPressCountsPositiveAsLater) {
  const struct {
    Socd mode;
    int want;
  } cases[] = {{Socd::Neutral, 0}, {Socd::LastWins, 1}, {Socd::LastWinsNoReactivation, 1}, {Socd::FirstWins, -1}};
  for (const auto& c : cases) EXPECT_EQ(stick_x_dirs(c.mode, {{kLeft, kRight}}), std::vector<int>{c.want});
}

TEST(BoxResolver, NoReactivationLockHoldsUntilReleased) {
  // left; left+right (right wins, left locked); left alone stays 0; left pressed again.
  EXPECT_EQ(stick_x_dirs(Socd::LastWinsNoReactivation, {{kLeft}, {kLeft, kRight}, {kLeft}, {}, {kLeft}}),
            (std::vector<int>{-1, 1, 0, 0, -1}));
}

TEST(BoxResolver, ModifiersScaleTheStick) {
  const struct {
    std::initializer_list<Input> in;
    int x, y;
  } cases[] = {{{kRight}, 80, 0},
               {{kUp, kRight}, 56, 56},
               {{kUp, kRight, kModX}, 59, 25},
               {{kRight, kModX}, 53, 0},
               {{kUp, kModX}, 0, 80},
               {{kUp, kModY}, 0, 43},
               {{kLeft, kModY}, -80, 0},
               {{kDown, kLeft, kModY}, -25, -59},
               {{kDown, kLeft, kModX, kModY}, -56, -56},
               {{kRight, kModX, kModY}, 80, 0}};
  for (const auto& c : cases) {
    State state{};
    Result r;
    resolve(r, Socd::Neutral, held(c.in), state);
    EXPECT_EQ(r.stick_x, c.x);
    EXPECT_EQ(r.stick_y, c.y);
    EXPECT_TRUE(r.stick_active);
    EXPECT_FALSE(r.c_active);
  }
}

TEST(BoxResolver, CStickAndShield) {
  const struct {
    std::initializer_list<Input> in;
    int cx, cy, shield;
  } cases[] = {{{kCUp, kCRight, kModX}, 80, 80, 0},
               {{kCDown}, 0, -80, 0},
               {{kLightShield}, 0, 0, 49},
               {{kMidShield}, 0, 0, 94},
               {{kMidShield, kLightShield}, 0, 0, 94}};
  for (const auto& c : cases) {
    State state{};
    Result r;
    resolve(r, Socd::LastWins, held(c.in), state);
    EXPECT_EQ(r.cstick_x, c.cx);
    EXPECT_EQ(r.cstick_y, c.cy);
    EXPECT_EQ(r.shield, c.shield);
    EXPECT_EQ(r.stick_x, 0);
    EXPECT_FALSE(r.stick_active);
  }
}

}  // namespace
}  // namespace quorl_platform::box
