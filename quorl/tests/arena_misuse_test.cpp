#include "quorl/src/arena_misuse.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "quorl_core/src/alloc/routing.hpp"
#include "quorl_os/src/process.hpp"
#include "quorl_os/src/stack.hpp"
#include "tests/support/capture_stderr.hpp"

namespace {

namespace routing = quorl::alloc::routing;
using quorl::test::capture_stderr;

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

const std::string double_free = "a block that is already free was freed again (double free)";
const std::string write_after_free = "a free block was written after it was freed (its free-list mark is gone)";

void report(const std::string& kind, std::uintptr_t address, std::size_t size) {
  quorl::arena_misuse_report(kind.data(), kind.size(), address, size);
}

TEST(ArenaMisuse, FirstLineNamesTheMisuseTheBlockAndTheScope) {
  struct Case {
    std::string kind;
    std::uintptr_t address;
    std::size_t size;
    bool in_game_scope;
    std::string line;
  };
  const Case cases[] = {
      {double_free, 0x1A0, 16, false,
       "quorl: ARENA MISUSE: a block that is already free was freed again (double free): 0x1A0 (16 bytes), game "
       "scope false"},
      {write_after_free, 0x7FFF0000ABCD, 144, true,
       "quorl: ARENA MISUSE: a free block was written after it was freed (its free-list mark is gone): "
       "0x7FFF0000ABCD (144 bytes), game scope true"},
      {"", 0, 0, false, "quorl: ARENA MISUSE: : 0x0 (0 bytes), game scope false"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    std::string err;
    // Marks are per thread and the game-thread mark is never cleared: use a
    // fresh thread for each case.
    std::thread([&] {
      if (c.in_game_scope) routing::mark_game_thread();
      bool was = routing::exchange_switch(c.in_game_scope);
      err = capture_stderr([&] { report(c.kind, c.address, c.size); });
      routing::set_switch(was);
    }).join();
    auto lines = lines_of(err);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], c.line);
    EXPECT_EQ(err.back(), '\n');
  }
}

TEST(ArenaMisuse, SuspendedGameThreadIsOutsideTheScope) {
  std::string err;
  std::thread([&] {
    routing::mark_game_thread();
    bool was = routing::exchange_switch(true);
    routing::set_suspension_mark(true);
    err = capture_stderr([&] { report(double_free, 16, 16); });
    routing::set_switch(was);
  }).join();
  EXPECT_THAT(err,
              testing::StartsWith("quorl: ARENA MISUSE: " + double_free + ": 0x10 (16 bytes), game scope false\n"));
}

TEST(ArenaMisuse, LongLinesAreCutAt256Bytes) {
  std::string err = capture_stderr([] { report(std::string(300, 'k'), 0x1A0, 16); });
  auto first = err.substr(0, err.find('\n') + 1);
  EXPECT_EQ(first, "quorl: ARENA MISUSE: " + std::string(256 - 22, 'k') + "\n");
}

volatile int after_report;

// Reports from here and captures the same stack: the report's frames past
// this function must be this capture's.
__attribute__((noinline)) std::vector<std::uintptr_t> report_and_capture(std::string& err) {
  std::uintptr_t own[40];
  std::size_t n = quorl_os::stack::capture(own, 40);
  err = capture_stderr([] { report(double_free, 0x20, 32); });
  after_report = 1;  // keeps the calls above from being tail calls
  return {own, own + n};
}

TEST(ArenaMisuse, CallStackLinesAreImageOffsets) {
  std::string err;
  std::vector<std::uintptr_t> own = report_and_capture(err);
  auto lines = lines_of(err);
  ASSERT_GE(lines.size(), 2u);
  EXPECT_LE(lines.size(), 41u);
  static const std::regex at(R"(quorl:   at quorl\.exe\+0x([0-9A-F]+))");
  std::vector<std::uintptr_t> frames;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    std::smatch m;
    ASSERT_TRUE(std::regex_match(lines[i], m, at)) << lines[i];
    frames.push_back(std::stoull(m[1].str(), nullptr, 16) + quorl_os::process::image_base());
  }
  // Past the reporter's own frames, the report's stack is the one the
  // helper captured, from the helper's caller on.
  ASSERT_GE(own.size(), 2u);
  auto from = std::find(frames.begin(), frames.end(), own[1]);
  ASSERT_NE(from, frames.end());
  EXPECT_GE(from - frames.begin(), 2);
  std::size_t k = static_cast<std::size_t>(from - frames.begin());
  for (std::size_t i = 1; i < own.size() && k < frames.size(); ++i, ++k) EXPECT_EQ(frames[k], own[i]) << i;
}

}  // namespace
