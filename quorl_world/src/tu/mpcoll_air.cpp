// The air test: walls, ceilings, landing, squeezes and ledges.
#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "quorl_core/src/panic.hpp"
#include "quorl_world/src/tu/mpcoll.hpp"

namespace mpcoll {

namespace {

constexpr float kFltMax = 3.4028235e38f;

Vec2 at(const CollData* c, const Vec2& p) { return {c->cur_pos.x + p.x, c->cur_pos.y + p.y}; }
Vec2 at_prev(const CollData* c, const Vec2& p) { return {c->prev_pos.x + p.x, c->prev_pos.y + p.y}; }

// A search against the walls of one side, the moving-line form when the
// joints moved.
std::int32_t wall_search(CollData* coll, Side side, bool remap, Vec2 a, Vec2 b, std::int32_t* line) {
  Vec3* contact = &coll->contact;
  std::int32_t s = coll->joint_id_skip;
  std::int32_t o = coll->joint_id_only;
  if (side == Side::left_facing) {
    return remap ? mpCheckLeftWallRemap(a.x, a.y, b.x, b.y, contact, line, nullptr, nullptr, s, o)
                 : mpCheckLeftWall(a.x, a.y, b.x, b.y, contact, line, nullptr, nullptr, s, o);
  }
  return remap ? mpCheckRightWallRemap(a.x, a.y, b.x, b.y, contact, line, nullptr, nullptr, s, o)
               : mpCheckRightWall(a.x, a.y, b.x, b.y, contact, line, nullptr, nullptr, s, o);
}

// Adds a line to the side's list unless it or a line joined to it is there.
void add_hit(Side side, std::int32_t line) {
  int k = side == Side::left_facing ? 0 : 1;
  std::int32_t& n = mpColl_Context.wall_hit_count[k];
  for (std::int32_t i = 0; i < n; ++i) {
    std::int32_t listed = mpColl_Context.wall_hits[k][i];
    if (listed == line || mpLinesConnected(line, listed)) return;
  }
  if (n >= 9) {
    quorl::panic(side == Side::left_facing ? "mpColl_LeftWall_inline: assertion failed"
                                           : "mpColl_RightWall_inline: assertion failed");
  }
  mpColl_Context.wall_hits[k][n++] = line;
}

// The wall lines a ground or ceiling member ignores: those continuing the
// surface the object is on.
struct Ignored {
  std::int32_t a = -2;
  std::int32_t b = -2;
  bool has(std::int32_t l) const { return l == a || l == b; }
};

Ignored ignored_for(const CollData* coll, Side side, Member member) {
  Ignored ig;
  if (member == Member::ground && coll->floor.index != -1) {
    if (side == Side::left_facing) {
      ig.a = mpLib_80053448_Floor(coll->floor.index);
      ig.b = mpLib_800534FC_Floor(coll->floor.index);
    } else {
      ig.a = mpLib_80053394_Floor(coll->floor.index);
      ig.b = mpLib_800536CC_Floor(coll->floor.index);
    }
  } else if (member == Member::ceiling && coll->ceiling.index != -1) {
    if (side == Side::left_facing) {
      ig.a = mpLib_80053950_Ceiling(coll->ceiling.index);
      ig.b = mpLib_80053A04_Ceiling(coll->ceiling.index);
    } else {
      ig.a = mpLib_8005389C_Ceiling(coll->ceiling.index);
      ig.b = mpLib_80053BD4_Ceiling(coll->ceiling.index);
    }
  }
  return ig;
}

// The wall's top and bottom vertices: a left-facing wall rises from its
// first vertex, a right-facing one falls from it.
void wall_ends(std::int32_t l, Side side, Vec3* top, Vec3* bottom) {
  if (side == Side::left_facing) {
    mpLineGetV1Pos(l, top);
    mpLineGetV0Pos(l, bottom);
  } else {
    mpLineGetV0Pos(l, top);
    mpLineGetV1Pos(l, bottom);
  }
}

std::int32_t project_wall(Side side, std::int32_t l, const Vec3* p, float* offset, std::uint32_t* flags, Vec3* n) {
  return side == Side::left_facing ? mpLib_8004E398_LeftWall(l, p, offset, flags, n)
                                   : mpLib_8004E684_RightWall(l, p, offset, flags, n);
}

std::uint32_t wall_kind(Side side) { return side == Side::left_facing ? MPLINE_LEFTWALL : MPLINE_RIGHTWALL; }

// The x of the box's side edge (from a to the side point s, relative to the
// origin) at the height y, when y lies on it.
bool edge_x(const Vec2& a, const Vec2& s, float y, float* x) {
  float lo = std::min(a.y, s.y);
  float hi = std::max(a.y, s.y);
  if (y < lo || y > hi) return false;
  float dy = s.y - a.y;
  *x = dy == 0.0f ? s.x : a.x + (y - a.y) * (s.x - a.x) / dy;
  return true;
}

}  // namespace

std::int32_t wall_detect(CollData* coll, Side side, Member member) {
  int k = side == Side::left_facing ? 0 : 1;
  mpColl_Context.wall_hit_count[k] = 0;
  bool remap = moved(coll);
  const ftECB& e = coll->ecb;
  const ftECB& pe = coll->prev_ecb;
  const Vec2& s = side == Side::left_facing ? e.right : e.left;
  const Vec2& ps = side == Side::left_facing ? pe.right : pe.left;
  Ignored ig = ignored_for(coll, side, member);
  bool hit = false;
  std::int32_t l = -1;
  auto take = [&](std::int32_t found, bool may_ignore) {
    if (found == 0) return false;
    if (may_ignore && ig.has(l)) return false;
    add_hit(side, l);
    hit = true;
    return true;
  };
  bool ground = member == Member::ground;
  bool ceiling = member == Member::ceiling;
  // 1: the side point's path.
  if (take(wall_search(coll, side, remap, at_prev(coll, ps), at(coll, s), &l), false)) {
    coll->env_flags |= side == Side::left_facing ? MPCOLL_LEFTWALL_PATH : MPCOLL_RIGHTWALL_PATH;
  }
  // 2, 3: the bottom and top points' paths.
  take(wall_search(coll, side, remap, at_prev(coll, pe.bottom), at(coll, e.bottom), &l), ground);
  take(wall_search(coll, side, remap, at_prev(coll, pe.top), at(coll, e.top), &l), ceiling);
  // 4, 5: the lower edge now, and swept.
  take(wall_search(coll, side, remap, at(coll, e.bottom), at(coll, s), &l), ground);
  bool quads = !ceiling && mpColl_Context.small_box == 0;
  if (quads) {
    Vec2 a = at_prev(coll, pe.bottom), b = at_prev(coll, ps), c = at(coll, e.bottom), d = at(coll, s);
    std::int32_t found = side == Side::left_facing
                             ? mpLib_800515A0_LeftWall(a.x, a.y, b.x, b.y, c.x, c.y, d.x, d.y, &l, coll->joint_id_skip,
                                                       coll->joint_id_only)
                             : mpLib_800511A4_RightWall(a.x, a.y, b.x, b.y, c.x, c.y, d.x, d.y, &l, coll->joint_id_skip,
                                                        coll->joint_id_only);
    take(found, ground);
  }
  // 6, 7: the upper edge now, and swept.
  if (take(wall_search(coll, side, remap, at(coll, e.top), at(coll, s), &l), ceiling) && ceiling) {
    coll->env_flags |= side == Side::left_facing ? MPCOLL_LEFTWALL : MPCOLL_RIGHTWALL;
    return 1;
  }
  if (quads) {
    Vec2 a = at_prev(coll, pe.top), b = at_prev(coll, ps), c = at(coll, e.top), d = at(coll, s);
    std::int32_t found = side == Side::left_facing
                             ? mpLib_800515A0_LeftWall(a.x, a.y, b.x, b.y, c.x, c.y, d.x, d.y, &l, coll->joint_id_skip,
                                                       coll->joint_id_only)
                             : mpLib_800511A4_RightWall(a.x, a.y, b.x, b.y, c.x, c.y, d.x, d.y, &l, coll->joint_id_skip,
                                                        coll->joint_id_only);
    take(found, false);
  }
  if (!hit) return 0;
  coll->env_flags |= side == Side::left_facing ? MPCOLL_LEFTWALL : MPCOLL_RIGHTWALL;
  return 1;
}

std::int32_t wall_push(CollData* coll, Side side) {
  int k = side == Side::left_facing ? 0 : 1;
  bool left = side == Side::left_facing;
  // Left-facing walls push toward -x (the smallest candidate), right-facing
  // ones toward +x.
  auto better = [left](float a, float b) { return left ? a < b : a > b; };
  float best = left ? kFltMax : -kFltMax;
  SurfaceData chosen{-1, 0, {0.0f, 0.0f, 0.0f}};
  const ftECB& e = coll->ecb;
  const Vec2& s = left ? e.right : e.left;
  Vec3 cur = coll->cur_pos;
  float lo = cur.y + e.bottom.y;
  float hi = cur.y + e.top.y;
  auto offer = [&](float cand, std::int32_t line, std::uint32_t flags, const Vec3& normal) {
    if (!better(cand, best)) return;
    best = cand;
    chosen = {line, flags, normal};
  };
  for (std::int32_t i = 0; i < mpColl_Context.wall_hit_count[k]; ++i) {
    std::int32_t w = mpColl_Context.wall_hits[k][i];
    Vec3 top, bottom;
    wall_ends(w, side, &top, &bottom);
    float off = 0.0f;
    std::uint32_t fl = 0;
    Vec3 n{};
    const Vec3* v = lo > top.y ? &top : hi < bottom.y ? &bottom : nullptr;
    if (v != nullptr) {
      std::int32_t pl = project_wall(side, w, v, &off, &fl, &n);
      if (pl != -1) offer(v->x, pl, fl, n);
    } else {
      for (const Vec2* p : {&e.bottom, &s, &e.top}) {
        Vec3 q{cur.x + p->x, cur.y + p->y, 0.0f};
        std::int32_t pl = project_wall(side, w, &q, &off, &fl, &n);
        if (pl != -1) offer(cur.x + off, pl, fl, n);
      }
    }
    // Corners of the wall's chain that the box's side edges reach.
    auto corners = [&](std::int32_t l) {
      Vec3 a, b;
      mpLineGetV0Pos(l, &a);
      mpLineGetV1Pos(l, &b);
      for (const Vec3* vv : {&a, &b}) {
        float rel = vv->y - cur.y;
        float x;
        if (edge_x(e.bottom, s, rel, &x) || edge_x(e.top, s, rel, &x)) {
          Vec3 nn;
          mpLineGetNormal(l, &nn);
          offer(vv->x - x, l, mpLineGetFlags(l), nn);
        }
      }
    };
    corners(w);
    std::int32_t limit = mpLib.coll_data->line_count;
    for (bool forward : {true, false}) {
      std::int32_t l = w;
      for (std::int32_t steps = 0; steps < limit; ++steps) {
        l = forward ? mpLineGetNext(l) : mpLineGetPrev(l);
        if (l == -1 || l == w || mpLineGetKind(l) != wall_kind(side)) break;
        corners(l);
      }
    }
  }
  if (chosen.index == -1 || !better(best, cur.x)) return 0;
  coll->cur_pos.x = best;
  (left ? coll->left_facing_wall : coll->right_facing_wall) = chosen;
  return 1;
}

std::int32_t ceiling_detect(CollData* coll, std::int32_t wall_bits) {
  Vec2 a = at_prev(coll, coll->prev_ecb.top);
  Vec2 b = at(coll, coll->ecb.top);
  SurfaceData& c = coll->ceiling;
  std::int32_t found = moved(coll) ? mpCheckCeilingRemap(a.x, a.y, b.x, b.y, &coll->contact, &c.index, &c.flags,
                                                         &c.normal, coll->joint_id_skip, coll->joint_id_only)
                                   : mpCheckCeiling(a.x, a.y, b.x, b.y, &coll->contact, &c.index, &c.flags, &c.normal,
                                                    coll->joint_id_skip, coll->joint_id_only);
  if (found != 0) {
    coll->env_flags |= MPCOLL_CEILING_MASK;
    return 1;
  }
  std::int32_t l = -1;
  if ((wall_bits & 1) != 0) {
    l = coll->left_facing_wall.index != -1 ? mpLineNextNonLeftWall(coll->left_facing_wall.index) : -1;
  } else if ((wall_bits & 2) != 0) {
    l = coll->right_facing_wall.index != -1 ? mpLinePrevNonRightWall(coll->right_facing_wall.index) : -1;
  }
  if (!active(l) || mpLineGetKind(l) != MPLINE_CEILING) return 0;
  Vec3 top{b.x, b.y, 0.0f};
  float off = 0.0f;
  std::uint32_t fl = 0;
  Vec3 n{};
  std::int32_t pl = mpLib_8004E090_Ceiling(l, &top, &off, &fl, &n);
  if (pl == -1 || !(off < 0.0f)) return 0;
  c = {pl, fl, n};
  coll->env_flags |= MPCOLL_CEILING;
  return 1;
}

std::int32_t ceiling_push(CollData* coll, bool kind_only) {
  SurfaceData& c = coll->ceiling;
  const ftECB& e = coll->ecb;
  Vec3 top{coll->cur_pos.x + e.top.x, coll->cur_pos.y + e.top.y, 0.0f};
  float off = 0.0f;
  std::uint32_t fl = 0;
  Vec3 n{};
  std::int32_t pl = mpLib_8004E090_Ceiling(c.index, &top, &off, &fl, &n);
  if (pl != -1) {
    c = {pl, fl, n};
    coll->cur_pos.y += off;
    return 1;
  }
  Vec3 end;
  mpCeilingGetLeft(c.index, &end);
  std::int32_t wall;
  std::uint32_t want;
  if (end.x >= top.x) {
    wall = mpLineNextNonCeiling(c.index);
    want = MPLINE_RIGHTWALL;
  } else {
    mpCeilingGetRight(c.index, &end);
    wall = mpLinePrevNonCeiling(c.index);
    want = MPLINE_LEFTWALL;
  }
  coll->cur_pos.y = end.y - e.top.y;
  bool has_wall = wall != -1 && (kind_only || active(wall)) && mpLineGetKind(wall) == want;
  if (has_wall) {
    coll->cur_pos.x = end.x;
    pl = mpLib_8004E090_Ceiling(c.index, &end, &off, &fl, &n);
    if (pl == -1) {
      report_lost("mpColl ceiling push", c.index);
    } else {
      c = {pl, fl, n};
    }
  }
  return 1;
}

void ceiling_corners(CollData* coll) {
  const ftECB& e = coll->ecb;
  bool remap = moved(coll);
  for (Side side : {Side::left_facing, Side::right_facing}) {
    bool left = side == Side::left_facing;
    std::int32_t skip = left ? mpLineNextNonCeiling(coll->ceiling.index) : mpLinePrevNonCeiling(coll->ceiling.index);
    const Vec2& s = left ? e.right : e.left;
    std::int32_t w = -1;
    if (wall_search(coll, side, remap, at(coll, e.top), at(coll, s), &w) == 0 || w == skip) continue;
    float r = std::fabs(e.right.x);
    Vec2 p = at(coll, s);
    float nx = coll->ceiling.normal.x;
    float ny = coll->ceiling.normal.y;
    Vec2 from = left ? Vec2{p.x + r * ny, p.y - r * nx} : Vec2{p.x - r * ny, p.y + r * nx};
    std::int32_t l2 = -1;
    if (wall_search(coll, side, remap, from, p, &l2) == 0) continue;
    float x = left ? coll->contact.x - r : coll->contact.x + r;
    Vec3 q{x, coll->cur_pos.y + e.top.y, 0.0f};
    float off = 0.0f;
    if (mpLib_8004E090_Ceiling(coll->ceiling.index, &q, &off, nullptr, nullptr) != -1) {
      coll->cur_pos.y += off;
      coll->cur_pos.x = x;
    }
  }
}

std::int32_t floor_search(CollData* coll, mpLib_LineFilter filter, void* arg, std::int32_t wall_bits) {
  Vec2 a = at_prev(coll, coll->prev_ecb.bottom);
  Vec2 b = at(coll, coll->ecb.bottom);
  SurfaceData& f = coll->floor;
  std::int32_t found = moved(coll)
                           ? mpCheckFloorRemap(a.x, a.y, b.x, b.y, 0.0f, &coll->contact, &f.index, &f.flags, &f.normal,
                                               coll->floor_skip, coll->joint_id_skip, coll->joint_id_only, filter, arg)
                           : mpCheckFloor(a.x, a.y, b.x, b.y, 0.0f, &coll->contact, &f.index, &f.flags, &f.normal,
                                          coll->floor_skip, coll->joint_id_skip, coll->joint_id_only, filter, arg);
  if (found != 0 && !((f.flags & MPLINE_PASS_THROUGH) != 0 && f.index == coll->floor_skip)) {
    coll->env_flags |= MPCOLL_FLOOR_MASK;
    return 1;
  }
  std::int32_t l = -1;
  if ((wall_bits & 1) != 0) {
    l = coll->left_facing_wall.index != -1 ? mpLinePrevNonLeftWall(coll->left_facing_wall.index) : -1;
  } else if ((wall_bits & 2) != 0) {
    l = coll->right_facing_wall.index != -1 ? mpLineNextNonRightWall(coll->right_facing_wall.index) : -1;
  }
  if (!active(l) || mpLineGetKind(l) != MPLINE_FLOOR) return 0;
  Vec3 bottom{b.x, b.y, 0.0f};
  float off = 0.0f;
  std::uint32_t fl = 0;
  Vec3 n{};
  std::int32_t pl = mpLib_8004DD90_Floor(l, &bottom, &off, &fl, &n);
  if (pl == -1 || !(off > 0.0f)) return 0;
  f.index = pl;
  if ((fl & MPLINE_PASS_THROUGH) != 0 && pl == coll->floor_skip) return 0;
  if (filter != nullptr && filter(arg, pl) == 0) return 0;
  f.flags = fl;
  f.normal = n;
  coll->env_flags |= MPCOLL_FLOOR;
  return 1;
}

void landing_place(CollData* coll, bool origin) {
  SurfaceData& f = coll->floor;
  const ftECB& e = coll->ecb;
  Vec3 p = coll->cur_pos;
  if (!origin) p = {p.x + e.bottom.x, p.y + e.bottom.y, p.z};
  float off = 0.0f;
  std::uint32_t fl = 0;
  Vec3 n{};
  std::int32_t pl = mpLib_8004DD90_Floor(f.index, &p, &off, &fl, &n);
  if (pl != -1) {
    f = {pl, fl, n};
    coll->cur_pos.y += off;
    return;
  }
  Vec3 end;
  mpFloorGetLeft(f.index, &end);
  if (!(end.x > p.x)) mpFloorGetRight(f.index, &end);
  coll->cur_pos.x = end.x - e.bottom.x;
  coll->cur_pos.y = end.y - e.bottom.y;
  pl = mpLib_8004DD90_Floor(f.index, &end, &off, &fl, &n);
  if (pl != -1) f = {pl, fl, n};
}

std::int32_t floor_slide(CollData* coll) {
  SurfaceData& f = coll->floor;
  const ftECB& e = coll->ecb;
  Vec3 p = coll->cur_pos;
  if (e.bottom.y <= 0.0f) p = {p.x + e.bottom.x, p.y + e.bottom.y, p.z};
  float off = 0.0f;
  std::uint32_t fl = 0;
  Vec3 n{};
  std::int32_t pl = mpLib_8004DD90_Floor(f.index, &p, &off, &fl, &n);
  if (pl != -1) {
    f = {pl, fl, n};
    coll->cur_pos.y += off;
    return 1;
  }
  Vec3 end;
  mpFloorGetLeft(f.index, &end);
  std::int32_t beyond;
  std::uint32_t want;
  if (end.x > p.x) {
    beyond = mpLinePrevNonFloor(f.index);
    want = MPLINE_RIGHTWALL;
  } else {
    mpFloorGetRight(f.index, &end);
    beyond = mpLineNextNonFloor(f.index);
    want = MPLINE_LEFTWALL;
  }
  coll->cur_pos.y = end.y - e.bottom.y;
  if (beyond == -1 || mpLineGetKind(beyond) != want) return 0;
  coll->cur_pos.x = end.x;
  pl = mpLib_8004DD90_Floor(f.index, &end, &off, &fl, &n);
  if (pl == -1) {
    report_lost("mpColl floor slide", f.index);
  } else {
    f = {pl, fl, n};
  }
  return 1;
}

void floor_corners(CollData* coll, bool origin) {
  const ftECB& e = coll->ecb;
  bool remap = moved(coll);
  for (Side side : {Side::left_facing, Side::right_facing}) {
    bool left = side == Side::left_facing;
    std::int32_t skip = left ? mpLinePrevNonFloor(coll->floor.index) : mpLineNextNonFloor(coll->floor.index);
    const Vec2& s = left ? e.right : e.left;
    std::int32_t w = -1;
    if (wall_search(coll, side, remap, at(coll, e.bottom), at(coll, s), &w) == 0 || w == skip) continue;
    float r = std::fabs(e.right.x);
    Vec2 p = at(coll, s);
    float nx = coll->floor.normal.x;
    float ny = coll->floor.normal.y;
    float x;
    Vec3 p3{p.x, p.y, 0.0f};
    if (project_wall(side, w, &p3, nullptr, nullptr, nullptr) != -1) {
      Vec2 from = left ? Vec2{p.x - r * ny, p.y + r * nx} : Vec2{p.x + r * ny, p.y - r * nx};
      std::int32_t l2 = -1;
      if (wall_search(coll, side, remap, from, p, &l2) == 0) continue;
      x = left ? coll->contact.x - r : coll->contact.x + r;
    } else {
      Vec3 t, b;
      wall_ends(w, side, &t, &b);
      float h = e.right.y - e.bottom.y;
      float sx = left ? t.x - 2.0f : t.x + 2.0f;
      float ex = left ? t.x - 2.0f - 2.0f * r : t.x + 2.0f + 2.0f * r;
      Vec3 contact;
      if (mpCheckFloor(sx, t.y, ex, t.y - 2.0f * h, 0.0f, &contact, nullptr, nullptr, nullptr, coll->floor_skip,
                       coll->joint_id_skip, coll->joint_id_only, nullptr, nullptr) == 0) {
        continue;
      }
      x = contact.x;
    }
    Vec3 q{x, coll->cur_pos.y + (origin ? 0.0f : e.bottom.y), 0.0f};
    float off = 0.0f;
    if (mpLib_8004DD90_Floor(coll->floor.index, &q, &off, nullptr, nullptr) != -1) {
      coll->cur_pos.y += off;
      coll->cur_pos.x = x;
    }
  }
}

void squeeze_horizontal(CollData* coll, float xl, float xr) {
  if ((coll->x34_flags.bf_0 & MPCOLL_SQUEEZED) == 0) coll->x64_ecb = coll->ecb;
  float h = ((xl - xr) + coll->ecb.right.x - coll->ecb.left.x) / 2.0f;
  coll->cur_pos.x = xl + coll->ecb.right.x - h;
  coll->ecb.right.x = coll->desired_ecb.right.x = h;
  coll->ecb.left.x = coll->desired_ecb.left.x = -h;
  coll->x34_flags.bf_0 = static_cast<std::uint8_t>((coll->x34_flags.bf_0 & ~MPCOLL_STOP) | MPCOLL_SQUEEZED);
}

void squeeze_vertical(CollData* coll, float yc, float yf, bool landed) {
  if ((coll->x34_flags.bf_0 & MPCOLL_SQUEEZED) == 0) coll->x64_ecb = coll->ecb;
  float t = coll->ecb.top.y;
  float b = coll->ecb.bottom.y;
  float g = yc - yf + t - b;
  float top, bottom;
  if (g < 3.0f) {
    top = std::min(t - b, yc + t - yf);
    bottom = 0.0f;
    coll->cur_pos.y = yf;
  } else if (landed) {
    coll->cur_pos.y = yf;
    top = g + b;
    bottom = b;
  } else {
    coll->cur_pos.y = (yc + yf) / 2.0f;
    top = (t + b + g) / 2.0f;
    bottom = top - g;
  }
  float mid = (top + bottom) / 2.0f;
  coll->ecb.top.y = coll->desired_ecb.top.y = top;
  coll->ecb.bottom.y = coll->desired_ecb.bottom.y = bottom;
  coll->ecb.right.y = coll->ecb.left.y = mid;
  coll->desired_ecb.right.y = coll->desired_ecb.left.y = mid;
  coll->x34_flags.bf_0 = static_cast<std::uint8_t>((coll->x34_flags.bf_0 & ~MPCOLL_STOP) | MPCOLL_SQUEEZED);
}

}  // namespace mpcoll

using namespace mpcoll;

std::int32_t mpColl_80046904(CollData* coll, std::int32_t options) {
  QUORL_OVERRIDE(mpColl_80046904, coll, options);
  std::int32_t result = 0;
  std::int32_t prev_touch = 0;
  bool any_left = false;
  bool any_right = false;
  for (;;) {
    std::uint8_t squeezed = coll->x34_flags.bf_0 & MPCOLL_SQUEEZED;
    std::int32_t touch = 0;
    std::int32_t wall = 0;
    float xl = coll->cur_pos.x;
    float xr = coll->cur_pos.x;
    float yc = coll->cur_pos.y;
    float yf = coll->cur_pos.y;
    for (int round = 0; round < 2; ++round) {
      if (wall_detect(coll, Side::left_facing, Member::air) != 0) {
        if (wall_push(coll, Side::left_facing) != 0) {
          touch |= 8;
          wall |= 1;
        }
        xl = coll->cur_pos.x;
      }
      if (wall_detect(coll, Side::right_facing, Member::air) != 0) {
        if (wall_push(coll, Side::right_facing) != 0) {
          touch |= 4;
          wall |= 2;
        }
        xr = coll->cur_pos.x;
      }
    }
    if ((touch & 12) == 12) squeeze_horizontal(coll, xl, xr);
    if (ceiling_detect(coll, wall) != 0) {
      ceiling_push(coll, false);
      ceiling_corners(coll);
      touch |= 1;
      yc = coll->cur_pos.y;
    }
    mpLib_LineFilter filter = (options & MPCOLL_OPT_2) != 0 ? mpColl_Context.floor_filter : nullptr;
    if (floor_search(coll, filter, mpColl_Context.floor_filter_arg, wall) != 0) {
      if ((options & MPCOLL_OPT_1) != 0) {
        if (floor_slide(coll) != 0) floor_corners(coll, false);
      } else {
        bool origin = coll->ecb.bottom.y > 0.0f && (touch & 1) == 0;
        landing_place(coll, origin);
        floor_corners(coll, origin);
        coll->x34_flags.bf_0 |= MPCOLL_STOP;
        result = 1;
      }
      yf = coll->cur_pos.y;
      if (ceiling_detect(coll, wall) != 0) {
        ceiling_push(coll, false);
        ceiling_corners(coll);
        touch |= 3;
        yc = coll->cur_pos.y;
      } else {
        touch |= 2;
      }
    }
    if ((touch & 3) == 3) squeeze_vertical(coll, yc, yf, result != 0);
    any_left = any_left || (touch & 8) != 0;
    any_right = any_right || (touch & 4) != 0;
    if (touch == prev_touch && (coll->x34_flags.bf_0 & MPCOLL_SQUEEZED) == squeezed) break;
    prev_touch = touch;
  }
  bool fell = coll->prev_pos.y > coll->cur_pos.y || (gm_LevelLedgeSwitch != 0 && coll->prev_pos.y == coll->cur_pos.y);
  if (result == 0 && (options & MPCOLL_OPT_LEDGE) != 0 &&
      (coll->env_flags & (MPCOLL_RIGHT_END | MPCOLL_LEFT_END)) == 0 && fell) {
    if (coll->facing_dir == 1 || coll->facing_dir == 0) {
      if (mpColl_80044164(coll, &coll->ledge_id_left) != 0) coll->env_flags |= MPCOLL_LEDGE_LEFT;
    }
    if (coll->facing_dir == -1 || coll->facing_dir == 0) {
      if (mpColl_800443C4(coll, &coll->ledge_id_right) != 0) coll->env_flags |= MPCOLL_LEDGE_RIGHT;
    }
  }
  if (!any_left) coll->env_flags &= ~MPCOLL_LEFTWALL_MASK;
  if (!any_right) coll->env_flags &= ~MPCOLL_RIGHTWALL_MASK;
  return result;
}

namespace {

// Whether the stage counts the two lines as one piece with the ledge.
bool same_piece(std::int32_t a, std::int32_t b) {
  std::int32_t answer = ScriptGame_StageSlotSameJoint(a, b);
  if (answer > 0) return true;
  if (answer == 0) return false;
  return mpcoll::mpJointFromLine(a) == mpcoll::mpJointFromLine(b);
}

std::int32_t ledge(CollData* coll, std::int32_t* out, bool facing_right) {
  const ftECB& e = coll->ecb;
  const Vec3& c = coll->cur_pos;
  const Vec3& p = coll->prev_pos;
  float half = coll->ledge_snap_height / 2.0f;
  float left, right;
  if (facing_right) {
    left = std::min(c.x, p.x);
    right = std::max(c.x, p.x) + e.right.x + coll->ledge_snap_x;
  } else {
    left = std::min(c.x, p.x) + e.left.x - coll->ledge_snap_x;
    right = std::max(c.x, p.x);
  }
  float bottom = std::min(c.y, p.y) + coll->ledge_snap_y - half;
  float top = std::max(c.y, p.y) + coll->ledge_snap_y + half;
  bool opened = mpLib.check_depth == 0;
  if (opened) mpcoll::mpLib_MarkJointsInBox(left, bottom, right, top);
  std::int32_t result = 0;
  std::int32_t l = mpcoll::mpLib_80051BA8_Floor(&coll->contact, coll->floor_skip, coll->joint_id_skip,
                                                coll->joint_id_only, facing_right ? 1 : -1, left, bottom, right, top);
  if (l != -1) {
    Vec3 end;
    if (facing_right) {
      mpcoll::mpLineGetV0Pos(l, &end);
    } else {
      mpcoll::mpLineGetV1Pos(l, &end);
    }
    Vec2 foot{c.x + e.bottom.x, c.y + e.bottom.y};
    bool beside = facing_right ? end.x > foot.x : end.x < foot.x;
    if (std::fabs(coll->contact.x - end.x) < 5.0f && beside && end.y > foot.y) {
      if (coll->contact.y < foot.y) {
        result = 1;
      } else {
        // Ceilings and the walls that face the object (mask: ceilings plus
        // left-facing or right-facing walls).
        std::uint32_t mask =
            facing_right ? (MPCHECK_CEILING | MPCHECK_LEFTWALL) : (MPCHECK_CEILING | MPCHECK_RIGHTWALL);
        Vec3 hit;
        std::int32_t met = -1;
        Vec3 ct = coll->contact;
        bool clear = mpcoll::mpCheckMultiple(c.x + e.top.x, c.y + e.top.y, ct.x, ct.y, &hit, &met, nullptr, nullptr,
                                             mask, coll->joint_id_skip, coll->joint_id_only) == 0 ||
                     same_piece(met, l);
        if (clear) {
          met = -1;
          result = mpcoll::mpCheckMultiple(foot.x, foot.y - 2.0f, ct.x, ct.y, &hit, &met, nullptr, nullptr, mask,
                                           coll->joint_id_skip, coll->joint_id_only) == 0 ||
                           same_piece(met, l)
                       ? 1
                       : 0;
        }
      }
    }
  }
  if (opened) {
    for (CollJoint* j = mpLib.joint_list_head; j != nullptr; j = j->next) j->flags &= ~MPJOINT_EXCLUDED;
    mpLib.check_depth = 0;
  }
  if (result != 0 && out != nullptr) *out = l;
  return result;
}

}  // namespace

std::int32_t mpColl_80044164(CollData* coll, std::int32_t* out) {
  QUORL_OVERRIDE(mpColl_80044164, coll, out);
  return ledge(coll, out, true);
}

std::int32_t mpColl_800443C4(CollData* coll, std::int32_t* out) {
  QUORL_OVERRIDE(mpColl_800443C4, coll, out);
  return ledge(coll, out, false);
}
