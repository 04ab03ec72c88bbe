#pragma once
// Runs a test body in a forked child, for process-wide settings that are
// one-way or would disturb the other tests.
#include <functional>

#include "tests/support/run_process.hpp"

namespace quorl::test {

// Forks, runs `body` in the child and waits for it. The child's checks are
// ordinary gtest expectations (their messages go to standard output as
// usual); its exit code is 1 when any of them failed, else 0. Its standard
// error is captured in `err`; `out` stays empty. No core file is written when
// the body dies of a signal.
Outcome run_in_child(const std::function<void()>& body);

}  // namespace quorl::test

// Runs the body in a child and expects it to end normally with all its checks
// passed.
#define EXPECT_CHILD_PASSES(...)                                                \
  do {                                                                          \
    ::quorl::test::Outcome outcome_ = ::quorl::test::run_in_child(__VA_ARGS__); \
    EXPECT_EQ(outcome_.signal, 0) << outcome_.err;                              \
    EXPECT_EQ(outcome_.exit_code, 0) << outcome_.err;                           \
  } while (0)
