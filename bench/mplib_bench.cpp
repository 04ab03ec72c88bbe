// ns per mpCheckFloor on a stage-like map (a main floor, three platforms,
// walls and a ceiling in one joint, and a moving platform joint), beside a
// plain float segment-against-floors loop over the same lines.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "bench/mp_bench_map.hpp"

namespace {

using mpbench::loaded;

// Falls through the platforms onto the main floor, at several x.
constexpr float kXs[] = {-35.0f, -5.0f, 0.5f, 25.0f, 45.0f};

void BM_mpCheckFloor(benchmark::State& state) {
  loaded();
  std::size_t i = 0;
  for (auto _ : state) {
    float x = kXs[i++ % 5];
    Vec3 pos;
    std::int32_t line;
    std::uint32_t flags;
    Vec3 normal;
    benchmark::DoNotOptimize(
        mpCheckFloor(x, 32.0f, x, -2.0f, 0.0f, &pos, &line, &flags, &normal, -1, -1, -1, nullptr, nullptr));
    benchmark::DoNotOptimize(pos);
  }
}
BENCHMARK(BM_mpCheckFloor);

// Reference: the same floors as plain float segments, nearest crossing.
void BM_PlainFloorLoop(benchmark::State& state) {
  loaded();
  struct Seg {
    float ax, ay, bx, by;
  };
  std::vector<Seg> segs;
  const MapCollData* d = mpLib.coll_data;
  for (std::int32_t l = 0; l < d->line_count; ++l) {
    if ((mpLib.line_table[l].flags & 1) == 0) continue;
    const Vec2& a = d->verts[d->lines[l].v0_idx];
    const Vec2& b = d->verts[d->lines[l].v1_idx];
    segs.push_back({a.x, a.y, b.x, b.y});
  }
  std::size_t i = 0;
  for (auto _ : state) {
    float x0 = kXs[i++ % 5], y0 = 32.0f, x1 = x0, y1 = -2.0f;
    float best = 3.4e38f;
    float hy = 0;
    for (const Seg& s : segs) {
      float dx = s.bx - s.ax, dy = s.by - s.ay;
      float den = (x1 - x0) * dy - dx * (y1 - y0);
      if (den == 0.0f) continue;
      float t = ((x1 - x0) * (y0 - s.ay) - (y1 - y0) * (x0 - s.ax)) / den;
      float u = (dx * (y0 - s.ay) - dy * (x0 - s.ax)) / den;
      if (t < 0 || t > 1 || u < 0 || u > 1) continue;
      float y = s.ay + t * dy;
      float d2 = (y - y0) * (y - y0);
      if (d2 < best) best = d2, hy = y;
    }
    benchmark::DoNotOptimize(hy);
  }
}
BENCHMARK(BM_PlainFloorLoop);

}  // namespace
