// The archive scene booted through the composition root on a synthetic disc:
// the game's archive loader places the common fighter data, a fighter's data
// and the common item data, and the public addresses it is answered are the
// custom decoders' native records with the values the fixture wrote. A save
// before those loads and a load after them replay the same frame hash words,
// the loads included, and so does a second process whose memory sits
// elsewhere.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "quorl_engine/src/host/archives.hpp"
#include "quorl_engine/src/host/frame.hpp"
#include "quorl_engine/src/host/host.hpp"
#include "quorl_link/tests/scene_replay.hpp"
#include "quorl_runtime/src/tu/lbarchive.hpp"
#include "quorl_types/gen/records_fighter.hpp"
#include "quorl_types/gen/records_fighter_attrs.hpp"
#include "quorl_types/gen/records_fighter_common.hpp"
#include "quorl_types/gen/records_item.hpp"
#include "quorl_types/gen/records_item_attrs.hpp"
#include "tests/fixtures/scene/archive_scene.hpp"
#include "tests/support/temp_dir.hpp"

namespace {

namespace host = quorl_engine::host;
namespace scene = quorl::fixtures::scene::archives;
namespace gen = quorl_types::gen;
using scene::state;

constexpr int frames_total = 40;
constexpr int save_at = 3;  // before the process loads the files

void* slot(const void* block, std::size_t index) {
  void* p = nullptr;
  std::memcpy(&p, static_cast<const std::uint8_t*>(block) + 8 * index, sizeof p);
  return p;
}

bool inside(const TKV_Archive* a, const void* p) {
  auto* b = static_cast<const std::uint8_t*>(p);
  return b >= a->data && b < a->data + a->header.data_size;
}

std::string row() {
  std::ostringstream out;
  out << std::hex << state.ticks << ' ' << state.sum << " | ";
  for (std::uint32_t w : host::frame_hash_words()) out << w << ' ';
  return out.str();
}

// Boots, saves before the loads, runs past them, loads the save and runs
// the same frames again.
quorl_link_test::Replay run_archives() {
  quorl_link_test::ReplayPlan plan{.frames = frames_total, .save_at = save_at, .row = &row};
  plan.after_first = [](int f) {
    if (f != frames_total - 1) return;
    EXPECT_GT(state.ticks, scene::load_tick);
    EXPECT_NE(state.fighter_public, nullptr);
  };
  plan.after_load = [] { EXPECT_EQ(state.fighter, nullptr); };  // the loads are undone
  return quorl_link_test::run_and_replay(&scene::boot, plan);
}

TEST(ArchiveScene, TheLoaderAnswersTheCustomDecodersRecordsWithTheFixturesValues) {
  quorl::test::TempDir dir;
  setenv("QUORL_ENGINE_HEADLESS", "1", 1);
  auto booted = scene::boot(dir.path / "game.iso");
  ASSERT_TRUE(booted) << booted.error();
  host::Engine engine = *booted;
  for (int f = 0; f < 100 && state.ticks < scene::load_tick; ++f) host::step_frame(engine);
  ASSERT_NE(state.common_fighter, nullptr);
  ASSERT_NE(state.fighter, nullptr);
  ASSERT_NE(state.common_item, nullptr);

  // The common fighter data: 23 native slots, outside the placed archive.
  const quorl::fixtures::CommonFighterFile co = scene::common_fighter_data();
  void* plco = state.common_fighter_public;
  ASSERT_NE(plco, nullptr);
  EXPECT_FALSE(inside(state.common_fighter, plco));
  auto* common = static_cast<const gen::ftCommonData*>(slot(plco, 0));
  ASSERT_NE(common, nullptr);
  EXPECT_EQ(common->horizontal_stick_deadzone, 0.25f);
  auto* words = static_cast<const std::uint32_t*>(slot(plco, 1));
  ASSERT_NE(words, nullptr);
  EXPECT_EQ(words[0], co.words[0]);
  EXPECT_EQ(words[2], co.words[2]);
  EXPECT_EQ(slot(plco, 17), nullptr);

  // The fighter's data, its kind found by its symbol in the per-kind table.
  const quorl::fixtures::FighterDataFile fd = scene::fighter_data();
  auto* data = static_cast<const gen::ftData*>(state.fighter_public);
  ASSERT_NE(data, nullptr);
  EXPECT_FALSE(inside(state.fighter, data));
  ASSERT_NE(data->x0, nullptr);
  EXPECT_EQ(data->x0->walk_accel_mul, 0.5f);
  ASSERT_NE(data->xC, nullptr);
  for (std::uint32_t i = 0; i < scene::fighter_main_rows; ++i) EXPECT_EQ(data->xC[i].x4, fd.main_x4[i]);
  ASSERT_NE(data->x54, nullptr);
  EXPECT_EQ(data->x54[0], 5);
  EXPECT_NE(data->ext_attr, nullptr);  // kind 6's attribute reader
  void* const* items = reinterpret_cast<void* const*>(data->x48_items);
  ASSERT_NE(items, nullptr);
  auto* article = static_cast<const gen::Article*>(items[0]);
  ASSERT_NE(article, nullptr);
  auto* arrow = static_cast<const gen::itVessorArrowAttributes*>(article->x4_specialAttributes);
  ASSERT_NE(arrow, nullptr);
  EXPECT_EQ(arrow->x0, 1.25f);
  ASSERT_NE(article->x14_dynamics, nullptr);
  ASSERT_EQ(article->x14_dynamics->count, 2);
  EXPECT_EQ(article->x14_dynamics->dyn_descs[1].bone_id, 0x42u);

  // The common item data.
  void* itco = state.common_item_public;
  ASSERT_NE(itco, nullptr);
  auto* item_common = static_cast<const gen::ItemCommonData*>(slot(itco, 0));
  ASSERT_NE(item_common, nullptr);
  EXPECT_EQ(item_common->x0, 7);

  // Asked again through the game's public lookup: the same records.
  EXPECT_EQ(TKV_ArchiveGetPublicAddress(state.fighter, scene::fighter_symbol), data);
  EXPECT_EQ(TKV_ArchiveGetPublicAddress(state.common_fighter, scene::common_fighter_symbol), plco);
  EXPECT_NE(host::registered_image(state.fighter), nullptr);
}

TEST(ArchiveScene, ASaveBeforeTheLoadsAndALoadAfterThemReplayTheFrameHashWords) {
  quorl_link_test::Replay run = run_archives();
  ASSERT_EQ(run.first.size(), static_cast<std::size_t>(frames_total - save_at));
  EXPECT_EQ(run.first, run.again);
  EXPECT_NE(run.first.front(), run.first.back());
}

// Runs in a child process (started by the test below).
TEST(ArchiveSceneChild, WriteRows) {
  if (!quorl_link_test::write_replay_rows("QUORL_ARCHIVE_SCENE_OUT", "QUORL_ARCHIVE_SCENE_SHIFT", &run_archives)) {
    GTEST_SKIP() << "run by ArchiveScene.TwoProcessesAtDifferentAddressesAgree";
  }
}

TEST(ArchiveScene, TwoProcessesAtDifferentAddressesAgree) {
  quorl_link_test::expect_two_processes_agree("QUORL_ARCHIVE_SCENE_OUT", "QUORL_ARCHIVE_SCENE_SHIFT",
                                              "ArchiveSceneChild.WriteRows");
}

}  // namespace
