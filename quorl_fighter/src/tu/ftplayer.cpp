#include "quorl_fighter/src/tu/ftplayer.hpp"

#include "quorl_core/src/panic.hpp"
#include "quorl_fighter/src/imports.hpp"
#include "quorl_types/gen/records_fighter_image.hpp"

namespace ftplayer {

namespace {

StaticPlayer& slot_of(std::uint32_t slot) {
  if (slot >= PL_SLOT_MAX) quorl::panicf("cant get player struct! {}", slot);
  return player::player_slots[slot];
}

std::uint32_t bounded(std::uint32_t index, std::uint32_t len) {
  if (index >= len) player::index_stop(len, index);
  return index;
}

}  // namespace

std::int16_t Player_GetActiveStaminaDamage(std::uint32_t slot) {
  QUORL_OVERRIDE(Player_GetActiveStaminaDamage, slot);
  StaticPlayer& p = slot_of(slot);
  return p.staminas[bounded(p.transformed[0], 4)];
}

GObj* Player_GetEntity(std::uint32_t slot) {
  QUORL_OVERRIDE(Player_GetEntity, slot);
  StaticPlayer& p = slot_of(slot);
  return p.player_entity[bounded(p.transformed[0], 2)];
}

GObj* Player_GetEntityAtIndex(std::uint32_t slot, std::int32_t index) {
  QUORL_OVERRIDE(Player_GetEntityAtIndex, slot, index);
  StaticPlayer& p = slot_of(slot);
  return p.player_entity[bounded(p.transformed[bounded(static_cast<std::uint32_t>(index), 2)], 2)];
}

std::int32_t Player_GetPlayerCharacter(std::uint32_t slot) {
  QUORL_OVERRIDE(Player_GetPlayerCharacter, slot);
  return slot_of(slot).ckind;
}

void Player_CountKO(std::uint32_t slot, std::int32_t skip, std::uint32_t other) {
  QUORL_OVERRIDE(Player_CountKO, slot, skip, other);
  StaticPlayer& p = slot_of(slot);
  if (skip != 0) return;
  std::uint32_t& kos = p.kos_by_player[bounded(other, PL_SLOT_MAX)];
  if (kos != 0xFFFFFFFF) ++kos;
  if (slot == other) {
    ifStatus_802F6D10(static_cast<std::int32_t>(slot));
  } else if (gm_8016B168() && p.team == slot_of(other).team) {
    ifStatus_802F69C0(static_cast<std::int32_t>(other), static_cast<std::int32_t>(slot));
  } else {
    ifStatus_802F6AF8(static_cast<std::int32_t>(other));
  }
}

void plBonus_SetStat(std::uint32_t slot, std::int32_t kind, std::uint32_t value) {
  QUORL_OVERRIDE(plBonus_SetStat, slot, kind, value);
  if (quorl_fighter::imports::gmDecisionGetType(kind) != 1) {
    quorl::panicf("TKV_ASSERT plbonus:{} {}", 81, "gmDecisionGetType(kind) == Gm_DecType_Point");
  }
  StaticPlayer& p = slot_of(slot);
  p.stale_moves.x904[bounded(static_cast<std::uint32_t>(kind), PL_BONUS_STATS)] = value;
}

// The copies check the slot with their own text, then run the slot layer's
// steps.
void Player_80031790(std::uint32_t slot) {
  QUORL_OVERRIDE(Player_80031790, slot);
  slot_of(slot);
  player::Player_80031790(slot);
}

void Player_80031848(std::uint32_t slot) {
  QUORL_OVERRIDE(Player_80031848, slot);
  slot_of(slot);
  player::Player_80031848(slot);
}

void Player_80031DA8(std::int32_t a, std::int32_t b) {
  QUORL_OVERRIDE(Player_80031DA8, a, b);
  player::Player_80031DA8(a, b);
}

void Player_RemoveFighters(std::uint32_t slot) {
  QUORL_OVERRIDE(Player_RemoveFighters, slot);
  StaticPlayer& p = slot_of(slot);
  for (std::uint32_t i = 0; i < 2; ++i) {
    GObj* g = p.player_entity[bounded(p.transformed[i], 2)];
    if (g == nullptr) continue;
    // is_sleeping: 0x10 of x221F.
    bool sleeping = (static_cast<const quorl_types::gen::Fighter*>(g->user_data)->bf_221c[3] & 0x10) != 0;
    if (!sleeping) ftCo_800D4F24(g, 1);
    TKV_GObjFree(g);
  }
}

void Player_ForgetEntity(std::uint32_t slot, std::uint32_t position) {
  QUORL_OVERRIDE(Player_ForgetEntity, slot, position);
  slot_of(slot);
  player::Player_ForgetEntity(slot, position);
}

void Player_80032768(std::uint32_t slot, const Vec3* vec) {
  QUORL_OVERRIDE(Player_80032768, slot, vec);
  slot_of(slot);
  player::Player_80032768(slot, vec);
}

void Player_SetEntitiesPos(std::uint32_t slot, const Vec3* vec) {
  QUORL_OVERRIDE(Player_SetEntitiesPos, slot, vec);
  slot_of(slot);
  player::Player_SetEntitiesPos(slot, vec);
}

float Player_80032BB0(std::uint32_t slot) {
  QUORL_OVERRIDE(Player_80032BB0, slot);
  slot_of(slot);
  return player::Player_80032BB0(slot);
}

}  // namespace ftplayer
