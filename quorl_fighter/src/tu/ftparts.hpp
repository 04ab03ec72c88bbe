#pragma once
// The per-kind parts table and the other loaded fighter tables, with their
// accessors, the remap of a joint between two kinds' skeletons, the base
// kind of a fighter, and small shared call points.
#include <cstdint>

#include "quorl_link_abi/src/game_link.hpp"
#include "quorl_runtime/src/tu/class.hpp"
#include "quorl_runtime/src/tu/gobj.hpp"
#include "quorl_runtime/src/tu/jobj.hpp"
#include "quorl_runtime/src/tu/objalloc.hpp"
#include "quorl_runtime/src/tu/tkvrand.hpp"

namespace quorl_types::gen {
struct Fighter;
struct FighterPartsTable;
struct Fighter_804D6540_t;
struct Fighter_ShakeTable_t;
struct FighterBone;
struct TKV_JObj;
struct TKV_Joint;
struct TKV_TObj;
struct DObjList;
struct FtPartsDesc;
struct FtPartsVis;
}  // namespace quorl_types::gen

// A kind's costume index as its data is laid out, not built yet.
std::int32_t lbCostume_Resolve(std::int32_t kind, std::int32_t costume);

namespace ftparts {

using quorl_types::gen::Fighter;
using quorl_types::gen::FighterPartsTable;

inline constexpr std::uint8_t FT_PART_NONE = 255;

// Set when the common fighter data is installed; one row per kind.
extern FighterPartsTable** ftPartsTable;
extern quorl_types::gen::Fighter_804D6540_t** Fighter_804D6540;
extern quorl_types::gen::Fighter_ShakeTable_t* Fighter_KravvChargeShakeTable;

FighterPartsTable** ftParts_GetTable();
std::uint8_t ftParts_LookupBoneEntry(Fighter* fp, std::int32_t n);
std::uint8_t ftParts_GetBoneIndex(Fighter* fp, std::int32_t n);
std::uint8_t ftPartsRemap(std::int32_t to_kind, std::int32_t from_kind, std::uint32_t entry);
quorl_types::gen::Fighter_804D6540_t** Fighter_Get804D6540();
quorl_types::gen::Fighter_ShakeTable_t* Fighter_GetKravvChargeShakeTable();
std::int32_t ft_GetBaseKind(GObj* gobj);
std::int32_t ft_Randi(std::int32_t n);
std::int32_t ft_CommonHitFrames(float x, std::int32_t a, std::int32_t b);
void ftco_800c703c(GObj* gobj);

// Bones: one per model joint, paired with the animation skeleton's joint.
inline constexpr std::uint32_t FT_PARTS_MAX = 255;
inline constexpr std::int32_t FT_MODEL_DOBJS_MAX = 124;
void ftParts_AllocBones(Fighter* fp);
std::int32_t ftParts_SetupParts(GObj* gobj);
void ftParts_8007462C(GObj* gobj);
void ftParts_SetupBone(Fighter* fp, quorl_types::gen::FighterBone* bone, quorl_types::gen::TKV_JObj* joint,
                       std::int32_t* count, std::int32_t depth);

float ftParts_GetRotX(Fighter* fp, std::int32_t part);
float ftParts_GetRotY(Fighter* fp, std::int32_t part);
void ftPartSetRotX(Fighter* fp, std::int32_t part, float angle);
void ftPartSetRotY(Fighter* fp, std::int32_t part, float angle);
void ftPartSetRotZ(Fighter* fp, std::int32_t part, float angle);
std::uint32_t ftParts_GetSkipPartBit(std::int32_t kind, std::int32_t index);
quorl_types::gen::TKV_JObj* ftParts_LoadAnimSkeleton(quorl_types::gen::TKV_Joint* desc);
// Display objects of a separate joint tree, at most 32.
inline constexpr std::int32_t FT_COLLECTED_DOBJS_MAX = 32;
void ftParts_CollectDObjs(quorl_types::gen::TKV_JObj* root, quorl_types::gen::DObjList* list);
quorl_types::gen::TKV_TObj* ftParts_FindTObj(quorl_types::gen::DObjList* list, std::int32_t n);

// {target slot, anchor slot, mode 0-3, steps into the description tree}.
struct ftParts_ExtraJoint {
  std::uint8_t target;
  std::uint8_t anchor;
  std::uint8_t mode;
  std::uint8_t steps;
};
void ftParts_AttachExtraJoint(Fighter* fp, const ftParts_ExtraJoint* desc, quorl_types::gen::TKV_Joint* joint);
void ftParts_DetachExtraJoint(Fighter* fp, const ftParts_ExtraJoint* desc);

// Model variants and display rows.
inline constexpr std::uint32_t FT_MODELS_MAX = 11;
inline constexpr std::int32_t FT_MODEL_SLOTS = 12;
inline constexpr std::int32_t FT_VIS_ROWS = 5;
void ftParts_800749CC(GObj* gobj);
void ftParts_SetupModelVis(quorl_types::gen::FtPartsDesc* desc, quorl_types::gen::FtPartsVis* vis, std::int32_t costume,
                           quorl_types::gen::DObjList* model, quorl_types::gen::DObjList* extra);
void ftParts_SetModelVariant(GObj* gobj, std::int32_t slot, std::int32_t value);
void ftParts_80074A4C(GObj* gobj, std::int32_t slot, std::int32_t value);
void ftparts_80074a8c(GObj* gobj);
void ftparts_80074acc(GObj* gobj);
void ftParts_800750C8(Fighter* fp, std::int32_t row, bool show);
void ftParts_ShowModelPartRow(Fighter* fp, quorl_types::gen::FtPartsVis* vis, std::int32_t row,
                              quorl_types::gen::DObjList* list);
void ftParts_ShowAllModelPartRow(quorl_types::gen::FtPartsVis* vis, std::int32_t row, quorl_types::gen::DObjList* list);
void ftParts_HideModelPartRow(quorl_types::gen::FtPartsVis* vis, std::int32_t row, quorl_types::gen::DObjList* list);

QUORL_OVERRIDE_SLOT(ftParts_800749CC);
QUORL_OVERRIDE_SLOT(ftParts_SetupModelVis);
QUORL_OVERRIDE_SLOT(ftParts_SetModelVariant);
QUORL_OVERRIDE_SLOT(ftParts_80074A4C);
QUORL_OVERRIDE_SLOT(ftparts_80074a8c);
QUORL_OVERRIDE_SLOT(ftparts_80074acc);
QUORL_OVERRIDE_SLOT(ftParts_800750C8);
QUORL_OVERRIDE_SLOT(ftParts_ShowModelPartRow);
QUORL_OVERRIDE_SLOT(ftParts_ShowAllModelPartRow);
QUORL_OVERRIDE_SLOT(ftParts_HideModelPartRow);
QUORL_OVERRIDE_SLOT(ftParts_AttachExtraJoint);
QUORL_OVERRIDE_SLOT(ftParts_DetachExtraJoint);
QUORL_OVERRIDE_SLOT(ftParts_GetRotX);
QUORL_OVERRIDE_SLOT(ftParts_GetRotY);
QUORL_OVERRIDE_SLOT(ftPartSetRotX);
QUORL_OVERRIDE_SLOT(ftPartSetRotY);
QUORL_OVERRIDE_SLOT(ftPartSetRotZ);
QUORL_OVERRIDE_SLOT(ftParts_GetSkipPartBit);
QUORL_OVERRIDE_SLOT(ftParts_LoadAnimSkeleton);
QUORL_OVERRIDE_SLOT(ftParts_CollectDObjs);
QUORL_OVERRIDE_SLOT(ftParts_FindTObj);
QUORL_OVERRIDE_SLOT(ftParts_AllocBones);
QUORL_OVERRIDE_SLOT(ftParts_SetupParts);
QUORL_OVERRIDE_SLOT(ftParts_8007462C);
QUORL_OVERRIDE_SLOT(ftParts_SetupBone);
QUORL_OVERRIDE_SLOT(ftParts_GetTable);
QUORL_OVERRIDE_SLOT(ftParts_GetBoneIndex);
QUORL_OVERRIDE_SLOT(ftPartsRemap);
QUORL_OVERRIDE_SLOT(ft_GetBaseKind);
QUORL_OVERRIDE_SLOT(ft_Randi);
QUORL_OVERRIDE_SLOT(ft_CommonHitFrames);
QUORL_OVERRIDE_SLOT(ftco_800c703c);

QUORL_IMPORT(TKV_Randi);
QUORL_IMPORT(TKV_ObjAlloc);
QUORL_IMPORT(tkvChangeClass);
QUORL_IMPORT(TKV_JObjSetRotationX);
QUORL_IMPORT(TKV_JObjSetRotationY);
QUORL_IMPORT(TKV_JObjSetRotationZ);
QUORL_IMPORT(TKV_JObjSetDefaultClass);
QUORL_IMPORT(TKV_JObjLoadJoint);
QUORL_IMPORT(TKV_JObjRemoveAll);
QUORL_IMPORT_SEAM(lbCostume_Resolve);

}  // namespace ftparts
