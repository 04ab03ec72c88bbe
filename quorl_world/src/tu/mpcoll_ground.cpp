// The ground and ceiling tests: following a line, stopping or teetering at
// its end, walking off it, and changing to a floor the object stepped onto.
#include <cmath>

#include "quorl_world/src/tu/mpcoll.hpp"

namespace mpcoll {

namespace {

// Whether a wall of the side lies on the path from a to b.
bool wall_on(const CollData* coll, Side side, float ax, float ay, float bx, float by) {
  if (side == Side::left_facing) {
    return mpCheckLeftWall(ax, ay, bx, by, nullptr, nullptr, nullptr, nullptr, coll->joint_id_skip,
                           coll->joint_id_only) != 0;
  }
  return mpCheckRightWall(ax, ay, bx, by, nullptr, nullptr, nullptr, nullptr, coll->joint_id_skip,
                          coll->joint_id_only) != 0;
}

// Places the bottom point on the floor's end when no wall stands beyond it.
// teeter: the end is first raised onto the floor and the stick and facing
// decide.
std::int32_t floor_end(CollData* coll, bool teeter) {
  SurfaceData& f = coll->floor;
  const ftECB& e = coll->ecb;
  for (bool left : {true, false}) {
    Vec3 end;
    if (left) {
      mpFloorGetLeft(f.index, &end);
      if (!(end.x >= coll->cur_pos.x)) continue;
    } else {
      mpFloorGetRight(f.index, &end);
      if (!(coll->cur_pos.x >= end.x)) continue;
    }
    if (teeter) {
      bool holds =
          left ? (coll->env_flags & MPCOLL_LEFTWALL_MASK) == 0 && coll->facing_dir == -1 && coll->lstick_x > -0.75f
               : (coll->env_flags & MPCOLL_RIGHTWALL_MASK) == 0 && coll->facing_dir == 1 && coll->lstick_x < 0.75f;
      if (!holds) return 0;
    }
    float off = 0.0f;
    std::uint32_t fl = f.flags;
    Vec3 n = f.normal;
    std::int32_t pl = mpLib_8004DD90_Floor(f.index, &end, &off, &fl, &n);
    if (teeter) end.y += off;
    const Vec2& s = left ? e.right : e.left;
    float dx = s.x - e.bottom.x;
    float dy = s.y - e.bottom.y;
    float sx = left ? end.x + 1.0f : end.x - 1.0f;
    if (wall_on(coll, left ? Side::left_facing : Side::right_facing, sx, end.y + 1.0f, end.x + dx, end.y + dy)) {
      return 0;
    }
    coll->env_flags |= teeter ? MPCOLL_TEETER : (left ? MPCOLL_LEFT_END : MPCOLL_RIGHT_END);
    coll->cur_pos.x = end.x - e.bottom.x;
    coll->cur_pos.y = end.y - e.bottom.y;
    if (pl != -1) f = {pl, fl, n};
    return 1;
  }
  return 0;
}

std::int32_t ceiling_end(CollData* coll) {
  SurfaceData& c = coll->ceiling;
  if (!active(c.index)) return 0;
  const ftECB& e = coll->ecb;
  for (bool left : {true, false}) {
    Vec3 end;
    if (left) {
      mpCeilingGetLeft(c.index, &end);
      if (!(end.x >= coll->cur_pos.x)) continue;
    } else {
      mpCeilingGetRight(c.index, &end);
      if (!(coll->cur_pos.x >= end.x)) continue;
    }
    const Vec2& s = left ? e.right : e.left;
    float sx = left ? end.x + 1.0f : end.x - 1.0f;
    if (wall_on(coll, left ? Side::left_facing : Side::right_facing, sx, end.y - 1.0f, end.x + s.x - e.top.x,
                end.y + s.y - e.top.y)) {
      return 0;
    }
    coll->env_flags |= left ? MPCOLL_LEFT_END : MPCOLL_RIGHT_END;
    coll->cur_pos.x = end.x;
    coll->cur_pos.y = end.y;
    float off = 0.0f;
    std::uint32_t fl = 0;
    Vec3 n{};
    std::int32_t pl = mpLib_8004E090_Ceiling(c.index, &end, &off, &fl, &n);
    if (pl != -1) c = {pl, fl, n};
    return 1;
  }
  return 0;
}

// The bottom point's path crossed a floor that is not the given line's.
std::int32_t floor_change(CollData* coll, std::int32_t line) {
  const ftECB& e = coll->ecb;
  const ftECB& pe = coll->prev_ecb;
  bool remap = moved(coll);
  float x1 = coll->cur_pos.x + e.bottom.x;
  float y1 = coll->cur_pos.y + e.bottom.y;
  float starts[2][2] = {
      {coll->prev_pos.x + pe.bottom.x, coll->prev_pos.y + pe.bottom.y},
      {coll->prev_pos.x + pe.bottom.x, coll->prev_pos.y + (pe.top.y + pe.bottom.y) / 2.0f},
  };
  for (auto& s : starts) {
    Vec3 contact;
    std::int32_t l = -1;
    std::uint32_t fl = 0;
    Vec3 n{};
    std::int32_t found = remap ? mpCheckFloorRemap(s[0], s[1], x1, y1, 0.0f, &contact, &l, &fl, &n, coll->floor_skip,
                                                   coll->joint_id_skip, coll->joint_id_only, nullptr, nullptr)
                               : mpCheckFloor(s[0], s[1], x1, y1, 0.0f, &contact, &l, &fl, &n, coll->floor_skip,
                                              coll->joint_id_skip, coll->joint_id_only, nullptr, nullptr);
    if (found == 0 || l == line || (line != -1 && mpLinesConnected(l, line))) continue;
    coll->contact = contact;
    coll->floor = {l, fl, n};
    return 1;
  }
  return 0;
}

}  // namespace

}  // namespace mpcoll

using namespace mpcoll;

std::int32_t mpColl_800488F4(CollData* coll) {
  QUORL_OVERRIDE(mpColl_800488F4, coll);
  SurfaceData& f = coll->floor;
  if (!active(f.index) || mpcoll::mpLineGetKind(f.index) != MPLINE_FLOOR) return 0;
  Vec3 p{coll->cur_pos.x + coll->ecb.bottom.x, coll->cur_pos.y + coll->ecb.bottom.y, 0.0f};
  float off = 0.0f;
  std::uint32_t fl = 0;
  Vec3 n{};
  std::int32_t pl = mpcoll::mpLib_8004DD90_Floor(f.index, &p, &off, &fl, &n);
  if (pl != -1) {
    coll->cur_pos.y += off;
    f = {pl, fl, n};
    return 1;
  }
  Vec3 end;
  mpcoll::mpFloorGetLeft(f.index, &end);
  if (end.x > coll->cur_pos.x) {
    std::int32_t b = mpcoll::mpLinePrevNonFloor(f.index);
    if (!active(b) || (mpcoll::mpLineGetKind(b) & MPLINE_RIGHTWALL) == 0) {
      coll->env_flags |= MPCOLL_OFF_LEFT;
      return 0;
    }
  } else {
    mpcoll::mpFloorGetRight(f.index, &end);
    if (!(coll->cur_pos.x > end.x)) return 0;
    std::int32_t a = mpcoll::mpLineNextNonFloor(f.index);
    if (!active(a) || mpcoll::mpLineGetKind(a) < MPLINE_LEFTWALL) {
      coll->env_flags |= MPCOLL_OFF_RIGHT;
      return 0;
    }
  }
  coll->cur_pos.x = end.x;
  coll->cur_pos.y = end.y;
  return 1;
}

std::int32_t mpColl_8004B6D8(CollData* coll) {
  QUORL_OVERRIDE(mpColl_8004B6D8, coll);
  SurfaceData& c = coll->ceiling;
  if (!active(c.index) || mpcoll::mpLineGetKind(c.index) != MPLINE_CEILING) return 0;
  Vec3 p{coll->cur_pos.x + coll->ecb.top.x, coll->cur_pos.y + coll->ecb.top.y, 0.0f};
  float off = 0.0f;
  std::uint32_t fl = 0;
  Vec3 n{};
  std::int32_t pl = mpcoll::mpLib_8004E090_Ceiling(c.index, &p, &off, &fl, &n);
  if (pl != -1) {
    coll->cur_pos.y += off;
    c = {pl, fl, n};
    return 1;
  }
  Vec3 end;
  mpcoll::mpCeilingGetLeft(c.index, &end);
  if (end.x > coll->cur_pos.x) {
    std::int32_t a = mpcoll::mpLineNextNonCeiling(c.index);
    if (!active(a) || (mpcoll::mpLineGetKind(a) & MPLINE_RIGHTWALL) == 0) {
      coll->env_flags |= MPCOLL_OFF_LEFT;
      return 0;
    }
  } else {
    mpcoll::mpCeilingGetRight(c.index, &end);
    if (!(coll->cur_pos.x > end.x)) return 0;
    std::int32_t b = mpcoll::mpLinePrevNonCeiling(c.index);
    if (!active(b) || mpcoll::mpLineGetKind(b) < MPLINE_LEFTWALL) {
      coll->env_flags |= MPCOLL_OFF_RIGHT;
      return 0;
    }
  }
  coll->cur_pos.x = end.x;
  coll->cur_pos.y = end.y;
  return 1;
}

std::int32_t mpColl_8004ACE4(CollData* coll, std::int32_t options) {
  QUORL_OVERRIDE(mpColl_8004ACE4, coll, options);
  std::int32_t result = 0;
  std::uint8_t before;
  do {
    before = coll->x34_flags.bf_0 & MPCOLL_SQUEEZED;
    std::int32_t wall = 0;
    float xl = coll->cur_pos.x;
    float xr = coll->cur_pos.x;
    for (int round = 0; round < 2; ++round) {
      if (wall_detect(coll, Side::left_facing, Member::ground) != 0) {
        if (wall_push(coll, Side::left_facing) != 0) {
          wall |= 1;
        } else if ((wall & 1) == 0) {
          // A contact pushed out in the first round stays a contact.
          coll->env_flags &= ~MPCOLL_LEFTWALL_MASK;
        }
        xl = coll->cur_pos.x;
        coll->x34_flags.bf_0 |= MPCOLL_STOP;
      }
      if (wall_detect(coll, Side::right_facing, Member::ground) != 0) {
        if (wall_push(coll, Side::right_facing) != 0) {
          wall |= 2;
        } else if ((wall & 2) == 0) {
          coll->env_flags &= ~MPCOLL_RIGHTWALL_MASK;
        }
        xr = coll->cur_pos.x;
        coll->x34_flags.bf_0 |= MPCOLL_STOP;
      }
    }
    if ((wall & 3) == 3) squeeze_horizontal(coll, xl, xr);
    float yc = coll->cur_pos.y;
    bool ceiling = false;
    if (ceiling_detect(coll, wall) != 0) {
      ceiling_push(coll, true);
      ceiling = true;
      yc = coll->cur_pos.y;
    }
    if (mpColl_800488F4(coll) != 0) {
      floor_corners(coll, false);
      float yf = coll->cur_pos.y;
      if (ceiling_detect(coll, wall) != 0) {
        ceiling_push(coll, true);
        ceiling = true;
        yc = coll->cur_pos.y;
      }
      if (ceiling) squeeze_vertical(coll, yc, yf, true);
      result = 1;
    } else if (active(coll->floor.index) && mpcoll::mpLineGetKind(coll->floor.index) == MPLINE_FLOOR) {
      bool held = false;
      if ((options & MPCOLL_OPT_1) != 0) {
        if (floor_end(coll, true) != 0) {
          held = true;
          coll->x34_flags.bf_0 |= MPCOLL_STOP;
          result = 0;
          if (ceiling) squeeze_vertical(coll, yc, coll->cur_pos.y, false);
        }
      } else if ((options & MPCOLL_OPT_2) != 0) {
        if (floor_end(coll, false) != 0) {
          held = true;
          coll->x34_flags.bf_0 |= MPCOLL_STOP;
          result = 1;
          if (ceiling) squeeze_vertical(coll, yc, coll->cur_pos.y, true);
        }
      }
      if (!held) {
        std::int32_t skip = coll->floor_skip;
        coll->floor_skip = coll->floor.index;
        result = mpColl_80046904(coll, 0);
        coll->floor_skip = skip;
        coll->x34_flags.bf_0 |= MPCOLL_STOP;
      }
    } else {
      result = 0;
    }
  } while ((coll->x34_flags.bf_0 & MPCOLL_SQUEEZED) != before);
  if (floor_change(coll, coll->floor.index) != 0) {
    landing_place(coll, false);
    floor_corners(coll, false);
    coll->x34_flags.bf_0 &= ~MPCOLL_STOP;
    result = 1;
  }
  if (result != 0) coll->env_flags |= MPCOLL_FLOOR;
  return result;
}

std::int32_t mpColl_8004C534(CollData* coll, std::int32_t options) {
  QUORL_OVERRIDE(mpColl_8004C534, coll, options);
  for (Side side : {Side::left_facing, Side::right_facing}) {
    if (wall_detect(coll, side, Member::ceiling) != 0) {
      wall_push(coll, side);
      coll->x34_flags.bf_0 |= MPCOLL_STOP;
    }
  }
  std::int32_t result;
  if (mpColl_8004B6D8(coll) != 0) {
    ceiling_corners(coll);
    result = 1;
  } else if (!active(coll->ceiling.index) || (options & MPCOLL_OPT_1) != 0) {
    result = 0;
  } else if ((options & MPCOLL_OPT_2) != 0 && ceiling_end(coll) != 0) {
    result = 1;
  } else {
    coll->x34_flags.bf_0 |= MPCOLL_STOP;
    result = 0;
  }
  if (result != 0) coll->env_flags |= MPCOLL_CEILING;
  return result;
}
