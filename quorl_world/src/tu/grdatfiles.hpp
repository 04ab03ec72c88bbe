#pragma once
// The stage's loaded archives: up to four, each with its map header; the
// main file's public records go into the stage state, and row searches
// find the archive that holds a stage-object row.
#include <cstdint>

#include "quorl_link_abi/src/game_link.hpp"
#include "quorl_link_abi/src/seam_site.hpp"
#include "quorl_runtime/src/imports.hpp"
#include "quorl_runtime/src/tu/lbarchive.hpp"
#include "quorl_types/gen/records_stage_models.hpp"

using UnkStageDat = quorl_types::gen::UnkStageDat;

struct grDatFiles_Slot {
  TKV_Archive* archive;  // null: free; -1: taken by a load without a file
  UnkStageDat* map_head;
  std::int32_t from_data;
};

inline constexpr std::int32_t GRDATFILES_SLOTS = 4;
extern grDatFiles_Slot grDatFiles_Slots[GRDATFILES_SLOTS];
extern UnkStageDat grDatFiles_EmptyHead;

UnkStageDat* grDatFiles_LoadStageFile(const char* name, bool head_only, bool through_cache);
void grDatFiles_RegisterStageArchive(TKV_Archive* archive);
grDatFiles_Slot* grDatFiles_GetArchive();
grDatFiles_Slot* grDatFiles_FindRowArchive(std::int32_t row);
// The stage state's reset frees nothing: it forgets the four slots.
void grDatFiles_ClearSlots();

void psInitDataBank(std::int32_t bank, void* ptcl, void* texg, void* a, void* b);
void psRegisterDataBank(std::int32_t bank, void* ptcl, void* texg, void* a, void* b);

namespace grdatfiles {
QUORL_IMPORT_SEAM(psInitDataBank);
QUORL_IMPORT_SEAM(psRegisterDataBank);
QUORL_IMPORT(lbArchive_LoadArchive);
QUORL_IMPORT(lbArchive_80016F80);
}  // namespace grdatfiles
