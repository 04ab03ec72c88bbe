#pragma once
// A fighter brought from the zeros of creation to standing in the match:
// the input record's idle state, the depth scale, the reset at every spawn
// and the spawn's placement steps.
#include <cstdint>

#include "quorl_fighter/src/tu/fighter.hpp"

// Steps of other units not built yet.
void ftco_800d105c(GObj* gobj);
void ftCo_800C09B4(GObj* gobj);
void ftCommon_StopSounds(quorl_types::gen::Fighter* fp);
void ftCommon_ClearAttackRecords(quorl_types::gen::Fighter* fp);
void ft_80081b38(GObj* gobj);
bool ft_80082A68(GObj* gobj);
void ftCommon_8007D6A4(quorl_types::gen::Fighter* fp);
void ftCommon_8007D5D4(quorl_types::gen::Fighter* fp);
void ftCamera_80076064(quorl_types::gen::Fighter* fp);
void Fighter_UnkApplyTransformation_8006C0F0(GObj* gobj);
void ftCo_ClearColAnim(quorl_types::gen::Fighter* fp);
void ftCo_ClearSecondColAnim(quorl_types::gen::Fighter* fp);
void ftCo_800C8438(GObj* gobj);
void ftco_800c89a0(GObj* gobj);
void ftco_800c8fc4(GObj* gobj);
void ftcoll_8007aff8(GObj* gobj);
void ftColl_8007B0C0(GObj* gobj, std::int32_t state);
void ftCo_800A101C(quorl_types::gen::Fighter* fp, std::int32_t cpu_type, std::int32_t cpu_level, std::int32_t arg);
void ft_8007c17c(GObj* gobj);
void ft_8007c630(GObj* gobj);
void ScriptGame_HitRulePercentClear(quorl_types::gen::Fighter* fp);
void ftCo_ResetCloak(quorl_types::gen::Fighter* fp);
void ftco_800deea8(GObj* gobj);
void Vuru_FighterReset(quorl_types::gen::Fighter* fp);
void ftco_800d0fa0(GObj* gobj);

namespace fighter_spawn {

using quorl_types::gen::Fighter;

void Fighter_ResetInputData_80068854(GObj* gobj);
void Fighter_UnkInitLoad_80068914(GObj* gobj, plAllocInfo* info);
void Fighter_80068E64(GObj* gobj);
void Fighter_UnkInitReset_80067C98(Fighter* fp);
void Fighter_ClearVelocities(GObj* gobj);
void Fighter_ResetAttackId(Fighter* fp);
// Both points of dmg.x1930 from the environment box and the body height.
void ft_80081938(GObj* gobj);
void Fighter_Spawn(GObj* gobj);

QUORL_OVERRIDE_SLOT(Fighter_ResetInputData_80068854);
QUORL_OVERRIDE_SLOT(Fighter_UnkInitLoad_80068914);
QUORL_OVERRIDE_SLOT(Fighter_80068E64);
QUORL_OVERRIDE_SLOT(Fighter_UnkInitReset_80067C98);
QUORL_OVERRIDE_SLOT(Fighter_ClearVelocities);
QUORL_OVERRIDE_SLOT(Fighter_ResetAttackId);
QUORL_OVERRIDE_SLOT(ft_80081938);
QUORL_OVERRIDE_SLOT(Fighter_Spawn);

QUORL_IMPORT(TKV_JObjSetTranslate);
QUORL_IMPORT_NS(player, Player_GetPtrForSlot);
QUORL_IMPORT_NS(fighter, Fighter_DispatchKindRow);
QUORL_IMPORT_MISSING(ftco_800d105c);
QUORL_IMPORT_MISSING(ftCo_800C09B4);
QUORL_IMPORT_SEAM(ftCommon_StopSounds);
QUORL_IMPORT_MISSING(ftCommon_ClearAttackRecords);
QUORL_IMPORT_MISSING(ft_80081b38);
QUORL_IMPORT_MISSING(ft_80082A68);
QUORL_IMPORT_MISSING(ftCommon_8007D6A4);
QUORL_IMPORT_MISSING(ftCommon_8007D5D4);
QUORL_IMPORT_SEAM(ftCamera_80076064);
QUORL_IMPORT_MISSING(Fighter_UnkApplyTransformation_8006C0F0);
QUORL_IMPORT_MISSING(ftCo_ClearColAnim);
QUORL_IMPORT_MISSING(ftCo_ClearSecondColAnim);
QUORL_IMPORT_MISSING(ftCo_800C8438);
QUORL_IMPORT_MISSING(ftco_800c89a0);
QUORL_IMPORT_MISSING(ftco_800c8fc4);
QUORL_IMPORT_MISSING(ftcoll_8007aff8);
QUORL_IMPORT_MISSING(ftColl_8007B0C0);
QUORL_IMPORT_MISSING(ftCo_800A101C);
QUORL_IMPORT_SEAM(ftEffect_ReleaseQueued);
QUORL_IMPORT_MISSING(ft_8007c17c);
QUORL_IMPORT_MISSING(ft_8007c630);
QUORL_IMPORT_MISSING(ScriptGame_HitRulePercentClear);
QUORL_IMPORT_MISSING(ftCo_ResetCloak);
QUORL_IMPORT_MISSING(ftco_800deea8);
QUORL_IMPORT_MISSING(Vuru_FighterReset);
QUORL_IMPORT_MISSING(ftco_800d0fa0);

}  // namespace fighter_spawn
