#include "quorl_os/src/guarded.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace {

using quorl_os::Guarded;

TEST(Guarded, WithRunsUnderTheLockAndAnswersTheResult) {
  Guarded<std::vector<int>> g;
  g.with([](std::vector<int>& v) { v.push_back(1); });
  EXPECT_EQ(g.with([](const std::vector<int>& v) { return v.size(); }), 1u);
  const Guarded<std::vector<int>>& read_only = g;
  EXPECT_EQ(read_only.with([](const std::vector<int>& v) { return v[0]; }), 1);
  // A reference result refers into the payload.
  int& first = g.with([](std::vector<int>& v) -> int& { return v[0]; });
  first = 5;
  EXPECT_EQ(g.lock()->front(), 5);
}

TEST(Guarded, InPlaceConstruction) {
  Guarded<std::string> g(std::in_place, 3, 'x');
  EXPECT_EQ(*g.lock(), "xxx");
}

TEST(Guarded, TheAccessorHoldsTheLockUntilItGoes) {
  Guarded<int> g;
  std::atomic<bool> entered{false};
  std::thread other;
  {
    auto held = g.lock();
    *held = 1;
    other = std::thread([&] {
      g.with([](int& v) { v *= 10; });
      entered = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(entered.load());  // still waiting for the accessor
    *held = 2;
  }
  other.join();
  EXPECT_TRUE(entered.load());
  EXPECT_EQ(*g.lock(), 20);
}

TEST(Guarded, ConcurrentUpdatesAreNotLost) {
  Guarded<std::uint64_t> g;
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 10000; ++i) ++*g.lock();
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(*g.lock(), 80000u);
}

struct TagA;
struct TagB;

TEST(Guarded, ProcessFormIsOnePerTag) {
  auto& a = quorl_os::process_guarded<TagA, int>();
  auto& again = quorl_os::process_guarded<TagA, int>();
  auto& b = quorl_os::process_guarded<TagB, int>();
  EXPECT_EQ(&a, &again);
  EXPECT_NE(static_cast<void*>(&a), static_cast<void*>(&b));
  *a.lock() = 7;
  EXPECT_EQ(*again.lock(), 7);
  EXPECT_EQ(*b.lock(), 0);
}

}  // namespace
