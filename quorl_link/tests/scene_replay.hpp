#pragma once
// A test scene booted headless in a temporary folder, run for a number of
// frames with a save part-way, then loaded and run again from there: the
// rows of both passes (from the save on) are what a scene test compares.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "quorl_core/src/result.hpp"
#include "quorl_engine/src/host/frame.hpp"
#include "quorl_engine/src/host/host.hpp"
#include "quorl_engine/src/host/ranges.hpp"
#include "quorl_engine/src/snapshot/snapshot.hpp"
#include "quorl_link/tests/two_processes.hpp"
#include "tests/support/temp_dir.hpp"

namespace quorl_link_test {

using BootScene = std::function<quorl::Result<quorl_engine::host::Engine>(const std::filesystem::path& image)>;

struct ReplayPlan {
  int frames = 0;
  int save_at = 0;
  std::function<std::string()> row;  // the state compared, read after each frame
  // Optional: called once booted, and after each frame of the first pass and
  // of the replay.
  std::function<void()> after_boot;
  std::function<void(int frame)> after_first;
  std::function<void(int frame)> after_replayed;
  std::function<void()> after_load;  // optional: right after the load
};

struct Replay {
  std::uintptr_t block = 0;
  std::vector<std::string> first, again;  // one row per frame from the save on
};

// Boots the scene headless on a fresh disc image; a failed boot fails the
// test and answers nothing.
inline std::optional<quorl_engine::host::Engine> boot_headless(const BootScene& boot, const quorl::test::TempDir& dir) {
  setenv("QUORL_ENGINE_HEADLESS", "1", 1);
  auto booted = boot(dir.path / "game.iso");
  if (!booted) {
    ADD_FAILURE() << booted.error();
    return std::nullopt;
  }
  return *booted;
}

inline Replay run_and_replay(const BootScene& boot, const ReplayPlan& plan) {
  namespace host = quorl_engine::host;
  quorl::test::TempDir dir;
  auto engine = boot_headless(boot, dir);
  if (!engine) return {};
  Replay run;
  run.block = host::Host::get().block_start();
  if (plan.after_boot) plan.after_boot();
  auto snap = quorl_engine::snapshot::capture(host::snapshot_ranges());
  quorl_engine::snapshot::StatePtr saved;
  for (int f = 0; f < plan.frames; ++f) {
    if (f == plan.save_at) saved = snap->save();
    EXPECT_EQ(host::step_frame(*engine) & 0xFF, 1u) << "frame " << f;
    if (plan.after_first) plan.after_first(f);
    if (f >= plan.save_at) run.first.push_back(plan.row());
  }
  snap->load_default(saved);
  engine->frame = plan.save_at;  // the engine record is the caller's, not game memory
  if (plan.after_load) plan.after_load();
  for (int f = plan.save_at; f < plan.frames; ++f) {
    host::step_frame(*engine);
    if (plan.after_replayed) plan.after_replayed(f);
    run.again.push_back(plan.row());
  }
  return run;
}

// The child's side of the two-process check for a replayed scene: the first
// pass's rows.
inline bool write_replay_rows(const char* out_var, const char* shift_var, const std::function<Replay()>& run) {
  return write_child_rows(out_var, shift_var, [&] {
    Replay r = run();
    return Rows{r.block, r.first};
  });
}

}  // namespace quorl_link_test
