// Moving joints, dynamic lines, the box of the moving floors and the map
// object.
#include <algorithm>

#include "quorl_core/src/panic.hpp"
#include "quorl_world/src/tu/mplib.hpp"

using namespace mplib;
using quorl::fmath::fused;

namespace {

constexpr float kFltMax = 3.4028235e38f;
constexpr float kMargin = 30.0f;
constexpr double kSteep = 1.7320508368950045;
constexpr double kShallow = 0.577350295784245;
constexpr std::uint32_t kJointHiddenFlag = 0x10;  // of the model joint

bool matrix_stale(const TKV_JObj* j) { return (j->flags & 0x800040) == 0x40; }

Vec2 transform(const TKV_JObj* j, float x, float y) {
  Vec3 in{x, y, 0.0f};
  Vec3 out;
  mplib::PSMTXMultVec(mtx_rows(j->mtx), &in, &out);
  return {out.x, out.y};
}

void widen(mpCollisionBox& box, const Vec2& p) {
  box.top = std::max(box.top, p.y);
  box.bottom = std::min(box.bottom, p.y);
  box.left = std::min(box.left, p.x);
  box.right = std::max(box.right, p.x);
}

}  // namespace

void mpLib_80055E9C(std::int32_t j) {
  if (ScriptGame_StageSlotJointUpdate(j) != 0) return;
  ++mpLib.coll_tick;
  CollJoint& cj = joint(j);
  const MapJoint* mj = cj.inner;
  std::int32_t first = mj->vtx_start;
  std::int32_t end = mj->vtx_start + mj->vtx_count;
  for (std::int32_t v = first; v < end; ++v) vtx(v).prev_pos = vtx(v).pos;
  TKV_JObj* jobj = cj.jobj;
  if (jobj == nullptr) return;
  if ((jobj->flags & kJointHiddenFlag) != 0) {
    if ((cj.flags & MPJOINT_HIDDEN) != 0) return;
    mpJointHide(j);
    island_refresh(j, (cj.flags & (MPJOINT_ACTIVE | MPJOINT_HIDDEN | MPJOINT_NO_ISLANDS)) == MPJOINT_ACTIVE);
    return;
  }
  cj.xE |= MPJOINT_CHANGED;
  if (matrix_stale(jobj)) mplib::TKV_JObjSetupMatrixSub(jobj);
  const float* m = jobj->mtx;
  if (m[0] == m[5] && m[5] == m[10]) {
    float s = m[0];
    float tx = m[3];
    float ty = m[7];
    for (std::int32_t v = first; v < end; ++v) {
      vtx(v).pos = {fused(vtx(v).base_pos.x, s, tx), fused(vtx(v).base_pos.y, s, ty)};
    }
    cj.bounding_min = {fused(mj->left_bound, s, tx) - kMargin, fused(mj->bottom_bound, s, ty) - kMargin};
    cj.bounding_max = {fused(mj->right_bound, s, tx) + kMargin, fused(mj->top_bound, s, ty) + kMargin};
    cj.flags |= MPJOINT_MOVED;
  } else {
    for (std::int32_t v = first; v < end; ++v) vtx(v).pos = transform(jobj, vtx(v).base_pos.x, vtx(v).base_pos.y);
    if (matrix_stale(jobj)) mplib::TKV_JObjSetupMatrixSub(jobj);
    bool straight = m[1] == 0.0f && m[2] == 0.0f && m[4] == 0.0f && m[6] == 0.0f && m[8] == 0.0f && m[9] == 0.0f;
    cj.flags |= straight ? MPJOINT_MOVED : (MPJOINT_MOVED | MPJOINT_ROTATED);
    if ((cj.flags & MPJOINT_FIXED_BOX) == 0) {
      Vec2 lo = transform(jobj, mj->left_bound, mj->bottom_bound);
      Vec2 hi = transform(jobj, mj->right_bound, mj->top_bound);
      if ((cj.flags & MPJOINT_ROTATED) != 0) {
        Vec2 c = transform(jobj, mj->right_bound, mj->bottom_bound);
        Vec2 d = transform(jobj, mj->left_bound, mj->top_bound);
        Vec2 mn{std::min({lo.x, hi.x, c.x, d.x}), std::min({lo.y, hi.y, c.y, d.y})};
        Vec2 mx{std::max({lo.x, hi.x, c.x, d.x}), std::max({lo.y, hi.y, c.y, d.y})};
        lo = mn;
        hi = mx;
      }
      cj.bounding_min = {lo.x - kMargin, lo.y - kMargin};
      cj.bounding_max = {hi.x + kMargin, hi.y + kMargin};
    }
  }
  mpJointUpdateDynamics(j);
  if ((cj.flags & MPJOINT_HIDDEN) != 0) mpJointUnhide(j);
  island_refresh(j, (cj.flags & (MPJOINT_ACTIVE | MPJOINT_HIDDEN | MPJOINT_NO_ISLANDS)) == MPJOINT_ACTIVE);
}

void mpJointUpdateDynamics(std::int32_t j) {
  const MapLineRange& r = joint(j).inner->ranges[MPRANGE_DYNAMIC];
  bool active = (joint(j).flags & MPJOINT_ACTIVE) != 0;
  for (std::int32_t l = r.start; l < r.start + r.count; ++l) {
    float dx = v1(l).x - v0(l).x;
    float dy = v1(l).y - v0(l).y;
    double slope = dy / dx;
    std::uint32_t kind;
    if (dx > 0.0f) {
      kind = slope > kSteep ? MPLINE_LEFTWALL : slope < -kSteep ? MPLINE_RIGHTWALL : MPLINE_FLOOR;
    } else if (dx < 0.0f) {
      kind = slope > kShallow ? MPLINE_RIGHTWALL : slope < -kShallow ? MPLINE_LEFTWALL : MPLINE_CEILING;
    } else if (dy > 0.0f) {
      kind = MPLINE_LEFTWALL;
    } else if (dy < 0.0f) {
      kind = MPLINE_RIGHTWALL;
    } else {
      quorl::panic("mpJointUpdateDynamics: assertion failed");
    }
    CollLine& cl = line(l);
    cl.flags = (cl.flags & ~MPLINE_KIND_MASK) | kind;
    if (active && (cl.inner->lo_flags & MPLINE_FLOOR_ONLY) != 0) {
      if (kind == MPLINE_FLOOR) {
        cl.flags |= MPLINE_ENABLED | MPLINE_FACING_UP;
        cl.inner->lo_flags |= MPLINE_PASS_THROUGH;
      } else {
        cl.flags &= ~(MPLINE_ENABLED | MPLINE_FLOOR);
      }
    }
  }
}

void mpJointRefresh(std::int32_t j) {
  mpJointUpdateDynamics(j);
  mpJointUpdateIslands(j);
}

void mpLib_UpdateMovingBounds() {
  std::int32_t n = joint_count();
  bool changed = false;
  for (std::int32_t j = 0; j < n && !changed; ++j) {
    if (ScriptGame_StageJoint(j) != 0) {
      joint(j).xE &= ~MPJOINT_CHANGED;
    } else {
      changed = (joint(j).xE & MPJOINT_CHANGED) != 0;
    }
  }
  if (!changed) return;
  mpCollisionBox box{-kFltMax, kFltMax, kFltMax, -kFltMax};
  for (std::int32_t i = 0; i < n; ++i) {
    CollJoint& cj = joint(i);
    cj.xE &= ~MPJOINT_CHANGED;
    if (ScriptGame_StageJoint(i) != 0) continue;
    if ((cj.flags & (MPJOINT_ACTIVE | MPJOINT_HIDDEN)) != MPJOINT_ACTIVE) continue;
    for (int r : {MPRANGE_FLOOR, MPRANGE_DYNAMIC}) {
      const MapLineRange& range = cj.inner->ranges[r];
      for (std::int32_t l = range.start; l < range.start + range.count; ++l) {
        if ((line(l).flags & (MPLINE_ENABLED | MPLINE_FLOOR)) != (MPLINE_ENABLED | MPLINE_FLOOR)) continue;
        widen(box, v0(l));
        widen(box, v1(l));
      }
    }
  }
  mpLib.moving_bounds = box;
}

void mpLib_800587FC(GObj*) {
  mpLib_UpdateMovingBounds();
  mplib::grDynamicAttr_Update();
}

void mpLib_80058820() {
  GObj* gobj = mplib::GObj_Create(1, 6, 0);
  if (gobj == nullptr) quorl::panic("mpLib_80058820: assertion failed");
  mplib::TKV_GObj_SetupProc(gobj, mpLib_800587FC, 4);
  mpLib.bounds = {10000.0f, -10000.0f, -10000.0f, 10000.0f};
  mpLib.moving_bounds = mpLib.bounds;
}
