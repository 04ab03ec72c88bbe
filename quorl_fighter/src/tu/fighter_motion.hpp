#pragma once
// The motion-state change: every change of a fighter's state goes through
// Fighter_ChangeMotionState, which ends or keeps the old state's effects by
// its flags word, looks up the new row, starts its animation and command
// script and installs its five callbacks.
#include <cstdint>

#include "quorl_fighter/src/tu/ftdata.hpp"
#include "quorl_fighter/src/tu/ftparts.hpp"
#include "quorl_link_abi/src/game_link.hpp"
#include "quorl_link_abi/src/seam_site.hpp"
#include "quorl_runtime/src/tu/gobj.hpp"
#include "quorl_runtime/src/tu/jobj.hpp"

namespace quorl_types::gen {
struct Fighter;
struct FigaTree;
}  // namespace quorl_types::gen

namespace quorl_fighter {
struct MotionState;
}

// Flags of the change (a set bit keeps or skips the piece named).
inline constexpr std::uint32_t FT_MC_KEEP_FASTFALL = 0x1;
inline constexpr std::uint32_t FT_MC_KEEP_EFFECTS = 0x2;
inline constexpr std::uint32_t FT_MC_KEEP_BODY_STATE = 0x4;
inline constexpr std::uint32_t FT_MC_KEEP_HITBOXES = 0x8;
inline constexpr std::uint32_t FT_MC_KEEP_MODEL_VARIANTS = 0x10;
inline constexpr std::uint32_t FT_MC_NO_TRANSN_VELOCITY = 0x20;
inline constexpr std::uint32_t FT_MC_SKIP_X18C8 = 0x40;
inline constexpr std::uint32_t FT_MC_SKIP_COSTUME = 0x80;
inline constexpr std::uint32_t FT_MC_KEEP_THROWN_OWNER = 0x100;
inline constexpr std::uint32_t FT_MC_KEEP_SOUNDS = 0x200;
inline constexpr std::uint32_t FT_MC_SKIP_ITEM_FALL = 0x400;
inline constexpr std::uint32_t FT_MC_KEEP_SOME_RUMBLE = 0x800;
inline constexpr std::uint32_t FT_MC_SKIP_COLANIM = 0x1000;
inline constexpr std::uint32_t FT_MC_KEEP_ACCESSORY = 0x2000;
inline constexpr std::uint32_t FT_MC_SCRIPT_KEEP_GOING = 0x4000;
inline constexpr std::uint32_t FT_MC_KEEP_X209A = 0x8000;
inline constexpr std::uint32_t FT_MC_KEEP_INTANGIBLE = 0x10000;
inline constexpr std::uint32_t FT_MC_KEEP_X2100 = 0x20000;
inline constexpr std::uint32_t FT_MC_ITEM_VISIBILITY = 0x40000;
inline constexpr std::uint32_t FT_MC_KEEP_X2222_B2 = 0x80000;
inline constexpr std::uint32_t FT_MC_X100_ZERO = 0x100000;
inline constexpr std::uint32_t FT_MC_FREEZE = 0x200000;
inline constexpr std::uint32_t FT_MC_KEEP_X221E_B4 = 0x400000;
inline constexpr std::uint32_t FT_MC_KEEP_X2223_B4 = 0x800000;
inline constexpr std::uint32_t FT_MC_KEEP_X221C_Y = 0x1000000;
inline constexpr std::uint32_t FT_MC_SKIP_STALE = 0x2000000;
inline constexpr std::uint32_t FT_MC_KEEP_X2225_B2 = 0x4000000;
inline constexpr std::uint32_t FT_MC_KEEP_X2227_B2 = 0x8000000;
inline constexpr std::uint32_t FT_MC_KEEP_X221C_B6 = 0x10000000;
inline constexpr std::uint32_t FT_MC_NO_ANIM = 0x20000000;

// Steps of other units not built yet.
void ftEffect_FlushQueued(quorl_types::gen::Fighter* fp);
void ftcoll_8007aff8(GObj* gobj);
void ftColl_EndX2219B4(GObj* gobj);
void ftColl_SetBodyState(GObj* gobj, std::int32_t state);
void ftColl_EndX221AB5(GObj* gobj);
void ftcoll_8007b4e0(GObj* gobj);
void ftAnim_80070654(GObj* gobj);
std::int32_t ftCo_GetHeldItemFallVariant(GObj* gobj);
void ftCommon_EnterHeldItemFallVariant(GObj* gobj, std::int32_t variant);
void ftAnim_80070F28(GObj* gobj);
void ftAnim_80070E74(GObj* gobj);
void ftCommon_StopRumble(quorl_types::gen::Fighter* fp, std::int32_t code);
void ftcoll_8007b6ec(GObj* gobj);
void ftColl_8007B760(GObj* gobj, std::int32_t frames);
void ftCommon_ItemVisibility(GObj* gobj);
void ftColAnim_OnMotionChange(GObj* gobj);
void ftCommon_DestroyEffects(GObj* gobj);
void TKV_JObjRemoveAll(TKV_JObj* jobj);
void ftCommon_KindGroundHook(GObj* gobj);
void plBonus_IncStat(std::uint32_t slot, std::int32_t kind);
void Player_KeepSmallerX2140(std::int32_t slot, std::int32_t entity, float value);
void lbAudioAx_80023870(std::int32_t sound, std::int32_t channel, std::int32_t voice, std::int32_t unused);
void ftCo_800BFFD0(quorl_types::gen::Fighter* fp, std::int32_t anim, std::int32_t arg);
void pltrick_Stale(quorl_types::gen::Fighter* fp, std::uint32_t previous_attack);
void ftDynamics_OnMotionChange(quorl_types::gen::Fighter* fp, std::uint8_t* entry);
void ftAnim_ApplyMotionAnim(GObj* gobj, float frame, float speed, float blend);
void ftAnim_8006E9B4(GObj* gobj);
void ftAction_8007349C(GObj* gobj);
void ftAction_80073354(GObj* gobj);
void ftco_800c0408(GObj* gobj);
void ftAction_80073240(GObj* gobj);
void TKV_JObjRemoveAnimByFlags(TKV_JObj* jobj, std::uint32_t flags);
void ScriptGame_NoteMotion(quorl_types::gen::Fighter* fp, std::int32_t id);
std::int32_t Vuru_MotionAnimRow(quorl_types::gen::Fighter* fp, std::int32_t id);
std::int32_t ScriptGame_LabPreviewRow(quorl_types::gen::Fighter* fp, std::int32_t id);
void Vuru_OnActionChange(GObj* gobj);
void ftParts_ApplyStateFlags(quorl_types::gen::Fighter* fp, std::uint32_t flags);

namespace fighter_motion {

using quorl_types::gen::Fighter;

void Fighter_ChangeMotionState(GObj* gobj, std::int32_t id, std::uint32_t flags, float start, float speed, float blend,
                               GObj* other);
// The row of state `id` of a fighter.
const quorl_fighter::MotionState* Fighter_MotionRow(GObj* gobj, std::int32_t id);

QUORL_OVERRIDE_SLOT(Fighter_ChangeMotionState);

QUORL_IMPORT_SEAM(ftEffect_FlushQueued);
QUORL_IMPORT_MISSING(ftcoll_8007aff8);
QUORL_IMPORT_MISSING(ftColl_EndX2219B4);
QUORL_IMPORT_MISSING(ftColl_SetBodyState);
QUORL_IMPORT_MISSING(ftColl_EndX221AB5);
QUORL_IMPORT_MISSING(ftcoll_8007b4e0);
QUORL_IMPORT_NS(ftparts, ftparts_80074a8c);
QUORL_IMPORT_MISSING(ftAnim_80070654);
QUORL_IMPORT_SEAM(ftCo_GetHeldItemFallVariant);
QUORL_IMPORT_MISSING(ftCommon_EnterHeldItemFallVariant);
QUORL_IMPORT_MISSING(ftAnim_80070F28);
QUORL_IMPORT_MISSING(ftAnim_80070E74);
QUORL_IMPORT_SEAM(ftCommon_StopRumble);
QUORL_IMPORT_MISSING(ftcoll_8007b6ec);
QUORL_IMPORT_MISSING(ftColl_8007B760);
QUORL_IMPORT_SEAM(ftCommon_ItemVisibility);
QUORL_IMPORT_SEAM(ftColAnim_OnMotionChange);
QUORL_IMPORT_SEAM(ftCommon_DestroyEffects);
QUORL_IMPORT(TKV_JObjRemoveAll);
QUORL_IMPORT_MISSING(plBonus_IncStat);
QUORL_IMPORT_MISSING(Player_KeepSmallerX2140);
QUORL_IMPORT_SEAM(lbAudioAx_80023870);
QUORL_IMPORT_NS(ftparts, ftPartSetRotX);
QUORL_IMPORT_NS(ftparts, ftPartSetRotY);
QUORL_IMPORT_NS(ftparts, ftPartSetRotZ);
QUORL_IMPORT_SEAM(ftCo_800BFFD0);
QUORL_IMPORT_MISSING(pltrick_Stale);
QUORL_IMPORT_MISSING(ftDynamics_OnMotionChange);
QUORL_IMPORT_NS(ftdata, ftData_80085CD8);
QUORL_IMPORT_MISSING(ftAnim_ApplyMotionAnim);
QUORL_IMPORT_MISSING(ftAnim_8006E9B4);
QUORL_IMPORT_MISSING(ftAction_8007349C);
QUORL_IMPORT_MISSING(ftAction_80073354);
QUORL_IMPORT_MISSING(ftco_800c0408);
QUORL_IMPORT_MISSING(ftAction_80073240);
QUORL_IMPORT_MISSING(TKV_JObjRemoveAnimByFlags);
QUORL_IMPORT(TKV_JObjSetTranslate);
QUORL_IMPORT_SEAM(ScriptGame_NoteMotion);
QUORL_IMPORT_SEAM(Vuru_MotionAnimRow);
QUORL_IMPORT_SEAM(ScriptGame_LabPreviewRow);
QUORL_IMPORT_SEAM(Vuru_OnActionChange);
QUORL_IMPORT_MISSING(ftParts_ApplyStateFlags);

}  // namespace fighter_motion
