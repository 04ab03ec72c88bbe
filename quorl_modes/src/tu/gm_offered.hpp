#pragma once
// Small game functions and runtime calls of the menus and result screens
// that are offered to the oracle under their own names before they run.
#include <cstdint>

#include "quorl_link_abi/src/game_link.hpp"
#include "quorl_runtime/src/tu/aobj.hpp"
#include "quorl_runtime/src/tu/gobj.hpp"
#include "quorl_runtime/src/tu/lbarchive.hpp"

namespace gm_offered {

// An entry of a menu's entry list: an id, then an optional probe (-1:
// skip) and an optional availability test.
struct MenuEntry {
  std::int16_t id;
  std::int32_t (*probe)(std::int32_t arg);
  std::int32_t (*available)(std::int32_t arg);
  std::uint8_t rest[32 - 24];
};
static_assert(sizeof(MenuEntry) == 32);

struct MenuEntryList {
  std::uint8_t kind;
  std::uint8_t count;
  MenuEntry* entries;
};

void TKV_GObj_JObjCallback(GObj* gobj, std::uint64_t pass);
void TKV_Free(void* block);
void TKV_AObjSetRate(TKV_AObj* aobj, float rate);
void TKV_AObjSetCurrentFrame(TKV_AObj* aobj, float frame);
void* TKV_TlutLoadDesc(void* desc);
// The entries of the list that count for the argument.
std::int32_t fn_80174A60(MenuEntryList* list, std::int32_t arg);
// The result kind for a player's standing.
std::int32_t gm_80160854(std::uint8_t a, std::uint8_t kind, std::uint8_t b, std::uint8_t c);
// The stock icons' material animation of the preloaded "IfAll" archive,
// looked up once per archive.
void* gm_QelStockMatAnim();

namespace native {
QUORL_IMPORT_SLOT(TKV_GObj_JObjCallback, void(GObj*, std::uint64_t), ::quorl::link::Missing{});
inline const ::quorl::link::Unbuilt TKV_GObj_JObjCallback_unbuilt_{TKV_GObj_JObjCallback, __FILE__};
QUORL_IMPORT_SLOT(TKV_TlutLoadDesc, void*(void*), ::quorl::link::Missing{});
inline const ::quorl::link::Unbuilt TKV_TlutLoadDesc_unbuilt_{TKV_TlutLoadDesc, __FILE__};
// The disc preload cache's archive of a file, null when not preloaded.
QUORL_IMPORT_SLOT(lbDvd_GetPreloadedArchive, TKV_Archive*(const char*), ::quorl::link::Missing{});
inline const ::quorl::link::Unbuilt lbDvd_GetPreloadedArchive_unbuilt_{lbDvd_GetPreloadedArchive, __FILE__};
}  // namespace native

inline constinit ::quorl::link::OverrideSlot<TKV_Archive*(const char*)> lbDvd_GetPreloadedArchive_override{
    "lbDvd_GetPreloadedArchive"};
inline constinit ::quorl::link::OverrideSlot<void*(TKV_Archive*, const char*)> TKV_ArchiveGetPublicAddress_override{
    "TKV_ArchiveGetPublicAddress"};

}  // namespace gm_offered
