// Collision islands: the build at load, the per-joint refresh and rebuild,
// and the queries.
#include "quorl_world/src/tu/mpisland.hpp"

#include <cstring>

#include "quorl_core/src/gstatic.hpp"
#include "quorl_core/src/panic.hpp"

QUORL_GBSS mpIsland_80458E88_t mpIsland_80458E88;

namespace {

QUORL_GBSS std::uint8_t visited[MPLIB_LINE_MAX];

mpIsland_80458E88_t& state() { return mpIsland_80458E88; }

std::uint32_t line_flags(std::int32_t l) { return mpLib.line_table[l].flags; }
bool in_play(std::int32_t l) { return (line_flags(l) & (MPLINE_ENABLED | MPLINE_HIDDEN)) == MPLINE_ENABLED; }
const MapLine& data(std::int32_t l) { return *mpLib.line_table[l].inner; }
Vec3 vtx_pos(std::int32_t v) { return {mpLib.vtx_table[v].pos.x, mpLib.vtx_table[v].pos.y, 0.0f}; }

void check_index(std::int32_t l) {
  if (l < 0 || l >= MPLIB_LINE_MAX) quorl::panic("mpIsland: line index out of range");
}

void mark(std::int32_t l) {
  check_index(l);
  visited[l] = 1;
}

mpIsland* take_record(mpIsland** free_list) {
  if (free_list != nullptr && *free_list != nullptr) {
    mpIsland* r = *free_list;
    *free_list = r->next;
    return r;
  }
  auto* r = static_cast<mpIsland*>(mpisland::TKV_MemAlloc(static_cast<std::int32_t>(sizeof(mpIsland))));
  if (r == nullptr) quorl::panic("mpIsland_AssertSeg: assertion failed");
  return r;
}

void fill(mpIsland* is, std::int32_t first, std::int32_t last, bool floor, std::int32_t flags, std::int32_t joint) {
  is->next = nullptr;
  is->vtx0 = floor ? data(first).v0_idx : data(first).v1_idx;
  is->vtx1 = floor ? data(last).v1_idx : data(last).v0_idx;
  is->pos0 = vtx_pos(is->vtx0);
  is->pos1 = vtx_pos(is->vtx1);
  is->flags = flags;
  is->line0 = static_cast<std::int16_t>(first);
  is->line1 = static_cast<std::int16_t>(last);
  is->joint_id = static_cast<std::int16_t>(joint);
}

// The static islands of one range: runs along the next links (floors) or
// the previous links (ceilings).
void build_range(const MapLineRange& r, bool floor, mpIsland** head, mpIsland** tail) {
  std::uint32_t kind = floor ? MPLINE_FLOOR : MPLINE_CEILING;
  std::int32_t limit = mpLib.coll_data->line_count;
  for (std::int32_t l = r.start; l < r.start + r.count; ++l) {
    check_index(l);
    if (visited[l] != 0) continue;
    mark(l);
    bool off = !in_play(l);
    std::int32_t last = l;
    for (std::int32_t steps = 0; steps < limit; ++steps) {
      std::int32_t n = floor ? mpisland::mpLineGetNext(last) : mpisland::mpLineGetPrev(last);
      if (n == -1 || n == l || (line_flags(n) & kind) == 0) break;
      mark(n);
      off = off || !in_play(n);
      last = n;
    }
    mpIsland* is = take_record(nullptr);
    fill(is, l, last, floor, off ? MPISLAND_SET_ASIDE : 0, mpisland::mpJointFromLine(l));
    if (*head == nullptr) {
      *head = is;
    } else {
      (*tail)->next = is;
    }
    *tail = is;
  }
}

mpIsland* last_of(mpIsland* list) {
  while (list != nullptr && list->next != nullptr) list = list->next;
  return list;
}

void append(mpIsland** list, mpIsland* more) {
  if (*list == nullptr) {
    *list = more;
  } else {
    last_of(*list)->next = more;
  }
}

// Moves the joint's islands from one list to the end of another, setting or
// clearing the set-aside flag.
void move_joint(mpIsland** from, mpIsland** to, std::int32_t joint, bool set_aside) {
  mpIsland** link = from;
  while (*link != nullptr) {
    mpIsland* is = *link;
    if (is->joint_id != joint) {
      link = &is->next;
      continue;
    }
    *link = is->next;
    is->next = nullptr;
    if (set_aside) {
      is->flags |= MPISLAND_SET_ASIDE;
    } else {
      is->flags &= ~MPISLAND_SET_ASIDE;
    }
    append(to, is);
  }
}

// The in-play lists without their dynamic islands.
void cut_dynamic() {
  auto& s = state();
  if (s.non_dynamic_floors_tail != nullptr) {
    s.non_dynamic_floors_tail->next = nullptr;
  } else {
    s.floors = nullptr;
  }
  if (s.non_dynamic_ceilings_tail != nullptr) {
    s.non_dynamic_ceilings_tail->next = nullptr;
  } else {
    s.ceilings = nullptr;
  }
}

void join_dynamic() {
  auto& s = state();
  s.non_dynamic_floors_tail = last_of(s.floors);
  s.non_dynamic_ceilings_tail = last_of(s.ceilings);
  append(&s.floors, s.dynamic_floors);
  append(&s.ceilings, s.dynamic_ceilings);
}

bool joint_in_play(std::int32_t j) {
  std::uint32_t f = mpLib.joint_table[j].flags;
  return (f & (MPJOINT_ACTIVE | MPJOINT_HIDDEN | MPJOINT_NO_ISLANDS)) == MPJOINT_ACTIVE;
}

}  // namespace

void mpisland::mpIsland_Build() {
  auto& s = state();
  s = {};
  std::memset(visited, 0, sizeof visited);
  const MapCollData* d = mpLib.coll_data;
  build_range(d->ranges[MPRANGE_FLOOR], true, &s.floors, &s.non_dynamic_floors_tail);
  build_range(d->ranges[MPRANGE_CEILING], false, &s.ceilings, &s.non_dynamic_ceilings_tail);
}

void mpIsland_8005B004(mpIsland** list, mpIsland** free_list, std::int32_t joint, std::uint32_t kind, bool enabled) {
  QUORL_OVERRIDE(mpIsland_8005B004, list, free_list, joint, kind, enabled);
  // The joint's old islands go to the free list.
  mpIsland** link = list;
  while (*link != nullptr) {
    mpIsland* is = *link;
    if (is->joint_id != joint) {
      link = &is->next;
      continue;
    }
    *link = is->next;
    is->next = *free_list;
    *free_list = is;
  }
  const MapLineRange& r = mpLib.joint_table[joint].inner->ranges[MPRANGE_DYNAMIC];
  for (std::int32_t l = r.start; l < r.start + r.count; ++l) {
    check_index(l);
    visited[l] = 0;
  }
  std::uint32_t want = kind | 0x10;
  std::int32_t limit = mpLib.coll_data->line_count;
  auto same = [want](std::int32_t l) { return l != -1 && (line_flags(l) & 0x1F) == want; };
  for (std::int32_t l = r.start; l < r.start + r.count; ++l) {
    if (visited[l] != 0 || !same(l)) continue;
    mark(l);
    std::int32_t first = l;
    bool closed = false;
    for (std::int32_t steps = 0; steps < limit; ++steps) {
      std::int32_t p = mpisland::mpLineGetPrev(first);
      if (p == l) {
        closed = true;
        break;
      }
      if (!same(p)) break;
      mark(p);
      first = p;
    }
    std::int32_t last = l;
    if (closed) {
      // A ring: it begins at the line whose first vertex lies furthest left;
      // the scan's start line stays its last.
      first = l;
      float best = mpLib.vtx_table[data(l).v0_idx].pos.x;
      for (std::int32_t c = mpisland::mpLineGetPrev(l), steps = 0; c != l && c != -1 && steps < limit;
           c = mpisland::mpLineGetPrev(c), ++steps) {
        float x = mpLib.vtx_table[data(c).v0_idx].pos.x;
        if (x < best) {
          best = x;
          first = c;
        }
      }
    } else {
      for (std::int32_t steps = 0; steps < limit; ++steps) {
        std::int32_t n = mpisland::mpLineGetNext(last);
        if (n == l) quorl::panic("mpIsland_8005B004: assertion failed");
        if (!same(n)) break;
        mark(n);
        last = n;
      }
    }
    mpIsland* is = take_record(free_list);
    fill(is, first, last, kind == MPLINE_FLOOR, enabled ? 0 : MPISLAND_SET_ASIDE, joint);
    is->next = *list;
    *list = is;
  }
}

void mpisland::mpIsland_UpdateJoint(std::int32_t joint, std::int32_t first_vertex, std::int32_t vertex_count,
                                    bool enabled) {
  auto& s = state();
  cut_dynamic();
  auto in_range = [&](std::uint16_t v) { return v >= first_vertex && v < first_vertex + vertex_count; };
  for (mpIsland* list : {s.floors, s.ceilings, s.b1_floors, s.b1_ceilings}) {
    for (mpIsland* is = list; is != nullptr; is = is->next) {
      if (in_range(is->vtx0)) is->pos0 = vtx_pos(is->vtx0);
      if (in_range(is->vtx1)) is->pos1 = vtx_pos(is->vtx1);
    }
  }
  if (enabled) {
    move_joint(&s.b1_floors, &s.floors, joint, false);
    move_joint(&s.b1_ceilings, &s.ceilings, joint, false);
  } else {
    move_joint(&s.floors, &s.b1_floors, joint, true);
    move_joint(&s.ceilings, &s.b1_ceilings, joint, true);
  }
  mpIsland_8005B004(&s.dynamic_floors, &s.free_list, joint, MPLINE_FLOOR, enabled);
  mpIsland_8005B004(&s.dynamic_ceilings, &s.free_list, joint, MPLINE_CEILING, enabled);
  join_dynamic();
}

void mpIsland_RebuildJoints(const std::uint8_t* mask, std::int32_t length) {
  QUORL_OVERRIDE(mpIsland_RebuildJoints, mask, length);
  auto& s = state();
  cut_dynamic();
  std::int32_t n = length < MPLIB_SCRIPT_JOINTS ? length : MPLIB_SCRIPT_JOINTS;
  for (std::int32_t j = 0; j < n; ++j) {
    if (mask[j] == 0) continue;
    mpIsland_8005B004(&s.dynamic_floors, &s.free_list, j, MPLINE_FLOOR, joint_in_play(j));
    mpIsland_8005B004(&s.dynamic_ceilings, &s.free_list, j, MPLINE_CEILING, joint_in_play(j));
  }
  join_dynamic();
}

mpIsland* mpIsland_8005AB54(std::int32_t line) {
  QUORL_OVERRIDE(mpIsland_8005AB54, line);
  if (!mpisland::mpLib_80054ED8(line)) return nullptr;
  std::int32_t limit = mpLib.coll_data->line_count;
  for (mpIsland* is = state().floors; is != nullptr; is = is->next) {
    std::int32_t l = is->line0;
    for (std::int32_t steps = 0; steps <= limit && l != -1; ++steps) {
      if (l == line) return is;
      if (l == is->line1 || (line_flags(l) & MPLINE_FLOOR) == 0) break;
      l = mpisland::mpLineGetNext(l);
      if (l != -1 && (line_flags(l) & MPLINE_FLOOR) == 0) break;
    }
  }
  return nullptr;
}

mpIsland* mpIsland_8005AC14(const Vec3* point, float depth) {
  QUORL_OVERRIDE(mpIsland_8005AC14, point, depth);
  std::int32_t line = -1;
  if (mpisland::mpCheckFloor(point->x, point->y, point->x, point->y + depth, 0.0f, nullptr, &line, nullptr, nullptr, -1,
                             -1, -1, nullptr, nullptr) == 0) {
    return nullptr;
  }
  return mpIsland_8005AB54(line);
}

void mpIsland_8005ACE8(const mpIsland* island, Vec3* first, Vec3* other) {
  QUORL_OVERRIDE(mpIsland_8005ACE8, island, first, other);
  if (first != nullptr) *first = island->pos0;
  if (other != nullptr) *other = island->pos1;
  if (first == nullptr || other == nullptr || island->joint_id < 0) return;
  const MapJoint* mj = mpLib.joint_table[island->joint_id].inner;
  for (int r : {MPRANGE_FLOOR, MPRANGE_DYNAMIC}) {
    for (std::int32_t l = mj->ranges[r].start; l < mj->ranges[r].start + mj->ranges[r].count; ++l) {
      if ((line_flags(l) & MPLINE_FLOOR) == 0) continue;
      if (data(l).v0_idx == island->vtx0) mpisland::mpFloorGetLeft(l, first);
      if (data(l).v1_idx == island->vtx1) mpisland::mpFloorGetRight(l, other);
    }
  }
}

void mpIsland_FreeAll() {
  QUORL_OVERRIDE(mpIsland_FreeAll);
  auto& s = state();
  cut_dynamic();
  append(&s.free_list, s.dynamic_floors);
  append(&s.free_list, s.dynamic_ceilings);
  for (mpIsland* list : {s.floors, s.ceilings, s.free_list, s.b1_floors, s.b1_ceilings}) {
    while (list != nullptr) {
      mpIsland* next = list->next;
      mpisland::TKV_Free(list);
      list = next;
    }
  }
  s = {};
}
