#include <fmt/format.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "quorl/src/crash/report_text.hpp"
#include "quorl_core/src/text.hpp"
#include "tests/support/temp_dir.hpp"

namespace {

using namespace quorl::crash;
using quorl::test::TempDir;
using quorl::test::write_file;

TEST(CrashStackHits, ParsesClampsAndDefaults) {
  struct Case {
    std::optional<std::string_view> value;
    std::uint64_t want;
  };
  const Case cases[] = {
      {std::nullopt, 24},
      {"0", 1},
      {"5000", 1000},
      {"1000", 1000},
      {"1001", 1000},
      {"+12", 12},
      {"7", 7},
      {"-3", 24},
      {"", 24},
      {"+", 24},
      {"abc", 24},
      {"12 ", 24},
      {"99999999999999999999999", 24},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(stack_hits_from(c.value), c.want) << (c.value ? *c.value : "<unset>");
  }
}

TEST(CrashReportText, TimeAndFileNameAreZeroPadded) {
  quorl_os::time::LocalTime t{2024, 3, 5, 7, 8, 9};
  EXPECT_EQ(time_text(t).view(), "2024-03-05 07:08:09");
  ReportName name;
  append_report_name(name, t, 4321);
  EXPECT_EQ(name.view(), "crashlogs/crash-20240305-070809-4321.log");
}

TEST(CrashReportText, VersionLineTakesTheFirstLineOrTheDefault) {
  struct Case {
    std::optional<std::string> file;
    std::string want;
  };
  const Case cases[] = {
      {std::nullopt, "development build (no version.txt)"},
      {"", "development build (no version.txt)"},
      {"\nsecond line", "development build (no version.txt)"},
      {"\r\nsecond line", "development build (no version.txt)"},
      {"1.4.2 (abc)\r\nsecond", "1.4.2 (abc)"},
      {"1.4.2\nsecond", "1.4.2"},
      {"only", "only"},
  };
  for (const auto& c : cases) EXPECT_EQ(version_line(c.file), c.want);
}

TEST(CrashReportText, HeadHasEveryItemInOrder) {
  std::vector<std::pair<std::string, std::string>> env = {
      {"PATH", "/bin"}, {"QUORL_B", "2"}, {"XQUORL_A", "no"}, {"QUORL_A", "1 2"}, {"QUORL_EMPTY", ""}};
  ReportFacts f;
  f.time = {2025, 12, 31, 23, 59, 58};
  f.exit_path = "panic";
  f.reason = "boom at a.cpp:1:2";
  f.version = "1.0";
  f.build_id = 0xAB12;
  f.disc_known = true;
  f.environment = &env;
  f.extra = "EXTRA\n";
  EXPECT_EQ(report_head(f),
            "==== ZQ's Quorl crash report ====\n"
            "time:            2025-12-31 23:59:58\n"
            "exit path:       panic\n"
            "reason:          boom at a.cpp:1:2\n"
            "during shutdown: no\n"
            "engine:          vesk (quorl)\n"
            "version:         1.0\n"
            "build id:        0000AB12 (quorl executable file time)\n"
            "disc:            <disc>\n"
            "environment:     QUORL_B=2 QUORL_A=1 2 QUORL_EMPTY=\n"
            "os:              linux x86_64\n"
            "\n---- fault ----\n"
            "panic: boom at a.cpp:1:2\n"
            "EXTRA\n");
}

TEST(CrashReportText, HeadWithoutDiscOrVariables) {
  std::vector<std::pair<std::string, std::string>> env = {{"HOME", "/h"}};
  ReportFacts f;
  f.environment = &env;
  std::string head = report_head(f);
  EXPECT_NE(head.find("\ndisc:            no disc yet\n"), std::string::npos);
  EXPECT_NE(head.find("\nenvironment:     (no QUORL_* variables)\n"), std::string::npos);
  EXPECT_NE(head.find("\nbuild id:        00000000 (quorl executable file time)\n"), std::string::npos);
}

TEST(CrashReportText, TailQuotesTheLogLines) {
  std::string text = "HEAD";
  append_report_tail(text, "   0: f\n", {});
  EXPECT_EQ(text, "HEAD\n---- backtrace ----\n   0: f\n\n---- last 0 log lines before the fault ----\n---- end ----\n");
  text = "";
  append_report_tail(text, "", {"one", "two"});
  EXPECT_EQ(text, "\n---- backtrace ----\n\n---- last 2 log lines before the fault ----\none\ntwo\n---- end ----\n");
}

TEST(CrashLogTail, SplitsLinesLikeTheLogWasWritten) {
  EXPECT_EQ(log_tail_lines(""), std::vector<std::string>{});
  EXPECT_EQ(log_tail_lines("a\r\nb\n"), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(log_tail_lines("a\n\nb"), (std::vector<std::string>{"a", "", "b"}));
  EXPECT_EQ(log_tail_lines("a\rb\n"), (std::vector<std::string>{"a\rb"}));
  EXPECT_EQ(log_tail_lines("bad \xff\n"), (std::vector<std::string>{"bad \xEF\xBF\xBD"}));
  std::string many;
  for (int i = 0; i < 250; ++i) many += "line " + std::to_string(i) + "\n";
  auto lines = log_tail_lines(many);
  ASSERT_EQ(lines.size(), 200u);
  EXPECT_EQ(lines.front(), "line 50");
  EXPECT_EQ(lines.back(), "line 249");
}

TEST(CrashLogTail, ReadsOnlyTheLast49152Bytes) {
  TempDir d("quorl-crash");
  // 100,000 bytes: a 60,000-byte line, then a 39,999-byte one. The read
  // starts 49,152 bytes before the end, inside the first line.
  std::string path = (d.path / "long-lines.log").string();
  write_file(path, std::string(60'000, 'A') + '\n' + std::string(39'999, 'B'));
  EXPECT_EQ(read_log_tail(path), (std::vector<std::string>{std::string(9'152, 'A'), std::string(39'999, 'B')}));

  // Many short lines: the last 200 of the tail are quoted.
  std::string many = (d.path / "many.log").string();
  std::string body = "x";
  for (int i = 0; body.size() + 10 <= 100'000; ++i) body += fmt::format("L{:08}\n", i);
  body.resize(100'000, 'y');
  write_file(many, body);
  auto lines = read_log_tail(many);
  ASSERT_EQ(lines.size(), 200u);
  EXPECT_EQ(lines[0], "L00009800");
  EXPECT_EQ(lines[198], "L00009998");
  EXPECT_EQ(lines[199], "yyyyyyyyy");

  std::string small = (d.path / "small.log").string();
  write_file(small, "first\r\nsecond\n");
  EXPECT_EQ(read_log_tail(small), (std::vector<std::string>{"first", "second"}));
  EXPECT_TRUE(read_log_tail((d.path / "missing.log").string()).empty());
}

std::optional<std::string> value_or_unset(const char* v) { return v ? std::optional<std::string>(v) : std::nullopt; }

TEST(CrashRedaction, ReplacesUserAndDiscTexts) {
  struct Case {
    const char* name;
    const char* user_profile;
    const char* home;
    const char* user_name;
    const char* user;
    const char* disc;
    std::string in;
    std::string want;
  };
  const Case cases[] = {
      {"home both spellings", nullptr, "C:\\Users\\zed", nullptr, nullptr, nullptr,
       "a C:\\Users\\zed\\x C:/Users/zed/y", "a <user>\\x <user>/y"},
      {"profile before home", "/home/zed/p", "/home/zed", nullptr, nullptr, nullptr, "/home/zed/p/q /home/zed/r",
       "<user>/q <user>/r"},
      {"short home kept", nullptr, "/ab", nullptr, nullptr, nullptr, "/ab/c", "/ab/c"},
      {"user name", nullptr, nullptr, "zed", nullptr, nullptr, "by zed!", "by <user>!"},
      {"two-letter user kept", nullptr, nullptr, "zq", "zq", nullptr, "by zq", "by zq"},
      {"user", nullptr, nullptr, nullptr, "alice", nullptr, "alice and alice", "<user> and <user>"},
      {"disc", nullptr, nullptr, nullptr, nullptr, "D:\\games\\q.iso", "open D:/games/q.iso and D:\\games\\q.iso",
       "open <disc> and <disc>"},
      {"home inside the disc path goes first", nullptr, "/home/zed", nullptr, nullptr, "/home/zed/q.iso",
       "/home/zed/q.iso", "<user>/q.iso"},
      {"nothing set", nullptr, nullptr, nullptr, nullptr, nullptr, "/home/zed", "/home/zed"},
  };
  for (const auto& c : cases) {
    PrivateTexts texts;
    texts.user_profile = value_or_unset(c.user_profile);
    texts.home = value_or_unset(c.home);
    texts.user_name = value_or_unset(c.user_name);
    texts.user = value_or_unset(c.user);
    texts.disc = value_or_unset(c.disc);
    std::string text = c.in;
    redact(text, texts);
    EXPECT_EQ(text, c.want) << c.name;
  }
}

TEST(CrashSizeCap, CutsAtACharacterBoundary) {
  std::string small(65'536, 'a');
  cap_report_size(small);
  EXPECT_EQ(small.size(), 65'536u);

  // A three-byte character straddles byte 65,472.
  std::string big(65'471, 'a');
  big += "\xE2\x82\xAC";
  big += std::string(70'000 - big.size(), 'b');
  cap_report_size(big);
  std::string want(65'471, 'a');
  want += "\n---- truncated ----\n";
  EXPECT_EQ(big, want);
  EXPECT_LE(big.size(), 65'493u);
  EXPECT_TRUE(quorl::text::valid_utf8(big));

  std::string plain(70'000, 'c');
  cap_report_size(plain);
  EXPECT_EQ(plain.size(), 65'493u);
}

TEST(CrashPanicReason, MessageAndLocation) {
  std::string message = "crash-test: deliberate panic";
  quorl::PanicInfo with_text{{"src/x.cpp", 12, 5}, &message};
  EXPECT_EQ(panic_reason(with_text), "crash-test: deliberate panic at src/x.cpp:12:5");
  quorl::PanicInfo without_text{{"src/y.cpp", 1, 2}, nullptr};
  EXPECT_EQ(panic_reason(without_text), "(non-string panic payload) at src/y.cpp:1:2");
}

}  // namespace
