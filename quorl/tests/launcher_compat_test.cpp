#include "quorl/src/launcher_compat.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>

#include "quorl/src/card_import.hpp"
#include "tests/fixtures/mod_discs.hpp"
#include "tests/support/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
namespace lc = quorl::launcher_compat;
using Pairs = lc::Pairs;
using Strings = std::vector<std::string>;

const char* const launcher_vars[] = {
    "QUORL_NO_TC_ADAPTER",      "QUORL_PLOVIT_NP_PORT",        "VANDRIX_PLOVIT_UDP_PORT", "QUORL_PAD_SCRIPT",
    "QUORL_WINDOW_HIDDEN",      "QUORL_LAUNCHER_TEST",         "QUORL_PLOVIT_MM_URL",     "QUORL_PLOVIT_TEST_CODE",
    "VANDRIX_PLOVIT_USER_JSON", "QUORL_PLOVIT_NP_MAX_SECONDS", "QUORL_CARD_IMPORT"};

class Launcher : public testing::Test {
 protected:
  void SetUp() override {
    for (const char* v : launcher_vars) ::unsetenv(v);
  }
  void TearDown() override {
    for (const char* v : launcher_vars) ::unsetenv(v);
  }
  lc::LaunchPlan plan(const Strings& args) { return lc::launcher_compat_main(args, "/work/here"); }
};

std::optional<std::string> env_of(const Pairs& p, std::string_view name) {
  for (const auto& [n, v] : p) {
    if (n == name) return v;
  }
  return std::nullopt;
}

// --- the settings file

TEST(LauncherSettings, Pairs) {
  using P = std::vector<std::pair<std::string, std::string>>;
  EXPECT_EQ(lc::settings_pairs("fullscreen 1\r\n  vsync\t 0  \nword\n\nfps=60\n[video] 3\nwindow  1280x960"),
            (P{{"fullscreen", "1"}, {"vsync", "0"}, {"[video]", "3"}, {"window", "1280x960"}}));
  // A non-breaking space is white space too.
  EXPECT_EQ(lc::settings_pairs("volume\xC2\xA0"
                               "50\xC2\xA0\n"),
            (P{{"volume", "50"}}));
  EXPECT_EQ(lc::settings_pairs(""), P{});
}

TEST(LauncherSettings, Flags) {
  const std::pair<std::string_view, bool> cases[] = {{"1", true},    {"0", false},    {" 2 ", true}, {"-1", true},
                                                     {"yes", false}, {"true", false}, {"", false},   {"+0", false}};
  for (auto [v, f] : cases) EXPECT_EQ(lc::settings_flag(v), f) << v;
}

TEST(LauncherSettings, FpsCaps) {
  const std::pair<std::string_view, std::string> cases[] = {
      {"0", "off"},
      {"Unlocked", "off"},
      {"-1", "follows the display (vsync); no separate cap here"},
      {"Monitor", "follows the display (vsync); no separate cap here"},
      {"29.6", "below 30: ignored, as his settings reader does"},
      {"29.5", "below 30: ignored, as his settings reader does"},
      {"-inf", "below 30: ignored, as his settings reader does"},
      {"59.5", "60"},
      {"144", "144"},
      {" 30 ", "30"},
      {"5000", "1000"},
      {"inf", "1000"},
      {"NaN", "1000"},
      {"1e2", "100"},
      {"fast", "not a number: ignored"},
      {"0x40", "not a number: ignored"},
      {"", "not a number: ignored"},
  };
  for (const auto& [text, want] : cases) {
    lc::FpsCap c = lc::fps_cap(text);
    EXPECT_EQ(c.cap ? *c.cap : c.reason, want) << text;
  }
}

lc::SettingsEnv mapped(std::string_view text) { return lc::port_settings_env(lc::settings_pairs(text)); }

TEST(LauncherSettings, Mapping) {
  struct Case {
    std::string text;
    Pairs env;
    Strings log;
  };
  const Case cases[] = {
      {"fullscreen 1\nexclusivefullscreen 1", {{"QUORL_FULLSCREEN", "exclusive"}}, {}},
      {"fullscreen 1", {{"QUORL_FULLSCREEN", "borderless"}}, {}},
      {"fullscreen 0", {{"QUORL_FULLSCREEN", "off"}}, {}},
      {"fullscreen yes", {{"QUORL_FULLSCREEN", "off"}}, {}},
      {"fullscreen=1", {}, {}},
      {"widescreen 0\ntruewidescreen 1", {{"QUORL_WIDESCREEN", "1"}}, {}},
      {"widescreen 0", {{"QUORL_WIDESCREEN", "0"}}, {}},
      {"vsync 1\nvsync 0", {{"QUORL_VSYNC", "off"}}, {}},
      {"window 1280", {}, {}},
      {"window 1280X960", {{"QUORL_WINDOW", "1280X960"}}, {}},
      {"scale 0", {{"QUORL_RENDER_SCALE", "auto"}}, {}},
      {"scale 12", {{"QUORL_RENDER_SCALE", "8"}}, {}},
      {"scale 3\nssaa 2", {{"QUORL_RENDER_SCALE", "6"}}, {"ssaa 2 x scale 3 -> render scale 6"}},
      {"scale 5\nssaa 2", {{"QUORL_RENDER_SCALE", "8"}}, {"ssaa 2 x scale 5 -> render scale 8 (capped at 8)"}},
      {"scale 0\nssaa 2",
       {{"QUORL_RENDER_SCALE", "auto"}},
       {"ssaa 2: the render scale is automatic here (it already supersamples a small window), nothing to do"}},
      {"ssaa 5", {}, {"ssaa 5: not 1..4, ignored (his reader does the same)"}},
      {"ssaa 1", {}, {}},
      {"fps 59.5",
       {{"QUORL_FPS_CAP", "60"}},
       {"fps 59.5 -> fps cap 60 (presented frames only; the game stays at 60 Hz, no interpolation)"}},
      {"fps Monitor", {}, {"fps Monitor: follows the display (vsync); no separate cap here"}},
      {"msaa 0\nmsaa 3", {{"QUORL_MSAA", "2"}}, {}},
      {"msaa 7", {{"QUORL_MSAA", "4"}}, {}},
      {"msaa 9", {{"QUORL_MSAA", "8"}}, {}},
      {"volume 250", {{"QUORL_VOLUME", "100"}}, {}},
      {"volume -3", {{"QUORL_VOLUME", "0"}}, {}},
      {"volume loud", {}, {}},
      {"audio_device default", {{"QUORL_AUDIO_DEVICE_ID", "default"}}, {}},
      {"music 40", {{"QUORL_MUSIC", "40"}}, {}},
      {"backgroundinput 1", {{"QUORL_BACKGROUND_INPUT", "1"}}, {}},
      {"Vsync 1\nunknown 3", {}, {}},
      // The rules' order decides the pairs' order, not the file's.
      {"volume 5\nvsync 1\nfullscreen 1",
       {{"QUORL_FULLSCREEN", "borderless"}, {"QUORL_VSYNC", "on"}, {"QUORL_VOLUME", "5"}},
       {}},
  };
  for (const Case& c : cases) {
    lc::SettingsEnv m = mapped(c.text);
    EXPECT_EQ(m.env, c.env) << c.text;
    EXPECT_EQ(m.log, c.log) << c.text;
  }
}

// --- the mod disc check

class ModDiscs : public Launcher {
 protected:
  void SetUp() override {
    Launcher::SetUp();
    quorl::fixtures::mod_check_disc(0x38, "retail files").write(retail_);
    quorl::fixtures::mod_check_disc(0x38, "retail files").write(same_);
    quorl::fixtures::mod_check_disc(0x38, "modded files, longer than before").write(files_);
    quorl::fixtures::mod_check_disc(0x39, "retail files").write(code_);
    quorl::fixtures::DiscBuilder other = quorl::fixtures::mod_check_disc(0x38, "retail files");
    other.header().game_code = "TQXP";
    other.write(region_);
    quorl::test::write_file(packed_, "\x1f\x8b compressed container, not a plain image");
  }
  quorl::test::TempDir dir_{"quorl-mod-discs"};
  std::string retail_ = (dir_.path / "retail.iso").string(), same_ = (dir_.path / "same.iso").string(),
              files_ = (dir_.path / "files.iso").string(), code_ = (dir_.path / "code.iso").string(),
              region_ = (dir_.path / "region.iso").string(), packed_ = (dir_.path / "packed.ciso").string();
};

TEST_F(ModDiscs, TheGameCodeIsTheExecutable) {
  auto code = lc::disc_game_code(retail_);
  ASSERT_TRUE(code);
  EXPECT_GT(code->size(), 256u);
  EXPECT_EQ(lc::disc_game_code(same_), code);
  EXPECT_EQ(lc::disc_game_code(files_), code);
  EXPECT_NE(lc::disc_game_code(code_), code);
  EXPECT_EQ(lc::disc_game_code(region_), std::nullopt);
  EXPECT_EQ(lc::disc_game_code(packed_), std::nullopt);
  EXPECT_EQ(lc::disc_game_code((dir_.path / "none.iso").string()), std::nullopt);
  // A section table that points past the end of the file.
  std::string cut = quorl::test::read_file(retail_);
  cut.resize(cut.size() / 2);
  std::string head = cut.substr(0, 0x2440 + 256);
  quorl::test::write_file(dir_.path / "short.iso", head);
  EXPECT_EQ(lc::disc_game_code((dir_.path / "short.iso").string()), std::nullopt);
  EXPECT_EQ(lc::read_at(retail_, 0, 6), "TQXE01");
  EXPECT_EQ(lc::read_at(retail_, fs::file_size(retail_) - 2, 4), std::nullopt);
}

TEST_F(ModDiscs, Decisions) {
  struct Case {
    std::optional<std::string> retail, mod;
    Strings args;
    Strings unsupported;
    Strings notes;
  };
  const Case cases[] = {
      {retail_, std::nullopt, {"play", "--iso", retail_, "--x"}, {}, {}},
      {std::nullopt, std::nullopt, {"play", "--x"}, {}, {}},
      {retail_,
       same_,
       {"play", "--iso", same_, "--x"},
       {},
       {"mod disc " + same_ + ": the retail game's code, its files played as a disc"}},
      {retail_,
       files_,
       {"play", "--iso", files_, "--x"},
       {},
       {"mod disc " + files_ + ": the retail game's code, its files played as a disc"}},
      {retail_, code_, {"play", "--x"}, {"--mod-iso " + code_ + " (its game code differs from the retail disc's)"}, {}},
      {retail_, region_, {"play", "--x"}, {"--mod-iso " + region_ + " (not a readable Quorl NTSC disc)"}, {}},
      {retail_, packed_, {"play", "--x"}, {"--mod-iso " + packed_ + " (not a readable Quorl NTSC disc)"}, {}},
      {std::nullopt, same_, {"play", "--x"}, {"--mod-iso " + same_ + " (no retail --iso to compare it with)"}, {}},
      {packed_, same_, {"play", "--x"}, {"--mod-iso " + same_ + " (the retail disc is not readable)"}, {}},
  };
  for (const Case& c : cases) {
    lc::LaunchPlan p;
    p.play_args = {"play", "--x"};
    lc::decide_disc(p, c.retail, c.mod);
    EXPECT_EQ(p.play_args, c.args);
    EXPECT_EQ(p.unsupported, c.unsupported);
    EXPECT_EQ(p.notes, c.notes);
  }
  // Through the command line: --mod-base-iso makes the earlier --iso the mod disc.
  lc::LaunchPlan p = plan({"--iso", same_, "--mod-base-iso", retail_});
  EXPECT_EQ(p.play_args, (Strings{"play", "--iso", same_}));
  EXPECT_TRUE(p.unsupported.empty());
}

// --- Plovit Direct

TEST(LauncherDirect, Codes) {
  for (std::string_view ok : {"ABCD#123", "A1#0", "ABCDEFGHIJKLMNO#12"}) EXPECT_TRUE(lc::valid_direct_code(ok)) << ok;
  for (std::string_view bad :
       {"abcd#123", "#123", "ABCD#", "ABCD#12A", "AB#CD#1", "ABCDEFGHIJKLMNOP#12", "ABCD", "AB\xC3\x89#1", ""}) {
    EXPECT_FALSE(lc::valid_direct_code(bad)) << bad;
  }
  EXPECT_EQ(lc::masked_code("ABCD#123"), "A***#***");
}

TEST_F(Launcher, DirectArguments) {
  const Strings tail = {"--plovit-mm-mode", "direct", "--plovit-search", "ABCD#123", "--plovit-char", "2"};
  auto real = lc::lobby_direct_args("ABCD#123", 2, "/login");
  ASSERT_EQ(real.refusal, "");
  Strings want = {"--plovit-mm",
                  std::string(lc::default_queue_endpoint),
                  "--plovit-mm-real",
                  "--plovit-user-json",
                  "/login/user.json",
                  "--plovit-port",
                  "51441"};
  want.insert(want.end(), tail.begin(), tail.end());
  EXPECT_EQ(real.args, want);
  EXPECT_EQ(real.log, "--lobby-direct A***#***: Plovit Direct, character 2");
  EXPECT_EQ(lc::lobby_direct_args("ABCD#123", 2, std::nullopt).refusal, "no Plovit login (--user-dir)");

  ::setenv("VANDRIX_PLOVIT_USER_JSON", "", 1);  // empty: the folder's file
  ::setenv("QUORL_PLOVIT_NP_PORT", "", 1);
  ::setenv("VANDRIX_PLOVIT_UDP_PORT", "6000", 1);
  ::setenv("QUORL_PLOVIT_NP_MAX_SECONDS", "30", 1);
  auto ported = lc::lobby_direct_args("ABCD#123", 7, "/login");
  EXPECT_EQ(ported.args[4], "/login/user.json");
  EXPECT_EQ(ported.args[6], "6000");
  EXPECT_EQ((Strings{ported.args.end() - 4, ported.args.end()}),
            (Strings{"--plovit-char", "7", "--plovit-max-seconds", "30"}));

  ::setenv("QUORL_WINDOW_HIDDEN", "true", 1);  // not a test run
  EXPECT_EQ(lc::lobby_direct_args("ABCD#123", 2, "/login").refusal, "");
  ::setenv("QUORL_WINDOW_HIDDEN", "1", 1);
  EXPECT_EQ(lc::lobby_direct_args("ABCD#123", 2, "/login").refusal,
            "a test run needs the loopback mock (QUORL_PLOVIT_MM_URL), never Plovit's servers");
  ::setenv("QUORL_PLOVIT_MM_URL", "ws://127.0.0.1:9000/v1/queue", 1);
  auto mock = lc::lobby_direct_args("ABCD#123", 2, std::nullopt);
  ASSERT_EQ(mock.refusal, "");
  EXPECT_EQ(
      (Strings{mock.args.begin(), mock.args.begin() + 6}),
      (Strings{"--plovit-mm", "ws://127.0.0.1:9000/v1/queue", "--plovit-port", "6000", "--plovit-code", "APZT#662"}));
  ::setenv("QUORL_WINDOW_HIDDEN", "", 1);
  for (const char* url : {"ws://example.invalid:9000/q", "127.0.0.1:9000", "ws://localhost.x/q"}) {
    ::setenv("QUORL_PLOVIT_MM_URL", url, 1);
    EXPECT_EQ(lc::lobby_direct_args("ABCD#123", 2, "/login").refusal, "QUORL_PLOVIT_MM_URL must be a loopback mock")
        << url;
  }
  ::setenv("QUORL_PLOVIT_MM_URL", "wss://localhost/q", 1);
  ::setenv("QUORL_PLOVIT_TEST_CODE", "MINE#1", 1);
  EXPECT_EQ(lc::lobby_direct_args("ABCD#123", 2, std::nullopt).args[5], "MINE#1");
}

// --- the command line

TEST_F(Launcher, CommandLines) {
  struct Case {
    Strings args;
    Strings play;
    Strings notes;
    Strings unsupported;
  };
  const Case cases[] = {
      {{"play", "--launcher-compat", "--iso", "D.iso", "--hidden"}, {"play", "--iso", "D.iso", "--headless"}, {}, {}},
      {{"--iso=D.iso"}, {"play", "--iso", "D.iso"}, {}, {}},
      {{"-x=1", "word"}, {"play", "-x=1", "word"}, {}, {}},
      {{"--iso", "--hidden"}, {"play", "--iso", "--hidden"}, {}, {}},
      {{"--hidden=1", "x"}, {"play", "--headless", "x"}, {}, {}},
      {{"--frames", "600", "--frames"}, {"play", "--max-frames", "600"}, {}, {}},
      {{"--p2p-host", "h", "--p2p-x"}, {"play", "--p2p-host", "h", "--p2p-x"}, {}, {}},
      {{"--fps", "abc"}, {"play"}, {"--fps abc: not a number: ignored"}, {}},
      {{"--music", "--quiet", "--sys-dir=S", "--no-music"},
       {"play"},
       {"--music --quiet: no Vesk counterpart, ignored", "--sys-dir S: accepted, nothing to do",
        "--no-music: no separate music volume, ignored"},
       {}},
      {{"--threaded-renderer", "--backend"},
       {"play"},
       {"--threaded-renderer: accepted, nothing to do", "--backend : accepted, nothing to do"},
       {}},
      {{"--mod-gci", "X", "--local-peer"}, {"play"}, {}, {"--mod-gci X", "--local-peer "}},
      {{"--lobby-direct", "abc#1", "--lobby-character", "256"},
       {"play"},
       {},
       {"--lobby-direct (invalid code)", "--lobby-character (invalid, 0..255)"}},
      {{"--lobby-character", "4"}, {"play"}, {"--lobby-character without --lobby-direct: ignored"}, {}},
      {{"--user-dir", "/u", "--lobby-direct", "ABCD#123", "--lobby-character", "9"},
       {"play", "--plovit-mm", std::string(lc::default_queue_endpoint), "--plovit-mm-real", "--plovit-user-json",
        "/u/user.json", "--plovit-port", "51441", "--plovit-mm-mode", "direct", "--plovit-search", "ABCD#123",
        "--plovit-char", "9"},
       {"--user-dir: the Plovit login's folder (lobby Direct only)",
        "--lobby-direct A***#***: Plovit Direct, character 9"},
       {}},
      {{"--lobby-direct", "ABCD#123"}, {"play"}, {}, {"--lobby-direct (no Plovit login (--user-dir))"}},
  };
  for (const Case& c : cases) {
    lc::LaunchPlan p = plan(c.args);
    EXPECT_EQ(p.play_args, c.play) << c.args[0];
    EXPECT_EQ(p.notes, c.notes) << c.args[0];
    EXPECT_EQ(p.unsupported, c.unsupported) << c.args[0];
  }
}

TEST_F(Launcher, EnvironmentValues) {
  lc::LaunchPlan p = plan({"--iso", "D.iso", "--hidden"});
  EXPECT_EQ(p.env, (Pairs{{"QUORL_LOG_FILE", "/work/here/quorl_port.log"},
                          {"QUORL_CRASH_COPY", "/work/here/quorl_port_crash.txt"}}));
  p = plan({"--fps=144", "--vsync", "--volume", "150", "--scale", "--window"});
  EXPECT_EQ(p.notes, (Strings{"--fps 144 -> fps cap 144"}));
  EXPECT_EQ(p.env, (Pairs{{"QUORL_FPS_CAP", "144"},
                          {"QUORL_VSYNC", "on"},
                          {"QUORL_VOLUME", "100"},
                          {"QUORL_RENDER_SCALE", "--window"},
                          {"QUORL_LOG_FILE", "/work/here/quorl_port.log"},
                          {"QUORL_CRASH_COPY", "/work/here/quorl_port_crash.txt"}}));
  EXPECT_EQ(env_of(plan({"--volume", "-5"}).env, "QUORL_VOLUME"), "0");
  EXPECT_EQ(env_of(plan({"--volume", "5 "}).env, "QUORL_VOLUME"), std::nullopt);
  EXPECT_EQ(env_of(plan({"--log-file", "logs/run.txt"}).env, "QUORL_LOG_FILE"), "/work/here/logs/run.txt");
  EXPECT_EQ(env_of(plan({"--log-file", "/abs/run.txt"}).env, "QUORL_LOG_FILE"), "/abs/run.txt");
  EXPECT_EQ(env_of(plan({"--online-mode", "Ranked"}).env, "QUORL_ONLINE_MODE"), "unranked");
  p = plan({"--online-mode", "ranked", "--lobby-status-file", "s.json", "--fullscreen", "--true-widescreen"});
  EXPECT_EQ(p.env, (Pairs{{"QUORL_ONLINE_MODE", "ranked"},
                          {"QUORL_PLOVIT_MENUS", "on"},
                          {"QUORL_BOOT_MENU", "1"},
                          {"QUORL_LOBBY_STATUS_FILE", "s.json"},
                          {"QUORL_FULLSCREEN", "borderless"},
                          {"QUORL_WIDESCREEN", "1"},
                          {"QUORL_LOG_FILE", "/work/here/quorl_port.log"},
                          {"QUORL_CRASH_COPY", "/work/here/quorl_port_crash.txt"}}));
  ::setenv("QUORL_NO_TC_ADAPTER", "1", 1);
  EXPECT_EQ(env_of(plan({}).env, "QUORL_PAD_IGNORE_ADAPTER"), "1");
  ::setenv("QUORL_NO_TC_ADAPTER", "", 1);
  EXPECT_EQ(env_of(plan({}).env, "QUORL_PAD_IGNORE_ADAPTER"), std::nullopt);
}

TEST_F(Launcher, ReplayFolder) {
  lc::LaunchPlan p = plan({"--replay-dir", "/r"});
  ASSERT_EQ(p.play_args.size(), 5u);
  EXPECT_EQ(p.play_args[1], "--record");
  EXPECT_TRUE(p.play_args[2].starts_with("/r/VeskPort/quorl-")) << p.play_args[2];
  EXPECT_TRUE(p.play_args[2].ends_with(".qrpl"));
  EXPECT_EQ((Strings{p.play_args[3], p.play_args[4]}), (Strings{"--plv", "auto"}));
  EXPECT_EQ(p.notes, (Strings{"replays -> /r (.plv)"}));
  EXPECT_EQ(env_of(p.env, "QUORL_PLV_DIR"), "/r");
  EXPECT_EQ(plan({"--replay-dir", "/r", "--hidden"}).play_args, (Strings{"play", "--plv", "auto", "--headless"}));
  EXPECT_EQ(plan({"--replay-dir", "/r", "--replay", "x.qrpl"}).play_args, (Strings{"play", "--replay", "x.qrpl"}));
}

TEST_F(Launcher, SettingsFileAndWindow) {
  quorl::test::TempDir dir{"quorl-launcher-settings"};
  const std::string settings = (dir.path / "port-settings.ini").string();
  lc::LaunchPlan missing = plan({"--settings-path", settings});
  EXPECT_EQ(missing.notes, (Strings{"settings " + settings +
                                    ": not there yet (the launcher writes it after its first change); defaults"}));
  EXPECT_EQ(env_of(missing.env, "QUORL_PORT_SETTINGS"), std::nullopt);

  quorl::test::write_file(settings, "fps 59.5\nvsync 1\nwindow 640x480\n");
  lc::LaunchPlan p = plan({"--settings-path", settings, "--vsync", "--window", "800x600"});
  EXPECT_EQ(p.notes,
            (Strings{"fps 59.5 -> fps cap 60 (presented frames only; the game stays at 60 Hz, no interpolation)",
                     "settings " + settings + " -> QUORL_WINDOW QUORL_FPS_CAP QUORL_VSYNC"}));
  // Command-line options replace the file's values and move to the end.
  EXPECT_EQ(p.env, (Pairs{{"QUORL_PORT_SETTINGS", settings},
                          {"QUORL_FPS_CAP", "60"},
                          {"QUORL_VSYNC", "on"},
                          {"QUORL_WINDOW", "800x600"},
                          {"QUORL_LOG_FILE", "/work/here/quorl_port.log"},
                          {"QUORL_CRASH_COPY", "/work/here/quorl_port_crash.txt"}}));

  lc::LaunchPlan w = plan({"--settings-window", "--settings-tab", "audio", "--iso", "D.iso", "--settings-path",
                           settings, "--fullscreen", "--settings-standby"});
  EXPECT_EQ(w.play_args, (Strings{"launcher-settings-window", "--settings-tab", "audio", "--settings-standby", "",
                                  "--settings-path", settings}));
  EXPECT_EQ(w.env, (Pairs{{"QUORL_LOG_FILE", "/work/here/quorl_settings.log"},
                          {"QUORL_CRASH_COPY", "/work/here/quorl_port_crash.txt"}}));
  lc::LaunchPlan logged = plan({"--settings-window", "--log-file", "/l.txt"});
  EXPECT_EQ(env_of(logged.env, "QUORL_LOG_FILE"), "/l.txt");
}

TEST_F(Launcher, CardFolderAndImport) {
  quorl::test::TempDir dir{"quorl-launcher-card"};
  const fs::path launcher_cards = dir.path / "Cards";
  const fs::path ours = dir.path / "VeskPort";
  lc::LaunchPlan p = plan({"--card-dir", launcher_cards.string()});
  EXPECT_EQ(p.notes, (Strings{"card " + launcher_cards.string() + " -> " + ours.string(),
                              "card-import: no card at " + launcher_cards.string() + " to import"}));
  EXPECT_EQ(env_of(p.env, "QUORL_CARD_PATH"), ours.string());
  EXPECT_EQ(plan({"--card-dir", "Cards"}).notes[0], "card Cards -> Cards/VeskPort");

  namespace ci = quorl::card_import;
  fs::create_directories(ours);
  quorl::test::write_file(ours / "b.gci", "save");
  quorl::test::write_file(ours / "a.gci", "save");
  EXPECT_EQ(ci::launcher_card_import(launcher_cards.string(), ours.string()),
            "card-import: not needed, this card already has a save (" + (ours / "a.gci").string() + ")");
  ::setenv("QUORL_CARD_IMPORT", "0 please", 1);
  EXPECT_EQ(ci::launcher_card_import(launcher_cards.string(), ours.string()), "card-import: off (QUORL_CARD_IMPORT=0)");
}

}  // namespace
