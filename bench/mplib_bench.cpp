// ns per mpCheckFloor on a stage-like map (a main floor, three platforms,
// walls and a ceiling in one joint, and a moving platform joint), beside a
// plain float segment-against-floors loop over the same lines.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "quorl_core/src/decode/records.hpp"
#include "quorl_world/src/tu/mplib.hpp"
#include "tests/fixtures/coll_writer.hpp"
#include "tests/fixtures/record_image.hpp"

namespace {

namespace fx = quorl::fixtures;

fx::CollMapSpec bench_map() {
  fx::CollMapSpec m = fx::flat_room_map();
  auto add_floor = [&](float x0, float x1, float y) {
    auto v = static_cast<std::uint16_t>(m.verts.size());
    m.verts.push_back({x0, y});
    m.verts.push_back({x1, y});
    m.lines.push_back({v, static_cast<std::uint16_t>(v + 1), -1, -1, -1, -1, 1, 0x100});
  };
  add_floor(-40, -20, 15);
  add_floor(20, 40, 15);
  add_floor(-10, 10, 30);
  m.ranges[4] = {4, 3};
  m.joints[0].ranges = m.ranges;
  m.joints[0].vtx_count = static_cast<std::int16_t>(m.verts.size());
  return m;
}

struct Loaded {
  fx::RecordImage image;
  std::unique_ptr<quorl::tcdecode::Finished> done;
  std::vector<std::unique_ptr<std::uint8_t[]>> blocks;
};

Loaded& loaded() {
  static Loaded* l = [] {
    auto* out = new Loaded;
    static Loaded* self = out;
    mplib::TKV_MemAlloc.fn = [](std::int32_t size) -> void* {
      return self->blocks.emplace_back(new std::uint8_t[static_cast<std::size_t>(size)]).get();
    };
    ScriptGame_StageJointCapacity.fn = [] { return 256; };
    ScriptGame_StageJointActive.fn = [](std::int32_t) { return 1; };
    ScriptGame_StageLineActive.fn = [](std::int32_t) { return 1; };
    stage_info_grkind.fn = [] { return 1; };
    mplib::Ground_GetGroundParamX0.fn = [] { return 1.0f; };
    mplib::grDynamicAttr_Init.fn = [] {};
    mpIsland_Build.fn = [] {};
    fx::ArchiveBuilder b;
    fx::RecordWriter w(b, fx::record_layouts());
    std::uint32_t at = fx::write_coll_data(w, bench_map());
    out->image = fx::record_image(b);
    quorl::tcdecode::Decoder d(out->image.data, out->image.relocs);
    d.set_root_starts({at});
    MapCollData* data = quorl::tcdecode::cached_record<MapCollData>(d, at);
    out->done = std::make_unique<quorl::tcdecode::Finished>(quorl::tcdecode::finish(std::move(d)));
    mpLibLoad(data);
    return out;
  }();
  return *l;
}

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
