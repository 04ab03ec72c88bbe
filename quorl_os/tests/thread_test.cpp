#include "quorl_os/src/thread.hpp"

#include <gtest/gtest.h>
#include <pthread.h>

#include <algorithm>

#include "quorl_os/src/stack.hpp"

namespace {

namespace th = quorl_os::thread;

TEST(Thread, RegistryKeepsTheWholeName) {
  std::string long_name = "snapshot-base-copy-worker";
  std::string seen, kernel;
  int tid = 0;
  bool listed = false;
  auto t = th::spawn(long_name, [&] {
    seen = th::current_name();
    tid = th::current_tid();
    char buf[32] = {};
    pthread_getname_np(pthread_self(), buf, sizeof buf);
    kernel = buf;
    auto all = th::registered();
    listed =
        std::any_of(all.begin(), all.end(), [&](const th::Info& i) { return i.tid == tid && i.name == long_name; });
  });
  t.join();
  EXPECT_EQ(seen, long_name);
  EXPECT_EQ(kernel, long_name.substr(0, 15));
  EXPECT_TRUE(listed);
  auto after = th::registered();
  EXPECT_TRUE(std::none_of(after.begin(), after.end(), [&](const th::Info& i) { return i.tid == tid; }));
}

TEST(Thread, StackLimitsCoverTheStack) {
  th::StackLimits limits;
  std::uintptr_t local = 0;
  auto t = th::spawn("limits", [&] {
    limits = th::stack_limits();
    int x = 0;  // lives on this thread's stack
    local = reinterpret_cast<std::uintptr_t>(&x);
  });
  t.join();
  ASSERT_NE(limits.high, 0u);
  EXPECT_GE(local, limits.low);
  EXPECT_LT(local, limits.high);
}

__attribute__((noinline)) std::size_t inner(std::uintptr_t* out, std::size_t max) {
  std::size_t n = quorl_os::stack::capture(out, max);
  asm volatile("" ::: "memory");  // keep the call from becoming a tail call
  return n;
}

__attribute__((noinline)) std::size_t outer(std::uintptr_t* out, std::size_t max) {
  std::size_t n = inner(out, max);
  asm volatile("" ::: "memory");
  return n;
}

TEST(Stack, CaptureWalksTheCallers) {
  th::register_main();
  std::uintptr_t frames[16] = {};
  std::size_t n = outer(frames, 16);
  ASSERT_GE(n, 3u);
  // frames[0] returns into inner, frames[1] into outer: both lie inside them.
  auto in = [](std::uintptr_t a, auto* fn) {
    auto f = reinterpret_cast<std::uintptr_t>(fn);
    return a > f && a < f + 256;
  };
  EXPECT_TRUE(in(frames[0], &inner));
  EXPECT_TRUE(in(frames[1], &outer));
  std::uintptr_t two[2];
  EXPECT_EQ(quorl_os::stack::capture(two, 2), 2u);
}

}  // namespace
