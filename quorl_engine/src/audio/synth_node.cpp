// Synth nodes: one or two AX voices per playing sound, their mix, delays,
// pitch and output-volume ramps, and the node half of the driver frame.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include <fmt/format.h>

#include "quorl_core/src/panic.hpp"
#include "quorl_engine/src/audio/synth.hpp"

namespace quorl_engine::audio {

namespace {

// Right (or left) shift of the inter-aural delay by distance from the centre.
constexpr std::array<std::uint8_t, 128> delay_table = [] {
  std::array<std::uint8_t, 128> d{};
  int i = 0;
  for (int k = 0; k < 4; ++k) d[i++] = 0;
  for (int v = 1; v <= 22; ++v) d[i++] = std::uint8_t(v), d[i++] = std::uint8_t(v);
  d[i++] = 22;
  const int runs[][2] = {{23, 4}, {24, 4}, {25, 5}, {26, 6}, {27, 7}, {28, 8}, {29, 9}, {30, 10}};
  for (auto [v, n] : runs)
    for (int k = 0; k < n; ++k) d[i++] = std::uint8_t(v);
  while (i < 128) d[i++] = 31;
  return d;
}();

void put16(std::uint8_t* b, std::uint16_t v) {
  b[0] = std::uint8_t(v >> 8);
  b[1] = std::uint8_t(v);
}

bool current(const SynthEngine& e, std::int32_t h) { return h > 0 && e.nodes[h & 63].handle == h; }

void fade(FadingVolume& v) {
  const std::int32_t s = v.steps;
  if (s <= 1) {
    v.volume = v.target;
    v.steps = 0;
    return;
  }
  v.volume = v.target / float(s) + float(s - 1) * v.volume / float(s);
  v.steps = s - 1;
}

void set_mix(AxState& ax, std::uint8_t voice, std::int32_t l, std::int32_t r, std::int32_t al, std::int32_t ar,
             std::int32_t bl, std::int32_t br) {
  std::array<std::uint8_t, 36> m{};
  // AXPBMIX: vL, vDeltaL, vR, vDeltaR, vAuxAL, .., vAuxAR, .., vAuxBL, .., vAuxBR, .., vAuxBS, .., vS, .., vAuxAS, ..
  put16(m.data() + 0, std::uint16_t(l));
  put16(m.data() + 4, std::uint16_t(r));
  put16(m.data() + 8, std::uint16_t(al));
  put16(m.data() + 12, std::uint16_t(ar));
  put16(m.data() + 16, std::uint16_t(bl));
  put16(m.data() + 20, std::uint16_t(br));
  ax.set_mix(voice, m);
}

void apply_delays(SynthEngine& e, std::uint8_t voice, std::int32_t left, std::int32_t right, bool keep) {
  AxState& ax = *e.ax;
  const bool off = ax.voices[voice].itd_on == 0;
  if (left == 0 && right == 0 && off) return;
  if (off || (ax.blocks[voice][vpb::sync + 3] & 0x20) != 0)
    ax.set_itd_on(voice, left, right, keep);
  else
    ax.set_itd_target(voice, left, right);
}

}  // namespace

std::int32_t synth_saturate(double v) {
  if (std::isnan(v)) return 0;
  if (v >= 2147483647.0) return std::numeric_limits<std::int32_t>::max();
  if (v <= -2147483648.0) return std::numeric_limits<std::int32_t>::min();
  return std::int32_t(v);
}

std::uint32_t synth_step(double ratio) {
  const double v = ratio * 65536.0;
  if (!(v > 0)) return 0;
  if (v >= 4294967040.0) return 0xFFFFFFFFu;
  return std::uint32_t(v);
}

std::pair<std::int32_t, std::int32_t> synth_pan_delays(std::uint8_t pan) {
  if (pan >= 128) return {0, delay_table[pan - 128]};
  return {delay_table[127 - pan], 0};
}

void SynthListNode(SynthEngine& e, std::uint32_t slot) {
  SynthNode& n = e.nodes[slot];
  if (n.volume_update_pending) return;
  n.volume_update_pending = 1;
  n.next = e.update_head;
  e.update_head = std::uint8_t(slot);
}

void SynthClearEntryLink(SynthEngine& e, std::uint32_t slot) {
  const SynthNode& n = e.nodes[slot];
  if (n.kind != 1 || !e.links_on || (n.flags & node_flag::released) != 0) return;
  if (auto entry = e.entry_link[slot]) {
    e.entry_link[slot].reset();
    SynthEndLinkedEntry(e, *entry);
  }
}

std::optional<std::uint8_t> SynthAcquireVoice(SynthEngine& e, std::int32_t priority) {
  AxState& ax = *e.ax;
  const bool full = std::all_of(ax.in_use.begin(), ax.in_use.end(), [](std::uint8_t u) { return u == 1; });
  const std::uint8_t v = std::uint8_t(ax.acquire_voice(priority, 0, 0).index);
  if (!full) return v;
  // A voice was taken from its owner.
  SynthLog(e, fmt::format("X stolen fid {} by prio {}", e.nodes[v].sfx_id, priority));
  std::erase(e.free_queue, v);
  std::uint32_t owner = v;
  if (e.nodes[v].handle == -1 && e.nodes[v].voice[0]) owner = *e.nodes[v].voice[0];
  SynthNode& o = e.nodes[owner];
  if (o.handle != 0) {
    SynthClearEntryLink(e, owner);
    for (int i = 0; i < o.voice_count && i < 2; ++i) {
      const auto w = o.voice[i];
      if (!w || *w == v) continue;
      if (e.free_queue.size() < 64) e.free_queue.push_back(*w);
      e.nodes[*w].handle = 0;
    }
  }
  e.nodes[v].handle = 0;
  return v;
}

std::int32_t TKV_SynthSFXPlayWithGroup(SynthEngine& e, std::int32_t sound, std::uint8_t script_volume,
                                       std::uint8_t game_volume, std::uint8_t pan, std::int32_t priority,
                                       std::uint8_t channel, std::uint32_t group, float pitch0, float pitch1,
                                       float main_gain, float aux_a_gain, float aux_b_gain) {
  if (group > 255) quorl::panic(fmt::format("sfx group ID {} out of range.", group));
  if (group != 0) {
    const std::int32_t h = e.tracks[group];
    if (current(e, h) && e.nodes[h & 63].flags != node_flag::released) {
      SynthClearEntryLink(e, std::uint32_t(h & 63));
      TKV_SynthSFXKeyOff(e, h);
    }
  }
  const SoundRecord* rec = SynthFindSound(e, sound);
  if (rec == nullptr) {
    e.tracks[group] = -1;
    return -1;
  }
  const std::vector<VoiceHeader> headers = rec->voices;
  const std::uint32_t rate = rec->rate;
  const int n = int(std::min<std::size_t>(headers.size(), 2));
  std::array<std::uint8_t, 2> v{};
  for (int i = 0; i < n; ++i) {
    const auto got = SynthAcquireVoice(e, priority + 1);
    if (!got) {
      if (i == 1) e.ax->free_voice(v[0]);
      e.tracks[group] = -1;
      return -1;
    }
    v[i] = *got;
  }
  if (n == 2 && v[0] == v[1]) {
    e.ax->free_voice(v[0]);
    e.tracks[group] = -1;
    return -1;
  }
  if (n == 2) {
    e.nodes[v[1]].handle = -1;
    e.nodes[v[1]].voice[0] = v[0];
  }
  const std::uint32_t slot = v[0];
  SynthNode& node = e.nodes[slot];
  node.kind = 1;
  node.sfx_id = sound;
  node.flags = 0;
  node.voice_count = std::uint8_t(n);
  node.channel = channel & 15;
  node.voice = {};
  for (int i = 0; i < n; ++i) node.voice[i] = v[i];
  node.pitch = {pitch0, pitch1};
  node.user_vol[0] = {float(script_volume) / 255.0f, 0, float(script_volume) / 255.0f};
  node.user_vol[1] = {float(game_volume) / 255.0f, 0, float(game_volume) / 255.0f};
  node.pan = pan;
  node.rate_ratio = float(rate) / 32000.0f;
  node.main_gain = main_gain;
  node.aux_a_gain = aux_a_gain;
  node.aux_b_gain = aux_b_gain;
  SynthListNode(e, slot);
  TKV_SynthSFXUpdateMix(e, slot, false);
  node.output_volume =
      std::uint16_t(std::clamp(synth_saturate(double(e.master * e.channels[node.channel].current *
                                                     node.user_vol[0].volume * node.user_vol[1].volume * 32767.0f)),
                               0, 0x7FFF));
  const std::uint32_t step = synth_step(double(node.pitch[0] * node.rate_ratio * node.pitch[1]));
  for (int i = 0; i < n; ++i) {
    AxState& ax = *e.ax;
    const VoiceHeader& h = headers[i];
    ax.set_priority(v[i], priority);
    ax.set_ve(v[i], node.output_volume, 0);
    ax.set_src_ratio(v[i], step);
    ax.set_addr(v[i], std::span<const std::uint8_t, 16>(h.data(), 16));
    ax.set_adpcm(v[i], std::span<const std::uint8_t, 40>(h.data() + 16, 40));
    ax.set_adpcm_loop(v[i], std::span<const std::uint8_t, 6>(h.data() + 56, 6));
    ax.set_state(v[i], 1);
  }
  e.generation += 64;
  if (e.generation < 0) e.generation = 64;
  node.handle = e.generation + std::int32_t(slot);
  e.tracks[group] = node.handle;
  return node.handle;
}

void TKV_SynthSFXKeyOff(SynthEngine& e, std::int32_t handle) {
  if (!current(e, handle)) return;
  const std::uint32_t slot = std::uint32_t(handle & 63);
  SynthNode& n = e.nodes[slot];
  if ((n.flags & node_flag::stream) != 0) {
    SynthClearEntryLink(e, slot);
    SynthFreeNodeVoices(e, slot);
    return;
  }
  if ((n.flags & node_flag::released) != 0) return;
  n.flags |= node_flag::released;
  SynthListNode(e, slot);
  for (int i = 0; i < n.voice_count && i < 2; ++i)
    if (n.voice[i]) e.ax->set_priority(*n.voice[i], 1);
}

void TKV_SynthSFXStopNode(SynthEngine& e, std::uint32_t slot) {
  SynthClearEntryLink(e, slot);
  SynthFreeNodeVoices(e, slot);
}

void SynthFreeNodeVoices(SynthEngine& e, std::uint32_t slot) {
  SynthNode& n = e.nodes[slot];
  const int count = n.voice_count;
  for (int i = 0; i < count && i < 2; ++i) {
    if (!n.voice[i]) quorl::panic("node voice");
    const std::uint8_t v = *n.voice[i];
    e.ax->free_voice(v);
    e.nodes[v].handle = 0;
  }
  n.handle = 0;
}

void TKV_SynthSFXUpdateMix(SynthEngine& e, std::uint32_t slot, bool keep_delays) {
  SynthNode& n = e.nodes[slot];
  if (n.voice_count == 0) return;
  for (int i = 0; i < n.voice_count && i < 2; ++i)
    if (!n.voice[i]) quorl::panic("node voice");
  const float g0 = n.main_gain, g1 = n.aux_a_gain, g2 = n.aux_b_gain;
  AxState& ax = *e.ax;
  std::int32_t ls = 0, rs = 0;
  if (e.sound_mode == 1) {
    const double l = std::sqrt(double(255 - n.pan) / 255.0) * 32767.0;
    const double r = std::sqrt(double(n.pan) / 255.0) * 32767.0;
    if (n.voice_count == 2) {
      set_mix(ax, *n.voice[0], synth_saturate(g0 * l), 0, synth_saturate(g1 * l), 0, synth_saturate(g2 * l), 0);
      set_mix(ax, *n.voice[1], 0, synth_saturate(g0 * r), 0, synth_saturate(g1 * r), 0, synth_saturate(g2 * r));
    } else {
      set_mix(ax, *n.voice[0], synth_saturate(g0 * l), synth_saturate(g0 * r), synth_saturate(g1 * l),
              synth_saturate(g1 * r), synth_saturate(g2 * l), synth_saturate(g2 * r));
    }
    std::tie(ls, rs) = synth_pan_delays(n.pan);
  } else {
    const double k = n.voice_count == 2 ? 11584.884 : 23169.768;
    for (int i = 0; i < n.voice_count; ++i) {
      const std::int32_t a = synth_saturate(g0 * k), b = synth_saturate(g1 * k), c = synth_saturate(g2 * k);
      set_mix(ax, *n.voice[i], a, a, b, b, c, c);
    }
  }
  if (ls == 0 && rs == 0 && ax.voices[*n.voice[0]].itd_on == 0) return;
  for (int i = 0; i < n.voice_count; ++i) apply_delays(e, *n.voice[i], ls, rs, keep_delays);
}

void TKV_SynthSFXSetPitchRatio(SynthEngine& e, std::uint32_t slot) {
  SynthNode& n = e.nodes[slot];
  if (n.voice_count == 0 || (n.flags & node_flag::stream) != 0) return;
  const float ratio = (n.flags & node_flag::halted) != 0 ? 0.0f : n.pitch[0] * n.rate_ratio * n.pitch[1];
  const std::uint32_t step = synth_step(double(std::max(0.0f, ratio)));
  for (int i = 0; i < n.voice_count && i < 2; ++i)
    if (n.voice[i]) e.ax->set_src_ratio(*n.voice[i], step);
}

std::int32_t SynthNodeAlive(const SynthEngine& e, std::int32_t handle) {
  if (!current(e, handle)) return -1;
  const SynthNode& n = e.nodes[handle & 63];
  if ((n.flags & node_flag::released) != 0) return -1;
  for (int i = 0; i < n.voice_count && i < 2; ++i)
    if (n.voice[i] && e.ax->voices[*n.voice[i]].dec.running == 0) return -1;
  return handle;
}

bool TKV_SynthSetSoundMode(SynthEngine& e, std::int32_t index) {
  if (index != 0 && index != 1) return false;
  const std::uint8_t mode = index == 0 ? 1 : 0;
  if (mode != e.sound_mode) {
    e.sound_mode = mode;
    for (int s = 0; s < synth_nodes; ++s)
      if (e.nodes[s].handle > 0) TKV_SynthSFXUpdateMix(e, std::uint32_t(s), true);
  }
  return true;
}

void SynthNodeFrame(SynthEngine& e) {
  AxState& ax = *e.ax;
  while (!e.free_queue.empty()) {
    ax.free_voice(e.free_queue.back());
    e.free_queue.pop_back();
  }
  const std::uint32_t base = 8 * (e.driver_calls % 8);
  ++e.driver_calls;
  for (std::uint32_t s = base; s < base + 8; ++s) {
    const SynthNode& n = e.nodes[s];
    if (n.handle <= 0 || (n.flags & node_flag::stream) != 0) continue;
    bool playing = false;
    for (int i = 0; i < n.voice_count && i < 2; ++i)
      if (n.voice[i] && ax.voices[*n.voice[i]].dec.running != 0) playing = true;
    if (!playing) TKV_SynthSFXStopNode(e, s);
  }
  for (int c = 0; c < 16; ++c) {
    if ((e.fading_channels & (1u << c)) == 0) continue;
    ChannelVolume& ch = e.channels[c];
    const std::int32_t s = ch.steps;
    if (s <= 1) {
      ch.current = ch.target;
      ch.steps = 0;
      e.fading_channels &= std::uint16_t(~(1u << c));
    } else {
      ch.current = ch.target / float(s) + float(s - 1) * ch.current / float(s);
      ch.steps = s - 1;
    }
  }
  std::optional<std::uint8_t>* link = &e.update_head;
  while (*link) {
    const std::uint8_t slot = **link;
    SynthNode& n = e.nodes[slot];
    auto unlink = [&] {
      *link = n.next;
      n.next.reset();
      n.volume_update_pending = 0;
    };
    if (n.handle <= 0) {
      unlink();
      continue;
    }
    bool fading = false;
    for (FadingVolume& v : n.user_vol) {
      if (v.steps == 0) continue;
      if (v.steps > 1) fading = true;
      fade(v);
    }
    std::int32_t m = 0;
    if ((n.flags & (node_flag::released | node_flag::paused)) != 0) {
      fading = false;
    } else {
      m = synth_saturate(
          double(n.user_vol[1].volume * e.master * e.channels[n.channel].current * n.user_vol[0].volume * 32767.0f));
      if ((e.fading_channels & (1u << n.channel)) != 0) fading = true;
    }
    const std::int32_t old = n.output_volume;
    const std::int32_t step = std::clamp((m - old) / 160, -20, 20);
    for (int i = 0; i < n.voice_count && i < 2; ++i)
      if (n.voice[i]) ax.set_ve_delta(*n.voice[i], std::int16_t(step));
    n.output_volume = std::uint16_t(old + 160 * step);
    if (std::abs(m - old) >= 160 || (fading && m != 0)) {
      link = &n.next;
      continue;
    }
    n.output_volume = std::uint16_t(m);
    for (int i = 0; i < n.voice_count && i < 2; ++i)
      if (n.voice[i]) ax.set_ve(*n.voice[i], std::uint16_t(m), 0);
    if (fading) {
      link = &n.next;
      continue;
    }
    unlink();
    if ((n.flags & node_flag::released) != 0) {
      SynthFreeNodeVoices(e, slot);
    } else if ((n.flags & node_flag::paused) != 0 && (n.flags & node_flag::halted) == 0) {
      n.flags |= node_flag::paused | node_flag::halted;
      TKV_SynthSFXSetPitchRatio(e, slot);
      if (n.kind == 1 && e.links_on && e.entry_link[slot]) e.entries[*e.entry_link[slot]].control |= entry_bit::paused;
    }
  }
}

}  // namespace quorl_engine::audio
