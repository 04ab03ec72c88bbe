#include "quorl/src/hang/hang_dump.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <thread>

#include "quorl/tests/no_alloc_check.hpp"
#include "quorl_os/src/process.hpp"
#include "quorl_os/src/thread.hpp"
#include "quorl_os/src/time.hpp"
#include "tests/support/child.hpp"
#include "tests/support/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
using quorl::hang::ThreadRecord;

TEST(HangDump, ThresholdFromSwitch) {
  struct Case {
    std::optional<std::string_view> value;
    std::optional<std::uint64_t> want;
  } cases[] = {{"0", 2},
               {"1", 2},
               {"2", 2},
               {"+10", 10},
               {"10", 10},
               {"-5", std::nullopt},
               {"ten", std::nullopt},
               {"", std::nullopt},
               {"+", std::nullopt},
               {std::nullopt, std::nullopt}};
  for (const auto& c : cases) EXPECT_EQ(quorl::hang::read_hang_dump(c.value), c.want) << c.value.value_or("<unset>");
}

TEST(HangDump, ReportText) {
  std::uintptr_t base = 0x100000;
  static ThreadRecord records[2];
  records[0].tid = 7;
  records[0].ip = base + 0x1A2B;
  records[0].hit_count = 2;
  records[0].hits[0] = {0x18, 0x40};
  records[0].hits[1] = {0x1F0, 0xABC};
  records[1].tid = 9;
  records[1].ip = 0x7F0000001234;
  EXPECT_EQ(quorl::hang::report_text(5, 42, 7, base, {records, 2}),
            "==== ZQ's Quorl hang report ====\nno frame for 5 s; frame counter 42\nmain thread id 7\naddresses are "
            "quorl.exe+offset (symbolise with llvm-symbolizer --relative-address)\n\n"
            "---- thread 7 (main) ----\nrip: quorl.exe+0x1A2B\nstack[+0x18]: quorl.exe+0x40\n"
            "stack[+0x1F0]: quorl.exe+0xABC\n"
            "---- thread 9 ----\nrip: 0x7F0000001234 (outside the exe: a system call / wait)\n");
}

// The main thread stops presenting frames: the watchdog holds every thread,
// writes the report and exits with 72 between 2 and 2.5 s after the last frame.
TEST(HangDump, StalledLoopDumpsAndExits72) {
  quorl::test::TempDir dir;
  auto o = quorl::test::run_in_child([&] {
    quorl::test::install_no_alloc_check();
    fs::current_path(dir.path);
    quorl_os::thread::register_main();
    auto main_tid = static_cast<std::uint32_t>(quorl_os::thread::current_tid());
    std::thread other([] { quorl_os::time::sleep_ns(10'000'000'000); });
    other.detach();
    for (int i = 0; i < 3; ++i) quorl::hang::note_frame();
    quorl::hang::start_hang_dump();  // unset switch: no watchdog
    std::uint64_t start = quorl_os::time::now_ns();
    quorl_os::thread::spawn("hang-watchdog", [main_tid] { quorl::hang::hang_dump_thread(2, main_tid); }).detach();
    while (quorl_os::time::now_ns() - start < 5'000'000'000) {
    }
    ::_exit(0);  // the watchdog did not fire
  });
  EXPECT_EQ(o.exit_code, 72) << o.err;
  std::vector<fs::path> logs;
  for (const auto& e : fs::directory_iterator(dir.path / "crashlogs")) logs.push_back(e.path());
  ASSERT_EQ(logs.size(), 1u);
  EXPECT_TRUE(logs[0].filename().string().starts_with("hang-"));
  std::string report = quorl::test::read_file(logs[0]);
  EXPECT_TRUE(report.starts_with("==== ZQ's Quorl hang report ====\nno frame for 2 s; frame counter 3\n")) << report;
  EXPECT_NE(report.find(" (main) ----\nrip: "), std::string::npos) << report;
  // The other thread sleeps in the system.
  EXPECT_NE(report.find("(outside the exe: a system call / wait)"), std::string::npos) << report;
  EXPECT_NE(report.find("stack[+0x"), std::string::npos) << report;
  EXPECT_NE(o.err.find("quorl: HANG: no frame for 2 s (frame counter 3); thread stacks written to crashlogs/hang-"),
            std::string::npos)
      << o.err;
}

TEST(HangDump, ProgressKeepsTheWatchdogQuiet) {
  auto o = quorl::test::run_in_child([] {
    std::uint64_t start = quorl_os::time::now_ns();
    std::thread([] { quorl::hang::hang_dump_thread(2, 0); }).detach();
    while (quorl_os::time::now_ns() - start < 3'000'000'000) {
      quorl::hang::note_frame();
      quorl_os::time::sleep_ns(100'000'000);
    }
  });
  EXPECT_EQ(o.exit_code, 0) << o.err;
}

}  // namespace
