#include "quorl_runtime/src/tu/gobjrun.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "quorl_core/src/imports.hpp"
#include "quorl_os/src/time.hpp"
#include "quorl_runtime/src/tu/gobjgxlink.hpp"
#include "quorl_runtime/src/tu/gobjplink.hpp"
#include "quorl_runtime/src/tu/gobjproc.hpp"
#include "quorl_runtime/tests/gobj_env.hpp"
#include "tests/support/capture_stderr.hpp"

namespace {

using quorl_runtime_test::GObjEnv;
using quorl_runtime_test::plink_list;

// Objects carry their names in user_data; processes and render callbacks
// log "<name><tag>" and then run the test's action.
struct Log {
  static inline std::string text;
  static inline std::function<void(GObj*, char)> action;

  static const char* name(const GObj* g) { return static_cast<const char*>(g->user_data); }
  static void add(std::string_view entry) {
    if (!text.empty()) text += ' ';
    text += entry;
  }
  template <char Tag>
  static void proc(GObj* g) {
    add(fmt::format("{}{}", name(g), Tag));
    if (action) action(g, Tag);
  }
  static void hook_begin() { add("begin"); }
  static void hook_end() { add("end"); }
  // Render callbacks log the pass and whether they are the published object.
  static void render(GObj* g, std::int32_t pass) {
    add(fmt::format("{}{}{}", name(g), pass, TKV_GObjLib.cur_render == g ? "" : "?"));
  }
  static void camera(GObj* g, std::int32_t pass) {
    add(fmt::format("{}:{}{}", name(g), pass, TKV_GObjLib.cur_camera == g ? "" : "?"));
    if (action) action(g, 'c');
  }
};

struct RunEnv : GObjEnv {
  RunEnv() {
    reset();
    Log::text.clear();
    Log::action = nullptr;
  }
  ~RunEnv() {
    reset();
    Log::action = nullptr;
  }
  static void reset() {
    TKV_GObj_ProcFilter.fn = nullptr;
    TKV_GObj_AfterProcHook.fn = nullptr;
    TKV_GObj_RenderBeginHook.fn = nullptr;
    TKV_GObj_RenderEndHook.fn = nullptr;
    TKV_GObj_ProcFreeze = 0;
    TKV_GObjLib.cur_render = nullptr;
    TKV_GObjLib.cur_camera = nullptr;
  }
  static GObj* make(const char* name, std::uint8_t p_link, std::uint8_t priority = 0, std::uint16_t classifier = 1) {
    GObj* g = GObj_Create(classifier, p_link, priority);
    g->user_data = const_cast<char*>(name);
    return g;
  }
  // One frame; answers its log.
  static std::string frame() {
    Log::text.clear();
    TKV_GObj_RunProcs();
    return Log::text;
  }
};

TEST(TKV_GObj_RunProcs, RunsByPriorityThenObjectOrderPublishingTheRunningProcess) {
  RunEnv env;
  GObj* a = RunEnv::make("A", 1);
  GObj* b = RunEnv::make("B", 0, 5);
  GObj* c = RunEnv::make("C", 0, 2);
  TKV_GObj_SetupProc(a, Log::proc<'a'>, 0);
  TKV_GObj_SetupProc(b, Log::proc<'b'>, 2);
  TKV_GObj_SetupProc(b, Log::proc<'a'>, 0);
  TKV_GObj_SetupProc(c, Log::proc<'a'>, 0);
  TKV_GObj_SetupProc(c, Log::proc<'c'>, 1);
  static std::vector<std::string> seen;
  seen.clear();
  Log::action = [](GObj* g, char) {
    const TKV_GObjPassState& pass = TKV_GObjLib.pass;
    seen.push_back(fmt::format("pri {} {}", pass.cur_pri,
                               pass.cur_gobj == g && pass.cur_proc != nullptr && pass.cur_proc->gobj == g));
  };
  EXPECT_EQ(RunEnv::frame(), "Ca Ba Aa Cc Bb");
  EXPECT_EQ(seen, (std::vector<std::string>{"pri 0 true", "pri 0 true", "pri 0 true", "pri 1 true", "pri 2 true"}));
  EXPECT_EQ(TKV_GObjLib.pass.cur_gobj, nullptr);
  EXPECT_EQ(TKV_GObjLib.pass.cur_proc, nullptr);
  EXPECT_EQ(TKV_GObjLib.pass.flags, 0);
}

TEST(TKV_GObj_RunProcs, PhaseCyclesFromOneAndStampsEveryVisitedProcess) {
  RunEnv env;
  GObj* a = RunEnv::make("A", 0);
  GObj* held = RunEnv::make("H", 1);
  GObjProc* pa = TKV_GObj_SetupProc(a, Log::proc<'a'>, 1);
  GObjProc* ph = TKV_GObj_SetupProc(held, Log::proc<'h'>, 2);
  TKV_GObj_80390C5C(held);
  EXPECT_EQ(GObjProc_Stamp(pa), 3);  // a new process matches no phase
  std::vector<int> phases;
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(RunEnv::frame(), "Aa");
    phases.push_back(TKV_GObjLib.pass.phase);
    EXPECT_EQ(GObjProc_Stamp(pa), TKV_GObjLib.pass.phase);
    EXPECT_EQ(GObjProc_Stamp(ph), TKV_GObjLib.pass.phase);  // visited, held
  }
  EXPECT_EQ(phases, (std::vector<int>{1, 2, 0, 1}));
}

// Objects Z, A (list 0) and B (list 1) with one priority-1 process each;
// A's process acts in the first frame only.
struct ChangeCase {
  const char* name;
  std::function<void(GObj* z, GObj* a, GObj* b)> act;
  const char* first;
  const char* second;
};

void run_change_cases(const std::vector<ChangeCase>& cases) {
  for (const ChangeCase& c : cases) {
    RunEnv env;
    static GObj *z, *a, *b;
    static const ChangeCase* current;
    static bool acted;
    z = RunEnv::make("Z", 0);
    a = RunEnv::make("A", 0);
    b = RunEnv::make("B", 1);
    TKV_GObj_SetupProc(z, Log::proc<'z'>, 1);
    TKV_GObj_SetupProc(a, Log::proc<'a'>, 1);
    TKV_GObj_SetupProc(b, Log::proc<'b'>, 1);
    current = &c;
    acted = false;
    Log::action = [](GObj* g, char tag) {
      if (g != a || tag != 'a' || acted) return;
      acted = true;
      current->act(z, a, b);
    };
    EXPECT_EQ(RunEnv::frame(), c.first) << c.name;
    EXPECT_EQ(RunEnv::frame(), c.second) << c.name;
    EXPECT_EQ(TKV_GObjLib.pass.flags, 0) << c.name;
  }
}

TEST(TKV_GObj_RunProcs, ProcessesAddedDuringAFrame) {
  auto add = [](std::uint8_t pri) {
    return [pri](GObj*, GObj* a, GObj*) { TKV_GObj_SetupProc(a, Log::proc<'n'>, pri); };
  };
  run_change_cases({
      {"own, same priority: right behind", add(1), "Zz Aa An Bb", "Zz Aa An Bb"},
      {"own, later priority: this frame", add(2), "Zz Aa Bb An", "Zz Aa Bb An"},
      {"own, earlier priority: next frame", add(0), "Zz Aa Bb", "An Zz Aa Bb"},
      {"later object", [](GObj*, GObj*, GObj* b) { TKV_GObj_SetupProc(b, Log::proc<'n'>, 1); }, "Zz Aa Bb Bn",
       "Zz Aa Bb Bn"},
      {"earlier object: next frame", [](GObj* z, GObj*, GObj*) { TKV_GObj_SetupProc(z, Log::proc<'n'>, 1); },
       "Zz Aa Bb", "Zz Zn Aa Bb"},
  });
}

TEST(TKV_GObj_RunProcs, ProcessesRemovedMovedAndFreedDuringAFrame) {
  run_change_cases({
      {"the next process", [](GObj*, GObj*, GObj* b) { TKV_GObjProc_RemoveProc(b->proc); }, "Zz Aa", "Zz Aa"},
      {"a process that ran", [](GObj* z, GObj*, GObj*) { TKV_GObjProc_RemoveProc(z->proc); }, "Zz Aa Bb", "Aa Bb"},
      {"the next object", [](GObj*, GObj*, GObj* b) { TKV_GObjFree(b); }, "Zz Aa", "Zz Aa"},
      {"its own process, after the call", [](GObj*, GObj* a, GObj*) { TKV_GObjProc_RemoveProc(a->proc); }, "Zz Aa Bb",
       "Zz Bb"},
      {"its own object, after the call", [](GObj*, GObj* a, GObj*) { TKV_GObjFree(a); }, "Zz Aa Bb", "Zz Bb"},
      {"moves itself further on: once", [](GObj*, GObj* a, GObj*) { GObj_MovePLink(0, a, 2, 0, nullptr); }, "Zz Aa Bb",
       "Zz Bb Aa"},
      {"moves itself and drops its process",
       [](GObj*, GObj* a, GObj*) {
         GObj_MovePLink(0, a, 2, 0, nullptr);
         TKV_GObjProc_RemoveProc(a->proc);
       },
       "Zz Aa Bb", "Zz Bb"},
  });
}

TEST(TKV_GObj_RunProcs, FreeingItsOwnObjectWinsOverTheOtherRequests) {
  RunEnv env;
  GObj* a = RunEnv::make("A", 0);
  TKV_GObj_SetupProc(a, Log::proc<'a'>, 0);
  TKV_GObj_SetupProc(a, Log::proc<'b'>, 1);
  Log::action = [](GObj* g, char tag) {
    if (tag != 'a') return;
    GObj_MovePLink(0, g, 2, 0, nullptr);
    TKV_GObjProc_RemoveProc(TKV_GObjLib.pass.cur_proc);
    TKV_GObjFree(g);
    Log::add(fmt::format("{} procs", TKV_GObjLib.proc_alloc.used));
  };
  EXPECT_EQ(RunEnv::frame(), "Aa 2 procs");
  EXPECT_EQ(TKV_GObjLib.gobj_alloc.used, 0u);
  EXPECT_EQ(TKV_GObjLib.proc_alloc.used, 0u);
  EXPECT_TRUE(plink_list(0).empty());
  EXPECT_TRUE(plink_list(2).empty());
  EXPECT_EQ(TKV_GObjLib.pass.flags, 0);
}

TEST(TKV_GObj_RunProcs, HeldProcessesAreSkipped) {
  auto set_flags_2 = [](GObj* b) {
    for (GObjProc* p = b->proc; p != nullptr; p = p->child) p->flags |= GOBJPROC_FLAGS_2;
  };
  struct Case {
    const char* name;
    std::function<void(GObj*)> hold;  // on B (list 1)
    std::uint64_t mask;
    const char* want;
  };
  const Case cases[] = {
      {"nothing held", [](GObj*) {}, 0, "Aa Bb Bc"},
      {"held", TKV_GObj_80390C5C, 0, "Aa"},
      {"held and released",
       [](GObj* b) {
         TKV_GObj_80390C5C(b);
         TKV_GObj_80390C84(b);
       },
       0, "Aa Bb Bc"},
      {"flags_2", set_flags_2, 0, "Aa"},
      {"flags_2 cleared",
       [&](GObj* b) {
         set_flags_2(b);
         TKV_GObj_80390CAC(b);
       },
       0, "Aa Bb Bc"},
      {"release keeps flags_2",
       [&](GObj* b) {
         set_flags_2(b);
         TKV_GObj_80390C84(b);
       },
       0, "Aa"},
      {"list masked", [](GObj*) {}, 0b10, "Aa"},
      {"other lists masked", [](GObj*) {}, ~std::uint64_t{0b10}, "Bb Bc"},
  };
  for (const Case& c : cases) {
    RunEnv env;
    static std::uint64_t mask;
    mask = c.mask;
    TKV_GObjLibInitData.unk_2 = &mask;
    GObj* a = RunEnv::make("A", 0);
    GObj* b = RunEnv::make("B", 1);
    TKV_GObj_SetupProc(a, Log::proc<'a'>, 0);
    TKV_GObj_SetupProc(b, Log::proc<'b'>, 0);
    TKV_GObj_SetupProc(b, Log::proc<'c'>, 1);
    c.hold(b);
    EXPECT_EQ(RunEnv::frame(), c.want) << c.name;
  }
}

TEST(TKV_GObj_RunProcs, ListsAboveSixtyThreeAreNeverMasked) {
  RunEnv env;
  env.init.p_link_max = 64;
  TKV_GObjInit(&env.init);
  static std::uint64_t mask = ~std::uint64_t{0};
  TKV_GObjLibInitData.unk_2 = &mask;
  TKV_GObj_SetupProc(RunEnv::make("L", 63), Log::proc<'a'>, 0);
  TKV_GObj_SetupProc(RunEnv::make("H", 64), Log::proc<'a'>, 0);
  EXPECT_EQ(RunEnv::frame(), "Ha");
}

TEST(TKV_GObj_RunProcs, ReleasedMidFrameRunsWhatItsPhaseAllows) {
  RunEnv env;
  GObj* a = RunEnv::make("A", 1);
  GObj* b = RunEnv::make("B", 2);
  GObj* early = RunEnv::make("E", 0);
  TKV_GObj_SetupProc(a, Log::proc<'r'>, 1);
  TKV_GObj_SetupProc(b, Log::proc<'1'>, 1);
  TKV_GObj_SetupProc(b, Log::proc<'2'>, 2);
  TKV_GObj_SetupProc(early, Log::proc<'0'>, 0);
  TKV_GObj_80390C5C(b);
  TKV_GObj_80390C5C(early);
  static GObj *held_b, *held_early;
  held_b = b;
  held_early = early;
  Log::action = [](GObj*, char tag) {
    if (tag != 'r') return;
    TKV_GObj_80390C84(held_b);
    TKV_GObj_80390C84(held_early);
  };
  // E's process was passed over while held: it waits for the next frame.
  EXPECT_EQ(RunEnv::frame(), "Ar B1 B2");
  EXPECT_EQ(RunEnv::frame(), "E0 Ar B1 B2");
}

TEST(TKV_GObj_80390CD4, MarkedProcessesWaitForTheNextFrame) {
  RunEnv env;
  GObj* a = RunEnv::make("A", 0);
  GObj* b = RunEnv::make("B", 1);
  TKV_GObj_SetupProc(a, Log::proc<'a'>, 0);
  TKV_GObj_SetupProc(b, Log::proc<'b'>, 0);
  TKV_GObj_SetupProc(b, Log::proc<'c'>, 2);
  static GObj* mark;
  static bool marked;
  mark = b;
  marked = false;
  Log::action = [](GObj*, char tag) {
    if (tag != 'a' || marked) return;
    marked = true;
    TKV_GObj_80390CD4(mark);
  };
  EXPECT_EQ(RunEnv::frame(), "Aa");
  for (GObjProc* p = b->proc; p != nullptr; p = p->child) EXPECT_EQ(GObjProc_Stamp(p), TKV_GObjLib.pass.phase);
  EXPECT_EQ(RunEnv::frame(), "Aa Bb Bc");
}

TEST(TKV_GObj_RunProcs, FreezeFilterAndAfterProcessHook) {
  struct Case {
    const char* name;
    int filter;  // -1: no filter
    std::int32_t freeze;
    std::uint16_t classifier;
    bool with_callback;
    const char* want;
  };
  const Case cases[] = {
      {"no filter", -1, 0, 3, true, "Xa"},
      {"frozen class 3", -1, 1, 3, true, ""},
      {"frozen, other class", -1, 1, 2, true, "Xa"},
      {"filter lets class 3 run", 1, 1, 3, true, "filter Xa after"},
      {"filter answers 0", 0, 1, 3, true, "filter"},
      {"not frozen, filter asks for the hook", 5, 0, 7, true, "filter Xa after"},
      {"hook without a callback", 1, 0, 7, false, "filter after"},
      {"filter 0 unfrozen", 0, 0, 3, true, "filter Xa"},
  };
  for (const Case& c : cases) {
    RunEnv env;
    static int answer;
    answer = c.filter;
    if (c.filter >= 0) {
      TKV_GObj_ProcFilter.fn = [](GObj* g) {
        Log::add(TKV_GObjLib.pass.cur_gobj == g ? "filter" : "filter?");
        return answer;
      };
    }
    TKV_GObj_AfterProcHook.fn = [] { Log::add("after"); };
    TKV_GObj_ProcFreeze = c.freeze;
    GObj* x = RunEnv::make("X", 0, 0, c.classifier);
    TKV_GObj_SetupProc(x, c.with_callback ? TKV_GObjEvent{Log::proc<'a'>} : nullptr, 0);
    EXPECT_EQ(RunEnv::frame(), c.want) << c.name;
  }
}

TEST(TKV_GObj_RunProcs, FilterAnswerWithoutHookIsFine) {
  RunEnv env;
  TKV_GObj_ProcFilter.fn = [](GObj*) { return 1; };
  TKV_GObj_SetupProc(RunEnv::make("X", 0), Log::proc<'a'>, 0);
  EXPECT_EQ(RunEnv::frame(), "Xa");
}

// Render lists 0-2 and the camera list 3 (see GObjEnv).
struct RenderScene : RunEnv {
  GObj* a = make("a", 0);
  GObj* a2 = make("A", 0);
  GObj* silent = make("s", 0);
  GObj* b = make("b", 0);
  GObj* c = make("c", 0);
  GObj* cam = make("cam", 0);
  RenderScene() {
    GObj_SetupGXLink(a2, Log::render, 0, 5);
    GObj_SetupGXLink(a, Log::render, 0, 1);
    GObj_SetupGXLink(silent, nullptr, 0, 9);
    GObj_SetupGXLink(b, Log::render, 1, 0);
    GObj_SetupGXLink(c, Log::render, 2, 0);
    TKV_GObj_RenderBeginHook.fn = Log::hook_begin;
    TKV_GObj_RenderEndHook.fn = Log::hook_end;
  }
};

TEST(TKV_GObj_80390ED0, PassesThenCameraListsInBitOrder) {
  struct Case {
    std::uint32_t passes;
    std::uint64_t lists;
    const char* want;
  };
  const Case cases[] = {
      {0b1, 0b001, "begin a0 A0 end"},
      {0b1, 0b110, "begin b0 c0 end"},
      {0b101, 0b101, "begin a0 A0 c0 a2 A2 c2 end"},
      {0b10, 0b111, "begin a1 A1 b1 c1 end"},
      {0x80000000u, 0b010, "begin b31 end"},
      {0, ~std::uint64_t{0}, "begin end"},
      {0b1, 0, "begin end"},
      {0b1, (~std::uint64_t{0} << 4) | 0b100, "begin c0 end"},  // lists past the camera list do not exist
  };
  for (const Case& k : cases) {
    RenderScene scene;
    GObj sentinel{};
    TKV_GObjLib.cur_render = &sentinel;
    scene.cam->gxlink_prios = k.lists;
    Log::text.clear();
    TKV_GObj_80390ED0(scene.cam, k.passes);
    EXPECT_EQ(Log::text, k.want) << k.passes << " " << k.lists;
    EXPECT_EQ(TKV_GObjLib.cur_render, &sentinel);
  }
}

TEST(TKV_GObj_80390FC0, RunsEachCameraObjectWhichDrawsItsLists) {
  RenderScene scene;
  GObj* second = RunEnv::make("cam2", 0);
  GObj* idle = RunEnv::make("idle", 0);
  GObj_SetupGXLinkMax(scene.cam, Log::camera, 0);
  GObj_SetupGXLinkMax(idle, nullptr, 1);
  GObj_SetupGXLinkMax(second, Log::camera, 2);
  scene.cam->gxlink_prios = 0b011;
  second->gxlink_prios = 0b100;
  Log::action = [](GObj* g, char) { TKV_GObj_80390ED0(g, 0b1); };
  GObj sentinel{};
  TKV_GObjLib.cur_camera = &sentinel;
  TKV_GObj_80390FC0();
  EXPECT_EQ(Log::text, "begin cam:0 begin a0 A0 b0 end cam2:0 begin c0 end end");
  EXPECT_EQ(TKV_GObjLib.cur_camera, &sentinel);
  EXPECT_EQ(TKV_GObjLib.cur_render, nullptr);
}

TEST(TKV_GObj_80390FC0, EmptyHooksAreSkipped) {
  RenderScene scene;
  GObj_SetupGXLinkMax(scene.cam, Log::camera, 0);
  TKV_GObj_RenderBeginHook.fn = nullptr;
  TKV_GObj_RenderEndHook.fn = nullptr;
  TKV_GObj_80390FC0();
  EXPECT_EQ(Log::text, "cam:0");
}

namespace watchproc = quorl_runtime::watchproc;

TEST(WatchProc, AddressValues) {
  struct Case {
    const char* value;
    std::optional<std::uint64_t> want;
  };
  const Case cases[] = {
      {"1f", 0x1f},
      {"0x1f", 0x1f},
      {"0x0x0x1f", 0x1f},
      {"0x00001F", 0x1f},
      {"+1f", 0x1f},
      {"0x+1f", 0x1f},
      {"ffffffffffffffff", ~std::uint64_t{0}},
      {"0x10000000000000000", std::nullopt},
      {"0X1f", std::nullopt},
      {"x1f", std::nullopt},
      {"1f ", std::nullopt},
      {"-1", std::nullopt},
      {"+", std::nullopt},
      {"0x", std::nullopt},
      {"", std::nullopt},
      {"0xg", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(watchproc::parse_address(c.value), c.want) << '"' << c.value << '"';
}

void watched_proc(GObj*) {}

TEST(WatchProc, ReportLine) {
  auto cb = reinterpret_cast<std::uintptr_t>(&watched_proc);
  EXPECT_EQ(watchproc::change_line(0x7f12ab, 1, 0xDEADBEEF, 0, 3, watched_proc),
            fmt::format("watch-proc: 0x7f12ab 0x00000001 -> 0xdeadbeef before proc pri 3 cb {:#x}\n", cb));
  EXPECT_EQ(watchproc::change_line(0x10, 0xFFFFFFFF, 0, 1, 255, watched_proc),
            fmt::format("watch-proc: 0x10 0xffffffff -> 0x00000000 after proc pri 255 cb {:#x}\n", cb));
}

TEST(WatchProc, ArmsOnAReadableWordAndReportsEachChangeOnce) {
  static std::uint32_t word;
  word = 5;
  auto address = reinterpret_cast<std::uintptr_t>(&word);
  std::string note;
  watchproc::Watch watch = watchproc::configure(fmt::format("0x{:x}", address), note);
  EXPECT_TRUE(watch.armed);
  EXPECT_EQ(watch.address, address);
  EXPECT_EQ(watch.last, 5u);
  EXPECT_EQ(note, "");
  EXPECT_FALSE(watchproc::look(watch, 1, watched_proc, 0).has_value());
  word = 6;
  EXPECT_EQ(watchproc::look(watch, 2, watched_proc, 1), watchproc::change_line(address, 5, 6, 1, 2, watched_proc));
  EXPECT_FALSE(watchproc::look(watch, 2, watched_proc, 0).has_value());
}

TEST(WatchProc, StaysOffForNoValueABadValueOrAnUnreadableWord) {
  struct Case {
    std::optional<std::string> value;
    const char* note;
  };
  const Case cases[] = {
      {std::nullopt, ""},
      {"", ""},
      {"zz", ""},
      {"0x8", "watch-proc: 0x8 is not readable memory; the watch stays off\n"},
      {"ffffffffffffffff", "watch-proc: 0xffffffffffffffff is not readable memory; the watch stays off\n"},
  };
  for (const Case& c : cases) {
    std::string note;
    watchproc::Watch watch = watchproc::configure(c.value, note);
    EXPECT_FALSE(watch.armed) << c.value.value_or("(unset)");
    EXPECT_EQ(note, c.note);
    EXPECT_FALSE(watchproc::look(watch, 0, watched_proc, 0).has_value());
  }
}

// The watch reads its variable once per run, so each setting runs in a
// fresh process: two frames of a process that writes 7 into the word, which
// is set to 9 between them.
std::uint32_t watched_word;

void write_seven(GObj*) { watched_word = 7; }

[[noreturn]] void watch_two_frames(const char* prefix) {
  auto address = reinterpret_cast<std::uintptr_t>(&watched_word);
  if (prefix != nullptr) {
    setenv("QUORL_WATCH_PROC", fmt::format("{}{:x}", prefix, address).c_str(), 1);
  } else {
    unsetenv("QUORL_WATCH_PROC");
  }
  std::string err;
  {
    RunEnv env;
    TKV_GObj_SetupProc(RunEnv::make("W", 0), write_seven, 1);
    err = quorl::test::capture_stderr([] {
      TKV_GObj_RunProcs();
      setenv("QUORL_WATCH_PROC", "0", 1);  // read once: too late to matter
      watched_word = 9;
      TKV_GObj_RunProcs();
    });
  }
  std::string want;
  if (prefix != nullptr && std::string_view(prefix) != "zz") {
    auto line = [&](std::uint32_t from, std::uint32_t to, int after) {
      return watchproc::change_line(address, from, to, after, 1, write_seven);
    };
    want = line(0, 7, 1) + line(7, 9, 0) + line(9, 7, 1);
  }
  if (err != want) {
    std::fprintf(stderr, "got:\n%swant:\n%s", err.c_str(), want.c_str());
    std::_Exit(1);
  }
  std::_Exit(0);
}

TEST(GObjRunDeathTest, WatchesTheWordNamedWithOrWithoutTheLeadingZeroX) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (const char* prefix : {"0x", "", "0x0x", "+"}) {
    EXPECT_EXIT(watch_two_frames(prefix), testing::ExitedWithCode(0), "") << prefix;
  }
}

TEST(GObjRunDeathTest, StaysQuietWhenUnsetOrNotHexadecimal) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(watch_two_frames(nullptr), testing::ExitedWithCode(0), "");
  EXPECT_EXIT(watch_two_frames("zz"), testing::ExitedWithCode(0), "");
}

// Per-process timing is read once per run as well.
[[noreturn]] void time_a_slow_process() {
  setenv("QUORL_PROFILE_PROC_CPU", "1", 1);
  static std::string label;
  quorl::alloc::profiler_record_event.set(
      [](std::uint8_t, std::string_view text, std::uint32_t, std::uint64_t) { label = text; });
  {
    RunEnv env;
    TKV_GObj_SetupProc(
        RunEnv::make("S", 0, 0, 7),
        [](GObj*) {
          std::uint64_t end = quorl_os::time::now_ns() + 400'000;
          while (quorl_os::time::now_ns() < end) {
          }
        },
        1);
    TKV_GObj_RunProcs();
  }
  std::fprintf(stderr, "%s\n", label.c_str());
  std::_Exit(label == "slow proc: class 7 pri 1" ? 0 : 1);
}

TEST(GObjRunDeathTest, SlowProcessesAreReportedWhenTimingIsOn) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(time_a_slow_process(), testing::ExitedWithCode(0), "slow proc: class 7 pri 1");
}

}  // namespace
