#pragma once
// The audio engine's entry points for the game side: each takes the sound
// lock, answers its empty-slot value when no synthesizer is installed, else
// does one thing on the synthesizer. Volumes and pans are the game's 0..127
// scale; a doubled value is clamp(2 x value, 0, 255).
#include <cstdint>
#include <memory>
#include <span>

#include "quorl_engine/src/audio/engine.hpp"

namespace quorl_engine::audio {

// An engine whose game audio runs on a synthesizer over its AX state.
std::unique_ptr<Engine> make_synth_engine();

void sim_install(std::unique_ptr<Engine> e);
std::unique_ptr<Engine> sim_take();
bool sim_is_active();
std::int32_t sim_sfx_start(std::int32_t id, std::int32_t volume, std::int32_t pan);
std::int32_t sim_sfx_start_ex(std::int32_t id, std::int32_t volume, std::int32_t pan, std::int32_t group);
bool sim_sfx_set_pitch(std::int32_t handle, std::int32_t cents);
std::int32_t sim_map_sound_id(std::int32_t id);
void sim_mark_recent(std::int32_t id);
void sim_held_a_start();
void sim_held_b_start();
void sim_held_a_release(std::int32_t n);
void sim_held_b_release(std::int32_t n);
void sim_request_menu_banks();
void sim_request_match_banks(std::span<const std::int32_t> kinds, std::int32_t b, std::int32_t stage);
void sim_frame_update();
void sim_reset_mix_state();
void sim_pause_all(bool pause);
std::int32_t sim_stop_stream_voice();
std::int32_t sim_music_play(std::int32_t track);
void sim_music_pause(bool pause);
void sim_positional_update();
// The new record's serial, 0 when none was added.
std::uint64_t sim_positional_add(float direction, const void* owner, std::int32_t kind, std::int32_t id,
                                 std::int32_t start_vol, std::int32_t end_vol, std::int32_t pan_left,
                                 std::int32_t pan_right, std::int32_t end_frame, std::int32_t track, std::int32_t vid);
// The vid kept with the record of that serial; -1 when none.
std::int32_t sim_positional_find(std::int64_t serial);
std::int32_t sim_positional_remove(const void* owner);
std::int32_t sim_positional_remove_one(const void* owner, std::int32_t vid);
void sim_set_positional_callbacks(const PositionalCallbacks& callbacks);

// Runs `fn` on the installed synthesizer under the lock; false without one.
template <class Fn>
bool with_synth(Fn fn, std::source_location where = std::source_location::current()) {
  auto guard = sound_lock(where);
  Engine* e = guard.engine();
  if (e == nullptr || !e->synth) return false;
  fn(*e->synth);
  return true;
}

}  // namespace quorl_engine::audio
