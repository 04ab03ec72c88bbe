// A scenario text installed at boot: the game booted through the
// composition root on the synthetic disc enters the scenario's mode, and
// its scene-launch hooks answer with the scenario's players, items and
// stage; a text the game hands over later replaces the answers.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "quorl_engine/src/host/frame.hpp"
#include "quorl_engine/src/imports.hpp"
#include "quorl_modes/src/tu/ext_hook_launch.hpp"
#include "quorl_runtime/src/imports.hpp"
#include "tests/fixtures/scene/launch_scene.hpp"
#include "tests/support/capture_stderr.hpp"
#include "tests/support/temp_dir.hpp"

namespace {

namespace host = quorl_engine::host;
namespace imports = quorl_engine::imports;
namespace launch = quorl::fixtures::scene::launch;
using launch::state;

std::vector<std::int32_t> row(const std::int32_t (&v)[6]) { return {v, v + 6}; }

struct LaunchScene : ::testing::Test {
  void SetUp() override {
    setenv("QUORL_ENGINE_HEADLESS", "1", 1);
    // A mod fighter the machine-code mod host would know.
    imports::mod_fighter_kind.fn = [](std::string_view name) -> std::optional<std::int32_t> {
      if (name == "qel:wisp") return 34;
      return std::nullopt;
    };
  }
  void TearDown() override {
    imports::mod_fighter_kind.fn = nullptr;
    state.reload_at = 0;
  }

  host::Engine boot(const std::string& scenario, std::string* log = nullptr) {
    std::optional<quorl::Result<host::Engine>> booted;
    std::string out =
        quorl::test::capture_stderr([&] { booted.emplace(launch::boot(dir.path / "game.iso", scenario)); });
    if (log != nullptr) *log = out;
    EXPECT_TRUE(*booted) << booted->error();
    return *booted ? booted->value() : host::Engine{};
  }

  quorl::test::TempDir dir;
};

TEST_F(LaunchScene, TheScenarioPicksTheModeAndThePlayers) {
  std::string log;
  host::Engine engine =
      boot("mode=lab;p1=jusk/cpu9;p2=skarvo/human;p3=qel:wisp;p4=zorb/cpu;items=3;stage=drimbalooland", &log);
  EXPECT_EQ(state.entered_mode, launch::lab_mode);
  const launch::LaunchAnswers& a = state.at_enter;
  EXPECT_EQ(a.boot_mode, 47);
  EXPECT_EQ(a.entry_state, 2);
  EXPECT_EQ(a.item_freq, 3);
  EXPECT_EQ(a.stage, 17);
  // Names the word table does not know are resolved at boot: a mod's
  // fighter, and -1 for a name nothing knows.
  EXPECT_EQ(row(a.kinds), (std::vector<std::int32_t>{2, 20, 34, -1, -1, -1}));
  EXPECT_EQ(row(a.slot_types), (std::vector<std::int32_t>{1, 0, 0, 1, -1, -1}));
  EXPECT_EQ(row(a.cpu_levels), (std::vector<std::int32_t>{9, -1, -1, -1, -1, -1}));
  EXPECT_EQ(a.one_player_direct, -1);  // a versus launch sets no one-player answers
  EXPECT_NE(log.find("scene: p3 'qel:wisp' -> ck=34\n"), std::string::npos) << log;
  EXPECT_NE(log.find("scene: p4 'zorb' is not a fighter on this disc\n"), std::string::npos) << log;
  EXPECT_EQ(ext_hook::launch::SceneLaunch_Active(), 1);
  // A headless boot widens the game's projection by the fixed 16:9 scale.
  EXPECT_EQ(quorl_runtime::view::View_ProjectionScaleBits(), 0x3FBB082Fu);
  EXPECT_EQ(ext_hook::launch::SceneLaunch_EnemyTeamColors(), 0);

  // The game hands the hooks a new scenario in the third frame.
  const char* text = "mode=vs;at=css;p2=jl;items=off;stage=ext:31";
  std::strncpy(state.reload_text, text, sizeof state.reload_text - 1);
  state.reload_at = state.frames + 3;
  for (int f = 0; f < 3; ++f) EXPECT_EQ(host::step_frame(engine) & 0xFF, 1u);
  const launch::LaunchAnswers& b = state.after_reload;
  EXPECT_EQ(b.boot_mode, 2);
  EXPECT_EQ(b.entry_state, 0);
  EXPECT_EQ(b.item_freq, -2);
  EXPECT_EQ(b.stage, 31);
  EXPECT_EQ(row(b.kinds), (std::vector<std::int32_t>{-1, 3, -1, -1, -1, -1}));
  EXPECT_EQ(row(b.slot_types), (std::vector<std::int32_t>{-1, 0, -1, -1, -1, -1}));

  // A bad text leaves no scenario: every answer is -1.
  std::strncpy(state.reload_text, "p1=jusk;stage=moon", sizeof state.reload_text - 1);
  state.reload_at = state.frames + 1;
  std::string bad = quorl::test::capture_stderr([&] { host::step_frame(engine); });
  EXPECT_EQ(bad, "jx: scene: unknown stage moon\n");
  EXPECT_EQ(state.after_reload.boot_mode, -1);
  EXPECT_EQ(state.after_reload.item_freq, -1);
  EXPECT_EQ(row(state.after_reload.kinds), (std::vector<std::int32_t>(6, -1)));
}

TEST_F(LaunchScene, AOnePlayerScenarioBootsTheVersusSceneWithTheOnePlayerAnswers) {
  boot("mode=classic;p1=ulvath/idle;step=2");
  EXPECT_EQ(state.entered_mode, launch::versus_mode);
  const launch::LaunchAnswers& a = state.at_enter;
  EXPECT_EQ(a.boot_mode, 3);
  EXPECT_EQ(a.entry_state, -1);
  EXPECT_EQ(a.one_player_direct, 1);
  EXPECT_EQ(row(a.kinds), (std::vector<std::int32_t>{0, -1, -1, -1, -1, -1}));
  // The one-player mode wakes the idle player as a human.
  EXPECT_EQ(row(a.slot_types), (std::vector<std::int32_t>{0, -1, -1, -1, -1, -1}));
  EXPECT_EQ(ext_hook::launch::SceneLaunch_OnePStep(), 2);
  EXPECT_EQ(ext_hook::launch_1p::SceneLaunch_PlayerCKind(0), 0);
}

}  // namespace
