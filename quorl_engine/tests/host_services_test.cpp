#include "quorl_engine/src/console/services.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "quorl_engine/src/host/async.hpp"
#include "quorl_engine/src/host/host.hpp"
#include "quorl_engine/src/console/files.hpp"
#include "quorl_runtime/src/imports.hpp"
#include "quorl_runtime/src/tu/lbext.hpp"
#include "tests/fixtures/disc_builder.hpp"
#include "tests/support/capture_stderr.hpp"
#include "tests/support/temp_dir.hpp"

namespace {

namespace host = quorl_engine::host;
namespace console = quorl_engine::console;
namespace fx = quorl::fixtures;
using quorl_engine::host::Host;

constexpr std::uint64_t block_request = (1u << 20) + 1;  // rounds up to 0x110000

fx::Bytes counting(std::size_t n) {
  fx::Bytes b(n);
  for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(i + 1);
  return b;
}

// A booted host over a small synthetic disc, with the console services
// installed; everything is put back afterwards.
class ConsoleServices : public testing::Test {
 protected:
  void SetUp() override {
    unsetenv("QUORL_ENGINE_LOG");
    fx::DiscBuilder b;
    b.file("data/Sound.dat", counting(64)).file("Other.bin", counting(8));
    b.write(dir_.path / "game.iso");
    auto disc = quorl_engine::disc::tcm::open((dir_.path / "game.iso").string());
    ASSERT_TRUE(disc) << disc.error();
    auto booted = Host::boot(std::move(disc).value(), block_request);
    ASSERT_TRUE(booted) << booted.error();
    host_ = *booted;
    console::install_console_services();
  }
  void TearDown() override {
    unsetenv("QUORL_ENGINE_LOG");
    host::async::reset();
    quorl_engine::console::files::uninstall();
    ::OSGetArenaLo.fn = nullptr;
    ::OSGetArenaHi.fn = nullptr;
    ::OSSetArenaLo.fn = nullptr;
    ::OSGetPhysicalMemSize.fn = nullptr;
    quorl_runtime::report::OSReport.fn = nullptr;
  }

  std::uint8_t* block() const { return reinterpret_cast<std::uint8_t*>(host_->block_start()); }
  std::uint32_t block32(std::uint32_t offset = 0) const {
    return static_cast<std::uint32_t>(host_->block_start() + offset);
  }

  quorl::test::TempDir dir_{"quorl-services"};
  Host* host_ = nullptr;
};

struct Completion {
  std::uint32_t id, arg;
  void* dest;
  std::int32_t cancel;
};
std::vector<Completion> completions;
void on_done(std::uint32_t id, std::uint32_t arg, void* dest, std::int32_t cancel) {
  completions.push_back({id, arg, dest, cancel});
}

std::vector<ARQRequest*> arq_called;
void on_arq(ARQRequest* r) { arq_called.push_back(r); }

TEST_F(ConsoleServices, ArenaAnswersComeFromTheHostBlock) {
  EXPECT_EQ(::OSGetArenaLo(), block());
  EXPECT_EQ(::OSGetArenaHi(), block() + 0x110000);
  EXPECT_EQ(::OSGetPhysicalMemSize(), 0x110000u);
  ::OSSetArenaLo(block() + 0x40);
  EXPECT_EQ(::OSGetArenaLo(), block() + 0x40);
  EXPECT_EQ(host_->os.arena_lo, host_->block_start() + 0x40);
  EXPECT_EQ(::OSDisableInterrupts(), 1);
  EXPECT_EQ(::OSRestoreInterrupts(1), 0);
}

TEST_F(ConsoleServices, HeapTableAnswers) {
  auto* start = reinterpret_cast<void*>(std::uintptr_t{0x81000000});
  std::string log = quorl::test::capture_stderr([&] {
    EXPECT_EQ(::OSInitAlloc(start, block(), 4), reinterpret_cast<void*>(std::uintptr_t{0x81000040}));
    EXPECT_EQ(::OSSetCurrentHeap(0), -1);
    std::int32_t ids[5];
    for (std::int32_t& id : ids) id = ::OSCreateHeap(block(), block() + 0x1000);
    EXPECT_EQ(ids[3], 3) << "four inactive heaps";
    EXPECT_EQ(ids[4], -1);
    ::OSSetCurrentHeap(2);
    ::OSDestroyHeap(9);  // beyond the count: nothing
    EXPECT_EQ(::OSSetCurrentHeap(2), 2);
    ::OSDestroyHeap(2);
    EXPECT_EQ(::OSSetCurrentHeap(0), -1);
    EXPECT_EQ(::OSInitAlloc(start, block(), -3), start);
    EXPECT_EQ(::OSCreateHeap(block(), block() + 0x1000), -1) << "no heaps";
  });
  EXPECT_NE(log.find(fmt::format("engine: OSCreateHeap({:#x}, {:#x}) = 0 (0x1000 bytes)\n", host_->block_start(),
                                 host_->block_start() + 0x1000)),
            std::string::npos)
      << log;
  ::OSInitAlloc(start, start, 0);
}

TEST_F(ConsoleServices, PathLookupLogsMissingFilesAlways) {
  struct Case {
    const char* path;
    const char* engine_log;
    bool found;
    std::string line;
  } cases[] = {
      {"data/Sound.dat", nullptr, true, ""},
      {"data/Sound.dat", "", true, "engine: path data/Sound.dat = entry "},
      {"Nothing.dat", nullptr, false, "engine: disc has no file Nothing.dat\n"},
      {"No\xff.dat", nullptr, false, "engine: disc has no file No\xef\xbf\xbd.dat\n"},
  };
  for (const Case& c : cases) {
    if (c.engine_log) {
      setenv("QUORL_ENGINE_LOG", c.engine_log, 1);
    } else {
      unsetenv("QUORL_ENGINE_LOG");
    }
    std::int32_t entry = -2;
    std::string log = quorl::test::capture_stderr([&] { entry = ::DVDConvertPathToEntrynum(c.path); });
    EXPECT_EQ(entry >= 0, c.found) << c.path;
    EXPECT_TRUE(log.starts_with(c.line)) << c.path << ": " << log;
    EXPECT_EQ(log.empty(), c.line.empty()) << c.path << ": " << log;
  }
  DVDFileInfo info{-7, 9};
  EXPECT_EQ(::DVDFastOpen(::DVDConvertPathToEntrynum("Other.bin"), &info), 1);
  EXPECT_EQ(info.length, 8u);
  DVDFileInfo untouched{-7, 9};
  EXPECT_EQ(::DVDFastOpen(999, &untouched), 0);
  EXPECT_EQ(untouched.entry, -7);
  EXPECT_EQ(::DVDClose(&info), 1);
}

TEST_F(ConsoleServices, CallbackRequestsCompleteAtTheNextFrameStep) {
  const std::int32_t sound = ::DVDConvertPathToEntrynum("data/Sound.dat");
  struct Case {
    std::uint16_t type;
    std::uint32_t dst;
    bool handed_on;
  } cases[] = {
      {0x21, block32(0x100), true},  // main memory
      {0x23, 0x4000, false},         // auxiliary memory, outside the block
  };
  for (const Case& c : cases) {
    completions.clear();
    EXPECT_EQ(::TKV_DevComRequest(sound, 4, c.dst, 16, c.type, 1, &on_done, 77), 0u);
    const std::uint8_t* written =
        c.type == 0x21 ? reinterpret_cast<std::uint8_t*>(std::uintptr_t{c.dst}) : host_->device.aram.data() + c.dst;
    EXPECT_EQ(written[0], 5) << "the transfer happened at once";
    EXPECT_EQ(written[15], 20);
    EXPECT_TRUE(completions.empty());
    EXPECT_TRUE(host::async::run_deferred_once());
    ASSERT_EQ(completions.size(), 1u);
    EXPECT_EQ(completions[0].id, 0u);
    EXPECT_EQ(completions[0].arg, 77u);
    EXPECT_EQ(completions[0].dest, c.handed_on ? reinterpret_cast<void*>(std::uintptr_t{c.dst}) : nullptr);
    EXPECT_EQ(completions[0].cancel, 0);
  }
  ::TKV_DevComRequest(sound, 0, block32(0x200), 4, 0x21, 0, nullptr, 0);
  EXPECT_FALSE(host::async::run_deferred_once()) << "nothing to complete without a callback";
}

TEST_F(ConsoleServices, AuxiliaryMemoryRequestsCopyAtOnce) {
  std::vector<std::uint8_t>& aux = host_->device.aram;
  for (std::uint32_t i = 0; i < 8; ++i) {
    aux[0x100 + i] = static_cast<std::uint8_t>(0xA0 + i);
    block()[0x300 + i] = static_cast<std::uint8_t>(0xB0 + i);
  }
  struct Case {
    const char* what;
    std::uint32_t src, dst, length;
    const std::uint8_t* from;  // null: nothing is copied
    std::uint8_t* to;
  } cases[] = {
      {"aux to aux", 0x100, 0x200, 8, aux.data() + 0x100, aux.data() + 0x200},
      {"main to aux", block32(0x300), 0x400, 8, block() + 0x300, aux.data() + 0x400},
      {"aux to main", 0x100, block32(0x500), 8, aux.data() + 0x100, block() + 0x500},
      {"same place", 0x100, 0x100, 8, nullptr, nullptr},
      {"no length", 0x100, 0x600, 0, nullptr, aux.data() + 0x600},
  };
  for (const Case& c : cases) {
    arq_called.clear();
    ARQRequest r{};
    std::uint8_t before = c.to ? *c.to : 0;
    console::arq_post_request(&r, 3, 1, 2, c.src, c.dst, c.length, &on_arq);
    EXPECT_EQ(r.owner, 3u) << c.what;
    EXPECT_EQ(r.type, 1u);
    EXPECT_EQ(r.priority, 2u);
    EXPECT_EQ(r.source, c.src);
    EXPECT_EQ(r.dest, c.dst);
    EXPECT_EQ(r.length, c.length);
    if (c.from != nullptr) {
      EXPECT_EQ(std::memcmp(c.to, c.from, c.length), 0) << c.what;
    } else if (c.to != nullptr) {
      EXPECT_EQ(*c.to, before) << c.what;
    }
    ASSERT_EQ(arq_called.size(), 1u) << c.what;
    EXPECT_EQ(arq_called[0], &r);
  }
  // A copy reaching past 32 MiB grows the buffer rather than running off it.
  console::arq_post_request(nullptr, 0, 0, 0, block32(0x300), console::aux_memory_size - 4, 8, nullptr);
  ASSERT_GE(aux.size(), std::size_t{console::aux_memory_size} + 4);
  EXPECT_EQ(aux[console::aux_memory_size + 3], 0xB7);
}

TEST_F(ConsoleServices, ReportsGoToStandardError) {
  std::string log = quorl::test::capture_stderr([] { OSReport("heap %d of %s\n", 3, "main"); });
  EXPECT_EQ(log, "heap 3 of main\n");
}

TEST(CutsceneHelpers, DemoMotionFiles) {
  struct Case {
    std::int32_t kind, arg;
    const char* name;
  } cases[] = {
      {0, 10, "ftDemoVi1101MotionFileTovrel"},     {0, 3, "ftDemoVi0102MotionFileTovrel"},
      {17, 9, "ftDemoVi0102MotionFileBrontle"},    {17, 10, "ftDemoVi1101MotionFileBrontle"},
      {17, 11, nullptr},                           {31, 15, "ftDemoVi1201V2MotionFileZoldrusk"},
      {31, 10, nullptr},                           {5, 10, nullptr},
  };
  for (const Case& c : cases) {
    const char* got = console::demo_motion_file_name(c.kind, c.arg);
    EXPECT_EQ(got ? std::string(got) : "", c.name ? std::string(c.name) : "") << c.kind << " " << c.arg;
  }
  EXPECT_EQ(console::demo_motion_file_kind0(10), 0u) << "no registry yet";
  console::set_named_value_reader([](std::string_view name) -> std::optional<std::uintptr_t> {
    if (name == "ftDemoVi1101MotionFileTovrel") return 0x8123;
    if (name == "ftDemoVi1201V2MotionFileZoldrusk") return 0x8456;
    return std::nullopt;
  });
  EXPECT_EQ(console::demo_motion_file_kind0(10), 0x8123u);
  EXPECT_EQ(console::demo_motion_file_kind0(1), 0u) << "nothing registered under the name";
  EXPECT_EQ(console::demo_motion_file_kind17(12), 0u);
  EXPECT_EQ(console::demo_motion_file_kind31(15), 0x8456u);
  console::set_named_value_reader(nullptr);
  int x = 0;
  EXPECT_EQ(console::identity(&x), &x);
}

}  // namespace
