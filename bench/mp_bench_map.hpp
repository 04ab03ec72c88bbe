#pragma once
// The stage-like map the collision benchmarks share: a room (floor, walls,
// ceiling), three pass-through platforms, loaded once with the boot answers
// of the stage hooks.
#include <cstdint>
#include <memory>
#include <vector>

#include "quorl_core/src/decode/records.hpp"
#include "quorl_world/src/tu/mplib.hpp"
#include "tests/fixtures/coll_writer.hpp"
#include "tests/fixtures/record_image.hpp"

namespace mpbench {

namespace fx = quorl::fixtures;

inline fx::CollMapLayout bench_map() {
  fx::CollMapLayout m = fx::flat_room_map();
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

inline Loaded& loaded() {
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

}  // namespace mpbench
