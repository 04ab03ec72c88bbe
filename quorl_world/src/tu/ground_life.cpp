#include <cstring>
#include <string>

#include "quorl_core/src/panic.hpp"
#include "quorl_world/src/tu/ground.hpp"

namespace {

StageData* descriptor(std::int32_t kind) {
  if (kind < 0 || kind > 159) quorl::panic("ground.c: stage kind out of bounds");
  return Ground_StageTable[kind];
}

// The 40-byte spawn request of the item engine.
struct ItemSpawnRequest {
  void* joint;
  Vec3 pos;
  std::int32_t value;
  std::uint8_t flags;
  std::uint8_t pad[15];
};

std::int32_t search(std::int32_t first, std::int32_t last, const Vec3& at, float hx, float hy, void* pred) {
  auto* p = reinterpret_cast<bool (*)(Vec3*, int)>(pred);
  for (std::int32_t id = first; id <= last; ++id) {
    Vec3 pt{};
    if (!Ground_801C2D24(id, &pt)) continue;
    if (!(pt.x - hx < at.x && at.x < pt.x + hx && pt.y - hy < at.y && at.y < pt.y + hy)) continue;
    if (p != nullptr && !p(&pt, id)) continue;
    return id;
  }
  return -1;
}

void read_archive(StageData* d, void* archive) {
  if (archive != nullptr) {
    ground::grDatFiles_RegisterStageArchive(static_cast<TKV_Archive*>(archive));
  } else {
    ground::grDatFiles_LoadStageFile(d->data1, false, true);
  }
}

void after_read(StageData* d, const StageIdPair* pair) {
  if (Qel_GrIsQel(pair->kind) != 0) {
    void* archive = ScriptGame_StageSlotArchive(0);
    if (archive == nullptr) archive = &grDatFiles_Slots[0];
    Qel_GrFunctionInit(archive, pair->kind);
    StageCallbacks* rows = Qel_GrCallbacks();
    if (rows == nullptr) rows = Qel_GrRowCallbacks(pair->kind);
    d->callbacks = rows;
  }
  Ground_801C28CC(&stage_info.xA0, pair->id);
  stage_info.on_touch_line = reinterpret_cast<void*>(d->on_touch_line);
  stage_info.on_check_shadow_render = reinterpret_cast<void*>(d->on_check_shadow_render);
  ground::Ground_SetupTrophyStage();
}

// The stage's item kinds go into the item engine's article table.
void stage_items() {
  void** table = Item_StageArticleTable();
  if (Ground_ItemTableHook.fn != nullptr) {
    Ground_ItemTableHook();
  } else if (table != nullptr) {
    for (int i = 0; i < 30; ++i) table[i] = nullptr;
  }
  for (auto** e = stage_info.itemdata; e != nullptr && *e != nullptr; ++e) {
    auto kind = static_cast<std::int32_t>((*e)->gr_itkind);
    void* article = (*e)->article_data;
    if (Ground_ItemEntryHook.fn != nullptr) {
      Ground_ItemEntryHook(article, kind);
    } else if (kind <= 4999) {
      std::int32_t i = kind - 208;
      if (i < 0 || i >= 30) quorl::panic("ground.c: stage item index " + std::to_string(i) + " out of bounds");
      if (table != nullptr) table[i] = article;
    } else if (Qel_AddedStageItem.fn != nullptr) {
      Qel_AddedStageItem(article, kind - 5000);
    }
  }
}

}  // namespace

void Ground_801C06B8(std::int32_t kind) {
  Ground_InitStageTable();
  StageData* d = descriptor(kind);
  if (d == nullptr) return;
  StageSkin_ApplyForLoad(kind, d->data1, 1);
  if (d->data1 != nullptr) ground::lbDvd_PreloadRegisterByName(4, d->data1, 4, 4, 0, 1, 7, 16, 0);
}

void Ground_801C0754(const StageIdPair* pair) {
  Ground_InitStageTable();
  StageData* d = descriptor(pair->kind);
  StageSkin_ApplyForLoad(pair->kind, d != nullptr ? d->data1 : nullptr, 2);
  Qel_GrSelect(pair->kind);
  if (d == nullptr) return;
  ScriptGame_StageSlotRetailCaptureBegin();
  Ground_801BFFB0();
  stage_info.grkind = pair->kind;
  read_archive(d, nullptr);
  after_read(d, pair);
  ScriptGame_StageSlotRetailCaptureEnd();
}

void Ground_801C0800(std::int32_t kind) {
  StageData* d = descriptor(kind);
  if (d == nullptr) return;
  ScriptGame_StageSlotRetailCaptureResume(kind);
  Ground_SetCameraFromParams();
  stage_items();
  if (stage_info.map_ptcl != nullptr && stage_info.map_texg != nullptr) {
    grdatfiles::psRegisterDataBank(30, stage_info.map_ptcl, stage_info.map_texg, nullptr, nullptr);
  }
  auto* fighter = static_cast<std::uint8_t*>(gm_801B6320());
  // Target-test platforms are added by a unit not built yet; the count is
  // asked as the stage would.
  std::int32_t kind_now = stage_info.grkind;
  if (kind_now >= 40 && kind_now <= 65 && fighter != nullptr && TTMod_ForCharacter(fighter[0]) >= 0) {
    TTMod_PlatformCount(fighter[0]);
  }
  if (ScriptGame_StageSlotRetailLoading() != 0) {
    ScriptGame_StageSlotRetailCollision();
  } else {
    void* data = stage_info.coll_data;
    bool boss = false;
    if (AdvMap_StageCollision.fn != nullptr) {
      if (void* replaced = AdvMap_StageCollision()) data = replaced;
    }
    if (Boss_StageCollision.fn != nullptr) {
      if (void* replaced = Boss_StageCollision(data)) {
        data = replaced;
        boss = true;
      }
    }
    data = ScriptGame_StagePrepare(data);
    ground::mpLibLoad(static_cast<MapCollData*>(data));
    if (boss && Boss_StageCollisionLoaded.fn != nullptr) Boss_StageCollisionLoaded(data);
  }
  ScriptGame_StageReady();
  ground::mpLib_80058820();
  if (d->on_init == nullptr) quorl::panic("ground.c: on_init missing");
  d->on_init();
  Qel_GrTrace();
  ScriptGame_StageSlotRetailCaptureEnd();
}

void Ground_OnLoad(const StageIdPair* pair) {
  StageData* d = descriptor(pair->kind);
  if (d == nullptr) return;
  ScriptGame_StageSlotRetailCaptureResume(pair->kind);
  if (d->on_load == nullptr) quorl::panic("ground.c: on_load missing");
  d->on_load();
  ScriptGame_StageSlotRetailCaptureEnd();
}

void Ground_801C0FB8(const StageIdPair* pair) {
  QUORL_OVERRIDE(Ground_801C0FB8, pair);
  StageData* d = descriptor(pair->kind);
  if (d == nullptr) return;
  ScriptGame_StageSlotRetailCaptureResume(pair->kind);
  if (d->on_start == nullptr) quorl::panic("ground.c: on_start missing");
  d->on_start();
  auto* rec = static_cast<GroundStartCallback*>(stage_info.x6A4);
  while (rec != nullptr) {
    GroundStartCallback* next = rec->next;
    if (rec->callback == nullptr) quorl::panic("ground.c: start callback missing");
    rec->callback(rec->gobj);
    ground::TKV_Free(rec);
    rec = next;
  }
  stage_info.x6A4 = nullptr;
  GObj* main = ground::GObj_Create(3, 5, 0);
  if (main != nullptr) ground::TKV_GObj_SetupProc(main, &Ground_801C0C2C, 10);
  ScriptGame_StageSlotRetailCaptureEnd();
}

void Ground_801C0C2C(GObj* gobj) {
  QUORL_OVERRIDE(Ground_801C0C2C, gobj);
  StageInfo& si = stage_info;
  if ((si.unk8C.bf_0 & (GR_8C_SEARCH_A | GR_8C_SEARCH_B)) != 0) {
    GObj* fighter = ground::Player_GetFirstSlotEntity();
    if (fighter != nullptr && !ground::ftLib_IsSleeping(fighter)) {
      Vec3 at{};
      ground::Ground_FighterPosition(fighter, &at);
      if ((si.unk8C.bf_0 & GR_8C_SEARCH_A) != 0) {
        si.x714 = search(153, 178, at, si.x70C, si.x710, si.x90);
        si.unk8C.bf_0 &= static_cast<std::uint8_t>(~GR_8C_SEARCH_A);
      }
      if ((si.unk8C.bf_0 & GR_8C_SEARCH_B) != 0) {
        si.x720 = search(189, 198, at, si.x718, si.x71C, si.x94);
        si.unk8C.bf_0 &= static_cast<std::uint8_t>(~GR_8C_SEARCH_B);
      }
    }
  }
  if (ground::Ground_ItemsForbidden()) return;
  std::uint32_t n = ground::Ground_MatchFrame();
  if (n > 1200 && n - si.x9C > 30) {
    si.x9C = n;
    Vec3 pos{};
    if (ground::Ground_801C0A70(&pos)) {
      ItemSpawnRequest req{};
      req.pos = pos;
      req.value = 6;
      ground::it_8026BE84(&req);
    }
  }
}

void Ground_ReloadStage(const StageIdPair* pair, void* archive) {
  StageData* d = descriptor(pair->kind);
  if (d == nullptr) return;
  Ground_801BFFB0();
  stage_info.grkind = pair->kind;
  read_archive(d, archive);
  after_read(d, pair);
  Ground_801C0800(pair->kind);
  // The fighters adapt to the new stage.
  ScriptGame_StageSlotRetailCaptureResume(pair->kind);
  ground::ftCo_8009F4A4();
  ScriptGame_StageSlotRetailCaptureEnd();
  ground::TKV_StateInvalidate(-1);
  Ground_OnLoad(pair);
  Ground_801C0FB8(pair);
}

// --- Callbacks and match queries ---

void Ground_SetX98(std::int32_t v) { stage_info.x98 = v; }
std::int32_t Ground_GetX98() { return stage_info.x98; }
void Ground_SetX724(float v) {
  stage_info.x728 = stage_info.x724;
  stage_info.x724 = v;
}
float Ground_GetX724() { return stage_info.x724; }
float Ground_GetX728() { return stage_info.x728; }
