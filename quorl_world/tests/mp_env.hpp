#pragma once
// The collision map's test environment: a heap for the tables, the boot
// answers of the scripted-content hooks, the stage kind and scale, recorded
// island and floor-attribute calls, captured reports; and maps written with
// the fixture builder, decoded and loaded.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "quorl_core/src/decode/records.hpp"
#include "quorl_runtime/src/imports.hpp"
#include "quorl_world/src/tu/mplib.hpp"
#include "tests/fixtures/coll_writer.hpp"
#include "tests/fixtures/record_image.hpp"
#include "tests/fixtures/record_writer.hpp"
#include "tests/support/panic_text.hpp"

namespace mptest {

namespace fx = quorl::fixtures;

// A map written as the stage archive holds it and decoded to its native copy.
struct DecodedMap {
  fx::RecordImage image;
  std::unique_ptr<quorl::tcdecode::Finished> done;
  MapCollData* data = nullptr;
};

inline std::unique_ptr<DecodedMap> decode_map(const fx::CollMapLayout& layout) {
  auto out = std::make_unique<DecodedMap>();
  fx::ArchiveBuilder b;
  fx::RecordWriter w(b, fx::record_layouts());
  std::uint32_t at = fx::write_coll_data(w, layout);
  out->image = fx::record_image(b);
  quorl::tcdecode::Decoder d(out->image.data, out->image.relocs);
  d.set_root_starts({at});
  out->data = quorl::tcdecode::cached_record<MapCollData>(d, at);
  out->done = std::make_unique<quorl::tcdecode::Finished>(quorl::tcdecode::finish(std::move(d)));
  return out;
}

struct Env {
  static Env*& current() {
    static Env* e = nullptr;
    return e;
  }
  std::vector<std::unique_ptr<std::uint8_t[]>> blocks;
  std::vector<std::string> events;
  std::string reports;
  std::int32_t grkind = 1;
  float scale = 1.0f;
  std::int32_t capacity = 256;
  bool fail_alloc = false;
  std::vector<std::unique_ptr<DecodedMap>> maps;

  Env() {
    current() = this;
    mplib::TKV_MemAlloc.fn = [](std::int32_t size) -> void* {
      if (current()->fail_alloc) return nullptr;
      auto& b = current()->blocks.emplace_back(new std::uint8_t[static_cast<std::size_t>(size)]);
      std::fill_n(b.get(), size, std::uint8_t{0xA5});  // heap memory is not cleared
      return b.get();
    };
    ScriptGame_StageJointCapacity.fn = [] { return current()->capacity; };
    ScriptGame_StageJointActive.fn = [](std::int32_t) { return 1; };
    ScriptGame_StageLineActive.fn = [](std::int32_t) { return 1; };
    ScriptGame_StageJoint.fn = [](std::int32_t) { return 0; };
    ScriptGame_StageSlotJointUpdate.fn = [](std::int32_t) { return 0; };
    stage_info_grkind.fn = [] { return current()->grkind; };
    mplib::Ground_GetGroundParamX0.fn = [] { return current()->scale; };
    mplib::grDynamicAttr_Init.fn = [] { current()->events.push_back("attr init"); };
    mplib::grDynamicAttr_Update.fn = [] { current()->events.push_back("attr update"); };
    mpIsland_Build.fn = [] { current()->events.push_back("islands build"); };
    mpIsland_UpdateJoint.fn = [](std::int32_t j, std::int32_t v, std::int32_t n, bool on) {
      current()->events.push_back("islands joint " + std::to_string(j) + " " + std::to_string(v) + " " +
                                  std::to_string(n) + (on ? " on" : " off"));
    };
    mpIsland_DropScriptJoints.fn = [](const std::uint8_t*, std::int32_t n) {
      current()->events.push_back("islands drop " + std::to_string(n));
    };
    quorl_runtime::report::os_report_output.fn = [](const char* text, std::uint32_t length) {
      current()->reports.append(text, length);
    };
    mpLib = {};
  }
  ~Env() {
    mplib::TKV_MemAlloc.fn = nullptr;
    ScriptGame_StageJointCapacity.fn = nullptr;
    ScriptGame_StageJointActive.fn = nullptr;
    ScriptGame_StageLineActive.fn = nullptr;
    ScriptGame_StageJoint.fn = nullptr;
    ScriptGame_StageSlotJointUpdate.fn = nullptr;
    stage_info_grkind.fn = nullptr;
    mplib::Ground_GetGroundParamX0.fn = nullptr;
    mplib::grDynamicAttr_Init.fn = nullptr;
    mplib::grDynamicAttr_Update.fn = nullptr;
    mpIsland_Build.fn = nullptr;
    mpIsland_UpdateJoint.fn = nullptr;
    mpIsland_DropScriptJoints.fn = nullptr;
    quorl_runtime::report::os_report_output.fn = nullptr;
    mpLib = {};
    current() = nullptr;
  }
  Env(const Env&) = delete;
  Env& operator=(const Env&) = delete;

  // Decodes the map and loads it; answers the native data.
  MapCollData* load(const fx::CollMapLayout& layout) {
    maps.push_back(decode_map(layout));
    mpLibLoad(maps.back()->data);
    return maps.back()->data;
  }
};

}  // namespace mptest

namespace mptest {

struct LineDef {
  std::uint16_t kind;
  float ax, ay, bx, by;
  std::uint16_t lo_flags = 0;
};

// Separate lines (no links) in one joint's dynamic range, whose box covers
// them all: every test scans them by their kinds.
inline quorl::fixtures::CollMapLayout lines_map(const std::vector<LineDef>& lines) {
  quorl::fixtures::CollMapLayout m;
  for (const LineDef& l : lines) {
    auto v = static_cast<std::uint16_t>(m.verts.size());
    m.verts.push_back({l.ax, l.ay});
    m.verts.push_back({l.bx, l.by});
    m.lines.push_back({v, static_cast<std::uint16_t>(v + 1), -1, -1, -1, -1, l.kind, l.lo_flags});
  }
  auto n = static_cast<std::int16_t>(lines.size());
  m.ranges = {{{0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, n}}};
  m.joints = {{m.ranges, -1000, -1000, 1000, 1000, 0, static_cast<std::int16_t>(m.verts.size())}};
  return m;
}

}  // namespace mptest
