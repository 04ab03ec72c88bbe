#pragma once
// What has been loaded for each fighter kind and the requests that load it:
// the loaded data records, the animation and demo banks, the reference
// counts, the preload request of a kind's archives, the per-kind hook call,
// the per-slot flag table and the per-scene reset.
#include <cstdint>

#include "quorl_link_abi/src/game_link.hpp"
#include "quorl_link_abi/src/seam_site.hpp"
#include "quorl_runtime/src/tu/gobj.hpp"
#include "quorl_runtime/src/tu/lbarchive.hpp"
#include "quorl_runtime/src/tu/lbext.hpp"
#include "quorl_runtime/src/tu/lbfile.hpp"
#include "quorl_runtime/src/tu/lbheap.hpp"
#include "quorl_runtime/src/tu/memory.hpp"
#include "quorl_runtime/src/tu/objalloc.hpp"

namespace quorl_types::gen {
struct Fighter;
struct ftData;
struct FigaTree;
struct Fighter_WaitAnimData;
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
void VuruDefine_ExtAttrBytes(std::int32_t kind, std::int32_t base);
void Qel_FtFunctionInstall(std::int32_t kind, void* data, std::uint32_t size);
void ftData_PrepareThrowBanks(std::int32_t kind);
// Reads size bytes of auxiliary memory at src into dst.
void lbArq_80014BD0(std::uintptr_t src, void* dst, std::uint32_t size, void (*done)(), std::uint32_t arg);
namespace player {
std::int32_t Player_GetPlayerSlotType(std::uint32_t slot);
}

namespace ftdata {

extern quorl_types::gen::ftData* ftData_Loaded[FTDATA_KINDS];
extern ftData_AnimBank ftData_MotionAnims[FTDATA_KINDS];
extern ftData_AnimBank ftData_DemoAnims[FTDATA_KINDS];
extern std::uint8_t ftData_EffectBank[FTDATA_KINDS];
extern std::int32_t ftData_RefCounts[FTDATA_KINDS];
extern ftData_KindHook ftData_KindHooks[FTDATA_KINDS];
extern ftData_SlotFlag ftData_SlotFlags[6];

// Kinds whose motion rows defined fighters start from, each with its slot.
inline constexpr std::int32_t FTDATA_TEMPLATE_SLOTS = 8;
extern quorl_types::gen::Fighter_WaitAnimData* ftData_TemplateSnapshots[FTDATA_TEMPLATE_SLOTS];
// The slot of a template kind (0 for any other kind), and whether it is one.
std::int32_t ftData_TemplateSlot(std::int32_t kind);
bool ftData_IsTemplateKind(std::int32_t kind);

// The largest clip a work buffer takes.
inline constexpr std::uint32_t FTDATA_CLIP_LIMIT = 0x20000;
// A row's clip source at or above this is a memory address; below it, an
// address in auxiliary memory.
inline constexpr std::uintptr_t FTDATA_MEMORY_SOURCE = 0x80000000u;
// The source word of a replacement clip.
inline constexpr std::uintptr_t FTDATA_REPLACED_SOURCE = 0xFFFFFFFFu;

struct ftData_MotionRead {
  bool read;  // false: the buffer already holds this clip
  quorl_types::gen::FigaTree* clip;
  std::uintptr_t source;
};

void ftData_80085560(std::int32_t kind, std::int32_t delta);
void ftData_800855C8(std::int32_t kind, std::uint8_t costume);
void ftData_8008578C(void* object, std::uint8_t costume);
std::int32_t ftData_800857E0(std::int32_t kind, std::uintptr_t a, std::uintptr_t b, std::uintptr_t c);
void ftData_ClearSlotFlag(quorl_types::gen::Fighter* fp);
void ftData_ResetKindState();

// Loading a kind's data and its clips.
void ftData_8008572C(std::int32_t kind);
void ftData_TakeTemplateSnapshot(std::int32_t kind);
void ftData_80085B10(quorl_types::gen::Fighter* fp);
void ftData_80085A14(std::int32_t kind);
void ftData_80085B98(quorl_types::gen::Fighter* fp, std::int32_t first, std::int32_t last);
quorl_types::gen::FigaTree* ftData_80085CD8(quorl_types::gen::Fighter* fp, quorl_types::gen::Fighter* provider,
                                            std::int32_t n);
quorl_types::gen::FigaTree* ftData_LoadMotionAnim(quorl_types::gen::Fighter* fp, std::int32_t n);
void ftData_ReadMotionAnim(ftData_MotionRead* result, quorl_types::gen::Fighter* fp,
                           quorl_types::gen::Fighter* provider, std::int32_t n, std::uintptr_t held, void* buffer,
                           std::uint32_t line);
quorl_types::gen::Fighter_WaitAnimData* ftData_80085FD4(quorl_types::gen::Fighter* fp, std::int32_t n);
std::int32_t ftData_80086060(quorl_types::gen::Fighter* fp, std::int32_t n);
bool ftData_ReleaseKindAnims(std::int32_t kind, GObj* gobj);

QUORL_OVERRIDE_SLOT(ftData_80085560);
QUORL_OVERRIDE_SLOT(ftData_800855C8);
QUORL_OVERRIDE_SLOT(ftData_8008578C);
QUORL_OVERRIDE_SLOT(ftData_800857E0);
QUORL_OVERRIDE_SLOT(ftData_ClearSlotFlag);
QUORL_OVERRIDE_SLOT(ftData_ResetKindState);
QUORL_OVERRIDE_SLOT(ftData_8008572C);
QUORL_OVERRIDE_SLOT(ftData_TakeTemplateSnapshot);
QUORL_OVERRIDE_SLOT(ftData_80085B10);
QUORL_OVERRIDE_SLOT(ftData_80085A14);
QUORL_OVERRIDE_SLOT(ftData_80085B98);
QUORL_OVERRIDE_SLOT(ftData_80085CD8);
QUORL_OVERRIDE_SLOT(ftData_LoadMotionAnim);
QUORL_OVERRIDE_SLOT(ftData_ReadMotionAnim);
QUORL_OVERRIDE_SLOT(ftData_80085FD4);
QUORL_OVERRIDE_SLOT(ftData_80086060);
QUORL_OVERRIDE_SLOT(ftData_ReleaseKindAnims);

QUORL_IMPORT_SEAM(lbDvd_800178E8);
QUORL_IMPORT_SEAM(efAsync_LoadAsync);
QUORL_IMPORT_SEAM(ftData_SetupQelKinds);
QUORL_IMPORT_SEAM(ftData_BindDefinedKinds);
QUORL_IMPORT_SEAM(VuruGame_ClearProfileStorage);
QUORL_IMPORT_SEAM(ftData_ClearDefinedRows);
QUORL_IMPORT_SEAM(ftThrow_ResetBanks);
QUORL_IMPORT_MISSING(ftQh_SpecialN_800EEC34);
QUORL_IMPORT(lbArchive_80017040);
QUORL_IMPORT(lbFile_800168A0);
QUORL_IMPORT(lbMemFreeToHeap);
QUORL_IMPORT(lbHeap_Contains);
QUORL_IMPORT(TKV_ObjAlloc);
QUORL_IMPORT(TKV_MemAlloc);
QUORL_IMPORT_MISSING(VuruDefine_ExtAttrBytes);
QUORL_IMPORT_SEAM(Qel_FtFunctionInstall);
QUORL_IMPORT_MISSING(ftData_PrepareThrowBanks);
QUORL_IMPORT_MISSING(lbArq_80014BD0);
QUORL_IMPORT_NS(player, Player_GetPlayerSlotType);

}  // namespace ftdata
