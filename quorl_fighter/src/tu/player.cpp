#include "quorl_fighter/src/tu/player.hpp"

#include "quorl_core/src/gstatic.hpp"
#include "quorl_core/src/panic.hpp"
#include "quorl_fighter/src/imports.hpp"
#include "quorl_types/gen/records_fighter_image.hpp"

namespace player {

QUORL_GBSS StaticPlayer player_slots[PL_SLOT_MAX];
QUORL_GBSS std::uint16_t ftLib_AttackInstance;
QUORL_GBSS std::uint16_t ftLib_SecondInstance;

// Entity 0 and 1 kinds and the mode of each character kind; the tag feature
// rewrites rows at run time, so the table is game data.
QUORL_GDATA pl_CharacterKindRow ckind_table[PL_CKIND_ROWS] = {
    {{2, -1}, 0},  {{3, -1}, 0},  {{1, -1}, 0},  {{24, -1}, 0}, {{4, -1}, 0},  {{5, -1}, 0},  {{6, -1}, 0},
    {{17, -1}, 0}, {{0, -1}, 0},  {{18, -1}, 0}, {{16, -1}, 0}, {{8, -1}, 0},  {{9, -1}, 0},  {{12, -1}, 0},
    {{10, 11}, 0}, {{15, -1}, 0}, {{13, -1}, 0}, {{14, -1}, 0}, {{19, 7}, 1},  {{7, 19}, 1},  {{22, -1}, 0},
    {{20, -1}, 0}, {{21, -1}, 0}, {{26, -1}, 0}, {{23, -1}, 0}, {{25, -1}, 0}, {{27, -1}, 0}, {{29, -1}, 0},
    {{30, -1}, 0}, {{31, -1}, 0}, {{28, -1}, 0}, {{32, -1}, 0}, {{10, -1}, 0},
};

void cant_get_player(std::uint32_t slot) {
  quorl::panicf("src/quorl/pl/player.c:102: cant get player struct! {}", slot);
}

void index_stop(std::uint32_t len, std::uint32_t index) {
  quorl::panicf("index out of bounds: the len is {} but the index is {}", len, index);
}

namespace {

using quorl_types::gen::Fighter;

StaticPlayer& slot_of(std::uint32_t slot) {
  if (slot >= PL_SLOT_MAX) cant_get_player(slot);
  return player_slots[slot];
}

std::uint32_t bounded(std::uint32_t index, std::uint32_t len) {
  if (index >= len) index_stop(len, index);
  return index;
}

const pl_CharacterKindRow& row_of(std::int32_t ckind) {
  return ckind_table[bounded(static_cast<std::uint32_t>(ckind), PL_CKIND_ROWS)];
}

// The entity index behind position 0 (active) or 1.
std::uint8_t entity_at(const StaticPlayer& p, std::uint32_t position) { return p.transformed[bounded(position, 2)]; }

Fighter* fighter_of(GObj* gobj) { return static_cast<Fighter*>(gobj->user_data); }

// Each existing entity's fighter, the active one first.
template <class Fn>
void for_each_entity(StaticPlayer& p, Fn fn) {
  for (std::uint32_t i = 0; i < 2; ++i) {
    if (GObj* g = p.player_entity[bounded(entity_at(p, i), 2)]) fn(g);
  }
}

std::uint8_t bit(std::uint8_t byte, std::uint8_t mask) { return (byte & mask) != 0 ? 1 : 0; }

void put_bit(std::uint8_t& byte, std::uint8_t mask, std::int32_t value) {
  byte = static_cast<std::uint8_t>((value & 1) != 0 ? (byte | mask) : (byte & ~mask));
}

std::uint8_t flag_mask(int n) { return static_cast<std::uint8_t>(0x80u >> n); }

}  // namespace

StaticPlayer* Player_GetPtrForSlot(std::uint32_t slot) { return &slot_of(slot); }

std::uint32_t Player_GetPlayerState(std::uint32_t slot) { return slot_of(slot).player_state; }
std::int32_t Player_GetPlayerCharacter(std::uint32_t slot) { return slot_of(slot).ckind; }
void Player_SetPlayerCharacter(std::uint32_t slot, std::int32_t ckind) { slot_of(slot).ckind = ckind; }
std::int32_t Player_GetPlayerSlotType(std::uint32_t slot) { return slot_of(slot).pkind; }
void Player_SetSlottype(std::uint32_t slot, std::int32_t pkind) { slot_of(slot).pkind = pkind; }

// The partner of a simultaneous pair is computer-driven.
std::int32_t Player_8003248C(std::uint32_t slot, std::int32_t entity) {
  StaticPlayer& p = slot_of(slot);
  if (entity == 1 && row_of(p.ckind).mode == 0 && (p.pkind == PKIND_HUMAN || p.pkind == PKIND_CPU)) return PKIND_CPU;
  return p.pkind;
}

std::int32_t Player_GetEntityFighterKind(std::uint32_t slot, std::int32_t entity) {
  StaticPlayer& p = slot_of(slot);
  if (entity != 0 && entity != 1) return -1;
  return row_of(p.ckind).kind[entity];
}

float Player_GetFacingDirection(std::uint32_t slot) { return slot_of(slot).facing_direction; }
void Player_SetFacingDirection(std::uint32_t slot, float value) { slot_of(slot).facing_direction = value; }

void Player_SetFacingDirectionConditional(std::uint32_t slot, std::int32_t skip, float value) {
  StaticPlayer& p = slot_of(slot);
  if (skip == 0) p.facing_direction = value;
}

void Player_SetPlayerAndEntityFacingDirection(std::uint32_t slot, float value) {
  StaticPlayer& p = slot_of(slot);
  p.facing_direction = value;
  for_each_entity(p, [&](GObj* g) {
    Fighter* fp = fighter_of(g);
    fp->facing_dir = value;
    ftPartSetRotY(fp, 0, static_cast<float>(static_cast<double>(fp->facing_dir) * 1.5707963267948966));
  });
}

std::uint8_t Player_GetCostumeId(std::uint32_t slot) { return slot_of(slot).costume_id; }
void Player_SetCostumeId(std::uint32_t slot, std::int32_t value) {
  slot_of(slot).costume_id = static_cast<std::uint8_t>(value);
}
std::uint8_t Player_GetUnk45(std::uint32_t slot) {
  StaticPlayer& p = slot_of(slot);
  return p.pkind != PKIND_HUMAN ? 4 : p.unk45;
}
void Player_SetUnk45(std::uint32_t slot, std::int32_t value) { slot_of(slot).unk45 = static_cast<std::uint8_t>(value); }
std::int8_t Player_GetSubColor(std::uint32_t slot) { return slot_of(slot).sub_color; }
void Player_SetSubColor(std::uint32_t slot, std::int32_t value) {
  slot_of(slot).sub_color = static_cast<std::int8_t>(value);
}
std::uint8_t Player_GetTeam(std::uint32_t slot) { return slot_of(slot).team; }
void Player_SetTeam(std::uint32_t slot, std::int32_t value) { slot_of(slot).team = static_cast<std::uint8_t>(value); }
std::uint8_t Player_GetPadPort(std::uint32_t slot) { return slot_of(slot).pad_port; }
void Player_SetPadPort(std::uint32_t slot, std::int32_t value) {
  slot_of(slot).pad_port = static_cast<std::uint8_t>(value);
}
std::uint8_t Player_GetCpuLevel(std::uint32_t slot) { return slot_of(slot).cpu_level; }

void Player_SetPlayerAndEntityCpuLevel(std::uint32_t slot, std::int32_t level) {
  StaticPlayer& p = slot_of(slot);
  p.cpu_level = static_cast<std::uint8_t>(level);
  for_each_entity(p, [&](GObj* g) {
    Fighter* fp = fighter_of(g);
    ftCo_800A101C(fp, fp->cpu.kind, level, fp->cpu.x14);
  });
}

std::uint8_t Player_GetCpuType(std::uint32_t slot) { return slot_of(slot).cpu_type; }

void Player_SetPlayerAndEntityCpuType(std::uint32_t slot, std::int32_t type) {
  StaticPlayer& p = slot_of(slot);
  p.cpu_type = static_cast<std::uint8_t>(type);
  for_each_entity(p, [&](GObj* g) {
    Fighter* fp = fighter_of(g);
    ftCo_800A101C(fp, type, fp->cpu.level, fp->cpu.x14);
  });
}

std::uint8_t Player_GetHandicap(std::uint32_t slot) { return slot_of(slot).handicap; }
void Player_SetHandicap(std::uint32_t slot, std::int32_t value) {
  slot_of(slot).handicap = static_cast<std::uint8_t>(value);
}
void Player_SetUnk4C(std::uint32_t slot, std::int32_t value) { slot_of(slot).unk4C = static_cast<std::int8_t>(value); }
std::int8_t Player_GetUnk4D(std::uint32_t slot) { return slot_of(slot).unk4D; }
void Player_SetUnk4D(std::uint32_t slot, std::int32_t value) { slot_of(slot).unk4D = static_cast<std::int8_t>(value); }
std::int8_t Player_80032F30(std::uint32_t slot) { return slot_of(slot).unk4E; }
void Player_80032FA4(std::uint32_t slot, std::int32_t value) { slot_of(slot).unk4E = static_cast<std::int8_t>(value); }
float Player_GetUnk50(std::uint32_t slot) { return slot_of(slot).unk50; }

float Player_GetAttackRatio(std::uint32_t slot) {
  QUORL_OVERRIDE(Player_GetAttackRatio, slot);
  StaticPlayer& p = slot_of(slot);
  using quorl_fighter::imports::ScriptGame_PlayerAttackRatio;
  if (ScriptGame_PlayerAttackRatio.installed()) return ScriptGame_PlayerAttackRatio(static_cast<std::int32_t>(slot));
  return p.attack_ratio;
}
void Player_SetAttackRatio(std::uint32_t slot, float value) { slot_of(slot).attack_ratio = value; }

float Player_GetDefenseRatio(std::uint32_t slot) {
  QUORL_OVERRIDE(Player_GetDefenseRatio, slot);
  StaticPlayer& p = slot_of(slot);
  using quorl_fighter::imports::ScriptGame_PlayerDefenseRatio;
  if (ScriptGame_PlayerDefenseRatio.installed()) return ScriptGame_PlayerDefenseRatio(static_cast<std::int32_t>(slot));
  return p.defense_ratio;
}
void Player_SetDefenseRatio(std::uint32_t slot, float value) { slot_of(slot).defense_ratio = value; }
float Player_GetModelScale(std::uint32_t slot) { return slot_of(slot).model_scale; }
void Player_SetModelScale(std::uint32_t slot, float value) { slot_of(slot).model_scale = value; }

void Player_SetScale(std::uint32_t slot, float scale) {
  StaticPlayer& p = slot_of(slot);
  p.model_scale = scale;
  for_each_entity(p, [&](GObj* g) {
    fighter_of(g)->x34_scale.y = scale;
    Fighter_UpdateModelScale(g);
    ftCommon_ScaleHeldItems(g);
  });
}

void Player_SetHPByIndex(std::uint32_t slot, std::int32_t entity, std::int32_t value) {
  StaticPlayer& p = slot_of(slot);
  p.staminas[bounded(entity_at(p, static_cast<std::uint32_t>(entity)), 4)] = static_cast<std::int16_t>(value);
}

void Player_SetHUDDamage(std::uint32_t slot, std::int32_t value) {
  StaticPlayer& p = slot_of(slot);
  p.staminas[bounded(p.transformed[0], 4)] = static_cast<std::int16_t>(value);
  p.staminas[bounded(p.transformed[1], 4)] = static_cast<std::int16_t>(value);
  for_each_entity(p, [&](GObj* g) { fighter_of(g)->dmg.x1830_percent = static_cast<float>(value); });
}

std::int16_t Player_GetOtherStamina(std::uint32_t slot) { return slot_of(slot).staminas[PL_STAMINA]; }
void Player_SetOtherStamina(std::uint32_t slot, std::int32_t value) {
  slot_of(slot).staminas[PL_STAMINA] = static_cast<std::int16_t>(value);
}

std::int32_t Player_GetRemainingHPByIndex(std::uint32_t slot, std::int32_t entity) {
  StaticPlayer& p = slot_of(slot);
  std::int32_t left = p.staminas[PL_STAMINA] - p.staminas[bounded(entity_at(p, static_cast<std::uint32_t>(entity)), 4)];
  return left > 0 ? left : 0;
}

std::int32_t Player_GetFalls(std::uint32_t slot) {
  StaticPlayer& p = slot_of(slot);
  const pl_CharacterKindRow& row = row_of(p.ckind);
  std::int32_t falls = p.falls[bounded(p.transformed[0], 2)];
  if (row.mode == 1 && row.kind[1] != -1) falls += p.falls[bounded(p.transformed[1], 2)];
  return falls;
}

void Player_SetFalls(std::uint32_t slot, std::int32_t value) {
  StaticPlayer& p = slot_of(slot);
  p.falls[bounded(p.transformed[0], 2)] = value;
}

std::int32_t Player_GetFallsByIndex(std::uint32_t slot, std::int32_t entity) {
  StaticPlayer& p = slot_of(slot);
  return p.falls[bounded(entity_at(p, static_cast<std::uint32_t>(entity)), 2)];
}

void Player_SetFallsByIndex(std::uint32_t slot, std::int32_t entity, std::int32_t value) {
  StaticPlayer& p = slot_of(slot);
  p.falls[bounded(entity_at(p, static_cast<std::uint32_t>(entity)), 2)] = value;
}

std::uint32_t Player_GetKOsByPlayerIndex(std::uint32_t slot, std::uint32_t victim) {
  return slot_of(slot).kos_by_player[bounded(victim, PL_SLOT_MAX)];
}

void Player_UpdateKOsBySlot(std::uint32_t slot, std::int32_t skip, std::uint32_t victim) {
  StaticPlayer& p = slot_of(slot);
  if (skip != 0) return;
  std::uint32_t& kos = p.kos_by_player[bounded(victim, PL_SLOT_MAX)];
  if (kos != 0xFFFFFFFF) ++kos;
  if (slot == victim) {
    ifStatus_802F6D10(static_cast<std::int32_t>(slot));
  } else if (gm_8016B168() && p.team == slot_of(victim).team) {
    ifStatus_802F69C0(static_cast<std::int32_t>(victim), static_cast<std::int32_t>(slot));
  } else {
    ifStatus_802F6AF8(static_cast<std::int32_t>(victim));
  }
}

std::uint32_t Player_GetMatchFrameCount(std::uint32_t slot) { return slot_of(slot).match_frame_count; }

void Player_UpdateMatchFrameCount(std::uint32_t slot, std::int32_t skip) {
  StaticPlayer& p = slot_of(slot);
  if (skip != 0 || p.match_frame_count != 0xFFFFFFFF) return;
  p.match_frame_count = quorl_fighter::imports::gm_GetFrameCount();
}

std::uint16_t Player_GetSelfDestructs(std::uint32_t slot) { return slot_of(slot).self_destructs; }

void Player_SetSelfDestructs(std::uint32_t slot, std::int32_t value) {
  StaticPlayer& p = slot_of(slot);
  if (static_cast<std::uint32_t>(value) > 0xFFFF) return;
  p.self_destructs = static_cast<std::uint16_t>(value);
}

void Player_IncSelfDestructs(std::uint32_t slot, std::int32_t skip) {
  StaticPlayer& p = slot_of(slot);
  if (skip != 0 || p.self_destructs == 0xFFFF) return;
  ++p.self_destructs;
  ifStatus_RefreshSelfDestructs(static_cast<std::int32_t>(slot));
}

std::int8_t Player_GetStocks(std::uint32_t slot) { return slot_of(slot).stocks; }
void Player_SetStocks(std::uint32_t slot, std::int32_t value) {
  slot_of(slot).stocks = static_cast<std::int8_t>(value);
}
void Player_LoseStock(std::uint32_t slot) {
  StaticPlayer& p = slot_of(slot);
  if (p.stocks > 0) --p.stocks;
}
std::int32_t Player_GetCoins(std::uint32_t slot) { return slot_of(slot).current_coins; }
void Player_SetCoins(std::uint32_t slot, std::int32_t value) { slot_of(slot).current_coins = value; }
std::int32_t Player_GetTotalCoins(std::uint32_t slot) { return slot_of(slot).total_coins; }
void Player_SetTotalCoins(std::uint32_t slot, std::int32_t value) { slot_of(slot).total_coins = value; }
std::int32_t Player_GetUnk98(std::uint32_t slot) { return slot_of(slot).unk98; }
std::int32_t Player_GetUnk9C(std::uint32_t slot) { return slot_of(slot).unk9C; }
void Player_SetUnk9C(std::uint32_t slot, std::int32_t value) { slot_of(slot).unk9C = value; }

std::int32_t Player_GetJoystickCountByIndex(std::uint32_t slot, std::int32_t entity) {
  StaticPlayer& p = slot_of(slot);
  return p.joystick_direction_input_count[bounded(entity_at(p, static_cast<std::uint32_t>(entity)), 2)];
}

void Player_UpdateJoystickCountByIndex(std::uint32_t slot, std::int32_t entity) {
  StaticPlayer& p = slot_of(slot);
  ++p.joystick_direction_input_count[bounded(entity_at(p, static_cast<std::uint32_t>(entity)), 2)];
}

std::int32_t Player_GetNametagSlotID(std::uint32_t slot) { return slot_of(slot).nametag_slot_id; }
void Player_SetNametagSlotID(std::uint32_t slot, std::int32_t value) { slot_of(slot).nametag_slot_id = value; }

std::uint8_t Player_GetFlagsBit(std::uint32_t slot, int n) { return bit(slot_of(slot).flags, flag_mask(n)); }
std::uint8_t Player_GetFlagsBit1(std::uint32_t slot) { return Player_GetFlagsBit(slot, 1); }
std::uint8_t Player_GetFlagsBit3(std::uint32_t slot) { return Player_GetFlagsBit(slot, 3); }
std::uint8_t Player_GetFlagsBit4(std::uint32_t slot) { return Player_GetFlagsBit(slot, 4); }
std::uint8_t Player_GetFlagsBit5(std::uint32_t slot) { return Player_GetFlagsBit(slot, 5); }
std::uint8_t Player_GetFlagsBit6(std::uint32_t slot) { return Player_GetFlagsBit(slot, 6); }
std::uint8_t Player_GetFlagsBit7(std::uint32_t slot) { return Player_GetFlagsBit(slot, 7); }
void Player_SetFlagsBit0(std::uint32_t slot, std::int32_t value) { put_bit(slot_of(slot).flags, flag_mask(0), value); }
void Player_SetFlagsBit3(std::uint32_t slot, std::int32_t value) { put_bit(slot_of(slot).flags, flag_mask(3), value); }
void Player_SetFlagsBit5(std::uint32_t slot, std::int32_t value) { put_bit(slot_of(slot).flags, flag_mask(5), value); }
void Player_SetFlagsBit6(std::uint32_t slot, std::int32_t value) { put_bit(slot_of(slot).flags, flag_mask(6), value); }
void Player_SetFlagsBit7(std::uint32_t slot, std::int32_t value) { put_bit(slot_of(slot).flags, flag_mask(7), value); }
void Player_SetFlagsBit1(std::uint32_t slot) { put_bit(slot_of(slot).flags, flag_mask(1), 1); }
void Player_UnsetFlagsBit1(std::uint32_t slot) { put_bit(slot_of(slot).flags, flag_mask(1), 0); }

std::uint8_t Player_800353BC(std::uint32_t slot) {
  StaticPlayer& p = slot_of(slot);
  return p.player_state == 2 ? bit(p.flags, PL_FLAGS_RUMBLE) : 0;
}

std::uint8_t Player_8003544C(std::uint32_t slot, std::int32_t skip) {
  StaticPlayer& p = slot_of(slot);
  if (skip != 0) return 0;
  return p.player_state == 2 ? bit(p.flags, PL_FLAGS_RUMBLE) : 0;
}

std::uint8_t Player_GetMoreFlagsBit0(std::uint32_t slot) { return bit(slot_of(slot).more_flags, flag_mask(0)); }
std::uint8_t Player_GetMoreFlagsBit1(std::uint32_t slot) { return bit(slot_of(slot).more_flags, flag_mask(1)); }
std::uint8_t Player_GetMoreFlagsBit2(std::uint32_t slot) { return bit(slot_of(slot).more_flags, flag_mask(2)); }
std::uint8_t Player_GetMoreFlagsBit3(std::uint32_t slot) { return bit(slot_of(slot).more_flags, flag_mask(3)); }
std::uint8_t Player_GetMoreFlagsBit4(std::uint32_t slot) { return bit(slot_of(slot).more_flags, flag_mask(4)); }
std::uint8_t Player_GetMoreFlagsBit5(std::uint32_t slot) { return bit(slot_of(slot).more_flags, flag_mask(5)); }
std::uint8_t Player_GetMoreFlagsBit6(std::uint32_t slot) { return slot_of(slot).more_flags & PL_MORE_FLAGS_B6; }
void Player_SetMoreFlagsBit1(std::uint32_t slot, std::int32_t value) {
  put_bit(slot_of(slot).more_flags, flag_mask(1), value);
}
void Player_SetMoreFlagsBit2(std::uint32_t slot, std::int32_t value) {
  put_bit(slot_of(slot).more_flags, flag_mask(2), value);
}
void Player_SetMoreFlagsBit3(std::uint32_t slot, std::int32_t value) {
  put_bit(slot_of(slot).more_flags, flag_mask(3), value);
}
void Player_SetMoreFlagsBit4(std::uint32_t slot, std::int32_t value) {
  put_bit(slot_of(slot).more_flags, flag_mask(4), value);
}
void Player_SetMoreFlagsBit5(std::uint32_t slot, std::int32_t value) {
  put_bit(slot_of(slot).more_flags, flag_mask(5), value);
}
void Player_SetMoreFlagsBit6(std::uint32_t slot, std::int32_t value) {
  std::uint8_t& b = slot_of(slot).more_flags;
  b = static_cast<std::uint8_t>((b & ~PL_MORE_FLAGS_B6) | (value & PL_MORE_FLAGS_B6));
}
std::uint8_t Player_GetFlagsAEBit0(std::uint32_t slot) { return bit(slot_of(slot).flagsAE, flag_mask(0)); }
void Player_SetFlagsAEBit0(std::uint32_t slot, std::int32_t value) {
  put_bit(slot_of(slot).flagsAE, flag_mask(0), value);
}
std::uint8_t Player_GetFlagsAEBit1(std::uint32_t slot) { return bit(slot_of(slot).flagsAE, flag_mask(1)); }
void Player_SetFlagsAEBit1(std::uint32_t slot, std::int32_t value) {
  put_bit(slot_of(slot).flagsAE, flag_mask(1), value);
}

void Player_GetSpawnPlatformPos(std::uint32_t slot, Vec3* out) {
  *out = slot_of(slot).player_poses[PL_POSE_SPAWN_PLATFORM];
}
void Player_SetSpawnPlatformPos(std::uint32_t slot, const Vec3* vec) {
  slot_of(slot).player_poses[PL_POSE_SPAWN_PLATFORM] = *vec;
}
void Player_GetSomePos(std::uint32_t slot, Vec3* out) { *out = slot_of(slot).player_poses[PL_POSE_SOME_OTHER]; }
void Player_SetSomePos(std::uint32_t slot, const Vec3* vec) { slot_of(slot).player_poses[PL_POSE_SOME_OTHER] = *vec; }

void Player_LoadPlayerCoords(std::uint32_t slot, Vec3* out) {
  StaticPlayer& p = slot_of(slot);
  *out = p.player_poses[bounded(p.transformed[0], 4)];
}

void Player_80032768(std::uint32_t slot, const Vec3* vec) {
  StaticPlayer& p = slot_of(slot);
  p.player_poses[bounded(p.transformed[0], 4)] = *vec;
  p.player_poses[bounded(p.transformed[1], 4)] = *vec;
}

void Player_SetEntityPos(std::uint32_t slot, std::int32_t entity, const Vec3* vec) {
  StaticPlayer& p = slot_of(slot);
  p.player_poses[bounded(entity_at(p, static_cast<std::uint32_t>(entity)), 4)] = *vec;
}

void Player_MoveEntities(std::uint32_t slot, const Vec3* vec) {
  QUORL_OVERRIDE(Player_MoveEntities, slot, vec);
  StaticPlayer& p = slot_of(slot);
  p.player_poses[bounded(p.transformed[0], 4)] = *vec;
  p.player_poses[bounded(p.transformed[1], 4)] = *vec;
  for_each_entity(p, [&](GObj* g) { ftlib_80087140(g); });
}

void Player_SwapTransformedStates(std::uint32_t slot, std::uint32_t i, std::uint32_t j) {
  StaticPlayer& p = slot_of(slot);
  std::uint8_t& a = p.transformed[bounded(i, 2)];
  std::uint8_t& b = p.transformed[bounded(j, 2)];
  std::uint8_t t = a;
  a = b;
  b = t;
}

GObj* Player_GetEntity(std::uint32_t slot) {
  StaticPlayer& p = slot_of(slot);
  return p.player_entity[bounded(p.transformed[0], 2)];
}

GObj* Player_GetEntityAtIndex(std::uint32_t slot, std::int32_t entity) {
  StaticPlayer& p = slot_of(slot);
  return p.player_entity[bounded(entity_at(p, static_cast<std::uint32_t>(entity)), 2)];
}

void Player_SetStructFunc(std::uint32_t slot, PlayerStructFunc fn) { slot_of(slot).struct_func = fn; }
plActionStats* Player_GetActionStats(std::uint32_t slot) {
  return &slot_of(slot).stale_moves.total_attack_count_struct;
}
StaleMoveTable* Player_GetStaleMoveTableIndexPtr(std::uint32_t slot) { return &slot_of(slot).stale_moves; }

void Player_InitOrResetPlayer(std::uint32_t slot) {
  StaticPlayer& p = slot_of(slot);
  p.player_state = 0;
  p.ckind = 8;
  p.pkind = PKIND_NONE;
  // The entities' poses go through the old order first.
  p.player_poses[bounded(p.transformed[0], 4)] = {};
  p.player_poses[bounded(p.transformed[1], 4)] = {};
  p.transformed[0] = 0;
  p.transformed[1] = 1;
  p.player_poses[PL_POSE_SPAWN_PLATFORM] = {};
  p.player_poses[PL_POSE_SOME_OTHER] = {};
  p.costume_id = 0;
  p.unk45 = 0;
  p.sub_color = 0;
  p.team = 0;
  p.pad_port = 0;
  p.cpu_level = 0;
  p.cpu_type = 4;
  p.handicap = 0;
  p.unk4C = 0;
  p.unk4D = 4;
  p.unk4E = -1;
  p.unk50 = 1.0f;
  p.attack_ratio = 1.0f;
  p.defense_ratio = 1.0f;
  p.model_scale = 1.0f;
  p.staminas[0] = 0;
  p.staminas[1] = 0;
  p.staminas[2] = 0;
  p.falls[0] = 0;
  p.falls[1] = 0;
  for (std::uint32_t& k : p.kos_by_player) k = 0;
  p.match_frame_count = 0xFFFFFFFF;
  p.self_destructs = 0;
  p.stocks = 0;
  p.current_coins = 0;
  p.total_coins = 0;
  p.unk98 = 0;
  p.unk9C = 0;
  p.joystick_direction_input_count[0] = 0;
  p.joystick_direction_input_count[1] = 0;
  p.nametag_slot_id = 0;
  p.flags = 0;
  p.more_flags = 0;
  p.flagsAE = static_cast<std::uint8_t>(p.flagsAE & ~0xC0u);
  p.player_entity[0] = nullptr;
  p.player_entity[1] = nullptr;
  p.struct_func = nullptr;
}

void ftLib_StartAttackInstances() {
  QUORL_OVERRIDE(ftLib_StartAttackInstances);
  ftLib_AttackInstance = 1;
}

void ftLib_StartSecondInstances() {
  QUORL_OVERRIDE(ftLib_StartSecondInstances);
  ftLib_SecondInstance = 1;
}

void Player_InitAllPlayers() {
  ftLib_StartAttackInstances();
  ftLib_StartSecondInstances();
  for (std::uint32_t slot = 0; slot < PL_SLOT_MAX; ++slot) {
    Player_InitOrResetPlayer(slot);
    plbonus::plStats_ResetSlot(slot);
  }
}

void Player_80036CF0(std::uint32_t slot) {
  Player_InitOrResetPlayer(slot);
  plbonus::plStats_ResetSlot(slot);
}

void Player_80036D24(std::uint32_t slot) {
  Player_InitOrResetPlayer(slot);
  plbonus::plStats_ForgetSlot(slot);
}

}  // namespace player
