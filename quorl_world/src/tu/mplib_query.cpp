// Position queries on floors, ceilings and walls.
#include <algorithm>
#include <cmath>

#include "quorl_core/src/panic.hpp"
#include "quorl_world/src/tu/mplib.hpp"

using namespace mplib;

namespace {

constexpr float kFltMax = 3.4028235e38f;
constexpr double kEndTolerance = 0.1;

enum class Step { none, first, second };

struct Query {
  std::uint32_t kind;
  bool on_y;          // walls compare y
  float dir;          // +1: the first vertex has the lower coordinate
  bool second_first;  // the ceiling looks at its second-vertex side first
  bool floor_state;   // the floor only refuses a step back to the second-vertex side
  double bias;        // added to the offset
  std::int32_t source_line;
  const char* name;
};

float coord(const Vec2& v, bool on_y) { return on_y ? v.y : v.x; }

// The neighbour on one side, when one of the query's kind can be taken.
std::int32_t neighbour(std::int32_t l, bool first_side, std::uint32_t kind) {
  if (ScriptGame_StageLineActive(l) == 0) return -1;
  const MapLine& m = data_line(l);
  std::int32_t n = first_side ? (joined_prev(l, m.prev_id1) ? m.prev_id1 : m.prev_id0)
                              : (joined_next(l, m.next_id1) ? m.next_id1 : m.next_id0);
  if (n == -1 || (line(n).flags & kind) == 0) return -1;
  return n;
}

bool refused(const Query& q, Step last, bool to_first) {
  if (q.floor_state) return !to_first && last == Step::first;
  return last == (to_first ? Step::second : Step::first);
}

std::int32_t resolve(const Query& q, std::int32_t l, const Vec3* pos, float* offset, std::uint32_t* flags,
                     Vec3* normal) {
  mpLib_CheckLine(l, q.source_line, q.name);
  Step last = Step::none;
  float c = q.on_y ? pos->y : pos->x;
  for (std::int32_t steps = walk_limit();; --steps) {
    float a = coord(v0(l), q.on_y);
    float b = coord(v1(l), q.on_y);
    bool beyond_first = q.dir * (a - c) > 0.0f;
    bool beyond_second = q.dir * (c - b) > 0.0f;
    bool to_first;
    if (q.second_first && beyond_second) {
      to_first = false;
    } else if (beyond_first) {
      to_first = true;
    } else if (beyond_second) {
      to_first = false;
    } else {
      break;
    }
    float end = to_first ? a : b;
    if (refused(q, last, to_first)) {
      c = end;
      break;
    }
    // A walk around a closed chain of one kind stops where it stands.
    std::int32_t n = steps > 0 ? neighbour(l, to_first, q.kind) : -1;
    if (n == -1) {
      if (double(to_first ? q.dir * (a - c) : q.dir * (c - b)) > kEndTolerance) return -1;
      c = end;
      break;
    }
    l = n;
    last = to_first ? Step::first : Step::second;
  }
  const Vec2& A = v0(l);
  const Vec2& B = v1(l);
  if (offset != nullptr) {
    float diff;
    if (q.on_y) {
      diff = (c - A.y) * (B.x - A.x) / (B.y - A.y) + A.x - pos->x;
    } else {
      diff = (c - A.x) * (B.y - A.y) / (B.x - A.x) + A.y - pos->y;
    }
    *offset = q.bias == 0.0 ? diff : float(double(diff) + q.bias);
  }
  if (flags != nullptr) *flags = data_line(l).lo_flags;
  if (normal != nullptr) {
    Vec3 n{-(B.y - A.y), B.x - A.x, 0.0f};
    mplib::PSVECNormalize(&n, normal);
  }
  return l;
}

}  // namespace

std::int32_t mpLib_8004DD90_Floor(std::int32_t l, const Vec3* pos, float* offset, std::uint32_t* flags, Vec3* normal) {
  static constexpr Query q{MPLINE_FLOOR, false, 1.0f, false, true, 0.0001, 774, "mpLib_8004DD90_Floor"};
  return resolve(q, l, pos, offset, flags, normal);
}

std::int32_t mpLib_8004E090_Ceiling(std::int32_t l, const Vec3* pos, float* offset, std::uint32_t* flags,
                                    Vec3* normal) {
  static constexpr Query q{MPLINE_CEILING, false, -1.0f, true, false, -0.0001, 893, "mpLib_8004E090_Ceiling"};
  return resolve(q, l, pos, offset, flags, normal);
}

std::int32_t mpLib_8004E398_LeftWall(std::int32_t l, const Vec3* pos, float* offset, std::uint32_t* flags,
                                     Vec3* normal) {
  static constexpr Query q{MPLINE_LEFTWALL, true, 1.0f, false, false, 0.0, 1014, "mpLib_8004E398_LeftWall"};
  return resolve(q, l, pos, offset, flags, normal);
}

std::int32_t mpLib_8004E684_RightWall(std::int32_t l, const Vec3* pos, float* offset, std::uint32_t* flags,
                                      Vec3* normal) {
  static constexpr Query q{MPLINE_RIGHTWALL, true, -1.0f, false, false, 0.0, 1134, "mpLib_8004E684_RightWall"};
  return resolve(q, l, pos, offset, flags, normal);
}

std::int32_t mpLib_FindFloorBelow(const Vec3* p, std::int32_t skip_joint, std::int32_t require_joint) {
  bool opened = open_batch(p->x, p->y - 30000.0f, p->x, p->y);
  std::int32_t found = -1;
  for (CollJoint* j = mpLib.joint_list_head; j != nullptr && found == -1; j = j->next) {
    if (!joint_in_scan(j, skip_joint, require_joint)) continue;
    for (int r : {MPRANGE_FLOOR, MPRANGE_DYNAMIC}) {
      const MapLineRange& range = j->inner->ranges[r];
      for (std::int32_t l = range.start; l < range.start + range.count && found == -1; ++l) {
        if (!candidate(l, MPLINE_FLOOR)) continue;
        const Vec2& A = v0(l);
        const Vec2& B = v1(l);
        if (!(A.x <= p->x && p->x <= B.x)) continue;
        bool above = p->y >= A.y && p->y >= B.y;
        if (!above && std::fabs(double(B.x - A.x)) > 0.0001) {
          float slope = (B.y - A.y) / (B.x - A.x);
          above = p->y >= float(std::fma(double(p->x - A.x), double(slope), double(A.y)));
        }
        if (above) found = l;
      }
      if (found != -1) break;
    }
  }
  if (opened) close_batch();
  return found;
}

std::int32_t mpLib_80051BA8_Floor(Vec3* out, std::int32_t skip_line, std::int32_t skip_joint,
                                  std::int32_t require_joint, std::int32_t direction, float min_x, float min_y,
                                  float max_x, float max_y) {
  if (direction == 0) quorl::panic("mpLib_80051BA8_Floor: assertion failed");
  bool opened = open_batch(min_x, min_y, max_x, max_y);
  std::int32_t found = -1;
  float best = direction > 0 ? kFltMax : -kFltMax;
  Vec2 chosen{};
  for (CollJoint* j = mpLib.joint_list_head; j != nullptr; j = j->next) {
    if (!joint_in_scan(j, skip_joint, require_joint)) continue;
    for (int r : {MPRANGE_FLOOR, MPRANGE_DYNAMIC}) {
      const MapLineRange& range = j->inner->ranges[r];
      for (std::int32_t l = range.start; l < range.start + range.count; ++l) {
        if (!candidate(l, MPLINE_FLOOR) || l == skip_line || (data_line(l).lo_flags & MPLINE_ATTR_200) == 0) {
          continue;
        }
        const Vec2& A = v0(l);
        const Vec2& B = v1(l);
        bool overlap_x =
            (std::max(A.x, B.x) - std::min(A.x, B.x)) + (max_x - min_x) > std::fabs(A.x + B.x - (min_x + max_x));
        bool overlap_y =
            (std::max(A.y, B.y) - std::min(A.y, B.y)) + (max_y - min_y) > std::fabs(A.y + B.y - (min_y + max_y));
        if (!overlap_x || !overlap_y) continue;
        if (direction > 0 ? A.x < best : B.x > best) {
          best = direction > 0 ? A.x : B.x;
          chosen = direction > 0 ? A : B;
          found = l;
        }
      }
    }
  }
  if (opened) close_batch();
  if (found != -1 && out != nullptr) {
    *out = {chosen.x > max_x ? max_x : std::max(chosen.x, min_x), chosen.y, 0.0f};
  }
  return found;
}
