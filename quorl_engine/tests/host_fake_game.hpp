#pragma once
// A stand-in for the game above the engine host: every import slot of the
// host filled with a recorder (the call's name, in order) and a small scene
// driver over a table of test scenes. A scene's frame callback counts its
// frames and ends the scene after a set number of them.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "quorl_core/src/alloc/routing.hpp"
#include "quorl_engine/src/host/async.hpp"
#include "quorl_engine/src/host/engine_state.hpp"
#include "quorl_engine/src/host/frame.hpp"
#include "quorl_engine/src/imports.hpp"
#include "quorl_engine/src/snap_host/snap_host.hpp"

namespace quorl::test {

namespace host = quorl_engine::host;
namespace imports = quorl_engine::imports;

struct FakeScene {
  std::uint8_t kind = 0;
  std::array<std::uint8_t, 16> minors{255};
  // Frames until the scene ends (0: never).
  int frames_to_run = 0;
  int frames_run = 0;
  // What the scene's frame does before it answers.
  void (*on_frame)() = nullptr;
};

struct FakeGame {
  std::vector<std::string> calls;
  std::array<FakeScene, 64> scenes{};
  imports::SceneState state;
  std::uint8_t command = imports::no_scene_command;
  bool resetting = false;
  std::uint8_t frontend_return = 12;
  std::uint8_t current_state = 3;
  std::uint32_t reset_code = 7;
  bool profiler_on = false;
  std::optional<double> tick_spike;
  bool card = false;
  bool aspect_stored = false;
  imports::WideSettings wide;
  // Routing as the scene's frame saw it.
  bool frame_saw_routing = false;
  bool frame_saw_game_thread = false;
  std::array<std::uint32_t, 16> digest{};
  struct Hitch {
    std::string text;
    std::uint8_t kind;
    std::uint32_t threshold_us;
    std::uint64_t elapsed_us;
  };
  std::vector<Hitch> hitches;

  imports::SceneEntry* entry(std::uint8_t major) const {
    return reinterpret_cast<imports::SceneEntry*>(const_cast<FakeScene*>(&scenes[major]));
  }
  std::uint8_t major_of(const void* handle) const {
    return static_cast<std::uint8_t>(static_cast<const FakeScene*>(handle) - scenes.data());
  }
  // The scene-enter result of a major scene: its info is its entry, its frame
  // callback a made-up address the engine only passes back.
  imports::EnteredScene entered(std::uint8_t major) const {
    auto at = reinterpret_cast<std::uintptr_t>(entry(major));
    return {entry(major), reinterpret_cast<imports::SceneMinor*>(at + 1), reinterpret_cast<imports::SceneInfo*>(at),
            reinterpret_cast<imports::SceneFrameFn>(std::uintptr_t{0x1000u} + major)};
  }
  void record(std::string call) { calls.push_back(std::move(call)); }
};

inline FakeGame* fake = nullptr;

// A call recorded by its slot's name, answering zero.
template <auto& S, class Sig = typename std::remove_cvref_t<decltype(S)>::Signature>
struct Recorder;
template <auto& S, class R, class... A>
struct Recorder<S, R(A...)> {
  static R call(A...) {
    fake->record(S.name);
    return quorl::link::zero_result<R>();
  }
};

// Every slot the fake filled, to empty them again afterwards.
inline std::vector<void (*)()>& filled_slots() {
  static std::vector<void (*)()> slots;
  return slots;
}

template <auto& S>
void put(typename std::remove_cvref_t<decltype(S)>::Fn fn) {
  S.fn = fn;
  filled_slots().push_back([] { S.fn = nullptr; });
}

template <auto& S>
void record_calls() {
  put<S>(&Recorder<S>::call);
}

inline void clear_fake_game() {
  for (auto clear : filled_slots()) clear();
  filled_slots().clear();
}

namespace fake_answers {

inline void scene_preload(std::uint8_t level, std::uint8_t major) {
  fake->record("scene_preload " + std::to_string(level) + " " + std::to_string(major));
}
inline imports::SceneEntry* scene_lookup(std::uint8_t major) {
  fake->record("scene_lookup " + std::to_string(major));
  return fake->entry(major);
}
inline std::uint8_t scene_entry_kind(imports::SceneEntry* entry) {
  return reinterpret_cast<const FakeScene*>(entry)->kind;
}
inline imports::SceneMinorList* scene_entry_minor_list(imports::SceneEntry* entry) {
  return reinterpret_cast<imports::SceneMinorList*>(reinterpret_cast<FakeScene*>(entry)->minors.data());
}
inline std::uint8_t scene_minor_id(imports::SceneMinorList* list, std::uint32_t index) {
  return reinterpret_cast<const std::uint8_t*>(list)[index];
}
inline std::uint8_t current_state_byte() { return fake->current_state; }
inline imports::EnteredScene scene_enter(imports::SceneEntry* entry) {
  std::uint8_t major = fake->major_of(entry);
  fake->record("scene_enter " + std::to_string(major));
  fake->scenes[major].frames_run = 0;
  return fake->entered(major);
}
inline void scene_begin(imports::SceneInfo* info) {
  fake->record("scene_begin " + std::to_string(fake->major_of(info)));
}
inline std::uint8_t scene_frame_step(imports::SceneFrameFn frame, imports::SceneInfo* info) {
  std::uint8_t major = fake->major_of(info);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(frame), 0x1000u + major);
  fake->record("frame " + std::to_string(major));
  fake->frame_saw_routing = quorl::alloc::routing::switch_on();
  fake->frame_saw_game_thread = quorl::alloc::routing::game_thread_mark();
  FakeScene& s = fake->scenes[major];
  if (s.on_frame) s.on_frame();
  ++s.frames_run;
  return s.frames_to_run == 0 || s.frames_run < s.frames_to_run ? 1 : 0;
}
inline void scene_exit(const imports::EnteredScene& scene) {
  fake->record("scene_exit " + std::to_string(fake->major_of(scene.info)));
}
inline void scene_unload(imports::SceneEntry* entry) {
  fake->record("scene_unload " + std::to_string(fake->major_of(entry)));
}
inline imports::SceneState scene_state() { return fake->state; }
inline void set_scene_state(const imports::SceneState& s) { fake->state = s; }
inline std::uint8_t scene_command() {
  fake->record("scene_command");
  return fake->command;
}
inline bool game_resetting() { return fake->resetting; }
inline void clear_game_resetting() {
  fake->record("clear_game_resetting");
  fake->resetting = false;
}
inline std::uint8_t next_major_id(std::uint8_t current, std::uint8_t pending) {
  fake->record("next_major_id " + std::to_string(current) + " " + std::to_string(pending));
  return pending;
}
inline std::uint8_t frontend_return_id() {
  fake->record("frontend_return_id");
  return fake->frontend_return;
}
inline void fighter_digest(std::uint32_t* words) {
  for (std::size_t i = 0; i < 16; ++i) words[i] = fake->digest[i];
}
inline std::optional<double> tick_spike_ms() { return fake->tick_spike; }
inline bool frame_profiler_on() { return fake->profiler_on; }
inline void record_hitch(const char* text, std::uint8_t kind, std::uint32_t threshold_us, std::uint64_t elapsed_us) {
  fake->hitches.push_back({text, kind, threshold_us, elapsed_us});
}
inline std::optional<std::int32_t> fighter_from_name(std::string_view name) {
  if (name == "fox") return 2;
  if (name == "jusk") return 7;
  return std::nullopt;
}
inline void set_particle_trace(bool on) { fake->record(std::string("set_particle_trace ") + (on ? "1" : "0")); }
inline void name_item_archive(const char* dat, const char* usd, const char* root) {
  fake->record(std::string("name_item_archive ") + dat + " " + usd + " " + root);
}
inline std::uint32_t reset_code_read() {
  fake->record("reset_code_read");
  return fake->reset_code;
}
inline void runtime_library_setup(std::uint32_t value, std::uint32_t code) {
  fake->record("runtime_library_setup " + std::to_string(value) + " " + std::to_string(code));
}
inline bool aspect_stored() {
  fake->record("aspect_stored");
  return fake->aspect_stored;
}
inline imports::WideSettings widescreen_settings() {
  fake->record("widescreen_settings");
  return fake->wide;
}
inline void store_aspect(double ratio) { fake->record("store_aspect " + std::to_string(ratio)); }
inline bool card_present() {
  fake->record("card_present");
  return fake->card;
}
inline void install_direct_start(bool card) { fake->record(std::string("install_direct_start ") + (card ? "1" : "0")); }
inline void resolve_fighter_names(quorl_engine::host::LaunchRecord& record) {
  fake->record("resolve_fighter_names");
  for (auto& p : record.players) {
    if (p.fighter <= quorl_engine::host::first_name_handle) p.fighter = 9;
  }
}

inline void install_snap_hooks(imports::SnapHooks h) {
  const bool service = h.open == &quorl_engine::snap_host::open && h.save == &quorl_engine::snap_host::save_named &&
                       h.load == &quorl_engine::snap_host::load_named;
  fake->record(std::string("install_snap_hooks ") + (service ? "service" : "other"));
}

}  // namespace fake_answers

// Fills every import slot of the host: the scene driver with the fake
// scenes, everything else with recorders.
inline void install_fake_game() {
  namespace a = fake_answers;
  put<imports::scene_preload>(&a::scene_preload);
  put<imports::scene_lookup>(&a::scene_lookup);
  put<imports::scene_entry_kind>(&a::scene_entry_kind);
  put<imports::scene_entry_minor_list>(&a::scene_entry_minor_list);
  put<imports::scene_minor_id>(&a::scene_minor_id);
  put<imports::current_state_byte>(&a::current_state_byte);
  put<imports::scene_enter>(&a::scene_enter);
  put<imports::scene_begin>(&a::scene_begin);
  put<imports::scene_frame_step>(&a::scene_frame_step);
  record_calls<imports::scene_end>();
  put<imports::scene_exit>(&a::scene_exit);
  put<imports::scene_unload>(&a::scene_unload);
  put<imports::scene_state>(&a::scene_state);
  put<imports::set_scene_state>(&a::set_scene_state);
  put<imports::scene_command>(&a::scene_command);
  put<imports::game_resetting>(&a::game_resetting);
  put<imports::clear_game_resetting>(&a::clear_game_resetting);
  put<imports::next_major_id>(&a::next_major_id);
  put<imports::frontend_return_id>(&a::frontend_return_id);
  record_calls<imports::mark_scene_exit>();

  record_calls<imports::install_crash_trace>();
  put<imports::fighter_from_name>(&a::fighter_from_name);
  put<imports::aspect_stored>(&a::aspect_stored);
  put<imports::widescreen_settings>(&a::widescreen_settings);
  put<imports::store_aspect>(&a::store_aspect);
  record_calls<imports::use_bridge_view>();
  record_calls<imports::use_fixed_wide_view>();
  record_calls<imports::install_engine_overrides>();
  record_calls<imports::install_digest_hook>();
  record_calls<imports::set_particles_ready>();
  record_calls<imports::item_shared_record_start>();
  record_calls<imports::install_link_groups>();
  record_calls<imports::install_game_tables>();
  put<imports::set_particle_trace>(&a::set_particle_trace);
  record_calls<imports::start_mod_host>();
  record_calls<imports::install_rand_trace>();
  put<imports::name_item_archive>(&a::name_item_archive);
  record_calls<imports::install_console_services>();
  record_calls<imports::install_pad_entries>();
  record_calls<imports::install_seams>();
  record_calls<imports::install_custom_fighter_host>();
  record_calls<imports::install_control_entries>();
  put<imports::install_snap_hooks>(&a::install_snap_hooks);
  record_calls<imports::install_seam_defaults>();
  record_calls<imports::install_block_entries>();
  record_calls<imports::install_primary_dispatch>();
  record_calls<imports::write_start_statics>();
  record_calls<imports::scene_object_alloc_setup>();
  record_calls<imports::pad_sampling_setup>();
  record_calls<imports::set_item_spawner_ready>();
  record_calls<imports::runtime_memory_setup>();
  record_calls<imports::runtime_file_setup>();
  record_calls<imports::card_modules_setup>();
  record_calls<imports::card_probe_setup>();
  put<imports::reset_code_read>(&a::reset_code_read);
  put<imports::runtime_library_setup>(&a::runtime_library_setup);
  record_calls<imports::main_library_setup>();

  put<imports::resolve_fighter_names>(&a::resolve_fighter_names);
  record_calls<imports::install_launch_entries>();
  record_calls<imports::install_one_player_launch>();
  record_calls<imports::install_versus_launch>();
  put<imports::card_present>(&a::card_present);
  put<imports::install_direct_start>(&a::install_direct_start);
  record_calls<imports::fill_versus_start_data>();
  record_calls<imports::install_memcard_scene_entries>();
  record_calls<imports::install_direct_boot_queries>();

  record_calls<imports::display_frame_end>();
  put<imports::fighter_digest>(&a::fighter_digest);
  put<imports::tick_spike_ms>(&a::tick_spike_ms);
  put<imports::frame_profiler_on>(&a::frame_profiler_on);
  put<imports::record_hitch>(&a::record_hitch);
}

// Each test starts on a fresh fake game and leaves the host's process-wide
// values as it found them.
class FakeGameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fake = &game;
    install_fake_game();
    host::async::reset();
    host::set_current_major_entry(0);
  }
  void TearDown() override {
    host::async::reset();
    host::set_current_major_entry(0);
    host::set_first_frame(false);
    host::set_quiet(false);
    host::set_bridge(false);
    host::set_headless(false);
    EXPECT_FALSE(host::mode_restore()) << "a nested scene was left open";
    clear_fake_game();
    fake = nullptr;
  }
  // Calls recorded so far, then forgotten.
  std::vector<std::string> take_calls() { return std::exchange(game.calls, {}); }

  FakeGame game;
};

}  // namespace quorl::test
