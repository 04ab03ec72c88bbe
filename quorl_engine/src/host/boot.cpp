#include "quorl_engine/src/host/boot.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>

#include "quorl_core/src/alloc/routing.hpp"
#include "quorl_core/src/debug_fmt.hpp"
#include "quorl_core/src/env.hpp"
#include "quorl_core/src/link/missing.hpp"
#include "quorl_core/src/link/switches.hpp"
#include "quorl_core/src/text.hpp"
#include "quorl_engine/src/console/overrides.hpp"
#include "quorl_engine/src/console/seam_entries.hpp"
#include "quorl_engine/src/console/services.hpp"
#include "quorl_engine/src/gxbridge/bridge.hpp"
#include "quorl_engine/src/host/async.hpp"
#include "quorl_engine/src/host/host.hpp"
#include "quorl_engine/src/host/hwwatch.hpp"
#include "quorl_engine/src/host/switches.hpp"
#include "quorl_engine/src/scenario/install.hpp"
#include "quorl_engine/src/snap_host/snap_host.hpp"
#include "quorl_runtime/src/tu/tkvrand.hpp"

namespace quorl_engine::host {
namespace {

inline constexpr std::uint32_t runtime_library_value = 0xC000;
inline constexpr std::uint8_t direct_card_major = 40;
inline constexpr std::uint8_t minor_list_end = 255;
inline constexpr std::uint32_t minor_log_limit = 12;

// The runtime keeps the executable block for the rest of the process; a
// disc without it boots all the same.
void read_executable_block(const disc::tcm::Disc& disc) {
  quorl::alloc::routing::SuspendScope outside_arena;
  auto bytes = disc::tcm::read_pvx_memory(disc, executable_block_at, executable_block_size);
  if (!bytes) return;
  keep_executable_block(std::move(bytes).value());
  // The game addresses this data directly: vertex arrays in it are copied whole.
  std::span<const std::uint8_t> block = executable_block();
  gxbridge::register_region(reinterpret_cast<std::uintptr_t>(block.data()), block.size());
}

void read_reclaim_switch() { set_reclaim_flag(quorl_engine::host::no_reclaim() ? 0 : 1); }

// The launch record's copy and the launch queries that answer from it.
void install_launch(const LaunchRecord& launch) { scenario::install(launch); }

void log_major_entry(imports::SceneEntry* entry) {
  imports::SceneMinorList* minors = imports::scene_entry_minor_list(entry);
  fmt::print(stderr, "vs mode {} kind {} states {} curr_state {}\n", fmt::ptr(entry), imports::scene_entry_kind(entry),
             fmt::ptr(minors), imports::current_state_byte());
  if (minors == nullptr) return;
  for (std::uint32_t i = 0; i < minor_log_limit; ++i) {
    std::uint8_t id = imports::scene_minor_id(minors, i);
    fmt::print(stderr, "  state[{}] id {}\n", i, id);
    if (id == minor_list_end) break;
  }
}

// Preload, lookup, SceneEnter and the scene-begin hooks of a major scene,
// which becomes the current major entry.
EnteredScene enter_major(std::uint8_t major, bool log) {
  imports::scene_preload(1, major);
  imports::SceneEntry* entry = imports::scene_lookup(major);
  if (log) log_major_entry(entry);
  set_current_major_entry(entry);
  return enter_scene(entry);
}

void run_game_startup() {
  imports::runtime_memory_setup();
  imports::runtime_file_setup();
  imports::card_modules_setup();
  imports::card_probe_setup();
  std::uint32_t reset_code = imports::reset_code_read();
  imports::runtime_library_setup(runtime_library_value, reset_code);
  imports::main_library_setup();
}

}  // namespace

quorl::Result<void> init_engine(disc::tcm::Disc disc, std::uint64_t size, std::unique_ptr<PadReader> pads) {
  GameScope scope;
  if (crash_trace()) imports::install_crash_trace();
  hwwatch::install();
  read_executable_block(disc);
  auto host = Host::boot(std::move(disc), size);
  if (!host) return std::move(host).take_error();
  // The new console starts without alarms or queued completions.
  async::reset();
  if (std::optional<std::string> partners = quorl_engine::host::tag_partner()) apply_tag_partners(*partners);
  set_headless(quorl_engine::host::engine_headless());
  choose_wide_view();

  imports::install_engine_overrides();
  imports::install_digest_hook();
  quorl::link::set_stub_switch(quorl::link::StubSwitch::boot, true);
  imports::set_particles_ready();
  imports::item_shared_record_start();
  quorl::link::note_not_built("engine worker pool");
  imports::install_link_groups();
  if (auto tables = imports::install_game_tables(Host::get().disc); !tables) return tables;
  imports::set_particle_trace(ps_trace());
  if (auto mods = imports::start_mod_host(); !mods) return quorl::err(fmt::format("modhost: {}", mods.error()));
  if (std::optional<std::string> path = rand_trace()) {
    // Without a file the hook has nothing to write to; the run goes on.
    open_rand_trace(*path);
    imports::install_rand_trace();
  }
  imports::name_item_archive("ItCo.dat", "ItCo.usd", "itPublicData");

  imports::install_console_services();
  set_pad_reader(std::move(pads));
  imports::install_pad_entries();
  imports::install_seams();
  if (bridge() && !headless()) imports::install_gx_bridge();
  imports::install_custom_fighter_host();
  imports::install_control_entries();
  imports::install_snap_hooks({&snap_host::open, &snap_host::save_named, &snap_host::load_named});
  quorl::link::note_not_built("machine-code mod host");
  imports::install_seam_defaults();
  imports::install_block_entries();
  imports::install_primary_dispatch();
  if (const auto& hook = post_install_hook()) hook();

  imports::write_start_statics();
  imports::scene_object_alloc_setup();
  TKV_RandInit(read_test_seed());
  imports::pad_sampling_setup();
  imports::set_item_spawner_ready();
  run_game_startup();
  return {};
}

quorl::Result<Engine> boot_scene(disc::tcm::Disc disc, std::uint64_t size, std::unique_ptr<PadReader> pads,
                                 const LaunchRecord& launch) {
  GameScope scope;
  if (auto init = init_engine(std::move(disc), size, std::move(pads)); !init) return std::move(init).take_error();
  std::uint8_t major = launch.boot_scene < 0 ? boot_major_default : static_cast<std::uint8_t>(launch.boot_scene);
  install_launch(launch);
  TKV_Rand();
  EnteredScene scene = enter_major(major, true);
  for (std::uint32_t i = 0, draws = read_pre_draws(); i < draws; ++i) TKV_Rand();
  return entered(scene);
}

quorl::Result<Engine> boot_direct(disc::tcm::Disc disc, std::uint64_t size, std::unique_ptr<PadReader> pads,
                                  std::uint8_t major) {
  GameScope scope;
  bool card = card_probe() && imports::card_present();
  if (auto init = init_engine(std::move(disc), size, std::move(pads)); !init) return std::move(init).take_error();
  read_reclaim_switch();
  imports::install_direct_start(card);
  imports::fill_versus_start_data();
  bool card_scene_start = major == direct_card_major && launch_scene() >= 0;
  if (card || card_scene_start) imports::install_memcard_scene_entries();
  imports::install_direct_boot_queries();
  if (!card_scene_start && !(!card && launch_scene() < 0)) TKV_Rand();
  return entered(enter_major(major, false));
}

void reboot_scene(Engine& engine, const LaunchRecord& launch) {
  GameScope scope;
  if (std::exchange(engine.live, 0) != 0) {
    imports::mark_scene_exit();
    imports::scene_end();
    imports::scene_exit(engine.scene);
    engine.stopped = 1;
  }
  read_reclaim_switch();
  install_launch(launch);
  engine = entered(enter_major(boot_major_default, false));
}

void apply_tag_partners(std::string_view value) {
  std::vector<std::string_view> entries = quorl::text::split(value, ',');
  std::size_t ports = std::min<std::size_t>(entries.size(), 4);
  for (std::size_t i = 0; i < ports; ++i) {
    std::string name = quorl::text::ascii_lower(quorl::text::trim(entries[i]));
    if (name.empty() || name == "none") continue;
    if (std::optional<std::int32_t> kind = imports::fighter_from_name(name)) {
      tag_partners()[i] = static_cast<std::int8_t>(*kind);
    } else {
      fmt::print(stderr, "tag: QUORL_TAG_PARTNER: unknown character {} for port {}\n", quorl::quoted(name), i + 1);
    }
  }
}

std::uint32_t read_test_seed() { return quorl_engine::host::test_seed().value_or(default_seed); }
std::uint32_t read_pre_draws() { return quorl_engine::host::pre_draws().value_or(0); }

void choose_wide_view() {
  if ((bridge() && !headless()) || imports::aspect_stored()) {
    if (!imports::aspect_stored()) imports::store_aspect(aspect_from(imports::widescreen_settings()));
    imports::use_bridge_view();
  } else if (!engine_no_wide()) {
    imports::use_fixed_wide_view();
  }
}

double aspect_from(const imports::WideSettings& settings) {
  constexpr double four_three = 4.0 / 3.0;
  constexpr double sixteen_nine = 16.0 / 9.0;
  constexpr double thirty_two_nine = 32.0 / 9.0;
  if (!settings.on) return 0;
  if (!(settings.ratio > 0)) return sixteen_nine;
  if (settings.ratio <= four_three) return 0;
  return std::min(settings.ratio, thirty_two_nine);
}

}  // namespace quorl_engine::host
