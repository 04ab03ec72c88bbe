#include "quorl_os/src/symbols.hpp"

#include <gtest/gtest.h>

namespace {

using quorl_os::symbols::Frame;

__attribute__((noinline)) std::vector<Frame> inner_capture(std::size_t skip) {
  auto frames = quorl_os::symbols::capture(skip);
  asm volatile("");  // not a tail call: this frame must exist
  return frames;
}

__attribute__((noinline)) std::vector<Frame> outer_capture(std::size_t skip) {
  auto frames = inner_capture(skip);
  asm volatile("");
  return frames;
}

__attribute__((noinline)) std::string traced_function() {
  auto text = quorl_os::symbols::format_backtrace();
  asm volatile("");
  return text;
}

TEST(Symbols, CaptureStartsAtTheCaller) {
  auto frames = outer_capture(0);
  ASSERT_GE(frames.size(), 2u);
  EXPECT_NE(frames[0].function.find("inner_capture"), std::string::npos) << frames[0].function;
  EXPECT_TRUE(frames[0].file.ends_with("symbols_test.cpp")) << frames[0].file;
  EXPECT_GT(frames[0].line, 0);
  EXPECT_NE(frames[1].function.find("outer_capture"), std::string::npos) << frames[1].function;

  auto skipped = outer_capture(1);
  ASSERT_FALSE(skipped.empty());
  EXPECT_NE(skipped[0].function.find("outer_capture"), std::string::npos) << skipped[0].function;
}

TEST(Symbols, CaptureStopsAtTheLimit) { EXPECT_EQ(quorl_os::symbols::capture(0, 2).size(), 2u); }

TEST(Symbols, FormattedBacktraceNamesFunctionAndSource) {
  std::string text = traced_function();
  EXPECT_EQ(text.rfind("   0: ", 0), 0u) << text;
  EXPECT_NE(text.find("   0: (anonymous namespace)::traced_function()\n"), std::string::npos) << text;
  EXPECT_NE(text.find("symbols_test.cpp:"), std::string::npos) << text;
  EXPECT_EQ(text.find("0xffffffffffffffff"), std::string::npos) << text;
}

TEST(Symbols, ResolveKnownAndUnknownAddresses) {
  auto frames = quorl_os::symbols::resolve(reinterpret_cast<std::uintptr_t>(&traced_function));
  ASSERT_FALSE(frames.empty());
  EXPECT_NE(frames[0].function.find("traced_function"), std::string::npos);

  auto unknown = quorl_os::symbols::resolve(16);
  ASSERT_EQ(unknown.size(), 1u);
  EXPECT_EQ(unknown[0].pc, 16u);
  EXPECT_TRUE(unknown[0].function.empty());
}

TEST(Symbols, FormatFrames) {
  std::vector<Frame> frames = {{0x10, "a::f()", "/src/a.cpp", 12}, {0xabc, "", "", 0}, {0x20, "libc_fn", "", 0}};
  EXPECT_EQ(quorl_os::symbols::format_frames(frames),
            "   0: a::f()\n"
            "             at /src/a.cpp:12\n"
            "   1: 0xabc\n"
            "   2: libc_fn\n");
}

}  // namespace
