#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "quorl_core/src/link/switches.hpp"
#include "quorl_engine/src/disc/dvd.hpp"
#include "quorl_engine/src/host/block.hpp"
#include "quorl_engine/src/host/boot.hpp"
#include "quorl_engine/src/host/host.hpp"
#include "quorl_engine/src/snapshot/memwatch.hpp"
#include "quorl_engine/tests/host_fake_game.hpp"
#include "quorl_os/src/vm.hpp"
#include "quorl_runtime/src/tu/tkvrand.hpp"
#include "tests/fixtures/disc_builder.hpp"
#include "tests/support/capture_stderr.hpp"
#include "tests/support/panic_text.hpp"
#include "tests/support/temp_dir.hpp"

namespace {

namespace host = quorl_engine::host;
namespace imports = quorl_engine::imports;
namespace tcm = quorl_engine::disc::tcm;
namespace fx = quorl::fixtures;
using quorl::test::fake;
using quorl_engine::host::Host;
using quorl_engine::host::LaunchRecord;
using Calls = std::vector<std::string>;

// Host blocks stay reserved for the whole process: keep them small.
constexpr std::uint64_t block_bytes = 1 << 20;

// The engine's start-up switches, unset for the test and put back after it.
class EngineEnv {
 public:
  EngineEnv() {
    for (const char* name : names) {
      const char* v = std::getenv(name);
      saved_.push_back(v ? std::optional<std::string>(v) : std::nullopt);
      unsetenv(name);
    }
  }
  ~EngineEnv() {
    for (std::size_t i = 0; i < std::size(names); ++i) {
      if (saved_[i]) {
        setenv(names[i], saved_[i]->c_str(), 1);
      } else {
        unsetenv(names[i]);
      }
    }
  }
  void set(const char* name, const char* value) { setenv(name, value, 1); }

 private:
  static constexpr const char* names[] = {
      "QUORL_CRASH_TRACE", "QUORL_TAG_PARTNER", "QUORL_ENGINE_HEADLESS",  "QUORL_ENGINE_NO_WIDE", "QUORL_PS_TRACE",
      "QUORL_RAND_TRACE",  "QUORL_TEST_SEED",   "QUORL_ENGINE_PRE_DRAWS", "QUORL_NO_RECLAIM",     "QUORL_SNAP_DBG"};
  std::vector<std::optional<std::string>> saved_;
};

fx::Bytes runtime_block() {
  fx::Bytes b(host::executable_block_size);
  for (std::size_t i = 0; i < b.size(); ++i) b[i] = static_cast<std::uint8_t>(i * 7 + 3);
  return b;
}

// A disc image in a temporary folder whose executable holds (or lacks) the
// block engine init reads.
struct TestDisc {
  quorl::test::TempDir dir{"quorl-host"};
  std::filesystem::path path = dir.path / "game.iso";
  explicit TestDisc(bool with_block = true) {
    fx::DiscBuilder b;
    b.file("usa.ini", "ini");
    if (with_block) b.section(7, host::executable_block_at, runtime_block());
    b.write(path);
  }
  tcm::Disc open() const {
    auto d = tcm::open(path.string());
    if (!d) throw std::runtime_error(d.error());
    return std::move(d).value();
  }
};

std::uint32_t rand_steps(std::uint32_t seed, int draws) {
  for (int i = 0; i < draws; ++i) seed = seed * 214013u + 2531011u;
  return seed;
}

// Counts the readers dropped.
struct CountingPads : host::PadReader {
  static inline int dropped = 0;
  ~CountingPads() override { ++dropped; }
  std::uint32_t poll(PADStatus*) override { return 0; }
  void rumble(std::int32_t, std::uint32_t, bool) override {}
};

// The calls after `last` (exclusive); all of them when `last` is absent.
Calls after(const Calls& calls, const std::string& last) {
  auto at = std::find(calls.begin(), calls.end(), last);
  return at == calls.end() ? calls : Calls(at + 1, calls.end());
}

bool is_candidate(std::uintptr_t at) {
  return at >= host::low_block_first && (at - host::low_block_first) % host::low_block_step == 0;
}

// The span is under the write watch snapshots query.
bool watched(std::uintptr_t at, std::uint64_t bytes) {
  std::vector<std::uintptr_t> pages;
  return quorl_engine::snapshot::memwatch::peek(at, bytes, pages);
}

TEST(HostBoot, GetBeforeAnyBootStops) {
  // In a fresh process: this one may have booted a host already.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        std::string text = host::booted() ? "booted" : quorl::test::panic_text([] { Host::get(); });
        std::fprintf(stderr, "%s\n", text.c_str());
        std::_Exit(text == "quorl_engine::Host::boot has not run" ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

TEST(HostBoot, TheBlockIsRoundedTo64KiBAndTheAuxiliaryMemoryIsZero) {
  TestDisc disc;
  auto booted = Host::boot(disc.open(), block_bytes + 1);
  ASSERT_TRUE(booted) << booted.error();
  Host& h = **booted;
  EXPECT_EQ(&Host::get(), &h);
  EXPECT_EQ(h.block_size(), block_bytes + 65536);
  EXPECT_TRUE(is_candidate(h.block_start())) << std::hex << h.block_start();
  EXPECT_LE(h.block_start() + h.block_size(), host::low_limit);
  EXPECT_EQ(h.os.arena_lo, h.block_start());
  EXPECT_EQ(h.os.arena_hi, h.block_start() + h.block_size());
  EXPECT_EQ(h.os.max_heaps, 0);
  EXPECT_EQ(h.os.current_heap, -1);
  EXPECT_TRUE(h.in_block(h.block_start() + h.block_size() - 1));
  EXPECT_FALSE(h.in_block(h.block_start() + h.block_size()));
  EXPECT_FALSE(h.in_block(h.block_start() - 1));
  ASSERT_EQ(h.device.aram.size(), 33554432u);
  EXPECT_TRUE(std::all_of(h.device.aram.begin(), h.device.aram.end(), [](std::uint8_t b) { return b == 0; }));
  EXPECT_EQ(h.disc.path(), disc.path.string());
  EXPECT_EQ(h.device.disc, &h.disc);
  EXPECT_EQ(&quorl_engine::disc::dvd::device(), &h.device);
  EXPECT_TRUE(h.archives.empty());
  EXPECT_TRUE(h.notes.empty());
  auto* bytes = reinterpret_cast<volatile std::uint8_t*>(h.block_start());
  bytes[0] = 1;
  bytes[h.block_size() - 1] = 2;
  EXPECT_EQ(bytes[0] + bytes[h.block_size() - 1], 3);
}

TEST(HostBoot, ASecondBootTakesANewBlockAndFreshAuxiliaryMemory) {
  TestDisc disc;
  auto first = Host::boot(disc.open(), block_bytes);
  ASSERT_TRUE(first) << first.error();
  std::uintptr_t first_at = (*first)->block_start();
  (*first)->device.aram[12345] = 0xAB;
  auto second = Host::boot(disc.open(), block_bytes);
  ASSERT_TRUE(second) << second.error();
  Host& h = **second;
  EXPECT_NE(h.block_start(), first_at);
  EXPECT_TRUE(is_candidate(h.block_start()));
  EXPECT_EQ(&Host::get(), &h);
  EXPECT_EQ(h.device.aram[12345], 0);
  EXPECT_EQ(&quorl_engine::disc::dvd::device(), &h.device);
  // The first block is still reserved, but only the new one is watched.
  void* again = quorl_os::vm::place_fixed(first_at, block_bytes, quorl_os::vm::Access::read_write);
  EXPECT_EQ(again, nullptr);
  if (again) quorl_os::vm::release(again, block_bytes);
  EXPECT_FALSE(watched(first_at, block_bytes));
  EXPECT_TRUE(watched(h.block_start(), h.block_size()));
}

TEST(HostBoot, BootsWithoutEndKeepEachNewBlockWatched) {
  // More boots than the write watch has ranges: a snapshot of the last host
  // still finds its block watched.
  TestDisc disc;
  for (int i = 0; i < 20; ++i) {
    auto booted = Host::boot(disc.open(), block_bytes);
    ASSERT_TRUE(booted) << "boot " << i << ": " << booted.error();
    EXPECT_TRUE(watched((*booted)->block_start(), (*booted)->block_size())) << "boot " << i;
  }
}

TEST(HostBoot, ABlockThatFitsNowhereLeavesTheHostInPlace) {
  TestDisc disc;
  auto first = Host::boot(disc.open(), block_bytes);
  ASSERT_TRUE(first) << first.error();
  auto refused = Host::boot(disc.open(), 0x7F000001);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "no 0x7f010000-byte block below 4 GiB");
  EXPECT_EQ(&Host::get(), *first);
}

class EngineInit : public quorl::test::FakeGameTest {
 protected:
  void TearDown() override {
    host::set_post_install_hook({});
    host::tag_partners().fill(-1);
    quorl::link::set_stub_switch(quorl::link::StubSwitch::boot, false);
    FakeGameTest::TearDown();
  }
  EngineEnv env;
};

TEST_F(EngineInit, RunsItsStepsInOrder) {
  TestDisc disc;
  quorl::test::TempDir trace_dir{"quorl-rand-trace"};
  std::filesystem::path trace = trace_dir.path / "rand.txt";
  quorl::test::write_file(trace, "old lines");
  env.set("QUORL_CRASH_TRACE", "");
  env.set("QUORL_PS_TRACE", "");
  env.set("QUORL_TAG_PARTNER", " Jusk");
  env.set("QUORL_TEST_SEED", "+7");
  env.set("QUORL_RAND_TRACE", trace.c_str());
  host::set_post_install_hook(
      [] { fake->record(std::string("post-install hook, pads ") + (host::pad_reader() ? "in" : "out")); });
  auto pads = std::make_unique<CountingPads>();
  host::PadReader* reader = pads.get();

  auto init = host::init_engine(disc.open(), block_bytes, std::move(pads));
  ASSERT_TRUE(init) << init.error();

  EXPECT_EQ(take_calls(), (Calls{"install_crash_trace",
                                 "aspect_stored",
                                 "use_fixed_wide_view",
                                 "install_engine_overrides",
                                 "install_digest_hook",
                                 "set_particles_ready",
                                 "item_shared_record_start",
                                 "install_link_groups",
                                 "install_game_tables",
                                 "set_particle_trace 1",
                                 "start_mod_host",
                                 "install_rand_trace",
                                 "name_item_archive ItCo.dat ItCo.usd itPublicData",
                                 "install_console_services",
                                 "install_pad_entries",
                                 "install_seams",
                                 "install_custom_fighter_host",
                                 "install_control_entries",
                                 "install_snap_hooks service",
                                 "install_seam_defaults",
                                 "install_block_entries",
                                 "install_primary_dispatch",
                                 "post-install hook, pads in",
                                 "write_start_statics",
                                 "scene_object_alloc_setup",
                                 "pad_sampling_setup",
                                 "set_item_spawner_ready",
                                 "runtime_memory_setup",
                                 "runtime_file_setup",
                                 "card_modules_setup",
                                 "card_probe_setup",
                                 "reset_code_read",
                                 "runtime_library_setup 49152 7",
                                 "main_library_setup"}));
  EXPECT_EQ(Host::get().disc.path(), disc.path.string());
  EXPECT_EQ(host::pad_reader(), reader);
  EXPECT_EQ(TKV_RandSeed(), 7u);
  EXPECT_EQ(host::tag_partners()[0], 7);
  EXPECT_FALSE(host::headless());
  EXPECT_TRUE(quorl::link::stub_switch(quorl::link::StubSwitch::boot));
  fx::Bytes expected = runtime_block();
  std::span<const std::uint8_t> kept = host::executable_block();
  EXPECT_TRUE(std::equal(kept.begin(), kept.end(), expected.begin(), expected.end()));
  ASSERT_NE(host::rand_trace_file(), nullptr);
  EXPECT_EQ(quorl::test::read_file(trace), "");
  EXPECT_FALSE(quorl::alloc::routing::switch_on());
}

TEST_F(EngineInit, AFailedHostBootEndsInitAndDropsThePadReader) {
  TestDisc disc;
  Host* before = host::booted() ? &Host::get() : nullptr;
  int dropped = CountingPads::dropped;
  auto init = host::init_engine(disc.open(), 0x7F000001, std::make_unique<CountingPads>());
  ASSERT_FALSE(init);
  EXPECT_EQ(init.error(), "no 0x7f010000-byte block below 4 GiB");
  EXPECT_EQ(CountingPads::dropped, dropped + 1);
  EXPECT_TRUE(game.calls.empty());
  EXPECT_EQ(host::booted() ? &Host::get() : nullptr, before);
}

quorl::Result<void> tables_fail(const tcm::Disc&) { return quorl::err("PlCo.dat: no motion table"); }
quorl::Result<void> mod_host_fails() { return quorl::err("wasm: bad magic"); }

TEST_F(EngineInit, TableAndModHostErrorsEndIt) {
  // No executable block on this disc: its read fails, and that is ignored.
  TestDisc disc(false);
  struct Case {
    void (*arrange)();
    const char* error;
    const char* last_call;
  } cases[] = {
      {[] { imports::install_game_tables.fn = &tables_fail; }, "PlCo.dat: no motion table", "install_link_groups"},
      {[] { imports::start_mod_host.fn = &mod_host_fails; }, "modhost: wasm: bad magic", "set_particle_trace 0"},
  };
  for (const Case& c : cases) {
    quorl::test::install_fake_game();
    c.arrange();
    auto init = host::init_engine(disc.open(), block_bytes, nullptr);
    ASSERT_FALSE(init) << c.error;
    EXPECT_EQ(init.error(), c.error);
    Calls calls = take_calls();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back(), c.last_call);
  }
}

TEST_F(EngineInit, ARandTraceFileThatCannotBeCreatedStillInstallsTheHook) {
  TestDisc disc;
  env.set("QUORL_RAND_TRACE", "/nonexistent-quorl-folder/rand.txt");
  auto init = host::init_engine(disc.open(), block_bytes, nullptr);
  ASSERT_TRUE(init) << init.error();
  EXPECT_EQ(host::rand_trace_file(), nullptr);
  Calls calls = take_calls();
  EXPECT_NE(std::find(calls.begin(), calls.end(), "install_rand_trace"), calls.end());
  EXPECT_EQ(TKV_RandSeed(), host::default_seed);
}

TEST_F(EngineInit, TheWideViewFollowsBridgeHeadlessAndStoredAspect) {
  struct Case {
    bool bridge, headless, stored, no_wide;
    Calls calls;
  } cases[] = {
      {false, false, false, false, {"aspect_stored", "use_fixed_wide_view"}},
      {false, false, false, true, {"aspect_stored"}},
      {true, false, false, false, {"aspect_stored", "widescreen_settings", "store_aspect 1.777778", "use_bridge_view"}},
      {true, true, false, false, {"aspect_stored", "use_fixed_wide_view"}},
      {false, false, true, false, {"aspect_stored", "aspect_stored", "use_bridge_view"}},
  };
  game.wide = {true, 0};
  for (const Case& c : cases) {
    host::set_bridge(c.bridge);
    host::set_headless(c.headless);
    game.aspect_stored = c.stored;
    if (c.no_wide) {
      env.set("QUORL_ENGINE_NO_WIDE", "");
    } else {
      unsetenv("QUORL_ENGINE_NO_WIDE");
    }
    host::choose_wide_view();
    EXPECT_EQ(take_calls(), c.calls) << c.bridge << c.headless << c.stored << c.no_wide;
  }
}

TEST(EngineAspect, TheStoredRatioComesFromTheWidescreenSettings) {
  struct Case {
    bool on;
    double ratio, stored;
  } cases[] = {
      {false, 2.0, 0}, {true, 0, 16.0 / 9},        {true, -1, 16.0 / 9},  {true, 4.0 / 3, 0},
      {true, 1.0, 0},  {true, 16.0 / 9, 16.0 / 9}, {true, 5.0, 32.0 / 9}, {true, 2.0, 2.0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(host::aspect_from({c.on, c.ratio}), c.stored) << c.on << " " << c.ratio;
  }
}

class TagPartners : public quorl::test::FakeGameTest {
 protected:
  void TearDown() override {
    host::tag_partners().fill(-1);
    FakeGameTest::TearDown();
  }
};

TEST_F(TagPartners, NamesSetTheirPortsAndUnknownOnesAreLogged) {
  struct Case {
    const char* value;
    std::array<std::int8_t, 4> partners;
    const char* log;
  } cases[] = {
      {",none,bogus,FOX ,jusk", {5, 6, -1, 2}, "tag: QUORL_TAG_PARTNER: unknown character \"bogus\" for port 3\n"},
      {" Jusk ", {7, 6, -1, -1}, ""},
      {"NONE,fox", {5, 2, -1, -1}, ""},
      {"", {5, 6, -1, -1}, ""},
      {"x\"y", {5, 6, -1, -1}, "tag: QUORL_TAG_PARTNER: unknown character \"x\\\"y\" for port 1\n"},
  };
  for (const Case& c : cases) {
    host::tag_partners() = {5, 6, -1, -1};
    std::string log = quorl::test::capture_stderr([&] { host::apply_tag_partners(c.value); });
    EXPECT_EQ(host::tag_partners(), c.partners) << c.value;
    EXPECT_EQ(log, c.log);
  }
}

TEST(BootSwitches, TheSeedAndThePreDrawsAreUnsignedDecimals) {
  EngineEnv env;
  struct Case {
    const char* value;  // null: unset
    std::uint32_t seed, draws;
  } cases[] = {
      {nullptr, 12345, 0},
      {"-1", 12345, 0},
      {"4294967296", 12345, 0},
      {"+7", 7, 7},
      {"7", 7, 7},
      {"", 12345, 0},
      {"+", 12345, 0},
      {"-", 12345, 0},
      {" 7", 12345, 0},
      {"4294967295", 4294967295u, 4294967295u},
  };
  for (const Case& c : cases) {
    if (c.value) {
      env.set("QUORL_TEST_SEED", c.value);
      env.set("QUORL_ENGINE_PRE_DRAWS", c.value);
    } else {
      unsetenv("QUORL_TEST_SEED");
      unsetenv("QUORL_ENGINE_PRE_DRAWS");
    }
    EXPECT_EQ(host::read_test_seed(), c.seed) << (c.value ? c.value : "unset");
    EXPECT_EQ(host::read_pre_draws(), c.draws) << (c.value ? c.value : "unset");
  }
}

class BootOperations : public EngineInit {};

std::string ptr_text(const void* address) { return fmt::format("{}", fmt::ptr(address)); }

TEST_F(BootOperations, BootSceneEntersTheBootSceneAndLogsItsStates) {
  TestDisc disc;
  env.set("QUORL_TEST_SEED", "100");
  env.set("QUORL_ENGINE_PRE_DRAWS", "3");
  env.set("QUORL_ENGINE_HEADLESS", "");
  host::set_bridge(true);
  game.scenes[2].kind = 5;
  game.scenes[2].minors = {1, 4, 255, 6};
  LaunchRecord launch;
  launch.players[0].fighter = quorl_engine::host::first_name_handle;
  launch.players[1].fighter = 3;

  std::optional<quorl::Result<host::Engine>> booted;
  std::string log =
      quorl::test::capture_stderr([&] { booted.emplace(host::boot_scene(disc.open(), block_bytes, nullptr, launch)); });
  ASSERT_TRUE(*booted) << booted->error();
  EXPECT_TRUE(host::headless());
  const host::Engine& e = booted->value();
  imports::EnteredScene scene = game.entered(2);
  EXPECT_EQ(e.live, 1u);
  EXPECT_EQ(e.scene, scene);
  EXPECT_EQ(e.frame_fn, scene.frame);
  EXPECT_EQ(e.scene_rec, scene.info);
  EXPECT_EQ(e.frame_fn2, scene.frame);
  EXPECT_EQ(e.frame, 0);
  EXPECT_EQ(e.stopped, 0);
  Calls calls = take_calls();
  // Headless with the bridge: the fixed wide scale.
  EXPECT_NE(std::find(calls.begin(), calls.end(), "use_fixed_wide_view"), calls.end());
  EXPECT_EQ(after(calls, "main_library_setup"),
            (Calls{"resolve_fighter_names", "install_launch_entries", "install_versus_launch", "scene_preload 1 2",
                   "scene_lookup 2", "scene_enter 2", "scene_begin 2"}));
  imports::SceneEntry* entry = game.entry(2);
  std::string states = fmt::format(
      "vs mode {} kind 5 states {} curr_state 3\n  state[0] id 1\n  state[1] id 4\n"
      "  state[2] id 255\n",
      ptr_text(entry), ptr_text(game.scenes[2].minors.data()));
  EXPECT_NE(log.find(states), std::string::npos) << log;
  // One draw before the preload, three after the entry.
  EXPECT_EQ(TKV_RandSeed(), rand_steps(100, 4));
  EXPECT_EQ(host::launch_record().players[0].fighter, 9);
  EXPECT_EQ(host::launch_record().players[1].fighter, 3);
  EXPECT_EQ(host::current_major_entry(), entry);
}

TEST_F(BootOperations, ASinglePlayerLaunchAndAStateListWithoutItsEnd) {
  TestDisc disc;
  game.scenes[7].minors.fill(8);
  LaunchRecord launch;
  launch.boot_scene = 7;
  launch.solo_mode = 0;
  std::optional<quorl::Result<host::Engine>> booted;
  std::string log =
      quorl::test::capture_stderr([&] { booted.emplace(host::boot_scene(disc.open(), block_bytes, nullptr, launch)); });
  ASSERT_TRUE(*booted) << booted->error();
  EXPECT_EQ(booted->value().scene, game.entered(7));
  EXPECT_EQ(after(take_calls(), "main_library_setup"),
            (Calls{"resolve_fighter_names", "install_launch_entries", "install_one_player_launch", "scene_preload 1 7",
                   "scene_lookup 7", "scene_enter 7", "scene_begin 7"}));
  EXPECT_NE(log.find("  state[11] id 8\n"), std::string::npos) << log;
  EXPECT_EQ(log.find("state[12]"), std::string::npos) << log;
  EXPECT_EQ(TKV_RandSeed(), rand_steps(host::default_seed, 1));

  // A reboot leaves the scene and starts again at major scene 2, drawing
  // nothing and logging nothing.
  host::Engine engine = booted->value();
  LaunchRecord again;
  again.solo_mode = -1;
  again.stage = 31;
  log = quorl::test::capture_stderr([&] { host::reboot_scene(engine, again); });
  EXPECT_EQ(log, "");
  EXPECT_EQ(take_calls(),
            (Calls{"mark_scene_exit", "scene_end", "scene_exit 7", "resolve_fighter_names", "install_launch_entries",
                   "install_versus_launch", "scene_preload 1 2", "scene_lookup 2", "scene_enter 2", "scene_begin 2"}));
  EXPECT_EQ(engine.live, 1u);
  EXPECT_EQ(engine.stopped, 0);
  EXPECT_EQ(engine.scene, game.entered(2));
  EXPECT_EQ(TKV_RandSeed(), rand_steps(host::default_seed, 1));
  EXPECT_EQ(host::launch_record().stage, 31);
  EXPECT_EQ(host::current_major_entry(), game.entry(2));
}

TEST_F(BootOperations, BootDirectFollowsTheCardAndTheLaunchScene) {
  TestDisc disc;
  struct Case {
    bool probe, card;
    std::uint8_t major;
    std::int32_t launch;
    bool no_reclaim;
    bool memcard_entries, draw;
  } cases[] = {
      {false, true, 5, -1, true, false, false},
      {true, true, 5, -1, false, true, true},
      {false, false, 40, 0, false, true, false},
      {true, false, 5, 3, false, false, true},
  };
  for (const Case& c : cases) {
    std::string label = fmt::format("probe {} card {} major {} launch {}", c.probe, c.card, c.major, c.launch);
    host::set_card_probe(c.probe);
    host::set_launch_scene(c.launch);
    game.card = c.card;
    if (c.no_reclaim) {
      env.set("QUORL_NO_RECLAIM", "");
    } else {
      unsetenv("QUORL_NO_RECLAIM");
    }
    auto booted = host::boot_direct(disc.open(), block_bytes, nullptr, c.major);
    ASSERT_TRUE(booted) << booted.error();
    bool card = c.probe && c.card;
    Calls calls = take_calls();
    EXPECT_EQ(calls.front() == "card_present", c.probe) << label;
    Calls expected{fmt::format("install_direct_start {}", card ? 1 : 0), "fill_versus_start_data"};
    if (c.memcard_entries) expected.push_back("install_memcard_scene_entries");
    expected.push_back("install_direct_boot_queries");
    for (std::string s : {fmt::format("scene_preload 1 {}", c.major), fmt::format("scene_lookup {}", c.major),
                          fmt::format("scene_enter {}", c.major), fmt::format("scene_begin {}", c.major)}) {
      expected.push_back(s);
    }
    EXPECT_EQ(after(calls, "main_library_setup"), expected) << label;
    EXPECT_EQ(TKV_RandSeed(), rand_steps(host::default_seed, c.draw ? 1 : 0)) << label;
    EXPECT_EQ(host::reclaim_flag(), c.no_reclaim ? 0 : 1) << label;
    EXPECT_EQ(host::current_major_entry(), game.entry(c.major)) << label;
    EXPECT_EQ(booted->live, 1u);
  }
  host::set_card_probe(false);
  host::set_launch_scene(-1);
}

}  // namespace
