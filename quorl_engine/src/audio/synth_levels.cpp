// Synthesizer start-up, the game's levels as master and channel volumes,
// pause and mute, and the per-game-frame update of held sounds and the
// memory of recent requests.
#include <bit>
#include <cmath>

#include "quorl_core/src/panic.hpp"
#include "quorl_engine/src/audio/bank_tables.hpp"
#include "quorl_engine/src/audio/synth.hpp"
#include "quorl_runtime/src/tu/lbaudio_ax.hpp"

namespace quorl_engine::audio {

namespace {

bool node_current(const SynthEngine& e, std::int32_t h) { return h > 0 && e.nodes[h & 63].handle == h; }

void shut_aux(SynthEngine& e, int bus, std::uint32_t owner) {
  for (FxSlot& s : e.ax->fx)
    if (s.owner == owner) s = FxSlot{};
  e.ax->set_aux(bus, false, 0);
  e.effect_control &= bus == 0 ? ~0xF00u : ~0xF000u;
}

bool install_aux(SynthEngine& e, int bus, std::uint32_t owner,
                 std::variant<std::monostate, DelayState, ReverbState> state) {
  shut_aux(e, bus, owner);
  if (std::holds_alternative<std::monostate>(state)) return false;
  for (FxSlot& s : e.ax->fx) {
    if (s.owner != 0) continue;
    s.owner = owner;
    s.state = std::move(state);
    e.ax->set_aux(bus, true, owner);
    return true;
  }
  return false;
}

void list_channel_nodes(SynthEngine& e, int channel) {
  for (int s = 0; s < synth_nodes; ++s) {
    const SynthNode& n = e.nodes[s];
    if (n.handle <= 0 || n.volume_update_pending || (n.flags & node_flag::stream) != 0) continue;
    if (channel < 0 || n.channel == channel) SynthListNode(e, std::uint32_t(s));
  }
}

void apply_channel(SynthEngine& e, std::int32_t v, int k) {
  SynthTraceLine(e, "UAV", v, 4, k, 0, 0);
  ChannelVolume& c = e.channels[std::size_t(k)];
  c.target = float(v) / 255.0f;
  if (c.target != c.current) {
    c.steps = 4;
    e.fading_channels |= std::uint16_t(1u << k);
    list_channel_nodes(e, k);
  }
}

void set_master(SynthEngine& e, float d) {
  SynthTraceLine(e, "SSV", std::bit_cast<std::int32_t>(d), 0, 0, 0, 0);
  e.master = d;
  const auto b = std::uint8_t(std::clamp(std::int32_t(255.0f * d), 0, 255));
  e.ax_master = {b, b};
}

void pause_channel(SynthEngine& e, int c, bool pause) {
  SynthTraceLine(e, pause ? "PAUSE" : "RESUME", c, 0, 0, 0, 0);
  SynthPauseChannel(e, c, pause);
}

void mix_group(SynthEngine& e, int channel, std::int32_t level) {
  SynthTraceLine(e, "MIXGRP", channel, 1, level, 0, 0);
  std::optional<std::uint8_t> at = e.active_head;
  while (at) {
    const std::uint8_t i = *at;
    at = e.entries[i].next;
    const DriverEntry& d = e.entries[i];
    if (d.state() != 0 && d.channel == channel) TKV_AudioSFXSetMix(e, d.vid, 1, level);
  }
  e.channel_sends[std::size_t(channel)][1] = std::uint8_t(level);
}

}  // namespace

std::int32_t SynthStartPlain(SynthEngine& e, std::int32_t id, std::int32_t group) {
  if (id > silent_sound_id) return TKV_AudioSFXStartParam(e, silent_sound_id, 0, 128, group, 7);
  return TKV_AudioSFXStartParam(e, id, 254, 128, group, 7);
}

void SynthReset(SynthEngine& e, std::uint32_t total) {
  e.entries = {};
  e.free_head.reset();
  e.active_head.reset();
  e.active_count = 0;
  e.linked_count = 0;
  for (int i = 0; i < driver_entries; ++i) {
    DriverEntry& d = e.entries[std::size_t(i)];
    d.next = e.free_head;
    if (e.free_head) e.entries[*e.free_head].prev = std::uint8_t(i);
    e.free_head = std::uint8_t(i);
  }
  // A restart carves the same areas again rather than beyond the old ones.
  e.memory.next = sample_memory_first;
  for (auto& f : e.files) f.clear();
  for (auto& b : e.index) b.clear();
  SynthCarveAreas(e, total);
  e.ax_master = {std::uint8_t(255.0f * e.master), std::uint8_t(255.0f * e.master)};
  for (ChannelVolume& c : e.channels) c = ChannelVolume{};
  e.fading_channels = 0;
  e.sound_mode = 0;
  e.started = true;
  e.links_on = true;
  shut_aux(e, 0, aux_a_owner);
  shut_aux(e, 1, aux_b_owner);
}

quorl::Result<void> SynthStart(SynthEngine& e, std::shared_ptr<const DiscImage> fs) {
  e.fs = std::move(fs);
  e.music_tracks = e.fs ? music_track_names(*e.fs) : std::vector<std::string>{};
  // The game's sound library numbers its tracks by the same list.
  std::vector<const char*> names;
  for (const std::string& n : e.music_tracks) names.push_back(n.c_str());
  lbaudio_ax::set_music_tracks(names.data(), static_cast<std::int32_t>(names.size()));
  const auto s = aram_budget();
  const std::uint32_t x = largest_four_fighter_banks();
  SynthReset(e, s[0] + s[1] + s[2] + x);
  std::variant<std::monostate, DelayState, ReverbState> reverb;
  if (auto r = reverb_state_new(0.5f, 1.88f, 1.0f, 0.64f, 0.002f); std::holds_alternative<ReverbState>(r))
    reverb = std::move(std::get<ReverbState>(r));
  if (install_aux(e, 0, aux_a_owner, std::move(reverb))) e.effect_control |= 2u << 8;
  if (install_aux(e, 1, aux_b_owner, delay_state_new({260, 310, 6}, {24, 24, 0}, {35, 35, 0})))
    e.effect_control |= 4u << 12;
  TKV_SynthSFXAllocateBank(e, s[0]);
  TKV_SynthSFXAllocateBank(e, s[1]);
  TKV_SynthSFXAllocateBank(e, s[2] + x);
  e.capacity = s[0] + s[1] + s[2];
  if (auto r = SynthLoadScript(e, "/audio/us/kravv2.sem"); !r) return r;
  if (auto r = SynthLoadBankPath(e, "/audio/us/main.ssm", 0); !r) return std::move(r).take_error();
  return {};
}

void SynthResetMixState(SynthEngine& e) {
  e.master_level = e.channel1_level = e.effects_level = e.level_scale = 127;
  e.master_factor = e.pause_p1 = e.pause_p2 = e.duck = 1;
  e.last_c23 = e.last_c4567 = e.last_c8 = e.last_c1 = 127;
  e.last_master = 0;
  e.last_aux = -1;
  e.paused = false;
  e.held_a = HeldSound{};
  e.held_b = HeldSound{};
  e.recent.fill({silent_sound_id, 0});
  e.mode_compare = e.sound_mode;
  SynthUpdateVolumes(e, true);
  e.prefix = "/audio/us/";
  if (e.language == -1) {
    TKV_AudioSFXKeyOffAll(e);
    TKV_SynthSFXUnloadBank(e, 0);
    SynthLoadBank(e, 0, 0);
  }
  if (e.language != 1) SynthLoadLanguage(e, 1, true);
}

void SynthSetLanguage(SynthEngine& e, std::int32_t id, std::int32_t language) {
  e.prefix = language != 0 ? "/audio/us/" : "/audio/";
  TKV_AudioSFXKeyOffAll(e);
  if (language == e.language) return;
  e.language = language;
  (void)SynthLoadScript(e, e.prefix + "kravv2.sem");
  if (id != stop_sound_id) SynthStartPlain(e, id);
  SynthLoadLanguage(e, language, false);
}

void SynthSetMasterLevel(SynthEngine& e, std::int32_t v) { e.master_level = std::clamp(v, 0, 127); }
void SynthSetChannel1Level(SynthEngine& e, std::int32_t v) { e.channel1_level = std::clamp(v, 0, 127); }
void SynthSetEffectsLevel(SynthEngine& e, std::int32_t v) { e.effects_level = std::clamp(v, 0, 127); }
void SynthSetAuxLevel(SynthEngine& e, std::int32_t v) { e.aux_level = std::clamp(v, 0, 255); }

void SynthSetAuxLevelFromStage(SynthEngine& e, std::uint32_t index, std::int32_t stage) {
  if (index > 2) quorl::panic(fmt::format("aux level byte {} out of range", index));
  e.aux_level = std::int32_t((stage_bank_record(stage) >> (8 * index)) & 0xFF);
}

void SynthUpdateVolumes(SynthEngine& e, bool force) {
  const float d = float(e.master_level) / 127.0f * e.master_factor;
  if (force || d != e.last_master) {
    set_master(e, d);
    e.last_master = d;
    for (int c = 0; c < 16; ++c) {
      e.channels[std::size_t(c)].steps = 0;
      e.fading_channels |= std::uint16_t(1u << c);
    }
    list_channel_nodes(e, -1);
  }
  const float g = float(e.effects_level) * 2.0f * 0.88f;
  const float s = float(e.level_scale) / 127.0f;
  const std::int32_t c23 = std::int32_t(s * g) & 0xFF;
  const std::int32_t c4567 = std::int32_t(s * e.pause_p1 * g) & 0xFF;
  const std::int32_t c8 = std::int32_t(e.pause_p1 * g) & 0xFF;
  const std::int32_t c1 = std::int32_t(float(e.channel1_level) * 2.0f * e.pause_p2 * e.duck * s) & 0xFF;
  if (force || c23 != e.last_c23) {
    for (int k : {2, 3}) apply_channel(e, c23, k);
    e.last_c23 = c23;
  }
  if (force || c4567 != e.last_c4567) {
    for (int k : {4, 5, 6, 7}) apply_channel(e, c4567, k);
    e.last_c4567 = c4567;
  }
  if (force || c8 != e.last_c8) {
    apply_channel(e, c8, 8);
    e.last_c8 = c8;
  }
  if (force || c1 != e.last_c1) {
    apply_channel(e, c1, 1);
    e.last_c1 = c1;
  }
  if (!force && e.aux_level == e.last_aux) return;
  mix_group(e, 5, 32);
  mix_group(e, 6, 32);
  mix_group(e, 8, e.aux_level);
  mix_group(e, 7, e.aux_level);
  e.last_aux = e.aux_level;
}

void SynthPauseGame(SynthEngine& e, bool pause) {
  e.pause_p1 = e.pause_p2 = pause ? 0.2f : 1.0f;
  e.paused = pause;
  for (int c : {5, 6, 8, 7}) pause_channel(e, c, pause);
}

void SynthMuteAll(SynthEngine& e) {
  set_master(e, 0);
  list_channel_nodes(e, -1);
  for (int c = 2; c <= 9; ++c) pause_channel(e, c, true);
}

void SynthUnmuteAll(SynthEngine& e) {
  set_master(e, float(e.master_level) / 127.0f * e.master_factor);
  list_channel_nodes(e, -1);
  for (int c : {2, 3, 4, 9}) pause_channel(e, c, false);
  if (!e.paused)
    for (int c : {5, 6, 8, 7}) pause_channel(e, c, false);
}

void SynthResetSounds(SynthEngine& e) {
  e.paused = false;
  e.pause_p1 = e.pause_p2 = 1;
  e.duck = 1;
  e.held_a = HeldSound{0, 0, 0, -1};
  e.held_b = HeldSound{0, 0, 0, -1};
  TKV_AudioSFXKeyOffTrack(e, 5);
  TKV_AudioSFXKeyOffTrack(e, 6);
  e.flush = false;
  e.master_factor = 1;
  for (int c : {5, 6, 8, 7}) pause_channel(e, c, false);
  e.aux_level = 1;
  e.level_scale = 127;
}

void SynthResetSoundsDeferred(SynthEngine& e) {
  SynthResetSounds(e);
  e.flush = true;
}

void SynthStopAll(SynthEngine& e) {
  TKV_AudioSFXKeyOffAll(e);
  SynthStopMusic(e);
  SynthResetSounds(e);
}

void SynthFrame(SynthEngine& e) {
  ++e.game_frame;
  if (!e.paused) {
    for (HeldSound* h : {&e.held_a, &e.held_b}) {
      const std::int32_t c = h->countdown--;
      if (c <= 1) h->on = h->countdown = 0;
    }
  }
  struct Held {
    HeldSound* self;
    HeldSound* other;
    std::int32_t id, group;
  };
  for (const Held& h : {Held{&e.held_a, &e.held_b, 132, 5}, Held{&e.held_b, &e.held_a, 133, 6}}) {
    HeldSound& s = *h.self;
    auto start = [&](std::int32_t volume) {
      s.vid = TKV_AudioSFXStartParam(e, h.id, std::clamp(volume, 0, 255), 128, h.group, 4);
    };
    if (s.on != 0 && s.vid == -1) {
      s.volume = 127;
      start(254);
      h.other->volume = 0;
    } else if (s.on != 0) {
      const auto i = synth_valid_vid(e, s.vid);
      const bool ended = !i || (e.entries[*i].node != -1 && !node_current(e, e.entries[*i].node));
      if (ended)
        start(2 * s.volume);
      else
        TKV_AudioSFXSetVolumeEx(e, s.vid, std::clamp(2 * s.volume, 0, 254));
    } else if (s.vid != -1) {
      TKV_AudioSFXStartParam(e, silent_sound_id, std::clamp(2 * s.volume, 0, 255), 128, h.group, 4);
      s.volume = 0;
      s.vid = -1;
      h.other->volume = h.other->vid == -1 ? 0 : 127;
    }
  }
  e.duck = e.held_a.vid != -1 || e.held_b.vid != -1 ? 0.2f : 1.0f;
  SynthUpdateVolumes(e, false);
  if (e.flush) {
    for (auto& [id, count] : e.recent)
      if (id != silent_sound_id) SynthStartPlain(e, id);
    e.recent.fill({silent_sound_id, 0});
    e.flush = false;
    return;
  }
  if (e.paused) return;
  for (auto& [id, count] : e.recent) {
    if (id == silent_sound_id) continue;
    if (--count <= 0) id = silent_sound_id, count = 0;
  }
}

}  // namespace quorl_engine::audio
