#include "quorl/src/dispatch.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <set>

#include "quorl/src/codes.hpp"
#include "quorl/src/startup.hpp"

namespace {

namespace d = quorl::dispatch;
namespace st = quorl::startup;
using Args = std::vector<std::string>;

// Sets (or, with no value, unsets) a variable for one scope.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
    if (const char* old = ::getenv(name)) old_ = old;
    if (value) {
      ::setenv(name, value->c_str(), 1);
    } else {
      ::unsetenv(name);
    }
  }
  ~ScopedEnv() {
    if (old_) {
      ::setenv(name_, old_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

TEST(Dispatch, TableHoldsEveryCommandOnce) {
  const std::set<std::string_view> expected = {
      "selftest",      "play",           "spectate",
      "netplay",       "synctest",       "replays",
      "plvcheck",      "plv-spectate",   "golden",
      "view-golden",   "diff",           "pose-dump",
      "script-events", "dat-dump",       "pelquin-wide",
      "qelid",         "hashlog",        "version",
      "lab-check",     "vuru-tests",     "cosmetics",
      "card-import",   "crash-test",     "qu-netplay",
      "plovit-replay", "plovit-netplay", "launcher-settings-window",
  };
  std::set<std::string_view> seen;
  for (const d::Subcommand& row : d::subcommands()) EXPECT_TRUE(seen.insert(row.word).second) << row.word;
  EXPECT_EQ(seen, expected);
  EXPECT_EQ(d::find("Play"), nullptr);
  EXPECT_EQ(d::find("--iso=D"), nullptr);
}

TEST(Dispatch, RunnerArgumentForms) {
  struct Case {
    Args args;
    Args expect;
  };
  const Case cases[] = {
      {{"golden", "--iso", "d"}, {"golden", "--iso", "d"}},
      {{"cosmetics", "a", "b"}, {"a", "b"}},
      {{"launcher-settings-window"}, {}},
      {{"spectate", "--iso", "D"}, {"play", "--spectate", "--iso", "D"}},
      {{"crash-test"}, {"panic"}},
      {{"crash-test", "segv", "x"}, {"segv"}},
      {{"version", "extra"}, {}},
  };
  for (const Case& c : cases) {
    const d::Subcommand* row = d::find(c.args[0]);
    ASSERT_NE(row, nullptr) << c.args[0];
    EXPECT_EQ(d::runner_args(*row, c.args), c.expect) << c.args[0];
  }
}

TEST(Dispatch, SpectateReachesPlaysRunner) {
  EXPECT_EQ(d::find("spectate")->run, d::find("play")->run);
  testing::internal::CaptureStderr();
  EXPECT_EQ(d::dispatch({"spectate", "--iso", "D"}), 2);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "quorl: play is not available in this build yet\n");
}

TEST(Dispatch, UnknownAndUnbuilt) {
  testing::internal::CaptureStderr();
  EXPECT_EQ(d::dispatch({"frobnicate", "x"}), 2);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "quorl: unknown command frobnicate (selftest | hashlog | golden | diff | view-golden)\n");
  testing::internal::CaptureStderr();
  EXPECT_EQ(d::dispatch({"card-import", "--from", "x"}), 2);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "quorl: card-import is not available in this build yet\n");
}

TEST(Dispatch, BannerForNoArgumentsAndSelftest) {
  const std::string banner =
      "quorl (vesk port) core 0.1.0 hash-selftest c21d92265d7e4f3a\n"
      "no game simulation is ported yet; see VESK_PORT.md\n";
  for (const Args& args : {Args{}, Args{"selftest"}, Args{"selftest", "extra"}}) {
    testing::internal::CaptureStdout();
    EXPECT_EQ(d::dispatch(args), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), banner);
  }
}

TEST(Startup, LauncherForm) {
  struct Case {
    Args args;
    bool launcher;
  };
  const Case cases[] = {
      {{"--iso", "D"}, true},
      {{"--threaded-renderer"}, true},
      {{"--lobby-status-file", "f"}, true},
      {{"--iso=D"}, false},
      {{"play", "--iso", "D", "--launcher-compat"}, true},
      {{"play", "--launcher-compat"}, true},
      {{"play", "--launcher-compat=1"}, false},
      {{"golden", "--launcher-compat"}, false},
      {{"play", "--iso", "D"}, false},
      {{"x", "--iso"}, false},
      {{}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(st::is_launcher_form(c.args), c.launcher) << (c.args.empty() ? "<none>" : c.args[0]);
  }
}

TEST(Startup, LauncherTexts) {
  quorl::launcher_compat::LaunchPlan plan{{"play", "--iso", "D"}, {}, {"--fps 60 -> fps cap 60", "b"}, {}};
  EXPECT_EQ(st::launcher_mapped_text(plan),
            "launcher-compat: --fps 60 -> fps cap 60\nlauncher-compat: b\nlauncher-compat: quorl play --iso D\n");
  plan.unsupported = {"--netplay", "--lobby-direct (invalid code)"};
  EXPECT_EQ(st::launcher_refusal_text(plan),
            "launcher-compat: not supported by the Vesk engine yet: --netplay, --lobby-direct (invalid code)\n");
}

TEST(Startup, EngineLegacy) {
  EXPECT_TRUE(st::engine_legacy_requested({"play", "--engine", "legacy"}));
  EXPECT_TRUE(st::engine_legacy_requested({"--engine", "legacy"}));
  EXPECT_FALSE(st::engine_legacy_requested({"play", "--engine"}));
  EXPECT_FALSE(st::engine_legacy_requested({"play", "legacy", "--engine"}));
  EXPECT_FALSE(st::engine_legacy_requested({"play", "--engine", "tu", "legacy"}));
}

TEST(Startup, LauncherVariablesKeepTheUsersValue) {
  ScopedEnv user("QUORL_TEST_LAUNCHER_A", "mine");
  ScopedEnv empty("QUORL_TEST_LAUNCHER_B", "");
  ScopedEnv unset("QUORL_TEST_LAUNCHER_C", std::nullopt);
  st::apply_launcher_env({{"QUORL_TEST_LAUNCHER_A", "launcher"},
                          {"QUORL_TEST_LAUNCHER_B", "launcher"},
                          {"QUORL_TEST_LAUNCHER_C", "launcher"}});
  EXPECT_STREQ(::getenv("QUORL_TEST_LAUNCHER_A"), "mine");
  EXPECT_STREQ(::getenv("QUORL_TEST_LAUNCHER_B"), "launcher");
  EXPECT_STREQ(::getenv("QUORL_TEST_LAUNCHER_C"), "launcher");
}

TEST(Startup, AllocatorModes) {
  struct Case {
    std::optional<std::string> leak, guard, big, sample;
    bool expect_leak;
    std::optional<std::uint64_t> threshold, size, interval;
  };
  const Case cases[] = {
      {{}, {}, {}, {}, false, {}, {}, {}},
      {"", "1", "0", "+3", true, 4096u, 0u, 3u},
      {"\xff", "+8192", "-5", "x", true, 8192u, {}, {}},
      {{}, "abc", "", "18446744073709551616", false, 4096u, {}, {}},
      {{}, "", "18446744073709551615", {}, false, 4096u, 18446744073709551615u, {}},
      {{}, "2", {}, {}, false, 2u, {}, {}},
  };
  for (const Case& c : cases) {
    ScopedEnv leak("QUORL_LEAK_ALLOC", c.leak), guard("QUORL_GUARD_ALLOC", c.guard), big("QUORL_BIG_ALLOC", c.big),
        sample("QUORL_ALLOC_SAMPLE", c.sample);
    st::AllocModes m = st::read_alloc_modes();
    EXPECT_EQ(m.leak, c.expect_leak);
    EXPECT_EQ(m.guard_threshold, c.threshold) << c.guard.value_or("<unset>");
    EXPECT_EQ(m.arena_report_size, c.size) << c.big.value_or("<unset>");
    EXPECT_EQ(m.arena_report_interval, c.interval) << c.sample.value_or("<unset>");
  }
}

TEST(Startup, ArgumentsMustBeUtf8) {
  char prog[] = "quorl", ok[] = "play", bad[] = "--iso\xff";
  char* good_argv[] = {prog, ok, nullptr};
  auto good = st::read_args(2, good_argv);
  ASSERT_TRUE(good);
  EXPECT_EQ(*good, Args{"play"});
  char* bad_argv[] = {prog, ok, bad, nullptr};
  auto refused = st::read_args(3, bad_argv);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "argument 2 is not valid UTF-8: \"--iso\xEF\xBF\xBD\"");
}

TEST(Startup, BridgeAndSaveLines) {
  EXPECT_EQ(st::bridge_line({}, false), "vandrix: stdio bridge on (own window)\n");
  EXPECT_EQ(st::bridge_line({"cwd=<VANDRIX_DATA>", "card=x"}, true),
            "vandrix: stdio bridge on (player box), cwd=<VANDRIX_DATA>, card=x\n");
  quorl::vandrix_saves::SaveSyncSummary s{true, {"a", "b\"c"}, {}, 4};
  EXPECT_EQ(st::save_sync_line(s), "vandrix: saves: cloud true down [\"a\", \"b\\\"c\"] up [] same 4\n");
}

TEST(Codes, AskedForOnlyByArgumentOrNonEmptyVariable) {
  {
    ScopedEnv codes("QUORL_CODES", std::nullopt);
    EXPECT_EQ(quorl::codes::from_args_or_env({"play", "--codes"}), std::nullopt);  // last: no value
    EXPECT_EQ(quorl::codes::requested({"play", "--codes", "x", "--codes", "y"}), "x");
  }
  {
    ScopedEnv codes("QUORL_CODES", "");
    EXPECT_EQ(quorl::codes::from_args_or_env({"play"}), std::nullopt);
  }
  ScopedEnv codes("QUORL_CODES", "fromenv");
  EXPECT_EQ(quorl::codes::requested({"play"}), "fromenv");
  EXPECT_EQ(quorl::codes::requested({"play", "--codes", "arg"}), "arg");
  auto outcome = quorl::codes::from_args_or_env({"play"});
  ASSERT_TRUE(outcome);
  ASSERT_FALSE(*outcome);
  EXPECT_EQ(outcome->error(), "gameplay codes are not available in this build yet");
}

}  // namespace
