#include "quorl_modes/src/tu/gm_1A3F.hpp"

#include <cstring>

#include "quorl_core/src/gstatic.hpp"
#include "quorl_core/src/panic.hpp"
#include "quorl_modes/src/scene/profile.hpp"
#include "quorl_modes/src/tu/gmscene.hpp"

namespace gm_1A3F {

QUORL_GBSS GameModeStatus gm_GameModeStatus;
QUORL_GBSS gmMainLib_8046B0F0_t gmMainLib_8046B0F0;
QUORL_GBSS std::uint8_t gm_InterruptModeEntered;
QUORL_GBSS GameSceneInfo* gm_CurrentSceneInfo;

constinit quorl::link::OverrideSlot<GameScene*(std::uint8_t)> gm_SceneClassLookup_override{"gm_SceneClassLookup"};
constinit quorl::link::OverrideSlot<std::uint8_t(std::uint8_t)> gm_ScenePolicyMaskFlag_override{
    "gm_ScenePolicyMaskFlag"};
constinit quorl::link::OverrideSlot<void()> gm_SceneCommonSetup_override{"gm_SceneCommonSetup"};
constinit quorl::link::OverrideSlot<void(GameSceneInfo*)> gm_SetCurrentSceneInfo_override{"gm_SetCurrentSceneInfo"};
constinit quorl::link::OverrideSlot<void()> gm_SceneBarrierLoop_override{"gm_SceneBarrierLoop"};
constinit quorl::link::OverrideSlot<void()> gm_InitAllModes_override{"gm_InitAllModes"};

QUORL_IMPORT_NS(gmscene, gm_SceneCommonSetup);
QUORL_IMPORT_NS(gmscene, gm_SceneBarrierLoop);

namespace {

using quorl_modes::scene::profile::Scope;

constexpr std::uint8_t MEMCARD_BUSY = 11;

void init_all_modes() {
  if (gm_InitAllModes_override.installed()) return gm_InitAllModes_override.fn();
  for (GameMode* mode = gm_GetAllGameModes(); mode->kind != GM_KIND_END; ++mode) {
    if (mode->on_init != nullptr) mode->on_init();
  }
}

// The six bytes from current_mode to next_state, in order.
void keep_saved(GameModeStatus& st) {
  const std::uint8_t bytes[6] = {st.current_mode,  st.pending_mode,   st.previous_mode,
                                 st.current_state, st.previous_state, st.next_state};
  std::memcpy(st.saved, bytes, sizeof bytes);
}

void restore_saved(GameModeStatus& st) {
  st.current_mode = st.saved[0];
  st.pending_mode = st.saved[1];
  st.previous_mode = st.saved[2];
  st.current_state = st.saved[3];
  st.previous_state = st.saved[4];
  st.next_state = st.saved[5];
}

void wait_card_task() {
  while (lbCardNew_TaskStatus() == MEMCARD_BUSY) {
  }
}

}  // namespace

GameMode* gm_GetAllGameModes() {
  QUORL_OVERRIDE(gm_GetAllGameModes);
  return gm_GameModes;
}

GameScene* gm_GetAllGameScenes() { return gm_GameScenes; }

GameMode* GameModeFind(std::uint8_t kind) {
  for (GameMode* mode = gm_GetAllGameModes(); mode->kind != GM_KIND_END; ++mode) {
    if (mode->kind == kind) return mode;
  }
  return nullptr;
}

GameScene* GameSceneFind(std::uint8_t kind) {
  for (GameScene* scene = gm_GetAllGameScenes(); scene->kind != GM_KIND_END; ++scene) {
    if (scene->kind == kind) return scene;
  }
  return nullptr;
}

std::uint8_t gm_NextStateId(const GameModeState* states, std::uint8_t current) {
  if (states == nullptr || states->id == GM_STATE_END) return 0;
  for (const GameModeState* s = states; s->id != GM_STATE_END; ++s) {
    if (s->id > current) return s->id;
  }
  return states->id;
}

std::uint8_t gm_GetCurrentGameMode() { return gm_GameModeStatus.current_mode; }
void gm_SetPendingGameMode(std::uint8_t kind) { gm_GameModeStatus.pending_mode = kind; }
void gm_SetNewGameModePending() { gm_GameModeStatus.change_pending = 1; }
void gm_ChangeGameModeAfterCurrentScene(std::uint8_t kind) {
  gm_GameModeStatus.pending_mode = kind;
  gm_GameModeStatus.change_pending = 1;
}
std::uint8_t gm_GetCurrentSceneIndex() { return gm_GameModeStatus.current_state; }
void gm_SetNextGameModeStateId(std::uint8_t id) { gm_GameModeStatus.next_state = static_cast<std::uint8_t>(id + 1); }
std::uint8_t gm_GetPreviousGameMode() { return gm_GameModeStatus.previous_mode; }
void gm_SetGameModeOverride(std::uint8_t (*interrupt)()) { gm_GameModeStatus.interrupt = interrupt; }
void* gm_GetGameModeStateEnterData(GameModeState* state) { return state->info.enter_data; }
void* gm_GetGameModeStateExitData(GameModeState* state) { return state->info.exit_data; }
GameSceneInfo* gm_GetCurrentSceneInfo() { return gm_CurrentSceneInfo; }

GameModeStatus* GameModeInit(std::uint8_t start_kind) {
  GameMode* modes = gm_GetAllGameModes();
  gm_GameModeStatus = {};
  for (GameMode* mode = modes; mode->kind != GM_KIND_END; ++mode) {
    if (mode->on_init != nullptr) mode->on_init();
  }
  gm_GameModeStatus.current_mode = start_kind;
  gm_GameModeStatus.previous_mode = GM_MODE_NONE;
  return &gm_GameModeStatus;
}

GameMode* GameModeLoad(std::uint8_t kind) {
  GameMode* mode = GameModeFind(kind);
  // Callers pass kinds of the table; another kind is a broken table.
  if (mode == nullptr) quorl::panicf("game mode {} is not in the mode table", kind);
  gm_GameModeStatus.change_pending = 0;
  gm_GameModeStatus.current_state = 0;
  gm_GameModeStatus.previous_state = 0;
  gm_GameModeStatus.next_state = 0;
  lbDvd_SetPreloadingActive(mode->preloaded);
  if (mode->on_load != nullptr) mode->on_load();
  return mode;
}

void preloadState(GameModeState* state) {
  lbDvd_SetPreloadType(state->preload);
  std::uint8_t kind = state->info.scene_kind;
  std::uint32_t work = kind == 5 || kind == 43 ? 0xC000 : kind == 8 ? 0x2400 : 0x4800;
  un_SetupSceneWorkArea(work);
  std::int32_t* settings = lbDvd_GetPreloadCacheScene();
  for (std::int32_t heap = 2; heap <= 3; ++heap) {
    if (TKV_HeapQuery(heap) == 0 && settings != nullptr) settings[heap - 2] = 1;
  }
  lbDvd_80018254();
  lbCard_ResetSceneState();
  lbCardGame_ResetSceneState();
  un_ResetSharedSceneRecord();
  gmTrophy_ResetSceneState();
  gm_ClearPerSceneRecord();
}

SceneRecord SceneEnter(GameMode* mode) {
  GameModeStatus& st = gm_GameModeStatus;
  GameModeState* state = nullptr;
  // The exact id, else the next id that the list holds.
  for (unsigned id = st.current_state; id < GM_STATE_END && state == nullptr; ++id) {
    for (GameModeState* s = mode->states; s != nullptr && s->id != GM_STATE_END; ++s) {
      if (s->id == id) {
        state = s;
        break;
      }
    }
  }
  if (state == nullptr) quorl::panicf("game mode {} has no state {} or above", mode->kind, st.current_state);
  st.current_state = state->id;
  std::uint8_t kind = state->info.scene_kind;

  SceneReport_State(0, mode->kind, state->id, kind);
  {
    Scope scope("scene preload kind ", kind);
    preloadState(state);
  }
  if (state->on_enter != nullptr) {
    Scope scope("mode state on_enter kind ", kind);
    state->on_enter(state);
  }
  GameScene* scene =
      gm_SceneClassLookup_override.installed() ? gm_SceneClassLookup_override.fn(kind) : GameSceneFind(kind);
  if (Ui_ScenePolicy(kind) == 2) {
    if (GameScene* stand_in = gmFrontend_AtlasStandIn(kind)) scene = stand_in;
  }
  if (scene == nullptr) quorl::panicf("scene class {} is not in the scene table", kind);
  std::uint8_t flag = gm_ScenePolicyMaskFlag_override.installed() ? gm_ScenePolicyMaskFlag_override.fn(kind) : 0;
  Ui_ScenePolicyMask(kind, flag);
  {
    Scope scope("scene common setup kind ", kind);
    if (gm_SceneCommonSetup_override.installed()) {
      gm_SceneCommonSetup_override.fn();
    } else {
      gm_SceneCommonSetup();
    }
  }
  if (gm_SetCurrentSceneInfo_override.installed()) {
    gm_SetCurrentSceneInfo_override.fn(&state->info);
  } else {
    gm_CurrentSceneInfo = &state->info;
  }
  FighterControls_MatchClear();
  if (scene->on_enter != nullptr) {
    Scope scope("scene on_enter kind ", kind);
    scene->on_enter(state->info.enter_data);
  }
  void (*frame)() = scene->on_frame;
  if (Ui_ScenePolicy(kind) == 1 || Ui_ToyProbe() != 0) frame = Fad_OverlayWrap(kind, frame);
  return {mode, state, scene, &state->info, frame};
}

void SceneExit(SceneRecord* record) {
  GameModeStatus& st = gm_GameModeStatus;
  std::uint8_t kind = record->info->scene_kind;
  SceneReport_State(1, record->mode->kind, record->state->id, kind);
  if (gmMainLib_8046B0F0_resetting() == 0) {
    if (record->scene->on_exit != nullptr) {
      Scope scope("scene on_exit kind ", kind);
      record->scene->on_exit(record->info->exit_data);
    }
    if (record->state->on_exit != nullptr) record->state->on_exit(record->state);
    if (Script_OnePBarrierPending() != 0) {
      if (gm_SceneBarrierLoop_override.installed()) {
        gm_SceneBarrierLoop_override.fn();
      } else {
        gm_SceneBarrierLoop();
      }
    }
    st.previous_state = st.current_state;
    if (st.next_state != 0) {
      st.current_state = static_cast<std::uint8_t>(st.next_state - 1);
      st.next_state = 0;
    } else {
      st.current_state = gm_NextStateId(record->mode->states, st.current_state);
    }
  }
  lbCardGame_WaitIdle();
  wait_card_task();
  lbMthp_Stop();
  if (gmMainLib_8046B0F0_resetting() == 0) return;

  // Soft reset.
  lbAudioAx_Reset();
  lbPad_Reset();
  wait_card_task();
  if (DVDCheckDisk() == 0) OSResetSystem(1, 0, 0);
  lbMthp_Stop();
  while (lbCard_ChannelBusy(1) != 0) {
  }
  gmMainLib_InitSavedData();
  st = {};
  init_all_modes();
  set_gmMainLib_8046B0F0_skip_intro(1);
  st.pending_mode = GM_MODE_BOOT;
  st.change_pending = 1;
  gmMainLib_SetOptionsAfterReset(0, 1);
}

GameMode* gm_ChangeGameModeAfterScene() {
  GameModeStatus& st = gm_GameModeStatus;
  if (gm_InterruptModeEntered != 0) {
    gm_InterruptModeEntered = 0;
    if (gmMainLib_8046B0F0_resetting() == 0) restore_saved(st);
  }
  GameMode* mode = nullptr;
  if (st.change_pending != 0) {
    bool resetting = gmMainLib_8046B0F0_resetting() != 0;
    if (!resetting) {
      GameMode* current = GameModeFind(st.current_mode);
      if (current != nullptr && current->on_unload != nullptr) current->on_unload();
    }
    std::uint8_t next = st.pending_mode;
    if (resetting) {
      set_gmMainLib_8046B0F0_resetting(0);
    } else {
      next = gmFrontend_NextGameMode(st.current_mode, st.pending_mode);
    }
    st.previous_mode = st.current_mode;
    if (st.previous_mode == GM_MODE_FRONTEND) st.previous_mode = gmFrontend_ReturnGameMode();
    st.current_mode = next;
    mode = GameModeLoad(next);
  }
  if (st.interrupt != nullptr) {
    std::uint8_t kind = st.interrupt();
    if (kind != GM_MODE_NONE) {
      keep_saved(st);
      st.change_pending = 0;
      st.current_state = 0;
      st.previous_state = 0;
      st.next_state = 0;
      gm_InterruptModeEntered = 1;
      GameMode* interrupting = GameModeFind(kind);
      if (interrupting == nullptr) quorl::panicf("interrupting game mode {} is not in the mode table", kind);
      return interrupting;
    }
  }
  if (mode != nullptr) return mode;
  mode = GameModeFind(st.current_mode);
  if (mode == nullptr) quorl::panicf("game mode {} is not in the mode table", st.current_mode);
  return mode;
}

}  // namespace gm_1A3F
