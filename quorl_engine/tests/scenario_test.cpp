// Scenario texts: the word tables, the parser's fields and error texts, the
// name handles, the guarded lists and the scene-launch answers read from an
// installed scenario.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "quorl_engine/src/host/engine_state.hpp"
#include "quorl_engine/src/imports.hpp"
#include "quorl_engine/src/lists/lists.hpp"
#include "quorl_engine/src/scenario/install.hpp"
#include "quorl_engine/src/scenario/names.hpp"
#include "quorl_engine/src/scenario/parse.hpp"
#include "tests/support/capture_stderr.hpp"

namespace {

namespace scenario = quorl_engine::scenario;
namespace lists = quorl_engine::lists;
namespace imports = quorl_engine::imports;
using quorl_engine::host::LaunchPlayer;
using quorl_engine::host::LaunchRecord;

TEST(ScenarioWords, FightersAndStages) {
  struct Case {
    const char* word;
    std::optional<std::int32_t> kind;
  };
  for (Case c : std::initializer_list<Case>{{"dremmit", 0},        {"ulvath", 0},
                                            {"hurnok", 1},         {"qg", 1},
                                            {"jusk", 2},           {"jl", 3},
                                            {"gemmow", 4},         {"tarquol", 5},
                                            {"drusk", 5},          {"vessor", 6},
                                            {"brontle", 7},        {"tovrel", 8},
                                            {"ilvane", 9},         {"dovo", 9},
                                            {"astrovex", 10},      {"ubbek", 11},
                                            {"lirnet", 12},        {"drenzik", 13},
                                            {"qlm", 14},           {"dumo", 14},
                                            {"blomperine", 15},    {"waffit", 15},
                                            {"ortelle", 16},       {"glumpa", 17},
                                            {"ombril", 18},        {"ovrane", 19},
                                            {"ruvel", 19},         {"skarvo", 20},
                                            {"youngvessor", 21},   {"pavrik", 21},
                                            {"yastrel", 22},       {"obrek", 23},
                                            {"quarnel", 23},       {"blinnet", 24},
                                            {"varkoth", 25},       {"Jusk", std::nullopt},
                                            {"jus", std::nullopt}, {"juskk", std::nullopt},
                                            {"", std::nullopt},    {"vooli", std::nullopt}}) {
    EXPECT_EQ(scenario::fighter_from_name(c.word), c.kind) << c.word;
  }
  for (Case c : std::initializer_list<Case>{{"wks", 2},
                                            {"spring", 2},
                                            {"sendrova", 2},
                                            {"wz", 3},
                                            {"stadium", 3},
                                            {"zstadium", 3},
                                            {"wy", 8},
                                            {"fablent", 8},
                                            {"glumpafablent", 8},
                                            {"wt", 17},
                                            {"pomfrel", 17},
                                            {"drimbalooland", 17},
                                            {"wp", 31},
                                            {"pellix", 31},
                                            {"pellixfield", 31},
                                            {"wr", 32},
                                            {"vorund", 32},
                                            {"vorundrim", 32},
                                            {"WR", std::nullopt},
                                            {"ext:32", std::nullopt},
                                            {"", std::nullopt}}) {
    EXPECT_EQ(scenario::stage_from_name(c.word), c.kind) << c.word;
  }
}

TEST(ScenarioWords, AttributeReadersByInternalName) {
  using R = scenario::AttributeReader;
  struct Case {
    const char* name;
    std::optional<R> reader;
  };
  for (Case c : std::initializer_list<Case>{{"jusk", R{"jusk", true}},
                                            {"skarvo", R{"jusk", true}},
                                            {"vessor", R{"vessor", true}},
                                            {"pavrik", R{"vessor", true}},
                                            {"dovo", R{"dovo", true}},
                                            {"quarnel", R{"dovo", true}},
                                            {"dumo", R{"dumo", false}},
                                            {"vooli", R{"dumo", false}},
                                            {"blinnet", R{"drenzik", false}},
                                            {"drenzik", R{"drenzik", false}},
                                            {"hurnok", R{"hurnok", true}},
                                            {"ulvath", R{"ulvath", true}},
                                            {"yastrel", R{"yastrel", true}},
                                            {"skewlorn", R{"skewlorn", true}},
                                            {"tuvomax", R{"tuvomax", true}},
                                            {"quindral", R{"quindral", true}},
                                            {"ubbek", R{"ubbek", false}},
                                            {"astrovex", R{"astrovex", false}},
                                            {"varkoth", R{"varkoth", false}},
                                            {"jl", std::nullopt},
                                            {"Jusk", std::nullopt},
                                            {"dremmit", std::nullopt},
                                            {"", std::nullopt}}) {
    EXPECT_EQ(scenario::attribute_reader(c.name), c.reader) << c.name;
  }
  // 29 names, 24 readers.
  std::vector<std::string_view> readers;
  int known = 0;
  for (const char* n :
       {"jusk",   "skarvo", "vessor",   "pavrik", "dovo",   "quarnel", "dumo",     "vooli",   "blinnet", "drenzik",
        "ubbek",  "ruvel",  "varkoth",  "gemmow", "drusk",  "brontle", "tovrel",   "lirnet",  "waffit",  "ortelle",
        "glumpa", "ombril", "astrovex", "hurnok", "ulvath", "yastrel", "skewlorn", "tuvomax", "quindral"}) {
    auto r = scenario::attribute_reader(n);
    ASSERT_TRUE(r) << n;
    ++known;
    if (std::find(readers.begin(), readers.end(), r->reader) == readers.end()) readers.push_back(r->reader);
  }
  EXPECT_EQ(known, 29);
  EXPECT_EQ(readers.size(), 24u);
}

TEST(ScenarioWords, SkipMemcard) {
  struct Case {
    const char* text;
    std::int32_t want;
  };
  for (Case c : {Case{"", -1}, Case{"p1=jusk", -1}, Case{"skipmemcard=1", 1}, Case{"skipmemcard=10", 1},
                 Case{"skipmemcard=01", 0}, Case{"skipmemcard=", 0}, Case{"skipmemcard=1;skipmemcard=0", 0},
                 Case{"skipmemcard=0;p1=jusk;skipmemcard=1", 1}, Case{"skipmemcard", -1}, Case{"skipmemcardx=1", -1},
                 Case{"a=b;skipmemcard=1=0", 1}}) {
    EXPECT_EQ(scenario::skip_memcard(c.text), c.want) << c.text;
  }
}

TEST(GuardedLists, NameHandlesCountDownFromMinusOneThousand) {
  std::int32_t first = lists::register_name("zorb");
  std::int32_t second = lists::register_name("qel:wisp");
  EXPECT_LE(first, -1000);
  EXPECT_EQ(second, first - 1);
  EXPECT_EQ(lists::lookup_name(first), "zorb");
  EXPECT_EQ(lists::lookup_name(second), "qel:wisp");
  EXPECT_EQ(lists::lookup_name(-999), "");
  EXPECT_EQ(lists::lookup_name(second - 1), "");
  EXPECT_EQ(lists::lookup_name(-5000), "");
  EXPECT_EQ(lists::lookup_name(0), "");
  EXPECT_EQ(scenario::register_name("again"), second - 1);
  EXPECT_TRUE(scenario::is_name_handle(-1000));
  EXPECT_FALSE(scenario::is_name_handle(-999));
}

TEST(GuardedLists, ChangeDetectorAndInputWords) {
  std::array<std::uint32_t, 52> words{};
  for (std::uint32_t i = 0; i < 52; ++i) words[i] = i * 3;
  EXPECT_FALSE(lists::note_unchanged(words));
  EXPECT_TRUE(lists::note_unchanged(words));
  words[51] = 1;
  EXPECT_FALSE(lists::note_unchanged(words));
  EXPECT_TRUE(lists::note_unchanged(words));

  const std::uint32_t echo[] = {7, 8, 9};
  lists::set_input_words(lists::InputWords::echo, echo);
  EXPECT_EQ(lists::input_word(lists::InputWords::echo, 0), 7u);
  EXPECT_EQ(lists::input_word(lists::InputWords::echo, 2), 9u);
  EXPECT_EQ(lists::input_word(lists::InputWords::echo, 3), 0u);
  EXPECT_EQ(lists::input_word(lists::InputWords::hit_rules, 0), 0u);
  lists::clear_input_words(lists::InputWords::echo);
  EXPECT_EQ(lists::input_word(lists::InputWords::echo, 0), 0u);
}

// The parser with no fighter definitions mounted.
struct ScenarioParse : ::testing::Test {
  void SetUp() override {
    imports::fighter_definition_kind.fn = [](std::string_view name) -> std::optional<std::int32_t> {
      if (name == "brawler") return 40;
      return std::nullopt;
    };
  }
  void TearDown() override { imports::fighter_definition_kind.fn = nullptr; }
};

LaunchRecord parsed(const char* text) {
  auto r = scenario::parse(text);
  EXPECT_TRUE(r) << text << ": " << r.error();
  return r ? *r : LaunchRecord{};
}

TEST_F(ScenarioParse, TheEmptyTextGivesDefaults) {
  LaunchRecord r = parsed("");
  for (const LaunchPlayer& p : r.players) {
    EXPECT_EQ(p.state, 2);
    EXPECT_EQ(p.cpu, 0);
    EXPECT_EQ(p.cpu_level, -1);
    EXPECT_EQ(p.reserved, -1);
  }
  for (std::int32_t w : {r.stage, r.match_stock, r.minutes, r.items, r.teams, r.team_attack, r.pause, r.reserved,
                         r.stocks, r.solo_mode, r.step, r.difficulty, r.boot_scene, r.at}) {
    EXPECT_EQ(w, -1);
  }
}

TEST_F(ScenarioParse, PlayersAndOptions) {
  LaunchRecord r = parsed("p1=jusk/cpu9;p2=none");
  EXPECT_EQ(r.players[0].fighter, 2);
  EXPECT_EQ(r.players[0].cpu, 1);
  EXPECT_EQ(r.players[0].cpu_level, 9);
  EXPECT_EQ(r.players[0].state, 0);
  EXPECT_EQ(r.players[1].state, 2);

  r = parsed("p2=skarvo/human/c2/team1/stocks3/hmp40/shade2");
  const LaunchPlayer& p = r.players[1];
  EXPECT_EQ(p.fighter, 20);
  EXPECT_EQ(p.cpu, 0);
  EXPECT_EQ(p.costume, 2);
  EXPECT_EQ(p.team, 1);
  EXPECT_EQ(p.stocks, 3);
  EXPECT_EQ(p.hmp, 40);
  EXPECT_EQ(p.shade, 2);
  EXPECT_EQ(p.cpu_level, -1);
  EXPECT_EQ(p.reserved, -1);

  r = parsed("p1=jusk/cpu");
  EXPECT_EQ(r.players[0].cpu, 1);
  EXPECT_EQ(r.players[0].cpu_level, -1);
  EXPECT_EQ(parsed("p1=jusk/cpu09").players[0].cpu_level, 9);
  r = parsed("p1=jusk/cpu3/hu");
  EXPECT_EQ(r.players[0].cpu, 0);
  EXPECT_EQ(r.players[0].cpu_level, 3);
  EXPECT_EQ(parsed("p6=ck:77").players[5].fighter, 77);
  EXPECT_EQ(parsed("p3=vuru:brawler").players[2].fighter, 40);
  EXPECT_EQ(parsed("p3=brawler").players[2].fighter, 40);
  // Later items win; "none" keeps what an earlier item filled.
  EXPECT_EQ(parsed("p1=jusk;p1=jl").players[0].fighter, 3);
  EXPECT_EQ(parsed("p1=jusk;p1=none").players[0].fighter, 2);
  // Keys are case-sensitive; p0, p7 and p1x are not ports.
  r = parsed("p7=jusk;p1x=jusk;P1=jusk;p0=jusk;p01=jusk");
  for (const LaunchPlayer& q : r.players) EXPECT_EQ(q.state, 2);
}

TEST_F(ScenarioParse, UnknownFightersGetNameHandles) {
  LaunchRecord r = parsed("p1=zorb;p2=qel:jusk;p3=qelint:x;p4=qelext:y;p5=Jusk");
  std::int32_t h = r.players[0].fighter;
  EXPECT_LE(h, -1000);
  EXPECT_EQ(lists::lookup_name(h), "zorb");
  EXPECT_EQ(r.players[1].fighter, h - 1);
  EXPECT_EQ(lists::lookup_name(h - 1), "qel:jusk");
  EXPECT_EQ(lists::lookup_name(h - 2), "qelint:x");
  EXPECT_EQ(lists::lookup_name(h - 3), "qelext:y");
  EXPECT_EQ(lists::lookup_name(h - 4), "Jusk");
}

TEST_F(ScenarioParse, MatchSettings) {
  LaunchRecord r = parsed(
      "stage=drimbalooland;match=stock;minutes=+7;items=off;teams=1x;teamattack=0;pause=10;stocks=-3;step=4;"
      "difficulty=5;at=sss;unknown=9;noequals;skipmemcard=1");
  EXPECT_EQ(r.stage, 17);
  EXPECT_EQ(r.match_stock, 1);
  EXPECT_EQ(r.minutes, 7);
  EXPECT_EQ(r.items, -2);
  EXPECT_EQ(r.teams, 1);
  EXPECT_EQ(r.team_attack, 0);
  EXPECT_EQ(r.pause, 1);
  EXPECT_EQ(r.stocks, -3);
  EXPECT_EQ(r.step, 4);
  EXPECT_EQ(r.difficulty, 5);
  EXPECT_EQ(r.at, 1);
  EXPECT_EQ(parsed("items=+4").items, 4);
  EXPECT_EQ(parsed("match=time").match_stock, 0);
  EXPECT_EQ(parsed("teams=").teams, 0);
  EXPECT_EQ(parsed("stage=ext:32").stage, 32);
  EXPECT_EQ(parsed("stage=ext:-5").stage, -5);
  EXPECT_EQ(parsed("at=css").at, 0);
  EXPECT_EQ(parsed("at=match").at, 2);
}

TEST_F(ScenarioParse, Modes) {
  struct Case {
    const char* text;
    std::int32_t solo, boot;
  };
  for (Case c :
       {Case{"mode=vs", -1, 2}, Case{"mode=quorl", -1, 2}, Case{"mode=lab", -1, 47}, Case{"mode=workbench", -1, 47},
        Case{"mode=tt", 15, -1}, Case{"mode=classic", 3, -1}, Case{"mode=adventure", 4, -1},
        Case{"mode=allstar", 5, -1}, Case{"mode=classicend", 21, -1}, Case{"mode=quorl2", -1, -1},
        Case{"mode=classic;mode=vs", 3, 2}, Case{"mode=classic;mode=bogus", -1, -1}}) {
    LaunchRecord r = parsed(c.text);
    EXPECT_EQ(r.solo_mode, c.solo) << c.text;
    EXPECT_EQ(r.boot_scene, c.boot) << c.text;
  }
  // A single-player mode wakes idle players as humans.
  LaunchRecord r = parsed("mode=classic;p1=jusk/idle");
  EXPECT_EQ(r.players[0].cpu, 0);
  EXPECT_EQ(r.players[0].state, 0);
  r = parsed("p1=jusk/idle");
  EXPECT_EQ(r.players[0].cpu, 1);
  EXPECT_EQ(r.players[0].state, 1);
}

TEST_F(ScenarioParse, ErrorTexts) {
  struct Case {
    const char* text;
    const char* error;
  };
  for (Case c :
       {Case{"items=", "items"}, Case{"items=4x", "items"}, Case{"items=+-4", "items"}, Case{"step=x", "step"},
        Case{"stocks=", "stocks"}, Case{"minutes=99999999999", "minutes"}, Case{"difficulty=1.5", "difficulty"},
        Case{"at=lobby", "at=lobby"}, Case{"stage=moon", "unknown stage moon"}, Case{"stage=ext:x", "stage ext:x"},
        Case{"p1=ck:x/cpu", "fighter ck:x/cpu"}, Case{"p1=vuru:nobody/cpu", "no Vuru define vuru:nobody is mounted"},
        Case{"p1=jusk/cpux", "slot token cpux in jusk/cpux not wired"},
        Case{"p1=jusk/cpu99999999999", "slot token cpu99999999999 in jusk/cpu99999999999 not wired"},
        Case{"p1=jusk/c-1", "slot token c-1 in jusk/c-1 not wired"}, Case{"p1=jusk/", "slot token  in jusk/ not wired"},
        Case{"stage=wr;step=;minutes=x", "step"}}) {
    auto r = scenario::parse(c.text);
    ASSERT_FALSE(r) << c.text;
    EXPECT_EQ(r.error(), c.error) << c.text;
  }
}

TEST(ScenarioNumbers, PrefixedInt) {
  EXPECT_EQ(scenario::prefixed_int("team2", "team"), 2);
  EXPECT_EQ(scenario::prefixed_int("team02", "team"), 2);
  EXPECT_EQ(scenario::prefixed_int("team", "team"), std::nullopt);
  EXPECT_EQ(scenario::prefixed_int("team+2", "team"), std::nullopt);
  EXPECT_EQ(scenario::prefixed_int("team2x", "team"), std::nullopt);
  EXPECT_EQ(scenario::prefixed_int("tea2", "team"), std::nullopt);
  EXPECT_EQ(scenario::prefixed_int("c2147483647", "c"), 2147483647);
  EXPECT_EQ(scenario::prefixed_int("c2147483648", "c"), std::nullopt);
}

// The answers over an installed scenario; the game's hooks are recorded.
struct LaunchAnswers : ::testing::Test {
  static inline std::vector<std::string> calls;
  void SetUp() override {
    calls.clear();
    imports::install_launch_entries.fn = [] { calls.push_back("main"); };
    imports::install_one_player_launch.fn = [] { calls.push_back("one-player"); };
    imports::install_versus_launch.fn = [] { calls.push_back("versus"); };
    imports::skin_costume.fn = nullptr;
  }
  void TearDown() override {
    imports::install_launch_entries.fn = nullptr;
    imports::install_one_player_launch.fn = nullptr;
    imports::install_versus_launch.fn = nullptr;
    imports::skin_costume.fn = nullptr;
    quorl_engine::host::set_launch_record(quorl_engine::host::no_scenario());
  }
};

TEST_F(LaunchAnswers, NoScenarioAnswersMinusOne) {
  scenario::install_text(std::nullopt);
  EXPECT_EQ(calls, (std::vector<std::string>{"main"}));
  EXPECT_FALSE(scenario::installed());
  EXPECT_EQ(scenario::SceneLaunch_BootGameMode(), -1);
  EXPECT_EQ(scenario::SceneLaunch_EntryStateId(), -1);
  EXPECT_EQ(scenario::SceneLaunch_ItemFreq(), -1);
  EXPECT_EQ(scenario::SceneLaunch_StageExternal(), -1);
  EXPECT_EQ(scenario::SceneLaunch_PlayerCKind(0), -1);
  EXPECT_EQ(scenario::SceneLaunch_OnePLevel(), 2);
  EXPECT_EQ(scenario::SceneLaunch_OnePStep(), 0);
  EXPECT_FALSE(scenario::SceneLaunch_OnePDirect(3));
  EXPECT_EQ(scenario::SceneLaunch_MatchMinutes(), -1);

  // A parse error is logged and installs no scenario.
  scenario::install_text("p1=jusk");
  calls.clear();
  std::string log = quorl::test::capture_stderr([] { scenario::install_text("stage=moon;p1=jusk"); });
  EXPECT_EQ(log, "jx: scene: unknown stage moon\n");
  EXPECT_EQ(calls, (std::vector<std::string>{"main"}));
  EXPECT_EQ(scenario::SceneLaunch_BootGameMode(), -1);
  EXPECT_EQ(scenario::SceneLaunch_PlayerCKind(0), -1);
}

TEST_F(LaunchAnswers, VersusScenario) {
  scenario::install_text("p1=jusk/cpu9/c3/team1/stocks4/hmp7/shade2;p3=jl;items=5;stage=wr;minutes=3;teams=1;stocks=2");
  EXPECT_EQ(calls, (std::vector<std::string>{"main", "versus"}));
  EXPECT_EQ(scenario::SceneLaunch_BootGameMode(), 2);
  EXPECT_EQ(scenario::SceneLaunch_EntryStateId(), 2);
  EXPECT_EQ(scenario::SceneLaunch_ItemFreq(), 5);
  EXPECT_EQ(scenario::SceneLaunch_StageExternal(), 32);
  struct Case {
    std::int32_t player, kind, slot_type, color, stocks;
  };
  for (Case c : {Case{0, 2, 1, 3, 4}, Case{1, -1, -1, -1, -1}, Case{2, 3, 0, -1, -1}, Case{5, -1, -1, -1, -1},
                 Case{6, -1, -1, -1, -1}, Case{-1, -1, -1, -1, -1}, Case{100, -1, -1, -1, -1}}) {
    EXPECT_EQ(scenario::SceneLaunch_PlayerCKind(c.player), c.kind) << c.player;
    EXPECT_EQ(scenario::SceneLaunch_VsPlayerCKind(c.player), c.kind) << c.player;
    EXPECT_EQ(scenario::SceneLaunch_PlayerSlotType(c.player), c.slot_type) << c.player;
    EXPECT_EQ(scenario::SceneLaunch_PlayerColor(c.player), c.color) << c.player;
    EXPECT_EQ(scenario::SceneLaunch_PlayerStocks(c.player), c.stocks) << c.player;
  }
  EXPECT_EQ(scenario::SceneLaunch_PlayerCpuLevel(0), 9);
  EXPECT_EQ(scenario::SceneLaunch_PlayerTeam(0), 1);
  EXPECT_EQ(scenario::SceneLaunch_PlayerHmp(0), 7);
  EXPECT_EQ(scenario::SceneLaunch_PlayerShade(0), 2);
  EXPECT_EQ(scenario::SceneLaunch_PlayerReserved(0), -1);
  EXPECT_EQ(scenario::SceneLaunch_MatchMinutes(), 3);
  EXPECT_EQ(scenario::SceneLaunch_MatchTeams(), 1);
  EXPECT_EQ(scenario::SceneLaunch_MatchStocks(), 2);
  EXPECT_EQ(scenario::SceneLaunch_MatchStock(), -1);
  // The skins host has its say on the colour.
  imports::skin_costume.fn = [](std::int32_t player, std::int32_t kind, std::int32_t costume) {
    return player * 100 + kind * 10 + costume;
  };
  EXPECT_EQ(scenario::SceneLaunch_PlayerColor(0), 23);
  // The entry step: "at", or 2.
  scenario::install_text("at=css");
  EXPECT_EQ(scenario::SceneLaunch_EntryStateId(), 0);
  scenario::install_text("mode=lab");
  EXPECT_EQ(scenario::SceneLaunch_BootGameMode(), 47);
  EXPECT_EQ(scenario::SceneLaunch_EntryStateId(), 2);
}

TEST_F(LaunchAnswers, OnePlayerScenario) {
  scenario::install_text("mode=adventure;step=20;p1=jusk;difficulty=-1");
  EXPECT_EQ(calls, (std::vector<std::string>{"main", "one-player"}));
  EXPECT_EQ(scenario::SceneLaunch_BootGameMode(), 4);
  EXPECT_EQ(scenario::SceneLaunch_EntryStateId(), -1);
  EXPECT_EQ(scenario::SceneLaunch_OnePStep(), 11);
  EXPECT_EQ(scenario::SceneLaunch_OnePLevel(), 2);
  EXPECT_TRUE(scenario::SceneLaunch_OnePDirect(4));
  EXPECT_FALSE(scenario::SceneLaunch_OnePDirect(3));
  scenario::install_text("mode=tt;step=20;difficulty=3");
  EXPECT_EQ(scenario::SceneLaunch_OnePStep(), 20);
  EXPECT_EQ(scenario::SceneLaunch_OnePLevel(), 3);
  EXPECT_FALSE(scenario::SceneLaunch_OnePDirect(15));  // player 1's slot is empty
  scenario::install_text("mode=classic;step=-3;p1=ck:-1");
  EXPECT_EQ(scenario::SceneLaunch_OnePStep(), 0);
  EXPECT_FALSE(scenario::SceneLaunch_OnePDirect(3));  // player 1 has no kind
  // The load-for-test answer takes a zero-terminated text.
  scenario::SceneLaunch_LoadForTest("mode=classic;step=9;p1=jl");
  EXPECT_EQ(scenario::SceneLaunch_OnePStep(), 9);
  EXPECT_EQ(scenario::SceneLaunch_PlayerCKind(0), 3);
  scenario::SceneLaunch_LoadForTest(nullptr);
  EXPECT_FALSE(scenario::installed());
}

TEST_F(LaunchAnswers, InstallTakesARecord) {
  LaunchRecord r;
  r.boot_scene = 47;
  r.players[1].fighter = 5;
  r.players[1].state = 0;
  scenario::install(r);
  EXPECT_EQ(calls, (std::vector<std::string>{"main", "versus"}));
  EXPECT_EQ(scenario::SceneLaunch_BootGameMode(), 47);
  EXPECT_EQ(scenario::SceneLaunch_PlayerCKind(1), 5);
  EXPECT_EQ(scenario::SceneLaunch_PlayerCKind(0), -1);
}

}  // namespace
