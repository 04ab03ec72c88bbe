// The hardware watch of the decoder's issue texts. Its state is
// process-wide and stays on once started: each test runs in a child.
#include "quorl_engine/src/host/hwwatch.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "quorl_os/src/hw_watch.hpp"
#include "tests/support/capture_stderr.hpp"
#include "tests/support/child.hpp"

namespace {

namespace hwwatch = quorl_engine::host::hwwatch;
using quorl::test::capture_stderr;

// Writes the first four bytes of `text` as the writer the watch looks for.
void overwrite(std::string& text, std::uint32_t word) {
  volatile auto* p = reinterpret_cast<volatile std::uint32_t*>(text.data());
  *p = word;
}

bool breakpoints_available() {
  alignas(8) static std::uint64_t probe = 0;
  bool ok = quorl_os::hw_watch::watch_writes(3, reinterpret_cast<std::uintptr_t>(&probe));
  quorl_os::hw_watch::clear(3);
  return ok;
}

TEST(HwWatch, OnlyTextsBeginningWithTheirWordsAreWatched) {
  EXPECT_CHILD_PASSES([] {
    std::string log = capture_stderr([] { hwwatch::start(std::nullopt); });
    EXPECT_EQ(log, "hwwatch: watching decoder issue strings\n");
    EXPECT_TRUE(hwwatch::on());
    hwwatch::Counts before = hwwatch::counts();
    const std::string texts[] = {"non-zero word at 0x10 (in Joint @ 0)", "non-zero", "non-zero wor", "zero word at 4",
                                 "non-zero words"};
    for (const std::string& t : texts) hwwatch::on_issue(t.data(), t.size());
    hwwatch::Counts after = hwwatch::counts();
    EXPECT_EQ(after.matching - before.matching, 2u);
    EXPECT_EQ(after.registers_used - before.registers_used, 2u);
  });
}

TEST(HwWatch, TheNthSwitchWatchesOneIssueAndTheCounterCountsAll) {
  EXPECT_CHILD_PASSES([] {
    hwwatch::Counts before = hwwatch::counts();
    hwwatch::start(before.matching + 2);
    std::vector<std::string> texts;
    for (int i = 0; i < 5; ++i) texts.push_back("non-zero word number " + std::to_string(i) + " of five");
    for (const std::string& t : texts) hwwatch::on_issue(t.data(), t.size());
    hwwatch::Counts after = hwwatch::counts();
    EXPECT_EQ(after.matching - before.matching, 5u);
    EXPECT_EQ(after.registers_used - before.registers_used, 1u);
    EXPECT_EQ(hwwatch::watched(before.registers_used % 4), reinterpret_cast<std::uintptr_t>(texts[2].data()));
  });
}

TEST(HwWatch, FiveIssuesUseTheFourRegistersRoundRobin) {
  EXPECT_CHILD_PASSES([] {
    hwwatch::start(std::nullopt);
    std::uint64_t first = hwwatch::counts().registers_used;
    std::vector<std::string> texts;
    for (int i = 0; i < 5; ++i) texts.push_back("non-zero word number " + std::to_string(i) + " of five");
    for (const std::string& t : texts) hwwatch::on_issue(t.data(), t.size());
    for (unsigned i = 0; i < 5; ++i) {
      if (i == 0) continue;  // replaced by the fifth
      EXPECT_EQ(hwwatch::watched((first + i) % 4), reinterpret_cast<std::uintptr_t>(texts[i].data())) << i;
    }
  });
}

TEST(HwWatch, AWriteOfTheMarkedWordIsRecordedAndReportedWithItsStack) {
  EXPECT_CHILD_PASSES([] {
    if (!breakpoints_available()) GTEST_SKIP() << "the system refuses hardware breakpoints here";
    hwwatch::start(std::nullopt);
    std::string text = "non-zero word at 0x24 (in Joint @ 0x40)";
    hwwatch::on_issue(text.data(), text.size());
    hwwatch::Counts before = hwwatch::counts();
    overwrite(text, 7);  // hit, not the marked word: counted only
    overwrite(text, 275);
    hwwatch::Counts after = hwwatch::counts();
    EXPECT_EQ(after.hits - before.hits, 2u);
    EXPECT_EQ(after.recorded - before.recorded, 1u);
    std::string log = capture_stderr([] { hwwatch::report_hits("decode end"); });
    std::string head = fmt::format("hwwatch [decode end]: write to watched issue word {:#x}: now 0x00000113, rip 0x",
                                   reinterpret_cast<std::uintptr_t>(text.data()));
    EXPECT_TRUE(log.starts_with(head)) << log;
    EXPECT_NE(log.find("\n    0x"), std::string::npos) << log;
    EXPECT_NE(log.find("HwWatch_AWriteOfTheMarkedWord"), std::string::npos) << log;
    // Reported once.
    EXPECT_EQ(capture_stderr([] { hwwatch::report_hits("decode end"); }), "");
  });
}

TEST(HwWatch, TheAuditListsIssueTextsWhoseFirstWordWasOverwritten) {
  EXPECT_CHILD_PASSES([] {
    EXPECT_EQ(hwwatch::audit_issues({}), 0u);  // off
    hwwatch::start(std::nullopt);
    std::vector<std::string> texts = {"non-zero word at 4 (in A @ 0)", "non-zero word at 8 (in A @ 0)", "short",
                                      "non-zero word at 12 (in A @ 0)"};
    std::uint64_t m = hwwatch::counts().matching;
    for (const std::string& t : texts) hwwatch::on_issue(t.data(), t.size());
    texts[1].replace(0, 4, "xxxx");
    std::uint64_t k = 0;
    std::string log = capture_stderr([&] { k = hwwatch::audit_issues(texts); });
    EXPECT_EQ(
        log,
        fmt::format("hwwatch: issue #{} overwritten: first word 0x78787878, text zero word at 8 (in A @ 0)\n", m + 1));
    EXPECT_EQ(k, m + 3);
  });
}

}  // namespace
