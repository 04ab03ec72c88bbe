#include "quorl_runtime/src/tu/gobjproc.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "quorl_runtime/src/tu/gobjplink.hpp"
#include "quorl_runtime/tests/gobj_env.hpp"
#include "tests/support/panic_text.hpp"

namespace {

using quorl::test::panic_text;
using quorl_runtime_test::GObjEnv;
using quorl_runtime_test::run_pass;

// Processes log "<object letter><tag>".
struct Ran {
  static inline std::string log;
  static inline void (*action)(GObj*, char) = nullptr;
  template <char Tag>
  static void proc(GObj* g) {
    if (!log.empty()) log += ' ';
    log += static_cast<char>('A' + g->classifier);
    log += Tag;
    if (action != nullptr) action(g, Tag);
  }
  Ran() {
    log.clear();
    action = nullptr;
  }
  ~Ran() { action = nullptr; }
};

std::vector<GObjProc*> run_list(std::uint8_t pri) {
  std::vector<GObjProc*> out;
  for (GObjProc* p = TKV_GObjLib.proc_head[pri]; p != nullptr; p = p->next) {
    if (!out.empty()) {
      EXPECT_EQ(p->prev, out.back());
    }
    out.push_back(p);
  }
  return out;
}

TEST(TKV_GObjProc_QueueProc, ListsBeforeCreationOrder) {
  GObjEnv env;
  Ran ran;
  GObj* a = GObj_Create(0, 2, 0);
  GObj* b = GObj_Create(1, 0, 0);
  GObjProc* pa = TKV_GObj_SetupProc(a, Ran::proc<'p'>, 2);
  GObjProc* pb = TKV_GObj_SetupProc(b, Ran::proc<'p'>, 2);
  EXPECT_EQ(run_list(2), (std::vector<GObjProc*>{pb, pa}));
  EXPECT_EQ(TKV_GObjProc_Last(2, 2), pa);
  EXPECT_EQ(TKV_GObjProc_Last(2, 0), pb);
  EXPECT_EQ(TKV_GObjProc_Last(2, 1), nullptr);
  // A second process of the object in list 0 goes behind its first and
  // becomes that list's last.
  GObjProc* pb2 = TKV_GObj_SetupProc(b, Ran::proc<'q'>, 2);
  EXPECT_EQ(run_list(2), (std::vector<GObjProc*>{pb, pb2, pa}));
  EXPECT_EQ(TKV_GObjProc_Last(2, 0), pb2);
  EXPECT_EQ(b->proc, pb2);
  EXPECT_EQ(pb2->child, pb);
  run_pass();
  EXPECT_EQ(Ran::log, "Bp Bq Ap");
}

TEST(TKV_GObjProc_QueueProc, AnObjectWithoutAProcessOfThePriorityGoesBeforeItsListsProcesses) {
  GObjEnv env;
  Ran ran;
  GObj* first = GObj_Create(0, 1, 0);
  GObj* second = GObj_Create(1, 1, 0);
  GObj* below = GObj_Create(2, 0, 0);
  TKV_GObj_SetupProc(below, Ran::proc<'p'>, 1);
  GObjProc* late = TKV_GObj_SetupProc(second, Ran::proc<'p'>, 1);
  GObjProc* early = TKV_GObj_SetupProc(first, Ran::proc<'p'>, 1);
  EXPECT_EQ(TKV_GObjProc_Last(1, 1), late);
  EXPECT_EQ(early->next, late);
  run_pass();
  EXPECT_EQ(Ran::log, "Cp Ap Bp");
}

TEST(TKV_GObjProc_RemoveProc, UnlinksAndReturnsToThePool) {
  GObjEnv env;
  GObj* g = GObj_Create(0, 1, 0);
  GObj* h = GObj_Create(1, 1, 0);
  GObjProc* first = TKV_GObj_SetupProc(g, Ran::proc<'a'>, 0);
  GObjProc* second = TKV_GObj_SetupProc(g, Ran::proc<'b'>, 0);
  GObjProc* other = TKV_GObj_SetupProc(h, Ran::proc<'a'>, 0);
  const std::uint32_t frees = env.leak_frees;
  const std::uint32_t free_before = TKV_GObjLib.proc_alloc.free;
  env.notes.clear();

  TKV_GObjProc_RemoveProc(second);
  EXPECT_EQ(run_list(0), (std::vector<GObjProc*>{first, other}));
  EXPECT_EQ(g->proc, first);
  EXPECT_EQ(TKV_GObjProc_Last(0, 1), other);
  EXPECT_EQ(TKV_GObjLib.proc_alloc.used, 2u);
  EXPECT_EQ(TKV_GObjLib.proc_alloc.free, free_before + 1);
  EXPECT_EQ(TKV_GObjLib.proc_alloc.freehead, static_cast<void*>(second));
  EXPECT_EQ(env.leak_frees, frees + 1);
  ASSERT_EQ(env.notes.size(), 1u);
  EXPECT_EQ(env.notes[0].object, second);

  // The list's last falls back to the process before it of the same list.
  TKV_GObjProc_RemoveProc(other);
  EXPECT_EQ(TKV_GObjProc_Last(0, 1), first);
  TKV_GObjProc_RemoveProc(first);
  EXPECT_EQ(TKV_GObjProc_Last(0, 1), nullptr);
  EXPECT_EQ(TKV_GObjLib.proc_head[0], nullptr);
  EXPECT_EQ(g->proc, nullptr);
}

TEST(TKV_GObjProc_RemoveProc, ItsOwnProcessIsMarkedAndRemovedAfterTheCall) {
  GObjEnv env;
  Ran ran;
  GObj* g = GObj_Create(0, 0, 0);
  TKV_GObj_SetupProc(g, Ran::proc<'a'>, 0);
  TKV_GObj_SetupProc(g, Ran::proc<'b'>, 0);
  Ran::action = [](GObj*, char tag) {
    if (tag != 'a') return;
    GObjProc* self = TKV_GObjLib.pass.cur_proc;
    TKV_GObjProc_RemoveProc(self);
    // Still linked: only the run flag's bit 2 says so.
    EXPECT_EQ(TKV_GObjLib.pass.flags & 0x04, 0x04);
    EXPECT_EQ(TKV_GObjLib.proc_head[0], self);
    EXPECT_EQ(TKV_GObjLib.proc_alloc.used, 2u);
  };
  run_pass();
  EXPECT_EQ(TKV_GObjLib.proc_alloc.used, 1u);
  run_pass();
  EXPECT_EQ(Ran::log, "Aa Ab Ab");
}

TEST(TKV_GObjProc_RemoveProc, TheNextProcessToRunIsSkipped) {
  GObjEnv env;
  Ran ran;
  GObj* g = GObj_Create(0, 0, 0);
  GObj* h = GObj_Create(1, 0, 0);
  GObj* k = GObj_Create(2, 0, 0);
  TKV_GObj_SetupProc(g, Ran::proc<'a'>, 0);
  TKV_GObj_SetupProc(h, Ran::proc<'a'>, 0);
  TKV_GObj_SetupProc(k, Ran::proc<'a'>, 0);
  Ran::action = [](GObj* o, char) {
    if (o->classifier == 0) TKV_GObjProc_RemoveProc(o->next->proc);
  };
  run_pass();
  EXPECT_EQ(Ran::log, "Aa Ca");
}

TEST(TKV_GObj_SetupProc, Stops) {
  GObjEnv env;
  GObj* g = GObj_Create(0, 0, 0);
  EXPECT_EQ(panic_text([g] { TKV_GObj_SetupProc(g, Ran::proc<'a'>, 3); }),
            "gobjproc.c:216 TKV_ASSERT(pri <= TKV_GObjLibInitData.gproc_pri_max)");
  // A pool at its limit gives no process.
  TKV_GObj_SetupProc(g, Ran::proc<'a'>, 0);
  TKV_GObjLib.proc_alloc.flags |= TKV_OBJALLOC_NUM_LIMIT;
  TKV_GObjLib.proc_alloc.num_limit = TKV_GObjLib.proc_alloc.used;
  EXPECT_EQ(panic_text([g] { TKV_GObj_SetupProc(g, Ran::proc<'a'>, 0); }),
            "gobjproc.c:31 TKV_ASSERT(!gproc.is_null())");
}

}  // namespace
