#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <string>
#include <vector>

#include "quorl_runtime/src/cformat.hpp"
#include "quorl_runtime/src/tu/lbext.hpp"
#include "quorl_runtime/tests/report_capture.hpp"

namespace {

using quorl_runtime_test::captured_reports;
using quorl_runtime_test::CaptureReports;
using quorl_runtime_test::panic_text;
namespace cformat = quorl_runtime::cformat;

TEST(OSReportArgs, ClassifiesByConversion) {
  const char text[] = "hi";
  std::vector<std::uint64_t> words = {std::bit_cast<std::uint64_t>(2.5), reinterpret_cast<std::uintptr_t>(text),
                                      0xFFFFFFFF00000007};
  auto args = os_report_args("%-8.3f %s %d %%", words.data(), 3);
  ASSERT_EQ(args.size(), 3u);
  EXPECT_EQ(args[0].kind, cformat::kind_f64);
  EXPECT_EQ(args[1].kind, cformat::kind_text);
  EXPECT_EQ(args[2].kind, cformat::kind_s32);
  EXPECT_EQ(args[2].value, 7u);  // 32 bits of the word
}

TEST(OSReportNative, FormatsAndReadsMissingWordsAsZero) {
  CaptureReports capture;
  struct Case {
    const char* format;
    std::vector<std::uint64_t> words;
    const char* want;
  };
  const Case cases[] = {
      {"%d %d %x\n", {5}, "5 0 0\n"},
      {"%5.2f|%-4d|%08X|%u%%\n",
       {std::bit_cast<std::uint64_t>(3.14159), 42, 0xBEEF, 0xFFFFFFFF},
       " 3.14|42  |0000BEEF|4294967295%\n"},
      {"%ld %lx %p\n", {0xFFFFFFFF, 0x1234, 0x80001000}, "-1 1234 0x80001000\n"},
      {"no args\n", {}, "no args\n"},
  };
  for (const Case& c : cases) {
    captured_reports().clear();
    os_report_native(c.format, c.words.data(), static_cast<std::uint32_t>(c.words.size()));
    EXPECT_EQ(captured_reports(), c.want) << c.format;
  }
}

TEST(OSReport, TagsArgumentsByType) {
  CaptureReports capture;
  OSReport("%s: %d %u %X %.1f\n", "heap", -3, 7u, 0xABCu, 0.25);
  EXPECT_EQ(captured_reports(), "heap: -3 7 ABC 0.2\n");
}

TEST(OSReport, EmptySlotIsNotPorted) {
  EXPECT_EQ(panic_text([] { OSReport("x\n"); }), "TODO: OSReport is not ported");
}

TEST(OSReport, WritesToStandardErrorWithoutOverride) {
  testing::internal::CaptureStderr();
  os_report_write("abc\n", 4);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "abc\n");
}

TEST(OSReportText, WritesToStandardOutputAsItIs) {
  testing::internal::CaptureStdout();
  OSReportText("no newline", 10);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "no newline");
}

int hook_calls;
TEST(OSPanic, HookSeesValuesOnceAndStillStops) {
  hook_calls = 0;
  quorl_runtime::report::OSPanic.fn = [](const char* file, std::uint32_t line, const char* message) {
    ++hook_calls;
    EXPECT_STREQ(file, "lbheap.c");
    EXPECT_EQ(line, 259u);
    EXPECT_STREQ(message, "p->status");
  };
  EXPECT_EQ(panic_text([] { OSPanic("lbheap.c", 259, "p->status"); }), "__assert: lbheap.c:259: p->status");
  EXPECT_EQ(hook_calls, 1);
  quorl_runtime::report::OSPanic.fn = nullptr;
}

TEST(AssertStops, Texts) {
  EXPECT_EQ(panic_text([] { TKV_AssertStop("gobjobject", 42, "obj == NULL"); }),
            "gobjobject.c:42 TKV_ASSERT(obj == NULL)");
  EXPECT_EQ(panic_text([] { TKV_AssertLineStop(113, "idx < hash->table_size"); }),
            "TKV_ASSERT(113, idx < hash->table_size)");
  EXPECT_EQ(panic_text([] { TKV_AssertHexStop("jobj", 0x3a4, "jobj"); }), "jobj.c:0x3a4 jobj");
}

}  // namespace
