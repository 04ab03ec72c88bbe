#include "quorl_engine/src/disc/dvd.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "quorl_engine/src/console/files.hpp"
#include "quorl_runtime/src/tu/lbarchive.hpp"
#include "quorl_runtime/src/tu/lbfile.hpp"
#include "quorl_runtime/src/tu/lbheap.hpp"
#include "quorl_runtime/tests/fake_os.hpp"
#include "quorl_runtime/tests/report_capture.hpp"
#include "tests/fixtures/archive_builder.hpp"
#include "tests/fixtures/disc_builder.hpp"
#include "tests/support/temp_dir.hpp"

namespace {

namespace tcm = quorl_engine::disc::tcm;
namespace dvd = quorl_engine::disc::dvd;
namespace files = quorl_engine::console::files;
namespace fx = quorl::fixtures;
using quorl_runtime_test::captured_reports;
using quorl_runtime_test::panic_text;

fx::Bytes pattern(std::size_t n) {
  fx::Bytes b(n);
  for (std::size_t i = 0; i < n; ++i) b[i] = std::uint8_t(i + 1);
  return b;
}

// An archive with publics (the second a pointer to the first, the third
// the first again under the common fighter data's name) and an
// extern whose chain runs through two slots; `tag` tells variants apart.
fx::Bytes sample_archive(std::uint32_t tag) {
  fx::ArchiveBuilder a;
  std::uint32_t first = a.add_words({tag, 2, 3});
  std::uint32_t ptr = a.add_words({0});
  a.set_pointer(ptr, first);
  std::uint32_t s0 = a.add_words({0});
  std::uint32_t s1 = a.add_words({0});
  a.add_public("first", first);
  a.add_public("ptr", ptr);
  a.add_public("ftLoadCommonData", first);
  a.add_extern("outside", {s0, s1});
  return a.build();
}

fx::DiscBuilder sample_disc() {
  fx::DiscBuilder b;
  b.language_file("IfAll", sample_archive(0xDA7), sample_archive(0x05D))
      .file("data/PlCo.dat", sample_archive(0xC0))
      .file("Short.dat", pattern(100));
  return b;
}

std::uint32_t be32(const void* p) {
  auto* b = static_cast<const std::uint8_t*>(p);
  return std::uint32_t(b[0]) << 24 | std::uint32_t(b[1]) << 16 | std::uint32_t(b[2]) << 8 | b[3];
}

// The engine's file answers over a synthetic disc, game heap 0 as a console
// heap over the runtime's fake console.
struct Engine : quorl_runtime_test::FakeOs {
  quorl::test::TempDir dir{"quorl-dvd"};
  tcm::Disc disc;
  dvd::Device device;
  quorl_runtime_test::CaptureReports reports;
  quorl_runtime_test::StubInterrupts interrupts;
  quorl_runtime_test::SystemHeapZero heap_zero;
  static std::int32_t saved_us;

  explicit Engine(const fx::DiscBuilder& b = sample_disc()) : disc(open(dir, b)), device(disc) {
    files::install(device);
    lbLang_IsSavedLanguageUS.fn = [] { return saved_us; };
  }
  ~Engine() {
    files::uninstall();
    lbLang_IsSavedLanguageUS.fn = nullptr;
  }
  static tcm::Disc open(const quorl::test::TempDir& dir, const fx::DiscBuilder& b) {
    b.write(dir.path / "game.iso");
    auto d = tcm::open((dir.path / "game.iso").string());
    if (!d) throw std::runtime_error(d.error());
    return std::move(d).value();
  }
};
std::int32_t Engine::saved_us = 0;

std::uintptr_t w(const void* p) { return reinterpret_cast<std::uintptr_t>(p); }

TEST(EngineFiles, ArchivesLoadByNameWithTheirLanguageVariant) {
  Engine e;
  for (std::int32_t us : {0, 1}) {
    Engine::saved_us = us;
    void* first = nullptr;
    void* ptr = nullptr;
    const std::uintptr_t list[] = {w(&first), w("first"), w(&ptr), w("ptr"), 0};
    TKV_Archive* a = lbArchive_LoadSymbols("IfAll", list, 5);
    auto* data = static_cast<std::uint8_t*>(a->top_ptr) + 32;
    EXPECT_EQ(a->data, data);
    EXPECT_EQ(a->flags, TKV_ARCHIVE_DONT_FREE);
    EXPECT_EQ(a->header.nb_public, 3u);
    EXPECT_EQ(a->header.nb_extern, 1u);
    ASSERT_EQ(first, data);
    EXPECT_EQ(be32(first), us ? 0x05Du : 0xDA7u);
    ASSERT_EQ(ptr, data + 12);
    // The pointer slot is relocated to the data block's (low 32-bit) address.
    EXPECT_EQ(be32(ptr), static_cast<std::uint32_t>(w(data)));
    // Both slots of the extern's chain now hold 0.
    EXPECT_EQ(be32(data + 16), 0u);
    EXPECT_EQ(be32(data + 20), 0u);
  }
}

TEST(EngineFiles, BareAndCaseInsensitiveNamesFindFilesAnywhere) {
  Engine e;
  for (const char* name : {"PlCo.dat", "plco.DAT", "/data/PLCO.dat"}) {
    void* first = nullptr;
    const std::uintptr_t list[] = {w(&first), w("first")};
    lbArchive_LoadSymbols(name, list, 2);
    ASSERT_NE(first, nullptr) << name;
    EXPECT_EQ(be32(first), 0xC0u) << name;
  }
  EXPECT_EQ(be32(files::load_common_fighter_data()), 0xC0u);
}

TEST(EngineFiles, MissingSymbolAndFileStopWithTheGameTexts) {
  Engine e;
  void* out = nullptr;
  const std::uintptr_t list[] = {w(&out), w("First"), 0};
  EXPECT_EQ(panic_text([&] { lbArchive_LoadSymbols("PlCo.dat", list, 3); }),
            "__assert: src/quorl/lb/lbarchive.c:87: 0");
  EXPECT_EQ(captured_reports(), "Cannot find symbol First.\n");
  EXPECT_EQ(panic_text([] { lbFileGetSize("Nowhere"); }), "__assert: lb/lbfile.c:116: entry_num != -1");
}

TEST(EngineFiles, FixedListAdapters) {
  Engine e;
  lbDvd_8001819C.fn = [](const char*) -> void* { return nullptr; };  // nothing preloaded
  void* first = nullptr;
  files::load_symbols_one("PlCo.dat", &first, "first");
  EXPECT_EQ(be32(first), 0xC0u);
  void* ptr = nullptr;
  const std::uintptr_t further[] = {w("first"), w(&ptr), w("ptr")};
  TKV_Archive* out = nullptr;
  first = nullptr;
  EXPECT_FALSE(files::load_symbols_preload(&out, "PlCo.dat", &first, further, 3));
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(first, out->data);
  EXPECT_EQ(ptr, out->data + 12);
  lbDvd_8001819C.fn = nullptr;
}

TEST(EngineFiles, AuxiliaryMemoryCursor) {
  Engine e;
  std::uint32_t len = 0;
  files::ar_free(&len);
  EXPECT_EQ(ARAlloc(32), 0x4000u);
  EXPECT_EQ(ARAlloc(100), 0x4020u);
  EXPECT_EQ(ARFree(&len), 0x4000u);
  EXPECT_EQ(len, 132u);
  EXPECT_EQ(ARAlloc(8), 0x4000u);
  EXPECT_EQ(ARGetSize(), 0x2000000u);
}

struct Completion {
  static inline std::vector<std::string> seen;
  static void done(std::uint32_t id, std::uint32_t arg, void* dst, std::int32_t cancel) {
    seen.push_back(fmt::format("{} {} {} {}", id, arg, dst != nullptr, cancel));
  }
};

TEST(DevCom, MemoryReadsCopyWhatIsThereAndZeroFill) {
  Engine e;
  std::int32_t entry = e.disc.resolve("Short.dat");
  struct Case {
    std::uint32_t src, size, copied;
  } cases[] = {{0, 128, 100}, {90, 32, 10}, {200, 32, 0}, {0, 64, 64}};
  for (const Case& c : cases) {
    Completion::seen.clear();
    std::vector<std::uint8_t> buf(c.size, 0xEE);
    EXPECT_EQ(dvd::host_dev_com_request(entry, c.src, w(buf.data()), c.size, dvd::type_main, 1, &Completion::done, 9),
              0u);
    for (std::uint32_t i = 0; i < c.size; ++i) {
      ASSERT_EQ(buf[i], i < c.copied ? std::uint8_t(c.src + i + 1) : 0) << c.src << "+" << i;
    }
    EXPECT_EQ(Completion::seen, (std::vector<std::string>{"0 9 true 0"}));
  }
  EXPECT_GT(e.device.last_access_ms, 0u);
}

TEST(DevCom, AuxiliaryMemoryGrowsAndCopies) {
  Engine e;
  std::int32_t entry = e.disc.resolve("Short.dat");
  Completion::seen.clear();
  dvd::host_dev_com_request(entry, 0, 0x10000, 128, dvd::type_aram, 1, &Completion::done, 3);
  ASSERT_EQ(e.device.aram.size(), 0x10000u + 128);
  EXPECT_EQ(e.device.aram[0x10000], 1);
  EXPECT_EQ(e.device.aram[0x10000 + 99], 100);
  EXPECT_EQ(e.device.aram[0x10000 + 100], 0);
  dvd::host_dev_com_request(0, 0x10000, 0x20000, 16, dvd::type_aram_copy, 1, &Completion::done, 4);
  EXPECT_EQ(e.device.aram.size(), 0x20000u + 16);
  EXPECT_EQ(e.device.aram[0x20000 + 15], 16);
  EXPECT_EQ(Completion::seen, (std::vector<std::string>{"0 3 false 0", "0 4 false 0"}));
}

TEST(DevCom, Failures) {
  std::vector<std::uint8_t> buf(32);
  {
    // Without a device: a host booted earlier in this process would answer.
    dvd::Device* booted = dvd::has_device() ? &dvd::device() : nullptr;
    dvd::set_device(nullptr);
    EXPECT_EQ(panic_text([&] { dvd::host_dev_com_request(1, 0, w(buf.data()), 32, dvd::type_main, 1, nullptr, 0); }),
              "quorl_engine::Host::boot has not run");
    dvd::set_device(booted);
  }
  Engine e;
  std::int32_t entry = e.disc.resolve("Short.dat");
  EXPECT_EQ(panic_text([&] { dvd::host_dev_com_request(0, 0, w(buf.data()), 32, dvd::type_main, 1, nullptr, 0); }),
            "host_dev_com_request: entry 0 is not a file");
  EXPECT_EQ(panic_text([&] { dvd::host_dev_com_request(entry, 0, 0x1000, 32, 0x30, 1, nullptr, 0); }),
            "host_dev_com_request: unsupported request type 0x30");
}

TEST(DvdAnswers, PathsAndOpen) {
  Engine e;
  std::int32_t entry = DVDConvertPathToEntrynum("IfAll.usd");
  EXPECT_GT(entry, 0);
  EXPECT_EQ(DVDConvertPathToEntrynum("nothing.dat"), -1);
  EXPECT_EQ(dvd::convert_path_text("IfAll.usdXX", 9), entry);
  EXPECT_EQ(panic_text([] { dvd::convert_path_text("If\0All", 6); }),
            "internal error: DVDConvertPathToEntrynum: the path holds a zero byte");
  DVDFileInfo info{};
  EXPECT_EQ(DVDFastOpen(e.disc.resolve("Short.dat"), &info), 1);
  EXPECT_EQ(info.length, 100u);
  EXPECT_EQ(DVDFastOpen(e.disc.resolve("data"), &info), 0);
}

TEST(ArchiveParse, SizeMismatchAnswersMinusOne) {
  Engine e;
  fx::Bytes image = sample_archive(1);
  TKV_Archive a{};
  EXPECT_EQ(files::parse_in_place(&a, image.data(), std::uint32_t(image.size()) - 4), -1);
  EXPECT_EQ(captured_reports(), fmt::format("host_parse: byte-order mismatch! Please check data format {:x} {:x}\n",
                                            image.size(), image.size() - 4));
}

}  // namespace
