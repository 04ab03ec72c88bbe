// The forwarder variants side by side: what answers a call under each
// arrangement of override slot, hook, resolvers, oracle and switches.
#include <gtest/gtest.h>

#include <bit>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "quorl_link_abi/src/oracle.hpp"
#include "quorl_modes/gen/mode_forwarders.hpp"
#include "quorl_modes/tests/forwarder_env.hpp"
#include "tests/support/child.hpp"

namespace {

using quorl_link_abi::Resolver;
using namespace quorl_modes_test;

struct Arrangement {
  bool own = false;
  bool hook = false;
  bool primary = false;
  bool fallback = false;
  bool oracle = false;
  bool lenient = false;
};

struct VariantCase {
  const char* what;
  std::function<void()> call;
  std::function<void(bool)> set_own;  // null: the member has no own slot
  Arrangement given;
  const char* answered_by;  // "own", "oracle", a resolver's name, "zero" or the stop text
};

bool own_called = false;

// One member of each variant; the override slot records that it ran.
const std::vector<VariantCase>& cases() {
  static const std::vector<VariantCase> c = [] {
    auto own_gobj_create = [](bool on) {
      ext_hook::own_slot::GObj_Create_override.fn = on ? +[](std::uint16_t, std::uint8_t, std::uint8_t) -> GObj* {
        own_called = true;
        return nullptr;
      }
      : nullptr;
    };
    auto own_randf = [](bool on) {
      ext_hook::hook_first::TKV_Randf_override.fn = on ? +[] {
        own_called = true;
        return 0.5f;
      }
                                                        : nullptr;
    };
    auto f = [] { ext_hook::own_slot::GObj_Create(1, 2, 3); };
    auto fo = [] { ext_hook::oracle_first::GObj_Create(1, 2, 3); };
    auto fp = [] { ext_hook::by_name::gm_SetNextGameModeStateId(4); };
    auto fs = [] { ext_hook::hook_first::TKV_Randf(); };
    auto fls = [] { ext_hook::lenient::GObj_Create(1, 2, 3); };
    const char* gone = "TODO: GObj_Create is not ported";
    const char* ext = "TODO ext: GObj_Create is in a TU that is not ported yet";
    return std::vector<VariantCase>{
        {"F own slot", f, own_gobj_create, {.own = true}, "own"},
        {"F own slot before resolvers", f, own_gobj_create, {.own = true, .primary = true, .fallback = true}, "own"},
        {"F fallback, never the primary", f, own_gobj_create, {.primary = true, .fallback = true}, "fallback"},
        {"F missing resolver", f, own_gobj_create, {.primary = true}, gone},
        {"FO oracle first", fo, nullptr, {.oracle = true}, "oracle"},
        {"FO fallback", fo, nullptr, {.primary = true, .fallback = true}, "fallback"},
        {"FO missing resolver", fo, nullptr, {}, gone},
        {"FP primary first", fp, nullptr, {.primary = true, .fallback = true}, "primary"},
        {"FP fallback", fp, nullptr, {.fallback = true}, "fallback"},
        {"FP missing resolver", fp, nullptr, {}, "TODO: gm_SetNextGameModeStateId is not ported"},
        {"FS hook before own slot", fs, own_randf, {.own = true, .hook = true, .fallback = true}, "mode_hook"},
        {"FS own slot", fs, own_randf, {.own = true, .fallback = true}, "own"},
        {"FS fallback", fs, own_randf, {.primary = true, .fallback = true}, "fallback"},
        {"FS missing resolver", fs, own_randf, {.primary = true}, "TODO: TKV_Randf is not ported"},
        {"FLS hook", fls, nullptr, {.hook = true, .fallback = true}, "mode_hook"},
        {"FLS fallback", fls, nullptr, {.primary = true, .fallback = true}, "fallback"},
        {"FLS lenient", fls, nullptr, {.primary = true, .lenient = true}, "zero"},
        {"FLS outside the lenient window", fls, nullptr, {}, ext},
    };
  }();
  return c;
}

TEST_F(Forwarders, EachVariantAnswersFromItsPlaceInTheOrder) {
  for (const VariantCase& c : cases()) {
    SCOPED_TRACE(c.what);
    reset();
    own_called = false;
    answer = 0;
    if (c.set_own) c.set_own(c.given.own);
    if (c.given.hook) quorl_link_abi::set_resolver(Resolver::mode_hook, resolver<2>);
    if (c.given.primary) quorl_link_abi::set_resolver(Resolver::primary, resolver<0>);
    if (c.given.fallback) quorl_link_abi::set_resolver(Resolver::fallback, resolver<1>);
    if (c.given.oracle) quorl_link_abi::oracle::install({});
    std::optional<quorl::link::StubSwitchScope> boot, render;
    if (c.given.lenient) {
      boot.emplace(quorl::link::StubSwitch::boot, true);
      render.emplace(quorl::link::StubSwitch::render, true);
    }
    std::string stopped = stop_text(c.call);
    std::optional<quorl_link_abi::OracleState> offered = quorl_link_abi::oracle::remove();
    if (c.set_own) c.set_own(false);

    std::string seen = stopped != "no stop" ? stopped
                       : own_called         ? "own"
                       : offered            ? (offered->call_count == 1 ? "oracle" : "oracle?")
                       : calls().empty()    ? "zero"
                                            : calls()[0].via;
    EXPECT_EQ(seen, c.answered_by);
    EXPECT_LE(calls().size(), 1u);
  }
}

TEST_F(Forwarders, LenientForwarderAnswersNullAndZero) {
  quorl::link::StubSwitchScope boot(quorl::link::StubSwitch::boot, true);
  quorl::link::StubSwitchScope render(quorl::link::StubSwitch::render, true);
  EXPECT_EQ(ext_hook::lenient::Script_BossHookEnabled(), 0);
  EXPECT_EQ(ext_hook::lenient::TKV_GObj_SetupProc(nullptr, nullptr, 0), nullptr);
  ext_hook::lenient::TKV_JObjReqAnimAll(nullptr, 1.0f);
  EXPECT_TRUE(calls().empty());
  // One switch alone is not the window.
  quorl::link::set_stub_switch(quorl::link::StubSwitch::render, false);
  EXPECT_EQ(stop_text([] { ext_hook::lenient::OSReport("x"); }),
            "TODO ext: OSReport is in a TU that is not ported yet");
}

TEST_F(Forwarders, LenientForwarderLogsEachTextOnce) {
  EXPECT_CHILD_PASSES([] {
    setenv("QUORL_LOG_STUBS", "1", 1);
    quorl::link::set_stub_switch(quorl::link::StubSwitch::boot, true);
    quorl::link::set_stub_switch(quorl::link::StubSwitch::render, true);
    ::testing::internal::CaptureStderr();
    ext_hook::lenient::TKV_JObjAnimAll(nullptr);
    ext_hook::lenient::TKV_JObjAnimAll(nullptr);
    ext_hook::lenient::OSReport("x");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              quorl::link::stub_log_line("TODO ext: TKV_JObjAnimAll is in a TU that is not ported yet") +
                  quorl::link::stub_log_line("TODO ext: OSReport is in a TU that is not ported yet"));
  });
}

TEST_F(Forwarders, HookFirstForwarderPassesWordsAndConvertsTheAnswer) {
  quorl_link_abi::set_resolver(Resolver::mode_hook, resolver<2>);
  answer = std::bit_cast<std::uint32_t>(0.25f);
  EXPECT_EQ(ext_hook::hook_first::TKV_Randf(), 0.25f);
  answer = 0xFFFFFFFFFFFFFFFEu;
  EXPECT_EQ(ext_hook::hook_first::TKV_Randi(-7), -2);
  ASSERT_EQ(calls().size(), 2u);
  EXPECT_EQ(calls()[1].name, "TKV_Randi");
  EXPECT_EQ(calls()[1].words, std::vector<std::uint64_t>{0xFFFFFFFFFFFFFFF9u});
  // The oracle copy passes the bound zero-extended.
  quorl_link_abi::set_resolver(Resolver::fallback, resolver<1>);
  ext_hook::oracle_first::TKV_Randi(0xFFFFFFF9u);
  EXPECT_EQ(calls()[2].words, std::vector<std::uint64_t>{0xFFFFFFF9u});
}

TEST_F(Forwarders, AssertionForwardersNeverReturn) {
  EXPECT_EQ(stop_text([] { ext_hook::asserts::assert_0("jobj.h", 411, "jobj"); }), "TODO: __assert is not ported");
  quorl_link_abi::set_resolver(Resolver::primary, resolver<0>);
  quorl_link_abi::set_resolver(Resolver::fallback, resolver<1>);
  EXPECT_EQ(stop_text([] { ext_hook::asserts::assert_1("jobj.h", 411, "jobj"); }), "__assert returned");
  ASSERT_EQ(calls().size(), 1u);
  EXPECT_EQ(calls()[0].via, "fallback");
  EXPECT_EQ(calls()[0].name, "__assert");
  EXPECT_EQ(calls()[0].words[1], 411u);
  // The copy without an own slot asks the primary and stops with the bare name.
  EXPECT_EQ(stop_text([] { ext_hook::asserts::assert_primary("a.c", 1, "x"); }), "__assert");
  EXPECT_EQ(calls()[1].via, "primary");
  quorl_link_abi::set_resolver(Resolver::primary, nullptr);
  quorl_link_abi::set_resolver(Resolver::fallback, nullptr);
  EXPECT_EQ(stop_text([] { ext_hook::asserts::assert_primary("a.c", 1, "x"); }), "TODO: __assert is not ported");
  // An own slot that comes back ends the process.
  EXPECT_DEATH(
      {
        ext_hook::asserts::assert_2_override.fn = [](const char*, std::uint32_t, const char*) {};
        ext_hook::asserts::assert_2("a.c", 1, "x");
      },
      "");
}

}  // namespace
