#pragma once
// The fighter's per-frame process entries, the mod gate in front of four of
// them, and the hitlag begin and end routines that pass hitlag along the
// chain of linked fighters.
#include <cstdint>

#include "quorl_fighter/src/tu/player.hpp"
#include "quorl_link_abi/src/callbacks.hpp"
#include "quorl_link_abi/src/game_link.hpp"
#include "quorl_link_abi/src/seam_site.hpp"
#include "quorl_runtime/src/tu/gobj.hpp"

namespace quorl_types::gen {
struct Fighter;
}

// Process entries whose bodies are not built yet.
inline constexpr TKV_GObjEvent Fighter_procInput =
    quorl_link_abi::Callback<TKV_GObjEvent>::unbuilt<"Fighter_procInput">;
inline constexpr TKV_GObjEvent Fighter_procCollPos =
    quorl_link_abi::Callback<TKV_GObjEvent>::unbuilt<"Fighter_procCollPos">;
inline constexpr TKV_GObjEvent Fighter_procGrabColl =
    quorl_link_abi::Callback<TKV_GObjEvent>::unbuilt<"Fighter_procGrabColl">;
inline constexpr TKV_GObjEvent Fighter_procAttackColl =
    quorl_link_abi::Callback<TKV_GObjEvent>::unbuilt<"Fighter_procAttackColl">;
inline constexpr TKV_GObjEvent Fighter_procCollResolve =
    quorl_link_abi::Callback<TKV_GObjEvent>::unbuilt<"Fighter_procCollResolve">;
inline constexpr TKV_GObjEvent Fighter_procDynamics =
    quorl_link_abi::Callback<TKV_GObjEvent>::unbuilt<"Fighter_procDynamics">;
inline constexpr TKV_GObjEvent Fighter_procCamera =
    quorl_link_abi::Callback<TKV_GObjEvent>::unbuilt<"Fighter_procCamera">;

// Bodies of the gated processes, not built yet.
void Fighter_procHitlag_Body(GObj* gobj);
void Fighter_procAnim_Body(GObj* gobj);
void Fighter_procUpdate_Body(GObj* gobj);
void Fighter_procMap_Body(GObj* gobj);
// Steps of other units not built yet.
void ScriptGame_FighterBenchTick(quorl_types::gen::Fighter* fp);
std::int32_t ScriptGame_VirtualPadApply(quorl_types::gen::Fighter* fp);
void ScriptGame_VirtualPadObserve(quorl_types::gen::Fighter* fp);
void ftCo_800B3900(GObj* gobj);
void ft_80089B08(GObj* gobj);
void plBonus_UpdateFrame(std::uint32_t slot, std::int32_t entity, const Vec3* pos, const Vec3* prev);
void Fighter_8006D10C_Inline1(GObj* gobj);

namespace fighter_proc {

// Gated entries: a machine-code mod may replace them.
void Fighter_procHitlag(GObj* gobj);
void Fighter_procAnim(GObj* gobj);
void Fighter_procUpdate(GObj* gobj);
void Fighter_procMap(GObj* gobj);
// Entries with their bodies here.
void Fighter_procCpu(GObj* gobj);
void Fighter_procIK(GObj* gobj);
void Fighter_procAccessory(GObj* gobj);
void Fighter_procPlayer(GObj* gobj);
// Hitlag.
void Fighter_UnkRecursiveFunc_8006D044(GObj* gobj);
void Fighter_8006D10C(GObj* gobj);
void Fighter_8006CFE0(GObj* gobj);

QUORL_OVERRIDE_SLOT(Fighter_procCpu);
QUORL_OVERRIDE_SLOT(Fighter_procIK);
QUORL_OVERRIDE_SLOT(Fighter_procAccessory);
QUORL_OVERRIDE_SLOT(Fighter_procPlayer);
QUORL_OVERRIDE_SLOT(Fighter_UnkRecursiveFunc_8006D044);
QUORL_OVERRIDE_SLOT(Fighter_8006D10C);
QUORL_OVERRIDE_SLOT(Fighter_8006CFE0);

QUORL_IMPORT_MISSING(Fighter_procHitlag_Body);
QUORL_IMPORT_MISSING(Fighter_procAnim_Body);
QUORL_IMPORT_MISSING(Fighter_procUpdate_Body);
QUORL_IMPORT_MISSING(Fighter_procMap_Body);
QUORL_IMPORT_SEAM(ScriptGame_FighterBenchTick);
QUORL_IMPORT_SEAM(ScriptGame_VirtualPadApply);
QUORL_IMPORT_SEAM(ScriptGame_VirtualPadObserve);
QUORL_IMPORT_MISSING(ftCo_800B3900);
QUORL_IMPORT_MISSING(ft_80089B08);
QUORL_IMPORT_MISSING(plBonus_UpdateFrame);
QUORL_IMPORT_MISSING(Fighter_8006D10C_Inline1);
QUORL_IMPORT_NS(player, Player_8003248C);
QUORL_IMPORT_NS(player, Player_SetEntityPos);
QUORL_IMPORT_NS(player, Player_SetFacingDirection);

}  // namespace fighter_proc
