#pragma once
// Performance counters: the CPU, drawing and total time of a frame in
// 60 Hz frames from a start mark, and envelope-blending counts.
#include <cstdint>

struct _TKV_PerfStat {
  float cpu_time;
  float draw_time;
  float total_time;
  std::uint32_t nb_mtx_load;
  std::uint32_t env_blend[32];
};

extern _TKV_PerfStat TKV_PerfStat;
extern std::int64_t TKV_PerfStartMark;

void TKV_PerfSetStartTime();
void TKV_PerfSetCPUTime();
void TKV_PerfSetDrawTime();
void TKV_PerfSetTotalTime();
void TKV_PerfCountEnvelopeBlending(std::int32_t n);
