#include <gtest/gtest.h>

#include <algorithm>

#include "quorl_core/src/panic.hpp"
#include "quorl_modes/tests/scene_env.hpp"

namespace {

using quorl_modes_test::events;
using quorl_modes_test::note;
using quorl_modes_test::SceneEnv;

// Test scenes: mode 3 runs states 0 and 5 (class 1, then class 2); mode 4
// runs state 0 (class 2).
void proc_a(GObj*) { note("proc pri0"); }
void proc_b(GObj*) { note("proc pri1"); }

void class1_enter(void*) {
  note("class1 enter");
  // Created behind the scene driver's object; run by priority each tick.
  GObj* g = GObj_Create(20, 1, 0);
  TKV_GObj_SetupProc(g, &proc_b, 1);
  TKV_GObj_SetupProc(g, &proc_a, 0);
}
void class1_exit(void*) { note("class1 exit"); }
int frames_left = 0;
void class1_frame() {
  note("frame");
  if (--frames_left == 0) {
    gm_1A3F::gm_ChangeGameModeAfterCurrentScene(4);
    gmscene::gm_801A4B60();
  }
}
void class2_enter(void*) { note("class2 enter"); }
void state_enter(GameModeState* s) { note("state enter " + std::to_string(s->id)); }
void state_exit(GameModeState* s) { note("state exit " + std::to_string(s->id)); }
void mode3_load() { note("mode3 load"); }
void mode3_unload() { note("mode3 unload"); }
void mode4_load() { note("mode4 load"); }
void mode_init() { note("init"); }

GameModeState states3[] = {{0, 3, 0, state_enter, state_exit, {1, nullptr, nullptr}},
                           {5, 3, 0, state_enter, state_exit, {2, nullptr, nullptr}},
                           {255, 0, 0, nullptr, nullptr, {}}};
GameModeState states4[] = {{0, 2, 0, state_enter, nullptr, {2, nullptr, nullptr}}, {255, 0, 0, nullptr, nullptr, {}}};
GameMode modes[] = {{0, 3, mode3_load, mode3_unload, mode_init, states3},
                    {1, 4, mode4_load, nullptr, mode_init, states4},
                    {0, 45, nullptr, nullptr, nullptr, nullptr}};
GameScene scenes[] = {{1, class1_frame, class1_enter, class1_exit, nullptr},
                      {2, nullptr, class2_enter, nullptr, nullptr},
                      {45, nullptr, nullptr, nullptr, nullptr}};

struct TestScenes : SceneEnv {
  TestScenes() {
    gm_1A3F::gm_GetAllGameModes_override.fn = [] { return modes; };
    gm_1A3F::gm_SceneClassLookup_override.fn = [](std::uint8_t kind) -> GameScene* {
      for (GameScene* s = scenes; s->kind != 45; ++s) {
        if (s->kind == kind) return s;
      }
      return nullptr;
    };
  }
  ~TestScenes() { gm_1A3F::gm_SceneClassLookup_override.fn = nullptr; }
};

TEST(SceneDriver, RunsScenesThroughTicksRequestAndChange) {
  TestScenes env;
  gm_1A3F::GameModeInit(3);
  EXPECT_EQ(gm_1A3F::gm_GameModeStatus.previous_mode, 45);
  GameMode* mode = gm_1A3F::GameModeLoad(3);
  SceneRecord rec = gm_1A3F::SceneEnter(mode);
  gmscene::gm_SceneBegin(rec.info);
  ASSERT_NE(gmscene::gm_SceneDriverGObj, nullptr);
  EXPECT_EQ(TKV_GObjLibInitData.unk_2, &gmscene::gm_80479D58.unk_10.unk_28);

  frames_left = 3;
  SceneEnv::retraces = {0, 2, 1};  // none due yet, then two ticks, then one
  EXPECT_TRUE(gmscene::SceneFrameStep(rec.frame, rec.info));
  EXPECT_TRUE(gmscene::SceneFrameStep(rec.frame, rec.info));  // requests the change in its tick
  EXPECT_FALSE(gmscene::SceneFrameStep(rec.frame, rec.info));
  EXPECT_EQ(gmscene::gm_80479D58.unk_0, 3u);
  EXPECT_EQ(gmscene::gm_80479D58.unk_4, 2u);
  gmscene::gm_SceneEnded();
  gm_1A3F::SceneExit(&rec);
  EXPECT_EQ(gm_1A3F::gm_GameModeStatus.current_state, 5);  // the walk moved on, yet the mode changes
  GameMode* next = gm_1A3F::gm_ChangeGameModeAfterScene();
  EXPECT_EQ(next->kind, 4);
  EXPECT_EQ(gm_1A3F::gm_GameModeStatus.previous_mode, 3);
  SceneRecord rec2 = gm_1A3F::SceneEnter(next);
  EXPECT_EQ(rec2.state, &states4[0]);
  EXPECT_EQ(rec2.frame, nullptr);

  std::vector<std::string> want = {
      "init", "init", "mode3 load", "state enter 0", "class1 enter", "card init",
      // two ticks, the first drawn unshown, then the shown picture
      "frame", "proc pri0", "proc pri1", "draw", "frame", "proc pri0", "proc pri1", "draw", "show",
      // the request's tick, then its picture
      "frame", "proc pri0", "proc pri1", "draw", "show", "stage end", "wait xfb", "class1 exit", "state exit 0",
      "mode3 unload", "mode4 load", "state enter 0", "class2 enter"};
  EXPECT_EQ(events(), want);
}

struct StepCase {
  const char* name;
  std::uint8_t ticks;
  int end_in_tick;  // 0: never
  std::int32_t end_value;
  bool barrier;
  bool result;
  std::uint32_t ticks_run;
  std::uint32_t shown;
  int draws;
};

int tick_count = 0;
int end_tick = 0;
std::int32_t end_value = 0;
void counting_frame() {
  if (++tick_count == end_tick) gmscene::gm_80479D58.unk_C = end_value;
}

TEST(SceneFrameStep, TicksRendersAndEnds) {
  const StepCase cases[] = {
      {"three ticks", 3, 0, 0, false, true, 3, 1, 3},
      {"barrier", 3, 0, 0, true, true, 0, 1, 1},
      {"end after picture", 3, 1, 1, false, true, 1, 1, 1},
      {"end at once", 3, 2, 2, false, false, 2, 0, 1},
  };
  for (const StepCase& c : cases) {
    SCOPED_TRACE(c.name);
    SceneEnv env;
    gmscene::gm_SceneCommonSetup();
    gmscene::gm_SceneBegin(nullptr);
    events().clear();
    tick_count = 0;
    end_tick = c.end_in_tick;
    end_value = c.end_value;
    gmscene::gm_SceneBarrier = c.barrier;
    SceneEnv::retraces = {c.ticks};
    EXPECT_EQ(gmscene::SceneFrameStep(counting_frame, nullptr), c.result);
    EXPECT_EQ(gmscene::gm_80479D58.unk_0, c.ticks_run);
    EXPECT_EQ(gmscene::gm_80479D58.unk_4, c.shown);
    EXPECT_EQ(std::count(events().begin(), events().end(), "draw"), c.draws);
    if (c.end_value == 1) {
      EXPECT_FALSE(gmscene::SceneFrameStep(counting_frame, nullptr));
    }
    gmscene::gm_SceneBarrier = 0;
  }
}

TEST(SceneFrameStep, ResetSwitchEndsBeforeAnyTick) {
  SceneEnv env;
  gmscene::gm_SceneCommonSetup();
  gmscene::gm_SceneBegin(nullptr);
  SceneEnv::reset_after = 0;
  EXPECT_FALSE(gmscene::SceneFrameStep(counting_frame, nullptr));
  EXPECT_EQ(SceneEnv::resetting_value, 1);
  EXPECT_EQ(gmscene::gm_80479D58.unk_0, 0u);
  EXPECT_EQ(std::count(events().begin(), events().end(), "draw"), 0);
}

TEST(SceneFrameStep, PauseRunsProcessesUnderTheMaskButNotTheFrame) {
  SceneEnv env;
  gmscene::gm_SceneCommonSetup();
  gmscene::gm_SceneBegin(nullptr);
  auto& p = gmscene::gm_80479D58.unk_10;
  p.x0 = 0x03;  // paused, group 1
  tick_count = 0;
  end_tick = 0;
  EXPECT_TRUE(gmscene::SceneFrameStep(counting_frame, nullptr));
  EXPECT_EQ(tick_count, 0);
  EXPECT_EQ(gmscene::gm_80479D58.unk_0, 1u);
  EXPECT_EQ(p.unk_20, ~std::uint64_t{0});  // paused: all ones, not the bit masks
  p.x2 = 1;                                // one step
  EXPECT_TRUE(gmscene::SceneFrameStep(counting_frame, nullptr));
  EXPECT_EQ(tick_count, 1);
  EXPECT_EQ(p.unk_20, 0x82FFFAu);
  EXPECT_EQ(p.x2, 0);
  EXPECT_TRUE(gmscene::SceneFrameStep(counting_frame, nullptr));
  EXPECT_EQ(tick_count, 1);
}

TEST(SceneDriver, BarrierLoopSkipsCardAndStageEnd) {
  TestScenes env;
  gm_1A3F::GameModeInit(3);
  SceneRecord rec = gm_1A3F::SceneEnter(gm_1A3F::GameModeLoad(3));
  gmscene::gm_SceneBegin(rec.info);
  events().clear();
  SceneEnv::barrier_pending = 1;
  SceneEnv::reset_after = 2;  // two pictures, then the loop ends
  SceneEnv::resetting_value = 0;
  gm_1A3F::gm_SceneBarrierLoop_override.fn = nullptr;
  // The reset switch that ends the loop makes SceneExit take the reset path;
  // the barrier itself must leave no trace of a card or stage end.
  gm_1A3F::SceneExit(&rec);
  EXPECT_EQ(std::count(events().begin(), events().end(), "card init"), 0);
  EXPECT_EQ(std::count(events().begin(), events().end(), "stage end"), 0);
  EXPECT_EQ(std::count(events().begin(), events().end(), "show"), 2);
  EXPECT_EQ(gmscene::gm_SceneBarrier, 0);
  EXPECT_EQ(std::count(events().begin(), events().end(), "frame"), 0);
}

TEST(SceneExit, ExplicitNextStateAndResetPath) {
  TestScenes env;
  gm_1A3F::GameModeInit(3);
  SceneRecord rec = gm_1A3F::SceneEnter(gm_1A3F::GameModeLoad(3));
  gm_1A3F::gm_SetNextGameModeStateId(64);
  EXPECT_EQ(gm_1A3F::gm_GameModeStatus.next_state, 65);
  gm_1A3F::SceneExit(&rec);
  EXPECT_EQ(gm_1A3F::gm_GameModeStatus.current_state, 64);
  EXPECT_EQ(gm_1A3F::gm_GameModeStatus.previous_state, 0);
  EXPECT_EQ(gm_1A3F::gm_GameModeStatus.next_state, 0);

  events().clear();
  SceneEnv::resetting_value = 1;
  gm_1A3F::gm_GameModeStatus.current_state = 0;
  gm_1A3F::SceneExit(&rec);
  std::vector<std::string> want = {"audio reset", "init saved data", "init", "init", "skip_intro 1"};
  EXPECT_EQ(events(), want);
  EXPECT_EQ(gm_1A3F::gm_GameModeStatus.pending_mode, 40);
  EXPECT_EQ(gm_1A3F::gm_GameModeStatus.change_pending, 1);
  // The change while resetting: no unload, the hook is not asked.
  gm_1A3F::gmFrontend_NextGameMode.fn = nullptr;
  gm_1A3F::gm_GameModeStatus.current_mode = 3;
  gm_1A3F::gm_GameModeStatus.pending_mode = 4;
  events().clear();
  EXPECT_EQ(gm_1A3F::gm_ChangeGameModeAfterScene()->kind, 4);
  EXPECT_EQ(SceneEnv::resetting_value, 0);
  EXPECT_EQ(events(), std::vector<std::string>{"mode4 load"});
}

TEST(SceneChange, InterruptSavesAndRestores) {
  TestScenes env;
  gm_1A3F::GameModeInit(3);
  gm_1A3F::GameModeLoad(3);
  gm_1A3F::gm_GameModeStatus.current_state = 5;
  static std::uint8_t answer = 4;
  gm_1A3F::gm_SetGameModeOverride([] { return answer; });
  GameMode* m = gm_1A3F::gm_ChangeGameModeAfterScene();
  EXPECT_EQ(m->kind, 4);
  EXPECT_EQ(gm_1A3F::gm_GameModeStatus.current_mode, 3);
  EXPECT_EQ(gm_1A3F::gm_GameModeStatus.current_state, 0);
  answer = 45;
  m = gm_1A3F::gm_ChangeGameModeAfterScene();
  EXPECT_EQ(m->kind, 3);
  EXPECT_EQ(gm_1A3F::gm_GameModeStatus.current_state, 5);
  gm_1A3F::gm_SetGameModeOverride(nullptr);
}

TEST(SceneChange, LeavingTheFrontEndRecordsItsReturnMode) {
  TestScenes env;
  gm_1A3F::gm_GameModeStatus.current_mode = 46;
  gm_1A3F::gm_ChangeGameModeAfterCurrentScene(3);
  gm_1A3F::gm_SetPendingGameMode(4);  // the last request wins
  EXPECT_EQ(gm_1A3F::gm_ChangeGameModeAfterScene()->kind, 4);
  EXPECT_EQ(gm_1A3F::gm_GameModeStatus.previous_mode, 7);
}

TEST(SceneEnter, MissingCalleeStopsWithItsName) {
  TestScenes env;
  gm_1A3F::SceneReport_State.fn = nullptr;
  try {
    gm_1A3F::SceneEnter(gm_1A3F::GameModeLoad(3));
    FAIL() << "no stop";
  } catch (const quorl::Panic& p) {
    EXPECT_EQ(p.message(), "TODO: SceneReport_State is not ported");
  }
}

TEST(SceneTables, LookupsAndWalks) {
  EXPECT_EQ(gm_1A3F::GameSceneFind(6), nullptr);
  EXPECT_EQ(gm_1A3F::GameSceneFind(47)->kind, 47);
  ASSERT_EQ(gm_1A3F::GameModeFind(45), nullptr);
  const GameModeState* vs = gm_1A3F::GameModeFind(16)->states;
  EXPECT_EQ(gm_1A3F::gm_NextStateId(vs, 4), 128);
  EXPECT_EQ(gm_1A3F::gm_NextStateId(vs, 192), 0);
  const GameModeState* m14 = gm_1A3F::GameModeFind(14)->states;
  EXPECT_EQ(gm_1A3F::gm_NextStateId(m14, 0), 1);
  EXPECT_EQ(gm_1A3F::gm_NextStateId(m14, 3), 1);
  EXPECT_EQ(gm_1A3F::gm_NextStateId(gm_1A3F::GameModeFind(9)->states, 0), 0);
  int modes_n = 0;
  for (GameMode* m = gm_1A3F::gm_GameModes; m->kind != 45; ++m) ++modes_n;
  EXPECT_EQ(modes_n, 47);
  EXPECT_EQ(gm_1A3F::gm_GameModes[20].kind, 1);  // kind 1 stands after kind 20
  int scenes_n = 0;
  for (GameScene* s = gm_1A3F::gm_GameScenes; s->kind != 45; ++s) ++scenes_n;
  EXPECT_EQ(scenes_n, 46);
}

TEST(SceneEnter, FindsTheNextHigherStateInTheRealTable) {
  SceneEnv env;
  ext_hook::entries::native::gm_Scene_Results_OnEnter.fn = [](void*) -> std::uint64_t {
    note("results enter");
    return 0;
  };
  GameMode* m = gm_1A3F::GameModeLoad(14);
  gm_1A3F::gm_GameModeStatus.current_state = 2;
  SceneRecord rec = gm_1A3F::SceneEnter(m);
  EXPECT_EQ(gm_1A3F::gm_GameModeStatus.current_state, 3);
  EXPECT_EQ(rec.info->scene_kind, 5);
  EXPECT_EQ(events().back(), "results enter");
  ext_hook::entries::native::gm_Scene_Results_OnEnter.fn = nullptr;
}

TEST(Timing, TickPeriodAndDueFlags) {
  EXPECT_EQ(lb_0195::lb_SixtiethTicks(162000000), 675000u);
  SceneEnv env;
  EXPECT_THROW(lb_0195::lb_80019A30(2), quorl::Panic);
  lb_0195::lb_80019880(675000 * 2);  // timer 0 at 30 per second
  lb_0195::lb_80019894();
  lb_0195::lb_80019900();
  EXPECT_EQ(lb_0195::lb_80019A30(0), 0u);
  EXPECT_EQ(lb_0195::lb_80019A30(1), 1u);
  lb_0195::lb_80019900();
  EXPECT_EQ(lb_0195::lb_80019A30(0), 1u);
}

}  // namespace
