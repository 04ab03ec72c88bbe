#include <gtest/gtest.h>
#include <signal.h>

#include <vector>

#include "quorl/src/crash/fault_text.hpp"

namespace {

using namespace quorl::crash;
using quorl_os::signals::FaultRecord;
using quorl_os::thread::StackLimits;

constexpr std::uintptr_t kb = 1024;
constexpr std::uintptr_t mb = 1024 * kb;

// A thread stack of 8 MiB at [low, high).
constexpr StackLimits stack{0x7f0000000000, 0x7f0000000000 + 8 * mb};

FaultRecord page_fault(std::uintptr_t address, std::uint64_t bits, std::uintptr_t sp = stack.high - 4 * kb) {
  FaultRecord r;
  r.signal = SIGSEGV;
  r.code = SEGV_MAPERR;
  r.address = address;
  r.sp = sp;
  r.error_bits = bits;
  r.page_fault = true;
  r.has_context = true;
  return r;
}

FaultRecord plain(int sig, int code) {
  FaultRecord r;
  r.signal = sig;
  r.code = code;
  r.has_context = true;
  r.sp = stack.high - 4 * kb;
  return r;
}

std::string describe(const FaultRecord& r, StackLimits limits = stack) {
  DescriptionText out;
  append_description(out, classify(r, limits));
  return std::string(out.view());
}

TEST(CrashFaultDescription, FromTheSignal) {
  using quorl_os::signals::page_fault_fetch;
  using quorl_os::signals::page_fault_write;
  FaultRecord bus = page_fault(0x1000, page_fault_write);
  bus.signal = SIGBUS;
  bus.code = BUS_ADRERR;
  FaultRecord sent = plain(SIGSEGV, SI_USER);
  struct Case {
    const char* name;
    FaultRecord record;
    StackLimits limits;
    std::uint32_t code;
    std::string text;
  };
  const Case cases[] = {
      {"read", page_fault(0x8, 0x4), stack, code::access_violation, "access violation (read of 0x8)"},
      {"write", page_fault(0xdeadbeef0, 0x6), stack, code::access_violation, "access violation (write to 0xDEADBEEF0)"},
      {"fetch", page_fault(0x8, 0x14), stack, code::access_violation, "access violation (execute at 0x8)"},
      {"bus error", bus, stack, code::access_violation, "access violation (write to 0x1000)"},
      {"sent, not a page fault", sent, stack, code::access_violation, "access violation (access to 0x0)"},
      {"overflow below the stack", page_fault(stack.low - 8, 0x6, stack.low - 8), stack, code::stack_overflow,
       "stack overflow"},
      {"overflow with a big frame", page_fault(stack.low + 100, 0x6, stack.low - 64 * kb), stack, code::stack_overflow,
       "stack overflow"},
      {"near the stack end, stack pointer high", page_fault(stack.low - 8, 0x4), stack, code::access_violation,
       "access violation (read of 0x7EFFFFFFFFF8)"},
      {"limits unknown", page_fault(stack.low - 8, 0x6, stack.low - 8), StackLimits{}, code::access_violation,
       "access violation (write to 0x7EFFFFFFFFF8)"},
      {"illegal instruction", plain(SIGILL, ILL_ILLOPN), stack, code::illegal_instruction, "illegal instruction"},
      {"integer divide", plain(SIGFPE, FPE_INTDIV), stack, code::integer_divide_by_zero, "integer divide by zero"},
      {"integer overflow", plain(SIGFPE, FPE_INTOVF), stack, code::integer_overflow, "exception 0xC0000095"},
      {"abort", plain(SIGABRT, SI_TKILL), stack, code::fast_fail, "fast-fail (abort / stack buffer overrun)"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(classify(c.record, c.limits).code, c.code) << c.name;
    EXPECT_EQ(describe(c.record, c.limits), c.text) << c.name;
  }
}

TEST(CrashFaultDetails, ExceptionLines) {
  DetailsText out;
  append_exception_lines(out, code::access_violation, 0x555500001a2b, 0x555500000000);
  EXPECT_EQ(out.view(),
            "exception code:  0xC0000005\n"
            "exception addr:  0x555500001A2B (quorl.exe+0x1A2B)\n");
}

TEST(CrashFaultDetails, StackWordsPointingIntoTheExecutable) {
  constexpr std::uintptr_t base = 0x400000;
  std::vector<std::uintptr_t> words = {base, base + 0x10, 7, base + 0x3FFFFFF, base + 0x4000000, base + 0x20};
  DetailsText all;
  append_stack_words(all, words, base, 24);
  EXPECT_EQ(all.view(),
            "stack[  1]:      quorl.exe+0x10\n"
            "stack[  3]:      quorl.exe+0x3FFFFFF\n"
            "stack[  5]:      quorl.exe+0x20\n");
  DetailsText one;
  append_stack_words(one, words, base, 1);
  EXPECT_EQ(one.view(), "stack[  1]:      quorl.exe+0x10\n");
}

TEST(CrashFaultDetails, StackWindowStaysInsideTheStack) {
  struct Case {
    std::uintptr_t sp;
    std::uint64_t hits;
    std::size_t words;
  };
  const Case cases[] = {
      {stack.low + 4 * kb, 1, 512}, {stack.low + 4 * kb, 24, 512}, {stack.low + 4 * kb, 100, 1600},
      {stack.high - 80, 24, 10},    {stack.low - 8, 24, 0},        {stack.high, 24, 0},
  };
  for (const auto& c : cases) {
    auto w = stack_window(c.sp, stack, c.hits);
    EXPECT_EQ(w.size(), c.words) << std::hex << c.sp << " hits " << std::dec << c.hits;
    if (!w.empty()) {
      EXPECT_EQ(reinterpret_cast<std::uintptr_t>(w.data()), c.sp);
    }
  }
  EXPECT_TRUE(stack_window(stack.low + 4 * kb, StackLimits{}, 24).empty());
}

TEST(CrashFaultDetails, RawFramesRelativeInsideTheExecutable) {
  constexpr std::uintptr_t base = 0x555500000000;
  std::vector<std::uintptr_t> frames = {base + 0x1234, base + 0xFFFFFFF, base + 0x10000000, 0x7f00deadbeef};
  DetailsText out;
  append_raw_frames(out, frames, base);
  EXPECT_EQ(out.view(),
            "raw frames (return addresses; symbolise against the executable):\n"
            "frame[ 0]:       quorl+0x1234\n"
            "frame[ 1]:       quorl+0xFFFFFFF\n"
            "frame[ 2]:       0x555510000000\n"
            "frame[ 3]:       0x7F00DEADBEEF\n");
}

TEST(CrashRawStage, TextAroundTheDetails) {
  RawStageText out;
  append_raw_stage(out, {2024, 1, 2, 3, 4, 5}, "access violation (read of 0x8)", "DETAILS\n");
  EXPECT_EQ(out.view(),
            "==== ZQ's Quorl crash report ====\n"
            "time:            2024-01-02 03:04:05\n"
            "exit path:       exception\n"
            "reason:          access violation (read of 0x8)\n"
            "during shutdown: no\n"
            "engine:          vesk (quorl)\n"
            "os:              linux x86_64\n"
            "report stage:    raw (written without allocating; the symbolised report replaces this file when it "
            "completes)\n"
            "\n---- fault ----\n"
            "exception: access violation (read of 0x8)\n"
            "DETAILS\n"
            "---- end of raw stage ----\n");
  EXPECT_EQ(second_fault_note.size(), 121u);
}

TEST(CrashRawStage, FullDetailsStillFit) {
  DetailsText details;
  while (details.size() < details.capacity()) details.append("frame[ 1]:       0x7F00DEADBEEF\n");
  RawStageText out;
  append_raw_stage(out, {2024, 1, 2, 3, 4, 5}, std::string(191, 'd'), details.view());
  EXPECT_TRUE(out.view().ends_with("---- end of raw stage ----\n"));
}

}  // namespace
