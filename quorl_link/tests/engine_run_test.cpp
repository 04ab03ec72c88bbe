// The game booted through the composition root on a synthetic disc and run
// headless: frames, a save, a load, and the frame hash words, within one
// process and across two processes whose memory sits at different addresses.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "quorl_engine/src/host/frame.hpp"
#include "quorl_engine/src/host/host.hpp"
#include "quorl_engine/src/host/ranges.hpp"
#include "quorl_engine/src/snapshot/snapshot.hpp"
#include "quorl_link/src/boot_game.hpp"
#include "quorl_link/tests/two_processes.hpp"
#include "quorl_modes/src/tu/gm_1A3F.hpp"
#include "quorl_runtime/src/tu/tkvrand.hpp"
#include "tests/fixtures/disc_builder.hpp"
#include "tests/fixtures/scene/test_scene.hpp"
#include "tests/support/run_process.hpp"
#include "tests/support/temp_dir.hpp"

namespace {

namespace host = quorl_engine::host;
namespace snapshot = quorl_engine::snapshot;
namespace scene = quorl::fixtures::scene;

using Words = host::HashWords;

constexpr int frames_total = 600;
constexpr int save_at = 300;

std::string row(const Words& w) {
  std::ostringstream out;
  for (std::uint32_t x : w) out << std::hex << x << ' ';
  return out.str();
}

// Boots, runs 600 frames saving at 300, loads, runs the second half again;
// the rows of both passes (one per frame after the save point).
struct Passes {
  std::vector<std::string> first, again;
  std::uintptr_t block = 0;
};

Passes run_engine() {
  quorl::test::TempDir dir;
  setenv("QUORL_ENGINE_HEADLESS", "1", 1);
  auto booted = scene::boot(dir.path / "game.iso");
  if (!booted) {
    ADD_FAILURE() << booted.error();
    return {};
  }
  host::Engine engine = *booted;
  const std::uint32_t frames_before = scene::counters.frames;
  Passes run;
  run.block = quorl_engine::host::Host::get().block_start();
  auto snap = snapshot::capture(quorl_engine::host::snapshot_ranges());
  snapshot::StatePtr saved;
  for (int f = 0; f < frames_total; ++f) {
    if (f == save_at) saved = snap->save();
    EXPECT_EQ(host::step_frame(engine) & 0xFF, 1u) << "frame " << f;
    if (f >= save_at) run.first.push_back(row(host::frame_hash_words()));
  }
  snap->load_default(saved);
  engine.frame = save_at;  // the engine record is the caller's, not game memory
  for (int f = save_at; f < frames_total; ++f) {
    host::step_frame(engine);
    run.again.push_back(row(host::frame_hash_words()));
  }
  EXPECT_EQ(scene::counters.frames - frames_before, static_cast<std::uint32_t>(frames_total));
  return run;
}

TEST(EngineRun, ALoadReplaysTheSameFrameHashWords) {
  Passes run = run_engine();
  ASSERT_EQ(run.first.size(), static_cast<std::size_t>(frames_total - save_at));
  EXPECT_EQ(run.first, run.again);
  // The words move with the game state from frame to frame.
  EXPECT_NE(run.first.front(), run.first.back());
}

TEST(EngineRun, AnEndedSceneGivesWayToTheNextMinorScene) {
  quorl::test::TempDir dir;
  setenv("QUORL_ENGINE_HEADLESS", "1", 1);
  auto booted = scene::boot(dir.path / "game.iso");
  ASSERT_TRUE(booted) << booted.error();
  host::Engine engine = *booted;
  scene::counters.end_after = 5;
  const std::uint32_t entered = scene::counters.entered;
  int frames = 0;
  while (host::step_frame(engine) & 0xFF) ++frames;
  EXPECT_EQ(frames, 5);  // the fifth frame asks for the end and is still shown
  EXPECT_EQ(engine.stopped, 1);
  EXPECT_EQ(host::step_frame(engine), 0u);  // stopped: nothing runs
  EXPECT_EQ(host::step_or_change_scene(engine), 1u);
  EXPECT_EQ(gm_1A3F::gm_GameModeStatus.current_state, 1);
  EXPECT_EQ(scene::counters.entered, entered + 1);
  EXPECT_EQ(engine.frame, 0);
  EXPECT_EQ(engine.stopped, 0);
  EXPECT_EQ(host::step_frame(engine) & 0xFF, 1u);
  scene::counters.end_after = 0;
}

TEST(EngineRun, ADiscWithoutTheGamesTablesIsRefused) {
  quorl::test::TempDir dir;
  quorl::fixtures::DiscBuilder bare;
  bare.file("LbRb.dat", quorl::fixtures::Bytes(32));
  bare.write(dir.path / "bare.iso");
  auto booted = quorl_link::boot_game(scene::boot_options(dir.path / "bare.iso"));
  ASSERT_FALSE(booted);
  EXPECT_EQ(booted.error(), "ftData_MotionStateList: PVX: 0x803c2800+0x2aa0 is not in any section");
}

TEST(EngineRun, AnImageThatDoesNotOpenIsAnError) {
  quorl::test::TempDir dir;
  auto booted = quorl_link::boot_game(scene::boot_options(dir.path / "missing.iso"));
  ASSERT_FALSE(booted);
  EXPECT_NE(booted.error().find("missing.iso"), std::string::npos) << booted.error();
}

// Runs in a child process (started by the test below).
TEST(EngineRunChild, WriteRows) {
  if (!quorl_link_test::write_child_rows("QUORL_ENGINE_RUN_OUT", "QUORL_ENGINE_RUN_SHIFT", [] {
        Passes p = run_engine();
        return quorl_link_test::Rows{p.block, p.first};
      })) {
    GTEST_SKIP() << "run by EngineRun.TwoProcessesAtDifferentAddressesAgree";
  }
}

TEST(EngineRun, TwoProcessesAtDifferentAddressesAgree) {
  quorl_link_test::expect_two_processes_agree("QUORL_ENGINE_RUN_OUT", "QUORL_ENGINE_RUN_SHIFT",
                                              "EngineRunChild.WriteRows");
}

}  // namespace
