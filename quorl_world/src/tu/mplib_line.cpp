// Line accessors, line speed, chain ends of floors and the surface table.
#include <fmt/format.h>

#include <cmath>
#include <string>

#include "quorl_core/src/console_math.hpp"
#include "quorl_core/src/fmath.hpp"
#include "quorl_core/src/gstatic.hpp"
#include "quorl_core/src/panic.hpp"
#include "quorl_runtime/src/tu/lbext.hpp"
#include "quorl_world/src/tu/mplib.hpp"

using namespace mplib;
using quorl::fmath::fused;

float mplib::dist2(const Vec2& a, const Vec2& b) {
  float dx = a.x - b.x;
  float dy = a.y - b.y;
  return fused(dy, dy, dx * dx);
}

bool mplib::joined_next(std::int32_t from, std::int32_t link) {
  return link != -1 && usable(link) && ScriptGame_StageLineActive(link) != 0 && dist2(v1(from), v0(link)) < 4.0f;
}

bool mplib::joined_prev(std::int32_t from, std::int32_t link) {
  return link != -1 && usable(link) && ScriptGame_StageLineActive(link) != 0 && dist2(v0(from), v1(link)) < 4.0f;
}

std::uint32_t mpLineGetKind(std::int32_t l) {
  mpLib_CheckLine(l, 4573, "mpLineGetKind");
  return line(l).flags & MPLINE_KIND_MASK;
}

std::uint16_t mpLineGetFlags(std::int32_t l) {
  mpLib_CheckLine(l, 4583, "mpLineGetFlags");
  return data_line(l).lo_flags;
}

void mpLib_80054D68(std::int32_t l, std::uint32_t type) {
  mpLib_CheckLine(l, 4595, "mpLib_80054D68");
  MapLine& m = data_line(l);
  m.lo_flags = static_cast<std::uint16_t>(((m.lo_flags >> 8) << 8) | type);
}

void mpLineGetV0Pos(std::int32_t l, Vec3* out) {
  mpLib_CheckLine(l, 4555, "mpLineGetV0Pos");
  *out = {v0(l).x, v0(l).y, 0.0f};
}

void mpLineGetV1Pos(std::int32_t l, Vec3* out) {
  mpLib_CheckLine(l, 4540, "mpLineGetV1Pos");
  *out = {v1(l).x, v1(l).y, 0.0f};
}

Vec3* mpLineGetNormal(std::int32_t l, Vec3* out) {
  mpLib_CheckLine(l, 4609, "mpLineGetNormal");
  Vec3 n{-(v1(l).y - v0(l).y), v1(l).x - v0(l).x, 0.0f};
  mplib::PSVECNormalize(&n, out);
  return out;
}

bool mpLib_80054ED8(std::int32_t l) {
  if (ScriptGame_StageLineActive(l) == 0) return false;
  if (l == -1) return false;
  mpLib_CheckLine(l, 4636, "mpLib_80054ED8");
  return usable(l);
}

std::int32_t mpJointFromLine(std::int32_t l) {
  if (l == -1) return -1;
  mpLib_CheckLine(l, 5459, "mpJointFromLine");
  std::int32_t v = data_line(l).v0_idx;
  for (std::int32_t i = 0; i < joint_count(); ++i) {
    const MapJoint* mj = joint(i).inner;
    if (mj->vtx_start <= v && v < mj->vtx_start + mj->vtx_count) return i;
  }
  return -1;
}

bool mpGetSpeed(std::int32_t l, const Vec3* p, Vec3* out) {
  if (!mpLib_80054ED8(l)) return false;
  const CollVtx& a = vtx(data_line(l).v0_idx);
  const CollVtx& b = vtx(data_line(l).v1_idx);
  float dx = b.prev_pos.x - a.prev_pos.x;
  float dy = b.prev_pos.y - a.prev_pos.y;
  double len2 = std::fma(double(dy), double(dy), double(dx) * double(dx));
  float m0x = a.pos.x - a.prev_pos.x;
  float m0y = a.pos.y - a.prev_pos.y;
  float cx;
  float cy;
  if (len2 > 1e-4) {
    double num = std::fma(double(dy), double(p->y - a.prev_pos.y), double(dx) * double(p->x - a.prev_pos.x));
    double t = num / len2;
    if (t < 0.0) t = 0.0;
    if (t > 1.0) t = 1.0;
    double u = 1.0 - t;
    float m1x = b.pos.x - b.prev_pos.x;
    float m1y = b.pos.y - b.prev_pos.y;
    cx = float(std::fma(t, double(m1x), std::fma(u, double(m0x), double(p->x))));
    cy = float(std::fma(t, double(m1y), std::fma(u, double(m0y), double(p->y))));
  } else {
    cx = (m0x + p->x) + (b.pos.x - a.prev_pos.x);
    cy = (m0y + p->y) + (b.pos.y - a.prev_pos.y);
  }
  *out = {cx - p->x, cy - p->y, 0.0f};
  if (db_debug_level() > 2 && (std::fabs(out->x) > 10000.0f || std::fabs(out->y) > 10000.0f)) {
    std::string text = fmt::format("src/quorl/mp/mplib.c:5333: Error: mpGetSpeed() x={:f} y={:f}\n", out->x, out->y);
    os_report_write(text.data(), static_cast<std::uint32_t>(text.size()));
    quorl::panic("mpGetSpeed: assertion failed");
  }
  return true;
}

mpLineEnds mpLineGetExtendedEnds(std::int32_t l) {
  Vec2 s = v0(l);
  Vec2 e = v1(l);
  float len = quorl::fmath::console_sqrtf(dist2(s, e));
  if (ScriptGame_StageLineActive(l) == 0) return {s.x, s.y, e.x, e.y};
  const MapLine& m = data_line(l);
  if ((joined_prev(l, m.prev_id1) || m.prev_id0 != -1) && len > 0.001f) {
    s = {s.x + (s.x - e.x) / len, s.y + (s.y - e.y) / len};
  }
  if ((joined_next(l, m.next_id1) || m.next_id0 != -1) && len > 0.001f) {
    e = {e.x + (e.x - s.x) / len, e.y + (e.y - s.y) / len};
  }
  return {s.x, s.y, e.x, e.y};
}

void mpFloorChainGetRightPos(std::int32_t l, Vec3* out) {
  mpLib_CheckLine(l, 4428, "mpFloorChainGetRightPos");
  for (std::int32_t steps = walk_limit(); steps > 0; --steps) {
    std::int32_t n = data_line(l).next_id0;
    if (n == -1 || (line(n).flags & MPLINE_FLOOR) == 0) break;
    l = n;
  }
  mpLib_CheckLine(l, 4433, "mpFloorChainGetRightPos");
  *out = {v1(l).x, v1(l).y, 0.0f};
}

void mpFloorChainGetLeftPos(std::int32_t l, Vec3* out) {
  mpLib_CheckLine(l, 4448, "mpFloorChainGetLeftPos");
  for (std::int32_t steps = walk_limit(); steps > 0; --steps) {
    std::int32_t n = data_line(l).prev_id0;
    if (n == -1 || (line(n).flags & MPLINE_FLOOR) == 0) break;
    l = n;
  }
  mpLib_CheckLine(l, 4453, "mpFloorChainGetLeftPos");
  *out = {v0(l).x, v0(l).y, 0.0f};
}

// --- Surface table ---

namespace {

struct Group {
  std::int32_t first;  // the four ids count up from it (step 0: all equal)
  std::int32_t step;
  std::int32_t flag;
};

constexpr mpLib_SurfaceType surface(float friction, Group g1, Group g2, Group g3, std::int32_t g3_value = 0) {
  mpLib_SurfaceType t{};
  t.friction = friction;
  for (int i = 0; i < 4; ++i) {
    t.group1_ids[i] = g1.first + g1.step * i;
    t.group2_ids[i] = g2.first + g2.step * (i / 2);
    t.group3_ids[i] = g3.first + g3.step * i;
  }
  t.group1_flag = g1.flag;
  t.group2_flag = g2.flag;
  t.group3_flag = g3.flag;
  t.group1_id = t.group2_id = t.group3_id = -1;
  t.group1_value = t.group2_value = 0;
  t.group3_value = g3_value;
  return t;
}

constexpr Group kNone{-1, 0, 0};

struct Row {
  mpLib_SurfaceType t[MPLIB_SURFACE_TYPES];
};

constexpr Row common_row() {
  return {{
      surface(1.0f, kNone, kNone, kNone),
      surface(1.0f, {353, 0, 1}, kNone, {54, 1, 1}),
      surface(1.5f, {338, 0, 1}, kNone, {29, 1, 1}),
      surface(1.0f, {341, 0, 1}, kNone, {34, 1, 1}),
      surface(1.0f, {365, 0, 1}, kNone, {14, 1, 0}),
      surface(1.0f, {347, 0, 1}, {75, 1, 1}, {44, 1, 1}, 1),
      surface(1.0f, {344, 0, 1}, kNone, {39, 1, 1}),
      surface(1.0f, {362, 0, 1}, kNone, {59, 1, 1}),
      surface(1.0f, {350, 0, 0}, kNone, {49, 1, 0}),
      surface(1.0f, kNone, kNone, kNone),
      surface(1.0f, {335, 0, 1}, {526, 0, 0}, {24, 1, 1}),
      surface(1.0f, kNone, kNone, kNone),
      surface(0.1f, kNone, kNone, kNone),
      surface(0.9f, kNone, kNone, kNone),
      surface(1.0f, {332, 0, 1}, kNone, {19, 1, 1}),
      surface(0.2f, {356, 0, 1}, kNone, {54, 1, 1}),
      surface(1.0f, {368, 0, 0}, kNone, {64, 1, 0}),
      surface(0.1f, {350, 0, 1}, kNone, {49, 1, 1}),
      surface(1.0f, {359, 0, 1}, kNone, {59, 1, 1}),
      surface(1.0f, kNone, kNone, kNone),
  }};
}

constexpr mpLib_SurfaceTable make_table() {
  mpLib_SurfaceTable t{};
  Row common = common_row();
  for (auto& row : t.rows) {
    for (int i = 0; i < MPLIB_SURFACE_TYPES; ++i) row[i] = common.t[i];
  }
  auto ids = [&](int row, int type, std::int32_t g1, std::int32_t g2, std::int32_t g3) {
    t.rows[row][type].group1_id = g1;
    t.rows[row][type].group2_id = g2;
    t.rows[row][type].group3_id = g3;
  };
  ids(12, 10, 30007, 30008, 30011);
  ids(16, 10, 30026, 30009, -1);
  ids(22, 14, 30001, 30002, 30003);
  ids(32, 10, 30009, 30003, 30010);
  return t;
}

const mpLib_SurfaceType& surface_of(std::uint32_t type) {
  std::uint32_t kind = static_cast<std::uint32_t>(stage_info_grkind());
  std::uint32_t row = kind;
  if (kind >= MPLIB_SURFACE_ROWS) {
    std::int32_t answer = Qel_GrLineTypeRow(static_cast<std::int32_t>(kind));
    // A negative answer or kind is no row either.
    if (static_cast<std::uint32_t>(answer) < MPLIB_SURFACE_ROWS) {
      row = static_cast<std::uint32_t>(answer);
    } else {
      row = 0;
      if (mpLib_SurfaceRowReported != static_cast<std::int32_t>(kind)) {
        mpLib_SurfaceRowReported = static_cast<std::int32_t>(kind);
        std::string text =
            fmt::format("mpLib: stage grkind={} has no row in mpLib_803BF248[71] and qelData gave {} - using row 0\n",
                        static_cast<std::int32_t>(kind), answer);
        os_report_write(text.data(), static_cast<std::uint32_t>(text.size()));
      }
    }
  }
  std::uint32_t t = type & 0xFF;
  if (t >= MPLIB_SURFACE_TYPES) {
    quorl::panic(fmt::format("index out of bounds: the len is {} but the index is {}", MPLIB_SURFACE_TYPES, t));
  }
  return mpLib_803BF248.rows[row][t];
}

}  // namespace

const mpLib_SurfaceTable mpLib_803BF248 = make_table();
QUORL_GBSS std::int32_t mpLib_SurfaceRowReported;

float mpLib_800569EC(std::uint32_t type) { return surface_of(type).friction; }

const std::int32_t* mpLib_80056A1C(std::uint32_t type, std::int32_t* flag) {
  const mpLib_SurfaceType& s = surface_of(type);
  *flag = s.group1_flag;
  return s.group1_ids;
}

std::int32_t mpLib_80056A54(std::uint32_t type, std::int32_t* value) {
  const mpLib_SurfaceType& s = surface_of(type);
  *value = s.group1_value;
  return s.group1_id;
}

const std::int32_t* mpLib_80056A8C(std::uint32_t type, std::int32_t* flag) {
  const mpLib_SurfaceType& s = surface_of(type);
  *flag = s.group2_flag;
  return s.group2_ids;
}

std::int32_t mpLib_80056AC4(std::uint32_t type, std::int32_t* value) {
  const mpLib_SurfaceType& s = surface_of(type);
  *value = s.group2_value;
  return s.group2_id;
}

const std::int32_t* mpLib_80056AFC(std::uint32_t type, std::int32_t* flag) {
  const mpLib_SurfaceType& s = surface_of(type);
  *flag = s.group3_flag;
  return s.group3_ids;
}

std::int32_t mpLib_80056B34(std::uint32_t type, std::int32_t* value) {
  const mpLib_SurfaceType& s = surface_of(type);
  *value = s.group3_value;
  return s.group3_id;
}
