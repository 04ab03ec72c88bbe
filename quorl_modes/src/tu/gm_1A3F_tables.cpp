// The mode table, the minor-scene lists and the scene-class table.
#include "quorl_core/src/gstatic.hpp"
#include "quorl_modes/src/tu/gm_1A3F.hpp"
#include "quorl_modes/src/tu/gm_1A3F_callbacks.hpp"

namespace gm_1A3F {

namespace {

using StateFn = void (*)(GameModeState*);

constexpr GameModeState row(std::uint8_t id, std::uint8_t scene_kind, std::uint8_t preload = 0,
                            StateFn on_enter = nullptr, StateFn on_exit = nullptr) {
  return {id, preload, 0, on_enter, on_exit, {scene_kind, nullptr, nullptr}};
}
constexpr GameModeState end_row() { return {GM_STATE_END, 0, 0, nullptr, nullptr, {0, nullptr, nullptr}}; }

constexpr GameScene scene(std::uint8_t kind, void (*on_frame)(), void (*on_enter)(void*), void (*on_exit)(void*)) {
  return {kind, on_frame, on_enter, on_exit, nullptr};
}

void staff_roll_exit(void*) {}

// Mode 31 loads with the game speed and fresh KO counts.
void mode31_on_load() {
  gm_SetGameSpeed();
  gmVsQuorl_ResetKOCounts();
}

}  // namespace

// Hookable entries of the mode layer; import slots where it has none.
#define F(name) &hooked_call<&ext_hook::entries::name>
#define D(name) &hooked_data<&ext_hook::entries::name>
#define S(name) &hooked_state<&ext_hook::entries::name>
#define SLOT_F(name) &call_entry<name>
#define SLOT_D(name) &data_entry<name>
#define SLOT_S(name) &state_entry<name>

// Versus family: select, stage select, match, sudden death, results, the
// challenger's approach and match, the prize notice.
#define VS_FAMILY_ROWS                                                                       \
  row(0, 8, 3, SLOT_S(gmVsQuorl_EnterCss), SLOT_S(gmVsQuorl_ExitCss)),                       \
      row(1, 9, 3, SLOT_S(gmVsQuorl_EnterSss), SLOT_S(gmVsQuorl_ExitSss)),                   \
      row(2, 2, 3, SLOT_S(gmVsQuorl_EnterVs), SLOT_S(gmVsQuorl_ExitVs)),                     \
      row(3, 3, 3, SLOT_S(gmVsQuorl_EnterSuddenDeath), SLOT_S(gmVsQuorl_ExitSuddenDeath)),   \
      row(4, 5, 3, SLOT_S(gmVsQuorl_EnterResults), SLOT_S(gmVsQuorl_ExitResults)),           \
      row(128, 41, 2, S(gm_ModeState_Approach_OnEnter)),                                     \
      row(129, 2, 2, S(gm_ModeState_ApproachVs_OnEnter), S(gm_ModeState_ApproachVs_OnExit)), \
      row(192, 39, 2, S(gm_ModeState_Prize_OnEnter), S(gm_ModeState_Prize_OnExit))

#define SELECT_THEN_MATCH row(0, 8), row(1, 2), end_row()

namespace {

QUORL_GDATA GameModeState states_0[] = {row(0, 0), end_row()};
QUORL_GDATA GameModeState states_1[] = {row(0, 1), end_row()};
QUORL_GDATA GameModeState states_2[] = {VS_FAMILY_ROWS, row(64, 46, 3), end_row()};
QUORL_GDATA GameModeState states_3[] = {row(0, 32),  row(1, 2),  row(8, 32),  row(9, 2),  row(16, 32),  row(17, 2),
                                        row(24, 32), row(25, 2), row(32, 32), row(33, 2), row(40, 32),  row(41, 2),
                                        row(48, 32), row(49, 2), row(56, 32), row(57, 2), row(64, 32),  row(65, 2),
                                        row(72, 32), row(73, 2), row(80, 32), row(81, 2), row(104, 35), row(105, 34),
                                        row(112, 8), end_row()};
QUORL_GDATA GameModeState states_4[] = {
    row(0, 14, 2),  row(1, 2, 2),   row(2, 17, 2),  row(3, 2, 2),    row(8, 14, 2),   row(9, 2, 2),   row(10, 2, 2),
    row(16, 14, 2), row(17, 2, 2),  row(18, 2, 2),  row(24, 14, 2),  row(25, 2, 2),   row(26, 18, 2), row(27, 2, 2),
    row(28, 19, 2), row(32, 14, 2), row(33, 2, 2),  row(34, 20, 2),  row(35, 2, 2),   row(36, 21, 2), row(37, 2, 2),
    row(40, 14, 2), row(41, 2, 2),  row(42, 22, 2), row(43, 2, 2),   row(48, 14, 2),  row(49, 2, 2),  row(56, 23, 2),
    row(57, 14, 2), row(58, 2, 2),  row(59, 2, 2),  row(64, 14, 2),  row(65, 2, 2),   row(72, 14, 2), row(73, 2, 2),
    row(80, 14, 2), row(81, 2, 2),  row(82, 24, 2), row(83, 2, 2),   row(88, 14, 2),  row(89, 2, 2),  row(90, 25, 2),
    row(91, 26, 2), row(92, 2, 2),  row(93, 27, 2), row(104, 35, 2), row(105, 34, 2), row(112, 8, 2), end_row()};
QUORL_GDATA GameModeState states_5[] = {row(0, 2),  row(1, 2),    row(8, 2),    row(9, 2),   row(16, 2), row(17, 2),
                                        row(24, 2), row(25, 2),   row(32, 2),   row(33, 2),  row(40, 2), row(41, 2),
                                        row(48, 2), row(49, 2),   row(56, 2),   row(57, 2),  row(64, 2), row(65, 2),
                                        row(72, 2), row(73, 2),   row(80, 2),   row(81, 2),  row(88, 2), row(89, 2),
                                        row(96, 2), row(104, 35), row(105, 34), row(112, 8), end_row()};
QUORL_GDATA GameModeState states_6[] = {row(0, 7),   row(1, 7),   row(2, 7),   row(3, 39), row(4, 2),   row(5, 5),
                                        row(6, 32),  row(7, 33),  row(8, 35),  row(9, 34), row(10, 41), row(11, 5),
                                        row(12, 28), row(13, 42), row(14, 43), end_row()};
QUORL_GDATA GameModeState states_7[] = {row(0, 7), end_row()};
QUORL_GDATA GameModeState states_8[] = {row(0, 8), end_row()};
QUORL_GDATA GameModeState states_9[] = {end_row()};
QUORL_GDATA GameModeState states_10[] = {row(0, 44), row(1, 8), row(2, 9), row(3, 2), end_row()};
QUORL_GDATA GameModeState states_11[] = {row(0, 11), end_row()};
QUORL_GDATA GameModeState states_12[] = {row(0, 12), end_row()};
QUORL_GDATA GameModeState states_13[] = {row(0, 13), end_row()};
QUORL_GDATA GameModeState states_14[] = {row(1, 2), row(3, 5), end_row()};
QUORL_GDATA GameModeState states_15[] = {row(0, 8), row(1, 2), end_row()};
QUORL_GDATA GameModeState states_16[] = {VS_FAMILY_ROWS, end_row()};
QUORL_GDATA GameModeState states_17[] = {end_row()};
QUORL_GDATA GameModeState states_18[] = {VS_FAMILY_ROWS, end_row()};
QUORL_GDATA GameModeState states_19[] = {end_row()};
QUORL_GDATA GameModeState states_gover[] = {row(0, 15, 2), row(1, 43, 2), row(2, 29, 2), row(3, 16, 2), end_row()};
QUORL_GDATA GameModeState states_24[] = {row(0, 28), row(1, 2),  row(2, 0), row(3, 2),
                                         row(4, 30), row(5, 31), end_row()};
QUORL_GDATA GameModeState states_25[] = {row(0, 17),  row(1, 18),  row(2, 19), row(3, 20), row(4, 21),
                                         row(5, 22),  row(6, 23),  row(7, 24), row(8, 25), row(9, 26),
                                         row(10, 27), row(11, 16), end_row()};
QUORL_GDATA GameModeState states_26[] = {row(0, 15), row(1, 16), end_row()};
QUORL_GDATA GameModeState states_27[] = {row(0, 36), row(1, 37), row(2, 38), row(3, 9),
                                         row(4, 2),  row(5, 3),  row(6, 5),  end_row()};
QUORL_GDATA GameModeState states_28[] = {row(0, 8), row(1, 9), row(2, 4), end_row()};
QUORL_GDATA GameModeState states_29[] = {VS_FAMILY_ROWS, end_row()};
QUORL_GDATA GameModeState states_30[] = {VS_FAMILY_ROWS, end_row()};
QUORL_GDATA GameModeState states_31[] = {row(0, 8), row(1, 9), row(2, 2), end_row()};
QUORL_GDATA GameModeState states_32[] = {SELECT_THEN_MATCH};
QUORL_GDATA GameModeState states_33[] = {SELECT_THEN_MATCH};
QUORL_GDATA GameModeState states_34[] = {SELECT_THEN_MATCH};
QUORL_GDATA GameModeState states_35[] = {SELECT_THEN_MATCH};
QUORL_GDATA GameModeState states_36[] = {SELECT_THEN_MATCH};
QUORL_GDATA GameModeState states_37[] = {SELECT_THEN_MATCH};
QUORL_GDATA GameModeState states_38[] = {SELECT_THEN_MATCH};
QUORL_GDATA GameModeState states_39[] = {row(0, 40), end_row()};
QUORL_GDATA GameModeState states_42[] = {VS_FAMILY_ROWS, end_row()};
QUORL_GDATA GameModeState states_43[] = {SELECT_THEN_MATCH};
QUORL_GDATA GameModeState states_44[] = {VS_FAMILY_ROWS, end_row()};
QUORL_GDATA GameModeState states_46[] = {end_row()};
QUORL_GDATA GameModeState states_47[] = {row(0, 8), row(1, 9), row(2, 2), row(3, 46), end_row()};

}  // namespace

// Written at start-up by the engine: four rows for the challenger's
// approach, one each for the boot and card-interrupt modes.
QUORL_GDATA GameModeState gm_ChallengerApproachStates[5] = {end_row(), end_row(), end_row(), end_row(), end_row()};
QUORL_GDATA GameModeState gm_BootStates[2] = {end_row(), end_row()};
QUORL_GDATA GameModeState gm_CardInterruptStates[2] = {end_row(), end_row()};

#define VS_LOAD SLOT_F(gmVsQuorl_ResetKOCounts), nullptr, SLOT_F(gm_InitVsMode)
#define TEN_MAN F(gm_Mode_10ManVs_OnLoad), nullptr, F(gm_Mode_10ManVs_OnInit)

// Table order: kinds 0, 2-20, 1, 21-44, 46, 47, then the terminator.
QUORL_GDATA GameMode gm_GameModes[GM_MODE_ROWS] = {
    {1, 0, nullptr, nullptr, nullptr, states_0},
    {0, 2, F(gmVsQuorl_Mode_OnLoad), F(gm_Mode_Vs_OnUnload), F(gmVsQuorl_Mode_OnInit), states_2},
    {1, 3, F(gm_Mode_Classic_OnLoad), nullptr, F(gm_Mode_Classic_OnInit), states_3},
    {0, 4, F(gm_Mode_Adventure_OnLoad), nullptr, F(gm_Mode_Adventure_OnInit), states_4},
    {1, 5, F(gm_Mode_AllStar_OnLoad), nullptr, F(gm_Mode_AllStar_OnInit), states_5},
    {0, 6, nullptr, nullptr, nullptr, states_6},
    {0, 7, nullptr, nullptr, nullptr, states_7},
    {0, 8, nullptr, nullptr, nullptr, states_8},
    {0, 9, nullptr, nullptr, nullptr, states_9},
    {1, 10, nullptr, nullptr, F(gm_Mode_Camera_OnInit), states_10},
    {0, 11, nullptr, nullptr, F(Toy_Mode_OnInit), states_11},
    {0, 12, nullptr, nullptr, nullptr, states_12},
    {0, 13, nullptr, nullptr, nullptr, states_13},
    {0, 14, nullptr, nullptr, nullptr, states_14},
    {1, 15, F(gm_Mode_TargetTest_OnLoad), nullptr, F(gm_Mode_TargetTest_OnInit), states_15},
    {0, 16, VS_LOAD, states_16},
    {0, 17, F(gm_Mode_InvisibleVs_OnLoad), nullptr, F(gm_Mode_InvisibleVs_OnInit), states_17},
    {0, 18, VS_LOAD, states_18},
    {0, 19, F(gm_Mode_LightningVs_OnLoad), nullptr, F(gm_Mode_LightningVs_OnInit), states_19},
    {0, 20, F(gm_Mode_ChallengerApproach_OnLoad), nullptr, nullptr, gm_ChallengerApproachStates},
    {1, 1, nullptr, nullptr, nullptr, states_1},
    {0, 21, F(gm_Mode_ClassicGOver_OnLoad), nullptr, nullptr, states_gover},
    {0, 22, F(gm_Mode_AdventureGOver_OnLoad), nullptr, nullptr, states_gover},
    {0, 23, F(gm_Mode_AllstarGOver_OnLoad), nullptr, nullptr, states_gover},
    {1, 24, F(gm_Mode_Opening_OnLoad), nullptr, nullptr, states_24},
    {0, 25, nullptr, nullptr, nullptr, states_25},
    {0, 26, nullptr, nullptr, nullptr, states_26},
    {1, 27, nullptr, nullptr, nullptr, states_27},
    {1, 28, F(gm_Mode_Training_OnLoad), nullptr, F(gm_Mode_Training_OnInit), states_28},
    {0, 29, VS_LOAD, states_29},
    {0, 30, F(gm_Mode_GiantVs_OnLoad), nullptr, F(gm_Mode_GiantVs_OnInit), states_30},
    {1, 31, &mode31_on_load, nullptr, SLOT_F(gm_InitVsMode), states_31},
    {1, 32, F(gm_Mode_Vovarir_OnLoad), nullptr, F(gm_Mode_Vovarir_OnInit), states_32},
    {1, 33, TEN_MAN, states_33},
    {1, 34, TEN_MAN, states_34},
    {1, 35, TEN_MAN, states_35},
    {1, 36, TEN_MAN, states_36},
    {1, 37, TEN_MAN, states_37},
    {1, 38, TEN_MAN, states_38},
    {0, 39, nullptr, nullptr, nullptr, states_39},
    {1, 40, nullptr, nullptr, nullptr, gm_BootStates},
    {1, 41, nullptr, nullptr, nullptr, gm_CardInterruptStates},
    {0, 42, F(gm_Mode_CameraVs_OnLoad), nullptr, F(gm_Mode_CameraVs_OnInit), states_42},
    {1, 43, F(gm_Mode_Event_OnLoad), F(gm_Mode_Event_OnUnload), F(gm_Mode_Event_OnInit), states_43},
    {0, 44, VS_LOAD, states_44},
    {0, 46, nullptr, nullptr, nullptr, states_46},
    {0, 47, F(gm_Mode_Lab_OnLoad), nullptr, F(gm_Mode_Lab_OnInit), states_47},
    {0, GM_KIND_END, nullptr, nullptr, nullptr, nullptr},
};

QUORL_GDATA GameScene gm_GameScenes[GM_SCENE_ROWS] = {
    scene(0, F(gm_Scene_Title_OnFrame), D(gm_Scene_Title_OnEnter), nullptr),
    scene(1, F(mnMain_Scene_OnFrame), D(mnMain_Scene_OnEnter), nullptr),
    scene(2, F(gm_Scene_Vs_OnFrame), D(gm_Scene_Vs_OnEnter), D(gm_Scene_Vs_OnExit)),
    scene(3, F(gm_Scene_Vs_OnFrame), D(gm_Scene_SuddenDeath_OnEnter), D(gm_Scene_Vs_OnExit)),
    scene(4, F(gm_Scene_Training_OnFrame), D(gm_Scene_Training_OnEnter), D(gm_Scene_Vs_OnExit)),
    scene(5, nullptr, D(gm_Scene_Results_OnEnter), D(gm_Scene_Results_OnExit)),
    scene(7, nullptr, D(gm_Scene_DebugMenu_OnEnter), nullptr),
    scene(8, F(mnCharSel_Scene_OnFrame), D(mnCharSel_Scene_OnEnter), D(mnCharSel_Scene_OnExit)),
    scene(9, F(mnStageSel_Scene_OnFrame), D(mnStageSel_Scene_OnEnter), D(mnStageSel_Scene_OnExit)),
    scene(10, nullptr, nullptr, nullptr),
    scene(11, F(Toy_Scene_OnFrame), D(Toy_Scene_OnEnter), nullptr),
    scene(12, F(tyFigupon_Scene_OnFrame), D(tyFigupon_Scene_OnEnter), nullptr),
    scene(13, F(tyDisplay_Scene_OnFrame), D(tyDisplay_Scene_OnEnter), nullptr),
    scene(14, F(gm_Scene_IntroNormal_OnFrame), D(gm_Scene_IntroNormal_OnEnter), D(gm_Scene_IntroNormal_OnLeave)),
    scene(15, F(gm_Scene_ToyFall_OnFrame), D(gm_Scene_ToyFall_OnEnter), nullptr),
    scene(16, F(gm_Scene_Congrats_OnFrame), D(gm_Scene_Congrats_OnEnter), nullptr),
    scene(17, F(vi0102_Scene_OnFrame), D(vi0102_Scene_OnEnter), nullptr),
    scene(18, F(vi0401_Scene_OnFrame), D(vi0401_Scene_OnEnter), nullptr),
    scene(19, F(vi0402_Scene_OnFrame), D(vi0402_Scene_OnEnter), nullptr),
    scene(20, F(vi0501_Scene_OnFrame), D(vi0501_Scene_OnEnter), nullptr),
    scene(21, F(vi0502_Scene_OnFrame), D(vi0502_Scene_OnEnter), nullptr),
    scene(22, F(vi0601_Scene_OnFrame), D(vi0601_Scene_OnEnter), nullptr),
    scene(23, F(vi0801_Scene_OnFrame), D(vi0801_Scene_OnEnter), nullptr),
    scene(24, F(vi1101_Scene_OnFrame), D(vi1101_Scene_OnEnter), nullptr),
    scene(25, F(vi1201v1_Scene_OnFrame), D(vi1201v1_Scene_OnEnter), nullptr),
    scene(26, F(vi1201v2_Scene_OnFrame), D(vi1201v2_Scene_OnEnter), nullptr),
    scene(27, F(vi1202_Scene_OnFrame), D(vi1202_Scene_OnEnter), nullptr),
    scene(28, F(gm_Scene_Opening_OnFrame), D(gm_Scene_Opening_OnEnter), nullptr),
    scene(29, F(gm_Scene_MovieEnd_OnFrame), D(gm_Scene_MovieEnd_OnEnter), nullptr),
    scene(30, F(gm_Scene_HowTo_OnFrame), D(gm_Scene_HowTo_OnEnter), nullptr),
    scene(31, F(gm_Scene_Omake15_OnFrame), D(gm_Scene_Omake15_OnEnter), nullptr),
    scene(32, F(gm_Scene_IntroEasy_OnFrame), D(gm_Scene_IntroEasy_OnEnter), nullptr),
    scene(33, F(gm_Scene_IntroAllstar_OnFrame), D(gm_Scene_IntroAllstar_OnEnter), nullptr),
    scene(34, nullptr, D(gm_Scene_GOver_OnEnter), D(gm_Scene_GOver_OnExit)),
    scene(35, nullptr, D(gm_Scene_ComingSoon_OnEnter), D(gm_Scene_ComingSoon_OnExit)),
    scene(36, F(gm_Scene_TouSetup_OnFrame), D(gm_Scene_TouSetup_OnEnter), D(gm_Scene_TouSetup_OnExit)),
    scene(37, F(gm_Scene_TouBracket_OnFrame), D(gm_Scene_TouBracket_OnEnter), D(gm_Scene_TouBracket_OnExit)),
    scene(38, F(gm_Scene_TouAlt_OnFrame), D(gm_Scene_TouAlt_OnEnter), D(gm_Scene_TouAlt_OnExit)),
    scene(39, nullptr, D(ifPrize_Scene_OnEnter), D(ifPrize_Scene_OnExit)),
    scene(40, F(gm_Scene_ProgScan_OnFrame), D(gm_Scene_ProgScan_OnEnter), D(gm_Scene_ProgScan_OnExit)),
    scene(41, F(gm_Scene_Approach_OnFrame), D(gm_Scene_Approach_OnEnter), D(gm_Scene_Approach_OnExit)),
    scene(42, F(gm_Scene_MemCard_OnFrame), D(gm_Scene_MemCard_OnEnter), D(gm_Scene_MemCard_OnExit)),
    scene(43, SLOT_F(gmStaffRoll_OnFrame), SLOT_D(gmStaffRoll_OnEnter), &staff_roll_exit),
    scene(44, F(gm_Scene_CameraVs_OnFrame), D(gm_Scene_CameraVs_OnEnter), D(gm_Scene_CameraVs_OnExit)),
    scene(46, F(gm_Scene_Frontend_OnFrame), D(gm_Scene_Frontend_OnEnter), D(gm_Scene_Frontend_OnExit)),
    scene(47, SLOT_F(BossSlot_Scene_OnFrame), SLOT_D(BossSlot_Scene_OnEnter), nullptr),
    scene(GM_KIND_END, nullptr, nullptr, nullptr),
};

}  // namespace gm_1A3F
