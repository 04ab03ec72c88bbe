// The call-site rule of slots: the slot, else the body, else the
// missing-function rule in its lenient and strict states.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <type_traits>

#include "quorl_core/src/link/missing.hpp"
#include "quorl_core/src/link/slot.hpp"
#include "quorl_core/src/link/stub_log.hpp"
#include "quorl_core/src/link/switches.hpp"
#include "tests/support/panic_text.hpp"

namespace {

using quorl::link::Slot;
using quorl::link::StubSwitch;
using quorl::link::StubSwitchScope;
using quorl::test::panic_text;

std::int32_t twice(std::int32_t v) { return 2 * v; }
std::int32_t plus_one(std::int32_t v) { return v + 1; }

constinit Slot<std::int32_t(std::int32_t)> int_slot{"GObj_Create"};
constinit Slot<std::int32_t(std::int32_t)> with_body{"TKV_Body", nullptr, &plus_one};
constinit Slot<float(float)> float_slot{"lbVector_Len"};
constinit Slot<void*()> pointer_slot{"TKV_MemAlloc"};
constinit Slot<void(std::int32_t*)> void_slot{"OSWrite"};
constinit Slot<std::int32_t&()> ref_slot{"Fighter_Ref"};

struct Lenient {
  StubSwitchScope boot{StubSwitch::boot, true};
  StubSwitchScope render{StubSwitch::render, true};
};

TEST(LinkSlot, SetSlotWinsOverBodyAndMissingRule) {
  int_slot.fn = &twice;
  with_body.fn = &twice;
  EXPECT_EQ(int_slot(21), 42);
  EXPECT_EQ(with_body(21), 42);
  int_slot.fn = nullptr;
  with_body.fn = nullptr;
  EXPECT_EQ(with_body(21), 22);
}

TEST(LinkSlot, SlotBoundAtLoadCallsItsFunction) {
  Slot<std::int32_t(std::int32_t)> bound{"GXGetTevStage", &twice};
  EXPECT_EQ(bound(4), 8);
  bound.fn = nullptr;
  EXPECT_EQ(quorl::test::panic_text([&] { bound(4); }), "TODO: GXGetTevStage is not ported");
}

TEST(LinkSlot, EmptySlotStopsWithItsTextOutsideTheRenderPass) {
  EXPECT_EQ(panic_text([] { int_slot(1); }), "TODO: GObj_Create is not ported");
  // Either switch alone is not enough.
  for (StubSwitch only : {StubSwitch::boot, StubSwitch::render}) {
    StubSwitchScope one(only, true);
    EXPECT_EQ(panic_text([] { int_slot(1); }), "TODO: GObj_Create is not ported");
  }
}

TEST(LinkSlot, EmptySlotAnswersZeroWhileBothSwitchesAreOn) {
  Lenient lenient;
  std::int32_t out = 7;
  EXPECT_EQ(panic_text([&] {
              EXPECT_EQ(int_slot(5), 0);
              EXPECT_EQ(float_slot(2.0f), 0.0f);
              EXPECT_EQ(pointer_slot(), nullptr);
              void_slot(&out);
            }),
            "");
  EXPECT_EQ(out, 7);  // output parameters are left as they were
}

TEST(LinkSlot, ReferenceResultStopsEvenWhenLenient) {
  Lenient lenient;
  EXPECT_EQ(panic_text([] { ref_slot(); }), "TODO: Fighter_Ref is not ported");
}

TEST(LinkSlot, SwitchScopesRestoreThePreviousValue) {
  EXPECT_FALSE(quorl::link::lenient());
  {
    Lenient lenient;
    EXPECT_TRUE(quorl::link::lenient());
    {
      StubSwitchScope off(StubSwitch::render, false);
      EXPECT_FALSE(quorl::link::lenient());
    }
    EXPECT_TRUE(quorl::link::lenient());
  }
  EXPECT_FALSE(quorl::link::stub_switch(StubSwitch::boot));
  EXPECT_FALSE(quorl::link::stub_switch(StubSwitch::render));
}

struct FormCase {
  quorl::link::Missing missing;
  const char* name;
  const char* text;
  bool tolerated;
};

TEST(LinkSlot, MissingTextsAndWhichFormsAreTolerated) {
  namespace l = quorl::link;
  const FormCase cases[] = {
      {{}, "GObj_Create", "TODO: GObj_Create is not ported", true},
      {l::not_ported_short(), "ftCo_Foo", "TODO: ftCo_Foo not ported", true},
      {l::not_ported_ext("gmvs"), "ftCo_Foo", "TODO: ftCo_Foo is not ported (gmvs ext)", true},
      {l::todo_stub(), "GObj_SetupGXLink_ftDrawCommon_80080E18", "TODO stub: GObj_SetupGXLink_ftDrawCommon_80080E18",
       true},
      {l::todo_tagged("group5 it"), "it_8028B618..it_8028B850", "TODO(group5 it) it_8028B618..it_8028B850", false},
      {l::todo_tagged_colon("syspelquin"), "TKV_AObjStopAnim", "TODO(syspelquin): TKV_AObjStopAnim is not ported",
       false},
      {l::binding(), "lbAudioAx_Foo", "TODO binding: lbAudioAx_Foo", false},
      {l::install_hook(), "ftCo_Bar", "ftCo_Bar is not ported; install its hook (quorl_fighter::hooks)", false},
      {l::port("pc/platform qel"), "Qel_Enabled", "not yet implemented: TODO(port) Qel_Enabled (pc/platform qel)",
       false},
      {l::installed_by_link(), "gm_801688AC", "not yet implemented: gm_801688AC: installed by quorl_link", false},
      {l::cross_tu(), "TKV_RObjAnimAll", "TODO cross-TU: TKV_RObjAnimAll", false},
  };
  Lenient lenient;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(l::missing_text(c.missing, c.name), c.text);
    Slot<std::int32_t()> slot{c.name, c.missing};
    EXPECT_EQ(panic_text([&] { EXPECT_EQ(slot(), 0); }), c.tolerated ? "" : c.text);
  }
}

TEST(LinkSlot, PlaceholderStops) {
  EXPECT_EQ(panic_text([] { quorl::link::stop_port("Qel_Enabled", "?"); }),
            "not yet implemented: TODO(port) Qel_Enabled (?)");
  EXPECT_EQ(panic_text([] { quorl::link::stop_installed_by_link("memzero"); }),
            "not yet implemented: memzero: installed by quorl_link");
}

TEST(LinkSlot, StubLogSwitchAndOncePerText) {
  EXPECT_FALSE(quorl::link::read_log_stubs(std::nullopt));
  EXPECT_FALSE(quorl::link::read_log_stubs("0"));
  EXPECT_TRUE(quorl::link::read_log_stubs("1"));
  EXPECT_TRUE(quorl::link::read_log_stubs(""));
  EXPECT_TRUE(quorl::link::read_log_stubs("00"));
  quorl::link::StubLog log;
  EXPECT_TRUE(log.first_time("TODO: A is not ported"));
  EXPECT_FALSE(log.first_time("TODO: A is not ported"));
  EXPECT_TRUE(log.first_time("TODO: A is not porte"));
  EXPECT_EQ(quorl::link::stub_log_line("TODO: A is not ported"), "render-stub: TODO: A is not ported\n");
}

// The process-wide log reads its switch once, so these run in a fresh child.
void call_missing_twice_and_exit(const char* log_stubs) {
  if (log_stubs) {
    setenv("QUORL_LOG_STUBS", log_stubs, 1);
  } else {
    unsetenv("QUORL_LOG_STUBS");
  }
  Lenient lenient;
  int sum = int_slot(1) + int_slot(2);
  std::exit(sum == 0 ? 0 : 1);
}

TEST(LinkSlotDeathTest, LenientCallLogsItsTextOnce) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(call_missing_twice_and_exit("1"), testing::ExitedWithCode(0),
              "^render-stub: TODO: GObj_Create is not ported\n$");
}

TEST(LinkSlotDeathTest, LenientCallLogsNothingWithoutStubLogging) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(call_missing_twice_and_exit("0"), testing::ExitedWithCode(0), "^$");
  EXPECT_EXIT(call_missing_twice_and_exit(nullptr), testing::ExitedWithCode(0), "^$");
}

// A subsystem not built yet: answered with zero whatever the switches, and
// noted once per subsystem (not per slot).
QUORL_IMPORT_SLOT(item_ready, bool(), quorl::link::not_built("item module"));
QUORL_IMPORT_SLOT(item_count, std::int32_t(std::int32_t), quorl::link::not_built("item module"));
QUORL_IMPORT_SLOT(particle_ready, void(), quorl::link::not_built("particle module"));

void call_not_built_and_exit() {
  bool answered = !item_ready() && item_count(3) == 0 && !item_ready();
  particle_ready();
  std::exit(answered ? 0 : 1);
}

TEST(LinkSlotDeathTest, NotBuiltSubsystemsAreNotedOnceAndAnswerZero) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(call_not_built_and_exit(), testing::ExitedWithCode(0),
              "^engine: item module not built yet\nengine: particle module not built yet\n$");
  EXPECT_EQ(quorl::link::missing_text(quorl::link::not_built("item module"), "item_ready"),
            "engine: item module not built yet");
}

TEST(LinkSlot, AFilledNotBuiltSlotCallsItsFunction) {
  item_count.fn = &twice;
  EXPECT_EQ(item_count(4), 8);
  item_count.fn = nullptr;
}

// An import of a value is a cell.
struct Ops {
  int tag;
};
QUORL_IMPORT_SLOT(published_ops, const Ops*);

TEST(LinkSlot, AValueImportIsAnAtomicCell) {
  static_assert(std::is_same_v<decltype(published_ops), quorl::link::Cell<const Ops*>>);
  EXPECT_STREQ(published_ops.name, "published_ops");
  EXPECT_EQ(published_ops.get(), nullptr);
  static const Ops ops{7};
  published_ops.set(&ops);
  EXPECT_EQ(published_ops.get()->tag, 7);
  published_ops.set(nullptr);
}

}  // namespace
