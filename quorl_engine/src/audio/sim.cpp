#include "quorl_engine/src/audio/sim.hpp"

#include <algorithm>

#include "quorl_engine/src/audio/bank_tables.hpp"

namespace quorl_engine::audio {

namespace {

std::int32_t x2(std::int32_t v) { return std::clamp(2 * v, 0, 255); }

template <class T, class Fn>
T on_synth(T empty, Fn fn, std::source_location where = std::source_location::current()) {
  T out = empty;
  with_synth([&](SynthEngine& s) { out = fn(s); }, where);
  return out;
}

}  // namespace

std::unique_ptr<Engine> make_synth_engine() {
  auto e = std::make_unique<Engine>();
  e->synth = std::make_unique<SynthEngine>(*e->ax);
  return e;
}

void sim_install(std::unique_ptr<Engine> e) {
  std::unique_ptr<Engine> old = exchange_engine(std::move(e));
  auto guard = sound_lock();  // the old engine goes under the lock
  old.reset();
}

std::unique_ptr<Engine> sim_take() { return exchange_engine(nullptr); }

bool sim_is_active() {
  return on_synth(false, [](SynthEngine&) { return true; });
}

std::int32_t sim_sfx_start(std::int32_t id, std::int32_t volume, std::int32_t pan) {
  return on_synth(-1, [&](SynthEngine& s) {
    if (id > silent_sound_id) return TKV_AudioSFXStartParam(s, silent_sound_id, 0, 128, 0, 7);
    return TKV_AudioSFXStartParam(s, id, x2(volume), x2(pan), 0, 7);
  });
}

std::int32_t sim_sfx_start_ex(std::int32_t id, std::int32_t volume, std::int32_t pan, std::int32_t group) {
  if (group == 0) return sim_sfx_start(id, volume, pan);
  return on_synth(-1, [&](SynthEngine& s) {
    if (id == stop_sound_id) {
      TKV_AudioSFXKeyOffTrack(s, group);
      return -1;
    }
    return TKV_AudioSFXStartParam(s, id, x2(volume), x2(pan), group, 7);
  });
}

bool sim_sfx_set_pitch(std::int32_t handle, std::int32_t cents) {
  return on_synth(false, [&](SynthEngine& s) {
    const std::int32_t c = std::clamp(cents, -1200, 1200);
    SynthTraceLine(s, "PITCH", handle, c, 0, 0, 0);
    const std::int32_t i = handle & 127;
    if (handle < 0 || i > 95) return false;
    DriverEntry& d = s.entries[std::size_t(i)];
    if (d.vid != handle || (d.state() != 1 && d.state() != 2)) return false;
    d.game_pitch = std::int16_t(c);
    d.control |= entry_bit::game_pitch;
    return true;
  });
}

std::int32_t sim_map_sound_id(std::int32_t id) {
  return on_synth(id, [&](SynthEngine& s) { return map_sound_id(id, s.bank_state[33] == 2); });
}

void sim_mark_recent(std::int32_t id) {
  with_synth([&](SynthEngine& s) {
    auto it = std::find_if(s.recent.begin(), s.recent.end(), [&](const auto& r) { return r.first == id; });
    if (it == s.recent.end())
      it = std::find_if(s.recent.begin(), s.recent.end(), [](const auto& r) { return r.first == silent_sound_id; });
    if (it != s.recent.end()) *it = {id, 10};
  });
}

void sim_held_a_start() {
  with_synth([](SynthEngine& s) {
    s.held_a.countdown = 510;
    ++s.held_a.on;
  });
}

void sim_held_b_start() {
  with_synth([](SynthEngine& s) {
    s.held_b.countdown = 480;
    ++s.held_b.on;
  });
}

void sim_held_a_release(std::int32_t n) {
  with_synth([&](SynthEngine& s) {
    if (n > 0) s.held_a.on = std::max(s.held_a.on - n, 0);
  });
}

void sim_held_b_release(std::int32_t n) {
  with_synth([&](SynthEngine& s) {
    if (n > 0) s.held_b.on = std::max(s.held_b.on - n, 0);
  });
}

void sim_request_menu_banks() {
  with_synth([](SynthEngine& s) {
    for (int b : {2, 3, 4, 50, 52}) s.request[std::size_t(b)] = -1;
    s.request[5] = 1;
    SynthPlanBanks(s);
  });
}

void sim_request_match_banks(std::span<const std::int32_t> kinds, std::int32_t b, std::int32_t stage) {
  with_synth([&](SynthEngine& s) { SynthRequestMatchBanks(s, kinds, b, stage); });
}

void sim_frame_update() {
  with_synth([](SynthEngine& s) {
    if (!s.positional_ran) SynthPositionalFrame(s);
    s.positional_ran = false;
    SynthFrame(s);
  });
}

std::int32_t sim_music_play(std::int32_t track) {
  return on_synth(1, [&](SynthEngine& s) { return SynthPlayMusic(s, track); });
}

void sim_music_pause(bool pause) {
  with_synth([&](SynthEngine& s) { SynthPauseMusic(s, pause); });
}

void sim_positional_update() {
  with_synth([](SynthEngine& s) {
    s.positional_ran = true;
    SynthPositionalFrame(s);
  });
}

std::uint64_t sim_positional_add(float direction, const void* owner, std::int32_t kind, std::int32_t id,
                                 std::int32_t start_vol, std::int32_t end_vol, std::int32_t pan_left,
                                 std::int32_t pan_right, std::int32_t end_frame, std::int32_t track, std::int32_t vid) {
  return on_synth(std::uint64_t(0), [&](SynthEngine& s) {
    return SynthAddPositional(s, direction, owner, kind, id, start_vol, end_vol, pan_left, pan_right, end_frame, track,
                              vid)
        .second;
  });
}

std::int32_t sim_positional_find(std::int64_t serial) {
  return on_synth(-1, [&](SynthEngine& s) {
    if (serial < 1) return -1;
    for (const PositionalSound& r : s.positional)
      if (r.serial == std::uint64_t(serial)) return r.voice_id;
    return -1;
  });
}

std::int32_t sim_positional_remove(const void* owner) {
  return on_synth(0, [&](SynthEngine& s) { return SynthKillPositionalOwner(s, owner) ? 1 : 0; });
}

std::int32_t sim_positional_remove_one(const void* owner, std::int32_t vid) {
  return on_synth(0, [&](SynthEngine& s) { return SynthKillPositional(s, owner, vid) ? 1 : 0; });
}

void sim_set_positional_callbacks(const PositionalCallbacks& callbacks) {
  with_synth([&](SynthEngine& s) { s.callbacks = callbacks; });
}

void sim_reset_mix_state() {
  with_synth([](SynthEngine& s) { SynthResetMixState(s); });
}

void sim_pause_all(bool pause) {
  with_synth([&](SynthEngine& s) { SynthPauseGame(s, pause); });
}

std::int32_t sim_stop_stream_voice() {
  return on_synth(2, [](SynthEngine& s) {
    if (s.stream_voice == -1) return 0;
    TKV_SynthSFXKeyOff(s, s.stream_voice);
    s.stream_voice = -1;
    return 1;
  });
}

}  // namespace quorl_engine::audio
