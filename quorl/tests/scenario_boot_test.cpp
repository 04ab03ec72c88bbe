// The named scenario boot on the synthetic disc: presets and their pre-draw
// counts, the coverage scenario table and its pad scripts, read back through
// the game's PADRead, and every "not wired" refusal.
#include "quorl/src/scenario_boot.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>

#include "quorl_runtime/src/imports.hpp"
#include "tests/fixtures/boot_disc.hpp"
#include "tests/fixtures/scene/launch_scene.hpp"
#include "tests/support/capture_stderr.hpp"
#include "tests/support/child.hpp"
#include "tests/support/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
namespace sb = quorl::scenario_boot;
namespace pads = quorl::pads;
namespace host = quorl_engine::host;
namespace launch = quorl::fixtures::scene::launch;

TEST(ScenarioBoot, PresetTextAndPreDraws) {
  EXPECT_CHILD_PASSES([] {
    ::unsetenv("QUORL_ENGINE_MINUTES");
    EXPECT_EQ(sb::preset_text(sb::presets[0].text), sb::presets[0].text);
    ::setenv("QUORL_ENGINE_MINUTES", "3", 1);
    EXPECT_EQ(sb::preset_text("a;minutes=0;b;minutes=0"), "a;minutes=3;b;minutes=3");
  });
  EXPECT_EQ(sb::preset_pre_draws("pad_dremmit_jusk_wr", std::nullopt), "1");
  EXPECT_EQ(sb::preset_pre_draws("cpu_jusk_skarvo_wt", std::nullopt), "0");
  const std::string table = "cpu_jusk_skarvo_wt_x\t9\ncpu_jusk_skarvo_wt\t17\r\ncpu_jusk_skarvo_wt\t18\n";
  EXPECT_EQ(sb::preset_pre_draws("cpu_jusk_skarvo_wt", table), "17");
  EXPECT_EQ(sb::preset_pre_draws("pad_dremmit_jusk_wr", table), "1");
}

TEST(ScenarioBoot, CoverageRows) {
  const std::string table =
      "name\tkind\tnote\tpad\tscenario\n"
      "short\tvs\tx\tp.lua\n"
      "m1\tvs\tnote\tm1.lua\tp1=jusk/human\n"
      "m1\t1p\tnote\tother.lua\tp1=skarvo/human\n";
  auto row = sb::find_row(table, "m1");
  ASSERT_TRUE(row);
  EXPECT_EQ(row->kind, "vs");
  EXPECT_EQ(row->pad, "m1.lua");
  EXPECT_EQ(row->text, "p1=jusk/human");
  EXPECT_FALSE(sb::find_row(table, "short"));
  EXPECT_FALSE(sb::find_row(table, "m2"));
}

// A working folder with the synthetic disc, a coverage table and pad scripts.
struct Folder {
  quorl::test::TempDir dir{"quorl-scenario-boot"};
  fs::path image = dir.path / "game.iso";
  Folder() {
    quorl::fixtures::boot_disc().write(image);
    fs::create_directories(dir.path / sb::pad_dir);
  }
  void table(const std::string& rows) {
    fs::create_directories((dir.path / sb::default_scenario_tsv).parent_path());
    quorl::test::write_file(dir.path / sb::default_scenario_tsv, rows);
  }
  void pad(const std::string& name, const std::string& text) {
    quorl::test::write_file(dir.path / sb::pad_dir / name, text);
  }
};

// Runs `body` in a child working in a fresh folder, with the engine's
// switches cleared.
template <class F>
void in_folder(F body) {
  EXPECT_CHILD_PASSES([&] {
    for (const char* name : {"QUORL_ENGINE_PRE_DRAWS", "QUORL_ENGINE_MINUTES", "QUORL_SCENARIO_TSV", "QUORL_LAB_CMDS"})
      ::unsetenv(name);
    ::setenv("QUORL_ENGINE_HEADLESS", "1", 1);
    Folder folder;
    ASSERT_EQ(::chdir(folder.dir.path.c_str()), 0);
    body(folder);
    ASSERT_EQ(::chdir("/"), 0);
  });
}

quorl::Result<host::Engine> boot(const Folder& f, std::string_view name, std::string* log = nullptr) {
  std::optional<quorl::Result<host::Engine>> out;
  std::string err = quorl::test::capture_stderr(
      [&] { out.emplace(sb::golden_scenario_boot(f.image.string(), name, &launch::install)); });
  if (log) *log = err;
  return std::move(*out);
}

TEST(ScenarioBoot, PresetsSetThePreDraws) {
  struct Case {
    std::string name;
    std::optional<std::string> set;
    std::string want;
  };
  const Case cases[] = {
      {"pad_dremmit_jusk_wr", std::nullopt, "1"},
      {"cpu_jusk_skarvo_wt", std::nullopt, "0"},
      {"pad_ilvane_ovrane_wp", "5", "5"},  // a value the user set wins
  };
  for (const Case& c : cases) {
    in_folder([&](Folder& f) {
      if (c.set) ::setenv("QUORL_ENGINE_PRE_DRAWS", c.set->c_str(), 1);
      std::string log;
      auto engine = boot(f, c.name, &log);
      ASSERT_TRUE(engine) << engine.error() << log;
      EXPECT_EQ(launch::state.entered_mode, launch::versus_mode);
      ASSERT_NE(::getenv("QUORL_ENGINE_PRE_DRAWS"), nullptr);
      EXPECT_EQ(std::string(::getenv("QUORL_ENGINE_PRE_DRAWS")), c.want) << c.name;
    });
  }
  in_folder([](Folder& f) {
    fs::create_directories(fs::path(sb::pre_draw_table).parent_path());
    quorl::test::write_file(sb::pre_draw_table, "cpu_jusk_skarvo_wt\t42\n");
    ASSERT_TRUE(boot(f, "cpu_jusk_skarvo_wt"));
    EXPECT_EQ(std::string(::getenv("QUORL_ENGINE_PRE_DRAWS")), "42");
  });
}

TEST(ScenarioBoot, NotWiredTexts) {
  in_folder([](Folder& f) {
    f.table(
        "team_a\tteam\tx\tp.lua\tp1=jusk/human\n"
        "solo_a\t1p\tx\tsolo.lua\tp1=jusk/human\n"
        "vs_missing\tvs\tx\tmissing.lua\tp1=jusk/human\n"
        "vs_noframes\tvs\tx\tnf.lua\tp1=jusk/human\n"
        "vs_shape\tvs\tx\tshape.lua\tp1=jusk/human\n"
        "vs_button\tvs\tx\tbutton.lua\tp1=jusk/human\n");
    f.pad("solo.lua", "local FRAMES = 10\nlocal p1 = new_player(3)\n");
    f.pad("nf.lua", "local seq = { {1, A, 0, 0} }\n");
    f.pad("shape.lua", "local FRAMES = 10\n");
    f.pad("button.lua", "local FRAMES = 10\nlocal seq = { {1, AB, 0, 0} }\n");
    const std::string pads = std::string(sb::pad_dir);
    struct Case {
      std::string name, error;
    };
    const Case cases[] = {
        {"nowhere", "scenario nowhere not wired"},
        {"team_a", "scenario team_a not wired: team mode (the engine boots VS matches only)"},
        {"solo_a", "scenario solo_a not wired: 1P pad script solo.lua (only the randabs pads run natively)"},
        {"vs_missing",
         "scenario vs_missing not wired: pad script missing.lua: " + pads + "missing.lua: No such file or directory"},
        {"vs_noframes", "scenario vs_noframes not wired: pad script nf.lua: " + pads + "nf.lua: no FRAMES"},
        {"vs_shape",
         "scenario vs_shape not wired: pad script shape.lua: " + pads + "shape.lua: not a pad shape the engine reads"},
        {"vs_button", "scenario vs_button not wired: pad script button.lua: button"},
    };
    for (const Case& c : cases) {
      auto r = boot(f, c.name);
      ASSERT_FALSE(r) << c.name;
      EXPECT_EQ(r.error(), c.error);
    }
    ::setenv("QUORL_SCENARIO_TSV", "elsewhere.tsv", 1);
    auto r = boot(f, "team_a");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "scenario team_a not wired");
  });
}

// PADRead's four records at the engine's current frame.
std::array<PADStatus, 4> read_pads() {
  std::array<PADStatus, 4> s{};
  ::PADRead(s.data());
  return s;
}

TEST(ScenarioBoot, ASequenceScriptDrivesPortOneFromFrameTwo) {
  in_folder([](Folder& f) {
    f.table("seq_m\tvs\tx\tseq.lua\tp1=jusk/human;p2=skarvo/human\n");
    const std::string script = "local FRAMES = 20\nlocal seq = {\n  {3, A, 10, -10},\n  {2, 'B', 0, 127},\n}\n";
    f.pad("seq.lua", script);
    auto engine = boot(f, "seq_m");
    ASSERT_TRUE(engine) << engine.error();
    EXPECT_EQ(std::string(::getenv("QUORL_ENGINE_PRE_DRAWS")), "0");
    auto want = pads::versus_pad_tables(script, "seq.lua");
    ASSERT_TRUE(want);
    std::vector<std::int32_t> seen;
    for (int step = 0; step < 30; ++step) {
      host::step_frame(*engine);
      const std::int32_t frame = host::published_frame();
      seen.push_back(frame);
      std::array<PADStatus, 4> s = read_pads();
      const bool in = frame >= 2 && static_cast<std::size_t>(frame - 2) < want->port1.size();
      const pads::PadEntry e = in ? want->port1[frame - 2] : pads::PadEntry{};
      EXPECT_EQ(s[0].button, e.buttons) << frame;
      EXPECT_EQ(s[0].stickX, e.stick_x) << frame;
      EXPECT_EQ(s[0].stickY, e.stick_y) << frame;
      EXPECT_EQ(s[0].err, 0);
      EXPECT_EQ(s[1].button, 0) << frame;  // a sequence feeds port 1 only
      EXPECT_EQ(s[1].err, 0);
      EXPECT_EQ(s[2].err, PAD_ERR_NO_CONTROLLER);
      EXPECT_EQ(s[3].err, PAD_ERR_NO_CONTROLLER);
    }
    EXPECT_EQ(seen.front(), 0);
    EXPECT_GT(seen.back(), 22);  // past the end of the 20 entries
  });
}

TEST(ScenarioBoot, AnActionScriptDrivesPortsOneAndTwo) {
  in_folder([](Folder& f) {
    f.table("act_m\tvs\tx\tact.lua\tp1=jusk/human;p2=skarvo/human\n");
    const std::string script =
        "local FRAMES = 40\nlocal ACTIONS = {new_player(0),\n  {A, 0, 0, 1, 3},\n  {X, 20, -20, 2, 4},\n"
        "  {'0', -5, 5, 1, 1},\n}\nlocal p1, p2 = new_player(1234), new_player(98765)\n";
    f.pad("act.lua", script);
    auto engine = boot(f, "act_m");
    ASSERT_TRUE(engine) << engine.error();
    const std::vector<pads::ActionRecord> rows = {{1, 0x100, 0, 0, 3}, {2, 0x400, 20, -20, 4}, {1, 0, -5, 5, 1}};
    auto p1 = *pads::action_entries(rows, 1234, 40);
    auto p2 = *pads::action_entries(rows, 98765, 40);
    int differing = 0;
    for (int step = 0; step < 30; ++step) {
      host::step_frame(*engine);
      const std::int32_t frame = host::published_frame();
      std::array<PADStatus, 4> s = read_pads();
      if (frame < 2) {
        EXPECT_EQ(s[0].button, 0);
        continue;
      }
      EXPECT_EQ(s[0].button, p1[frame - 2].buttons) << frame;
      EXPECT_EQ(s[0].stickX, p1[frame - 2].stick_x) << frame;
      EXPECT_EQ(s[1].button, p2[frame - 2].buttons) << frame;
      EXPECT_EQ(s[1].stickY, p2[frame - 2].stick_y) << frame;
      differing += !(p1[frame - 2] == p2[frame - 2]);
    }
    EXPECT_GT(differing, 0);
  });
}

TEST(ScenarioBoot, AnIdlePadColumnBuildsNoTables) {
  in_folder([](Folder& f) {
    f.table("idle_m\tvs\tx\tidle_nothing.lua\tp1=jusk/human\n");
    auto engine = boot(f, "idle_m");
    ASSERT_TRUE(engine) << engine.error();
    host::step_frame(*engine);
    host::step_frame(*engine);
    host::step_frame(*engine);
    EXPECT_EQ(read_pads()[0].err, PAD_ERR_NO_CONTROLLER);  // the default pads: none
  });
}

TEST(ScenarioBoot, DiscAndParseErrorsAsTheyStand) {
  in_folder([](Folder& f) {
    f.table("bad_text\tvs\tx\tidle_x\tp1=jusk/human;stage=nowhere_at_all\n");
    auto missing = sb::golden_scenario_boot((f.dir.path / "none.iso").string(), "cpu_jusk_skarvo_wt");
    ASSERT_FALSE(missing);
    EXPECT_NE(missing.error().find("none.iso"), std::string::npos) << missing.error();
    auto bad = boot(f, "bad_text");
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().find("scenario"), std::string::npos) << bad.error();
    ::setenv("QUORL_ENGINE_MINUTES", "x", 1);
    auto minutes = boot(f, "cpu_jusk_skarvo_wt");
    ASSERT_FALSE(minutes);
    EXPECT_NE(minutes.error().find("minutes"), std::string::npos) << minutes.error();
  });
}

}  // namespace
