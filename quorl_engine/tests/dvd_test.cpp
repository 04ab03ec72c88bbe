#include "quorl_engine/src/disc/dvd.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "quorl_engine/src/console/files.hpp"
#include "quorl_engine/tests/sample_disc.hpp"
#include "quorl_runtime/src/tu/lbarchive.hpp"
#include "quorl_runtime/src/tu/lbfile.hpp"
#include "quorl_runtime/src/tu/lbheap.hpp"
#include "quorl_runtime/tests/fake_os.hpp"
#include "quorl_runtime/tests/report_capture.hpp"
#include "tests/support/temp_dir.hpp"

namespace {

namespace tcm = quorl_engine::disc::tcm;
namespace dvd = quorl_engine::disc::dvd;
namespace files = quorl_engine::console::files;
namespace fx = quorl::fixtures;
using quorl_engine_test::sample_archive;
using quorl_engine_test::sample_disc;
using quorl_engine_test::w;
using quorl_runtime_test::captured_reports;
using quorl_runtime_test::panic_text;

// The engine's file answers over a synthetic disc (its device the current
// one), game heap 0 as a console heap over the runtime's fake console.
struct Engine : quorl_runtime_test::FakeOs {
  quorl::test::TempDir dir{"quorl-dvd"};
  tcm::Disc disc;
  dvd::Device device;
  quorl_runtime_test::CaptureReports reports;
  quorl_runtime_test::StubInterrupts interrupts;
  quorl_runtime_test::SystemHeapZero heap_zero;

  explicit Engine(const fx::DiscBuilder& b = sample_disc()) : disc(open(dir, b)), device(disc) {
    dvd::set_device(&device);
  }
  ~Engine() { dvd::set_device(nullptr); }
  static tcm::Disc open(const quorl::test::TempDir& dir, const fx::DiscBuilder& b) {
    b.write(dir.path / "game.iso");
    auto d = tcm::open((dir.path / "game.iso").string());
    if (!d) throw std::runtime_error(d.error());
    return std::move(d).value();
  }
};

TEST(EngineFiles, AuxiliaryMemoryCursor) {
  Engine e;
  std::uint32_t len = 0;
  files::ar_free(&len);
  EXPECT_EQ(files::ar_alloc(32), 0x4000u);
  EXPECT_EQ(files::ar_alloc(100), 0x4020u);
  EXPECT_EQ(files::ar_free(&len), 0x4000u);
  EXPECT_EQ(len, 132u);
  EXPECT_EQ(files::ar_alloc(8), 0x4000u);
  EXPECT_EQ(files::ar_get_size(), 0x2000000u);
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
  std::int32_t entry = dvd::convert_path("IfAll.usd");
  EXPECT_GT(entry, 0);
  EXPECT_EQ(dvd::convert_path("nothing.dat"), -1);
  EXPECT_EQ(dvd::convert_path_text("IfAll.usdXX", 9), entry);
  EXPECT_EQ(panic_text([] { dvd::convert_path_text("If\0All", 6); }),
            "internal error: DVDConvertPathToEntrynum: the path holds a zero byte");
  DVDFileInfo info{};
  EXPECT_EQ(dvd::fast_open(e.disc.resolve("Short.dat"), &info), 1);
  EXPECT_EQ(info.length, 100u);
  EXPECT_EQ(dvd::fast_open(e.disc.resolve("data"), &info), 0);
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
