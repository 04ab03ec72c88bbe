#include "quorl_runtime/src/tu/lbcommand.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "quorl_os/src/vm.hpp"
#include "quorl_runtime/src/imports.hpp"
#include "quorl_runtime/tests/report_capture.hpp"

namespace {

namespace vm = quorl_os::vm;
using quorl_runtime::lbcommand::lbBgFlash_80021C48;
using quorl_runtime_test::panic_text;

constexpr std::uint32_t word(std::uint32_t code, std::uint32_t value) { return code << 26 | value; }

// One page of memory below 4 GiB, where the console addresses in call and
// jump commands can point.
class LowPage {
 public:
  LowPage() {
    for (std::uintptr_t at = 0x30000000; at < 0xF0000000 && p_ == nullptr; at += 0x01000000) {
      p_ = static_cast<std::uint8_t*>(vm::place_fixed(at, vm::page_size, vm::Access::read_write));
    }
  }
  ~LowPage() {
    if (p_ != nullptr) vm::release(p_, vm::page_size);
  }
  LowPage(const LowPage&) = delete;
  LowPage& operator=(const LowPage&) = delete;

  std::uint8_t* at(std::uint32_t word_index) const { return p_ + 4 * word_index; }
  std::uint32_t address(std::uint32_t word_index) const {
    return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(at(word_index)));
  }
  // Writes big-endian words from `word_index` on.
  void put(std::uint32_t word_index, std::initializer_list<std::uint32_t> words) const {
    for (std::uint32_t w : words) {
      std::uint8_t* b = at(word_index++);
      b[0] = std::uint8_t(w >> 24);
      b[1] = std::uint8_t(w >> 16);
      b[2] = std::uint8_t(w >> 8);
      b[3] = std::uint8_t(w);
    }
  }
  bool ok() const { return p_ != nullptr; }

 private:
  std::uint8_t* p_ = nullptr;
};

std::uint32_t code_at(const CommandInfo& info) { return info.u[0] >> 2; }

// Dispatches commands until the script ends or `steps` have run; answers
// the cursor's word indexes before each command, and the waits seen.
struct Trace {
  std::vector<std::uint32_t> at;
  std::uint32_t waits = 0;
};

Trace run(CommandInfo& info, const LowPage& page, int steps = 64) {
  Trace t;
  for (int i = 0; i < steps && info.u != nullptr; ++i) {
    t.at.push_back(static_cast<std::uint32_t>((info.u - page.at(0)) / 4));
    std::uint32_t code = code_at(info);
    if (code == 1) ++t.waits;
    EXPECT_TRUE(lbCommand_Dispatch(&info, code)) << "code " << code;
  }
  return t;
}

struct CommandScript : testing::Test {
  LowPage page;
  CommandInfo info{};
  void SetUp() override {
    ASSERT_TRUE(page.ok()) << "no free page below 4 GiB";
    info.u = page.at(0);
  }
  void TearDown() override {
    lbBgFlash_80021C48.fn = nullptr;
    lbCommand_Dispatch_override.fn = nullptr;
  }
};

TEST_F(CommandScript, WaitsAddTheirValueToTheTimer) {
  page.put(0, {word(1, 5), word(1, 7), word(0, 0)});
  info.timer = 2.5f;
  Trace t = run(info, page);
  EXPECT_EQ(t.at, (std::vector<std::uint32_t>{0, 1, 2}));
  EXPECT_EQ(info.timer, 14.5f);
  EXPECT_EQ(info.u, nullptr);
}

TEST_F(CommandScript, WaitUntilSubtractsTheCurrentFrame) {
  page.put(0, {word(2, 30)});
  info.timer = -4.0f;
  info.frame_count = 10.0f;
  EXPECT_TRUE(lbCommand_Dispatch(&info, 2));
  EXPECT_EQ(info.timer, 20.0f);
  EXPECT_EQ(info.u, page.at(1));
}

TEST_F(CommandScript, TheValueIsTheLow26BitsAsASingle) {
  // 2^26 - 1 rounds to 2^26 in single precision.
  page.put(0, {word(1, 0x03FFFFFF)});
  EXPECT_TRUE(lbCommand_Dispatch(&info, 1));
  EXPECT_EQ(info.timer, 67108864.0f);
}

TEST_F(CommandScript, ALoopOfThreeRunsItsBodyThreeTimesAndGoesOn) {
  page.put(0, {word(3, 3), word(1, 1), word(4, 0), word(1, 10), word(0, 0)});
  Trace t = run(info, page);
  EXPECT_EQ(t.at, (std::vector<std::uint32_t>{0, 1, 2, 1, 2, 1, 2, 3, 4}));
  EXPECT_EQ(info.timer, 13.0f);
  EXPECT_EQ(info.loop_count, 0u);
}

TEST_F(CommandScript, ALoopStartPushesItsResumeAddressAndCount) {
  page.put(0, {word(3, 7), word(1, 1)});
  EXPECT_TRUE(lbCommand_Dispatch(&info, 3));
  EXPECT_EQ(info.loop_count, 2u);
  EXPECT_EQ(info.event_return[0], reinterpret_cast<std::uintptr_t>(page.at(1)));
  EXPECT_EQ(info.event_return[1], 7u);
  EXPECT_EQ(info.u, page.at(1));
}

TEST_F(CommandScript, ALoopOfOneRunsOnce) {
  page.put(0, {word(3, 1), word(1, 2), word(4, 0), word(0, 0)});
  Trace t = run(info, page);
  EXPECT_EQ(t.at, (std::vector<std::uint32_t>{0, 1, 2, 3}));
  EXPECT_EQ(t.waits, 1u);
}

TEST_F(CommandScript, ALoopOfZeroCountsDownFromTheTopOfItsWord) {
  page.put(0, {word(3, 0), word(4, 0)});
  run(info, page, 2);
  EXPECT_EQ(info.event_return[1], 0xFFFFFFFFu);
  EXPECT_EQ(info.u, page.at(1));
}

TEST_F(CommandScript, CallPushesTheWordAfterItsAddressAndReturnPopsIt) {
  page.put(0, {word(5, 0), page.address(10), word(1, 1), word(0, 0)});
  page.put(10, {word(1, 2), word(6, 0)});
  EXPECT_TRUE(lbCommand_Dispatch(&info, 5));
  EXPECT_EQ(info.u, page.at(10));
  EXPECT_EQ(info.loop_count, 1u);
  EXPECT_EQ(info.event_return[0], reinterpret_cast<std::uintptr_t>(page.at(2)));
  Trace t = run(info, page);
  EXPECT_EQ(t.at, (std::vector<std::uint32_t>{10, 11, 2, 3}));
  EXPECT_EQ(info.timer, 3.0f);
  EXPECT_EQ(info.loop_count, 0u);
}

TEST_F(CommandScript, ALoopInsideACallFillsTheStack) {
  page.put(0, {word(5, 0), page.address(10), word(0, 0)});
  page.put(10, {word(3, 2), word(1, 1), word(4, 0), word(6, 0)});
  Trace t = run(info, page);
  EXPECT_EQ(t.at, (std::vector<std::uint32_t>{0, 10, 11, 12, 11, 12, 13, 2}));
  EXPECT_EQ(info.timer, 2.0f);
}

TEST_F(CommandScript, JumpGoesToTheAddressInTheSecondWord) {
  page.put(0, {word(7, 0), page.address(6)});
  EXPECT_TRUE(lbCommand_Dispatch(&info, 7));
  EXPECT_EQ(info.u, page.at(6));
  EXPECT_EQ(info.loop_count, 0u);
}

TEST_F(CommandScript, WaitForeverSetsTheLargestTimer) {
  page.put(0, {word(8, 123)});
  EXPECT_TRUE(lbCommand_Dispatch(&info, 8));
  EXPECT_EQ(info.timer, std::numeric_limits<float>::max());
  EXPECT_EQ(info.u, page.at(1));
}

TEST_F(CommandScript, EndClearsTheCursor) {
  page.put(0, {word(0, 55)});
  EXPECT_TRUE(lbCommand_Dispatch(&info, 0));
  EXPECT_EQ(info.u, nullptr);
}

TEST_F(CommandScript, BackgroundFlashSplitsItsValue) {
  static std::vector<std::int32_t> calls;
  calls.clear();
  lbBgFlash_80021C48.fn = [](std::int32_t index, std::int32_t value) {
    calls.push_back(index);
    calls.push_back(value);
  };
  page.put(0, {word(9, 0xAB << 18 | 0x2F00D)});
  EXPECT_TRUE(lbCommand_Dispatch(&info, 9));
  EXPECT_EQ(calls, (std::vector<std::int32_t>{0xAB, 0x2F00D}));
  EXPECT_EQ(info.u, page.at(1));
}

TEST_F(CommandScript, BackgroundFlashWithoutItsFunctionStops) {
  page.put(0, {word(9, 1 << 18)});
  EXPECT_EQ(panic_text([&] { lbCommand_Dispatch(&info, 9); }), "TODO: lbBgFlash_80021C48 is not ported");
}

TEST_F(CommandScript, OtherCodesAreLeftToTheRunner) {
  page.put(0, {word(10, 1)});
  info.timer = 4.0f;
  info.frame_count = 2.0f;
  for (std::uint32_t code : {10u, 11u, 58u, 63u}) {
    EXPECT_FALSE(lbCommand_Dispatch(&info, code)) << code;
    EXPECT_EQ(info.timer, 4.0f) << code;
    EXPECT_EQ(info.frame_count, 2.0f) << code;
    EXPECT_EQ(info.u, page.at(0)) << code;
    EXPECT_EQ(info.loop_count, 0u) << code;
  }
}

TEST_F(CommandScript, TheOverrideRunsInstead) {
  lbCommand_Dispatch_override.fn = [](CommandInfo* i, std::uint32_t code) {
    i->timer = static_cast<float>(code);
    return false;
  };
  page.put(0, {word(1, 5)});
  EXPECT_FALSE(lbCommand_Dispatch(&info, 1));
  EXPECT_EQ(info.timer, 1.0f);
  EXPECT_EQ(info.u, page.at(0));
}

struct StackCase {
  const char* name;
  std::vector<std::uint32_t> script;
  std::string stop;
};

// Three slots hold a call and a loop; more would run over the owner's
// record, so the script stops instead, and so does a pop of an empty stack.
TEST_F(CommandScript, TheReturnStackRefusesWhatItCannotHold) {
  const std::string deep = "lbcommand: the script nests deeper than its 3-slot return stack";
  const std::string empty = "lbcommand: the script pops an empty return stack";
  const StackCase cases[] = {
      {"loop in a loop", {word(3, 2), word(3, 2), word(0, 0)}, deep},
      {"loop in a call in a call",
       {word(5, 0), page.address(2), word(5, 0), page.address(4), word(3, 2), word(0, 0)},
       deep},
      {"call in a loop in a call", {word(5, 0), page.address(2), word(3, 2), word(5, 0), page.address(0)}, deep},
      {"call in a loop", {word(3, 2), word(5, 0), page.address(3), word(0, 0)}, ""},
      {"return on an empty stack", {word(6, 0)}, empty},
      {"loop end without a loop", {word(4, 0)}, empty},
      {"loop end after a call", {word(5, 0), page.address(2), word(4, 0)}, empty},
  };
  for (const StackCase& c : cases) {
    info = {};
    info.u = page.at(0);
    std::uint32_t i = 0;
    for (std::uint32_t w : c.script) page.put(i++, {w});
    std::string text = panic_text([&] {
      for (int step = 0; step < 4 && info.u != nullptr; ++step) lbCommand_Dispatch(&info, code_at(info));
    });
    EXPECT_EQ(text, c.stop) << c.name;
    EXPECT_LE(info.loop_count, CommandInfo_StackSlots) << c.name;
  }
}

}  // namespace
