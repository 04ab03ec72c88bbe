// The segment test over several line kinds that keeps the nearest hit.
#include <algorithm>

#include "quorl_world/src/tu/mplib.hpp"

using namespace mplib;

std::int32_t mpCheckMultiple(float x0, float y0, float x1, float y1, Vec3* pos, std::int32_t* line,
                             std::uint32_t* flags, Vec3* normal, std::uint32_t mask, std::int32_t skip_joint,
                             std::int32_t require_joint) {
  bool opened = open_batch(std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1));
  bool remap = (mask & MPCHECK_REMAP) != 0;
  struct Hit {
    Vec3 pos;
    std::int32_t line;
    std::uint32_t flags;
    Vec3 normal;
  };
  Hit best{};
  bool found = false;
  float best_d2 = 3.4028235e38f;
  auto keep = [&](std::int32_t hit, const Hit& h) {
    if (hit == 0) return;
    float d2 = sq_dist(h.pos.x - x0, h.pos.y - y0);
    if (found && !(d2 < best_d2)) return;
    best = h;
    best_d2 = d2;
    found = true;
  };
  Hit h{};
  if ((mask & MPCHECK_FLOOR) != 0) {
    keep(remap ? mpCheckFloorRemap(x0, y0, x1, y1, 0.0f, &h.pos, &h.line, &h.flags, &h.normal, -1, skip_joint,
                                   require_joint, nullptr, nullptr)
               : mpCheckFloor(x0, y0, x1, y1, 0.0f, &h.pos, &h.line, &h.flags, &h.normal, -1, skip_joint, require_joint,
                              nullptr, nullptr),
         h);
  }
  if ((mask & MPCHECK_CEILING) != 0) {
    keep(remap ? mpCheckCeilingRemap(x0, y0, x1, y1, &h.pos, &h.line, &h.flags, &h.normal, skip_joint, require_joint)
               : mpCheckCeiling(x0, y0, x1, y1, &h.pos, &h.line, &h.flags, &h.normal, skip_joint, require_joint),
         h);
  }
  if ((mask & MPCHECK_LEFTWALL) != 0) {
    keep(remap ? mpCheckLeftWallRemap(x0, y0, x1, y1, &h.pos, &h.line, &h.flags, &h.normal, skip_joint, require_joint)
               : mpCheckLeftWall(x0, y0, x1, y1, &h.pos, &h.line, &h.flags, &h.normal, skip_joint, require_joint),
         h);
  }
  if ((mask & MPCHECK_RIGHTWALL) != 0) {
    keep(remap ? mpCheckRightWallRemap(x0, y0, x1, y1, &h.pos, &h.line, &h.flags, &h.normal, skip_joint, require_joint)
               : mpCheckRightWall(x0, y0, x1, y1, &h.pos, &h.line, &h.flags, &h.normal, skip_joint, require_joint),
         h);
  }
  if (opened) close_batch();
  if (!found) return 0;
  if (pos != nullptr) *pos = best.pos;
  if (line != nullptr) *line = best.line;
  if (flags != nullptr) *flags = best.flags;
  if (normal != nullptr) *normal = best.normal;
  return 1;
}

std::int32_t mpCheckAll(Vec3* pos, std::int32_t* line, std::uint32_t* flags, Vec3* normal, std::int32_t skip_joint,
                        std::int32_t require_joint, float x0, float y0, float x1, float y1) {
  return mpCheckMultiple(x0, y0, x1, y1, pos, line, flags, normal, 15, skip_joint, require_joint);
}

std::int32_t mpCheckAllRemap(Vec3* pos, std::int32_t* line, std::uint32_t* flags, Vec3* normal, std::int32_t skip_joint,
                             std::int32_t require_joint, float x0, float y0, float x1, float y1) {
  return mpCheckMultiple(x0, y0, x1, y1, pos, line, flags, normal, 31, skip_joint, require_joint);
}
