#include "quorl_world/src/tu/mplib.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "quorl_core/src/gstatic.hpp"
#include "quorl_core/src/panic.hpp"
#include "quorl_runtime/src/tu/lbext.hpp"

QUORL_GBSS mpLibState mpLib;

namespace {

constexpr float kFltMax = 3.4028235e38f;
constexpr std::int32_t kPruneSkipKind = 17;

// Game data: the load links and flags its lines in place like any map's.
QUORL_GDATA Vec2 default_verts[2] = {{-1.0f, -400.0f}, {1.0f, -400.0f}};
QUORL_GDATA MapLine default_lines[1] = {{0, 1, -1, -1, -1, -1, 1, 0}};
QUORL_GDATA MapJoint default_joints[1] = {
    {{{0, 1}, {0, 0}, {0, 0}, {0, 0}, {0, 0}}, -9.0f, -408.0f, 9.0f, -392.0f, 0, 2}};

template <class T>
T* alloc_table(std::int32_t count) {
  auto* p = static_cast<T*>(mplib::TKV_MemAlloc(static_cast<std::int32_t>(sizeof(T)) * count));
  if (p == nullptr) quorl::panic("mpLibLoad: assertion failed");
  // Entries the data does not fill stay out of every test.
  std::memset(static_cast<void*>(p), 0, sizeof(T) * static_cast<std::size_t>(count));
  return p;
}

}  // namespace

QUORL_GDATA MapCollData mpLib_DefaultMap{
    default_verts, 2, default_lines, 1, {{0, 1}, {0, 0}, {0, 0}, {0, 0}, {0, 0}}, default_joints, 1, 0};

void mpLib_CheckLine(std::int32_t line, std::int32_t source_line, const char* name) {
  if (line != -1 && line < mpLib.coll_data->line_count) return;
  std::string text = fmt::format("src/quorl/mp/mplib.c:{}:not found lineID={}\n", source_line, line);
  os_report_write(text.data(), static_cast<std::uint32_t>(text.size()));
  quorl::panic(fmt::format("{}: assertion failed", name));
}

void mpPruneEmptyLines() {
  MapCollData* data = mpLib.coll_data;
  MapLine* lines = data->lines;
  for (std::int32_t j = 0; j < data->line_count; ++j) {
    MapLine& l = lines[j];
    const Vec2& a = data->verts[l.v0_idx];
    const Vec2& b = data->verts[l.v1_idx];
    if (!(a.x == b.x && a.y == b.y)) continue;
    for (std::int32_t k = 0; k < data->line_count; ++k) {
      MapLine& m = lines[k];
      if (m.prev_id0 == j) m.prev_id0 = l.prev_id0;
      if (m.next_id0 == j) m.next_id0 = l.next_id0;
      if (m.prev_id1 == j) m.prev_id1 = l.prev_id0;
      if (m.next_id1 == j) m.next_id1 = l.next_id0;
    }
    l.hi_flags |= MPLINE_EMPTY;
    l.prev_id0 = l.next_id0 = l.prev_id1 = l.next_id1 = -1;
  }
}

void mpLibLoad(MapCollData* data) {
  MapCollData* d = data != nullptr ? data : &mpLib_DefaultMap;
  // Tables hold at least every entry of the data (the game's stages stay
  // within the fixed sizes; other data must not write past them).
  std::int32_t vtx_cap = std::max(MPLIB_VTX_MAX, d->vert_count);
  std::int32_t line_cap = std::max(MPLIB_LINE_MAX, d->line_count);
  mpLib.vtx_table = alloc_table<CollVtx>(vtx_cap);
  mpLib.line_table = alloc_table<CollLine>(line_cap);
  std::int32_t joint_cap = std::max({ScriptGame_StageJointCapacity(), d->joint_count, 1});
  mpLib.joint_table = alloc_table<CollJoint>(joint_cap);
  mpLib.vtx_capacity = vtx_cap;
  mpLib.line_capacity = line_cap;
  mpLib.joint_capacity = joint_cap;
  mplib::grDynamicAttr_Init();
  float scale = mplib::Ground_GetGroundParamX0();
  mpLib.bounds = {-kFltMax, kFltMax, kFltMax, -kFltMax};

  mpLib.joint_list_head = mpLib.joint_list_tail = nullptr;
  std::int32_t i = 0;
  do {
    CollJoint& j = mpLib.joint_table[i];
    MapJoint& mj = d->joints[i];
    j.inner = &mj;
    j.flags = MPJOINT_ACTIVE;
    j.bounding_min = {mj.left_bound * scale, mj.bottom_bound * scale};
    j.bounding_max = {mj.right_bound * scale, mj.top_bound * scale};
    j.jobj = nullptr;
    j.cb_0 = j.cb_1 = nullptr;
    j.cb_data_0 = j.cb_data_1 = nullptr;
    j.xE |= MPJOINT_CHANGED;
    j.next = nullptr;
    if (mpLib.joint_list_head == nullptr) {
      mpLib.joint_list_head = &j;
    } else {
      mpLib.joint_list_tail->next = &j;
    }
    mpLib.joint_list_tail = &j;
  } while (++i < d->joint_count);

  mpLib.coll_data = d;
  if (stage_info_grkind() != kPruneSkipKind) mpPruneEmptyLines();
  for (const MapLineRange& r : d->ranges) {
    for (std::int32_t l = r.start; l < r.start + r.count; ++l) {
      mpLib.line_table[l].flags = d->lines[l].hi_flags | MPLINE_ENABLED;
      mpLib.line_table[l].inner = &d->lines[l];
    }
  }
  for (std::int32_t k = 0; k < d->vert_count; ++k) {
    CollVtx& v = mpLib.vtx_table[k];
    v.base_pos = d->verts[k];
    v.pos = {d->verts[k].x * scale, d->verts[k].y * scale};
    v.prev_pos = v.pos;
    mpLib.bounds.top = std::max(mpLib.bounds.top, v.pos.y);
    mpLib.bounds.bottom = std::min(mpLib.bounds.bottom, v.pos.y);
    mpLib.bounds.left = std::min(mpLib.bounds.left, v.pos.x);
    mpLib.bounds.right = std::max(mpLib.bounds.right, v.pos.x);
  }
  mpLib.coll_data = d;
  mpIsland_Build();
  for (CollJoint* j = mpLib.joint_list_head; j != nullptr; j = j->next) j->flags &= ~MPJOINT_EXCLUDED;
  mpLib.check_depth = 0;
}
