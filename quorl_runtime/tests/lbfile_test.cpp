#include "quorl_runtime/src/tu/lbfile.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "quorl_runtime/src/tu/lblanguage.hpp"
#include "quorl_runtime/tests/fake_disc.hpp"

namespace {

using quorl_runtime_test::captured_reports;
using quorl_runtime_test::FakeDisc;
using quorl_runtime_test::panic_text;

std::vector<std::uint8_t> pattern(std::size_t n) {
  std::vector<std::uint8_t> b(n);
  for (std::size_t i = 0; i < n; ++i) b[i] = std::uint8_t(i + 1);
  return b;
}

TEST(LbFileName, LanguageVariants) {
  FakeDisc d;
  struct Case {
    const char* name;
    std::int32_t saved_us, setting_us;
    const char* want;
  } cases[] = {
      {"IfAll", 1, 0, "IfAll.usd"},
      {"IfAll", 0, 1, "IfAll.dat"},
      {"MnSlChr.", 0, 1, "MnSlChr.usd"},
      {"MnSlChr.", 1, 0, "MnSlChr.dat"},
      {"PlCo.dat", 1, 1, "PlCo.dat"},
      {"a.b.c", 1, 1, "a.b.c"},
      {"123456789012345678901234567", 1, 0, "123456789012345678901234567.usd"},
      {"12345678901234567890123456789", 0, 0, "12345678901234567890123456789.dat"},
  };
  for (const Case& c : cases) {
    d.saved_us = c.saved_us;
    d.setting_us = c.setting_us;
    EXPECT_STREQ(lbFileGetFullName(c.name), c.want) << c.name;
  }
}

TEST(LbFileName, TheLanguageComesFromTheMainLibraryRecords) {
  FakeDisc d;
  static quorl_types::gen::GamePrefs prefs;
  static std::uint8_t setting;
  gmMainLib_GetGamePrefs.fn = [] { return &prefs; };
  gmMainLib_804D3EE0.fn = [] { return &setting; };
  prefs.saved_language = 1;
  setting = 0;
  EXPECT_STREQ(lbFileGetFullName("Foo"), "Foo.usd");
  EXPECT_STREQ(lbFileGetFullName("Foo."), "Foo.dat");
  prefs.saved_language = 0;
  setting = 1;
  EXPECT_STREQ(lbFileGetFullName("Foo"), "Foo.dat");
  EXPECT_STREQ(lbFileGetFullName("Foo."), "Foo.usd");
  // Neither 0 nor 1 is not English.
  prefs.saved_language = 2;
  setting = 2;
  EXPECT_STREQ(lbFileGetFullName("Foo"), "Foo.dat");
  EXPECT_STREQ(lbFileGetFullName("Foo."), "Foo.dat");
}

TEST(LbFileName, LongNamesStop) {
  FakeDisc d;
  const std::string stem30(30, 'x');
  EXPECT_EQ(panic_text([&] { lbFileGetFullName(stem30.c_str()); }), "__assert: lb/lbfile.c:67: NULL");
  EXPECT_EQ(captured_reports(), "Error : file name too long " + stem30 + ".");
  // A name with an extension that would not fit the buffer is refused too.
  const std::string long_ext = "a." + std::string(50, 'e');
  EXPECT_EQ(panic_text([&] { lbFileGetFullName(long_ext.c_str()); }), "__assert: lb/lbfile.c:67: NULL");
}

TEST(LbFile, SizeAndAbsentFiles) {
  FakeDisc d;
  d.saved_us = 1;
  d.add("IfAll.usd", pattern(100));
  EXPECT_EQ(lbFileGetSize("IfAll"), 100u);
  EXPECT_EQ(panic_text([] { lbFileGetSize("IfAll.dat"); }), "__assert: lb/lbfile.c:116: entry_num != -1");
  EXPECT_EQ(captured_reports(), "file isn't exist IfAll.dat = -1\n");
  captured_reports().clear();
  std::uint32_t cell = 0;
  std::uint8_t buf[32];
  EXPECT_EQ(panic_text([&] { lbFile_80016580("Nope", buf, &cell, &lbFile_ReadDone, 0); }),
            "__assert: lb/lbfile.c:140: entry_num != -1");
  EXPECT_EQ(panic_text([] { lbFile_8001634C(9); }), "__assert: lb/lbfile.c:101: 0");
  EXPECT_EQ(captured_reports(), "file isn't exist Nope.usd = -1\nCannot open file no=9.");
}

TEST(LbFile, BlockingReadRoundsTheRequestAndZeroFills) {
  FakeDisc d;
  d.add("PlCo.dat", pattern(100));
  std::vector<std::uint8_t> buf(128, 0xEE);
  std::uint32_t cell = 0;
  lbFile_8001668C("PlCo.dat", buf.data(), &cell);
  EXPECT_EQ(cell, 100u);
  EXPECT_EQ(lbFile.done, 1);
  EXPECT_EQ(d.wait_steps, 0);  // the completion ran inside the request
  ASSERT_EQ(d.requests.size(), 1u);
  EXPECT_EQ(d.requests[0], fmt::format("1 0 128 {:#x} 1", lbFile_RequestType(buf.data())));
  EXPECT_TRUE(std::equal(buf.begin(), buf.begin() + 100, pattern(100).begin()));
  EXPECT_TRUE(std::all_of(buf.begin() + 100, buf.end(), [](std::uint8_t b) { return b == 0; }));
}

TEST(LbFile, RequestTypeByDestination) {
  EXPECT_EQ(lbFile_RequestType(reinterpret_cast<void*>(0x00001000)), 0x23);
  EXPECT_EQ(lbFile_RequestType(reinterpret_cast<void*>(0x7FFFFFFF)), 0x23);
  EXPECT_EQ(lbFile_RequestType(reinterpret_cast<void*>(0x81000000)), 0x21);
}

TEST(LbFile, LoadIntoChecksTheCapacity) {
  FakeDisc d;
  d.add("Ty.dat", pattern(100));
  std::vector<std::uint8_t> buf(128);
  std::uint32_t cell = 0;
  struct Case {
    void* buffer;
    std::uint32_t capacity;
    bool loaded;
    std::uint32_t needed;
  } cases[] = {{nullptr, 128, false, 0}, {buf.data(), 127, false, 128}, {buf.data(), 128, true, 128}};
  for (const Case& c : cases) {
    d.requests.clear();
    lbFile_LoadResult r = lbFile_LoadInto("Ty.dat", c.buffer, c.capacity, &cell);
    EXPECT_EQ(r.loaded, c.loaded) << c.capacity;
    EXPECT_EQ(r.needed, c.needed) << c.capacity;
    EXPECT_EQ(d.requests.size(), c.loaded ? 1u : 0u);
  }
  EXPECT_EQ(cell, 100u);
  EXPECT_EQ(buf[99], 100);
}

TEST(LbFile, LoadNewAllocatesFromTheHeap) {
  FakeDisc d;
  d.add("Gr.dat", pattern(40));
  void* block = nullptr;
  std::uint32_t size = 0;
  lbFile_LoadNewDefault("Gr.dat", &block, &size);
  EXPECT_EQ(size, 40u);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(static_cast<std::uint8_t*>(block)[39], 40);
  EXPECT_EQ(d.requests.at(0).substr(0, 7), "1 0 64 ");
}

TEST(LbFile, PreloadCacheAnswersFirst) {
  FakeDisc d;
  d.add("Gr.dat", pattern(40));
  static std::uint8_t cached[64];
  lbDvd_8001819C.fn = [](const char* name) -> void* { return std::string(name) == "Gr.dat" ? cached : nullptr; };
  void* block = nullptr;
  std::uint32_t size = 0;
  EXPECT_TRUE(lbFile_800168A0(0, "Gr.dat", &block, &size));
  EXPECT_EQ(block, cached);
  EXPECT_EQ(size, 40u);
  EXPECT_TRUE(d.requests.empty());
  d.add("Other.dat", pattern(8));
  EXPECT_FALSE(lbFile_800168A0(0, "Other.dat", &block, &size));
  EXPECT_NE(block, nullptr);
  EXPECT_EQ(size, 8u);
  EXPECT_EQ(d.requests.size(), 1u);
}

TEST(LbFile, SyncRequestAndCancelledRead) {
  FakeDisc d;
  d.add("Sd.ssm", pattern(64));
  std::vector<std::uint8_t> buf(32);
  lbFile_RequestSync(1, 16, buf.data(), 32, 0x21, 2);
  EXPECT_EQ(d.requests.at(0), "1 16 32 0x21 2");
  EXPECT_EQ(buf[0], 17);
  d.cancel = 1;
  EXPECT_EQ(panic_text([&] { lbFile_RequestSync(1, 0, buf.data(), 32, 0x21, 2); }),
            "__assert: lb/lbfile.c:19: !cancelflag");
}

TEST(LbFile, WaitLoopStepsUntilTheCompletionRuns) {
  FakeDisc d;
  d.add("Sd.ssm", pattern(32));
  static TKV_DevComCallback pending = nullptr;
  TKV_DevComRequestAt.fn = [](std::int32_t, std::uint32_t, std::uintptr_t, std::uint32_t, std::uint16_t, std::int32_t,
                              TKV_DevComCallback done, std::uint32_t) {
    pending = done;
    return std::uint32_t{1};
  };
  lb_800195D0.fn = [] {
    if (++FakeDisc::self().wait_steps == 3) pending(1, 0, nullptr, 0);
  };
  std::uint8_t buf[32];
  lbFile_RequestSync(1, 0, buf, 32, 0x21, 1);
  EXPECT_EQ(d.wait_steps, 3);
}

}  // namespace
