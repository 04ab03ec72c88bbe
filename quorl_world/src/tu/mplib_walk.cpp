// Walks along floor and ceiling chains.
#include <cmath>

#include "quorl_core/src/fmath.hpp"
#include "quorl_world/src/tu/mplib.hpp"

using namespace mplib;

namespace {

std::int32_t chain_end(std::int32_t l, bool forward, std::uint32_t kind, std::int32_t source_line, const char* name) {
  mpLib_CheckLine(l, source_line, name);
  for (std::int32_t steps = walk_limit(); steps > 0; --steps) {
    std::int32_t n = forward ? data_line(l).next_id0 : data_line(l).prev_id0;
    if (n == -1) return -1;
    if ((line(n).flags & kind) == 0) return n;
    l = n;
  }
  return -1;
}

std::int32_t joined_run(std::int32_t l, bool forward, std::uint32_t kind, bool ask_hook, std::int32_t source_line,
                        const char* name) {
  mpLib_CheckLine(l, source_line, name);
  for (std::int32_t steps = walk_limit(); steps > 0; --steps) {
    std::int32_t second = forward ? data_line(l).next_id1 : data_line(l).prev_id1;
    std::int32_t n;
    if (forward ? joined_next(l, second) : joined_prev(l, second)) {
      n = second;
    } else {
      n = forward ? data_line(l).next_id0 : data_line(l).prev_id0;
      if (n == -1) return -1;
      if (ask_hook && ScriptGame_StageLineActive(n) == 0) return -1;
    }
    if ((line(n).flags & kind) == 0) return -1;
    if (second == n) return n;
    l = n;
  }
  return -1;
}

// The planar length from the squared length, as the console computes it:
// the reciprocal square-root estimate refined by three Newton steps.
float planar_length(const Vec3& a, const Vec3& b) {
  float s = sq_dist(b.x - a.x, b.y - a.y);
  if (s == 0.0f) return 0.0f;
  double ds = s;
  double r = quorl::fmath::frsqrte(ds);
  for (int i = 0; i < 3; ++i) r = (r * 0.5) * std::fma(-ds, r * r, 3.0);
  return float(r * ds);
}

}  // namespace

std::int32_t mpLib_80053394_Floor(std::int32_t l) {
  return chain_end(l, true, MPLINE_FLOOR, 4252, "mpLib_80053394_Floor");
}
std::int32_t mpLib_80053448_Floor(std::int32_t l) {
  return chain_end(l, false, MPLINE_FLOOR, 4261, "mpLib_80053448_Floor");
}
std::int32_t mpLib_80053950_Ceiling(std::int32_t l) {
  return chain_end(l, true, MPLINE_CEILING, 4323, "mpLib_80053950_Ceiling");
}
std::int32_t mpLib_8005389C_Ceiling(std::int32_t l) {
  return chain_end(l, false, MPLINE_CEILING, 4314, "mpLib_8005389C_Ceiling");
}
std::int32_t mpLib_800534FC_Floor(std::int32_t l) {
  return joined_run(l, true, MPLINE_FLOOR, true, 4272, "mpLib_800534FC_Floor");
}
std::int32_t mpLib_800536CC_Floor(std::int32_t l) {
  return joined_run(l, false, MPLINE_FLOOR, true, 4293, "mpLib_800536CC_Floor");
}
std::int32_t mpLib_80053A04_Ceiling(std::int32_t l) {
  return joined_run(l, false, MPLINE_CEILING, true, 4334, "mpLib_80053A04_Ceiling");
}
std::int32_t mpLib_80053BD4_Ceiling(std::int32_t l) {
  return joined_run(l, true, MPLINE_CEILING, false, 4355, "mpLib_80053BD4_Ceiling");
}

std::int32_t mpLib_WalkFloor(std::int32_t l, const Vec3* pos, std::int32_t* out_line, Vec3* out_pos,
                             std::uint32_t* out_flags, Vec3* out_normal, float distance, float limit) {
  if (!mpLib_80054ED8(l)) return 0;
  float offset = 0.0f;
  if (mpLib_8004DD90_Floor(l, pos, &offset, nullptr, nullptr) == -1) return 0;
  Vec3 p{pos->x, pos->y + offset, pos->z};
  bool forward = distance > 0.0f;
  float remaining = std::fabs(distance);
  float walls = 0.0f;
  Vec3 v{};
  float d = 0.0f;
  bool ok = false;
  for (std::int32_t steps = walk_limit() + 1; steps > 0; --steps) {
    if (forward) {
      mpLineGetV1Pos(l, &v);
    } else {
      mpLineGetV0Pos(l, &v);
    }
    d = planar_length(p, v);
    std::uint32_t kind = mpLineGetKind(l);
    if (kind >= 4) {
      walls += d;
      if (limit < walls) break;
    } else if (kind >= 2) {
      break;
    } else {
      walls = 0.0f;
    }
    if (d > remaining) {
      ok = true;
      break;
    }
    if (ScriptGame_StageLineActive(l) == 0) break;
    const MapLine& m = data_line(l);
    std::int32_t n = forward ? (joined_next(l, m.next_id1) ? m.next_id1 : m.next_id0)
                             : (joined_prev(l, m.prev_id1) ? m.prev_id1 : m.prev_id0);
    if (n == -1) break;
    remaining -= d;
    p = v;
    l = n;
  }
  bool on_floor = (line(l).flags & MPLINE_FLOOR) != 0;
  if (out_line != nullptr) *out_line = on_floor ? l : -1;
  if (on_floor) {
    if (out_flags != nullptr) *out_flags = mpLineGetFlags(l);
    if (out_normal != nullptr) mpLineGetNormal(l, out_normal);
  }
  if (out_pos != nullptr) {
    if (!ok) {
      *out_pos = v;
    } else if (double(d) < 0.0001) {
      *out_pos = p;
    } else {
      float t = remaining / d;
      *out_pos = {quorl::fmath::fused(t, v.x - p.x, p.x), quorl::fmath::fused(t, v.y - p.y, p.y),
                  quorl::fmath::fused(t, v.z - p.z, p.z)};
    }
  }
  return ok ? 1 : 0;
}
