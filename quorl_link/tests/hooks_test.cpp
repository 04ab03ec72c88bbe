// The fighter events' hook points as boot installs them, and the small
// services of the same module: interned texts, the unlock switch and the
// random-draw trace.
#include "quorl_link/src/hooks.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "quorl_engine/src/host/engine_state.hpp"
#include "quorl_link_abi/src/hook_points.hpp"
#include "quorl_runtime/src/tu/tkvrand.hpp"
#include "tests/support/panic_text.hpp"
#include "tests/support/temp_dir.hpp"

namespace {

namespace seams = quorl_link::seams;

std::uint64_t sentinel(std::int32_t, void*, std::uint32_t) { return 0x5E47; }

struct Hooks : ::testing::Test {
  Hooks() { clear(); }
  ~Hooks() override {
    clear();
    unsetenv("QUORL_QEL_OFF");
  }
  static void clear() {
    qel_hooks::knockback_enter = {};
    qel_hooks::action_state_change = {};
    qel_hooks::Qel_OnItemDropDispatch.fn = nullptr;
    qel_hooks::Qel_OnItemDropExtDispatch.fn = nullptr;
    qel_hooks::Qel_OnModelRenderDispatch_UnkMtxFunc0.fn = nullptr;
    qel_hooks::run_state_hook.fn = nullptr;
  }
};

TEST_F(Hooks, InstalledInTheTableOrder) {
  unsetenv("QUORL_QEL_OFF");
  std::vector<std::string_view> want = {"QEL_ON_KNOCKBACK_ENTER",       "QEL_ON_KNOCKBACK_EXIT",
                                        "QEL_ON_ITEM_INVISIBLE",        "QEL_ON_ITEM_VISIBLE",
                                        "QEL_ON_REMOVE_HEAD_ITEM",      "QEL_ON_APPLY_HEAD_ITEM",
                                        "QEL_ON_ITEM_DROP_EXT",         "QEL_ON_ITEM_DROP",
                                        "QEL_ON_ITEM_PICKUP2",          "QEL_ON_ACTION_STATE_CHANGE_DISPATCH",
                                        "QEL_ON_REAPPLY_ATTR_DISPATCH", "QEL_ON_MODEL_RENDER"};
  EXPECT_EQ(seams::install_hooks(), want);
  EXPECT_NE(qel_hooks::Qel_OnItemDropDispatch.fn, nullptr);
  // An empty value installs everything too.
  setenv("QUORL_QEL_OFF", "", 1);
  EXPECT_EQ(seams::install_hooks().size(), 12u);
}

struct OffCase {
  const char* value;
  bool drop_left, drop_ext_left, render_left;
};

TEST_F(Hooks, NamedHookPointsAreLeftAlone) {
  const OffCase cases[] = {
      {"QEL_ON_ITEM_DROP", true, false, false},
      {"QEL_ON_ITEM_DROP_EXT", false, true, false},
      {"QEL_ON_ITEM_DROP,QEL_ON_MODEL_RENDER", true, false, true},
      {"QEL_ON_ITEM_DROP, QEL_ON_MODEL_RENDER", true, false, false},  // no trimming
      {"qel_on_item_drop", false, false, false},
      {"QEL_ON_ITEM_DRO", false, false, false},
      {"NOT_A_HOOK,QEL_ON_MODEL_RENDER", false, false, true},
  };
  for (const OffCase& c : cases) {
    SCOPED_TRACE(c.value);
    qel_hooks::Qel_OnItemDropDispatch.fn = &sentinel;
    qel_hooks::Qel_OnItemDropExtDispatch.fn = &sentinel;
    qel_hooks::Qel_OnModelRenderDispatch_UnkMtxFunc0.fn = nullptr;
    setenv("QUORL_QEL_OFF", c.value, 1);
    seams::install_hooks();
    EXPECT_EQ(qel_hooks::Qel_OnItemDropDispatch.fn == &sentinel, c.drop_left);
    EXPECT_EQ(qel_hooks::Qel_OnItemDropExtDispatch.fn == &sentinel, c.drop_ext_left);
    EXPECT_EQ(qel_hooks::Qel_OnModelRenderDispatch_UnkMtxFunc0.fn == nullptr, c.render_left);
  }
}

TEST_F(Hooks, DispatcherCallsTheKindsEntry) {
  seams::install_hooks();
  auto* enter = qel_hooks::Qel_OnKnockbackEnterDispatch.fn;
  int data = 0;
  EXPECT_EQ(enter(126, &data), 0u);  // empty entry
  qel_hooks::knockback_enter[126] = [](void* d) -> std::uint64_t { return *static_cast<int*>(d) + 1; };
  data = 41;
  EXPECT_EQ(enter(126, &data), 42u);
  std::string text = quorl::test::panic_text([&] { enter(127, &data); });
  EXPECT_EQ(text, "index out of bounds: the len is 127 but the index is 127");
  EXPECT_EQ(quorl::test::panic_text([&] { enter(-1, &data); }),
            "index out of bounds: the len is 127 but the index is 4294967295");
}

TEST_F(Hooks, StateEventsGoToTheRunner) {
  seams::install_hooks();
  static std::vector<std::uint64_t> seen;
  seen.clear();
  qel_hooks::run_state_hook.fn = [](std::uint32_t event, std::uint32_t kind, void* data, void* entry) {
    seen = {event, kind, reinterpret_cast<std::uintptr_t>(data), reinterpret_cast<std::uintptr_t>(entry)};
    return std::uint64_t{7};
  };
  qel_hooks::Entry entry = [](void*) -> std::uint64_t { return 0; };
  qel_hooks::action_state_change[3] = entry;
  int data = 0;
  EXPECT_EQ(qel_hooks::Qel_OnActionStateChangeDispatch.fn(3, &data), 7u);
  EXPECT_EQ(seen, (std::vector<std::uint64_t>{11, 3, reinterpret_cast<std::uintptr_t>(&data),
                                              reinterpret_cast<std::uintptr_t>(entry)}));
  qel_hooks::Qel_OnReapplyAttrDispatch.fn(200, &data);
  EXPECT_EQ(seen, (std::vector<std::uint64_t>{12, 200, reinterpret_cast<std::uintptr_t>(&data), 0}));
}

TEST(InternedTexts, OneAddressPerText) {
  static const char first[] = "lbAudioAx_Thing";
  static const char second[] = "lbAudioAx_Thing";
  const char* a = seams::intern_cstr(first, 15);
  EXPECT_STREQ(a, "lbAudioAx_Thing");
  EXPECT_NE(a, first);
  EXPECT_EQ(seams::intern_cstr(first, 15), a);
  EXPECT_EQ(seams::intern_cstr(second, 15), a);
  const char* shorter = seams::intern_cstr(first, 9);
  EXPECT_STREQ(shorter, "lbAudioAx");
  EXPECT_NE(shorter, a);
  EXPECT_EQ(seams::intern_cstr(nullptr, 3), nullptr);
}

TEST(UnlockAll, OnUnlessTheValueStartsWithZero) {
  struct Case {
    const char* value;  // null: absent
    bool on;
  };
  for (Case c :
       {Case{nullptr, true}, Case{"", true}, Case{"0", false}, Case{"0x", false}, Case{"no", true}, Case{"1", true}}) {
    std::string v = c.value ? c.value : "";
    EXPECT_EQ(seams::unlock_all_rule(c.value ? &v : nullptr), c.on) << (c.value ? c.value : "(absent)");
  }
}

TEST(Lookahead, Flag) {
  EXPECT_FALSE(seams::lookahead_active());
  seams::set_lookahead(1);
  EXPECT_TRUE(seams::lookahead_active());
  seams::set_lookahead(0);
  EXPECT_FALSE(seams::lookahead_active());
}

TEST(RandTrace, LineAndFrames) {
  EXPECT_EQ(seams::rand_trace_line(12, 3, 1, 0xABC, {"quorl_a", "quorl_b"}), "12 3 s1 00000abc quorl_a < quorl_b\n");
  EXPECT_EQ(seams::rand_trace_line(0, 1, 2, 0, {}), "0 1 s2 00000000 \n");
  std::vector<std::string> symbols = {"quorl_os::symbols::capture",
                                      "quorl_link::seams::rand_trace",
                                      "quorl_runtime::random::draw",
                                      "quorl_modes::ext::call",
                                      "other::thing",
                                      "quorl_a",
                                      "quorl_b",
                                      "quorl_c"};
  EXPECT_EQ(seams::rand_trace_frames(symbols, 2), (std::vector<std::string>{"quorl_os::symbols::capture", "quorl_a"}));
  EXPECT_TRUE(seams::rand_trace_frames(symbols, 0).empty());
}

TEST(RandTrace, WritesALinePerDraw) {
  quorl::test::TempDir dir;
  std::string path = (dir.path / "draws.txt").string();
  ASSERT_TRUE(quorl_engine::host::open_rand_trace(path));
  setenv("QUORL_RAND_TRACE_DEPTH", "0", 1);
  seams::install_rand_trace();
  std::uint64_t before = seams::rand_draw_count();
  TKV_RandInit(5);
  TKV_Randi(10);
  TKV_Randf();
  TKV_Rand();
  rand_state.observer = nullptr;
  unsetenv("QUORL_RAND_TRACE_DEPTH");
  std::fflush(quorl_engine::host::rand_trace_file());
  EXPECT_EQ(seams::rand_draw_count(), before + 3);
  std::istringstream lines(quorl::test::read_file(path));
  std::string line;
  int count = 0;
  while (std::getline(lines, line)) {
    ++count;
    std::istringstream fields(line);
    std::string frame, draw, source, seed;
    fields >> frame >> draw >> source >> seed;
    EXPECT_EQ(draw, std::to_string(before + static_cast<std::uint64_t>(count)));
    EXPECT_EQ(source, "s1");
    EXPECT_EQ(seed.size(), 8u);
    EXPECT_EQ(line.back(), ' ');  // depth 0: no frames after the seed
  }
  EXPECT_EQ(count, 3);
}

}  // namespace
