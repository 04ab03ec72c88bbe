#include "quorl_fighter/src/tu/ftparts.hpp"

#include <fmt/format.h>

#include <atomic>

#include "quorl_core/src/fmath.hpp"
#include "quorl_core/src/gstatic.hpp"
#include "quorl_core/src/panic.hpp"
#include "quorl_core/src/streams.hpp"
#include "quorl_fighter/src/imports.hpp"
#include "quorl_fighter/src/tu/fighter.hpp"
#include "quorl_types/gen/records_fighter_common.hpp"
#include "quorl_types/gen/records_fighter_image.hpp"
#include "quorl_types/gen/records_fighter_tables.hpp"

namespace ftparts {

QUORL_GBSS FighterPartsTable** ftPartsTable;
QUORL_GBSS quorl_types::gen::Fighter_804D6540_t** Fighter_804D6540;
QUORL_GBSS quorl_types::gen::Fighter_ShakeTable_t* Fighter_KravvChargeShakeTable;

namespace {

using namespace quorl_fighter::imports;

const FighterPartsTable* row_of(std::int32_t kind) {
  FighterPartsTable** table = ftParts_GetTable();
  if (kind < 0 || kind >= FT_KINDS) return nullptr;
  return table[kind];
}

}  // namespace

FighterPartsTable** ftParts_GetTable() {
  QUORL_OVERRIDE(ftParts_GetTable);
  if (ftPartsTable == nullptr) quorl::panic("ftPartsTable not loaded");
  return ftPartsTable;
}

std::uint8_t ftParts_LookupBoneEntry(Fighter* fp, std::int32_t n) {
  if (ftParts_BoneIndexHook.installed()) return ftParts_BoneIndexHook(fp, n);
  return ftParts_GetBoneIndex(fp, n);
}

std::uint8_t ftParts_GetBoneIndex(Fighter* fp, std::int32_t n) {
  QUORL_OVERRIDE(ftParts_GetBoneIndex, fp, n);
  return row_of(fp->kind)->part_to_joint[n];
}

std::uint8_t ftPartsRemap(std::int32_t to_kind, std::int32_t from_kind, std::uint32_t entry) {
  QUORL_OVERRIDE(ftPartsRemap, to_kind, from_kind, entry);
  const FighterPartsTable* to = row_of(to_kind);
  const FighterPartsTable* from = row_of(from_kind);
  if (to == nullptr || from == nullptr) {
    // At most four reports per process: a count outside the game's state.
    static std::atomic<std::int32_t> reports{0};
    if (reports.fetch_add(1) < 4) {
      quorl::streams::to_stderr(fmt::format("ftPartsRemap: no parts table (to kind {} {}, from kind {} {}, joint {})\n",
                                            to_kind, to != nullptr ? "ok" : "NULL", from_kind,
                                            from != nullptr ? "ok" : "NULL", entry));
    }
    return FT_PART_NONE;
  }
  if (entry >= from->parts_num) return FT_PART_NONE;
  std::uint8_t part = from->joint_to_part[entry];
  if (part == FT_PART_NONE) return FT_PART_NONE;
  return to->part_to_joint[part];
}

quorl_types::gen::Fighter_804D6540_t** Fighter_Get804D6540() {
  if (Fighter_804D6540 == nullptr) quorl::panic("Fighter_804D6540 not loaded");
  return Fighter_804D6540;
}

quorl_types::gen::Fighter_ShakeTable_t* Fighter_GetKravvChargeShakeTable() {
  if (Fighter_KravvChargeShakeTable == nullptr) quorl::panic("Fighter_KravvChargeShakeTable not loaded");
  return Fighter_KravvChargeShakeTable;
}

std::int32_t ft_GetBaseKind(GObj* gobj) {
  QUORL_OVERRIDE(ft_GetBaseKind, gobj);
  if (ft_BaseKindHook.installed()) return ft_BaseKindHook(gobj);
  std::int32_t kind = static_cast<Fighter*>(gobj->user_data)->kind;
  if (kind > 32 && Vuru_DefineBaseKind.installed()) {
    std::int32_t base = Vuru_DefineBaseKind(kind);
    if (base >= 0) return base;
  }
  return kind;
}

std::int32_t ft_Randi(std::int32_t n) {
  QUORL_OVERRIDE(ft_Randi, n);
  return TKV_Randi(n);
}

std::int32_t ft_CommonHitFrames(float x, std::int32_t a, std::int32_t b) {
  QUORL_OVERRIDE(ft_CommonHitFrames, x, a, b);
  using quorl::fmath::fused;
  using quorl::fmath::to_s32;
  const quorl_types::gen::ftCommonData& co = fighter::ft_CommonData();
  std::int32_t m = to_s32(fused(co.x198, static_cast<float>(b), co.x19C));
  float y = x * static_cast<float>(m);
  std::int32_t g = to_s32(y);
  if (a == 39 || a == 40) g = to_s32(static_cast<float>(g) * co.x1A0);
  float frames = fused(static_cast<float>(g), co.x168, co.x16C);
  return frames != frames ? 0 : to_s32(frames);
}

void ftco_800c703c(GObj* gobj) {
  QUORL_OVERRIDE(ftco_800c703c, gobj);
  auto* fp = static_cast<Fighter*>(gobj->user_data);
  const quorl_types::gen::ftCommonData& co = fighter::ft_CommonData();
  fp->xA4_unk_vel.x = fp->self_vel.x;
  fp->xA4_unk_vel.y = co.x6D0;
  fp->xA4_unk_vel.z = 0.0f;
  fp->dmg.x1948 = co.x6CC;
  fp->dmg.x194C = co.x6CC;
}

}  // namespace ftparts
