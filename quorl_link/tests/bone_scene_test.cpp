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
#include "quorl_engine/src/host/ranges.hpp"
#include "quorl_engine/src/snapshot/snapshot.hpp"
#include "quorl_link/tests/two_processes.hpp"
#include "quorl_runtime/src/imports.hpp"
#include "quorl_world/src/tu/mplib.hpp"
#include "tests/fixtures/scene/bone_scene.hpp"
#include "tests/support/temp_dir.hpp"

namespace {

namespace host = quorl_engine::host;
namespace snapshot = quorl_engine::snapshot;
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
  std::vector<std::string> first, again;
  std::string first_end, again_end;  // rotations at frame 600
  std::uintptr_t block = 0;
  std::uint32_t contacts = 0;
  std::set<std::string> distinct;
  float lowest = 1e9f;
};

Passes run_bones() {
  quorl::test::TempDir dir;
  setenv("QUORL_ENGINE_HEADLESS", "1", 1);
  auto booted = bones::boot(dir.path / "game.iso");
  if (!booted) {
    ADD_FAILURE() << booted.error();
    return {};
  }
  host::Engine engine = *booted;
  Passes run;
  run.block = host::Host::get().block_start();
  auto snap = snapshot::capture(host::snapshot_ranges());
  snapshot::StatePtr saved;
  for (int f = 0; f < frames_total; ++f) {
    if (f == save_at) saved = snap->save();
    EXPECT_EQ(host::step_frame(engine) & 0xFF, 1u) << "frame " << f;
    if (f >= save_at) run.first.push_back(row());
    run.distinct.insert(rotations());
    for (const DynamicsData* r = state.chain.data; r != nullptr; r = r->next) {
      if (r->unk_2C.y < run.lowest) run.lowest = r->unk_2C.y;
    }
  }
  run.first_end = rotations();
  run.contacts = state.contacts;
  snap->load_default(saved);
  engine.frame = save_at;  // the engine record is the caller's, not game memory
  for (int f = save_at; f < frames_total; ++f) {
    host::step_frame(engine);
    run.again.push_back(row());
  }
  run.again_end = rotations();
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
  ASSERT_EQ(run.first.size(), static_cast<std::size_t>(frames_total - save_at));
  EXPECT_EQ(run.first, run.again);
  EXPECT_EQ(run.first_end, run.again_end);
  // The chain moves, the bar meets it, and it lies on the floor.
  EXPECT_GT(run.distinct.size(), 500u);
  EXPECT_GT(run.contacts, 0u);
  EXPECT_GE(run.lowest, bones::floor_y - 0.5f);
  EXPECT_LT(run.lowest, bones::floor_y + 0.5f);
}

// Runs in a child process (started by the test below).
TEST(BoneSceneChild, WriteRows) {
  if (!quorl_link_test::write_child_rows("QUORL_BONE_SCENE_OUT", "QUORL_BONE_SCENE_SHIFT", [] {
        Passes p = run_bones();
        p.first.push_back(p.first_end);
        return quorl_link_test::Rows{p.block, p.first};
      })) {
    GTEST_SKIP() << "run by BoneScene.TwoProcessesAtDifferentAddressesAgree";
  }
}

TEST(BoneScene, TwoProcessesAtDifferentAddressesAgree) {
  quorl_link_test::expect_two_processes_agree("QUORL_BONE_SCENE_OUT", "QUORL_BONE_SCENE_SHIFT",
                                              "BoneSceneChild.WriteRows");
}

}  // namespace
