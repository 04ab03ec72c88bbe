// The joint scene booted through the composition root on a synthetic disc:
// joints built from an archive's descriptions, animated and brought up to
// date by a game object's process every frame. Their world matrices follow
// the exact curves bit for bit, a load replays the same matrices and frame
// hash words, and so does a second process whose memory sits elsewhere.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <bit>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "quorl_engine/src/host/frame.hpp"
#include "quorl_engine/src/host/host.hpp"
#include "quorl_engine/src/host/ranges.hpp"
#include "quorl_engine/src/snapshot/snapshot.hpp"
#include "quorl_link/tests/scene_replay.hpp"
#include "quorl_modes/gen/mode_forwarders.hpp"
#include "quorl_runtime/src/tu/class.hpp"
#include "quorl_runtime/src/tu/displayfunc_native.hpp"
#include "quorl_runtime/src/tu/objalloc.hpp"
#include "quorl_runtime/src/tu/object.hpp"
#include "quorl_runtime/src/tu/objpools.hpp"
#include "tests/fixtures/scene/joint_scene.hpp"
#include "tests/support/run_process.hpp"
#include "tests/support/temp_dir.hpp"

namespace {

namespace host = quorl_engine::host;
namespace snapshot = quorl_engine::snapshot;
namespace joints = quorl::fixtures::scene::joints;
using joints::state;

constexpr int frames_total = 120;
constexpr int save_at = 60;

std::vector<std::uint32_t> bits(const float* m) {
  std::vector<std::uint32_t> out;
  for (int i = 0; i < 12; ++i) out.push_back(std::bit_cast<std::uint32_t>(m[i]));
  return out;
}
std::vector<std::uint32_t> bits(std::initializer_list<float> v) { return bits(std::data(v)); }

// The world matrices by hand in curve frame f: no joint turns, so each
// matrix is its scale on the diagonal and its place in the last column.
std::vector<std::uint32_t> slide_at(std::uint32_t f) {
  const float x = static_cast<float>(f);
  return bits({1, 0, 0, x, 0, 1, 0, joints::root_y, 0, 0, 1, joints::slide_z});
}
std::vector<std::uint32_t> stretch_at(std::uint32_t f) {
  const float sy = 1.0f + 0.25f * static_cast<float>(f);
  return bits({1, 0, 0, joints::stretch_x, 0, sy, 0, joints::root_y, 0, 0, 1, 0});
}

// One row per frame: the three world matrices and the frame hash words.
std::string row() {
  std::ostringstream out;
  out << std::hex;
  for (const TKV_JObj* j : {state.root, state.slide, state.stretch}) {
    for (std::uint32_t w : bits(j->mtx)) out << w << ' ';
  }
  out << "| ";
  for (std::uint32_t w : host::frame_hash_words()) out << w << ' ';
  return out.str();
}

// Boots, runs 120 frames saving at 60 and checking every matrix against the
// hand-worked values, loads, and runs the second half again.
quorl_link_test::Replay run_joints() {
  std::vector<std::uint32_t> ticks;
  quorl_link_test::ReplayPlan plan{.frames = frames_total, .save_at = save_at, .row = &row};
  plan.after_first = [&](int f) {
    const std::uint32_t curve_frame = (state.ticks - 1) % joints::loop_frames;
    EXPECT_EQ(bits(state.slide->mtx), slide_at(curve_frame)) << "frame " << f;
    EXPECT_EQ(bits(state.stretch->mtx), stretch_at(curve_frame)) << "frame " << f;
    ticks.push_back(state.ticks);
  };
  plan.after_replayed = [&](int f) { EXPECT_EQ(state.ticks, ticks[f]) << "frame " << f; };
  return quorl_link_test::run_and_replay(&joints::boot, plan);
}

TEST(JointScene, TheLoaderFindsTheArchivesSymbolsAndTheTreeIsBuilt) {
  quorl::test::TempDir dir;
  setenv("QUORL_ENGINE_HEADLESS", "1", 1);
  auto booted = joints::boot(dir.path / "game.iso");
  ASSERT_TRUE(booted) << booted.error();
  ASSERT_NE(state.archive, nullptr);
  const std::uint8_t* data = state.archive->data;
  const std::uint8_t* data_end = data + state.archive->header.data_size;
  auto in_archive = [&](const void* p) {
    auto* b = static_cast<const std::uint8_t*>(p);
    return b >= data && b < data_end;
  };
  // The publics are native records the archive host decoded, outside the
  // archive, with the values the fixture wrote.
  ASSERT_NE(state.joint_public, nullptr);
  ASSERT_NE(state.anim_public, nullptr);
  EXPECT_FALSE(in_archive(state.joint_public));
  EXPECT_FALSE(in_archive(state.anim_public));
  const auto* joint = static_cast<const TKV_Joint*>(state.joint_public);
  EXPECT_EQ(joint->position.y, joints::root_y);
  EXPECT_EQ(joint->scale.x, 1.0f);
  ASSERT_NE(joint->child, nullptr);
  EXPECT_EQ(joint->child->position.z, joints::slide_z);
  ASSERT_NE(joint->child->next, nullptr);
  EXPECT_EQ(joint->child->next->position.x, joints::stretch_x);
  const auto* anim = static_cast<const TKV_AnimJoint*>(state.anim_public);
  ASSERT_NE(anim->child, nullptr);
  EXPECT_NE(anim->child->aobjdesc, nullptr);
  ASSERT_NE(state.root, nullptr);
  EXPECT_EQ(state.root->parent, nullptr);
  EXPECT_EQ(state.slide->parent, state.root);
  EXPECT_EQ(state.stretch->parent, state.root);
  EXPECT_EQ(state.stretch->next, nullptr);
  EXPECT_EQ(state.root->aobj, nullptr);  // the root has no track
  ASSERT_NE(state.slide->aobj, nullptr);
  ASSERT_NE(state.stretch->aobj, nullptr);
  // The curves are read from the archive the loader placed.
  EXPECT_TRUE(in_archive(state.slide->aobj->fobj->ad_head));
  EXPECT_TRUE(in_archive(state.stretch->aobj->fobj->ad_head));
  EXPECT_EQ(state.slide->aobj->fobj->obj_type, 5);    // translation x
  EXPECT_EQ(state.stretch->aobj->fobj->obj_type, 9);  // scale y
  // The joints and their animation objects come from pools of the runtime
  // heap, in memory a load restores (not in the game statics).
  auto restored = [](const void* p) {
    auto at = reinterpret_cast<std::uintptr_t>(p);
    for (const snapshot::MemRange& r : host::snapshot_ranges()) {
      if (r.role != snapshot::RangeRole::statics && at - r.start < r.length) return true;
    }
    return false;
  };
  for (const void* p :
       {static_cast<const void*>(state.root), static_cast<const void*>(state.slide),
        static_cast<const void*>(state.slide->aobj), static_cast<const void*>(state.stretch->aobj->fobj)}) {
    EXPECT_TRUE(restored(p)) << p;
  }
  EXPECT_EQ(TKV_FObjGetAllocData()->used, 2u);
  // The joints are objects of the game's joint class, below the base object
  // class, made from memory pieces.
  EXPECT_EQ(state.root->object.parent.class_info, &tkvJObj.parent);
  EXPECT_EQ(tkvJObj.parent.head.parent, &tkvObj);
  EXPECT_EQ(tkvObj.head.parent, &tkvClass);
  EXPECT_EQ(tkvJObj.parent.head.nb_exist, 3u);
  EXPECT_EQ(tkvJObj.parent.head.nb_peak, 3u);
  _TKV_MemoryEntry* joints = GetMemoryEntry((static_cast<std::int32_t>(sizeof(TKV_JObj)) + 31) / 32 - 1);
  EXPECT_EQ(joints->nb_alloc - joints->nb_free, 3u);
  // The engine's start-up set up the runtime's pools.
  EXPECT_EQ(displayfunc::TKV_ZListGetAllocData()->size, sizeof(TKV_ZList));
  EXPECT_EQ(TKV_VecGetAllocData()->size, 12u);
}

TEST(JointScene, TheModeLayersJointLoadsReachTheJointUnit) {
  quorl::test::TempDir dir;
  setenv("QUORL_ENGINE_HEADLESS", "1", 1);
  auto booted = joints::boot(dir.path / "game.iso");
  ASSERT_TRUE(booted) << booted.error();
  TKV_Joint desc{};
  desc.scale = Vec3{1.0f, 1.0f, 1.0f};
  desc.position = Vec3{0.0f, 2.0f, 0.0f};
  const std::uint32_t before = tkvJObj.parent.head.nb_exist;
  auto* a = static_cast<TKV_JObj*>(gmresult::TKV_JObjLoadJoint(&desc));
  auto* b = static_cast<TKV_JObj*>(ext_hook::mode_hooked::TKV_JObjLoadJoint(&desc));
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_NE(a, b);
  EXPECT_EQ(a->object.parent.class_info, &tkvJObj.parent);
  EXPECT_EQ(b->translate.y, 2.0f);
  EXPECT_EQ(tkvJObj.parent.head.nb_exist, before + 2);
}

TEST(JointScene, WorldMatricesFollowTheCurvesAndALoadReplaysThem) {
  quorl_link_test::Replay run = run_joints();
  ASSERT_EQ(run.first.size(), static_cast<std::size_t>(frames_total - save_at));
  EXPECT_EQ(run.first, run.again);
  EXPECT_NE(run.first[0], run.first[1]);
}

// Runs in a child process (started by the test below).
TEST(JointSceneChild, WriteRows) {
  if (!quorl_link_test::write_replay_rows("QUORL_JOINT_SCENE_OUT", "QUORL_JOINT_SCENE_SHIFT", &run_joints)) {
    GTEST_SKIP() << "run by JointScene.TwoProcessesAtDifferentAddressesAgree";
  }
}

TEST(JointScene, TwoProcessesAtDifferentAddressesAgree) {
  quorl_link_test::expect_two_processes_agree("QUORL_JOINT_SCENE_OUT", "QUORL_JOINT_SCENE_SHIFT",
                                              "JointSceneChild.WriteRows");
}

}  // namespace
