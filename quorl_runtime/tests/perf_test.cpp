#include <gtest/gtest.h>

#include <bit>
#include <cstdint>

#include "quorl_runtime/src/tu/perf.hpp"
#include "quorl_runtime/tests/report_capture.hpp"

namespace {

using quorl_runtime_test::panic_text;

struct PerfEnv {
  static inline std::int64_t now = 0;
  static inline std::uint32_t clock = 162000000;
  PerfEnv() {
    TKV_PerfStat = {};
    TKV_PerfStartMark = 0;
    now = 0;
    clock = 162000000;
    quorl_runtime::os::OSGetTime.fn = [] { return now; };
    quorl_runtime::os::bus_clock.fn = [] { return clock; };
  }
  ~PerfEnv() {
    quorl_runtime::os::OSGetTime.fn = nullptr;
    quorl_runtime::os::bus_clock.fn = nullptr;
  }
};

TEST(TKV_PerfTimes, AreFramesOfBusClockOver240SinceTheStartMark) {
  struct Case {
    std::int64_t start, at;
    float want;
  } cases[] = {
      {0, 675000, 1.0f},        {1000, 1000 + 337500, 0.5f}, {5000000, 5000000 + 3 * 675000, 3.0f},
      {675000, 0, -1.0f},  // a mark after the reading gives a negative time
      {0, 1, 1.0f / 675000.0f},
  };
  for (const Case& c : cases) {
    PerfEnv env;
    PerfEnv::now = c.start;
    TKV_PerfSetStartTime();
    EXPECT_EQ(TKV_PerfStartMark, c.start);
    PerfEnv::now = c.at;
    TKV_PerfSetCPUTime();
    PerfEnv::now = c.at + 675000;
    TKV_PerfSetDrawTime();
    PerfEnv::now = c.at + 2 * 675000;
    TKV_PerfSetTotalTime();
    EXPECT_EQ(std::bit_cast<std::uint32_t>(TKV_PerfStat.cpu_time), std::bit_cast<std::uint32_t>(c.want)) << c.at;
    EXPECT_EQ(TKV_PerfStat.draw_time, static_cast<float>(c.at + 675000 - c.start) / 675000.0f);
    EXPECT_EQ(TKV_PerfStat.total_time, static_cast<float>(c.at + 2 * 675000 - c.start) / 675000.0f);
  }
}

TEST(TKV_PerfTimes, TheFrameLengthIsTheIntegerQuarterOfAQuarter) {
  PerfEnv env;
  PerfEnv::clock = 1000;  // 1000 / 240 = 4 ticks a frame
  PerfEnv::now = 8;
  TKV_PerfSetCPUTime();
  EXPECT_EQ(TKV_PerfStat.cpu_time, 2.0f);
}

TEST(TKV_PerfTimes, AnEmptyTimeSlotIsNotPorted) {
  PerfEnv env;
  quorl_runtime::os::OSGetTime.fn = nullptr;
  EXPECT_EQ(panic_text([] { TKV_PerfSetStartTime(); }), "TODO: OSGetTime is not ported");
}

TEST(TKV_PerfCountEnvelopeBlending, CountsByMatrixCountBelow32) {
  PerfEnv env;
  for (std::int32_t n : {0, 3, 3, 31}) TKV_PerfCountEnvelopeBlending(n);
  EXPECT_EQ(TKV_PerfStat.env_blend[0], 1u);
  EXPECT_EQ(TKV_PerfStat.env_blend[3], 2u);
  EXPECT_EQ(TKV_PerfStat.env_blend[31], 1u);
  EXPECT_EQ(panic_text([] { TKV_PerfCountEnvelopeBlending(32); }), "TKV_PerfCountEnvelopeBlending: n < 32");
  EXPECT_EQ(panic_text([] { TKV_PerfCountEnvelopeBlending(-1); }),
            "index out of range: the index is -1 but the length is 32");
  std::uint32_t total = 0;
  for (std::uint32_t v : TKV_PerfStat.env_blend) total += v;
  EXPECT_EQ(total, 4u);
}

}  // namespace
