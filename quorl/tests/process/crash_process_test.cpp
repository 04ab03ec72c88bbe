// Runs `quorl crash-test` in a temporary working folder with a controlled
// environment and checks the crash report it leaves under crashlogs/.
#include <gtest/gtest.h>
#include <signal.h>
#include <utime.h>

#include <filesystem>
#include <regex>
#include <sstream>

#include "tests/support/run_process.hpp"
#include "tests/support/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;

constexpr std::string_view title = "==== ZQ's Quorl crash report ====\n";
constexpr std::string_view second_fault_note =
    "\n---- second fault inside the crash handler: the symbolised report was abandoned, the raw stage above is the "
    "report ----\n";

using quorl::test::Outcome;
using quorl::test::read_file;
using quorl::test::TempDir;
using quorl::test::write_file;

// Runs the executable in `cwd` with exactly HOME=cwd, PATH and `extra_env`.
Outcome run(const fs::path& cwd, const std::vector<std::string>& args, const std::vector<std::string>& extra_env,
            const std::string& exe = QUORL_EXE) {
  std::vector<std::string> env = {"HOME=" + cwd.string(), "PATH=/usr/bin:/bin"};
  env.insert(env.end(), extra_env.begin(), extra_env.end());
  return ::quorl::test::run(exe, args, env, cwd);
}

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

// The one report of a run: its path relative to the working folder.
std::string only_report(const fs::path& cwd, int pid) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(cwd / "crashlogs")) names.push_back(e.path().filename().string());
  EXPECT_EQ(names.size(), 1u) << "crashlogs holds more than the report";
  if (names.empty()) return {};
  EXPECT_TRUE(std::regex_match(names[0], std::regex("crash-[0-9]{8}-[0-9]{6}-" + std::to_string(pid) + "\\.log")))
      << names[0];
  return "crashlogs/" + names[0];
}

// The quoted log lines between the heading and the closing line.
std::vector<std::string> quoted_log_lines(const std::string& report) {
  std::smatch m;
  std::regex heading("\n---- last ([0-9]+) log lines before the fault ----\n");
  if (!std::regex_search(report, m, heading)) return {"<no log heading>"};
  std::string rest = report.substr(static_cast<std::size_t>(m.position(0) + m.length(0)));
  std::vector<std::string> lines;
  std::istringstream in(rest);
  for (std::string line; std::getline(in, line) && line != "---- end ----";) lines.push_back(line);
  EXPECT_EQ(std::to_string(lines.size()), m[1].str());
  return lines;
}

struct ModeCase {
  std::vector<std::string> args;
  int exit_code;
  int signal;
  std::string exit_path;
  std::string reason_pattern;
  std::string mode_line;
  std::string code_line;  // exceptions only
};

TEST(CrashTestProcess, EachModeLeavesOneSymbolisedReport) {
  const std::string panic_reason = "crash-test: deliberate panic at \\S*/crash_test\\.cpp:[0-9]+:[0-9]+";
  const ModeCase cases[] = {
      {{"crash-test"}, 101, 0, "panic", panic_reason, "quorl: crash-test panic\n", ""},
      {{"crash-test", "panic"}, 101, 0, "panic", panic_reason, "quorl: crash-test panic\n", ""},
      {{"crash-test", "fault"},
       -1,
       SIGSEGV,
       "exception",
       "access violation \\(read of 0x8\\)",
       "quorl: crash-test fault\n",
       "exception code:  0xC0000005\n"},
      {{"crash-test", "abort"},
       -1,
       SIGABRT,
       "exception",
       "fast-fail \\(abort / stack buffer overrun\\)",
       "quorl: crash-test abort\n",
       "exception code:  0xC0000409\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.back());
    TempDir d("quorl-crash-run");
    Outcome o = run(d.path, c.args, {});
    EXPECT_EQ(o.exit_code, c.exit_code);
    EXPECT_EQ(o.signal, c.signal);
    EXPECT_TRUE(contains(o.err, c.mode_line)) << o.err;
    std::string path = only_report(d.path, o.pid);
    EXPECT_TRUE(contains(o.err, "quorl: crash report written to " + path + "\n")) << o.err;
    std::string report = read_file(d.path / path);
    EXPECT_TRUE(report.starts_with(title)) << report;
    EXPECT_TRUE(std::regex_search(
        report, std::regex("\nexit path:       " + c.exit_path + "\nreason:          " + c.reason_pattern + "\n")))
        << report;
    EXPECT_TRUE(
        std::regex_search(report, std::regex("\n---- fault ----\n" + c.exit_path + ": " + c.reason_pattern + "\n")))
        << report;
    EXPECT_TRUE(contains(report, "\nenvironment:     (no QUORL_* variables)\n")) << report;
    EXPECT_TRUE(contains(report, "\nos:              linux x86_64\n")) << report;
    // The symbolised report replaced the raw stage and names the code that
    // failed.
    EXPECT_FALSE(contains(report, "report stage:")) << report;
    EXPECT_TRUE(contains(report, "\n---- backtrace ----\n")) << report;
    EXPECT_TRUE(contains(report, "quorl::crash::run_crash_test")) << report;
    EXPECT_TRUE(report.ends_with("\n---- last 0 log lines before the fault ----\n---- end ----\n")) << report;
    if (!c.code_line.empty()) {
      EXPECT_TRUE(contains(report, c.code_line)) << report;
      EXPECT_TRUE(contains(report, "raw frames (return addresses; symbolise against the executable):\n")) << report;
    }
  }
}

TEST(CrashTestProcess, ASecondFaultLeavesTheRawStageWithItsNote) {
  TempDir d("quorl-crash-run");
  Outcome o = run(d.path, {"crash-test", "fault"}, {"QUORL_CRASH_TEST_REFAULT=1"});
  EXPECT_EQ(o.signal, SIGSEGV);
  EXPECT_FALSE(contains(o.err, "crash report written")) << o.err;
  std::string report = read_file(d.path / only_report(d.path, o.pid));
  EXPECT_TRUE(report.starts_with(title)) << report;
  EXPECT_TRUE(contains(report,
                       "\nexit path:       exception\nreason:          access violation (read of 0x8)\n"
                       "during shutdown: no\nengine:          vesk (quorl)\nos:              linux x86_64\n"
                       "report stage:    raw (written without allocating; the symbolised report replaces this file "
                       "when it completes)\n\n---- fault ----\nexception: access violation (read of 0x8)\n"
                       "exception code:  0xC0000005\n"))
      << report;
  EXPECT_TRUE(report.ends_with("---- end of raw stage ----\n" + std::string(second_fault_note))) << report;
  EXPECT_FALSE(contains(report, "---- backtrace ----"));
}

TEST(CrashTestProcess, StackHitsLimitTheStackLines) {
  TempDir d("quorl-crash-run");
  Outcome o = run(d.path, {"crash-test", "fault"}, {"QUORL_CRASH_STACK=1"});
  EXPECT_EQ(o.signal, SIGSEGV);
  std::string report = read_file(d.path / only_report(d.path, o.pid));
  std::size_t lines = 0;
  for (std::size_t at = report.find("\nstack["); at != std::string::npos; at = report.find("\nstack[", at + 1)) ++lines;
  EXPECT_EQ(lines, 1u) << report;
  EXPECT_TRUE(contains(report, "environment:     QUORL_CRASH_STACK=1\n")) << report;
}

TEST(CrashTestProcess, LogFileBecomesTheErrorStreamAndIsQuoted) {
  TempDir d("quorl-crash-run");
  fs::path log = d.path / "game.log";
  // HOME is the working folder, so a line naming it is redacted.
  write_file(log, "earlier line\r\nsaved to " + d.path.string() + "/saves\n");
  Outcome o = run(d.path, {"crash-test", "panic"}, {"QUORL_LOG_FILE=" + log.string()});
  EXPECT_EQ(o.exit_code, 101);
  EXPECT_EQ(o.err, "");
  std::string logged = read_file(log);
  std::string path = only_report(d.path, o.pid);
  EXPECT_TRUE(contains(logged, "quorl: crash-test panic\nthread 'main' panicked at ")) << logged;
  EXPECT_TRUE(logged.ends_with("quorl: crash report written to " + path + "\n")) << logged;

  std::string report = read_file(d.path / path);
  EXPECT_TRUE(contains(report, "\nenvironment:     QUORL_LOG_FILE=<user>/game.log\n")) << report;
  EXPECT_FALSE(contains(report, d.path.string())) << report;
  auto lines = quoted_log_lines(report);
  ASSERT_GE(lines.size(), 5u);
  EXPECT_EQ(lines[0], "earlier line");
  EXPECT_EQ(lines[1], "saved to <user>/saves");
  EXPECT_EQ(lines[lines.size() - 3], "quorl: crash-test panic");
  EXPECT_TRUE(lines[lines.size() - 2].starts_with("thread 'main' panicked at ")) << lines[lines.size() - 2];
  EXPECT_EQ(lines.back(), "crash-test: deliberate panic");
}

TEST(CrashTestProcess, UnopenableLogFileIsReportedAndIgnored) {
  TempDir d("quorl-crash-run");
  std::string log = (d.path / "missing" / "game.log").string();
  Outcome o = run(d.path, {"crash-test", "panic"}, {"QUORL_LOG_FILE=" + log});
  EXPECT_EQ(o.exit_code, 101);
  EXPECT_TRUE(contains(o.err, "quorl: QUORL_LOG_FILE " + log + ": No such file or directory\n")) << o.err;
  EXPECT_TRUE(contains(o.err, "quorl: crash report written to crashlogs/")) << o.err;
  std::string report = read_file(d.path / only_report(d.path, o.pid));
  EXPECT_TRUE(report.ends_with("\n---- last 0 log lines before the fault ----\n---- end ----\n")) << report;
}

TEST(CrashTestProcess, CrashCopyHoldsTheReportBehindOneLine) {
  TempDir d("quorl-crash-run");
  fs::path copy = d.path / "copy" / "last-crash.txt";
  fs::create_directory(copy.parent_path());
  Outcome o = run(d.path, {"crash-test", "fault"}, {"QUORL_CRASH_COPY=" + copy.string()});
  EXPECT_EQ(o.signal, SIGSEGV);
  std::string report = read_file(d.path / only_report(d.path, o.pid));
  EXPECT_TRUE(contains(report, "environment:     QUORL_CRASH_COPY=<user>/copy/last-crash.txt\n")) << report;
  EXPECT_EQ(read_file(copy), "CRASH: exception: access violation (read of 0x8), engine vesk (quorl)\n" + report);
}

TEST(CrashTestProcess, VersionFileAndBuildIdBesideTheExecutable) {
  TempDir d("quorl-crash-run");
  fs::path bin = d.path / "bin";
  fs::create_directory(bin);
  fs::copy_file(QUORL_EXE, bin / "quorl");
  write_file(bin / "version.txt", "9.8.7 (crash test)\r\nsecond line\n");
  utimbuf times{0x5F5E1000, 0x5F5E1000};
  ASSERT_EQ(::utime((bin / "quorl").c_str(), &times), 0);
  Outcome o = run(d.path, {"crash-test", "abort"}, {}, (bin / "quorl").string());
  EXPECT_EQ(o.signal, SIGABRT);
  std::string report = read_file(d.path / only_report(d.path, o.pid));
  EXPECT_TRUE(contains(report,
                       "\nversion:         9.8.7 (crash test)\n"
                       "build id:        5F5E1000 (quorl executable file time)\n"
                       "disc:            no disc yet\n"))
      << report;
}

}  // namespace
