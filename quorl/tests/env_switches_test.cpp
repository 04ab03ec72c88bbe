#include "quorl/src/env_switches.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>

#include "tests/support/temp_dir.hpp"

namespace {

namespace sw = quorl::env_switches;
namespace fs = std::filesystem;
using Text = std::optional<std::string_view>;

TEST(EnvSwitches, ProfileTestStage) {
  auto stage = sw::read_profile_test_stage("600:5");
  ASSERT_TRUE(stage);
  EXPECT_EQ(stage->tick, 600u);
  EXPECT_EQ(stage->ground_kind, 5);
  auto negative = sw::read_profile_test_stage("+7:-3");
  ASSERT_TRUE(negative);
  EXPECT_EQ(negative->ground_kind, -3);
  for (Text bad : {Text("600"), Text(":5"), Text("600:x"), Text("600:5:1"), Text(" 600:5"), Text()}) {
    EXPECT_FALSE(sw::read_profile_test_stage(bad)) << bad.value_or("<unset>");
  }
}

TEST(EnvSwitches, LobbyStatusPort) {
  struct Case {
    Text value;
    std::uint32_t index;
  };
  const Case cases[] = {{"1", 0}, {"4", 3}, {"+2", 1}, {"0", 0}, {"5", 0}, {"-1", 0}, {"x", 0}, {{}, 0}};
  for (const Case& c : cases) EXPECT_EQ(sw::read_lobby_status_port(c.value), c.index) << c.value.value_or("<unset>");
}

TEST(EnvSwitches, ExactFlags) {
  EXPECT_FALSE(sw::read_anim_hotreload("0"));
  for (Text on : {Text("00"), Text("false"), Text(""), Text("1"), Text()}) EXPECT_TRUE(sw::read_anim_hotreload(on));
  EXPECT_TRUE(sw::read_exactly_1("1"));
  for (Text off : {Text("true"), Text("01"), Text(" 1"), Text()}) EXPECT_FALSE(sw::read_exactly_1(off));
}

TEST(EnvSwitches, UserAgent) {
  auto agent = [](std::string_view v) {
    return fmt::format("ZQQuorl/{} (ZQ's Quorl Vesk port; +https://quorl.invalid)", v);
  };
  EXPECT_EQ(sw::read_user_agent(std::nullopt), agent("0.1.0"));
  EXPECT_EQ(sw::read_user_agent(""), agent("0.1.0"));
  EXPECT_EQ(sw::read_user_agent(std::string(23, 'v')), agent(std::string(23, 'v')));
  EXPECT_EQ(sw::read_user_agent(std::string(24, 'v')), agent("0.1.0"));
}

TEST(EnvSwitches, Numbers) {
  EXPECT_EQ(sw::read_mem_every("0"), std::nullopt);
  EXPECT_EQ(sw::read_mem_every("+10"), 10u);
  EXPECT_EQ(sw::read_mem_every("-10"), std::nullopt);
  EXPECT_EQ(sw::read_np_global_hash("ff"), 255u);
  EXPECT_EQ(sw::read_np_global_hash("+FFFFFFFFFFFFFFFF"), 0xFFFFFFFFFFFFFFFFu);
  EXPECT_EQ(sw::read_np_global_hash("0x10"), 0u);
  EXPECT_EQ(sw::read_np_global_hash("10000000000000000"), 0u);  // more than 64 bits
  EXPECT_EQ(sw::read_np_global_hash(std::nullopt), 0u);
  EXPECT_EQ(sw::read_i32("-2147483648"), INT32_MIN);
  EXPECT_EQ(sw::read_i32("2147483648"), std::nullopt);
  EXPECT_EQ(sw::read_i32("-"), std::nullopt);
  EXPECT_EQ(sw::read_float("16.5"), 16.5);
  EXPECT_EQ(sw::read_float("+2e1"), 20.0);
  EXPECT_EQ(sw::read_float("-0.25"), -0.25);
  for (Text bad : {Text(""), Text("+"), Text("+-1"), Text("1.5ms"), Text(" 1"), Text()}) {
    EXPECT_EQ(sw::read_float(bad), std::nullopt) << bad.value_or("<unset>");
  }
}

TEST(EnvSwitches, LabCommandsNeedTheLabParser) {
  // The lab's parser is not built, so it rejects every command.
  EXPECT_TRUE(sw::read_lab_cmds("jump;;wait 5").empty());
  EXPECT_TRUE(sw::read_lab_cmds(std::nullopt).empty());
}

TEST(EnvSwitches, HashLogText) { EXPECT_EQ(sw::hash_log_text(601, 0xab), "601 000000AB\n"); }

using quorl::test::read_file;
using quorl::test::TempDir;

// The getters keep their first value, so each is used by one test only.
TEST(EnvSwitches, LogsWriteWholeLinesAtOnce) {
  TempDir tmp("quorl-switches");
  const fs::path& dir = tmp.path;
  ::setenv("QUORL_TICK_LOG", (dir / "tick.log").c_str(), 1);
  ::setenv("QUORL_HASH_LOG", (dir / "hash.log").c_str(), 1);
  ASSERT_NE(sw::tick_log(), nullptr);
  ASSERT_NE(sw::hash_log(), nullptr);
  sw::tick_log_line("tick 1");
  sw::hash_log_line(3, 0xDEADBEEF);
  // Read while the logs stay open: a line is in the file as soon as it is written.
  EXPECT_EQ(read_file(dir / "tick.log"), "tick 1\n");
  EXPECT_EQ(read_file(dir / "hash.log"), "3 DEADBEEF\n");
  ::setenv("QUORL_TICK_LOG", (dir / "other.log").c_str(), 1);
  sw::tick_log_line("tick 2");
  EXPECT_EQ(read_file(dir / "tick.log"), "tick 1\ntick 2\n");
  EXPECT_FALSE(fs::exists(dir / "other.log"));
}

TEST(EnvSwitches, ReadOnceExceptTheGlobalHash) {
  ::setenv("QUORL_LAB_TRACE_JOINT", "7", 1);
  ::setenv("QUORL_NP_GLOBAL_HASH", "a", 1);
  EXPECT_EQ(sw::lab_trace_joint(), 7);
  EXPECT_EQ(sw::np_global_hash(), 10u);
  ::setenv("QUORL_LAB_TRACE_JOINT", "8", 1);
  ::setenv("QUORL_NP_GLOBAL_HASH", "b", 1);
  EXPECT_EQ(sw::lab_trace_joint(), 7);
  EXPECT_EQ(sw::np_global_hash(), 11u);
  ::unsetenv("QUORL_LAB_TRACE_JOINT");
  ::unsetenv("QUORL_NP_GLOBAL_HASH");
}

TEST(EnvSwitches, UnopenableLogMeansNoLog) {
  EXPECT_EQ(sw::LineLog::open("/nonexistent-folder/tick.log", sw::LineLog::Buffering::flushed_lines), nullptr);
}

// The second group follows its variable from call to call, in its form.
TEST(EnvSwitches, PerCallGettersAndTheirForms) {
  ::setenv("QUORL_CODES", "", 1);  // set but empty: absent
  ::setenv("QUORL_CRASH_TEST_ARENA", "1", 1);
  ::setenv("QUORL_CRASH_TEST_REFAULT", "1 ", 1);  // exactly "1" only
  ::setenv("QUORL_CRASH_COPY", "\xff", 1);        // raw: as it is
  ::setenv("JX_ISO_VANILLA", "\xff", 1);          // text: absent
  ::setenv("QUORL_HEAP_SAMPLE", "+4096", 1);
  ::setenv("QUORL_HANG_SECS", "-1", 1);
  ::setenv("QUORL_ARENA_STATS", "", 1);
  ::setenv("QUORL_GUARD_ALLOC", "", 1);
  ::setenv("QUORL_BIG_ALLOC", "+12", 1);
  ::setenv("QUORL_ALLOC_SAMPLE", "\xff", 1);
  ::unsetenv("QUORL_HEAP_OUT");
  EXPECT_EQ(sw::codes(), std::nullopt);
  EXPECT_TRUE(sw::crash_test_arena());
  EXPECT_FALSE(sw::crash_test_refault());
  EXPECT_EQ(sw::crash_copy(), "\xff");
  EXPECT_EQ(sw::iso_vanilla(), std::nullopt);
  EXPECT_EQ(sw::heap_sample(), 4096u);
  EXPECT_EQ(sw::hang_secs(), std::nullopt);
  EXPECT_TRUE(sw::arena_stats());
  EXPECT_EQ(sw::guard_alloc(), "");
  EXPECT_EQ(sw::big_alloc(), 12u);
  EXPECT_EQ(sw::alloc_sample(), std::nullopt);
  EXPECT_EQ(sw::heap_out(), "heap.txt");

  ::setenv("QUORL_CODES", "a", 1);
  ::setenv("QUORL_HEAP_OUT", "h.txt", 1);
  ::unsetenv("QUORL_CRASH_TEST_ARENA");
  ::unsetenv("QUORL_ARENA_STATS");
  ::unsetenv("QUORL_GUARD_ALLOC");
  EXPECT_EQ(sw::codes(), "a");
  EXPECT_EQ(sw::heap_out(), "h.txt");
  EXPECT_FALSE(sw::crash_test_arena());
  EXPECT_FALSE(sw::arena_stats());
  EXPECT_EQ(sw::guard_alloc(), std::nullopt);
  for (const char* name :
       {"QUORL_CODES", "QUORL_CRASH_TEST_REFAULT", "QUORL_CRASH_COPY", "JX_ISO_VANILLA", "QUORL_HEAP_SAMPLE",
        "QUORL_HANG_SECS", "QUORL_BIG_ALLOC", "QUORL_ALLOC_SAMPLE", "QUORL_HEAP_OUT"}) {
    ::unsetenv(name);
  }
}

TEST(EnvSwitches, PresenceAndUnicodeForms) {
  ::setenv("QUORL_LAB_TRACE", "", 1);  // presence: the empty value counts
  EXPECT_TRUE(sw::lab_trace());
  ::setenv("QUORL_VFX_LOG", "\xff", 1);  // not UTF-8: unset
  EXPECT_FALSE(sw::vfx_log());
  ::unsetenv("QUORL_LAB_TRACE");
  ::unsetenv("QUORL_VFX_LOG");
}

}  // namespace
