#include "quorl_engine/src/host/flags.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "quorl_engine/src/host/switches.hpp"
#include "tests/support/switch_cases.hpp"

namespace {

namespace host = quorl_engine::host;

using quorl::test::set_env;

TEST(EngineFlags, FlagRule) {
  struct Case {
    const char* value;
    bool on;
  } cases[] = {{" On ", true},   {"OFF", false},   {"00", true}, {"", false},   {"   ", false},
               {nullptr, false}, {"False", false}, {"0", false}, {"yes", true}, {"\xff", false}};
  for (const Case& c : cases) {
    set_env("QUORL_TEST_ENGINE_FLAG", c.value);
    EXPECT_EQ(host::env_flag("QUORL_TEST_ENGINE_FLAG"), c.on) << (c.value ? c.value : "(unset)");
  }
  unsetenv("QUORL_TEST_ENGINE_FLAG");
}

TEST(EngineSwitches, ValueForms) {
  struct Case {
    const char* value;
    bool begins_with_1;
    bool sparse;
  } cases[] = {{"1", true, true},      {"10", true, true},    {"01", false, true}, {"", false, true},
               {nullptr, false, true}, {"off", false, false}, {"OFF", false, true}};
  for (const Case& c : cases) {
    auto v = c.value ? std::optional<std::string_view>(c.value) : std::nullopt;
    EXPECT_EQ(host::read_begins_with_1(v), c.begins_with_1) << (c.value ? c.value : "(unset)");
    EXPECT_EQ(host::read_asset_sparse(v), c.sparse) << (c.value ? c.value : "(unset)");
  }
}

// Each getter reads its variable once per process: each case runs in a fresh
// child that has not read it yet.
TEST(EngineSwitches, GettersReadTheirVariables) {
  const quorl::test::SwitchCase cases[] = {
      {"QUORL_RECLAIM_POISON", " On ", &host::reclaim_poison, true},
      {"QUORL_RECLAIM_LEAK", "off", &host::reclaim_leak, false},
      {"QUORL_RECLAIM_SORTED", "2", &host::reclaim_sorted, true},
      {"QUORL_CARD_DIAG", "1x", &host::card_diag, true},
      {"QUORL_CARD_DIAG", "\x31\xff", &host::card_diag, false},  // not valid text
      {"QUORL_ASSET_LOG", "", &host::asset_log, true},
      {"QUORL_ASSET_DIGEST", nullptr, &host::asset_digest, false},
      {"QUORL_ASSET_SPARSE", "OFF", &host::asset_sparse, true},
      {"QUORL_ASSET_SPARSE", "off", &host::asset_sparse, false},
      {"QUORL_DECODE_PROF", "", &host::decode_prof, true},
      {"QUORL_CSS_TRACE", "0", &host::css_trace, false},
      {"QUORL_FAULT_WATCH", "", &host::fault_watch, true},
      {"QUORL_FAULT_WATCH", nullptr, &host::fault_watch, false},
  };
  quorl::test::expect_read_once(cases);
}

TEST(EngineSwitches, SkipMemcardIsReadOnEveryCall) {
  set_env("QUORL_SKIP_MEMCARD", "10");
  EXPECT_TRUE(host::skip_memcard_switch());
  set_env("QUORL_SKIP_MEMCARD", "01");
  EXPECT_FALSE(host::skip_memcard_switch());
  unsetenv("QUORL_SKIP_MEMCARD");
}

TEST(EngineSwitches, PresenceIsReadOncePerName) {
  set_env("QUORL_TEST_PRESENT_A", "");
  unsetenv("QUORL_TEST_PRESENT_B");
  EXPECT_TRUE(host::present_once("QUORL_TEST_PRESENT_A"));
  EXPECT_FALSE(host::present_once("QUORL_TEST_PRESENT_B"));
  unsetenv("QUORL_TEST_PRESENT_A");
  set_env("QUORL_TEST_PRESENT_B", "1");
  EXPECT_TRUE(host::present_once("QUORL_TEST_PRESENT_A"));
  EXPECT_FALSE(host::present_once("QUORL_TEST_PRESENT_B"));
  unsetenv("QUORL_TEST_PRESENT_B");
}

// These follow their variable from call to call.
TEST(EngineSwitches, PerCallGettersReadTheirVariables) {
  const quorl::test::SwitchCase cases[] = {
      {"QUORL_ENGINE_LOG", "", &quorl_engine::host::engine_log, true},
      {"QUORL_ENGINE_HEADLESS", "0", &quorl_engine::host::engine_headless, true},
      {"QUORL_ENGINE_NO_WIDE", nullptr, &quorl_engine::host::engine_no_wide, false},
      {"QUORL_NO_RECLAIM", "", &quorl_engine::host::no_reclaim, true},
      {"QUORL_CRASH_TRACE", "1", &quorl_engine::host::crash_trace, true},
      {"QUORL_PS_TRACE", nullptr, &quorl_engine::host::ps_trace, false},
      {"QUORL_ARENA_LIVE", "", &quorl_engine::host::arena_live, true},
      {"QUORL_SNAP_DBG", "", &quorl_engine::host::snap_dbg, true},
      {"QUORL_SNAP_STATIC_SCAN", "", &quorl_engine::host::snap_static_scan, true},
      {"QUORL_SNAP_NOINC", nullptr, &quorl_engine::host::snap_noinc, false},
      {"QUORL_SNAP_CHECK_POKE", "", &quorl_engine::host::snap_check_poke, true},
      {"QUORL_HASH_VERIFY", "", &quorl_engine::host::hash_verify, true},
      {"QUORL_SNAP_STATS", "", &quorl_engine::host::snap_stats, true},
      {"QUORL_SNAP_BGCOPY", "0", &quorl_engine::host::snap_bgcopy_off, true},
      {"QUORL_SNAP_BGCOPY", "00", &quorl_engine::host::snap_bgcopy_off, false},
  };
  quorl::test::expect_read_every_call(cases);
}

TEST(EngineSwitches, PerCallValueForms) {
  set_env("QUORL_TEST_SEED", "+7");
  set_env("QUORL_ENGINE_PRE_DRAWS", "x");
  EXPECT_EQ(quorl_engine::host::test_seed(), 7u);
  EXPECT_EQ(quorl_engine::host::pre_draws(), std::nullopt);
  set_env("QUORL_TAG_PARTNER", "\xff");  // not valid text: absent
  set_env("QUORL_RAND_TRACE", "\xff");   // raw: as it is
  set_env("QUORL_SNAP_CHECK", "3");
  EXPECT_EQ(quorl_engine::host::tag_partner(), std::nullopt);
  EXPECT_EQ(quorl_engine::host::rand_trace(), "\xff");
  EXPECT_EQ(quorl_engine::host::snap_check(), "3");
  for (const char* name :
       {"QUORL_TEST_SEED", "QUORL_ENGINE_PRE_DRAWS", "QUORL_TAG_PARTNER", "QUORL_RAND_TRACE", "QUORL_SNAP_CHECK"}) {
    unsetenv(name);
  }
  EXPECT_EQ(quorl_engine::host::test_seed(), std::nullopt);
  EXPECT_EQ(quorl_engine::host::rand_trace(), std::nullopt);
  EXPECT_EQ(quorl_engine::host::snap_check(), std::nullopt);
}

TEST(EngineSwitches, TickSpikeIsReadOnce) {
  EXPECT_CHILD_PASSES([] {
    set_env("QUORL_TICK_SPIKE", "+2.5");
    EXPECT_EQ(quorl_engine::host::tick_spike_ms(), 2.5);
    set_env("QUORL_TICK_SPIKE", "9");
    EXPECT_EQ(quorl_engine::host::tick_spike_ms(), 2.5);
  });
}

TEST(EngineSwitches, ClockOriginIsTheFirstUse) {
  const std::uint64_t first = host::clock_origin_ns();
  EXPECT_EQ(host::clock_origin_ns(), first);
}

}  // namespace
