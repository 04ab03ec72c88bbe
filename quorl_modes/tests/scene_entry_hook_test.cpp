// The scene tables' callbacks reach the mode layer's hookable entries: a
// scene entered through the driver is answered by an installed entry hook,
// and without it an unbuilt callback stops with its own name.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "quorl_core/src/panic.hpp"
#include "quorl_modes/src/tu/ext_hook.hpp"
#include "quorl_modes/tests/scene_env.hpp"

namespace {

using quorl_modes_test::SceneEnv;

struct HookCall {
  std::string via;
  std::string name;
  std::vector<ext_hook::TypedCell> cells;
};

std::vector<HookCall>& hook_calls() {
  static std::vector<HookCall> c;
  return c;
}

template <int which>
std::uint64_t record(const char* name, std::uint64_t length, const ext_hook::TypedCell* cells, std::uint64_t count) {
  hook_calls().push_back({which == 0 ? "entry" : "versus", std::string(name, length),
                          std::vector<ext_hook::TypedCell>(cells, cells + count)});
  return 0x5A;
}

enum class Hooks { none, entry_only, both };

GameModeState* state_row(std::uint8_t mode, std::uint8_t id) {
  for (GameModeState* s = gm_1A3F::GameModeFind(mode)->states; s->id != GM_STATE_END; ++s) {
    if (s->id == id) return s;
  }
  return nullptr;
}

struct EntryHooks : SceneEnv {
  explicit EntryHooks(Hooks hooks) {
    hook_calls().clear();
    ext_hook::entry_hook.set(hooks == Hooks::none ? nullptr : record<0>);
    ext_hook::versus_hook.set(hooks == Hooks::both ? record<1> : nullptr);
  }
  ~EntryHooks() {
    ext_hook::entry_hook.set(nullptr);
    ext_hook::versus_hook.set(nullptr);
  }
};

std::string stop_text(std::uint8_t mode, std::uint8_t state) {
  gm_1A3F::gm_GameModeStatus.current_state = state;
  try {
    gm_1A3F::SceneEnter(gm_1A3F::GameModeFind(mode));
  } catch (const quorl::Panic& p) {
    return p.message();
  }
  return "no stop";
}

void expect_call(const HookCall& call, const char* via, const char* name, std::vector<const void*> args) {
  SCOPED_TRACE(name);
  EXPECT_EQ(call.via, via);
  EXPECT_EQ(call.name, name);
  ASSERT_EQ(call.cells.size(), args.size());
  for (std::size_t i = 0; i < args.size(); ++i) {
    EXPECT_EQ(call.cells[i].tag, static_cast<std::uint32_t>(ext_hook::CellTag::pointer));
    EXPECT_EQ(call.cells[i].value, reinterpret_cast<std::uintptr_t>(args[i]));
  }
}

TEST(SceneEntryHook, DriverHandsEveryHookableCallbackToItsHook) {
  EntryHooks env(Hooks::both);
  // The challenger's approach of the versus mode: a minor scene with a
  // before step, then the approach notice's class.
  GameModeState* approach = state_row(2, 128);
  ASSERT_NE(approach, nullptr);
  int enter_data = 0;
  int exit_data = 0;
  approach->info.enter_data = &enter_data;
  approach->info.exit_data = &exit_data;

  GameMode* mode = gm_1A3F::GameModeLoad(2);
  gm_1A3F::gm_GameModeStatus.current_state = 128;
  SceneRecord rec = gm_1A3F::SceneEnter(mode);
  ASSERT_NE(rec.frame, nullptr);
  rec.frame();
  gm_1A3F::SceneExit(&rec);
  approach->info.enter_data = nullptr;
  approach->info.exit_data = nullptr;

  ASSERT_EQ(hook_calls().size(), 5u);
  expect_call(hook_calls()[0], "entry", "gmVsQuorl_Mode_OnLoad", {});
  expect_call(hook_calls()[1], "versus", "gm_ModeState_Approach_OnEnter", {approach});
  expect_call(hook_calls()[2], "entry", "gm_Scene_Approach_OnEnter", {&enter_data});
  expect_call(hook_calls()[3], "entry", "gm_Scene_Approach_OnFrame", {});
  expect_call(hook_calls()[4], "entry", "gm_Scene_Approach_OnExit", {&exit_data});
}

TEST(SceneEntryHook, NullSceneDataStillGoesAsAPointerCell) {
  EntryHooks env(Hooks::entry_only);
  gm_1A3F::gm_GameModeStatus.current_state = 1;  // mode 14's match, no enter data
  gm_1A3F::SceneEnter(gm_1A3F::GameModeFind(14));
  ASSERT_EQ(hook_calls().size(), 1u);
  expect_call(hook_calls()[0], "entry", "gm_Scene_Vs_OnEnter", {nullptr});
}

TEST(SceneEntryHook, UnbuiltCallbacksStopWithTheirOwnName) {
  struct Case {
    const char* name;
    Hooks hooks;
    std::uint8_t mode;
    std::uint8_t state;
    const char* stop;
  };
  const Case cases[] = {
      {"scene class, no hook", Hooks::none, 14, 1, "TODO: gm_Scene_Vs_OnEnter is not ported"},
      {"minor scene, no hook", Hooks::none, 2, 128, "TODO: gm_ModeState_Approach_OnEnter is not ported"},
      // Minor scenes answer to the versus hook only.
      {"minor scene, entry hook only", Hooks::entry_only, 2, 128, "TODO: gm_ModeState_Approach_OnEnter is not ported"},
      // Callbacks the mode layer does not make hookable keep their slots.
      {"staff roll, hooks set", Hooks::both, 21, 1, "TODO: gmStaffRoll_OnEnter is not ported"},
      {"versus select, hooks set", Hooks::both, 2, 0, "TODO: gmVsQuorl_EnterCss is not ported"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EntryHooks env(c.hooks);
    EXPECT_EQ(stop_text(c.mode, c.state), c.stop);
    EXPECT_TRUE(hook_calls().empty());
  }
}

TEST(SceneEntryHook, ModeLoadWithoutHookStopsWithTheCallbacksName) {
  EntryHooks env(Hooks::none);
  try {
    gm_1A3F::GameModeLoad(2);
    FAIL() << "no stop";
  } catch (const quorl::Panic& p) {
    EXPECT_EQ(p.message(), "TODO: gmVsQuorl_Mode_OnLoad is not ported");
  }
}

}  // namespace
