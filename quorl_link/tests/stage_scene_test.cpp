// The stage scene booted through the composition root on a synthetic disc:
// an added stage at kind 72 runs its lifecycle from its archive, its
// platform follows its joint animation and carries its collision lines, a
// load replays the same frames and hash words, and so does a second process
// whose memory sits elsewhere. A damaged stage archive fails cleanly.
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
#include "quorl_world/src/tu/ground.hpp"
#include "tests/fixtures/scene/stage_scene.hpp"
#include "tests/support/panic_text.hpp"
#include "tests/support/temp_dir.hpp"

namespace {

namespace host = quorl_engine::host;
namespace stage = quorl::fixtures::scene::stage;
using stage::state;

constexpr int frames_total = 600;
constexpr int save_at = 300;

std::uint32_t bits(float f) { return std::bit_cast<std::uint32_t>(f); }

TKV_JObj* platform_joint() { return Ground_GetNthJoint(state.platform, 1); }

float line_y(std::int32_t line) {
  Vec3 v{};
  mpLineGetV0Pos(line, &v);
  return v.y;
}

// One row per frame: the platform's pose, its lines, the stage state and
// the frame hash words.
std::string row() {
  std::ostringstream out;
  out << std::hex;
  for (int i = 0; i < 12; ++i) out << bits(platform_joint()->mtx[i]) << ' ';
  Vec3 a{}, b{};
  mpLineGetV0Pos(1, &a);
  mpLineGetV1Pos(1, &b);
  out << "| " << bits(a.x) << ' ' << bits(a.y) << ' ' << bits(b.x) << ' ' << bits(b.y) << " | ";
  const auto& si = stage_info;
  out << si.grkind << ' ' << bits(si.cam_info.cam_bounds.left) << ' ' << bits(si.cam_info.cam_bounds.top) << ' '
      << bits(si.blast_zone.right) << ' ' << bits(si.blast_zone.bottom) << ' ' << mpLib.coll_tick << " | ";
  for (std::uint32_t w : host::frame_hash_words()) out << w << ' ';
  return out.str();
}

quorl_link_test::Replay run_stage() {
  float before = 0;
  quorl_link_test::ReplayPlan plan{.frames = frames_total, .save_at = save_at, .row = &row};
  plan.after_boot = [&] { before = platform_joint()->mtx[7]; };
  plan.after_first = [&](int f) {
    // The platform's floor rides on its joint; its speed is the joint's move.
    float y = platform_joint()->mtx[7];
    EXPECT_EQ(line_y(1), 20.0f + y) << "frame " << f;
    Vec3 feet{0, line_y(1), 0}, speed{};
    EXPECT_TRUE(mpGetSpeed(1, &feet, &speed));
    EXPECT_EQ(speed.y, y - before) << "frame " << f;
    before = y;
  };
  return quorl_link_test::run_and_replay([](const std::filesystem::path& image) { return stage::boot(image); }, plan);
}

TEST(StageScene, TheAddedStageIsSetUpFromItsArchive) {
  quorl::test::TempDir dir;
  setenv("QUORL_ENGINE_HEADLESS", "1", 1);
  auto booted = stage::boot(dir.path / "game.iso");
  ASSERT_TRUE(booted) << booted.error();
  EXPECT_EQ(state.entered, 1u);
  EXPECT_EQ(stage_info.grkind, stage::stage_kind);
  ASSERT_NE(stage_info.coll_data, nullptr);
  ASSERT_NE(stage_info.param, nullptr);
  EXPECT_EQ(stage_info.param->x68, 80);
  EXPECT_EQ(stage_info.xA0, 2);
  EXPECT_EQ(mpLib.coll_data, stage_info.coll_data);
  ASSERT_NE(state.platform, nullptr);
  EXPECT_EQ(Ground_GetStageGObjBySlot(0), state.platform);
  EXPECT_EQ(mpLib.joint_table[1].jobj, platform_joint());
  for (int n = 148; n <= 152; ++n) EXPECT_NE(Ground_801C2CF4(n), nullptr) << n;
  EXPECT_EQ(stage_info.cam_info.cam_bounds.left, -100.0f);
  EXPECT_EQ(stage_info.cam_info.cam_bounds.top, 80.0f);
  EXPECT_EQ(stage_info.blast_zone.right, 200.0f);
  EXPECT_EQ(stage_info.blast_zone.bottom, -120.0f);
  EXPECT_EQ(stage_info.cam_info.cam_vertical_tilt, 25.0f);
}

TEST(StageScene, ThePlatformRunsAndALoadReplaysIt) {
  quorl_link_test::Replay run = run_stage();
  ASSERT_EQ(run.first.size(), static_cast<std::size_t>(frames_total - save_at));
  EXPECT_EQ(run.first, run.again);
  EXPECT_NE(run.first[0], run.first[1]);
}

TEST(StageSceneChild, WriteRows) {
  if (!quorl_link_test::write_replay_rows("QUORL_STAGE_SCENE_OUT", "QUORL_STAGE_SCENE_SHIFT", &run_stage)) {
    GTEST_SKIP() << "run by StageScene.TwoProcessesAtDifferentAddressesAgree";
  }
}

TEST(StageScene, TwoProcessesAtDifferentAddressesAgree) {
  quorl_link_test::expect_two_processes_agree("QUORL_STAGE_SCENE_OUT", "QUORL_STAGE_SCENE_SHIFT",
                                              "StageSceneChild.WriteRows");
}

TEST(StageScene, ADamagedStageArchiveFailsTheLoad) {
  quorl::test::TempDir dir;
  setenv("QUORL_ENGINE_HEADLESS", "1", 1);
  // A fresh process's statics (other tests of this binary may have booted).
  state = {};
  mpLib = {};
  stage_info = {};
  grDatFiles_ClearSlots();
  std::string text = quorl::test::panic_text([&] { (void)stage::boot(dir.path / "game.iso", true); });
  // The archive layer's stop, and no stage half made: no archive slot, no
  // collision data, no map, no object.
  EXPECT_EQ(text, "__assert: src/quorl/lb/lbarchive.c:24: 0");
  EXPECT_EQ(state.platform, nullptr);
  for (const auto& slot : grDatFiles_Slots) EXPECT_EQ(slot.archive, nullptr);
  EXPECT_EQ(stage_info.coll_data, nullptr);
  EXPECT_EQ(mpLib.coll_data, nullptr);
  EXPECT_EQ(Ground_GetStageGObjBySlot(0), nullptr);
}

}  // namespace
