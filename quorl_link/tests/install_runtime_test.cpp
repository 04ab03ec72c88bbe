// The runtime's imports as quorl_link fills them: the runtime's units over
// the engine's console services.
#include "quorl_link/src/install_runtime.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "quorl_engine/src/console/files.hpp"
#include "quorl_engine/src/console/os.hpp"
#include "quorl_engine/src/console/overrides.hpp"
#include "quorl_engine/src/console/seam_entries.hpp"
#include "quorl_engine/src/console/services.hpp"
#include "quorl_engine/src/host/async.hpp"
#include "quorl_engine/src/host/host.hpp"
#include "quorl_engine/tests/sample_disc.hpp"
#include "quorl_link/src/seams.hpp"
#include "quorl_link_abi/src/seam_site.hpp"
#include "quorl_runtime/src/imports.hpp"
#include "quorl_runtime/src/tu/jobj.hpp"
#include "quorl_runtime/src/tu/lbarchive.hpp"
#include "quorl_runtime/src/tu/lbext.hpp"
#include "quorl_runtime/src/tu/lbfile.hpp"
#include "quorl_runtime/src/tu/memory.hpp"
#include "quorl_runtime/src/tu/video.hpp"
#include "quorl_runtime/src/tu/wobj.hpp"
#include "quorl_runtime/tests/fake_os.hpp"
#include "quorl_runtime/tests/report_capture.hpp"
#include "quorl_types/gen/records_save.hpp"
#include "tests/fixtures/disc_builder.hpp"
#include "tests/support/capture_stderr.hpp"
#include "tests/support/temp_dir.hpp"

namespace {

namespace host = quorl_engine::host;
namespace console = quorl_engine::console;
namespace files = quorl_engine::console::files;
namespace tcm = quorl_engine::disc::tcm;
namespace dvd = quorl_engine::disc::dvd;
namespace fx = quorl::fixtures;
using quorl_engine::host::Host;
using quorl_engine_test::be32;
using quorl_engine_test::sample_disc;
using quorl_engine_test::w;
using quorl_runtime_test::captured_reports;
using quorl_runtime_test::panic_text;

// --- the console services over a booted host

constexpr std::uint64_t block_request = (1u << 20) + 1;  // rounds up to 0x110000

fx::Bytes counting(std::size_t n) {
  fx::Bytes b(n);
  for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(i + 1);
  return b;
}

// A booted host over a small synthetic disc, with the console services
// installed as engine init has them installed; everything is put back
// afterwards.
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
    quorl_link::install_console_services();
  }
  void TearDown() override {
    unsetenv("QUORL_ENGINE_LOG");
    host::async::reset();
    quorl_link::uninstall_file_services();
    for (auto* slot : {&OSGetArenaLo, &OSGetArenaHi}) slot->fn = nullptr;
    OSSetArenaLo.fn = nullptr;
    OSGetPhysicalMemSize.fn = nullptr;
    quorl_runtime::report::OSReport.fn = nullptr;
    Env1.fn = nullptr;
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

// --- the file and archive units over the engine's file answers

// The file answers over a synthetic disc, game heap 0 as a console heap over
// the runtime's fake console.
struct Engine : quorl_runtime_test::FakeOs {
  quorl::test::TempDir dir{"quorl-files"};
  tcm::Disc disc;
  dvd::Device device;
  quorl_runtime_test::CaptureReports reports;
  quorl_runtime_test::StubInterrupts interrupts;
  quorl_runtime_test::SystemHeapZero heap_zero;
  static std::int32_t saved_us;

  explicit Engine(const fx::DiscBuilder& b = sample_disc()) : disc(open(dir, b)), device(disc) {
    quorl_link::install_file_services(device);
    gmMainLib_GetGamePrefs.fn = [] {
      static quorl_types::gen::GamePrefs prefs;
      prefs.saved_language = static_cast<std::uint8_t>(saved_us);
      return &prefs;
    };
  }
  ~Engine() {
    quorl_link::uninstall_file_services();
    gmMainLib_GetGamePrefs.fn = nullptr;
  }
  static tcm::Disc open(const quorl::test::TempDir& dir, const fx::DiscBuilder& b) {
    b.write(dir.path / "game.iso");
    auto d = tcm::open((dir.path / "game.iso").string());
    if (!d) throw std::runtime_error(d.error());
    return std::move(d).value();
  }
};
std::int32_t Engine::saved_us = 0;

TEST(RuntimeFiles, ArchivesLoadByNameWithTheirLanguageVariant) {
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

TEST(RuntimeFiles, BareAndCaseInsensitiveNamesFindFilesAnywhere) {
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

TEST(RuntimeFiles, MissingSymbolAndFileStopWithTheGameTexts) {
  Engine e;
  void* out = nullptr;
  const std::uintptr_t list[] = {w(&out), w("First"), 0};
  EXPECT_EQ(panic_text([&] { lbArchive_LoadSymbols("PlCo.dat", list, 3); }),
            "__assert: src/quorl/lb/lbarchive.c:87: 0");
  EXPECT_EQ(captured_reports(), "Cannot find symbol First.\n");
  EXPECT_EQ(panic_text([] { lbFileGetSize("Nowhere"); }), "__assert: lb/lbfile.c:116: entry_num != -1");
}

TEST(RuntimeFiles, FixedListAdapters) {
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

// --- the runtime heap

// The runtime heap on the engine's answers, over a plain buffer.
TEST(OSHeaps, RuntimeAllocatesThroughInstalledSlots) {
  quorl_link::install_heap_services();
  Snap_NoteMem.fn = [](std::int32_t, void*, std::uint32_t, std::int32_t) {};
  PcTraceHeapEnabled.fn = [] { return std::int32_t{0}; };
  std::vector<std::uint8_t> buf(0x10000);
  auto* lo = buf.data() + (32 - reinterpret_cast<std::uintptr_t>(buf.data()) % 32);
  testing::internal::CaptureStderr();
  console::OSInitAlloc(lo, lo + 0x8000, 2);
  std::int32_t id = console::OSCreateHeap(lo + 0x40, lo + 0x40 + 0x1000);
  console::OSSetCurrentHeap(id);
  auto* a = static_cast<std::uint8_t*>(TKV_MemAlloc(100));
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(a) % 32, 0u);
  EXPECT_GE(a, lo + 0x40);
  std::uint32_t before = static_cast<std::uint32_t>(console::OSCheckHeap(id));
  TKV_Free(a);
  EXPECT_EQ(static_cast<std::uint32_t>(console::OSCheckHeap(id)), 0xFE0u);
  EXPECT_LT(before, 0xFE0u);
  EXPECT_EQ(console::OSAllocFromHeap(id, 0x2000), nullptr);
  std::string log = testing::internal::GetCapturedStderr();
  auto base = reinterpret_cast<std::uintptr_t>(lo);
  EXPECT_NE(
      log.find(fmt::format("engine: OSCreateHeap({:#x}, {:#x}) = 0 (0x1000 bytes)\n", base + 0x40, base + 0x1040)),
      std::string::npos)
      << log;
  EXPECT_NE(log.find("engine: OSAllocFromHeap(heap 0, 0x2000) failed; heap has 0xfe0 free\n"), std::string::npos)
      << log;
  console::OSInitAlloc(lo, lo, 0);  // drop the heaps over the buffer
  Snap_NoteMem.fn = nullptr;
  PcTraceHeapEnabled.fn = nullptr;
}

// --- what engine init's steps point the slots at

TEST(InstallRuntime, EngineOverridesAreTheEnginesAlarmAndRenderNesting) {
  quorl_link::install_engine_overrides();
  EXPECT_EQ(OSSetAlarm.fn, &console::set_alarm);
  EXPECT_TRUE(TKV_GObj_RenderBeginHook.installed());
  EXPECT_TRUE(TKV_GObj_RenderEndHook.installed());
  OSSetAlarm.fn = nullptr;
  TKV_GObj_RenderBeginHook.fn = nullptr;
  TKV_GObj_RenderEndHook.fn = nullptr;
}

TEST_F(ConsoleServices, TheEnvironmentReaderAndTheHeapCallsAreTheEngines) {
  EXPECT_EQ(Env1.fn, &console::env_present);
  EXPECT_EQ(OSInitAlloc.fn, &console::OSInitAlloc);
  EXPECT_EQ(TKV_SetHeap.fn, &console::TKV_SetHeap);
  EXPECT_EQ(TKV_DevComRequest.fn, &console::dev_com_request_deferred);
  EXPECT_EQ(DVDConvertPathToEntrynum.fn, &console::path_to_entry);
  EXPECT_EQ(TKV_DevComRequestAt.fn, &files::dev_com_request_at);
}

TEST(InstallRuntime, LightCallsAnswerThroughTheirSeams) {
  namespace gx = quorl_runtime::gx;
  quorl_link::seams_gen::install_defaults();
  gx::GXLightObj light{};
  gx::GXInitLightPos(&light, 1.0f, 2.0f, 3.0f);
  gx::GXLoadLightObjImm(&light, 0x1);
  auto answered = quorl_link_abi::seams_answered();
  for (const char* name : {"GXInitLightPos", "GXLoadLightObjImm"}) {
    EXPECT_NE(std::find(answered.begin(), answered.end(), name), answered.end()) << name;
  }
  for (auto* s : {&gx::GXInitLightPos, &gx::GXInitLightDir}) s->fn = nullptr;
  gx::GXInitLightColor.fn = nullptr;
  gx::GXInitLightAttn.fn = nullptr;
  gx::GXInitLightSpot.fn = nullptr;
  gx::GXInitLightDistAttn.fn = nullptr;
  gx::GXLoadLightObjImm.fn = nullptr;
}

TEST(InstallRuntime, ReferenceObjectCallsReachTheirBodies) {
  quorl_link::seams_gen::install_defaults();
  EXPECT_EQ(wobj::TKV_RObjLoadDesc.fn, nullptr);  // no seam stands in for a built body
  EXPECT_EQ(wobj::TKV_RObjLoadDesc.body, &::TKV_RObjLoadDesc);
  EXPECT_EQ(wobj::TKV_RObjAnimAll.fn, nullptr);
  EXPECT_EQ(wobj::TKV_RObjAnimAll.body, &::TKV_RObjAnimAll);
  EXPECT_EQ(jobj::TKV_RObjUpdateAll.fn, nullptr);
  EXPECT_EQ(jobj::TKV_RObjUpdateAll.body, &::TKV_RObjUpdateAll);
  EXPECT_EQ(jobj::TKV_RObjRemoveAll.fn, nullptr);
  EXPECT_EQ(jobj::TKV_RObjRemoveAll.body, &::TKV_RObjRemoveAll);
}

TEST(InstallRuntime, WorldPositionsSetUpJointMatricesThroughTheJointUnit) {
  quorl_link::seams_gen::install_defaults();
  EXPECT_EQ(wobj::TKV_JObjSetupMatrixSub.fn, nullptr);  // no seam stands in for a built body
  EXPECT_EQ(wobj::TKV_JObjSetupMatrixSub.body, &::TKV_JObjSetupMatrixSub);
}

TEST(InstallRuntime, TrackersNotBuiltYetAnswerZero) {
  quorl_link::install_runtime();
  EXPECT_EQ(Snap_InRender(), 0);
  EXPECT_EQ(lbDvd_8001819C("PlCo.dat"), nullptr);
  EXPECT_EQ(PcTraceHeapEnabled(), 0);
}

// The graphics layer is not built yet: a render pass starts on the seams of
// its two calls, outside the lenient window too.
TEST(InstallRuntime, ARenderPassStartsOnTheGraphicsSeams) {
  namespace vi = quorl_runtime::video;
  vi::GXSetPixelFmt.fn = nullptr;
  vi::GXSetFieldMode.fn = nullptr;
  quorl_link::seams_gen::install_defaults();
  EXPECT_TRUE(vi::GXSetPixelFmt.installed());
  EXPECT_TRUE(vi::GXSetFieldMode.installed());
  std::string stop;
  quorl::test::capture_stderr([&] { stop = panic_text([] { TKV_StartRender(TKV_RP_TOPHALF); }); });
  EXPECT_EQ(stop, "");
  EXPECT_EQ(TKV_GetCurrentRenderPass(), TKV_RP_TOPHALF);
  quorl::test::capture_stderr([] { TKV_StartRender(TKV_RP_SCREEN); });
  vi::GXSetPixelFmt.fn = nullptr;
  vi::GXSetFieldMode.fn = nullptr;
}

}  // namespace
