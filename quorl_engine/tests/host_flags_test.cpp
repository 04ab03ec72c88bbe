#include "quorl_engine/src/host/flags.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "quorl_engine/src/host/switches.hpp"
#include "tests/support/child.hpp"

namespace {

namespace host = quorl_engine::host;

void set(const char* name, const char* value) {
  if (value != nullptr) {
    setenv(name, value, 1);
  } else {
    unsetenv(name);
  }
}

TEST(EngineFlags, FlagRule) {
  struct Case {
    const char* value;
    bool on;
  } cases[] = {{" On ", true}, {"OFF", false},     {"00", true},       {"", false},   {"   ", false},
               {nullptr, false}, {"False", false}, {"0", false},       {"yes", true}, {"\xff", false}};
  for (const Case& c : cases) {
    set("QUORL_TEST_ENGINE_FLAG", c.value);
    EXPECT_EQ(host::env_flag("QUORL_TEST_ENGINE_FLAG"), c.on) << (c.value ? c.value : "(unset)");
  }
  unsetenv("QUORL_TEST_ENGINE_FLAG");
}

TEST(EngineSwitches, ValueForms) {
  struct Case {
    const char* value;
    bool begins_with_1;
    bool sparse;
  } cases[] = {{"1", true, true},      {"10", true, true},  {"01", false, true}, {"", false, true},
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
  struct Case {
    const char* name;
    const char* value;
    bool (*get)();
    bool on;
  } cases[] = {
      {"QUORL_RECLAIM_POISON", " On ", &host::reclaim_poison, true},
      {"QUORL_RECLAIM_LEAK", "off", &host::reclaim_leak, false},
      {"QUORL_RECLAIM_SORTED", "2", &host::reclaim_sorted, true},
      {"QUORL_CARD_DIAG", "1x", &host::card_diag, true},
      {"QUORL_CARD_DIAG", "\x31\xff", &host::card_diag, false},  // not valid text
      {"QUORL_ASSET_LOG", "", &host::asset_log, true},
      {"QUORL_ASSET_DIGEST", nullptr, &host::asset_digest, false},
      {"QUORL_ASSET_SPARSE", "OFF", &host::asset_sparse, true},
      {"QUORL_ASSET_SPARSE", "off", &host::asset_sparse, false},
      {"QUORL_LOG_STUBS", "00", &host::log_stubs, true},
      {"QUORL_LOG_STUBS", "0", &host::log_stubs, false},
      {"QUORL_LOG_STUBS", "", &host::log_stubs, true},
      {"QUORL_DECODE_PROF", "", &host::decode_prof, true},
      {"QUORL_CSS_TRACE", "0", &host::css_trace, false},
      {"QUORL_FAULT_WATCH", "", &host::fault_watch, true},
      {"QUORL_FAULT_WATCH", nullptr, &host::fault_watch, false},
  };
  for (const Case& c : cases) {
    EXPECT_CHILD_PASSES([&] {
      set(c.name, c.value);
      EXPECT_EQ(c.get(), c.on) << c.name << "=" << (c.value ? c.value : "(unset)");
      set(c.name, c.on ? nullptr : "1");
      EXPECT_EQ(c.get(), c.on) << c.name << " is read once";
    });
  }
}

TEST(EngineSwitches, SkipMemcardIsReadOnEveryCall) {
  set("QUORL_SKIP_MEMCARD", "10");
  EXPECT_TRUE(host::skip_memcard_switch());
  set("QUORL_SKIP_MEMCARD", "01");
  EXPECT_FALSE(host::skip_memcard_switch());
  unsetenv("QUORL_SKIP_MEMCARD");
}

TEST(EngineSwitches, PresenceIsReadOncePerName) {
  set("QUORL_TEST_PRESENT_A", "");
  unsetenv("QUORL_TEST_PRESENT_B");
  EXPECT_TRUE(host::present_once("QUORL_TEST_PRESENT_A"));
  EXPECT_FALSE(host::present_once("QUORL_TEST_PRESENT_B"));
  unsetenv("QUORL_TEST_PRESENT_A");
  set("QUORL_TEST_PRESENT_B", "1");
  EXPECT_TRUE(host::present_once("QUORL_TEST_PRESENT_A"));
  EXPECT_FALSE(host::present_once("QUORL_TEST_PRESENT_B"));
  unsetenv("QUORL_TEST_PRESENT_B");
}

TEST(EngineSwitches, ClockOriginIsTheFirstUse) {
  const std::uint64_t first = host::clock_origin_ns();
  EXPECT_EQ(host::clock_origin_ns(), first);
}

}  // namespace
