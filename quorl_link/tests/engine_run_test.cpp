// The game booted through the composition root on a synthetic disc and run
// headless: frames, a save, a load, and the frame hash words, within one
// process and across two processes whose memory sits at different addresses.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/mman.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "quorl_engine/src/host/frame.hpp"
#include "quorl_engine/src/host/host.hpp"
#include "quorl_engine/src/host/ranges.hpp"
#include "quorl_engine/src/snapshot/snapshot.hpp"
#include "quorl_link/src/boot_game.hpp"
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

// Runs in a child process (started by the test below): writes its rows to
// QUORL_ENGINE_RUN_OUT. With QUORL_ENGINE_RUN_SHIFT set it first takes the
// host block's first address, so its memory sits elsewhere.
TEST(EngineRunChild, WriteRows) {
  const char* out = getenv("QUORL_ENGINE_RUN_OUT");
  if (out == nullptr) GTEST_SKIP() << "run by EngineRun.TwoProcessesAtDifferentAddressesAgree";
  if (getenv("QUORL_ENGINE_RUN_SHIFT") != nullptr) {
    void* p = mmap(reinterpret_cast<void*>(0x81000000), 1u << 24, PROT_NONE,
                   MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
    ASSERT_NE(p, MAP_FAILED);
  }
  Passes run = run_engine();
  std::ofstream file(out);
  file << std::hex << run.block << '\n';
  for (const std::string& r : run.first) file << r << '\n';
}

TEST(EngineRun, TwoProcessesAtDifferentAddressesAgree) {
  quorl::test::TempDir dir;
  std::vector<std::string> files;
  for (const char* shift : {"", "QUORL_ENGINE_RUN_SHIFT=1"}) {
    std::string out = (dir.path / (std::string("rows") + std::to_string(files.size()))).string();
    quorl::test::Env env = {"QUORL_ENGINE_RUN_OUT=" + out, "PATH=/usr/bin:/bin"};
    if (*shift != 0) env.push_back(shift);
    auto o = quorl::test::run("/proc/self/exe", {"--gtest_filter=EngineRunChild.WriteRows"}, env, dir.path);
    ASSERT_EQ(o.exit_code, 0) << o.out << o.err;
    files.push_back(quorl::test::read_file(out));
  }
  auto first_line = [](const std::string& s) { return s.substr(0, s.find('\n')); };
  EXPECT_NE(first_line(files[0]), first_line(files[1])) << "the host blocks should sit at different addresses";
  EXPECT_EQ(files[0].substr(files[0].find('\n')), files[1].substr(files[1].find('\n')));
}

}  // namespace
