// Collision joints: switching, hiding, islands, joint links and suspension.
#include <cmath>
#include <cstring>

#include "quorl_world/src/tu/mplib.hpp"

using namespace mplib;

namespace {

constexpr std::uint32_t kLive = MPJOINT_ACTIVE | MPJOINT_HIDDEN;

void unlink(CollJoint* j) {
  if (mpLib.joint_list_head == j) {
    if (mpLib.joint_list_tail == j) {
      mpLib.joint_list_head = mpLib.joint_list_tail = nullptr;
    } else {
      mpLib.joint_list_head = j->next;
    }
    return;
  }
  for (CollJoint* p = mpLib.joint_list_head; p != nullptr; p = p->next) {
    if (p->next != j) continue;
    p->next = j->next;
    if (mpLib.joint_list_tail == j) mpLib.joint_list_tail = p;
    return;
  }
}

void vertices_still(std::int32_t j) {
  const MapJoint* mj = joint(j).inner;
  for (std::int32_t v = mj->vtx_start; v < mj->vtx_start + mj->vtx_count; ++v) vtx(v).prev_pos = vtx(v).pos;
}

void switch_line(std::int32_t l, bool on) {
  std::int32_t j = mpJointFromLine(l);
  if (j == -1) return;
  if (on) {
    line(l).flags |= MPLINE_ENABLED;
  } else {
    line(l).flags &= ~MPLINE_ENABLED;
  }
  island_refresh(j, (joint(j).flags & MPJOINT_NO_ISLANDS) == 0);
  joint(j).xE |= MPJOINT_CHANGED;
}

std::uint32_t pack(const MapLineRange& r) {
  return (std::uint32_t(std::uint16_t(r.start)) << 16) | std::uint16_t(r.count);
}
MapLineRange unpack(std::uint32_t w) {
  return {static_cast<std::int16_t>(w >> 16), static_cast<std::int16_t>(w & 0xFFFF)};
}

}  // namespace

void mplib::island_refresh(std::int32_t j, bool floors) {
  if (j <= MPLIB_SCRIPT_JOINTS - 1 && mpLib.script_users != 0 && ScriptGame_StageJoint(j) != 0) {
    mpLib.script_owned[j] = 1;
    return;
  }
  const MapJoint* mj = joint(j).inner;
  mpIsland_UpdateJoint(j, mj->vtx_start, mj->vtx_count, floors);
}

void mpJointUpdateIslands(std::int32_t j) {
  island_refresh(j, (joint(j).flags & (kLive | MPJOINT_NO_ISLANDS)) == MPJOINT_ACTIVE);
}

void mpJointListAdd(std::int32_t j) {
  CollJoint& cj = joint(j);
  if ((cj.flags & MPJOINT_ACTIVE) != 0) return;
  cj.flags |= MPJOINT_ACTIVE;
  cj.next = nullptr;
  if (mpLib.joint_list_head == nullptr) {
    mpLib.joint_list_head = &cj;
  } else {
    mpLib.joint_list_tail->next = &cj;
  }
  mpLib.joint_list_tail = &cj;
  for_joint_lines(j, [](std::int32_t l) { line(l).flags |= MPLINE_ENABLED; });
  vertices_still(j);
  island_refresh(j, (cj.flags & MPJOINT_NO_ISLANDS) == 0);
  cj.xE |= MPJOINT_CHANGED;
}

void mpLib_80057BC0(std::int32_t j) {
  CollJoint& cj = joint(j);
  if ((cj.flags & MPJOINT_ACTIVE) == 0) return;
  cj.flags &= ~MPJOINT_ACTIVE;
  unlink(&cj);
  for_joint_lines(j, [](std::int32_t l) { line(l).flags &= ~MPLINE_ENABLED; });
  island_refresh(j, false);
  cj.xE |= MPJOINT_CHANGED;
}

void mpJointHide(std::int32_t j) {
  joint(j).flags |= MPJOINT_HIDDEN;
  for_joint_lines(j, [](std::int32_t l) { line(l).flags |= MPLINE_HIDDEN; });
}

void mpJointUnhide(std::int32_t j) {
  joint(j).flags &= ~MPJOINT_HIDDEN;
  for_joint_lines(j, [](std::int32_t l) { line(l).flags &= ~MPLINE_HIDDEN; });
  vertices_still(j);
}

void mpLib_EnableLine(std::int32_t l) { switch_line(l, true); }
void mpLib_800575B0(std::int32_t l) { switch_line(l, false); }

void mpJointIncludeInIslands(std::int32_t j) {
  joint(j).flags &= ~MPJOINT_NO_ISLANDS;
  island_refresh(j, (joint(j).flags & kLive) == MPJOINT_ACTIVE);
}

void mpJointExcludeFromIslands(std::int32_t j) {
  joint(j).flags |= MPJOINT_NO_ISLANDS;
  island_refresh(j, false);
}

void mpLib_CallJointCallback0(void* object, std::int32_t l, float value) {
  if (l == -1) return;
  std::int32_t j = mpJointFromLine(l);
  if (j == -1 || joint(j).cb_0 == nullptr) return;
  joint(j).cb_0(joint(j).cb_data_0, j, object, quorl::fmath::to_s32(value), 3, 0.0f);
}

void mpLib_ProcessActiveJointPairs() {
  std::int32_t n = joint_count();
  for (std::int32_t i = 0; i < n; ++i) {
    for (std::int32_t k = i + 1; k < n; ++k) {
      if (ScriptGame_StageJointActive(i) == 0 || ScriptGame_StageJointActive(k) == 0) continue;
      if ((joint(i).flags & kLive) != MPJOINT_ACTIVE || (joint(k).flags & kLive) != MPJOINT_ACTIVE) continue;
      mpLib_LinkJointPair(i, k);
    }
  }
}

void mpLib_LinkJointPair(std::int32_t a, std::int32_t b) {
  if (ScriptGame_StageJoint(a) != 0) return;
  if (ScriptGame_StageJoint(b) != 0) return;
  auto clear_stale = [](std::int32_t l) {
    MapLine& e = data_line(l);
    if (e.prev_id1 != -1) {
      std::int16_t back = data_line(e.prev_id1).next_id1;
      if (back != -1 && back != l) e.prev_id1 = -1;
    }
    if (e.next_id1 != -1) {
      std::int16_t back = data_line(e.next_id1).prev_id1;
      if (back != -1 && back != l) e.next_id1 = -1;
    }
  };
  for (int r = 0; r < 5; ++r) {
    for (std::int32_t j : {a, b}) {
      const MapLineRange& range = joint(j).inner->ranges[r];
      for (std::int32_t l = range.start; l < range.start + range.count; ++l) clear_stale(l);
    }
  }
  const MapJoint* ma = joint(a).inner;
  const MapJoint* mb = joint(b).inner;
  if (ma->vtx_count == 0 || mb->vtx_count == 0) return;
  for (std::int32_t i = ma->vtx_start; i < ma->vtx_start + ma->vtx_count; ++i) {
    for (std::int32_t k = mb->vtx_start; k < mb->vtx_start + mb->vtx_count; ++k) {
      const Vec2& pi = vtx(i).pos;
      const Vec2& pk = vtx(k).pos;
      if (!(std::fabs(pi.x - pk.x) < 2.0f && std::fabs(pi.y - pk.y) < 2.0f)) continue;
      for_joint_lines(a, [&](std::int32_t e) {
        MapLine& me = data_line(e);
        if (me.v0_idx == i) {
          for_joint_lines(b, [&](std::int32_t t) {
            if (data_line(t).v1_idx != k) return;
            me.prev_id1 = static_cast<std::int16_t>(t);
            data_line(t).next_id1 = static_cast<std::int16_t>(e);
          });
        } else if (me.v1_idx == i) {
          for_joint_lines(b, [&](std::int32_t t) {
            if (data_line(t).v0_idx != k) return;
            me.next_id1 = static_cast<std::int16_t>(t);
            data_line(t).prev_id1 = static_cast<std::int16_t>(e);
          });
        }
      });
    }
  }
}

void mpLib_ReleaseScriptJoints() {
  if (mpLib.script_users <= 0) return;
  if (--mpLib.script_users != 0) return;
  if (mpLib.coll_data != nullptr) mpIsland_DropScriptJoints(mpLib.script_owned, mpLib.coll_data->joint_count);
  std::memset(mpLib.script_owned, 0, sizeof mpLib.script_owned);
  mpLib.check_depth = 0;
}

bool mpLib_SuspendStageLines(std::int32_t n, std::int32_t m, bool suspend) {
  mpLibSuspension& s = mpLib.suspension;
  bool current = s.coll_data == mpLib.coll_data && s.lines == mpLib.line_table && s.joints == mpLib.joint_table;
  if (!suspend) {
    if (s.coll_data != nullptr && current) {
      for (std::int32_t i = 0; i < s.line_count; ++i) line(i).flags = s.line_flags[i];
      for (std::int32_t i = 0; i < s.joint_count; ++i) {
        joint(i).flags = s.joint_flags[i];
        for (int r = 0; r < 5; ++r) joint(i).inner->ranges[r] = unpack(s.joint_ranges[i][r]);
      }
    }
    std::memset(static_cast<void*>(&s), 0, sizeof s);
    return true;
  }
  if (s.coll_data != nullptr) return current;
  MapCollData* d = mpLib.coll_data;
  if (d == nullptr || mpLib.line_table == nullptr || mpLib.joint_table == nullptr) return false;
  if (m < 1 || m > 256 || n < 1 || n > MPLIB_LINE_MAX || d->line_count < n || d->joint_count < m) return false;
  for (std::int32_t i = 0; i < m; ++i) {
    if (joint(i).inner != &d->joints[i]) return false;
    for (const MapLineRange& r : joint(i).inner->ranges) {
      if (r.count < 0) return false;
      if (r.count != 0 && (r.start < 0 || r.start + r.count > n)) return false;
    }
  }
  s.coll_data = d;
  s.lines = mpLib.line_table;
  s.joints = mpLib.joint_table;
  s.line_count = n;
  s.joint_count = m;
  for (std::int32_t i = 0; i < n; ++i) {
    s.line_flags[i] = line(i).flags;
    line(i).flags &= ~MPLINE_ENABLED;
  }
  for (std::int32_t i = 0; i < m; ++i) {
    s.joint_flags[i] = joint(i).flags;
    for (int r = 0; r < 5; ++r) {
      s.joint_ranges[i][r] = pack(joint(i).inner->ranges[r]);
      joint(i).inner->ranges[r].count = 0;
    }
  }
  return true;
}
