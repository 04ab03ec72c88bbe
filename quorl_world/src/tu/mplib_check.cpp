// Segment tests against floors, ceilings and walls, and their batches.
#include <algorithm>
#include <cmath>

#include "quorl_world/src/tu/mplib.hpp"

using namespace mplib;

namespace {

constexpr float kFltMax = 3.4028235e38f;
constexpr double kBand = 0.0001;
constexpr double kLevel = 0.0001;
constexpr double kClamp = 0.1;
constexpr double kSide = 0.1;
constexpr double kParallel = 9.99999974737875e-05;

void mark_joints(float min_x, float min_y, float max_x, float max_y) {
  for (CollJoint* j = mpLib.joint_list_head; j != nullptr; j = j->next) {
    std::int32_t active = ScriptGame_StageJointActive(joint_index(j));
    bool overlap = !(min_x > j->bounding_max.x || max_x < j->bounding_min.x || min_y > j->bounding_max.y ||
                     max_y < j->bounding_min.y);
    if (active != 0 && (j->flags & (MPJOINT_ACTIVE | MPJOINT_HIDDEN)) == MPJOINT_ACTIVE &&
        ((j->flags & MPJOINT_FIXED_BOX) != 0 || overlap)) {
      j->flags &= ~MPJOINT_EXCLUDED;
    } else {
      j->flags |= MPJOINT_EXCLUDED;
    }
  }
}

// a·b − c·d with both products exact in double and one rounding.
double cross2(float a, float b, float c, float d) { return std::fma(double(a), double(b), -(double(c) * double(d))); }

struct Test {
  std::uint32_t kind;
  int range;
  bool extended;  // the line's ends pushed out where neighbours join
  bool remap;     // the start rides along with a moving joint's line
};

constexpr std::uint32_t kMoving = MPJOINT_MOVED | MPJOINT_ROTATED | MPJOINT_FIXED_BOX;

// a·b + c·d with the second product a single step and one rounding.
double dot_f(float a, float b, float c, float d) { return std::fma(double(a), double(b), double(c * d)); }

struct Outputs {
  Vec3* pos;
  std::int32_t* line;
  std::uint32_t* flags;
  Vec3* normal;
};

// The start carried along with the line's move since the last update.
void carry_start(std::int32_t l, float x0, float y0, Vec2 c0, Vec2 c1, float* sx, float* sy) {
  const Vec2& p0 = vtx(data_line(l).v0_idx).prev_pos;
  const Vec2& p1 = vtx(data_line(l).v1_idx).prev_pos;
  float dx = p1.x - p0.x;
  float dy = p1.y - p0.y;
  double len2 = dot_f(dx, dx, dy, dy);
  if (len2 > 0.0001) {
    double u = dot_f(x0 - p0.x, dx, y0 - p0.y, dy) / len2;
    u = std::clamp(u, 0.0, 1.0);
    *sx = float(std::fma(u, double(c1.x - p1.x), std::fma(1.0 - u, double(c0.x - p0.x), double(x0))));
    *sy = float(std::fma(u, double(c1.y - p1.y), std::fma(1.0 - u, double(c0.y - p0.y), double(y0))));
  } else {
    *sx = (x0 + (c0.x - p0.x)) + (c1.x - p0.x);
    *sy = (y0 + (c0.y - p0.y)) + (c1.y - p0.y);
  }
}

std::int32_t check(const Test& t, float x0, float y0, float x1, float y1, float offset, const Outputs& out,
                   std::int32_t skip_line, std::int32_t skip_joint, std::int32_t require_joint, mpLib_LineFilter filter,
                   void* user) {
  bool opened = open_batch(std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1));
  float best = kFltMax;
  std::int32_t found = 0;
  for (CollJoint* j = mpLib.joint_list_head; j != nullptr; j = j->next) {
    if (!joint_in_scan(j, skip_joint, require_joint)) continue;
    for (int r : {t.range, MPRANGE_DYNAMIC}) {
      const MapLineRange& range = j->inner->ranges[r];
      for (std::int32_t l = range.start; l < range.start + range.count; ++l) {
        if (filter != nullptr && filter(user, l) == 0) continue;
        if (l == skip_line) continue;
        if (!candidate(l, t.kind)) continue;
        float ax, ay, bx, by;
        if (t.extended) {
          mpLineEnds e = mpLineGetExtendedEnds(l);
          ax = e.x0, ay = e.y0, bx = e.x1, by = e.y1;
        } else {
          ax = v0(l).x, ay = v0(l).y, bx = v1(l).x, by = v1(l).y;
        }
        ay += offset;
        by += offset;
        float sx = x0;
        float sy = y0;
        if (t.remap && (j->flags & kMoving) != 0) carry_start(l, x0, y0, {ax, ay}, {bx, by}, &sx, &sy);
        Vec2 hit;
        Vec3 normal;
        bool level = t.kind == MPLINE_FLOOR || t.kind == MPLINE_CEILING;
        double gap = level ? std::fabs(double(ay - by)) : std::fabs(double(ax - bx));
        if (gap <= kLevel) {
          bool crossed = level ? cross_level(sx, sy, x1, y1, ax, ay, bx, by, t.kind == MPLINE_FLOOR, &hit)
                               : cross_vertical(sx, sy, x1, y1, ax, ay, bx, by, t.kind == MPLINE_LEFTWALL, &hit);
          if (!crossed) continue;
          switch (t.kind) {
            case MPLINE_FLOOR: normal = {0.0f, 1.0f, 0.0f}; break;
            case MPLINE_CEILING: normal = {0.0f, -1.0f, 0.0f}; break;
            case MPLINE_LEFTWALL: normal = {-1.0f, 0.0f, 0.0f}; break;
            default: normal = {1.0f, 0.0f, 0.0f}; break;
          }
        } else {
          if (!cross_general(sx, sy, x1, y1, ax, ay, bx, by, &hit)) continue;
          Vec3 n{-(by - ay), bx - ax, 0.0f};
          mplib::PSVECNormalize(&n, &normal);
        }
        float d2 = sq_dist(hit.x - x0, hit.y - y0);
        // Hits behind the start (against the motion) rank before all others.
        if (t.remap && float(dot_f(x1 - sx, hit.x - x0, y1 - sy, hit.y - y0)) < 0.0f) d2 = -d2;
        if (!(d2 < best)) continue;
        best = d2;
        found = 1;
        if (out.pos != nullptr) *out.pos = {hit.x, hit.y, 0.0f};
        if (out.line != nullptr) *out.line = l;
        if (out.flags != nullptr) *out.flags = data_line(l).lo_flags;
        if (out.normal != nullptr) *out.normal = normal;
      }
    }
  }
  if (opened) close_batch();
  return found;
}

}  // namespace

bool mplib::open_batch(float min_x, float min_y, float max_x, float max_y) {
  if (mpLib.check_depth != 0) return false;
  mark_joints(min_x, min_y, max_x, max_y);
  mpLib.check_depth = 1;
  return true;
}

void mplib::close_batch() {
  for (CollJoint* j = mpLib.joint_list_head; j != nullptr; j = j->next) j->flags &= ~MPJOINT_EXCLUDED;
  mpLib.check_depth = 0;
}

bool mplib::joint_in_scan(CollJoint* j, std::int32_t skip_joint, std::int32_t require_joint) {
  std::int32_t i = joint_index(j);
  if (ScriptGame_StageJointActive(i) == 0) return false;
  if ((j->flags & MPJOINT_EXCLUDED) != 0) return false;
  if (i == skip_joint) return false;
  return require_joint == -1 || require_joint == i;
}

bool mplib::cross_general(float sx, float sy, float x1, float y1, float ax, float ay, float bx, float by, Vec2* hit) {
  if ((sx < std::min(ax, bx) && x1 < std::min(ax, bx)) || (sx > std::max(ax, bx) && x1 > std::max(ax, bx))) {
    return false;
  }
  if ((sy < std::min(ay, by) && y1 < std::min(ay, by)) || (sy > std::max(ay, by) && y1 > std::max(ay, by))) {
    return false;
  }
  float dx = bx - ax;
  float dy = by - ay;
  double c0 = cross2(dx, sy - ay, dy, sx - ax);
  if (c0 < -kSide) return false;
  double c1 = cross2(dx, y1 - by, dy, x1 - bx);
  if (c1 > kSide) return false;
  if (c0 == 0.0 && c1 == 0.0) return false;
  double c2 = cross2(sx - ax, y1 - by, x1 - bx, sy - ay);
  if ((c2 < c0 && c2 < c1) || (c2 > c0 && c2 > c1)) return false;
  if (c1 > 0.0) return false;
  if (x1 == sx && y1 == sy) return false;
  double den = cross2(x1 - sx, dy, dx, y1 - sy);
  if (std::fabs(den) <= kParallel) return false;
  double t = cross2(x1 - sx, sy - ay, y1 - sy, sx - ax) / den;
  if (t <= 0.0) {
    *hit = {ax, ay};
  } else if (t >= 1.0) {
    *hit = {bx, by};
  } else {
    *hit = {float(std::fma(t, double(dx), double(ax))), float(std::fma(t, double(dy), double(ay)))};
  }
  return true;
}

bool mplib::cross_level(float sx, float sy, float x1, float y1, float ax, float ay, float bx, float by, bool floor,
                        Vec2* hit) {
  float h = ay;
  if (floor ? !(sy >= y1) : !(sy <= y1)) return false;
  float left = std::min(ax, bx);
  float right = std::max(ax, bx);
  if ((sx < left && x1 < left) || (sx > right && x1 > right)) return false;
  if (bx > ax) {
    if (!(double(sy - h) >= -kBand && double(y1 - h) <= kBand)) return false;
  } else {
    if (!(double(y1 - h) >= -kBand && double(sy - h) <= kBand)) return false;
  }
  if (std::fabs(double(y1 - sy)) < kLevel) return false;
  double r = double(x1 - sx) / double(y1 - sy);
  double x = std::fma(r, double(h - sy), double(sx));
  if (x < left) {
    if (double(left) - x > kClamp) return false;
    x = left;
  } else if (x > right) {
    if (x - double(right) > kClamp) return false;
    x = right;
  }
  *hit = {float(x), h};
  return true;
}

bool mplib::cross_vertical(float sx, float sy, float x1, float y1, float ax, float ay, float bx, float by,
                           bool left_wall, Vec2* hit) {
  float w = ax;
  if (left_wall ? !(sx <= x1) : !(sx >= x1)) return false;
  float lo = std::min(ay, by);
  float hi = std::max(ay, by);
  if ((sy < lo && y1 < lo) || (sy > hi && y1 > hi)) return false;
  if (by > ay) {
    if (!(double(sx - w) <= kBand && double(x1 - w) >= -kBand)) return false;
  } else {
    if (!(double(sx - w) >= -kBand && double(x1 - w) <= kBand)) return false;
  }
  if (std::fabs(double(x1 - sx)) < kLevel) return false;
  double r = double(y1 - sy) / double(x1 - sx);
  double y = std::fma(r, double(w - sx), double(sy));
  if (y < lo) {
    if (double(lo) - y > kClamp) return false;
    y = lo;
  } else if (y > hi) {
    if (y - double(hi) > kClamp) return false;
    y = hi;
  }
  *hit = {w, float(y)};
  return true;
}

std::int32_t mpCheckFloor(float x0, float y0, float x1, float y1, float floor_offset, Vec3* pos, std::int32_t* line,
                          std::uint32_t* flags, Vec3* normal, std::int32_t skip_line, std::int32_t skip_joint,
                          std::int32_t require_joint, mpLib_LineFilter filter, void* user) {
  return check({MPLINE_FLOOR, MPRANGE_FLOOR, true, false}, x0, y0, x1, y1, floor_offset, {pos, line, flags, normal},
               skip_line, skip_joint, require_joint, filter, user);
}

std::int32_t mpCheckCeiling(float x0, float y0, float x1, float y1, Vec3* pos, std::int32_t* line, std::uint32_t* flags,
                            Vec3* normal, std::int32_t skip_joint, std::int32_t require_joint) {
  return check({MPLINE_CEILING, MPRANGE_CEILING, true, false}, x0, y0, x1, y1, 0.0f, {pos, line, flags, normal}, -1,
               skip_joint, require_joint, nullptr, nullptr);
}

std::int32_t mpCheckLeftWall(float x0, float y0, float x1, float y1, Vec3* pos, std::int32_t* line,
                             std::uint32_t* flags, Vec3* normal, std::int32_t skip_joint, std::int32_t require_joint) {
  return check({MPLINE_LEFTWALL, MPRANGE_LEFTWALL, false, false}, x0, y0, x1, y1, 0.0f, {pos, line, flags, normal}, -1,
               skip_joint, require_joint, nullptr, nullptr);
}

std::int32_t mpCheckRightWall(float x0, float y0, float x1, float y1, Vec3* pos, std::int32_t* line,
                              std::uint32_t* flags, Vec3* normal, std::int32_t skip_joint, std::int32_t require_joint) {
  return check({MPLINE_RIGHTWALL, MPRANGE_RIGHTWALL, false, false}, x0, y0, x1, y1, 0.0f, {pos, line, flags, normal},
               -1, skip_joint, require_joint, nullptr, nullptr);
}

void mpLib_MarkJointsInBox(float min_x, float min_y, float max_x, float max_y) {
  mark_joints(min_x, min_y, max_x, max_y);
  mpLib.check_depth = 1;
}

void mpLib_MarkJointsNearSegments(float a, float b, float c, float d, float e, float f, float g, float h) {
  mark_joints(std::min({a, c, e, g}), std::min({b, d, f, h}), std::max({a, c, e, g}), std::max({b, d, f, h}));
  mpLib.check_depth = 1;
}

std::int32_t mpCheckFloorRemap(float x0, float y0, float x1, float y1, float floor_offset, Vec3* pos,
                               std::int32_t* line, std::uint32_t* flags, Vec3* normal, std::int32_t skip_line,
                               std::int32_t skip_joint, std::int32_t require_joint, mpLib_LineFilter filter,
                               void* user) {
  return check({MPLINE_FLOOR, MPRANGE_FLOOR, false, true}, x0, y0, x1, y1, floor_offset, {pos, line, flags, normal},
               skip_line, skip_joint, require_joint, filter, user);
}

std::int32_t mpCheckCeilingRemap(float x0, float y0, float x1, float y1, Vec3* pos, std::int32_t* line,
                                 std::uint32_t* flags, Vec3* normal, std::int32_t skip_joint,
                                 std::int32_t require_joint) {
  return check({MPLINE_CEILING, MPRANGE_CEILING, true, true}, x0, y0, x1, y1, 0.0f, {pos, line, flags, normal}, -1,
               skip_joint, require_joint, nullptr, nullptr);
}

std::int32_t mpCheckLeftWallRemap(float x0, float y0, float x1, float y1, Vec3* pos, std::int32_t* line,
                                  std::uint32_t* flags, Vec3* normal, std::int32_t skip_joint,
                                  std::int32_t require_joint) {
  return check({MPLINE_LEFTWALL, MPRANGE_LEFTWALL, false, true}, x0, y0, x1, y1, 0.0f, {pos, line, flags, normal}, -1,
               skip_joint, require_joint, nullptr, nullptr);
}

std::int32_t mpCheckRightWallRemap(float x0, float y0, float x1, float y1, Vec3* pos, std::int32_t* line,
                                   std::uint32_t* flags, Vec3* normal, std::int32_t skip_joint,
                                   std::int32_t require_joint) {
  return check({MPLINE_RIGHTWALL, MPRANGE_RIGHTWALL, false, true}, x0, y0, x1, y1, 0.0f, {pos, line, flags, normal}, -1,
               skip_joint, require_joint, nullptr, nullptr);
}

namespace {

// Whether a corner of the stage (a vertex of a wall line) passed through
// the edge Q0 -> Q1 that moved to R0 -> R1.
std::int32_t corner_test(std::uint32_t kind, int range, float a, float b, float c, float d, float e, float f, float g,
                         float h, std::int32_t* out_line, std::int32_t skip_joint, std::int32_t require_joint) {
  bool opened = mpLib.check_depth == 0;
  if (opened) mpLib_MarkJointsNearSegments(a, b, c, d, e, f, g, h);
  double k = dot_f(c - a, c - a, d - b, d - b);
  float best = kFltMax;
  std::int32_t found = 0;
  for (CollJoint* j = mpLib.joint_list_head; j != nullptr; j = j->next) {
    if (!joint_in_scan(j, skip_joint, require_joint)) continue;
    for (int r : {range, MPRANGE_DYNAMIC}) {
      const MapLineRange& lines = j->inner->ranges[r];
      for (std::int32_t l = lines.start; l < lines.start + lines.count; ++l) {
        if (!candidate(l, kind)) continue;
        for (std::int32_t vi : {std::int32_t(data_line(l).v0_idx), std::int32_t(data_line(l).v1_idx)}) {
          const Vec2& v = vtx(vi).pos;
          const Vec2& p = vtx(vi).prev_pos;
          Vec2 cp;
          if (k > 0.0001) {
            double u = std::clamp(dot_f(p.x - a, c - a, p.y - b, d - b) / k, 0.0, 1.0);
            cp = {float(std::fma(u, double(g - c), std::fma(1.0 - u, double(e - a), double(p.x)))),
                  float(std::fma(u, double(h - d), std::fma(1.0 - u, double(f - b), double(p.y))))};
          } else {
            cp = {(p.x + (e - a)) + (g - a), (p.y + (f - b)) + (h - b)};
          }
          float mx = v.x - cp.x;
          float my = v.y - cp.y;
          if (dot_f(mx, mx, my, my) <= 0.001000000105705112) continue;
          if ((v.x < std::min(e, g) && cp.x < std::min(e, g)) || (v.x > std::max(e, g) && cp.x > std::max(e, g))) {
            continue;
          }
          if ((v.y < std::min(f, h) && cp.y < std::min(f, h)) || (v.y > std::max(f, h) && cp.y > std::max(f, h))) {
            continue;
          }
          Vec2 hit;
          if (!cross_general(cp.x, cp.y, v.x, v.y, e, f, g, h, &hit)) continue;
          float d2 = sq_dist(hit.x - p.x, hit.y - p.y);
          if (float(dot_f(mx, hit.x - p.x, my, hit.y - p.y)) < 0.0f) d2 = -d2;
          if (!(d2 < best)) continue;
          best = d2;
          found = 1;
          if (out_line != nullptr) *out_line = l;
        }
      }
    }
  }
  if (opened) close_batch();
  return found;
}

}  // namespace

std::int32_t mpLib_800515A0_LeftWall(float a, float b, float c, float d, float e, float f, float g, float h,
                                     std::int32_t* line, std::int32_t skip_joint, std::int32_t require_joint) {
  return corner_test(MPLINE_LEFTWALL, MPRANGE_LEFTWALL, a, b, c, d, e, f, g, h, line, skip_joint, require_joint);
}

std::int32_t mpLib_800511A4_RightWall(float a, float b, float c, float d, float e, float f, float g, float h,
                                      std::int32_t* line, std::int32_t skip_joint, std::int32_t require_joint) {
  return corner_test(MPLINE_RIGHTWALL, MPRANGE_RIGHTWALL, a, b, c, d, e, f, g, h, line, skip_joint, require_joint);
}
