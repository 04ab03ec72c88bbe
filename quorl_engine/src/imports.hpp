#pragma once
// The engine's calls upward: into the game libraries above it (the scene
// driver, the table and seam installers, the game's start-up, the fighter
// digest) and into subsystems that are not built yet. One import slot per
// call, declared with QUORL_IMPORT_SLOT; quorl_link's install_engine.cpp
// fills them at start-up. An empty slot follows the missing-function rule;
// one whose subsystem does not exist yet answers zero after noting
// "engine: <what> not built yet" once.
//
// The game's scene records cross as typed handles the engine never reads
// through: only the filler knows what they point at.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "quorl_core/src/link/slot.hpp"
#include "quorl_core/src/result.hpp"
#include "quorl_engine/src/disc/tcm.hpp"
#include "quorl_engine/src/host/launch_record.hpp"
#include "quorl_engine/src/host/switches.hpp"
#include "quorl_engine/src/scenario/install.hpp"
#include "quorl_engine/src/scenario/names.hpp"

struct GObj;
namespace quorl_types::gen {
struct MnSelectChrDataTable;
}
namespace quorl_engine::disc::fighter_art {
struct SelectIcons;
struct FighterArt;
}  // namespace quorl_engine::disc::fighter_art

namespace quorl_engine::imports {

using quorl::link::not_built;

// A major scene's table entry, its list of minor scenes, the minor scene
// entered, and the record of an entered scene (what its frame and its
// begin hooks take).
struct SceneEntry;
struct SceneMinorList;
struct SceneMinor;
struct SceneInfo;
using SceneFrameFn = void (*)();

// What entering a scene gives back, and what leaving it takes.
struct EnteredScene {
  SceneEntry* entry = nullptr;
  SceneMinor* minor = nullptr;
  SceneInfo* info = nullptr;
  SceneFrameFn frame = nullptr;

  bool operator==(const EnteredScene&) const = default;
};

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
QUORL_IMPORT_SLOT(scene_preload, void(std::uint8_t level, std::uint8_t major));
// The scene table entry of a major scene.
QUORL_IMPORT_SLOT(scene_lookup, SceneEntry*(std::uint8_t major));
// An entry's kind byte and its minor scene list.
QUORL_IMPORT_SLOT(scene_entry_kind, std::uint8_t(SceneEntry* entry));
QUORL_IMPORT_SLOT(scene_entry_minor_list, SceneMinorList*(SceneEntry* entry));
// The id byte of minor scene `index` of a minor scene list (255 ends it).
QUORL_IMPORT_SLOT(scene_minor_id, std::uint8_t(SceneMinorList* minor_list, std::uint32_t index));
// The game's current-state byte.
QUORL_IMPORT_SLOT(current_state_byte, std::uint8_t());
// SceneEnter of a major scene entry.
QUORL_IMPORT_SLOT(scene_enter, EnteredScene(SceneEntry* entry));
// The scene-begin hooks on an entered scene record.
QUORL_IMPORT_SLOT(scene_begin, void(SceneInfo* info));
// SceneFrameStep: the continue flag (1 goes on, 0 ended).
QUORL_IMPORT_SLOT(scene_frame_step, std::uint8_t(SceneFrameFn frame, SceneInfo* info));
// The scene-end step before SceneExit.
QUORL_IMPORT_SLOT(scene_end, void());
// SceneExit with a scene-enter result.
QUORL_IMPORT_SLOT(scene_exit, void(const EnteredScene& scene));
// Calls the entry's unload callback when it has one.
QUORL_IMPORT_SLOT(scene_unload, void(SceneEntry* entry));
// The scene state record's leading fields, read and written whole.
QUORL_IMPORT_SLOT(scene_state, SceneState());
QUORL_IMPORT_SLOT(set_scene_state, void(const SceneState& state));
// The command callback's answer: a scene to enter next, 45 for none (also
// when there is no callback).
QUORL_IMPORT_SLOT(scene_command, std::uint8_t());
// gmMainLib_8046B0F0_resetting, and its clear operation.
QUORL_IMPORT_SLOT(game_resetting, bool());
QUORL_IMPORT_SLOT(clear_game_resetting, void());
// The next major id after a change from (current id, pending id).
QUORL_IMPORT_SLOT(next_major_id, std::uint8_t(std::uint8_t current, std::uint8_t pending));
// The id to record as previous when the previous id is 46.
QUORL_IMPORT_SLOT(frontend_return_id, std::uint8_t());
// Sets the game's scene-exit field to 1 when it is 0.
QUORL_IMPORT_SLOT(mark_scene_exit, void());

// --- Engine init ---
// With QUORL_CRASH_TRACE: an observer of fault signals that logs
// "CRASH code {:#x} at {:p}, access kind {} addr {:#x}" and a stack trace,
// then lets the fault go on to the crash handler.
QUORL_IMPORT_SLOT(install_crash_trace, void(), not_built("crash trace"));
// A character's kind from its lower-case short name, or none.
QUORL_IMPORT_SLOT(fighter_from_name, std::optional<std::int32_t>(std::string_view name), nullptr,
                  &scenario::fighter_from_name);
// The display aspect: whether one is forced or stored; the window's
// widescreen settings; storing one (0: no widening); pointing the view
// functions at the bridge's aspect, or at the fixed wide scale with the wide
// flag on.
struct WideSettings {
  bool on = false;
  double ratio = 0;  // 0 or less: unknown
};
QUORL_IMPORT_SLOT(aspect_stored, bool());
QUORL_IMPORT_SLOT(widescreen_settings, WideSettings(), not_built("window settings"));
QUORL_IMPORT_SLOT(store_aspect, void(double ratio));
QUORL_IMPORT_SLOT(use_bridge_view, void(), not_built("graphics bridge"));
QUORL_IMPORT_SLOT(use_fixed_wide_view, void());
// The engine's answers in the game's slots: the one-shot alarm
// (console::set_alarm), the render passes' random nesting hooks (GXProject
// has no slot yet); and the scene driver's digest hook slot pointed at
// console::digest_hook.
QUORL_IMPORT_SLOT(install_engine_overrides, void());
QUORL_IMPORT_SLOT(install_digest_hook, void());
// The particle module's ready flag; the start values of the item
// module's shared record (first word: the entry of Item_8026814C).
QUORL_IMPORT_SLOT(set_particles_ready, void(), not_built("particle module"));
QUORL_IMPORT_SLOT(item_shared_record_start, void(), not_built("item module"));
// The two table installers, in this order.
QUORL_IMPORT_SLOT(install_link_groups, void());
QUORL_IMPORT_SLOT(install_game_tables, quorl::Result<void>(const disc::tcm::Disc& disc));
// The particle generator's trace flag.
QUORL_IMPORT_SLOT(set_particle_trace, void(bool on), not_built("particle module"));
// The WebAssembly mod host; an error is its message.
QUORL_IMPORT_SLOT(start_mod_host, quorl::Result<void>(), not_built("WebAssembly mod host"));
// The random-trace hook of the game's random state (it writes to
// host::rand_trace_file() while one is open).
QUORL_IMPORT_SLOT(install_rand_trace, void(), not_built("random trace"));
// The item module's archive name slots.
QUORL_IMPORT_SLOT(name_item_archive, void(const char* dat, const char* usd, const char* root),
                  not_built("item module"));
// The runtime's console calls pointed at the engine's answers over the
// booted host (the OS arena and heaps, the disc files, device requests, the
// auxiliary memory, reports, the environment reader).
QUORL_IMPORT_SLOT(install_console_services, void());
// PADRead through the pad reader, PADInit, PADReset and
// PADRecalibrate answering 1, OSGetResetSwitchState 0, PADControlMotor
// (console::PADControlMotor), in the game's slots.
QUORL_IMPORT_SLOT(install_pad_entries, void());
// The seam installer.
QUORL_IMPORT_SLOT(install_seams, void());
// The custom-fighter game entries, its tables, the by-name slots of
// its scripts and its archive hooks.
QUORL_IMPORT_SLOT(install_custom_fighter_host, void(), not_built("custom-fighter host"));
// FighterControls_Apply, Replay_ControlsRaw, the tap-jump query,
// FighterControls_MatchBegin and Vuru_ScriptAddressValid in the game's slots.
QUORL_IMPORT_SLOT(install_control_entries, void(), not_built("fighter controls"));
// The graphics bridge's entries in the runtime's graphics slots.
QUORL_IMPORT_SLOT(install_gx_bridge, void(), not_built("graphics bridge"));
// The fallback call-by-name slot at the seam dispatcher.
QUORL_IMPORT_SLOT(install_seam_defaults, void());
// LCStoreData (console::LCStoreData) and LCQueueWait (a no-op) where
// still empty, DCZeroRange (console::DCZeroRange) in any case.
QUORL_IMPORT_SLOT(install_block_entries, void(), not_built("locked-cache entries"));
// The primary call-by-name slot at the seam dispatcher when empty.
QUORL_IMPORT_SLOT(install_primary_dispatch, void());
// Start values of the persistent game data pointer, the video-mode
// record, the settings record and the bus clock (162,000,000).
QUORL_IMPORT_SLOT(write_start_statics, void());
// The scene objects' allocator; the game's random state seeded.
QUORL_IMPORT_SLOT(scene_object_alloc_setup, void(), not_built("scene object allocator"));
// The game's pad sampling (reads the pad status once, programs the
// sampling alarm); the item spawner's ready flag.
QUORL_IMPORT_SLOT(pad_sampling_setup, void());
QUORL_IMPORT_SLOT(set_item_spawner_ready, void(), not_built("item module"));
// The game's own start-up, in this order.
QUORL_IMPORT_SLOT(runtime_memory_setup, void());
QUORL_IMPORT_SLOT(runtime_file_setup, void(), not_built("runtime file set-up"));
QUORL_IMPORT_SLOT(card_modules_setup, void(), not_built("memory card modules"));
QUORL_IMPORT_SLOT(card_probe_setup, void(), not_built("memory card probe"));
QUORL_IMPORT_SLOT(reset_code_read, std::uint32_t(), not_built("reset code read"));
QUORL_IMPORT_SLOT(runtime_library_setup, void(std::uint32_t value, std::uint32_t reset_code));
QUORL_IMPORT_SLOT(main_library_setup, void(), not_built("main library set-up"));

// --- Boot operations ---
// Player entries that name their fighter by handle get its kind (-1 when
// unresolved).
QUORL_IMPORT_SLOT(resolve_fighter_names, void(host::LaunchRecord& record), nullptr, &scenario::resolve_players);
// A mod fighter's kind by name (machine-code mods first, then the mounted
// fighter definitions, brought up to date before the lookup).
QUORL_IMPORT_SLOT(mod_fighter_kind, std::optional<std::int32_t>(std::string_view name),
                  not_built("machine-code mod fighters"));
QUORL_IMPORT_SLOT(fighter_definition_kind, std::optional<std::int32_t>(std::string_view name),
                  not_built("fighter definitions"));
// The costume a player shows, after the skins host had its say (without
// one: the costume as given).
QUORL_IMPORT_SLOT(skin_costume, std::int32_t(std::int32_t player, std::int32_t kind, std::int32_t costume), nullptr,
                  [](std::int32_t, std::int32_t, std::int32_t costume) { return costume; });
// The game's scene-launch hooks pointed at the scenario answers
// (scenario/install.hpp): the main ones, then the one-player start's or
// the versus scene's copies (SceneLaunch_Active answering 1,
// SceneLaunch_EnemyTeamColors 0).
QUORL_IMPORT_SLOT(install_launch_entries, void());
QUORL_IMPORT_SLOT(install_one_player_launch, void());
QUORL_IMPORT_SLOT(install_versus_launch, void());
// The memory card emulation: whether a card is present.
QUORL_IMPORT_SLOT(card_present, bool(), not_built("memory card emulation"));
// The direct start's overrides (wait_idle entries become no-ops without a
// card), the versus start data, the memory-card scene's entries, and the
// direct start's pad-status records and boot queries.
QUORL_IMPORT_SLOT(install_direct_start, void(bool card_present), not_built("direct start"));
QUORL_IMPORT_SLOT(fill_versus_start_data, void(), not_built("versus start data"));
QUORL_IMPORT_SLOT(install_memcard_scene_entries, void(), not_built("memory-card scene"));
QUORL_IMPORT_SLOT(install_direct_boot_queries, void(), not_built("direct-start boot queries"));

// --- Frame step ---
// The display pipeline's frame end.
QUORL_IMPORT_SLOT(display_frame_end, void(), not_built("display pipeline"));
// The fighter module's digest of the current state (16 words).
QUORL_IMPORT_SLOT(fighter_digest, void(std::uint32_t* words));
// The slow-tick threshold: QUORL_TICK_SPIKE read once, unless a tool or a
// test fills the slot with its own.
QUORL_IMPORT_SLOT(tick_spike_ms, std::optional<double>(), nullptr, &host::tick_spike_ms);
// The frame profiler: whether it runs, and a hitch of a timed span (kind,
// threshold in microseconds, elapsed microseconds) that reached its
// threshold.
QUORL_IMPORT_SLOT(frame_profiler_on, bool(), not_built("frame profiler"));
QUORL_IMPORT_SLOT(record_hitch,
                  void(const char* text, std::uint8_t kind, std::uint32_t threshold_us, std::uint64_t elapsed_us),
                  not_built("frame profiler"));

// --- Console services ---
// The heap leak trace's view of the console heaps: every allocation with its
// result (null included) and every free before it happens. Empty: no trace.
QUORL_IMPORT_SLOT(heaptrace_on_heap_alloc, void(std::int32_t heap, void* block, std::uint32_t size));
QUORL_IMPORT_SLOT(heaptrace_on_heap_free, void(void* block));

// --- Fighter art ---
// The select screen's own icon list read from its decoded table: per icon
// the fighter kind, portrait frame and icon joint, and the portrait joint.
QUORL_IMPORT_SLOT(select_icon_list, disc::fighter_art::SelectIcons(const quorl_types::gen::MnSelectChrDataTable& table),
                  not_built("character-select icon list"));
// The mod interface's presentation store takes the list, replacing the
// previous one.
QUORL_IMPORT_SLOT(store_fighter_art, void(const disc::fighter_art::FighterArt& art),
                  not_built("mod interface presentation store"));

// --- Audio ---
// The string setting "audio_device" of the settings store; none while unset.
QUORL_IMPORT_SLOT(audio_device_setting, std::optional<std::string>(), not_built("settings store"));

// --- Hosted snapshot hooks ---
// The hosted snapshot service's entries for the fighter-definition
// self-tests: snap_open, snap_save and snap_load, pointed at boot both into
// the custom-fighter units' own slots and into their by-name slots.
struct SnapHooks {
  std::int32_t (*open)() = nullptr;
  void (*save)(std::int32_t id) = nullptr;
  std::int32_t (*load)(std::int32_t id) = nullptr;
};
QUORL_IMPORT_SLOT(install_snap_hooks, void(SnapHooks hooks), not_built("custom-fighter snapshot hooks"));

// --- Game-state probes ---
// The fighter game object of a player slot (0 to 5), or null.
QUORL_IMPORT_SLOT(player_entity, GObj*(std::int32_t slot), not_built("player slots"));
// The match camera's bounds record as words (left, right, top, bottom, x
// and y offsets), or null.
QUORL_IMPORT_SLOT(camera_bounds_words, const std::uint32_t*(), not_built("match camera"));

// --- Fighter controls ---
// The custom-fighter definitions' controls rule (a choice word normalised,
// and its twelve button masks) and option counts; none without a definition.
struct ControlsRule {
  std::uint32_t choice = 0;
  std::array<std::uint16_t, 12> masks{};
};
QUORL_IMPORT_SLOT(fighter_controls_rule, std::optional<ControlsRule>(std::int32_t kind, std::uint32_t choice),
                  not_built("custom-fighter definitions"));
QUORL_IMPORT_SLOT(fighter_option_count, std::uint32_t(std::int32_t kind, std::int32_t list),
                  not_built("custom-fighter definitions"));
// The 64-bit identity of a fighter a machine-code mod added, or none.
QUORL_IMPORT_SLOT(mod_fighter_identity, std::optional<std::uint64_t>(std::int32_t kind),
                  not_built("machine-code mod host"));

}  // namespace quorl_engine::imports
