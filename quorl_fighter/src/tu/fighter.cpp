#include "quorl_fighter/src/tu/fighter.hpp"

#include <cstring>

#include "quorl_core/src/gstatic.hpp"
#include "quorl_core/src/panic.hpp"
#include "quorl_fighter/src/imports.hpp"
#include "quorl_fighter/src/tables_kind.hpp"
#include "quorl_fighter/src/tu/fighter_proc.hpp"
#include "quorl_types/gen/records_fighter_common.hpp"
#include "quorl_types/gen/records_fighter_image.hpp"

namespace fighter {

QUORL_GBSS TKV_ObjAllocData fighter_pool;
QUORL_GBSS TKV_ObjAllocData attrs_backup_pool;
QUORL_GBSS TKV_ObjAllocData bone_table_pool;
QUORL_GBSS TKV_ObjAllocData dobj_list_pool;
QUORL_GBSS TKV_ObjAllocData x203C_list_pool;
QUORL_GBSS TKV_ObjAllocData work_buffer_pool;
QUORL_GBSS std::uint8_t code_patch_on;
QUORL_GBSS std::int32_t spawn_counter;
QUORL_GBSS FighterKindOverride ft_KindOverrides[FT_OVERRIDE_TABLES][FT_KINDS];
QUORL_GBSS std::uint8_t ft_KindOverrideGuards[FT_OVERRIDE_TABLES][FT_KINDS];
QUORL_GBSS KindStartup ft_KindStartups[FT_KINDS];
QUORL_GBSS LightList** ftDrawCommon_LightDesc;
QUORL_GBSS FighterJumpOverride ft_JumpOverrides[12];

QUORL_GBSS quorl_types::gen::ftCommonData* p_ftCommonData;

quorl_types::gen::ftCommonData& ft_CommonData() {
  if (p_ftCommonData == nullptr) quorl::panic("p_ftCommonData not loaded");
  return *p_ftCommonData;
}

namespace {

using namespace quorl_fighter::imports;
using namespace fighter_proc;

// Bytes of the fighter's flag runs.
constexpr std::size_t x2219 = 1;  // of bf_2218
constexpr std::size_t x221D = 1;  // of bf_221c
constexpr std::size_t x221E = 2;
constexpr std::size_t x221F = 3;
constexpr std::size_t x2229 = 0xD;
constexpr std::uint8_t IS_SUB_FIGHTER = 0x08;
constexpr std::uint8_t NO_NORMAL_MOTION = 0x04;

// Console word of the code patch and the patched word.
constexpr std::uint32_t patch_address = 0x8006FD08;
constexpr std::uint32_t patch_word = 0x83A2014C;

// The fifteen processes in registration order.
struct ProcRow {
  TKV_GObjEvent entry;
  std::uint8_t priority;
};

const ProcRow proc_table[] = {
    {Fighter_procHitlag, 0},    {Fighter_procAnim, 1},      {Fighter_procCpu, 2},         {Fighter_procInput, 3},
    {Fighter_procUpdate, 4},    {Fighter_procMap, 6},       {Fighter_procIK, 7},          {Fighter_procAccessory, 8},
    {Fighter_procCollPos, 9},   {Fighter_procGrabColl, 12}, {Fighter_procAttackColl, 13}, {Fighter_procCollResolve, 14},
    {Fighter_procDynamics, 16}, {Fighter_procCamera, 18},   {Fighter_procPlayer, 22},
};

TKV_GObjEvent row_entry(std::uint32_t row, std::int32_t kind) {
  return reinterpret_cast<TKV_GObjEvent>(
      quorl_fighter::ftData_GetFunctionEntry(row, static_cast<std::uintptr_t>(kind)));
}

void choose_first_motion(GObj* gobj, Fighter* fp, const plAllocInfo& info) {
  if (info.internal_id == 27) {
    ftJq_MS_341_8014FE10(gobj);
  } else if (info.internal_id == 28) {
    ftJt_Init_80155FCC(gobj);
  } else if ((info.x6 & PL_ALLOC_HAS_TRANSFORMATION) != 0) {
    ftco_800bfd04(gobj);
  } else if (Player_GetFlagsBit(info.slot, 3) != 0) {
    ftCo_800C61B0(gobj);
  } else {
    if ((fp->bf_221c[x2229] & NO_NORMAL_MOTION) != 0) quorl::panic("fighter:1065: ellegal flag fp->no_normal_motion");
    ftCommon_8007D92C(gobj);
  }
}

}  // namespace

std::uint32_t fighter_record_size() {
  return static_cast<std::uint32_t>(sizeof(Fighter)) + (code_patch_on != 0 ? 8u : 0u);
}

void Fighter_800679B0() {
  QUORL_OVERRIDE(Fighter_800679B0);
  code_patch_on = Qel_CodeWordPatched.installed() && Qel_CodeWordPatched(patch_address, patch_word) ? 1 : 0;
  TKV_ObjAllocInit(&fighter_pool, fighter_record_size(), 4);
  TKV_ObjAllocInit(&attrs_backup_pool, FT_ATTRS_BACKUP_SIZE, 4);
  ftData_SetupQelKinds();
  ftData_BindDefinedKinds();
  ftData_ResetKindState();
  Fighter_InstallCommonData();
  for (std::int32_t& count : ftdata::ftData_RefCounts) count = 0;
  ftDrawCommon_CreateLight();
  ftCo_LoadMetalMaterial();
  ftCo_PrepareSubstituteMaterial();
  TKV_ObjAllocInit(&bone_table_pool, FT_BONE_TABLE_SIZE, 4);
  TKV_ObjAllocInit(&dobj_list_pool, FT_DOBJ_LIST_SIZE, 4);
  TKV_ObjAllocInit(&x203C_list_pool, FT_X203C_LIST_SIZE, 4);
  spawn_counter = 1;
  for (std::int32_t kind = 0; kind < FT_KINDS; ++kind) {
    if (Fighter_KindStartupHook.installed()) {
      if (KindStartup entry = Fighter_KindStartupHook(kind)) entry();
    } else if (KindStartup entry = ft_KindStartups[kind]) {
      entry();
    }
  }
}

void Fighter_FirstInitialize_80067A84() {
  QUORL_OVERRIDE(Fighter_FirstInitialize_80067A84);
  Fighter_800679B0();
  TKV_ObjAllocInit(&work_buffer_pool, FT_WORK_BUFFER_SIZE, 32);
}

void Fighter_DispatchKindRow(std::uint32_t row, std::int32_t kind, GObj* gobj) {
  if (kind < 0 || kind >= FT_KINDS) {
    if (Fighter_KindDispatchHook.installed()) Fighter_KindDispatchHook(row, kind, gobj, nullptr);
    return;
  }
  TKV_GObjEvent entry = row_entry(row, kind);
  if (Fighter_KindDispatchHook.installed()) {
    Fighter_KindDispatchHook(row, kind, gobj, entry);
    return;
  }
  std::uint8_t& guard = ft_KindOverrideGuards[row][kind];
  if (guard == 0 && ft_KindOverrides[row][kind] != nullptr) {
    guard = 1;
    ft_KindOverrides[row][kind](gobj, 0, entry);
    guard = 0;
    return;
  }
  if (entry != nullptr) entry(gobj);
}

void Fighter_KindTableDispatch(std::uint32_t table, std::int32_t kind, void* arg, TKV_GObjEvent fallback) {
  QUORL_OVERRIDE(Fighter_KindTableDispatch, table, kind, arg, fallback);
  if (table < FT_OVERRIDE_TABLES && kind >= 0 && kind < FT_KINDS) {
    std::uint8_t& guard = ft_KindOverrideGuards[table][kind];
    if (guard == 0 && ft_KindOverrides[table][kind] != nullptr) {
      guard = 1;
      ft_KindOverrides[table][kind](arg, 0, fallback);
      guard = 0;
      return;
    }
  }
  if (fallback != nullptr) fallback(static_cast<GObj*>(arg));
}

std::int32_t Fighter_PlayerNumber(const Fighter* fp) {
  QUORL_OVERRIDE(Fighter_PlayerNumber, fp);
  if (fp == nullptr) return 0;
  GObj* head = TKV_GObjLib.plink_head != nullptr ? TKV_GObjLib.plink_head[8] : nullptr;
  auto listed = [&](GObj* target) {
    for (GObj* g = head; g != nullptr; g = g->next) {
      if (g == target) return true;
    }
    return false;
  };
  for (std::int32_t position = 0; position < 2; ++position) {
    for (std::int32_t slot = 0; slot < static_cast<std::int32_t>(PL_SLOT_MAX); ++slot) {
      const StaticPlayer& p = player::player_slots[slot];
      std::uint8_t entity = p.transformed[position];
      if (entity > 1) continue;
      GObj* g = p.player_entity[entity];
      if (g != nullptr && listed(g) && g->user_data == fp) return position * 6 + slot + 1;
    }
  }
  return 0;
}

std::int32_t Fighter_MaxJumps(const Fighter* fp) {
  QUORL_OVERRIDE(Fighter_MaxJumps, fp);
  if (fp == nullptr) return 0;
  std::int32_t n = Fighter_PlayerNumber(fp);
  if (n > 0) {
    const FighterJumpOverride& o = ft_JumpOverrides[n - 1];
    if (o.set != 0 && o.value >= 0) return o.value + 1;
  }
  return fp->co_attrs.max_jumps;
}

GObj* Fighter_Create(plAllocInfo* info) {
  QUORL_OVERRIDE(Fighter_Create, info);
  if (Fighter_CreateHook.installed()) Fighter_CreateHook();
  GObj* gobj = GObj_Create(4, 8, 0);
  GObj_SetupGXLink(gobj, ftDrawCommon_Draw, 5, 0);
  auto* fp = static_cast<Fighter*>(TKV_ObjAlloc(&fighter_pool));
  std::memset(static_cast<void*>(fp), 0, fighter_record_size());
  fp->dat_attrs_backup = TKV_ObjAlloc(&attrs_backup_pool);
  GObj_InitUserData(gobj, 4, Fighter_Unload_8006DABC, fp);

  std::int32_t kind = info->internal_id;
  ftData_8008572C(kind);
  Fighter_UnkInitLoad_80068914(gobj, info);
  std::int32_t bank;
  if (Fighter_EffectBankHook.installed()) {
    bank = Fighter_EffectBankHook(kind);
  } else {
    if (kind < 0 || kind >= FT_KINDS) player::index_stop(FT_KINDS, static_cast<std::uint32_t>(kind));
    bank = ftdata::ftData_EffectBank[kind];
  }
  efAsync_LoadSync(bank);
  ftData_80085820(kind, fp->costume_id);
  Fighter_UnkUpdateCostumeJoint_800686E4(gobj);
  ftData_80085B10(fp);

  fp->parts = static_cast<quorl_types::gen::FighterBone*>(TKV_ObjAlloc(&bone_table_pool));
  std::memset(static_cast<void*>(fp->parts), 0, FT_BONE_TABLE_SIZE);
  fp->dobj_list.data = static_cast<TKV_DObj**>(TKV_ObjAlloc(&dobj_list_pool));
  std::memset(static_cast<void*>(fp->dobj_list.data), 0, FT_DOBJ_LIST_SIZE);
  fp->dobj_list.count = 0;
  ftParts_SetupParts(gobj);
  ftAnim_80070308(gobj);
  ftco_800c884c(gobj);
  fp->x34_scale.z = stage_grkind() == 27 ? ft_CommonData().x7E4_scaleZ : 1.0f;
  ftParts_800749CC(gobj);
  ftAnim_8007077C(gobj);
  ftCo_8009CF84(fp);
  ftAnim_8006FE48(gobj);
  Fighter_UnkUpdateVecFromBones_8006876C(gobj);
  if (Fighter_LightHook.installed()) {
    Fighter_LightHook(gobj);
  } else {
    fp->x588 = lb_80011AC4(ftDrawCommon_LightDesc);
  }
  Fighter_DispatchKindRow(FT_ROW_ON_LOAD, kind, gobj);
  Fighter_Create_Inline2(gobj);
  ftcoll_8007b320(gobj);
  fp->x890_cameraBox = Camera_80029020();
  lbShadow_Init(&fp->x20A4, gobj);
  for (const ProcRow& row : proc_table) TKV_GObj_SetupProc(gobj, row.entry, row.priority);
  Fighter_Spawn(gobj);
  choose_first_motion(gobj, fp, *info);
  ftlib_disableinput(gobj);
  ScriptGame_OnePSpawn(fp);
  return gobj;
}

void Fighter_Unload_8006DABC(void* record) {
  QUORL_OVERRIDE(Fighter_Unload_8006DABC, record);
  auto* fp = static_cast<Fighter*>(record);
  GObj* gobj = reinterpret_cast<GObj*>(fp->gobj);
  auto* self = reinterpret_cast<quorl_types::gen::TKV_GObj*>(gobj);
  Fighter_DispatchKindRow(FT_ROW_ON_DESTROY, fp->kind, gobj);
  GObj* fighters = TKV_GObjLib.plink_head != nullptr ? TKV_GObjLib.plink_head[8] : nullptr;
  for (GObj* g = fighters; g != nullptr; g = g->next) {
    auto* other = static_cast<Fighter*>(g->user_data);
    if (other == nullptr || other == fp) continue;
    if (other->x1064_thrownHitbox.x134.owner == self) other->x1064_thrownHitbox.x134.owner = nullptr;
  }
  ftEffect_ReleaseQueued(fp);
  it_8026B7F8(gobj);
  if (fp->x890_cameraBox != nullptr) Camera_FreeSubject(fp->x890_cameraBox);
  ftDynamics_ReleaseSets(fp);
  for (GObj* g = fighters; g != nullptr; g = g->next) {
    auto* other = static_cast<Fighter*>(g->user_data);
    if (other != nullptr && other->x2094 == self) other->x2094 = nullptr;
  }
  ft_80088c5c(gobj);
  lbShadow_Release(&fp->x20A4);
  ftData_UnloadFighter(fp);
  // No light chain was made while the lights are not built.
  if (fp->x588 != nullptr) TKV_LObjRemoveAll(fp->x588);
  Player_ForgetEntity(fp->player_idx, (fp->bf_221c[x221F] & IS_SUB_FIGHTER) != 0 ? 1 : 0);
  if (fp->x59C != nullptr) TKV_ObjFree(&work_buffer_pool, fp->x59C);
  if (fp->x5A0 != nullptr) TKV_ObjFree(&work_buffer_pool, fp->x5A0);
  if (fp->parts != nullptr) TKV_ObjFree(&bone_table_pool, fp->parts);
  if (fp->dobj_list.data != nullptr) TKV_ObjFree(&dobj_list_pool, fp->dobj_list.data);
  if (fp->x203C.data != nullptr) TKV_ObjFree(&x203C_list_pool, fp->x203C.data);
  if (fp->dat_attrs_backup != nullptr) TKV_ObjFree(&attrs_backup_pool, fp->dat_attrs_backup);
  ScriptGame_HitRuleRetire(fp, fighter_record_size());
  TKV_ObjFree(&fighter_pool, fp);
}

}  // namespace fighter
