#pragma once
// The fighter code's own copies of a few player-slot functions; they read the
// slot records directly and stop with their own text on a bad slot.
#include <cstdint>

#include "quorl_fighter/src/tu/player.hpp"

namespace ftplayer {

std::int16_t Player_GetActiveStaminaDamage(std::uint32_t slot);
GObj* Player_GetEntity(std::uint32_t slot);
GObj* Player_GetEntityAtIndex(std::uint32_t slot, std::int32_t index);
std::int32_t Player_GetPlayerCharacter(std::uint32_t slot);
void Player_CountKO(std::uint32_t slot, std::int32_t skip, std::uint32_t other);
void plBonus_SetStat(std::uint32_t slot, std::int32_t kind, std::uint32_t value);
// Copies of the slot fighters' operations.
void Player_80031790(std::uint32_t slot);
void Player_80031848(std::uint32_t slot);
void Player_80031DA8(std::int32_t a, std::int32_t b);
void Player_RemoveFighters(std::uint32_t slot);
void Player_ForgetEntity(std::uint32_t slot, std::uint32_t position);
void Player_80032768(std::uint32_t slot, const Vec3* vec);
void Player_SetEntitiesPos(std::uint32_t slot, const Vec3* vec);
float Player_80032BB0(std::uint32_t slot);

QUORL_OVERRIDE_SLOT(Player_GetActiveStaminaDamage);
QUORL_OVERRIDE_SLOT(Player_GetEntity);
QUORL_OVERRIDE_SLOT(Player_GetEntityAtIndex);
QUORL_OVERRIDE_SLOT(Player_GetPlayerCharacter);
QUORL_OVERRIDE_SLOT(Player_CountKO);
QUORL_OVERRIDE_SLOT(plBonus_SetStat);

QUORL_OVERRIDE_SLOT(Player_80031790);
QUORL_OVERRIDE_SLOT(Player_80031848);
QUORL_OVERRIDE_SLOT(Player_80031DA8);
QUORL_OVERRIDE_SLOT(Player_RemoveFighters);
QUORL_OVERRIDE_SLOT(Player_ForgetEntity);
QUORL_OVERRIDE_SLOT(Player_80032768);
QUORL_OVERRIDE_SLOT(Player_SetEntitiesPos);
QUORL_OVERRIDE_SLOT(Player_80032BB0);

QUORL_IMPORT_MISSING(ftCo_800D4F24);
QUORL_IMPORT(TKV_GObjFree);
QUORL_IMPORT_SEAM(ifStatus_802F6D10);
QUORL_IMPORT_SEAM(ifStatus_802F69C0);
QUORL_IMPORT_SEAM(ifStatus_802F6AF8);
QUORL_IMPORT_SEAM(gm_8016B168);

}  // namespace ftplayer
