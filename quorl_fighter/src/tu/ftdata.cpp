#include "quorl_fighter/src/tu/ftdata.hpp"

#include "quorl_core/src/gstatic.hpp"
#include "quorl_core/src/panic.hpp"
#include "quorl_fighter/src/tables_kind.hpp"
#include "quorl_runtime/src/tu/gobj.hpp"
#include "quorl_types/gen/records_fighter_image.hpp"

namespace ftdata {

QUORL_GBSS quorl_types::gen::ftData* ftData_Loaded[FTDATA_KINDS];
QUORL_GBSS ftData_AnimBank ftData_MotionAnims[FTDATA_KINDS];
QUORL_GBSS ftData_AnimBank ftData_DemoAnims[FTDATA_KINDS];
QUORL_GBSS std::uint8_t ftData_EffectBank[FTDATA_KINDS];
QUORL_GBSS std::int32_t ftData_RefCounts[FTDATA_KINDS];
QUORL_GBSS ftData_KindHook ftData_KindHooks[FTDATA_KINDS];
QUORL_GBSS ftData_SlotFlag ftData_SlotFlags[6];

namespace {

std::int32_t checked(std::int32_t kind) {
  if (kind < 0 || kind >= FTDATA_KINDS) {
    quorl::panicf("index out of bounds: the len is {} but the index is {}", FTDATA_KINDS, kind);
  }
  return kind;
}

}  // namespace

void ftData_80085560(std::int32_t kind, std::int32_t delta) {
  QUORL_OVERRIDE(ftData_80085560, kind, delta);
  std::int32_t& count = ftData_RefCounts[checked(kind)];
  count += delta;
  if (count < 0) {
    OSReport("fighter reference counter error!\n");
    quorl::panic("ftdata:1944");
  }
}

void ftData_800855C8(std::int32_t kind, std::uint8_t costume) {
  QUORL_OVERRIDE(ftData_800855C8, kind, costume);
  ftData_SetupQelKinds();
  ftData_BindDefinedKinds();
  checked(kind);
  std::int32_t n = quorl_fighter::ftData_KindCostumes[kind].numCostumes;
  std::int32_t s = 0;
  std::int32_t e = n;
  if (costume != 255) {
    s = costume < n ? costume : 0;
    e = s + 1;
  }
  if (const char* file = quorl_fighter::ftData_803C1F40[kind].file) lbDvd_800178E8(2, file, 4, 4, 0, 1, 4, 2, 0);
  if (const quorl_fighter::Fighter_CostumeStrings* costumes = quorl_fighter::ftData_KindCostumeFiles[kind]) {
    for (std::int32_t i = s; i < e; ++i) {
      if (const char* file = costumes[i].s[0]) lbDvd_800178E8(2, file, 4, 4, 0, 1, 3, 1, 0);
    }
  }
  efAsync_LoadAsync(ftData_EffectBank[kind]);
  if (const char* anim = quorl_fighter::ftData_KindAnimFiles[kind]) lbDvd_800178E8(1, anim, 5, 5, 0, 0, 1, 8, 0);
}

void ftData_8008578C(void* object, std::uint8_t costume) {
  QUORL_OVERRIDE(ftData_8008578C, object, costume);
  std::int32_t n = quorl_fighter::ftData_KindCostumes[4].numCostumes;
  std::int32_t c = costume == 255 || costume < n ? costume : 0;
  ftQh_SpecialN_800EEC34(object, c, n);
}

std::int32_t ftData_800857E0(std::int32_t kind, std::uintptr_t a, std::uintptr_t b, std::uintptr_t c) {
  QUORL_OVERRIDE(ftData_800857E0, kind, a, b, c);
  ftData_KindHook hook = ftData_KindHooks[checked(kind)];
  return hook != nullptr ? hook(kind, a, b, c) : 0;
}

void ftData_ClearSlotFlag(quorl_types::gen::Fighter* fp) {
  QUORL_OVERRIDE(ftData_ClearSlotFlag, fp);
  std::int8_t slot = fp->x61C;
  if (slot == -1) return;
  GObj* head = TKV_GObjLib.plink_head != nullptr ? TKV_GObjLib.plink_head[8] : nullptr;
  for (GObj* g = head; g != nullptr; g = g->next) {
    auto* other = static_cast<quorl_types::gen::Fighter*>(g->user_data);
    if (other != nullptr && other != fp && other->x61C == slot) return;
  }
  if (slot < 0 || slot >= 6) quorl::panicf("index out of bounds: the len is {} but the index is {}", 6, slot);
  ftData_SlotFlags[slot].flags &= static_cast<std::uint8_t>(~0x80u);
}

void ftData_ResetKindState() {
  QUORL_OVERRIDE(ftData_ResetKindState);
  VuruGame_ClearProfileStorage();
  for (auto*& snapshot : ftData_TemplateSnapshots) snapshot = nullptr;
  ftData_ClearDefinedRows();
  ftThrow_ResetBanks();
  for (std::int32_t kind = 0; kind < FTDATA_KINDS; ++kind) {
    ftData_Loaded[kind] = nullptr;
    quorl_fighter::UnkCostumeList& list = quorl_fighter::ftData_KindCostumes[kind];
    for (std::int32_t i = 0; list.costume_list != nullptr && i < list.numCostumes; ++i) {
      list.costume_list[i].joint = nullptr;
      list.costume_list[i].pad_x8 = 0;
    }
    ftData_MotionAnims[kind].data = nullptr;
    ftData_DemoAnims[kind].data = nullptr;
  }
  for (ftData_SlotFlag& f : ftData_SlotFlags) {
    f.word = 0;
    f.flags &= 0x1F;
  }
}

}  // namespace ftdata
