#pragma once
// The engine host's calls into the libraries above it (the game's scene
// driver, the static table and seam installers, the game's start-up) and
// into engine modules that are not built yet: one import slot per call, in
// engine words (scene entries and records are addresses). The link layer
// fills them at start-up. An empty slot follows the missing-function rule;
// a slot whose subsystem does not exist yet has a body that logs
// "engine: <what> not built yet" once and does nothing.
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "quorl_core/src/link/slot.hpp"
#include "quorl_core/src/result.hpp"
#include "quorl_engine/src/host/frame.hpp"
#include "quorl_engine/src/host/launch_record.hpp"
#include "quorl_engine/src/host/not_built.hpp"
#include "quorl_engine/src/disc/tcm.hpp"

// A slot the link layer must fill.
#define QUORL_ENGINE_LINK(name, ...) inline constinit ::quorl::link::ImportSlot<__VA_ARGS__> name{#name}

// A slot into a subsystem that is not built yet: until it is filled, a call
// logs "engine: <what> not built yet" once and answers zero.
#define QUORL_ENGINE_SEAM_LINK(name, what, ...)                  \
  inline constexpr char name##_what_[] = what;                   \
  inline constinit ::quorl::link::ImportSlot<__VA_ARGS__> name{  \
      #name, nullptr, &::quorl_engine::host::NotBuilt<name##_what_, __VA_ARGS__>::answer}

namespace quorl_engine::host::links {

// The leading fields of the game's scene state record.
struct SceneState {
  std::uint8_t current = 0;       // current major scene id
  std::uint8_t pending = 0;       // pending major scene id
  std::uint8_t previous = 0;      // previous major scene id
  std::uint8_t bytes[3]{};        // scene bytes 1 to 3
  std::uint8_t saved_ids[4]{};    // current, pending, previous, scene byte 1
  std::uint8_t saved_bytes[2]{};  // scene bytes 2 and 3
  std::uint8_t change_pending = 0;
};

inline constexpr std::uint8_t no_scene_command = 45;
inline constexpr std::uint8_t frontend_major = 46;

// --- The scene driver ---
// Prepares the scene tables before the first entry (level 1).
QUORL_ENGINE_LINK(scene_preload, void(std::uint8_t level, std::uint8_t major));
// The scene table entry of a major scene.
QUORL_ENGINE_LINK(scene_lookup, std::uint64_t(std::uint8_t major));
// An entry's kind byte and the address of its minor scene list.
QUORL_ENGINE_LINK(scene_entry_kind, std::uint8_t(std::uint64_t entry));
QUORL_ENGINE_LINK(scene_entry_minor_list, std::uint64_t(std::uint64_t entry));
// The id byte of minor scene `index` of a minor scene list (255 ends it).
QUORL_ENGINE_LINK(scene_minor_id, std::uint8_t(std::uint64_t minor_list, std::uint32_t index));
// The game's current-state byte.
QUORL_ENGINE_LINK(current_state_byte, std::uint8_t());
// SceneEnter of a major scene entry.
QUORL_ENGINE_LINK(scene_enter, SceneWords(std::uint64_t entry));
// The scene-begin hooks on an entered scene record.
QUORL_ENGINE_LINK(scene_begin, void(std::uint64_t scene_rec));
// SceneFrameStep: the continue flag (1 goes on, 0 ended).
QUORL_ENGINE_LINK(scene_frame_step, std::uint8_t(std::uint64_t frame_fn, std::uint64_t scene_rec));
// The scene-end step before SceneExit.
QUORL_ENGINE_LINK(scene_end, void());
// SceneExit with a scene-enter result.
QUORL_ENGINE_LINK(scene_exit, void(const SceneWords& scene));
// Calls the entry's unload callback when it has one.
QUORL_ENGINE_LINK(scene_unload, void(std::uint64_t entry));
// The scene state record's leading fields, read and written whole.
QUORL_ENGINE_LINK(scene_state, SceneState());
QUORL_ENGINE_LINK(set_scene_state, void(const SceneState& state));
// The command callback's answer: a scene to enter next, 45 for none (also
// when there is no callback).
QUORL_ENGINE_LINK(scene_command, std::uint8_t());
// gmMainLib_8046B0F0_resetting, and its clear operation.
QUORL_ENGINE_LINK(game_resetting, bool());
QUORL_ENGINE_LINK(clear_game_resetting, void());
// The next major id after a change from (current id, pending id).
QUORL_ENGINE_LINK(next_major_id, std::uint8_t(std::uint8_t current, std::uint8_t pending));
// The id to record as previous when the previous id is 46.
QUORL_ENGINE_LINK(frontend_return_id, std::uint8_t());
// Sets the game's scene-exit field to 1 when it is 0.
QUORL_ENGINE_LINK(mark_scene_exit, void());

// --- Engine init ---
// With QUORL_CRASH_TRACE: an observer of fault signals that logs
// "CRASH code {:#x} at {:p}, access kind {} addr {:#x}" and a stack trace,
// then lets the fault go on to the crash handler.
QUORL_ENGINE_SEAM_LINK(install_crash_trace, "crash trace", void());
// A character's kind from its lower-case short name, or none.
QUORL_ENGINE_SEAM_LINK(fighter_from_name, "fighter names", std::optional<std::int32_t>(std::string_view name));
// The display aspect: whether one is forced or stored; the window's
// widescreen settings; storing one (0: no widening); pointing the view
// functions at the bridge's aspect, or at the fixed wide scale with the wide
// flag on.
struct WideSettings {
  bool on = false;
  double ratio = 0;  // 0 or less: unknown
};
QUORL_ENGINE_LINK(aspect_stored, bool());
QUORL_ENGINE_SEAM_LINK(widescreen_settings, "window settings", WideSettings());
QUORL_ENGINE_LINK(store_aspect, void(double ratio));
QUORL_ENGINE_SEAM_LINK(use_bridge_view, "graphics bridge", void());
QUORL_ENGINE_LINK(use_fixed_wide_view, void());
// The engine's overrides in the game's slots that
// console::install_overrides cannot reach (GXProject, the render passes'
// random nesting hooks), and the scene driver's digest hook slot pointed at
// console::digest_hook.
QUORL_ENGINE_LINK(install_engine_overrides, void());
QUORL_ENGINE_LINK(install_digest_hook, void());
// The particle module's ready flag; the start values of the item
// module's shared record (first word: the entry of Item_8026814C).
QUORL_ENGINE_SEAM_LINK(set_particles_ready, "particle module", void());
QUORL_ENGINE_SEAM_LINK(item_shared_record_start, "item module", void());
// The two table installers, in this order.
QUORL_ENGINE_LINK(install_link_groups, void());
QUORL_ENGINE_LINK(install_game_tables, quorl::Result<void>(const disc::tcm::Disc& disc));
// The particle generator's trace flag.
QUORL_ENGINE_SEAM_LINK(set_particle_trace, "particle module", void(bool on));
// The WebAssembly mod host; an error is its message.
QUORL_ENGINE_SEAM_LINK(start_mod_host, "WebAssembly mod host", quorl::Result<void>());
// The random-trace hook of the game's random state (it writes to
// host::rand_trace_file() while one is open).
QUORL_ENGINE_SEAM_LINK(install_rand_trace, "random trace", void());
// The item module's archive name slots.
QUORL_ENGINE_SEAM_LINK(name_item_archive, "item module", void(const char* dat, const char* usd, const char* root));
// PADRead through the pad reader, PADInit, PADReset and
// PADRecalibrate answering 1, OSGetResetSwitchState 0, PADControlMotor
// (console::PADControlMotor), in the game's slots.
QUORL_ENGINE_LINK(install_pad_entries, void());
// The seam installer.
QUORL_ENGINE_LINK(install_seams, void());
// The custom-fighter game entries, its tables, the by-name slots of
// its scripts and its archive hooks.
QUORL_ENGINE_SEAM_LINK(install_custom_fighter_host, "custom-fighter host", void());
// FighterControls_Apply, Replay_ControlsRaw, the tap-jump query,
// FighterControls_MatchBegin and Vuru_ScriptAddressValid in the game's slots.
QUORL_ENGINE_SEAM_LINK(install_control_entries, "fighter controls", void());
// The fallback call-by-name slot at the seam dispatcher.
QUORL_ENGINE_LINK(install_seam_defaults, void());
// LCStoreData (console::LCStoreData) and LCQueueWait (a no-op) where
// still empty, DCZeroRange (console::DCZeroRange) in any case.
QUORL_ENGINE_SEAM_LINK(install_block_entries, "locked-cache entries", void());
// The primary call-by-name slot at the seam dispatcher when empty.
QUORL_ENGINE_LINK(install_primary_dispatch, void());
// Start values of the persistent game data pointer, the video-mode
// record, the settings record and the bus clock (162,000,000).
QUORL_ENGINE_LINK(write_start_statics, void());
// The scene objects' allocator; the game's random state seeded.
QUORL_ENGINE_SEAM_LINK(scene_object_alloc_setup, "scene object allocator", void());
// The game's pad sampling (reads the pad status once, programs the
// sampling alarm); the item spawner's ready flag.
QUORL_ENGINE_LINK(pad_sampling_setup, void());
QUORL_ENGINE_SEAM_LINK(set_item_spawner_ready, "item module", void());
// The game's own start-up, in this order.
QUORL_ENGINE_LINK(runtime_memory_setup, void());
QUORL_ENGINE_SEAM_LINK(runtime_file_setup, "runtime file set-up", void());
QUORL_ENGINE_SEAM_LINK(card_modules_setup, "memory card modules", void());
QUORL_ENGINE_SEAM_LINK(card_probe_setup, "memory card probe", void());
QUORL_ENGINE_SEAM_LINK(reset_code_read, "reset code read", std::uint32_t());
QUORL_ENGINE_LINK(runtime_library_setup, void(std::uint32_t value, std::uint32_t reset_code));
QUORL_ENGINE_SEAM_LINK(main_library_setup, "main library set-up", void());

// --- Boot operations ---
// Player entries that name their fighter by handle get its kind (-1 when
// unresolved).
QUORL_ENGINE_SEAM_LINK(resolve_fighter_names, "fighter name handles", void(LaunchRecord& record));
// The launch queries answering from host::launch_record(): the common ones,
// then the single-player direct-start ones or the versus and six-slot ones
// (SceneLaunch_Active answering 1, SceneLaunch_EnemyTeamColors 0).
QUORL_ENGINE_SEAM_LINK(install_launch_entries, "launch queries", void());
QUORL_ENGINE_SEAM_LINK(install_one_player_launch, "single-player launch queries", void());
QUORL_ENGINE_SEAM_LINK(install_versus_launch, "versus launch queries", void());
// The memory card emulation: whether a card is present.
QUORL_ENGINE_SEAM_LINK(card_present, "memory card emulation", bool());
// The direct start's overrides (wait_idle entries become no-ops without a
// card), the versus start data, the memory-card scene's entries, and the
// direct start's pad-status records and boot queries.
QUORL_ENGINE_SEAM_LINK(install_direct_start, "direct start", void(bool card_present));
QUORL_ENGINE_SEAM_LINK(fill_versus_start_data, "versus start data", void());
QUORL_ENGINE_SEAM_LINK(install_memcard_scene_entries, "memory-card scene", void());
QUORL_ENGINE_SEAM_LINK(install_direct_boot_queries, "direct-start boot queries", void());

// --- Frame step ---
// The display pipeline's frame end.
QUORL_ENGINE_SEAM_LINK(display_frame_end, "display pipeline", void());
// The fighter module's digest of the current state (16 words).
QUORL_ENGINE_LINK(fighter_digest, void(std::uint32_t* words));
// The slow-tick threshold: QUORL_TICK_SPIKE read once, unless a tool or a
// test fills the slot with its own.
inline constinit ::quorl::link::ImportSlot<std::optional<double>()> tick_spike_ms{"tick_spike_ms", nullptr,
                                                                                  &tick_spike_threshold};
// The frame profiler: whether it runs, and a hitch of a timed span (kind,
// threshold in microseconds, elapsed microseconds) that reached its
// threshold.
QUORL_ENGINE_SEAM_LINK(frame_profiler_on, "frame profiler", bool());
QUORL_ENGINE_SEAM_LINK(record_hitch, "frame profiler", void(const char* text, std::uint8_t kind, std::uint32_t threshold_us, std::uint64_t elapsed_us));

}  // namespace quorl_engine::host::links
