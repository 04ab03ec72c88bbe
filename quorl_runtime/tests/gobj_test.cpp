#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "quorl_runtime/src/tu/gobjgxlink.hpp"
#include "quorl_runtime/src/tu/gobjobject.hpp"
#include "quorl_runtime/src/tu/gobjplink.hpp"
#include "quorl_runtime/src/tu/gobjproc.hpp"
#include "quorl_runtime/src/tu/gobjuserdata.hpp"
#include "quorl_runtime/tests/gobj_env.hpp"
#include "quorl_runtime/tests/report_capture.hpp"

namespace {

using quorl_runtime_test::GObjEnv;
using quorl_runtime_test::panic_text;
using quorl_runtime_test::plink_list;
using quorl_runtime_test::run_pass;

using List = std::vector<GObj*>;

TEST(GObj_CreateWithMode, InsertionModes) {
  struct Case {
    const char* name;
    std::uint32_t mode;
    std::uint8_t priority;
    int target;             // index into the existing objects, -1 none
    std::vector<int> want;  // existing objects 0-2 (priorities 5, 5, 7) and the new one (3)
  } cases[] = {
      {"mode 0 behind equals", 0, 5, -1, {0, 1, 3, 2}},     {"mode 1 in front of equals", 1, 5, -1, {3, 0, 1, 2}},
      {"mode 0 lowest goes first", 0, 1, -1, {3, 0, 1, 2}}, {"mode 0 highest goes last", 0, 9, -1, {0, 1, 2, 3}},
      {"mode 1 highest goes last", 1, 9, -1, {0, 1, 2, 3}}, {"mode 2 without target heads", 2, 9, -1, {3, 0, 1, 2}},
      {"mode 2 after target", 2, 0, 1, {0, 1, 3, 2}},       {"mode 2 after the last", 2, 0, 2, {0, 1, 2, 3}},
      {"mode 3 before target", 3, 0, 1, {0, 3, 1, 2}},      {"mode 3 before the first", 3, 0, 0, {3, 0, 1, 2}},
  };
  for (const Case& c : cases) {
    GObjEnv env;
    std::vector<GObj*> objs = {GObj_Create(1, 2, 5), GObj_Create(1, 2, 5), GObj_Create(1, 2, 7)};
    objs.push_back(GObj_CreateWithMode(c.mode, 9, 2, c.priority, c.target < 0 ? nullptr : objs[c.target]));
    List want;
    for (int i : c.want) want.push_back(objs[i]);
    EXPECT_EQ(plink_list(2), want) << c.name;
  }
}

TEST(GObj_Create, SamePriorityKeepsCallOrderInModeZeroAndReversesInModeOne) {
  GObjEnv env;
  GObj* a = GObj_Create(1, 0, 3);
  GObj* b = GObj_Create(1, 0, 3);
  GObj* c = GObj_Create(1, 0, 3);
  EXPECT_EQ(plink_list(0), (List{a, b, c}));
  GObj* d = GObj_CreateWithMode(1, 1, 1, 3, nullptr);
  GObj* e = GObj_CreateWithMode(1, 1, 1, 3, nullptr);
  GObj* f = GObj_CreateWithMode(1, 1, 1, 3, nullptr);
  EXPECT_EQ(plink_list(1), (List{f, e, d}));
}

TEST(GObj_Create, FieldsAtCreation) {
  GObjEnv env;
  GObj* g = GObj_Create(21, 3, 4);
  EXPECT_EQ(g->classifier, 21);
  EXPECT_EQ(g->p_link, 3);
  EXPECT_EQ(g->p_priority, 4);
  EXPECT_EQ(g->gx_link, TKV_GOBJ_GXLINK_NONE);
  EXPECT_EQ(g->render_priority, 0);
  EXPECT_EQ(g->obj_kind, TKV_GOBJ_OBJ_NONE);
  EXPECT_EQ(g->user_data_kind, TKV_GOBJ_USER_DATA_NONE);
  EXPECT_EQ(g->proc, nullptr);
  EXPECT_EQ(g->user_data, nullptr);
  EXPECT_EQ(TKV_GObjLib.gobj_alloc.used, 1u);
}

TEST(GObj_Create, GateRefusesAndHooksSeeTheObject) {
  GObjEnv env;
  static std::vector<std::string> seen;
  seen.clear();
  GObj_CreateGate.fn = [](std::uint32_t mode, std::uint16_t classifier, std::uint8_t p_link, std::uint8_t pri) {
    seen.push_back(fmt::format("gate {} {} {} {}", mode, classifier, p_link, pri));
    return classifier == 13 ? 0 : 1;
  };
  GObj_AfterCreateHook.fn = [](GObj* g) { seen.push_back(fmt::format("created {}", g->classifier)); };
  EXPECT_EQ(GObj_Create(13, 0, 1), nullptr);
  EXPECT_EQ(TKV_GObjLib.gobj_alloc.used, 0u);
  EXPECT_NE(GObj_CreateWithMode(1, 6, 2, 4, nullptr), nullptr);
  EXPECT_EQ(seen, (std::vector<std::string>{"gate 0 13 0 1", "gate 1 6 2 4", "created 6"}));
}

TEST(GObj_Create, EmptyPoolGivesNone) {
  GObjEnv env;
  TKV_GObjLib.gobj_alloc.flags = TKV_OBJALLOC_NUM_LIMIT;
  TKV_GObjLib.gobj_alloc.num_limit = 1;
  EXPECT_NE(GObj_Create(1, 0, 0), nullptr);
  EXPECT_EQ(GObj_Create(1, 0, 0), nullptr);
  EXPECT_EQ(plink_list(0).size(), 1u);
}

TEST(GObj, Stops) {
  GObjEnv env;
  GObj* g = GObj_Create(1, 0, 0);
  GObj* other = GObj_Create(1, 1, 0);
  GObj_InitUserData(g, 1, nullptr, &env);
  struct Case {
    std::function<void()> f;
    const char* want;
  } cases[] = {
      {[] { GObj_Create(1, 4, 0); }, "gobjplink.c:168 TKV_ASSERT(p_link <= TKV_GObjLibInitData.p_link_max)"},
      {[&] { GObj_MovePLink(0, g, 4, 0, nullptr); },
       "gobjplink.c:419 TKV_ASSERT(p_link <= TKV_GObjLibInitData.p_link_max)"},
      {[] { TKV_GObjFree(nullptr); }, "gobjplink.c:369 TKV_ASSERT(!gobj.is_null())"},
      {[&] { GObj_InitUserData(g, 2, nullptr, nullptr); },
       "gobjuserdata.c:40 TKV_ASSERT((*gobj).user_data_kind == TKV_GOBJ_USER_DATA_NONE)"},
      {[&] { GObj_RemoveUserData(g); }, "gobjuserdata.c:99 TKV_ASSERT((*gobj).user_data_remove_func.is_some())"},
      {[&] {
         TKV_GObjObject_80390A70(g, 0, &env);
         TKV_GObjObject_80390A70(g, 0, &env);
       },
       "gobjobject.c:42 TKV_ASSERT((*gobj).obj_kind == TKV_GOBJ_OBJ_NONE)"},
      {[&] {
         TKV_GObj_SetupProc(
             g, [](GObj*) {}, 3);
       },
       "gobjproc.c:216 TKV_ASSERT(pri <= TKV_GObjLibInitData.gproc_pri_max)"},
      {[] { GObj_CreateWithMode(4, 1, 0, 0, nullptr); }, "GObj_CreateWithMode: mode 4 is not 0 to 3"},
      {[] { GObj_CreateWithMode(3, 1, 0, 0, nullptr); }, "GObj_CreateWithMode: mode 3 needs a target"},
      {[&] { GObj_CreateWithMode(2, 1, 0, 0, other); }, "GObj_CreateWithMode: the target is in list 1, not 0"},
      {[&] { GObj_MovePLink(3, g, 0, 0, g); }, "GObj_MovePLink: the target is the object itself"},
  };
  for (const Case& c : cases) EXPECT_EQ(panic_text(c.f), c.want);
  EXPECT_EQ(plink_list(0), (List{g}));
}

TEST(GObj_RemoveUserData, WithoutUserDataChangesNothing) {
  GObjEnv env;
  GObj* g = GObj_Create(1, 0, 0);
  GObj before = *g;
  GObj_RemoveUserData(g);
  EXPECT_EQ(std::memcmp(&before, g, sizeof before), 0);
}

TEST(TKV_GObjFree, ReleasesUserDataObjectProcessesRenderAndListLinkInOrder) {
  GObjEnv env;
  static std::vector<std::string> events;
  events.clear();
  GObj* keep = GObj_Create(1, 0, 0);
  GObj* g = GObj_Create(2, 0, 1);
  GObj_BeforeFreeHook.fn = [](GObj* o) {
    events.push_back(fmt::format("before {} procs {}", o->classifier, TKV_GObjLib.proc_alloc.used));
  };
  static int data = 5;
  GObj_InitUserData(
      g, 7, [](void* d) { events.push_back(fmt::format("user data {}", *static_cast<int*>(d))); }, &data);
  TKV_GObjObject_80390A70(g, 0, &data);
  TKV_GObj_SetupProc(
      g, [](GObj*) {}, 0);
  TKV_GObj_SetupProc(
      g, [](GObj*) {}, 2);
  TKV_GObj_SetupProc(
      keep, [](GObj*) {}, 0);
  GObj_SetupGXLink(
      g, [](GObj*, std::int32_t) {}, 1, 0);
  TKV_GObjFree(g);
  EXPECT_EQ(events, (std::vector<std::string>{"before 2 procs 3", "user data 5"}));
  EXPECT_EQ(GObjEnv::kind_removes, std::vector<std::string>{fmt::format("kind0 {}", static_cast<void*>(&data))});
  EXPECT_EQ(TKV_GObjLib.proc_alloc.used, 1u);
  EXPECT_EQ(TKV_GObjLib.proc_head[2], nullptr);
  EXPECT_EQ(TKV_GObjLib.proc_head[0]->gobj, keep);
  EXPECT_EQ(TKV_GObjLib.gxlink_head[1], nullptr);
  EXPECT_EQ(plink_list(0), (List{keep}));
  EXPECT_EQ(TKV_GObjLib.gobj_alloc.used, 1u);
  EXPECT_EQ(TKV_GObjLib.gobj_alloc.free, 1u);
}

TEST(TKV_GObjInit, BuiltInKindsFollowTheCallersAndReachTheirUnits) {
  GObjEnv env;
  EXPECT_EQ(tkv_gobj_jobj_kind(), 1);
  EXPECT_EQ(tkv_gobj_camera_kind(), 2);
  EXPECT_EQ(tkv_gobj_lobj_kind(), 3);
  EXPECT_EQ(tkv_gobj_fog_kind(), 4);
  EXPECT_EQ(TKV_GObjLib.remove_count, 5u);
  TKV_GObjInit(&env.init);  // again: the chain keeps one built-in link
  EXPECT_EQ(TKV_GObjLib.remove_count, 5u);
  GObj* g = GObj_Create(1, 0, 0);
  TKV_GObjObject_80390A70(g, tkv_gobj_camera_kind(), nullptr);
  EXPECT_EQ(panic_text([g] { TKV_GObjFree(g); }), "");  // no camera: the camera unit does nothing
  static void* removed;
  TKV_CObjRemove.fn = [](void* o) { removed = o; };
  g = GObj_Create(1, 0, 0);
  TKV_GObjObject_80390A70(g, tkv_gobj_camera_kind(), &removed);
  TKV_GObjObject_80390B0C(g);
  TKV_CObjRemove.fn = nullptr;
  EXPECT_EQ(removed, &removed);
  EXPECT_EQ(g->obj_kind, TKV_GOBJ_OBJ_NONE);
  EXPECT_EQ(g->tkv_obj, nullptr);
}

// Processes that log their runs and act on objects by a table.
struct Script {
  static inline std::vector<std::string> log;
  static inline std::vector<GObj*> objs;
  static inline std::function<void(GObj*, int)> action;
  static int index(GObj* g) {
    for (std::size_t i = 0; i < objs.size(); ++i) {
      if (objs[i] == g) return static_cast<int>(i);
    }
    return -1;
  }
  template <int Tag>
  static void proc(GObj* g) {
    log.push_back(fmt::format("{}{}", index(g), static_cast<char>('a' + Tag)));
    if (action) action(g, Tag);
  }
  Script() {
    log.clear();
    objs.clear();
    action = nullptr;
  }
};

TEST(ProcessPass, RunsByPriorityThenListThenPlace) {
  GObjEnv env;
  Script s;
  s.objs = {GObj_Create(1, 1, 0), GObj_Create(1, 0, 5), GObj_Create(1, 0, 2)};
  TKV_GObj_SetupProc(s.objs[0], Script::proc<0>, 0);
  TKV_GObj_SetupProc(s.objs[1], Script::proc<1>, 1);
  TKV_GObj_SetupProc(s.objs[1], Script::proc<0>, 0);
  TKV_GObj_SetupProc(s.objs[2], Script::proc<0>, 0);
  TKV_GObj_SetupProc(s.objs[1], Script::proc<2>, 0);
  TKV_GObj_SetupProc(s.objs[2], Script::proc<1>, 1);
  run_pass();
  EXPECT_EQ(s.log, (std::vector<std::string>{"2a", "1a", "1c", "0a", "2b", "1b"}));
}

TEST(ProcessPass, ObjectFreeingItselfFinishesItsCallAndRunsNoMore) {
  GObjEnv env;
  Script s;
  s.objs = {GObj_Create(1, 0, 0), GObj_Create(1, 0, 1)};
  TKV_GObj_SetupProc(s.objs[0], Script::proc<0>, 0);
  TKV_GObj_SetupProc(s.objs[0], Script::proc<1>, 0);
  TKV_GObj_SetupProc(s.objs[0], Script::proc<2>, 1);
  TKV_GObj_SetupProc(s.objs[1], Script::proc<0>, 0);
  Script::action = [](GObj* g, int tag) {
    if (tag != 0 || Script::index(g) != 0) return;
    TKV_GObjFree(g);
    Script::log.push_back(fmt::format("still here, {} objects", TKV_GObjLib.gobj_alloc.used));
  };
  run_pass();
  run_pass();
  EXPECT_EQ(s.log, (std::vector<std::string>{"0a", "still here, 2 objects", "1a", "1a"}));
  EXPECT_EQ(TKV_GObjLib.gobj_alloc.used, 1u);
  EXPECT_EQ(TKV_GObjLib.proc_alloc.used, 1u);
  EXPECT_EQ(TKV_GObjLib.pass.flags, 0);
}

TEST(ProcessPass, FreeingAnotherObjectTakesEffectAtOnce) {
  GObjEnv env;
  Script s;
  s.objs = {GObj_Create(1, 0, 0), GObj_Create(1, 0, 1), GObj_Create(1, 1, 0)};
  for (GObj* g : s.objs) TKV_GObj_SetupProc(g, Script::proc<0>, 0);
  TKV_GObj_SetupProc(s.objs[1], Script::proc<1>, 1);
  Script::action = [](GObj* g, int) {
    if (Script::index(g) != 0) return;
    TKV_GObjFree(Script::objs[1]);
    Script::log.push_back(fmt::format("{} objects", TKV_GObjLib.gobj_alloc.used));
  };
  run_pass();
  EXPECT_EQ(s.log, (std::vector<std::string>{"0a", "2 objects", "2a"}));
}

TEST(ProcessPass, ProcessFreeingItselfIsFreedAfterItsCall) {
  GObjEnv env;
  Script s;
  s.objs = {GObj_Create(1, 0, 0)};
  TKV_GObj_SetupProc(s.objs[0], Script::proc<0>, 0);
  TKV_GObj_SetupProc(s.objs[0], Script::proc<1>, 0);
  Script::action = [](GObj*, int tag) {
    if (tag == 0) TKV_GObjProc_RemoveProc(TKV_GObjLib.pass.cur_proc);
  };
  run_pass();
  run_pass();
  EXPECT_EQ(s.log, (std::vector<std::string>{"0a", "0b", "0b"}));
  EXPECT_EQ(TKV_GObjLib.proc_alloc.used, 1u);
}

TEST(ProcessPass, ObjectMovingItselfLaterRunsEachProcessOnce) {
  GObjEnv env;
  Script s;
  s.objs = {GObj_Create(1, 0, 0), GObj_Create(1, 0, 1), GObj_Create(1, 2, 0)};
  TKV_GObj_SetupProc(s.objs[0], Script::proc<0>, 0);
  TKV_GObj_SetupProc(s.objs[0], Script::proc<1>, 0);
  TKV_GObj_SetupProc(s.objs[1], Script::proc<0>, 0);
  TKV_GObj_SetupProc(s.objs[2], Script::proc<0>, 0);
  Script::action = [](GObj* g, int tag) {
    if (Script::index(g) != 0 || tag != 0 || g->p_link == 3) return;
    GObj_MovePLink(0, g, 3, 0, nullptr);
    Script::log.push_back(fmt::format("still in list {}", g->p_link));
  };
  run_pass();
  EXPECT_EQ(s.log, (std::vector<std::string>{"0a", "still in list 0", "1a", "2a", "0b"}));
  EXPECT_EQ(plink_list(3), (List{s.objs[0]}));
  s.log.clear();
  run_pass();
  EXPECT_EQ(s.log, (std::vector<std::string>{"1a", "2a", "0a", "0b"}));
}

TEST(ProcessPass, ObjectMovingItselfEarlierWaitsForTheNextPass) {
  GObjEnv env;
  Script s;
  s.objs = {GObj_Create(1, 0, 0), GObj_Create(1, 2, 0)};
  TKV_GObj_SetupProc(s.objs[0], Script::proc<0>, 0);
  TKV_GObj_SetupProc(s.objs[1], Script::proc<0>, 0);
  TKV_GObj_SetupProc(s.objs[1], Script::proc<1>, 0);
  Script::action = [](GObj* g, int tag) {
    if (Script::index(g) == 1 && tag == 0 && g->p_link == 2) GObj_MovePLink(1, g, 0, 0, nullptr);
  };
  run_pass();
  EXPECT_EQ(s.log, (std::vector<std::string>{"0a", "1a"}));
  s.log.clear();
  run_pass();
  EXPECT_EQ(s.log, (std::vector<std::string>{"1a", "1b", "0a"}));
}

TEST(ProcessPass, MovingAnotherObjectBehindTheCurrentOneRunsItInThisPass) {
  GObjEnv env;
  Script s;
  s.objs = {GObj_Create(1, 0, 0), GObj_Create(1, 0, 1), GObj_Create(1, 2, 0)};
  for (GObj* g : s.objs) TKV_GObj_SetupProc(g, Script::proc<0>, 0);
  Script::action = [](GObj* g, int) {
    if (Script::index(g) == 0) GObj_MovePLink(3, Script::objs[2], 0, 0, Script::objs[1]);
  };
  run_pass();
  EXPECT_EQ(s.log, (std::vector<std::string>{"0a", "2a", "1a"}));
  EXPECT_EQ(plink_list(0), (List{s.objs[0], s.objs[2], s.objs[1]}));
}

TEST(GObj_MovePLink, KeepsTheProcessChainAndLastEntries) {
  GObjEnv env;
  GObj* a = GObj_Create(1, 1, 0);
  GObj* b = GObj_Create(1, 1, 1);
  GObjProc* p1 = TKV_GObj_SetupProc(
      a, [](GObj*) {}, 0);
  GObjProc* p2 = TKV_GObj_SetupProc(
      a, [](GObj*) {}, 0);
  GObjProc* q = TKV_GObj_SetupProc(
      b, [](GObj*) {}, 0);
  EXPECT_EQ(TKV_GObjProc_Last(0, 1), q);
  GObj_MovePLink(2, a, 1, 0, b);
  EXPECT_EQ(plink_list(1), (List{b, a}));
  EXPECT_EQ(a->proc, p2);
  EXPECT_EQ(p2->child, p1);
  EXPECT_EQ(TKV_GObjLib.proc_head[0], q);
  EXPECT_EQ(q->next, p1);
  EXPECT_EQ(p1->next, p2);
  EXPECT_EQ(TKV_GObjProc_Last(0, 1), p2);
  GObj_MovePLink(0, a, 0, 0, nullptr);
  EXPECT_EQ(TKV_GObjLib.proc_head[0], p1);
  EXPECT_EQ(TKV_GObjProc_Last(0, 0), p2);
  EXPECT_EQ(TKV_GObjProc_Last(0, 1), q);
}

}  // namespace
