#pragma once
// The game-mode core: the mode, minor-scene and scene-class tables, the
// game-mode status with its scene-change requests, and the operations that
// enter and leave scenes. Game code never switches scenes itself: it writes
// requests into the status, and the scene change after a scene has ended
// reads them.
#include <cstdint>

#include "quorl_link_abi/src/game_link.hpp"
#include "quorl_link_abi/src/seam_site.hpp"

struct GameModeState;

struct GameSceneInfo {
  std::uint8_t scene_kind;
  void* enter_data;
  void* exit_data;
};

struct GameModeState {
  std::uint8_t id;  // 255 ends a list
  std::uint8_t preload;
  std::uint16_t flags;
  void (*on_enter)(GameModeState* state);
  void (*on_exit)(GameModeState* state);
  GameSceneInfo info;
};

struct GameMode {
  std::uint8_t preloaded;
  std::uint8_t kind;  // 45 ends the table
  void (*on_load)();
  void (*on_unload)();
  void (*on_init)();
  GameModeState* states;
};

struct GameScene {
  std::uint8_t kind;  // 45 ends the table
  void (*on_frame)();
  void (*on_enter)(void* enter_data);
  void (*on_exit)(void* exit_data);
  void* unused;
};

struct GameModeStatus {
  std::uint8_t current_mode;
  std::uint8_t pending_mode;
  std::uint8_t previous_mode;
  std::uint8_t current_state;
  std::uint8_t previous_state;
  std::uint8_t next_state;  // requested id + 1; 0: none
  std::uint8_t saved[6];
  std::uint8_t change_pending;
  std::uint8_t (*interrupt)();
};

struct gmMainLib_8046B0F0_t {
  std::int32_t skip_intro;
  std::int32_t resetting;
  std::int32_t progressive;
  std::int32_t xC;
  std::int32_t x10;
  std::int32_t x14;
};

struct SceneRecord {
  GameMode* mode;
  GameModeState* state;
  GameScene* scene;
  GameSceneInfo* info;
  void (*frame)();
};

inline constexpr std::uint8_t GM_KIND_END = 45;
inline constexpr std::uint8_t GM_STATE_END = 255;
inline constexpr std::uint8_t GM_MODE_NONE = 45;
inline constexpr std::uint8_t GM_MODE_FRONTEND = 46;
inline constexpr std::uint8_t GM_MODE_BOOT = 40;
inline constexpr int GM_MODE_ROWS = 48;   // 47 modes and the terminator
inline constexpr int GM_SCENE_ROWS = 47;  // 46 classes and the terminator

// Callees of other units and libraries, with their game signatures.
void SceneReport_State(std::int32_t phase, std::uint8_t mode, std::uint8_t state, std::uint8_t scene_kind);
std::int32_t Ui_ScenePolicy(std::uint8_t scene_kind);
GameScene* gmFrontend_AtlasStandIn(std::uint8_t scene_kind);
void Ui_ScenePolicyMask(std::uint8_t scene_kind, std::uint8_t flag);
void FighterControls_MatchClear();
std::int32_t Ui_ToyProbe();
using GameSceneFrameFn = void (*)();
GameSceneFrameFn Fad_OverlayWrap(std::uint8_t scene_kind, GameSceneFrameFn on_frame);
std::int32_t Script_OnePBarrierPending();
std::int32_t DVDCheckDisk();
void OSResetSystem(std::int32_t reset, std::uint32_t reset_code, std::int32_t force_menu);
std::int32_t gmMainLib_8046B0F0_resetting();
void set_gmMainLib_8046B0F0_resetting(std::uint8_t on);
void set_gmMainLib_8046B0F0_skip_intro(std::uint8_t on);
std::uint8_t gmFrontend_NextGameMode(std::uint8_t current, std::uint8_t pending);
std::uint8_t gmFrontend_ReturnGameMode();
// Disc preload cache.
void lbDvd_SetPreloadType(std::uint8_t type);
void lbDvd_SetPreloadingActive(std::uint8_t on);
std::int32_t* lbDvd_GetPreloadCacheScene();  // starts with is_heap_persistent[2]
void lbDvd_80018254();
void lbMthp_Stop();
// Per-scene services.
void un_SetupSceneWorkArea(std::uint32_t size);
std::int32_t TKV_HeapQuery(std::int32_t heap);
void gm_ClearPerSceneRecord();
void lbCard_ResetSceneState();
void lbCardGame_ResetSceneState();
void un_ResetSharedSceneRecord();
void gmTrophy_ResetSceneState();
void lbCardGame_WaitIdle();
std::int32_t lbCardNew_TaskStatus();
void lbAudioAx_Reset();
void lbPad_Reset();
std::int32_t lbCard_ChannelBusy(std::int32_t channel);
void gmMainLib_InitSavedData();
void gmMainLib_SetOptionsAfterReset(std::int32_t value, std::uint8_t flag);

namespace gm_1A3F {

// The tables: plain game data; the link layer may re-point callback fields.
extern GameMode gm_GameModes[GM_MODE_ROWS];
extern GameScene gm_GameScenes[GM_SCENE_ROWS];
// The lists that the engine writes at start-up.
extern GameModeState gm_ChallengerApproachStates[5];
extern GameModeState gm_BootStates[2];
extern GameModeState gm_CardInterruptStates[2];

extern GameModeStatus gm_GameModeStatus;
extern gmMainLib_8046B0F0_t gmMainLib_8046B0F0;
extern std::uint8_t gm_InterruptModeEntered;

GameMode* gm_GetAllGameModes();
QUORL_OVERRIDE_SLOT(gm_GetAllGameModes);
GameScene* gm_GetAllGameScenes();

GameMode* GameModeFind(std::uint8_t kind);
GameScene* GameSceneFind(std::uint8_t kind);
// The state that follows `current` when nothing was asked for.
std::uint8_t gm_NextStateId(const GameModeState* states, std::uint8_t current);

std::uint8_t gm_GetCurrentGameMode();
void gm_SetPendingGameMode(std::uint8_t kind);
void gm_SetNewGameModePending();
void gm_ChangeGameModeAfterCurrentScene(std::uint8_t kind);
std::uint8_t gm_GetCurrentSceneIndex();
void gm_SetNextGameModeStateId(std::uint8_t id);
std::uint8_t gm_GetPreviousGameMode();
void gm_SetGameModeOverride(std::uint8_t (*interrupt)());
void* gm_GetGameModeStateEnterData(GameModeState* state);
void* gm_GetGameModeStateExitData(GameModeState* state);

GameModeStatus* GameModeInit(std::uint8_t start_kind);
GameMode* GameModeLoad(std::uint8_t kind);
void preloadState(GameModeState* state);
SceneRecord SceneEnter(GameMode* mode);
void SceneExit(SceneRecord* scene);
// The mode change after a scene has ended and SceneExit has run: applies
// the requests and answers the mode whose scene is entered next.
GameMode* gm_ChangeGameModeAfterScene();

// Overridable steps of scene enter and exit.
extern constinit quorl::link::OverrideSlot<GameScene*(std::uint8_t)> gm_SceneClassLookup_override;
extern constinit quorl::link::OverrideSlot<std::uint8_t(std::uint8_t)> gm_ScenePolicyMaskFlag_override;
extern constinit quorl::link::OverrideSlot<void()> gm_SceneCommonSetup_override;
extern constinit quorl::link::OverrideSlot<void(GameSceneInfo*)> gm_SetCurrentSceneInfo_override;
extern constinit quorl::link::OverrideSlot<void()> gm_SceneBarrierLoop_override;
extern constinit quorl::link::OverrideSlot<void()> gm_InitAllModes_override;
// The scene info of the running scene.
GameSceneInfo* gm_GetCurrentSceneInfo();

QUORL_IMPORT_SEAM(SceneReport_State);
QUORL_IMPORT_SEAM(Ui_ScenePolicy);
QUORL_IMPORT_SEAM(gmFrontend_AtlasStandIn);
QUORL_IMPORT_SEAM(Ui_ScenePolicyMask);
QUORL_IMPORT_SEAM(FighterControls_MatchClear);
QUORL_IMPORT_SEAM(Ui_ToyProbe);
QUORL_IMPORT_SEAM(Fad_OverlayWrap);
QUORL_IMPORT_SEAM(Script_OnePBarrierPending);
QUORL_IMPORT_SEAM(DVDCheckDisk);
QUORL_IMPORT_MISSING(OSResetSystem);
QUORL_IMPORT_MISSING(gmMainLib_8046B0F0_resetting);
QUORL_IMPORT_MISSING(set_gmMainLib_8046B0F0_resetting);
QUORL_IMPORT_MISSING(set_gmMainLib_8046B0F0_skip_intro);
QUORL_IMPORT_MISSING(gmFrontend_NextGameMode);
QUORL_IMPORT_MISSING(gmFrontend_ReturnGameMode);
QUORL_IMPORT_SEAM(lbDvd_SetPreloadType);
QUORL_IMPORT_SEAM(lbDvd_SetPreloadingActive);
QUORL_IMPORT_SEAM(lbDvd_GetPreloadCacheScene);
QUORL_IMPORT_SEAM(lbDvd_80018254);
QUORL_IMPORT_SEAM(lbMthp_Stop);
QUORL_IMPORT_SEAM(un_SetupSceneWorkArea);
QUORL_IMPORT_SEAM(TKV_HeapQuery);
QUORL_IMPORT_SEAM(gm_ClearPerSceneRecord);
QUORL_IMPORT_SEAM(lbCard_ResetSceneState);
QUORL_IMPORT_SEAM(lbCardGame_ResetSceneState);
QUORL_IMPORT_SEAM(un_ResetSharedSceneRecord);
QUORL_IMPORT_SEAM(gmTrophy_ResetSceneState);
QUORL_IMPORT_SEAM(lbCardGame_WaitIdle);
QUORL_IMPORT_SEAM(lbCardNew_TaskStatus);
QUORL_IMPORT_MISSING(lbAudioAx_Reset);
QUORL_IMPORT_SEAM(lbPad_Reset);
QUORL_IMPORT_SEAM(lbCard_ChannelBusy);
QUORL_IMPORT_MISSING(gmMainLib_InitSavedData);
QUORL_IMPORT_MISSING(gmMainLib_SetOptionsAfterReset);

}  // namespace gm_1A3F
