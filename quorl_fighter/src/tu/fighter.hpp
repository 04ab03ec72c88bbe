#pragma once
// The fighter object: the library's start-up (pools, counters, each kind's
// start-up entry), creation of a fighter from a slot's request in its fixed
// step order, the fifteen per-frame processes it registers, its unload, and
// the dispatch of the per-kind callback rows with their override grid.
#include <cstdint>

#include "quorl_fighter/src/tu/ftdata.hpp"
#include "quorl_fighter/src/tu/ftparts.hpp"
#include "quorl_fighter/src/tu/player.hpp"
#include "quorl_link_abi/src/callbacks.hpp"
#include "quorl_link_abi/src/game_link.hpp"
#include "quorl_link_abi/src/seam_site.hpp"
#include "quorl_runtime/src/tu/gobj.hpp"
#include "quorl_runtime/src/tu/gobjgxlink.hpp"
#include "quorl_runtime/src/tu/gobjplink.hpp"
#include "quorl_runtime/src/tu/gobjproc.hpp"
#include "quorl_runtime/src/tu/gobjuserdata.hpp"
#include "quorl_runtime/src/tu/lb_00F9.hpp"
#include "quorl_runtime/src/tu/lobj.hpp"
#include "quorl_runtime/src/tu/objalloc.hpp"

namespace quorl_types::gen {
struct Fighter;
struct CmSubject;
struct LbShadow;
struct ftCommonData;
}  // namespace quorl_types::gen

inline constexpr std::int32_t FT_KINDS = 127;
inline constexpr std::uint32_t FT_ATTRS_BACKUP_SIZE = 1060;
inline constexpr std::uint32_t FT_BONE_TABLE_SIZE = 6120;
inline constexpr std::uint32_t FT_DOBJ_LIST_SIZE = 992;
inline constexpr std::uint32_t FT_X203C_LIST_SIZE = 256;
// The animation work buffers: pool object size and clip limit.
inline constexpr std::uint32_t FT_WORK_BUFFER_SIZE = 0x20000;

// Rows of the per-kind callback tables that creation, spawn and unload run.
inline constexpr std::uint32_t FT_ROW_ON_LOAD = 0;
inline constexpr std::uint32_t FT_ROW_ON_DEATH = 1;
inline constexpr std::uint32_t FT_ROW_ON_DESTROY = 2;
inline constexpr std::uint32_t FT_OVERRIDE_TABLES = 40;

// An override of a per-kind callback: the argument, a reserved word and the
// table's own entry, which the override may call through to.
using FighterKindOverride = void (*)(void* arg, std::uintptr_t reserved, TKV_GObjEvent fallback);

// Steps of other units not built yet.
void efAsync_LoadSync(std::int32_t bank);
void ftData_80085820(std::int32_t kind, std::uint8_t costume);
void Fighter_UnkUpdateCostumeJoint_800686E4(GObj* gobj);
void ftAnim_80070308(GObj* gobj);
void ftco_800c884c(GObj* gobj);
void ftAnim_8007077C(GObj* gobj);
void ftCo_8009CF84(quorl_types::gen::Fighter* fp);
void ftAnim_8006FE48(GObj* gobj);
void Fighter_UnkUpdateVecFromBones_8006876C(GObj* gobj);
void Fighter_Create_Inline2(GObj* gobj);
void ftcoll_8007b320(GObj* gobj);
quorl_types::gen::CmSubject* Camera_80029020();
void Camera_FreeSubject(quorl_types::gen::CmSubject* subject);
void lbShadow_Init(quorl_types::gen::LbShadow* shadow, GObj* gobj);
void lbShadow_Release(quorl_types::gen::LbShadow* shadow);
void ftJq_MS_341_8014FE10(GObj* gobj);
void ftJt_Init_80155FCC(GObj* gobj);
void ftco_800bfd04(GObj* gobj);
void ftCo_800C61B0(GObj* gobj);
void ftCommon_8007D92C(GObj* gobj);
void ftlib_disableinput(GObj* gobj);
// The common fighter draw routine, not built yet.
inline constexpr GObj_RenderFunc ftDrawCommon_Draw =
    quorl_link_abi::Callback<GObj_RenderFunc>::unbuilt<"ftDrawCommon_Draw">;
// Unload.
void ftEffect_ReleaseQueued(quorl_types::gen::Fighter* fp);
void it_8026B7F8(GObj* gobj);
void ftDynamics_ReleaseSets(quorl_types::gen::Fighter* fp);
void ft_80088c5c(GObj* gobj);
void ftData_UnloadFighter(quorl_types::gen::Fighter* fp);
// Start-up.
void Fighter_InstallCommonData();
void ftDrawCommon_CreateLight();
void ftCo_LoadMetalMaterial();
void ftCo_PrepareSubstituteMaterial();
// Scripted-content hooks.
void ScriptGame_OnePSpawn(quorl_types::gen::Fighter* fp);
void ScriptGame_HitRuleRetire(quorl_types::gen::Fighter* fp, std::uint32_t size);

namespace fighter_spawn {
void Fighter_Spawn(GObj* gobj);
void Fighter_UnkInitLoad_80068914(GObj* gobj, plAllocInfo* info);
}  // namespace fighter_spawn

namespace fighter {

using quorl_types::gen::Fighter;

extern quorl_types::gen::ftCommonData* p_ftCommonData;
// The common fighter data; stops when it is not loaded.
quorl_types::gen::ftCommonData& ft_CommonData();

extern TKV_ObjAllocData fighter_pool;
extern TKV_ObjAllocData attrs_backup_pool;
extern TKV_ObjAllocData bone_table_pool;
extern TKV_ObjAllocData dobj_list_pool;
extern TKV_ObjAllocData x203C_list_pool;
extern TKV_ObjAllocData work_buffer_pool;
extern std::uint8_t code_patch_on;
extern std::int32_t spawn_counter;
extern FighterKindOverride ft_KindOverrides[FT_OVERRIDE_TABLES][FT_KINDS];
extern std::uint8_t ft_KindOverrideGuards[FT_OVERRIDE_TABLES][FT_KINDS];
using KindStartup = void (*)();
extern KindStartup ft_KindStartups[FT_KINDS];
// The fighters' light description; empty until the draw code sets it.
extern LightList** ftDrawCommon_LightDesc;

// The record's size in its pool: one more word with the code patch.
std::uint32_t fighter_record_size();

void Fighter_800679B0();
void Fighter_FirstInitialize_80067A84();
GObj* Fighter_Create(plAllocInfo* info);
void Fighter_Unload_8006DABC(void* record);
// Runs entry `kind` of a per-kind callback row with its override grid.
void Fighter_DispatchKindRow(std::uint32_t row, std::int32_t kind, GObj* gobj);
void Fighter_KindTableDispatch(std::uint32_t table, std::int32_t kind, void* arg, TKV_GObjEvent fallback);

// Air-jump count overrides of scripted content, by player number 1..12.
struct FighterJumpOverride {
  std::int32_t set;
  std::int32_t value;
  std::int32_t x8;
};
extern FighterJumpOverride ft_JumpOverrides[12];
// 1..6: the fighter slot n-1 selects first; 7..12: the one slot n-7 selects
// second; 0 otherwise.
std::int32_t Fighter_PlayerNumber(const Fighter* fp);
std::int32_t Fighter_MaxJumps(const Fighter* fp);

QUORL_OVERRIDE_SLOT(Fighter_800679B0);
QUORL_OVERRIDE_SLOT(Fighter_FirstInitialize_80067A84);
QUORL_OVERRIDE_SLOT(Fighter_Create);
QUORL_OVERRIDE_SLOT(Fighter_Unload_8006DABC);
QUORL_OVERRIDE_SLOT(Fighter_KindTableDispatch);
QUORL_OVERRIDE_SLOT(Fighter_PlayerNumber);
QUORL_OVERRIDE_SLOT(Fighter_MaxJumps);

QUORL_IMPORT(GObj_Create);
QUORL_IMPORT(GObj_SetupGXLink);
QUORL_IMPORT(GObj_InitUserData);
QUORL_IMPORT(TKV_GObj_SetupProc);
QUORL_IMPORT(TKV_ObjAllocInit);
QUORL_IMPORT(TKV_ObjAlloc);
QUORL_IMPORT(TKV_ObjFree);
QUORL_IMPORT(TKV_LObjRemoveAll);
QUORL_IMPORT_NS(player, Player_GetFlagsBit);
QUORL_IMPORT_NS(player, Player_ForgetEntity);
QUORL_IMPORT_NS(ftdata, ftData_8008572C);
QUORL_IMPORT_NS(fighter_spawn, Fighter_UnkInitLoad_80068914);
QUORL_IMPORT_SEAM(efAsync_LoadSync);
QUORL_IMPORT_MISSING(ftData_80085820);
QUORL_IMPORT_MISSING(Fighter_UnkUpdateCostumeJoint_800686E4);
QUORL_IMPORT_NS(ftdata, ftData_80085B10);
QUORL_IMPORT_NS(ftparts, ftParts_SetupParts);
QUORL_IMPORT_MISSING(ftAnim_80070308);
QUORL_IMPORT_MISSING(ftco_800c884c);
QUORL_IMPORT_NS(ftparts, ftParts_800749CC);
QUORL_IMPORT_MISSING(ftAnim_8007077C);
QUORL_IMPORT_MISSING(ftCo_8009CF84);
QUORL_IMPORT_MISSING(ftAnim_8006FE48);
QUORL_IMPORT_MISSING(Fighter_UnkUpdateVecFromBones_8006876C);
QUORL_IMPORT(lb_80011AC4);
QUORL_IMPORT_MISSING(Fighter_Create_Inline2);
QUORL_IMPORT_MISSING(ftcoll_8007b320);
QUORL_IMPORT_SEAM(Camera_80029020);
QUORL_IMPORT_SEAM(Camera_FreeSubject);
QUORL_IMPORT_SEAM(lbShadow_Init);
QUORL_IMPORT_SEAM(lbShadow_Release);
QUORL_IMPORT_NS(fighter_spawn, Fighter_Spawn);
QUORL_IMPORT_MISSING(ftJq_MS_341_8014FE10);
QUORL_IMPORT_MISSING(ftJt_Init_80155FCC);
QUORL_IMPORT_MISSING(ftco_800bfd04);
QUORL_IMPORT_MISSING(ftCo_800C61B0);
QUORL_IMPORT_MISSING(ftCommon_8007D92C);
QUORL_IMPORT_MISSING(ftlib_disableinput);
QUORL_IMPORT_SEAM(ftEffect_ReleaseQueued);
QUORL_IMPORT_SEAM(it_8026B7F8);
QUORL_IMPORT_MISSING(ftDynamics_ReleaseSets);
QUORL_IMPORT_SEAM(ft_80088c5c);
QUORL_IMPORT_MISSING(ftData_UnloadFighter);
QUORL_IMPORT_SEAM(ftData_SetupQelKinds);
QUORL_IMPORT_SEAM(ftData_BindDefinedKinds);
QUORL_IMPORT_NS(ftdata, ftData_ResetKindState);
QUORL_IMPORT_MISSING(Fighter_InstallCommonData);
QUORL_IMPORT_SEAM(ftDrawCommon_CreateLight);
QUORL_IMPORT_MISSING(ftCo_LoadMetalMaterial);
QUORL_IMPORT_MISSING(ftCo_PrepareSubstituteMaterial);
QUORL_IMPORT_SEAM(ScriptGame_OnePSpawn);
QUORL_IMPORT_SEAM(ScriptGame_HitRuleRetire);

}  // namespace fighter
