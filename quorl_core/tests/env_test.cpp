#include "quorl_core/src/env.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

constexpr const char* kVar = "QUORL_CORE_TEST_SWITCH";

struct EnvGuard {
  explicit EnvGuard(const char* value) {
    if (value) {
      setenv(kVar, value, 1);
    } else {
      unsetenv(kVar);
    }
  }
  ~EnvGuard() { unsetenv(kVar); }
};

TEST(Env, FlagRule) {
  struct Case {
    const char* value;
    bool on;
  } cases[] = {{nullptr, false}, {"", false},   {"0", false}, {" OFF ", false}, {"False", false},
               {"1", true},      {"yes", true}, {"00", true}, {"offish", true}};
  for (const auto& c : cases) {
    EnvGuard g(c.value);
    EXPECT_EQ(quorl::env::flag(kVar), c.on) << (c.value ? c.value : "(unset)");
  }
}

TEST(Env, PresenceCountsTheEmptyValue) {
  {
    EnvGuard g("");
    EXPECT_TRUE(quorl::env::present(kVar));
    EXPECT_EQ(quorl::env::non_empty(kVar), std::nullopt);
  }
  EXPECT_FALSE(quorl::env::present(kVar));
}

TEST(Env, ExactAndPrefixForms) {
  {
    EnvGuard g("1");
    EXPECT_TRUE(quorl::env::is_exactly(kVar, "1"));
    EXPECT_TRUE(quorl::env::starts_with_1(kVar));
  }
  {
    EnvGuard g("10");
    EXPECT_FALSE(quorl::env::is_exactly(kVar, "1"));
    EXPECT_TRUE(quorl::env::starts_with_1(kVar));
  }
  {
    EnvGuard g("\xFF");  // not valid UTF-8: texts and numbers count it as unset
    EXPECT_TRUE(quorl::env::present(kVar));
    EXPECT_EQ(quorl::env::text(kVar), std::nullopt);
    EXPECT_EQ(quorl::env::raw(kVar), "\xFF");
  }
}

TEST(Env, NumbersAreReadStrictly) {
  {
    EnvGuard g("+8192");
    EXPECT_EQ(quorl::env::u64(kVar), 8192u);
  }
  {
    EnvGuard g("-5");
    EXPECT_EQ(quorl::env::u64(kVar), std::nullopt);
    EXPECT_EQ(quorl::env::i32(kVar), -5);
  }
}

int reads = 0;
int read_once() { return ++reads; }

TEST(Env, SwitchReadsOnceAcrossThreads) {
  static quorl::env::Switch<int> sw(read_once);
  std::vector<std::thread> threads;
  std::atomic<int> sum{0};
  for (int i = 0; i < 8; ++i) threads.emplace_back([&] { sum += sw.get(); });
  for (auto& t : threads) t.join();
  EXPECT_EQ(reads, 1);
  EXPECT_EQ(sum.load(), 8);
}

}  // namespace
