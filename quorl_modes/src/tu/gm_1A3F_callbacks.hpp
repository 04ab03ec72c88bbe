#pragma once
// The callbacks that the scene tables name, as import slots of the tables'
// unit: a table field points at a small entry that calls the slot, so the
// link layer binds a scene's body by name and a scene whose body is not
// built stops with its own name.
#include "quorl_modes/src/tu/gm_1A3F.hpp"

#define GM_CALLBACK_FRAME(name) \
  void name();                  \
  namespace gm_1A3F {           \
  QUORL_IMPORT_MISSING(name);   \
  }
#define GM_CALLBACK_DATA(name) \
  void name(void* data);       \
  namespace gm_1A3F {          \
  QUORL_IMPORT_MISSING(name);  \
  }
#define GM_CALLBACK_STATE(name)         \
  void name(GameModeState* state);      \
  namespace gm_1A3F {                   \
  QUORL_IMPORT_MISSING(name);           \
  }

// Scene classes.
GM_CALLBACK_FRAME(gm_Scene_Title_OnFrame)
GM_CALLBACK_DATA(gm_Scene_Title_OnEnter)
GM_CALLBACK_FRAME(mnMain_Scene_OnFrame)
GM_CALLBACK_DATA(mnMain_Scene_OnEnter)
GM_CALLBACK_FRAME(gm_Scene_Vs_OnFrame)
GM_CALLBACK_DATA(gm_Scene_Vs_OnEnter)
GM_CALLBACK_DATA(gm_Scene_Vs_OnExit)
GM_CALLBACK_DATA(gm_Scene_SuddenDeath_OnEnter)
GM_CALLBACK_FRAME(gm_Scene_Training_OnFrame)
GM_CALLBACK_DATA(gm_Scene_Training_OnEnter)
GM_CALLBACK_DATA(gm_Scene_Results_OnEnter)
GM_CALLBACK_DATA(gm_Scene_Results_OnExit)
GM_CALLBACK_DATA(gm_Scene_DebugMenu_OnEnter)
GM_CALLBACK_FRAME(mnCharSel_Scene_OnFrame)
GM_CALLBACK_DATA(mnCharSel_Scene_OnEnter)
GM_CALLBACK_DATA(mnCharSel_Scene_OnExit)
GM_CALLBACK_FRAME(mnStageSel_Scene_OnFrame)
GM_CALLBACK_DATA(mnStageSel_Scene_OnEnter)
GM_CALLBACK_DATA(mnStageSel_Scene_OnExit)
GM_CALLBACK_FRAME(Toy_Scene_OnFrame)
GM_CALLBACK_DATA(Toy_Scene_OnEnter)
GM_CALLBACK_FRAME(tyFigupon_Scene_OnFrame)
GM_CALLBACK_DATA(tyFigupon_Scene_OnEnter)
GM_CALLBACK_FRAME(tyDisplay_Scene_OnFrame)
GM_CALLBACK_DATA(tyDisplay_Scene_OnEnter)
GM_CALLBACK_FRAME(gm_Scene_IntroNormal_OnFrame)
GM_CALLBACK_DATA(gm_Scene_IntroNormal_OnEnter)
GM_CALLBACK_DATA(gm_Scene_IntroNormal_OnLeave)
GM_CALLBACK_FRAME(gm_Scene_ToyFall_OnFrame)
GM_CALLBACK_DATA(gm_Scene_ToyFall_OnEnter)
GM_CALLBACK_FRAME(gm_Scene_Congrats_OnFrame)
GM_CALLBACK_DATA(gm_Scene_Congrats_OnEnter)
GM_CALLBACK_FRAME(vi0102_Scene_OnFrame)
GM_CALLBACK_DATA(vi0102_Scene_OnEnter)
GM_CALLBACK_FRAME(vi0401_Scene_OnFrame)
GM_CALLBACK_DATA(vi0401_Scene_OnEnter)
GM_CALLBACK_FRAME(vi0402_Scene_OnFrame)
GM_CALLBACK_DATA(vi0402_Scene_OnEnter)
GM_CALLBACK_FRAME(vi0501_Scene_OnFrame)
GM_CALLBACK_DATA(vi0501_Scene_OnEnter)
GM_CALLBACK_FRAME(vi0502_Scene_OnFrame)
GM_CALLBACK_DATA(vi0502_Scene_OnEnter)
GM_CALLBACK_FRAME(vi0601_Scene_OnFrame)
GM_CALLBACK_DATA(vi0601_Scene_OnEnter)
GM_CALLBACK_FRAME(vi0801_Scene_OnFrame)
GM_CALLBACK_DATA(vi0801_Scene_OnEnter)
GM_CALLBACK_FRAME(vi1101_Scene_OnFrame)
GM_CALLBACK_DATA(vi1101_Scene_OnEnter)
GM_CALLBACK_FRAME(vi1201v1_Scene_OnFrame)
GM_CALLBACK_DATA(vi1201v1_Scene_OnEnter)
GM_CALLBACK_FRAME(vi1201v2_Scene_OnFrame)
GM_CALLBACK_DATA(vi1201v2_Scene_OnEnter)
GM_CALLBACK_FRAME(vi1202_Scene_OnFrame)
GM_CALLBACK_DATA(vi1202_Scene_OnEnter)
GM_CALLBACK_FRAME(gm_Scene_Opening_OnFrame)
GM_CALLBACK_DATA(gm_Scene_Opening_OnEnter)
GM_CALLBACK_FRAME(gm_Scene_MovieEnd_OnFrame)
GM_CALLBACK_DATA(gm_Scene_MovieEnd_OnEnter)
GM_CALLBACK_FRAME(gm_Scene_HowTo_OnFrame)
GM_CALLBACK_DATA(gm_Scene_HowTo_OnEnter)
GM_CALLBACK_FRAME(gm_Scene_Omake15_OnFrame)
GM_CALLBACK_DATA(gm_Scene_Omake15_OnEnter)
GM_CALLBACK_FRAME(gm_Scene_IntroEasy_OnFrame)
GM_CALLBACK_DATA(gm_Scene_IntroEasy_OnEnter)
GM_CALLBACK_FRAME(gm_Scene_IntroAllstar_OnFrame)
GM_CALLBACK_DATA(gm_Scene_IntroAllstar_OnEnter)
GM_CALLBACK_DATA(gm_Scene_GOver_OnEnter)
GM_CALLBACK_DATA(gm_Scene_GOver_OnExit)
GM_CALLBACK_DATA(gm_Scene_ComingSoon_OnEnter)
GM_CALLBACK_DATA(gm_Scene_ComingSoon_OnExit)
GM_CALLBACK_FRAME(gm_Scene_TouSetup_OnFrame)
GM_CALLBACK_DATA(gm_Scene_TouSetup_OnEnter)
GM_CALLBACK_DATA(gm_Scene_TouSetup_OnExit)
GM_CALLBACK_FRAME(gm_Scene_TouBracket_OnFrame)
GM_CALLBACK_DATA(gm_Scene_TouBracket_OnEnter)
GM_CALLBACK_DATA(gm_Scene_TouBracket_OnExit)
GM_CALLBACK_FRAME(gm_Scene_TouAlt_OnFrame)
GM_CALLBACK_DATA(gm_Scene_TouAlt_OnEnter)
GM_CALLBACK_DATA(gm_Scene_TouAlt_OnExit)
GM_CALLBACK_DATA(ifPrize_Scene_OnEnter)
GM_CALLBACK_DATA(ifPrize_Scene_OnExit)
GM_CALLBACK_FRAME(gm_Scene_ProgScan_OnFrame)
GM_CALLBACK_DATA(gm_Scene_ProgScan_OnEnter)
GM_CALLBACK_DATA(gm_Scene_ProgScan_OnExit)
GM_CALLBACK_FRAME(gm_Scene_Approach_OnFrame)
GM_CALLBACK_DATA(gm_Scene_Approach_OnEnter)
GM_CALLBACK_DATA(gm_Scene_Approach_OnExit)
GM_CALLBACK_FRAME(gm_Scene_MemCard_OnFrame)
GM_CALLBACK_DATA(gm_Scene_MemCard_OnEnter)
GM_CALLBACK_DATA(gm_Scene_MemCard_OnExit)
GM_CALLBACK_FRAME(gmStaffRoll_OnFrame)
GM_CALLBACK_DATA(gmStaffRoll_OnEnter)
GM_CALLBACK_FRAME(gm_Scene_CameraVs_OnFrame)
GM_CALLBACK_DATA(gm_Scene_CameraVs_OnEnter)
GM_CALLBACK_DATA(gm_Scene_CameraVs_OnExit)
GM_CALLBACK_FRAME(gm_Scene_Frontend_OnFrame)
GM_CALLBACK_DATA(gm_Scene_Frontend_OnEnter)
GM_CALLBACK_DATA(gm_Scene_Frontend_OnExit)
GM_CALLBACK_FRAME(BossSlot_Scene_OnFrame)
GM_CALLBACK_DATA(BossSlot_Scene_OnEnter)

// Modes.
GM_CALLBACK_FRAME(gmVsQuorl_Mode_OnLoad)
GM_CALLBACK_FRAME(gm_Mode_Vs_OnUnload)
GM_CALLBACK_FRAME(gmVsQuorl_Mode_OnInit)
GM_CALLBACK_FRAME(gm_Mode_Classic_OnLoad)
GM_CALLBACK_FRAME(gm_Mode_Classic_OnInit)
GM_CALLBACK_FRAME(gm_Mode_Adventure_OnLoad)
GM_CALLBACK_FRAME(gm_Mode_Adventure_OnInit)
GM_CALLBACK_FRAME(gm_Mode_AllStar_OnLoad)
GM_CALLBACK_FRAME(gm_Mode_AllStar_OnInit)
GM_CALLBACK_FRAME(gm_Mode_Camera_OnInit)
GM_CALLBACK_FRAME(Toy_Mode_OnInit)
GM_CALLBACK_FRAME(gm_Mode_TargetTest_OnLoad)
GM_CALLBACK_FRAME(gm_Mode_TargetTest_OnInit)
GM_CALLBACK_FRAME(gmVsQuorl_ResetKOCounts)
GM_CALLBACK_FRAME(gm_InitVsMode)
GM_CALLBACK_FRAME(gm_Mode_InvisibleVs_OnLoad)
GM_CALLBACK_FRAME(gm_Mode_InvisibleVs_OnInit)
GM_CALLBACK_FRAME(gm_Mode_LightningVs_OnLoad)
GM_CALLBACK_FRAME(gm_Mode_LightningVs_OnInit)
GM_CALLBACK_FRAME(gm_Mode_ChallengerApproach_OnLoad)
GM_CALLBACK_FRAME(gm_Mode_ClassicGOver_OnLoad)
GM_CALLBACK_FRAME(gm_Mode_AdventureGOver_OnLoad)
GM_CALLBACK_FRAME(gm_Mode_AllstarGOver_OnLoad)
GM_CALLBACK_FRAME(gm_Mode_Opening_OnLoad)
GM_CALLBACK_FRAME(gm_Mode_Training_OnLoad)
GM_CALLBACK_FRAME(gm_Mode_Training_OnInit)
GM_CALLBACK_FRAME(gm_Mode_GiantVs_OnLoad)
GM_CALLBACK_FRAME(gm_Mode_GiantVs_OnInit)
GM_CALLBACK_FRAME(gm_SetGameSpeed)
GM_CALLBACK_FRAME(gm_Mode_Vovarir_OnLoad)
GM_CALLBACK_FRAME(gm_Mode_Vovarir_OnInit)
GM_CALLBACK_FRAME(gm_Mode_10ManVs_OnLoad)
GM_CALLBACK_FRAME(gm_Mode_10ManVs_OnInit)
GM_CALLBACK_FRAME(gm_Mode_CameraVs_OnLoad)
GM_CALLBACK_FRAME(gm_Mode_CameraVs_OnInit)
GM_CALLBACK_FRAME(gm_Mode_Event_OnLoad)
GM_CALLBACK_FRAME(gm_Mode_Event_OnUnload)
GM_CALLBACK_FRAME(gm_Mode_Event_OnInit)
GM_CALLBACK_FRAME(gm_Mode_Lab_OnLoad)
GM_CALLBACK_FRAME(gm_Mode_Lab_OnInit)

// States of the versus family.
GM_CALLBACK_STATE(gmVsQuorl_EnterCss)
GM_CALLBACK_STATE(gmVsQuorl_ExitCss)
GM_CALLBACK_STATE(gmVsQuorl_EnterSss)
GM_CALLBACK_STATE(gmVsQuorl_ExitSss)
GM_CALLBACK_STATE(gmVsQuorl_EnterVs)
GM_CALLBACK_STATE(gmVsQuorl_ExitVs)
GM_CALLBACK_STATE(gmVsQuorl_EnterSuddenDeath)
GM_CALLBACK_STATE(gmVsQuorl_ExitSuddenDeath)
GM_CALLBACK_STATE(gmVsQuorl_EnterResults)
GM_CALLBACK_STATE(gmVsQuorl_ExitResults)
GM_CALLBACK_STATE(gm_ModeState_Approach_OnEnter)
GM_CALLBACK_STATE(gm_ModeState_ApproachVs_OnEnter)
GM_CALLBACK_STATE(gm_ModeState_ApproachVs_OnExit)
GM_CALLBACK_STATE(gm_ModeState_Prize_OnEnter)
GM_CALLBACK_STATE(gm_ModeState_Prize_OnExit)

#undef GM_CALLBACK_FRAME
#undef GM_CALLBACK_DATA
#undef GM_CALLBACK_STATE

namespace gm_1A3F {

// The entries a table field points at: each calls its slot.
template <auto& slot>
void call_entry() {
  slot();
}
template <auto& slot>
void data_entry(void* data) {
  slot(data);
}
template <auto& slot>
void state_entry(GameModeState* state) {
  slot(state);
}

}  // namespace gm_1A3F
