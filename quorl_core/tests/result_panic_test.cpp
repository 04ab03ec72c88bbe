#include <gtest/gtest.h>

#include <string>

#include "quorl_core/src/panic.hpp"
#include "quorl_core/src/result.hpp"

namespace {

quorl::Result<int> half(int n) {
  if (n % 2) return quorl::err("odd: " + std::to_string(n));
  return n / 2;
}

TEST(Result, ValueOrError) {
  auto a = half(8);
  ASSERT_TRUE(a);
  EXPECT_EQ(*a, 4);
  auto b = half(3);
  ASSERT_FALSE(b);
  EXPECT_EQ(b.error(), "odd: 3");
  quorl::Result<void> ok;
  EXPECT_TRUE(ok);
  quorl::Result<void> bad = quorl::err("nope");
  EXPECT_EQ(bad.error(), "nope");
}

struct HookRestore {
  ~HookRestore() { quorl::set_panic_hook(nullptr); }
};

TEST(Panic, HooksSeeMessageAndCallerLocation) {
  HookRestore restore;
  std::string seen;
  unsigned line = 0;
  quorl::PanicHook previous = quorl::take_panic_hook();
  bool hook_called = false;
  quorl::set_panic_hook([&](const quorl::PanicInfo& info) {
    hook_called = true;
    seen = info.message ? *info.message : "(none)";
    line = info.location.line;
  });
  unsigned expected_line = __LINE__ + 2;
  try {
    quorl::panicf("bad value {:#x}", 255);
  } catch (const quorl::Panic& p) {
    EXPECT_STREQ(p.what(), "bad value 0xff");
  }
  EXPECT_TRUE(hook_called);
  EXPECT_EQ(seen, "bad value 0xff");
  EXPECT_EQ(line, expected_line);
  EXPECT_TRUE(static_cast<bool>(previous));  // the default hook when none was installed
}

TEST(Panic, DefaultHookNamesTheThread) {
  HookRestore restore;
  testing::internal::CaptureStderr();
  try {
    quorl::panic("boom");
  } catch (const quorl::Panic&) {
  }
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("panicked at "), std::string::npos) << err;
  EXPECT_NE(err.find("result_panic_test.cpp:"), std::string::npos) << err;
  EXPECT_NE(err.find(":\nboom\n"), std::string::npos) << err;
}

TEST(PanicDeathTest, FatalAbortsWithItsMessage) {
  EXPECT_DEATH(quorl::fatal("system heap counter"), "quorl: fatal: system heap counter");
}

TEST(PanicDeathTest, ForeignExceptionEscapingAThreadReachesTheHook) {
  EXPECT_DEATH(
      {
        quorl::install_terminate_handler();
        std::thread([] { throw 42; }).join();
      },
      "panicked at <unknown>:0:0:\nBox<dyn Any>");
}

}  // namespace
