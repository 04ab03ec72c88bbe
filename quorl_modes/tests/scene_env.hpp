#pragma once
// A scene driver over the runtime's game-object library and fake heaps: every
// service the driver calls is a quiet stand-in that logs what the tests
// watch, and the retrace count, reset switch and barrier query are settable.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "quorl_core/src/link/switches.hpp"
#include "quorl_modes/src/tu/gm_1A3F.hpp"
#include "quorl_modes/src/tu/gm_1A3F_callbacks.hpp"
#include "quorl_modes/src/tu/gmscene.hpp"
#include "quorl_modes/src/tu/lb_0195.hpp"
#include "quorl_runtime/src/tu/gobjproc.hpp"
#include "quorl_runtime/src/tu/padlib.hpp"
#include "quorl_runtime/tests/gobj_env.hpp"

namespace quorl_modes_test {

inline std::vector<std::string>& events() {
  static std::vector<std::string> e;
  return e;
}
inline void note(std::string text) { events().push_back(std::move(text)); }

// A stand-in that answers zero and does nothing.
template <class R, class... A>
void quiet(quorl::link::Slot<R(A...)>& slot) {
  slot.fn = [](A...) -> R { return quorl::link::zero_result<R>(); };
}

struct SceneEnv : quorl_runtime_test::GObjEnv {
  static inline std::vector<std::uint8_t> retraces;  // answers of the ticks-due query, then 1
  static inline int reset_after = -1;                // reset switch pressed from this query on
  static inline int reset_queries = 0;
  static inline std::int32_t resetting_value = 0;
  static inline std::int32_t barrier_pending = 0;

  SceneEnv() {
    events().clear();
    retraces.clear();
    reset_after = -1;
    reset_queries = 0;
    resetting_value = 0;
    barrier_pending = 0;
    quiet(gm_1A3F::SceneReport_State);
    quiet(gm_1A3F::Ui_ScenePolicy);
    quiet(gm_1A3F::gmFrontend_AtlasStandIn);
    quiet(gm_1A3F::Ui_ScenePolicyMask);
    quiet(gm_1A3F::FighterControls_MatchClear);
    quiet(gm_1A3F::Ui_ToyProbe);
    quiet(gm_1A3F::Fad_OverlayWrap);
    gm_1A3F::Script_OnePBarrierPending.fn = [] { return barrier_pending; };
    quiet(gm_1A3F::DVDCheckDisk);
    quiet(gm_1A3F::OSResetSystem);
    gm_1A3F::gmMainLib_8046B0F0_resetting.fn = [] { return resetting_value; };
    gm_1A3F::set_gmMainLib_8046B0F0_resetting.fn = [](std::uint8_t on) { resetting_value = on; };
    gm_1A3F::set_gmMainLib_8046B0F0_skip_intro.fn = [](std::uint8_t on) { note("skip_intro " + std::to_string(on)); };
    gm_1A3F::gmFrontend_NextGameMode.fn = [](std::uint8_t, std::uint8_t pending) { return pending; };
    gm_1A3F::gmFrontend_ReturnGameMode.fn = [] { return std::uint8_t{7}; };
    quiet(gm_1A3F::lbDvd_SetPreloadType);
    quiet(gm_1A3F::lbDvd_SetPreloadingActive);
    quiet(gm_1A3F::lbDvd_GetPreloadCacheScene);
    quiet(gm_1A3F::lbDvd_80018254);
    quiet(gm_1A3F::lbMthp_Stop);
    quiet(gm_1A3F::un_SetupSceneWorkArea);
    quiet(gm_1A3F::TKV_HeapQuery);
    quiet(gm_1A3F::lbCard_ResetSceneState);
    quiet(gm_1A3F::lbCardGame_ResetSceneState);
    quiet(gm_1A3F::un_ResetSharedSceneRecord);
    quiet(gm_1A3F::gmTrophy_ResetSceneState);
    quiet(gm_1A3F::gm_ClearPerSceneRecord);
    quiet(gm_1A3F::lbCardGame_WaitIdle);
    quiet(gm_1A3F::lbCardNew_TaskStatus);
    gm_1A3F::lbAudioAx_Reset.fn = [] { note("audio reset"); };
    quiet(gm_1A3F::lbPad_Reset);
    quiet(gm_1A3F::lbCard_ChannelBusy);
    gm_1A3F::gmMainLib_InitSavedData.fn = [] { note("init saved data"); };
    quiet(gm_1A3F::gmMainLib_SetOptionsAfterReset);

    for (auto* s :
         {&gmscene::TKV_PerfSetStartTime, &gmscene::TKV_PerfSetCPUTime, &gmscene::TKV_PerfSetDrawTime,
          &gmscene::TKV_PerfSetTotalTime, &gmscene::TKV_PerfInitStat, &gmscene::TKV_VIWaitXFBFlush,
          &gmscene::TKV_ObjAllocTopUp, &gmscene::TKV_SObjLib_803A44A4, &gmscene::Camera_RefreshViewingMtx,
          &gmscene::Camera_ForgetGameCamera, &gmscene::ifMagnify_UpdateLogicOffscreen, &gmscene::ifMagnify_LogicDisarm,
          &gmscene::lbDvd_PreloadCompletionStep, &gmscene::un_802FF78C, &gmscene::Player_ForgetEntities}) {
      quiet(*s);
    }
    quiet(gmscene::lb_80014534);
    gmscene::TKV_VIWaitXFBFlush.fn = [] { note("wait xfb"); };
    gmscene::lbCardGame_InitScene.fn = [] { note("card init"); };
    gmscene::ScriptGame_StageEnd.fn = [] { note("stage end"); };
    gmscene::TKV_StartRender.fn = [](std::uint32_t) {
      EXPECT_TRUE(quorl::link::stub_switch(quorl::link::StubSwitch::render));
    };
    gmscene::TKV_GObj_80390FC0.fn = [] { note("draw"); };
    gmscene::TKV_VICopyXFBAsync.fn = [](std::uint32_t) {
      note("show");
      return 0;
    };
    gmscene::TKV_PadGetResetSwitch.fn = [] { return reset_after >= 0 && reset_queries++ >= reset_after; };
    quiet(gmscene::TKV_PadFlushQueue);
    gmscene::TKV_GObj_RunProcs.fn = [] { quorl_runtime_test::run_pass(); };
    gmscene::BossSlot_State.fn = [] { return 0xFFFFFFFFu; };
    quiet(gmscene::DevText_GetGObj);

    for (auto* s :
         {&lb_0195::TKV_PadRead, &lb_0195::TKV_PadTickReads, &lb_0195::lbCard_AlarmStep, &lb_0195::lbCardGame_Step})
      quiet(*s);
    quiet(::OSDisableInterrupts);
    quiet(::OSRestoreInterrupts);
    quiet(::OSCreateAlarm);
    quiet(lb_0195::OSCancelAlarm);
    quiet(lb_0195::OSSetPeriodicAlarm);
    quiet(lb_0195::PADSetSamplingRate);
    quiet(lb_0195::lbDvd_CheckDiskStatus);
    lb_0195::TKV_PadRetraceCount.fn = [] {
      if (retraces.empty()) return std::uint8_t{1};
      std::uint8_t n = retraces.front();
      retraces.erase(retraces.begin());
      return n;
    };
    lb_0195::lb_BusClock = 162000000;
    lb_0195::lb_804D6000 = {};
    lb_0195::lb_TimingInit([] {});
    for (int i = 0; i < TKV_PAD_PORTS; ++i) TKV_PadCopyStatus()[i] = {};
    TKV_PadLibData = {};
    gm_1A3F::gm_GameModeStatus = {};
    gm_1A3F::gm_InterruptModeEntered = 0;
    gmscene::gm_SceneBarrier = 0;
  }

  ~SceneEnv() { gm_1A3F::gm_GetAllGameModes_override.fn = nullptr; }
};

}  // namespace quorl_modes_test
