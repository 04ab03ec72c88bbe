// The stage collision booted through the composition root on a synthetic
// disc: a stage archive's collision data decoded and loaded, the map and its
// object built, a platform joint that follows a sliding model joint, and
// three boxes stepped every frame. A load at frame 300 replays the boxes,
// the map and the frame hash words up to frame 600, and so does a second
// process whose memory sits elsewhere.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <bit>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "quorl_engine/src/host/frame.hpp"
#include "quorl_engine/src/host/host.hpp"
#include "quorl_link/tests/scene_replay.hpp"
#include "quorl_world/src/tu/mpisland.hpp"
#include "tests/fixtures/scene/coll_scene.hpp"
#include "tests/support/temp_dir.hpp"

namespace {

namespace host = quorl_engine::host;
namespace coll = quorl::fixtures::scene::coll;
using coll::state;

constexpr int frames_total = 600;
constexpr int save_at = 300;

std::uint32_t bits(float f) { return std::bit_cast<std::uint32_t>(f); }

// One row per frame: each box (position, contacts, floor), the platform's
// vertices, the map's update counter, and the frame hash words.
std::string row() {
  std::ostringstream out;
  out << std::hex;
  for (const CollData& c : state.boxes) {
    out << bits(c.cur_pos.x) << ' ' << bits(c.cur_pos.y) << ' ' << c.env_flags << ' ' << c.floor.index << ' ';
  }
  out << "| ";
  for (int v = coll::platform_vtx; v < coll::platform_vtx + 2; ++v) {
    out << bits(mpLib.vtx_table[v].pos.x) << ' ' << bits(mpLib.vtx_table[v].pos.y) << ' ';
  }
  out << mpLib.coll_tick << " | ";
  for (std::uint32_t w : host::frame_hash_words()) out << w << ' ';
  return out.str();
}

quorl_link_test::Replay run_stage() {
  return quorl_link_test::run_and_replay(&coll::boot, {.frames = frames_total, .save_at = save_at, .row = &row});
}

TEST(CollScene, TheStagesCollisionDataIsDecodedAndTheBoxesCollide) {
  quorl::test::TempDir dir;
  setenv("QUORL_ENGINE_HEADLESS", "1", 1);
  auto booted = coll::boot(dir.path / "game.iso");
  ASSERT_TRUE(booted) << booted.error();
  host::Engine engine = *booted;
  // The public is the native record the archive host decoded.
  ASSERT_NE(state.coll_data, nullptr);
  const std::uint8_t* data = state.archive->data;
  auto* p = reinterpret_cast<const std::uint8_t*>(state.coll_data);
  EXPECT_FALSE(p >= data && p < data + state.archive->header.data_size);
  EXPECT_EQ(state.coll_data->line_count, 5);
  EXPECT_EQ(state.coll_data->joint_count, 2);
  EXPECT_EQ(mpLib.coll_data, state.coll_data);
  EXPECT_EQ(mpLib.joint_table[coll::platform_joint].jobj, state.model);
  // The islands of the three floors and the platform.
  int floors = 0;
  for (const mpIsland* is = mpIsland_80458E88.floors; is != nullptr; is = is->next) ++floors;
  EXPECT_EQ(floors, 4);

  for (int f = 0; f < 200; ++f) host::step_frame(engine);
  const CollData& fall = state.boxes[coll::falling];
  const CollData& off = state.boxes[coll::walking_off];
  const CollData& wall = state.boxes[coll::into_wall];
  // The falling box stands on the platform, which slid with its joint.
  EXPECT_EQ(state.on_ground[coll::falling], 1);
  EXPECT_EQ(fall.floor.index, coll::platform_line);
  EXPECT_NEAR(fall.cur_pos.y, 20.0f, 0.001f);
  EXPECT_NE(mpLib.vtx_table[coll::platform_vtx].pos.x, -30.0f);
  // The walker left floor B at its end and walked on along floor C.
  EXPECT_EQ(state.on_ground[coll::walking_off], 1);
  EXPECT_EQ(off.floor.index, 2);
  EXPECT_NEAR(off.cur_pos.y, -50.0f, 0.001f);
  EXPECT_EQ(off.cur_pos.x, 90.0f);
  // The third stands against the wall at x = 0 with its right side.
  EXPECT_EQ(wall.cur_pos.x, -4.0f);
  EXPECT_NE(wall.env_flags & 0x1, 0);
  EXPECT_EQ(wall.left_facing_wall.index, 4);
}

TEST(CollScene, ALoadReplaysTheBoxesTheMapAndTheHashWords) {
  quorl_link_test::Replay run = run_stage();
  ASSERT_EQ(run.first.size(), static_cast<std::size_t>(frames_total - save_at));
  EXPECT_EQ(run.first, run.again);
  EXPECT_NE(run.first[0], run.first[60]);
}

// Runs in a child process (started by the test below).
TEST(CollSceneChild, WriteRows) {
  if (!quorl_link_test::write_replay_rows("QUORL_COLL_SCENE_OUT", "QUORL_COLL_SCENE_SHIFT", &run_stage)) {
    GTEST_SKIP() << "run by CollScene.TwoProcessesAtDifferentAddressesAgree";
  }
}

TEST(CollScene, TwoProcessesAtDifferentAddressesAgree) {
  quorl_link_test::expect_two_processes_agree("QUORL_COLL_SCENE_OUT", "QUORL_COLL_SCENE_SHIFT",
                                              "CollSceneChild.WriteRows");
}

}  // namespace
