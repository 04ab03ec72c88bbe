#include "quorl_world/src/tu/grdatfiles.hpp"

#include <string>

#include "quorl_core/src/gstatic.hpp"
#include "quorl_core/src/panic.hpp"
#include "quorl_types/gen/records_material.hpp"
#include "quorl_world/src/tu/ground.hpp"

QUORL_GBSS grDatFiles_Slot grDatFiles_Slots[GRDATFILES_SLOTS];
QUORL_GDATA UnkStageDat grDatFiles_EmptyHead{};

namespace {

// The parameters of a stage set up without a file: unit scale, no rows.
QUORL_GDATA GroundParam default_param{1.0f};

TKV_Archive* const kNoFile = reinterpret_cast<TKV_Archive*>(static_cast<std::uintptr_t>(-1));

grDatFiles_Slot* next_free() {
  for (auto& s : grDatFiles_Slots) {
    if (s.archive == nullptr) return &s;
  }
  quorl::panic("__assert: line 229: 0");
}

void* lookup(TKV_Archive* archive, const char* symbol) { return TKV_ArchiveGetPublicAddress(archive, symbol); }

void fill_stage_record(TKV_Archive* archive) {
  StageInfo& si = stage_info;
  si.coll_data = static_cast<MapCollData*>(lookup(archive, "coll_data"));
  si.param = static_cast<GroundParam*>(lookup(archive, "grGroundParam"));
  si.itemdata = static_cast<quorl_types::gen::GroundItemData**>(lookup(archive, "itemdata"));
  si.ald_yaku_all = static_cast<quorl_types::gen::GroundItemScript*>(lookup(archive, "ALDYakuAll"));
  si.map_ptcl = lookup(archive, "map_ptcl");
  si.map_texg = lookup(archive, "map_texg");
  si.yakumono_param = lookup(archive, "yakumono_param");
  si.map_plit = static_cast<quorl_types::gen::LightList**>(lookup(archive, "map_plit"));
  si.quake_model_set = static_cast<quorl_types::gen::DynamicModelDesc*>(lookup(archive, "quake_model_set"));
}

// Particle data is registered by the particle service; not built yet.
void register_particles(bool prepare) {
  if (stage_info.map_ptcl == nullptr || stage_info.map_texg == nullptr) return;
  if (prepare) {
    grdatfiles::psInitDataBank(64, stage_info.map_ptcl, stage_info.map_texg, nullptr, nullptr);
  } else {
    grdatfiles::psRegisterDataBank(64, stage_info.map_ptcl, stage_info.map_texg, nullptr, nullptr);
  }
}

// Materials of the header's fifth list are taken in by the stage.
void mark_materials(UnkStageDat* head) {
  if (head == nullptr || head->unk28 == nullptr) return;
  for (std::int32_t i = 0; i < head->unk2C; ++i) {
    if (head->unk28[i] != nullptr) head->unk28[i]->rendermode |= 0x04000000;
  }
}

}  // namespace

void grDatFiles_ClearSlots() {
  for (auto& s : grDatFiles_Slots) s = {};
}

UnkStageDat* grDatFiles_LoadStageFile(const char* name, bool head_only, bool through_cache) {
  grDatFiles_Slot* slot = next_free();
  if (name == nullptr) {
    slot->map_head = &grDatFiles_EmptyHead;
    slot->archive = kNoFile;
    slot->from_data = 0;
    if (!head_only) {
      stage_info.param = &default_param;
      stage_info.itemdata = nullptr;
      stage_info.coll_data = nullptr;
      stage_info.ald_yaku_all = nullptr;
      stage_info.map_ptcl = nullptr;
      stage_info.map_texg = nullptr;
      stage_info.yakumono_param = nullptr;
      stage_info.map_plit = nullptr;
      stage_info.x6C8 = nullptr;
    }
    return slot->map_head;
  }
  TKV_Archive* archive = nullptr;
  bool prepare = true;
  if (through_cache) {
    prepare = !grdatfiles::lbArchive_80016F80(&archive, name);
  } else {
    archive = grdatfiles::lbArchive_LoadArchive(name);
  }
  slot->map_head = static_cast<UnkStageDat*>(lookup(archive, "map_head"));
  slot->from_data = 0;
  if (!head_only) fill_stage_record(archive);
  slot->archive = archive;
  register_particles(prepare);
  mark_materials(slot->map_head);
  return slot->map_head;
}

void grDatFiles_RegisterStageArchive(TKV_Archive* archive) {
  grDatFiles_Slot* slot = next_free();
  slot->archive = archive;
  slot->map_head = static_cast<UnkStageDat*>(lookup(archive, "map_head"));
  slot->from_data = 0;
  fill_stage_record(archive);
  register_particles(true);
  mark_materials(slot->map_head);
}

grDatFiles_Slot* grDatFiles_GetArchive() {
  if (auto* s = static_cast<grDatFiles_Slot*>(ScriptGame_StageSlotArchive(0))) return s;
  return &grDatFiles_Slots[0];
}

grDatFiles_Slot* grDatFiles_FindRowArchive(std::int32_t row) {
  if (auto* s = static_cast<grDatFiles_Slot*>(ScriptGame_StageSlotArchive(row))) return s;
  if (row < 0) return nullptr;
  for (auto& s : grDatFiles_Slots) {
    if (s.archive == nullptr || s.map_head == nullptr) continue;
    if (row < s.map_head->unkC && s.map_head->unk8 != nullptr && s.map_head->unk8[row].joint != nullptr) return &s;
  }
  return nullptr;
}
