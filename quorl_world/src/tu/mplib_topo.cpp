// Walks along the chains of joined lines.
#include "quorl_world/src/tu/mplib.hpp"

using namespace mplib;

namespace {

std::uint32_t kind_of(std::int32_t l) { return line(l).flags & MPLINE_KIND_MASK; }

std::int32_t second_link(std::int32_t l, bool forward) {
  return forward ? data_line(l).next_id1 : data_line(l).prev_id1;
}
std::int32_t first_link(std::int32_t l, bool forward) {
  return forward ? data_line(l).next_id0 : data_line(l).prev_id0;
}
bool joined(std::int32_t l, std::int32_t link, bool forward) {
  return forward ? joined_next(l, link) : joined_prev(l, link);
}

// The first step of a walk: a joined second link, else the first link when
// the hook lets it take part; -1 when neither.
std::int32_t first_step(std::int32_t l, bool forward) {
  std::int32_t s = second_link(l, forward);
  if (joined(l, s, forward)) return s;
  std::int32_t f = first_link(l, forward);
  if (f != -1 && ScriptGame_StageLineActive(f) != 0) return f;
  return -1;
}

// Later steps: a joined second link, else the first link as it is.
std::int32_t next_step(std::int32_t l, bool forward) {
  std::int32_t s = second_link(l, forward);
  if (joined(l, s, forward)) return s;
  return first_link(l, forward);
}

void chain_end(std::int32_t l, bool forward, std::int32_t source_line, const char* name, Vec3* out) {
  mpLib_CheckLine(l, source_line, name);
  std::uint32_t k = kind_of(l);
  for (std::int32_t steps = walk_limit(); steps > 0; --steps) {
    std::int32_t c = first_step(l, forward);
    if (c == -1 || kind_of(c) != k) break;
    l = c;
  }
  const Vec2& v = forward ? v1(l) : v0(l);
  *out = {v.x, v.y, 0.0f};
}

std::int32_t first_non(std::int32_t l, std::uint32_t bit, bool forward, std::int32_t source_line, const char* name) {
  mpLib_CheckLine(l, source_line, name);
  std::int32_t c = first_step(l, forward);
  if (c == -1 || c == l) return -1;
  for (std::int32_t steps = walk_limit(); (line(c).flags & bit) != 0; --steps) {
    if (steps == 0) return -1;
    c = next_step(c, forward);
    if (c == -1 || c == l) return -1;
  }
  return c;
}

bool reaches(std::int32_t a, std::int32_t b, bool forward) {
  std::uint32_t k = kind_of(a);
  std::int32_t c = first_step(a, forward);
  for (std::int32_t steps = walk_limit(); steps > 0 && c != -1 && kind_of(c) == k; --steps) {
    if (c == b) return true;
    if (ScriptGame_StageLineActive(c) == 0) break;
    c = next_step(c, forward);
  }
  return false;
}

}  // namespace

std::int32_t mpLineGetNext(std::int32_t l) {
  if (ScriptGame_StageLineActive(l) == 0) return -1;
  std::int32_t s = data_line(l).next_id1;
  return joined_next(l, s) ? s : data_line(l).next_id0;
}

std::int32_t mpLineGetPrev(std::int32_t l) {
  if (ScriptGame_StageLineActive(l) == 0) return -1;
  std::int32_t s = data_line(l).prev_id1;
  return joined_prev(l, s) ? s : data_line(l).prev_id0;
}

void mpFloorGetLeft(std::int32_t l, Vec3* out) { chain_end(l, false, 4474, "mpFloorGetLeft", out); }
void mpFloorGetRight(std::int32_t l, Vec3* out) { chain_end(l, true, 4465, "mpFloorGetRight", out); }
void mpCeilingGetLeft(std::int32_t l, Vec3* out) { chain_end(l, true, 4492, "mpCeilingGetLeft", out); }
void mpCeilingGetRight(std::int32_t l, Vec3* out) { chain_end(l, false, 4483, "mpCeilingGetRight", out); }
void mpLeftWallGetTop(std::int32_t l, Vec3* out) { chain_end(l, true, 4501, "mpLeftWallGetTop", out); }
void mpLeftWallGetBottom(std::int32_t l, Vec3* out) { chain_end(l, false, 4510, "mpLeftWallGetBottom", out); }
void mpRightWallGetTop(std::int32_t l, Vec3* out) { chain_end(l, false, 4519, "mpRightWallGetTop", out); }
void mpRightWallGetBottom(std::int32_t l, Vec3* out) { chain_end(l, true, 4528, "mpRightWallGetBottom", out); }

std::int32_t mpLineNextNonFloor(std::int32_t l) { return first_non(l, MPLINE_FLOOR, true, 4139, "mpLineNextNonFloor"); }
std::int32_t mpLinePrevNonFloor(std::int32_t l) {
  return first_non(l, MPLINE_FLOOR, false, 4148, "mpLinePrevNonFloor");
}
std::int32_t mpLineNextNonCeiling(std::int32_t l) {
  return first_non(l, MPLINE_CEILING, true, 4166, "mpLineNextNonCeiling");
}
std::int32_t mpLinePrevNonCeiling(std::int32_t l) {
  return first_non(l, MPLINE_CEILING, false, 4157, "mpLinePrevNonCeiling");
}
std::int32_t mpLineNextNonLeftWall(std::int32_t l) {
  return first_non(l, MPLINE_LEFTWALL, true, 4175, "mpLineNextNonLeftWall");
}
std::int32_t mpLinePrevNonLeftWall(std::int32_t l) {
  return first_non(l, MPLINE_LEFTWALL, false, 4184, "mpLinePrevNonLeftWall");
}
std::int32_t mpLineNextNonRightWall(std::int32_t l) {
  return first_non(l, MPLINE_RIGHTWALL, true, 4202, "mpLineNextNonRightWall");
}
std::int32_t mpLinePrevNonRightWall(std::int32_t l) {
  return first_non(l, MPLINE_RIGHTWALL, false, 4193, "mpLinePrevNonRightWall");
}

bool mpLinesConnected(std::int32_t a, std::int32_t b) {
  mpLib_CheckLine(a, 4656, "mpLinesConnected");
  mpLib_CheckLine(b, 4657, "mpLinesConnected");
  if (a == b) return true;
  return reaches(a, b, true) || reaches(a, b, false);
}
