#include <cstring>

#include "quorl_core/src/panic.hpp"
#include "quorl_fighter/src/imports.hpp"
#include "quorl_fighter/src/tu/player.hpp"

namespace plbonus {

namespace {

using quorl_fighter::imports::gm_GetFrameCount;
using quorl_fighter::imports::gmDecisionGetType;

constexpr std::int32_t Gm_DecType_Flag = 0;
constexpr std::int32_t Gm_DecType_Point = 1;

StaleMoveTable& stats_of(std::uint32_t slot) { return player::Player_GetPtrForSlot(slot)->stale_moves; }

void require_type(std::int32_t kind, std::int32_t type, int line, const char* check) {
  if (gmDecisionGetType(kind) != type) quorl::panicf("src/quorl/pl/plbonus.c:{}: {}", line, check);
}

std::uint32_t& stat(std::uint32_t slot, std::int32_t kind) {
  StaleMoveTable& t = stats_of(slot);
  if (static_cast<std::uint32_t>(kind) >= PL_BONUS_STATS) {
    player::index_stop(PL_BONUS_STATS, static_cast<std::uint32_t>(kind));
  }
  return t.x904[kind];
}

template <class T>
void zero(T& v) {
  std::memset(static_cast<void*>(&v), 0, sizeof v);
}

}  // namespace

std::uint32_t pl_80039418(std::uint32_t slot, std::int32_t kind) {
  QUORL_OVERRIDE(pl_80039418, slot, kind);
  return stat(slot, kind);
}

void plBonus_SetFlag(std::uint32_t slot, std::int32_t kind) {
  QUORL_OVERRIDE(plBonus_SetFlag, slot, kind);
  require_type(kind, Gm_DecType_Flag, 57, "gmDecisionGetType(kind) == Gm_DecType_Flag");
  stat(slot, kind) = 1;
}

void plBonus_SetStat(std::uint32_t slot, std::int32_t kind, std::uint32_t value) {
  QUORL_OVERRIDE(plBonus_SetStat, slot, kind, value);
  require_type(kind, Gm_DecType_Point, 81, "gmDecisionGetType(kind) == Gm_DecType_Point");
  stat(slot, kind) = value;
}

void plBonus_IncStat(std::uint32_t slot, std::int32_t kind) {
  QUORL_OVERRIDE(plBonus_IncStat, slot, kind);
  require_type(kind, Gm_DecType_Point, 92, "gmDecisionGetType(kind) == Gm_DecType_Point");
  ++stat(slot, kind);
}

void plBonus_DecStat(std::uint32_t slot, std::int32_t kind) {
  QUORL_OVERRIDE(plBonus_DecStat, slot, kind);
  require_type(kind, Gm_DecType_Point, 103, "gmDecisionGetType(kind) == Gm_DecType_Point");
  std::uint32_t& v = stat(slot, kind);
  if (v != 0) --v;
}

void plStats_ClearStaleMoves(std::uint32_t slot) {
  QUORL_OVERRIDE(plStats_ClearStaleMoves, slot);
  StaleMoveTable& t = stats_of(slot);
  t.current_index = 0;
  for (StaleMove& m : t.StaleMoves) m = {};
}

void plStats_ResetX5EC(std::uint32_t slot) {
  QUORL_OVERRIDE(plStats_ResetX5EC, slot);
  zero(stats_of(slot).x5EC);
}

void plStats_ResetX8C0(std::uint32_t slot) {
  QUORL_OVERRIDE(plStats_ResetX8C0, slot);
  pl_x8C0_t& r = stats_of(slot).x8C0;
  r.x0 = 0;
  for (pl_x8C0_entry& e : r.x4) {
    e.x0 = 0;
    e.x2 = 0;
    e.x3 = static_cast<std::uint8_t>(e.x3 & ~0x80u);
  }
}

void plStats_ResetX8D8(std::uint32_t slot) {
  QUORL_OVERRIDE(plStats_ResetX8D8, slot);
  pl_x8D8_t& r = stats_of(slot).x8D8;
  r.x0 = 0;
  for (pl_x8D8_entry& e : r.x4) {
    e.x0 = 0;
    e.x4 = static_cast<std::uint8_t>(e.x4 & ~0xC0u);
  }
}

void plStats_ResetSlot(std::uint32_t slot) {
  QUORL_OVERRIDE(plStats_ResetSlot, slot);
  StaticPlayer& p = *player::Player_GetPtrForSlot(slot);
  StaleMoveTable& t = p.stale_moves;
  plStats_ClearStaleMoves(slot);
  plActionStats& a = t.total_attack_count_struct;
  zero(a.attacks);
  zero(a.hits);
  zero(a.x358);
  zero(a.x504);
  a.x568 = a.x56C = a.x570 = a.x574 = a.x578 = a.x57C = 0;
  a.x580 = a.x584 = a.x588 = a.x58C = a.x590 = a.x594 = 0;
  zero(a.x598);
  a.x5BC = static_cast<std::uint8_t>(a.x5BC & ~PL_X5BC_MASK);
  plStats_ResetX5EC(slot);
  plStats_ResetX8C0(slot);
  plStats_ResetX8D8(slot);
  zero(t.x674);
  zero(t.x710);
  zero(t.x7AC);
  zero(t.x848);
  zero(t.x904);
  t.xC60 = t.xC64 = 0.0f;
  t.xC68 = 0;
  t.xC6C = t.xC70 = t.xC74 = 0.0f;
  for (float& f : t.xC78) f = 0.0f;
  t.xC90 = t.xC94 = 0;
  t.xC98 = t.xC9C = t.xCA0 = 0.0f;
  t.xCA4 = 0;
  t.xCA8 = 0;
  t.xCAC = PL_SLOT_NONE;
  t.xCB4 = 0;
  t.xCB8 = PL_SLOT_NONE;
  t.xCBC = 0;
  t.xCC0.x0 = 0;
  t.xCC0.x4 = 0;
  t.xCC0.kb_applied1 = 0.0f;
  t.xCC0.xC = PL_SLOT_NONE;
  t.xCC0.bf_10 = 0;
  t.xCC0.bf_11 = static_cast<std::uint8_t>(t.xCC0.bf_11 & 0x07u);
  t.xCD4 = 0;
  zero(p.xDB0);
  p.xDB0.xD5C = 0xFFFFFFFF;
  p.xDB0.xD64 = PL_SLOT_NONE;
  p.xDB0.xD6C = PL_SLOT_NONE;
}

void plStats_ForgetSlot(std::uint32_t slot) {
  QUORL_OVERRIDE(plStats_ForgetSlot, slot);
  pl_StaleMoveTableExt_t& own = player::Player_GetPtrForSlot(slot)->xDB0;
  own.xD50 = 0;
  own.xD54 = 0;
  own.xD60 = 0;
  own.xD64 = PL_SLOT_NONE;
  for (std::uint32_t r = 0; r < PL_SLOT_MAX; ++r) {
    StaticPlayer& p = *player::Player_GetPtrForSlot(r);
    if (p.xDB0.xD64 == slot) {
      p.xDB0.xD60 = 0;
      p.xDB0.xD64 = PL_SLOT_NONE;
    }
    if (p.stale_moves.xCAC == slot) p.stale_moves.xCAC = PL_SLOT_NONE;
    if (p.xDB0.xD6C == slot) p.xDB0.xD6C = PL_SLOT_NONE;
  }
}

namespace {

bool mark_of(std::uint32_t slot, std::int32_t kind, const std::int32_t* flag) {
  return kind == -1 ? *flag != 0 : pl_80039418(slot, kind) != 0;
}

void set_mark(std::uint32_t slot, std::int32_t kind, std::int32_t* flag, std::int32_t value) {
  if (kind == -1) {
    *flag = value;
  } else {
    plBonus_SetStat(slot, kind, static_cast<std::uint32_t>(value));
  }
}

}  // namespace

std::int32_t plBonus_TrackRate(std::uint32_t slot, std::int32_t kind, std::int32_t* flag, std::uint32_t period,
                               std::uint32_t threshold, std::uint32_t value, std::uint32_t* last) {
  QUORL_OVERRIDE(plBonus_TrackRate, slot, kind, flag, period, threshold, value, last);
  if (gm_GetFrameCount() == 0 || gm_GetFrameCount() == 0xFFFFFFFE) return 0;
  if (gm_GetFrameCount() > period) {
    if (period == 0 || gm_GetFrameCount() % period != 0) return 0;
    if (mark_of(slot, kind, flag) && value - *last < threshold) set_mark(slot, kind, flag, 0);
    *last = value;
    return 1;
  }
  if (value >= threshold) set_mark(slot, kind, flag, 1);
  if (gm_GetFrameCount() == period) {
    *last = value;
    return 1;
  }
  return 0;
}

std::int32_t plBonus_TrackRateF(std::uint32_t slot, std::int32_t kind, std::int32_t* flag, std::uint32_t period,
                                float* last, float threshold, float value) {
  QUORL_OVERRIDE(plBonus_TrackRateF, slot, kind, flag, period, last, threshold, value);
  if (gm_GetFrameCount() == 0 || gm_GetFrameCount() == 0xFFFFFFFE) return 0;
  if (gm_GetFrameCount() > period) {
    if (period == 0 || gm_GetFrameCount() % period != 0) return 0;
    if (mark_of(slot, kind, flag) && threshold > value - *last) set_mark(slot, kind, flag, 0);
    *last = value;
    return 1;
  }
  if (value >= threshold) set_mark(slot, kind, flag, 1);
  if (gm_GetFrameCount() == period) {
    *last = value;
    return 1;
  }
  return 0;
}

std::uint32_t plBonus_GetItemTotal(std::uint32_t slot) {
  QUORL_OVERRIDE(plBonus_GetItemTotal, slot);
  std::uint32_t sum = 0;
  for (std::uint32_t v : stats_of(slot).x674) sum += v;
  return sum;
}

std::int32_t plBonus_GetItemTotalNew(std::uint32_t slot) {
  QUORL_OVERRIDE(plBonus_GetItemTotalNew, slot);
  std::uint32_t sum = 0;
  for (std::int32_t v : stats_of(slot).x710) sum += static_cast<std::uint32_t>(v);
  return static_cast<std::int32_t>(sum);
}

}  // namespace plbonus
