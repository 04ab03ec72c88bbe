// µs per environment collision step on the shared stage-like map: an air
// step in open air, an air step that lands on a platform and a ground step
// along the main floor; beside a plain reference that moves the same box's
// four points against the same lines with plain float segment tests.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "bench/mp_bench_map.hpp"
#include "quorl_world/src/tu/mpcoll.hpp"

namespace {

void hooks() {
  mpbench::loaded();
  ScriptGame_StageSlotSameJoint.fn = [](std::int32_t, std::int32_t) { return -1; };
  grSurfaceZones.fn = [](std::int32_t, const Vec3*) { return 0; };
  db_debug_level.fn = [] { return 0; };
  ScriptGame_StageJoint.fn = [](std::int32_t) { return 0; };
}

// A box 10 high and 8 wide standing at the position, its box loaded.
CollData record_at(Vec3 at) {
  CollData c{};
  c.cur_pos = at;
  mpColl_80041EE4(&c);
  mpColl_SetECBSource_Fixed(&c, nullptr, 10.0f, 0.0f, 4.0f, 4.0f);
  mpColl_LoadECB(&c, 6);
  c.ecb = c.desired_ecb;
  return c;
}

constexpr float kXs[] = {-35.0f, -5.0f, 25.0f};

std::vector<CollData> moving(float y0, float y1, float dx, std::int32_t floor) {
  std::vector<CollData> out;
  for (float x : kXs) {
    CollData c = record_at({x, y0, 0});
    c.floor.index = floor;
    c.last_pos = c.cur_pos;
    c.cur_pos = {x + dx, y1, 0};
    out.push_back(c);
  }
  return out;
}

void BM_AirStep(benchmark::State& state) {
  hooks();
  const std::vector<CollData> start = moving(25.0f, 22.0f, 0.5f, -1);  // open air between the platforms
  std::size_t i = 0;
  for (auto _ : state) {
    CollData c = start[i++ % start.size()];
    benchmark::DoNotOptimize(mpColl_800471F8(&c));
    benchmark::DoNotOptimize(c.cur_pos);
  }
}
BENCHMARK(BM_AirStep)->Unit(benchmark::kMicrosecond);

void BM_AirStepLanding(benchmark::State& state) {
  hooks();
  const std::vector<CollData> start = moving(17.0f, 13.0f, 0.0f, -1);  // onto a platform at 15 (or on down)
  std::size_t i = 0;
  for (auto _ : state) {
    CollData c = start[i++ % start.size()];
    benchmark::DoNotOptimize(mpColl_800471F8(&c));
    benchmark::DoNotOptimize(c.cur_pos);
  }
}
BENCHMARK(BM_AirStepLanding)->Unit(benchmark::kMicrosecond);

void BM_GroundStep(benchmark::State& state) {
  hooks();
  const std::vector<CollData> start = moving(0.0f, 0.0f, 1.0f, 0);  // along the main floor
  std::size_t i = 0;
  for (auto _ : state) {
    CollData c = start[i++ % start.size()];
    benchmark::DoNotOptimize(mpColl_8004B108(&c));
    benchmark::DoNotOptimize(c.cur_pos);
  }
}
BENCHMARK(BM_GroundStep)->Unit(benchmark::kMicrosecond);

// Reference: the box's four points moved from the start to the end, each
// path tested against every line as a plain float segment, the nearest
// crossing kept.
void BM_PlainBoxPaths(benchmark::State& state) {
  hooks();
  struct Seg {
    float ax, ay, bx, by;
  };
  std::vector<Seg> segs;
  const MapCollData* d = mpLib.coll_data;
  for (std::int32_t l = 0; l < d->line_count; ++l) {
    const Vec2& a = d->verts[d->lines[l].v0_idx];
    const Vec2& b = d->verts[d->lines[l].v1_idx];
    segs.push_back({a.x, a.y, b.x, b.y});
  }
  const float offsets[4][2] = {{0, 10}, {0, 0}, {4, 5}, {-4, 5}};
  std::size_t i = 0;
  for (auto _ : state) {
    float x = kXs[i++ % 3];
    float best = 3.4e38f;
    for (const auto& o : offsets) {
      float x0 = x + o[0], y0 = 25.0f + o[1], x1 = x + 0.5f + o[0], y1 = 22.0f + o[1];
      for (const Seg& s : segs) {
        float dx = s.bx - s.ax, dy = s.by - s.ay;
        float den = (x1 - x0) * dy - dx * (y1 - y0);
        if (den == 0.0f) continue;
        float t = ((x1 - x0) * (y0 - s.ay) - (y1 - y0) * (x0 - s.ax)) / den;
        float u = (dx * (y0 - s.ay) - dy * (x0 - s.ax)) / den;
        if (t < 0 || t > 1 || u < 0 || u > 1) continue;
        if (u < best) best = u;
      }
    }
    benchmark::DoNotOptimize(best);
  }
}
BENCHMARK(BM_PlainBoxPaths)->Unit(benchmark::kMicrosecond);

}  // namespace
