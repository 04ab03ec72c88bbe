#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "quorl_core/src/imports.hpp"
#include "quorl_os/src/process.hpp"
#include "quorl_os/src/time.hpp"
#include "quorl_runtime/src/tu/lbext.hpp"
#include "tests/support/capture_stderr.hpp"

namespace {

namespace posecap = quorl_runtime::posecap;
using posecap::u128;

struct Event {
  std::uint8_t kind;
  std::string label;
  std::uint32_t value;
  std::uint64_t code;
};

std::vector<Event>& events() {
  static std::vector<Event> list;
  return list;
}

// Stands in for the frame profiler's recorder while alive.
struct RecordEvents {
  quorl::alloc::RecordEvent previous = quorl::alloc::profiler_record_event.get();
  RecordEvents() {
    events().clear();
    quorl::alloc::profiler_record_event.set(
        [](std::uint8_t kind, std::string_view label, std::uint32_t value, std::uint64_t code) {
          events().push_back({kind, std::string(label), value, code});
        });
  }
  ~RecordEvents() { quorl::alloc::profiler_record_event.set(previous); }
};

void some_process(GObj*) {}

std::uint64_t process_offset() {
  return reinterpret_cast<std::uintptr_t>(&some_process) - quorl_os::process::image_base();
}

TEST(GObj_SlowProcLog, LogsFromThreeHundredMicroseconds) {
  struct Case {
    std::uint64_t start;
    std::uint64_t now;
    bool logged;
    std::uint32_t us;
  };
  const Case cases[] = {
      {1'000'000, 1'299'999, false, 0},
      {1'000'000, 1'300'000, true, 300},
      {1'000'000, 3'500'999, true, 2500},
      {2'000'000, 1'000'000, false, 0},  // a start in the future counts as no time
  };
  RecordEvents record;
  GObj gobj{};
  gobj.classifier = 0x10A;
  for (const Case& c : cases) {
    events().clear();
    quorl_runtime::proctime::slow_proc_log_at(c.start, c.now, 7, &gobj, &some_process);
    ASSERT_EQ(events().size(), c.logged ? 1u : 0u) << c.now;
    if (!c.logged) continue;
    EXPECT_EQ(events()[0].kind, 9);
    EXPECT_EQ(events()[0].label, "slow proc: class 266 pri 7");
    EXPECT_EQ(events()[0].value, c.us);
    EXPECT_EQ(events()[0].code, process_offset());
  }
}

TEST(GObj_SlowProcLog, MeasuresUpToNow) {
  RecordEvents record;
  GObj gobj{};
  gobj.classifier = 3;
  GObj_SlowProcLog(quorl_os::time::now_ns() - 2'000'000, 0, &gobj, &some_process);
  ASSERT_EQ(events().size(), 1u);
  EXPECT_EQ(events()[0].label, "slow proc: class 3 pri 0");
  EXPECT_GE(events()[0].value, 2000u);
  GObj_SlowProcLog(quorl_os::time::now_ns() + 1'000'000'000, 0, &gobj, &some_process);
  EXPECT_EQ(events().size(), 1u);
}

struct PoseCaptureTotal : ::testing::Test {
  void SetUp() override { posecap::set_total(0); }
  void TearDown() override { posecap::set_total(0); }
};

TEST_F(PoseCaptureTotal, IsWiderThanSixtyFourBits) {
  const u128 below = ~std::uint64_t{0};
  posecap::set_total(below);
  posecap::accumulate_at(std::uint64_t{5000}, 5001);
  EXPECT_TRUE(posecap::total() == below + 1);
  EXPECT_EQ(static_cast<std::uint64_t>(posecap::total() >> 64), 1u);
  EXPECT_EQ(static_cast<std::uint64_t>(posecap::total()), 0u);
}

TEST_F(PoseCaptureTotal, NoStartOrAFutureStartAddsNothing) {
  posecap::set_total(1234);
  posecap::accumulate_at(std::nullopt, 99'999);
  posecap::accumulate(std::nullopt);
  posecap::accumulate_at(std::uint64_t{10'000}, 9'000);
  EXPECT_TRUE(posecap::total() == 1234);
  posecap::accumulate_at(std::uint64_t{10'000}, 12'500);
  EXPECT_TRUE(posecap::total() == 3734);
}

TEST_F(PoseCaptureTotal, ReportAveragesOverSixHundredFramesAndResets) {
  EXPECT_EQ(posecap::report_text(900'000'000, 60'000, 6'599),
            "jx: perf: pose capture 1.500 ms/frame, 100 joints, 10 slots per frame (last 600)\n");
  EXPECT_EQ(posecap::report_text(0, 0, 0),
            "jx: perf: pose capture 0.000 ms/frame, 0 joints, 0 slots per frame (last 600)\n");
  posecap::set_total(u128{1} << 64);  // a total past 64 bits still averages
  std::string out = quorl::test::capture_stderr([] { posecap::report(1200, 600); });
  EXPECT_EQ(out, "jx: perf: pose capture 30744573456.183 ms/frame, 2 joints, 1 slots per frame (last 600)\n");
  EXPECT_TRUE(posecap::total() == 0);
}

}  // namespace
