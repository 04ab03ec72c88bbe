#include "quorl_fighter/src/tu/ftplayer.hpp"

#include "quorl_core/src/panic.hpp"
#include "quorl_fighter/src/imports.hpp"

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

}  // namespace ftplayer
