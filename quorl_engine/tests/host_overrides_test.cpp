#include "quorl_engine/src/console/overrides.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "quorl_engine/src/host/async.hpp"
#include "quorl_runtime/src/tu/tkvrand.hpp"

namespace {

namespace console = quorl_engine::console;
namespace async = quorl_engine::host::async;

std::vector<std::pair<OSAlarm*, void*>> fired;
void on_alarm(OSAlarm* alarm, void* context) { fired.emplace_back(alarm, context); }

TEST(EngineOverrides, OnlyTheLatestAlarmIsArmed) {
  OSAlarm first{}, second{};
  fired.clear();
  console::set_alarm(&first, 1000, &on_alarm);
  console::set_alarm(&second, 5, &on_alarm);
  async::fire_oneshot();
  async::fire_oneshot();  // cleared before its handler ran
  ASSERT_EQ(fired.size(), 1u);
  EXPECT_EQ(fired[0].first, &second);
  EXPECT_EQ(fired[0].second, nullptr);
  async::reset();
}

TEST(EngineOverrides, RenderPassesLeaveTheGameSequenceAlone) {
  rand_state = {};
  TKV_RandSeedPtr = nullptr;
  TKV_RandInit(12345);
  console::render_random_enter(nullptr, 1);
  console::render_random_enter(nullptr, 2);  // nested: the seed is copied once
  EXPECT_EQ(rand_state.override_depth, 2u);
  EXPECT_EQ(rand_state.override_seed, 12345u);
  TKV_Rand();
  console::render_random_leave(nullptr, 2);
  EXPECT_EQ(rand_state.override_seed, 2644521496u) << "still inside the outer pass";
  TKV_Randf();
  console::render_random_leave(nullptr, 1);
  EXPECT_EQ(rand_state.override_depth, 0u);
  EXPECT_EQ(rand_state.override_seed, 0u);
  console::render_random_leave(nullptr, 1);  // at depth 0: nothing
  EXPECT_EQ(rand_state.override_depth, 0u);
  EXPECT_EQ(rand_state.seed, 12345u);
  EXPECT_EQ(TKV_Rand(), 40352u) << "the game's next draw is the one it would have been";
  rand_state = {};
  TKV_RandSeedPtr = nullptr;
}

TEST(EngineOverrides, ProjectsPointsToTheViewport) {
  // The model view moves x by 1, doubles y and moves z by -1, so (1, 0.5, -3)
  // is (2, 1, -4) in eye space.
  const float mtx[3][4] = {{1, 0, 0, 1}, {0, 2, 0, 0}, {0, 0, 1, -1}};
  struct Case {
    const char* what;
    float p[7];
    float v[6];
    float sx, sy, sz;
  } cases[] = {
      // xc 2, yc 1, zc 2, wc 1/4.
      {"perspective", {0, 1, 0, 1, 0, -1, -2}, {0, 0, 640, 480, 0, 1}, 480, 180, 1.5f},
      // xc 11, yc -3.75, zc -5, wc 1.
      {"orthographic", {1, 0.5f, 10, 0.25f, -4, 2, 3}, {10, 20, 100, 50, 0.25f, 0.75f}, 610, 138.75f, -1.75f},
  };
  for (const Case& c : cases) {
    float sx = 0, sy = 0, sz = 0;
    console::gx_project(1, 0.5f, -3, mtx, c.p, c.v, &sx, &sy, &sz);
    EXPECT_EQ(sx, c.sx) << c.what;
    EXPECT_EQ(sy, c.sy) << c.what;
    EXPECT_EQ(sz, c.sz) << c.what;
  }
  // A point on the camera's axis lands on the viewport's centre.
  const float identity[3][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
  const float p[7] = {0, 1.7f, 0, 2.3f, 0, -1, -2};
  const float v[6] = {16, 8, 640, 480, 0, 1};
  float sx = 0, sy = 0, sz = 0;
  console::gx_project(0, 0, -37.5f, identity, p, v, &sx, &sy, &sz);
  EXPECT_EQ(sx, 16 + 320);
  EXPECT_EQ(sy, 8 + 240);
}

}  // namespace
