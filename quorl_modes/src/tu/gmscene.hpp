#pragma once
// The scene's frames: the frame step that runs the due logic ticks and draws,
// and the steps around it (common set-up, begin, end, a whole run, the
// barrier loop) with the three hidden development text boxes.
#include <cstdint>

#include "quorl_link_abi/src/game_link.hpp"
#include "quorl_link_abi/src/seam_site.hpp"
#include "quorl_modes/src/tu/ext_hook_bodies.hpp"
#include "quorl_modes/src/tu/gm_1A36.hpp"
#include "quorl_modes/src/tu/gm_1A3F.hpp"
#include "quorl_runtime/src/tu/gobj.hpp"
#include "quorl_runtime/src/tu/gobjrun.hpp"
#include "quorl_runtime/src/tu/padlib.hpp"
#include "quorl_runtime/src/tu/video.hpp"

struct gm_DbPauseInputHandlers {
  bool (*check_pause)();
  bool (*check_framestep)();
};

struct gm_801677C0_s {
  std::uint8_t x0;  // bit 0 pauses the logic; bits 1-7 pick process groups
  std::uint8_t x1;
  std::uint8_t x2;  // bit 0: one tick while paused
  std::uint8_t x3;
  gm_DbPauseInputHandlers db_input;
  std::uint64_t unk_20;
  std::uint64_t unk_28;  // process mask of the current tick
  void (*pre_gobj_proc)();
  std::int32_t unk_34;
  std::uint8_t unk_38;  // unk_38_0 (0x80), unk_38_1 (0x40)
};

inline constexpr std::uint8_t GM_PAUSE_RUNNING = 0x80;

struct gm_80479D58_t {
  std::uint32_t unk_0;  // logic ticks of the scene
  std::uint32_t unk_4;  // shown frames of the scene
  std::uint32_t unk_8;  // unpaused ticks with timer 0 due
  std::int32_t unk_C;   // 0 running, 1 end after this call's picture, 2 end at once
  gm_801677C0_s unk_10;
};

inline constexpr std::uint32_t GM_COUNTER_CAP = 0xFFFFFFFE;

// Callees of other units and libraries.
struct DevTextWindow;
void TKV_PerfSetStartTime();
void TKV_PerfSetCPUTime();
void TKV_PerfSetDrawTime();
void TKV_PerfSetTotalTime();
void TKV_PerfInitStat();
void TKV_ObjAllocTopUp();
void TKV_SObjLib_803A44A4();
void Camera_RefreshViewingMtx();
void Camera_ForgetGameCamera();
void ifMagnify_UpdateLogicOffscreen();
void ifMagnify_LogicDisarm();
void lbDvd_PreloadCompletionStep();
void un_802FF78C();
void lbCardGame_InitScene();
void ScriptGame_StageEnd();
void Player_ForgetEntities();
std::uint32_t BossSlot_State();
void BossSlot_Update();
GObj* DevText_GetGObj();
DevTextWindow* DevText_Create(std::uint8_t id, std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height,
                              char* buffer);
void DevText_Show(GObj* owner, DevTextWindow* window);
void DevText_HideCursor(DevTextWindow* window);
void DevText_SetScale(DevTextWindow* window, float x, float y);
void DevText_SetBGColor(DevTextWindow* window, std::uint32_t rgba);
void DevText_StoreColorIndex(DevTextWindow* window, std::uint8_t index);
void DevText_SetTextColor(DevTextWindow* window, std::uint32_t rgba);
void DevText_HideText(DevTextWindow* window);
void DevText_HideBackground(DevTextWindow* window);

namespace gmscene {

extern gm_80479D58_t gm_80479D58;
extern std::int32_t gm_SceneBarrier;
extern TKV_GObjLibInitDataType gm_SceneInitData;
extern GObj* gm_SceneDriverGObj;
extern DevTextWindow* gm_OverlayBoxes[3];  // run label, toast, panel
// Cleared before the ticks and after each tick; others set it during one.
extern std::int32_t gm_TickFlag;

// Process masks per pause bit, and the two-row table.
extern const std::uint64_t gm_PauseMasks[8];
extern const std::uint64_t gm_MaskRows[2];

bool SceneFrameStep(void (*frame)(), GameSceneInfo* info);
// Called once per scene frame after its logic ticks, when set: the engine's
// per-frame digest of the game state.
inline constinit quorl::link::OverrideSlot<void()> gm_FrameDigestHook{"gm_FrameDigestHook"};
void gm_SceneCommonSetup();
void gm_SceneBegin(GameSceneInfo* info);
void gm_SceneEnded();
void gm_SceneRun(void (*frame)(), GameSceneInfo* info);
void gm_SceneBarrierLoop();
void gm_OverlayCreate();
void gm_OverlayUpdate();
// The end-of-scene request.
void gm_801A4B60();

// The default pause predicates over the four pads' copy status: pause when a
// pad that reads without error presses up on the cross while X is held;
// frame step when one presses Z.
bool gm_DefaultCheckPause();
bool gm_DefaultCheckFrameStep();

QUORL_IMPORT(TKV_PerfSetStartTime);
QUORL_IMPORT(TKV_PerfSetCPUTime);
QUORL_IMPORT(TKV_PerfSetDrawTime);
QUORL_IMPORT(TKV_PerfSetTotalTime);
QUORL_IMPORT_SEAM(TKV_PerfInitStat);
QUORL_IMPORT(TKV_StartRender);
QUORL_IMPORT(TKV_VICopyXFBAsync);
QUORL_IMPORT(TKV_VIWaitXFBFlush);
QUORL_IMPORT_SEAM(TKV_ObjAllocTopUp);
QUORL_IMPORT_NS(ext_hook::direct, TKV_PadGetResetSwitch);
QUORL_IMPORT(TKV_PadFlushQueue);
QUORL_IMPORT(TKV_GObj_RunProcs);
QUORL_IMPORT(TKV_GObj_80390FC0);
QUORL_IMPORT_SEAM(TKV_SObjLib_803A44A4);
QUORL_IMPORT_SEAM(Camera_RefreshViewingMtx);
QUORL_IMPORT_SEAM(Camera_ForgetGameCamera);
QUORL_IMPORT_SEAM(ifMagnify_UpdateLogicOffscreen);
QUORL_IMPORT_SEAM(ifMagnify_LogicDisarm);
QUORL_IMPORT_SEAM(lbDvd_PreloadCompletionStep);
QUORL_IMPORT_SEAM(un_802FF78C);
QUORL_IMPORT_NS(ext_hook::direct, lb_80014534);
QUORL_IMPORT_NS(gm_1A36, gm_EvaluateAllControllerInputs);
QUORL_IMPORT_NS(gm_1A36, gm_ControllerMapInit);
QUORL_IMPORT_SEAM(lbCardGame_InitScene);
QUORL_IMPORT_SEAM(ScriptGame_StageEnd);
QUORL_IMPORT_MISSING(Player_ForgetEntities);
QUORL_IMPORT(TKV_PadCopyStatus);
QUORL_IMPORT_SEAM(BossSlot_State);
QUORL_IMPORT_SEAM(BossSlot_Update);
QUORL_IMPORT_SEAM(DevText_GetGObj);
QUORL_IMPORT_SEAM(DevText_Create);
QUORL_IMPORT_SEAM(DevText_Show);
QUORL_IMPORT_SEAM(DevText_HideCursor);
QUORL_IMPORT_SEAM(DevText_SetScale);
QUORL_IMPORT_SEAM(DevText_SetBGColor);
QUORL_IMPORT_SEAM(DevText_StoreColorIndex);
QUORL_IMPORT_SEAM(DevText_SetTextColor);
QUORL_IMPORT_SEAM(DevText_HideText);
QUORL_IMPORT_SEAM(DevText_HideBackground);

// Optional hooks: nothing runs while a slot is empty.
inline constinit quorl::link::Slot<void()> gm_FrameBeginHook_slot{"gm_FrameBeginHook"};
inline constinit quorl::link::Slot<void()> gm_FrameEndHook_slot{"gm_FrameEndHook"};
inline constinit quorl::link::Slot<void(std::int32_t)> gm_ModFrameHook_slot{"gm_ModFrameHook"};
inline constinit quorl::link::Slot<void()> gm_ScriptFrameHook_slot{"gm_ScriptFrameHook"};
// The rollback session's stepping flag; off while no session is installed.
inline constinit quorl::link::Slot<bool()> Netplay_OnlineStepping_slot{"Netplay_OnlineStepping"};

}  // namespace gmscene
