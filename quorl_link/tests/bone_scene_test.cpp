// The bone scene booted through the composition root on the synthetic disc:
// a chain of ten joints swings under gravity, wind and two colliders, lies
// on a floor and is tested against a moving bar every frame. A load at
// frame 300 replays the same joint rotations, chain positions, capsule
// results and frame hash words up to frame 600, and so does a second
// process whose memory sits elsewhere.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <bit>
#include <cstdint>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "quorl_engine/src/host/frame.hpp"
#include "quorl_engine/src/host/host.hpp"
#include "quorl_link/tests/scene_replay.hpp"
#include "quorl_runtime/src/imports.hpp"
#include "quorl_world/src/tu/mplib.hpp"
#include "tests/fixtures/scene/bone_scene.hpp"
#include "tests/support/temp_dir.hpp"

namespace {

namespace host = quorl_engine::host;
namespace bones = quorl::fixtures::scene::bones;
using bones::state;

constexpr int frames_total = 600;
constexpr int save_at = 300;

std::uint32_t bits(float v) { return std::bit_cast<std::uint32_t>(v); }

// The joints' rotations, bit for bit.
std::string rotations() {
  std::ostringstream out;
  out << std::hex;
  for (const TKV_JObj* j : state.joints)
    out << bits(j->rotate.x) << ' ' << bits(j->rotate.y) << ' ' << bits(j->rotate.z) << ' ';
  return out.str();
}

// One row per frame: rotations, chain positions and momentum, the capsule
// results and the frame hash words.
std::string row() {
  std::ostringstream out;
  out << rotations() << "| " << std::hex;
  for (const DynamicsData* r = state.chain.data; r != nullptr; r = r->next) {
    out << bits(r->unk_2C.x) << ' ' << bits(r->unk_2C.y) << ' ' << bits(r->unk_2C.z) << ' ' << bits(r->unk_44) << ' ';
  }
  out << "| " << state.hit_mask << ' ' << state.contacts << ' ' << bits(state.nearest.x) << ' ' << bits(state.nearest.y)
      << " | ";
  for (std::uint32_t w : host::frame_hash_words()) out << w << ' ';
  return out.str();
}

struct Passes {
  quorl_link_test::Replay replay;
  std::string first_end, again_end;  // rotations at frame 600
  std::uint32_t contacts = 0;
  std::set<std::string> distinct;
  float lowest = 1e9f;
};

Passes run_bones() {
  Passes run;
  quorl_link_test::ReplayPlan plan{.frames = frames_total, .save_at = save_at, .row = &row};
  plan.after_first = [&](int f) {
    run.distinct.insert(rotations());
    for (const DynamicsData* r = state.chain.data; r != nullptr; r = r->next) {
      if (r->unk_2C.y < run.lowest) run.lowest = r->unk_2C.y;
    }
    if (f == frames_total - 1) {
      run.first_end = rotations();
      run.contacts = state.contacts;
    }
  };
  plan.after_replayed = [&](int f) {
    if (f == frames_total - 1) run.again_end = rotations();
  };
  run.replay = quorl_link_test::run_and_replay(&bones::boot, plan);
  return run;
}

TEST(BoneScene, TheChainIsBuiltFromThePoolAndTheFloorSlotIsTheWorlds) {
  quorl::test::TempDir dir;
  setenv("QUORL_ENGINE_HEADLESS", "1", 1);
  auto booted = bones::boot(dir.path / "game.iso");
  ASSERT_TRUE(booted) << booted.error();
  EXPECT_EQ(state.chain.count, static_cast<std::uint32_t>(bones::chain_joints));
  ASSERT_NE(state.chain.data, nullptr);
  EXPECT_EQ(state.chain.data->jobj, state.joints[0]);
  EXPECT_NE(state.wind, nullptr);
  // The stage collision map answers the chains' floor tests.
  EXPECT_EQ(quorl_runtime::ground::mpCheckFloor.fn, &::mpCheckFloor);
}

TEST(BoneScene, SixHundredFramesALoadAtThreeHundredReplaysThemAll) {
  Passes run = run_bones();
  ASSERT_EQ(run.replay.first.size(), static_cast<std::size_t>(frames_total - save_at));
  EXPECT_EQ(run.replay.first, run.replay.again);
  EXPECT_EQ(run.first_end, run.again_end);
  // The chain moves, the bar meets it, and it lies on the floor.
  EXPECT_GT(run.distinct.size(), 500u);
  EXPECT_GT(run.contacts, 0u);
  EXPECT_GE(run.lowest, bones::floor_y - 0.5f);
  EXPECT_LT(run.lowest, bones::floor_y + 0.5f);
}

// Runs in a child process (started by the test below).
TEST(BoneSceneChild, WriteRows) {
  if (!quorl_link_test::write_replay_rows("QUORL_BONE_SCENE_OUT", "QUORL_BONE_SCENE_SHIFT",
                                          [] { return run_bones().replay; })) {
    GTEST_SKIP() << "run by BoneScene.TwoProcessesAtDifferentAddressesAgree";
  }
}

TEST(BoneScene, TwoProcessesAtDifferentAddressesAgree) {
  quorl_link_test::expect_two_processes_agree("QUORL_BONE_SCENE_OUT", "QUORL_BONE_SCENE_SHIFT",
                                              "BoneSceneChild.WriteRows");
}

}  // namespace
