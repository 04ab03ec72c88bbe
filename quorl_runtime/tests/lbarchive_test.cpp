#include "quorl_runtime/src/tu/lbarchive.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "quorl_runtime/src/tu/lbfile.hpp"
#include "quorl_runtime/tests/fake_disc.hpp"

namespace {

using quorl_runtime_test::captured_reports;
using quorl_runtime_test::FakeDisc;
using quorl_runtime_test::panic_text;

// A parser over a fake symbol table: publics at fixed offsets of the image,
// externs by name; every extern location is recorded.
struct FakeParser {
  static FakeParser*& active() {
    static FakeParser* p = nullptr;
    return p;
  }
  std::map<std::string, std::uint32_t> publics{{"alpha", 32}, {"beta", 40}};
  std::vector<std::string> externs{"ext0", "ext1"};
  std::vector<std::string> located;
  std::int32_t parse_answer = 0;
  int parses = 0;

  FakeParser() {
    active() = this;
    TKV_ArchiveParse.fn = [](TKV_Archive* a, void* image, std::uint32_t length) {
      FakeParser& p = *active();
      ++p.parses;
      *a = {};
      a->header.file_size = length;
      a->flags = TKV_ARCHIVE_DONT_FREE;
      a->top_ptr = image;
      return p.parse_answer;
    };
    TKV_ArchiveGetExtern.fn = [](TKV_Archive*, std::int32_t i) -> const char* {
      auto& e = active()->externs;
      return i >= 0 && std::size_t(i) < e.size() ? e[std::size_t(i)].c_str() : nullptr;
    };
    TKV_ArchiveLocateExtern.fn = [](TKV_Archive*, const char* name, void* address) {
      active()->located.push_back(fmt::format("{}={}", name, address));
    };
    TKV_ArchiveGetPublicAddress.fn = [](TKV_Archive* a, const char* name) -> void* {
      auto& p = active()->publics;
      auto it = p.find(name);
      return it == p.end() ? nullptr : static_cast<std::uint8_t*>(a->top_ptr) + it->second;
    };
  }
  ~FakeParser() {
    TKV_ArchiveParse.fn = nullptr;
    TKV_ArchiveGetExtern.fn = nullptr;
    TKV_ArchiveLocateExtern.fn = nullptr;
    TKV_ArchiveGetPublicAddress.fn = nullptr;
    active() = nullptr;
  }
};

struct Loaded : FakeDisc {
  FakeParser parser;
  Loaded() { add("Ef.dat", std::vector<std::uint8_t>(70, 0xAB)); }
};

std::uintptr_t w(const void* p) { return reinterpret_cast<std::uintptr_t>(p); }

TEST(LbArchive, LoadReadsTheWholeFileAndClearsEveryExtern) {
  Loaded d;
  TKV_Archive* a = lbArchive_LoadArchive("Ef.dat");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->header.file_size, 70u);
  EXPECT_EQ(static_cast<std::uint8_t*>(a->top_ptr)[69], 0xAB);
  EXPECT_EQ(d.requests.at(0).substr(0, 7), "1 0 96 ");
  EXPECT_EQ(d.parser.located, (std::vector<std::string>{"ext0=0x0", "ext1=0x0"}));
}

TEST(LbArchive, ParseFailureStops) {
  Loaded d;
  d.parser.parse_answer = -1;
  EXPECT_EQ(panic_text([] { lbArchive_LoadArchive("Ef.dat"); }), "__assert: src/quorl/lb/lbarchive.c:24: 0");
  EXPECT_EQ(captured_reports(), "TKV_ArchiveParse error!\n");
}

TEST(LbArchive, SymbolListsEndAtANullOutPointerOrTheirLength) {
  Loaded d;
  void* a = &d;
  void* b = &d;
  struct Case {
    std::vector<std::uintptr_t> list;
    bool a_filled, b_filled;
  } cases[] = {
      {{w(&a), w("alpha"), 0}, true, false},
      {{w(&a), w("alpha")}, true, false},
      {{w(&a), w("alpha"), 0, w("beta"), w(&b), w("beta")}, true, false},
      {{w(&a), w("alpha"), w(&b), w("beta")}, true, true},
  };
  for (const Case& c : cases) {
    a = &d;
    b = &d;
    TKV_Archive* arc = lbArchive_LoadSymbols("Ef.dat", c.list.data(), std::int32_t(c.list.size()));
    auto* base = static_cast<std::uint8_t*>(arc->top_ptr);
    EXPECT_EQ(a, c.a_filled ? base + 32 : static_cast<void*>(&d));
    EXPECT_EQ(b, c.b_filled ? base + 40 : static_cast<void*>(&d));
  }
}

TEST(LbArchive, MissingSymbolStopsOrIsReported) {
  Loaded d;
  void* a = &d;
  void* b = nullptr;
  const std::uintptr_t list[] = {w(&a), w("gone"), w(&b), w("beta"), 0};
  EXPECT_EQ(panic_text([&] { lbArchive_LoadSymbols("Ef.dat", list, 5); }), "__assert: src/quorl/lb/lbarchive.c:87: 0");
  EXPECT_EQ(captured_reports(), "Cannot find symbol gone.\n");
  EXPECT_EQ(a, nullptr);
  captured_reports().clear();
  a = &d;
  TKV_Archive* arc = lbArchive_80016DBC("Ef.dat", list, 5);
  EXPECT_EQ(a, nullptr);
  EXPECT_EQ(b, static_cast<std::uint8_t*>(arc->top_ptr) + 40);
  EXPECT_EQ(captured_reports(), "Cannot find symbol gone.\n");
  b = nullptr;
  lbArchive_LoadSections(arc, list, 5);
  EXPECT_NE(b, nullptr);
}

TEST(LbArchive, SoftVariantWithoutAReportSlotFollowsTheStubRule) {
  Loaded d;
  quorl_runtime::report::OSReport.fn = nullptr;
  void* a = nullptr;
  const std::uintptr_t list[] = {w(&a), w("gone"), 0};
  EXPECT_EQ(panic_text([&] { lbArchive_80016DBC("Ef.dat", list, 3); }), "TODO: OSReport is not ported");
}

TEST(LbArchive, PreloadCacheVariants) {
  Loaded d;
  static TKV_Archive cached_record;
  static std::uint8_t cached_image[64];
  cached_record = {};
  cached_record.top_ptr = cached_image;
  lbDvd_8001819C.fn = [](const char* name) -> void* {
    return std::string(name) == "Cached.dat" ? &cached_record : nullptr;
  };
  void* a = nullptr;
  const std::uintptr_t list[] = {w(&a), w("alpha"), 0};
  TKV_Archive* out = nullptr;
  EXPECT_TRUE(lbArchive_80017040(&out, "Cached.dat", list, 3));
  EXPECT_EQ(out, &cached_record);
  EXPECT_EQ(a, cached_image + 32);
  EXPECT_TRUE(d.requests.empty());
  EXPECT_EQ(d.parser.parses, 0);

  EXPECT_FALSE(lbArchive_80017040(&out, "Ef.dat", list, 3));
  EXPECT_NE(out, &cached_record);
  EXPECT_EQ(d.requests.size(), 1u);
  EXPECT_TRUE(lbArchive_80016F80(nullptr, "Cached.dat"));
  a = nullptr;
  const std::uintptr_t soft[] = {w(&a), w("gone"), 0};
  EXPECT_FALSE(lbArchive_800171CC(&out, "Ef.dat", soft, 3));
  EXPECT_EQ(captured_reports(), "Cannot find symbol gone.\n");
}

TEST(LbArchive, FreeChecksTheRecord) {
  Loaded d;
  EXPECT_EQ(panic_text([] { lbArchive_80016EFC(nullptr); }), "__assert: src/quorl/lb/lbarchive.c:149: archive");
  TKV_Archive* a = lbArchive_LoadArchive("Ef.dat");
  a->flags = 0;
  EXPECT_EQ(panic_text([&] { lbArchive_80016EFC(a); }),
            "__assert: src/quorl/lb/lbarchive.c:150: archive->flags & TKV_ARCHIVE_DONT_FREE");
  a->flags = TKV_ARCHIVE_DONT_FREE;
  d.calls.clear();
  lbArchive_80016EFC(a);
  EXPECT_EQ(d.calls, (std::vector<std::string>{"free 0", "free 0"}));
}

}  // namespace
