#pragma once
// What has been loaded for each fighter kind and the requests that load it:
// the loaded data records, the animation and demo banks, the reference
// counts, the preload request of a kind's archives, the per-kind hook call,
// the per-slot flag table and the per-scene reset.
#include <cstdint>

#include "quorl_link_abi/src/game_link.hpp"
#include "quorl_link_abi/src/seam_site.hpp"
#include "quorl_runtime/src/tu/gobj.hpp"
#include "quorl_runtime/src/tu/lbext.hpp"

namespace quorl_types::gen {
struct Fighter;
struct ftData;
}  // namespace quorl_types::gen

inline constexpr std::int32_t FTDATA_KINDS = 127;

struct ftData_AnimBank {
  void* data;
  std::int32_t count;  // rows
};

struct ftData_SlotFlag {
  std::int32_t word;
  std::uint8_t flags;  // b0 (0x80) set while a fighter of the slot is out
};

using ftData_KindHook = std::int32_t (*)(std::int32_t kind, std::uintptr_t a, std::uintptr_t b, std::uintptr_t c);

// Steps of other units not built yet.
void lbDvd_800178E8(std::int32_t kind, const char* name, std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d,
                    std::int32_t e, std::int32_t f, std::int32_t g);
void efAsync_LoadAsync(std::int32_t bank);
void ftData_SetupQelKinds();
void ftData_BindDefinedKinds();
void VuruGame_ClearProfileStorage();
void ftData_ClearDefinedRows();
void ftThrow_ResetBanks();
void ftQh_SpecialN_800EEC34(void* object, std::int32_t costume, std::int32_t count);

namespace ftdata {

extern quorl_types::gen::ftData* ftData_Loaded[FTDATA_KINDS];
extern ftData_AnimBank ftData_MotionAnims[FTDATA_KINDS];
extern ftData_AnimBank ftData_DemoAnims[FTDATA_KINDS];
extern std::uint8_t ftData_EffectBank[FTDATA_KINDS];
extern std::int32_t ftData_RefCounts[FTDATA_KINDS];
extern ftData_KindHook ftData_KindHooks[FTDATA_KINDS];
extern ftData_SlotFlag ftData_SlotFlags[6];

void ftData_80085560(std::int32_t kind, std::int32_t delta);
void ftData_800855C8(std::int32_t kind, std::uint8_t costume);
void ftData_8008578C(void* object, std::uint8_t costume);
std::int32_t ftData_800857E0(std::int32_t kind, std::uintptr_t a, std::uintptr_t b, std::uintptr_t c);
void ftData_ClearSlotFlag(quorl_types::gen::Fighter* fp);
void ftData_ResetKindState();

QUORL_OVERRIDE_SLOT(ftData_80085560);
QUORL_OVERRIDE_SLOT(ftData_800855C8);
QUORL_OVERRIDE_SLOT(ftData_8008578C);
QUORL_OVERRIDE_SLOT(ftData_800857E0);
QUORL_OVERRIDE_SLOT(ftData_ClearSlotFlag);
QUORL_OVERRIDE_SLOT(ftData_ResetKindState);

QUORL_IMPORT_SEAM(lbDvd_800178E8);
QUORL_IMPORT_SEAM(efAsync_LoadAsync);
QUORL_IMPORT_SEAM(ftData_SetupQelKinds);
QUORL_IMPORT_SEAM(ftData_BindDefinedKinds);
QUORL_IMPORT_SEAM(VuruGame_ClearProfileStorage);
QUORL_IMPORT_SEAM(ftData_ClearDefinedRows);
QUORL_IMPORT_SEAM(ftThrow_ResetBanks);
QUORL_IMPORT_MISSING(ftQh_SpecialN_800EEC34);

}  // namespace ftdata
