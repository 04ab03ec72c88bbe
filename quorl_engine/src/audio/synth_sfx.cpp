// The game's sound-effect operations on driver entries: start, key-off,
// volume, pan, sends, the alive check and channel pause.
#include <algorithm>

#include <fmt/format.h>

#include "quorl_engine/src/audio/synth.hpp"

namespace quorl_engine::audio {

namespace {

using namespace entry_bit;

bool node_current(const SynthEngine& e, std::int32_t h) { return h > 0 && e.nodes[h & 63].handle == h; }

std::int32_t x2(std::int32_t v) { return std::clamp(v, 0, 127) * 2; }

void key_off_entry(SynthEngine& e, std::uint8_t i) {
  DriverEntry& d = e.entries[i];
  if (d.node != -1) {
    if (d.node > 0) e.entry_link[d.node & 63].reset();
    const std::int32_t h = d.node;
    d.node = -1;
    TKV_SynthSFXKeyOff(e, h);
    --e.linked_count;
  }
  d.control &= ~((3u << state_shift) | paused);
}

template <class Fn>
void each_active(SynthEngine& e, Fn fn) {
  std::optional<std::uint8_t> at = e.active_head;
  while (at) {
    const std::uint8_t i = *at;
    at = e.entries[i].next;
    fn(i);
  }
}

constexpr std::int32_t name_calls[28] = {510000, 510001, 510005, 510010, 510015, 510016, 510018, 510020, 510021, 510022,
                                         510024, 510026, 510027, 510029, 510011, 510013, 510030, 510031, 510032, 510033,
                                         510004, 510019, 510002, 510012, 510028, 510006, 510025, 510008};

struct UiSound {
  std::int32_t id, group, channel;
};
constexpr UiSound ui_sounds[11] = {{172, 19, 3}, {173, 20, 3}, {174, 0, 3}, {175, 0, 3}, {176, 21, 3}, {177, 0, 2},
                                   {193, 0, 2},  {188, 0, 2},  {219, 0, 3}, {220, 0, 3}, {221, 0, 3}};

}  // namespace

std::optional<std::uint8_t> synth_valid_vid(const SynthEngine& e, std::int32_t vid) {
  if (vid < 0 || (vid & 127) >= driver_entries) return std::nullopt;
  const DriverEntry& d = e.entries[vid & 127];
  if (d.vid != vid || d.control <= 0x3FFFFFFFu) return std::nullopt;
  return std::uint8_t(vid & 127);
}

std::int32_t TKV_AudioSFXStartParam(SynthEngine& e, std::int32_t id, std::int32_t volume, std::int32_t pan,
                                    std::int32_t group, std::int32_t channel) {
  SynthTraceLine(e, "START", id, volume, pan, group, channel);
  const char* word = "ok";
  std::int64_t program = -1;
  bool ok = false;
  if (!e.script) {
    word = "nosem";
  } else {
    const auto& starts = e.script->index_table;
    const std::int64_t block = id / 10000;
    bool good = id >= -9999 && block >= 0 && block < std::int64_t(starts.size()) && channel <= 15 && channel >= 0 &&
                group <= 255 && group >= 0;
    if (good) {
      program = std::int64_t(id % 10000) + starts[std::size_t(block)];
      good = program >= 0 && program < std::int64_t(e.script->script_starts.size());
      if (good && block + 1 < std::int64_t(starts.size())) good = program < starts[std::size_t(block + 1)];
    }
    if (channel >= 0 && channel <= 15 && (e.paused_channels & (1u << channel)) != 0)
      word = "paused";
    else if (!e.free_head)
      word = "nofree";
    else if (!good)
      word = "badid";
    else
      ok = true;
  }
  std::int32_t answer = -1;
  if (ok) {
    const std::uint8_t i = *e.free_head;
    AXDriverUnlink(e, i);
    DriverEntry& d = e.entries[i];
    d.node = -1;
    d.wake = -1;
    d.sfx_id = id;
    d.pc = e.script->script_starts[std::size_t(program)];
    d.script_volume = 255;
    d.game_volume = std::uint8_t(volume);
    d.script_pan = 128;
    d.game_pan = std::uint8_t(pan);
    d.script_pitch = d.game_pitch = 0;
    d.aux_a_send = e.channel_sends[std::size_t(channel)][0];
    d.aux_b_send = e.channel_sends[std::size_t(channel)][1];
    d.aux_a_scale = d.aux_b_scale = 255;
    d.priority = 5;
    d.group = std::uint8_t(group);
    d.channel = std::uint8_t(channel);
    d.vid = std::int32_t(e.vid_high * 128 + i);
    ++e.vid_high;
    d.control = (1u << state_shift) | (1u << 16) | game_pan;
    d.prev.reset();
    d.next = e.active_head;
    if (e.active_head) e.entries[*e.active_head].prev = i;
    e.active_head = i;
    ++e.active_count;
    answer = d.vid;
  }
  SynthTraceLine(e, "STARTRET", answer, 0, 0, 0, 0);
  SynthLog(e, fmt::format("S {} vol {} track {} ch {} h {} {}", id, volume, group, channel, answer, word));
  return answer;
}

std::int32_t TKV_AudioSFXKeyOff(SynthEngine& e, std::int32_t vid) {
  SynthTraceLine(e, "KO", vid, 0, 0, 0, 0);
  if (auto i = synth_valid_vid(e, vid)) key_off_entry(e, *i);
  return -1;
}

std::int32_t TKV_AudioSFXKeyOffAll(SynthEngine& e) {
  SynthTraceLine(e, "KOALL", 0, 0, 0, 0, 0);
  each_active(e, [&](std::uint8_t i) {
    if (e.entries[i].state() != 0) key_off_entry(e, i);
  });
  return -1;
}

void TKV_AudioSFXKeyOffTrack(SynthEngine& e, std::int32_t group) {
  SynthTraceLine(e, "KOTRK", group, 0, 0, 0, 0);
  each_active(e, [&](std::uint8_t i) {
    if (e.entries[i].state() != 0 && e.entries[i].group == group) key_off_entry(e, i);
  });
}

void TKV_AudioSFXSetVolumeEx(SynthEngine& e, std::int32_t vid, std::int32_t volume) {
  SynthTraceLine(e, "VOL", vid, volume, 0, 0, 0);
  const auto i = synth_valid_vid(e, vid);
  if (!i) return;
  DriverEntry& d = e.entries[*i];
  if (d.node == -1) {
    d.game_volume = std::uint8_t(volume);
  } else if (node_current(e, d.node)) {
    SynthNode& n = e.nodes[d.node & 63];
    n.user_vol[1].target = float(std::uint8_t(volume)) / 255.0f;
    n.user_vol[1].steps = 1;
    if ((n.flags & node_flag::stream) == 0) SynthListNode(e, std::uint32_t(d.node & 63));
  }
}

void SynthSetVolume127(SynthEngine& e, std::int32_t vid, std::int32_t volume) {
  TKV_AudioSFXSetVolumeEx(e, vid, x2(volume));
}

void TKV_AudioSFXSetPan(SynthEngine& e, std::int32_t vid, std::int32_t pan) {
  const std::int32_t p = x2(pan);
  SynthTraceLine(e, "PAN", vid, p, 0, 0, 0);
  const auto i = synth_valid_vid(e, vid);
  if (!i) return;
  DriverEntry& d = e.entries[*i];
  if (d.node == -1) {
    d.game_pan = std::uint8_t(p);
    d.control |= game_pan;
  } else if (node_current(e, d.node)) {
    e.nodes[d.node & 63].pan = std::uint8_t(p);
    TKV_SynthSFXUpdateMix(e, std::uint32_t(d.node & 63), true);
  }
}

bool TKV_AudioSFXSetMix(SynthEngine& e, std::int32_t vid, std::int32_t aux, std::int32_t level) {
  SynthTraceLine(e, "MIX", vid, aux, level, 0, 0);
  if (aux != 0 && aux != 1) return false;
  const auto i = synth_valid_vid(e, vid);
  if (!i || (e.effect_control & (1u << aux)) == 0) return false;
  DriverEntry& d = e.entries[*i];
  (aux == 0 ? d.aux_a_send : d.aux_b_send) = std::uint8_t(level);
  if (d.node == -1) {
    d.control |= 1u << 19;
    return true;
  }
  const auto g = synth_send_gains(d);
  if (node_current(e, d.node)) {
    SynthNode& n = e.nodes[d.node & 63];
    n.main_gain = g[0];
    n.aux_a_gain = g[1];
    n.aux_b_gain = g[2];
    TKV_SynthSFXUpdateMix(e, std::uint32_t(d.node & 63), true);
  }
  return true;
}

bool TKV_AudioSFXCheck(SynthEngine& e, std::int32_t vid) {
  const auto i = synth_valid_vid(e, vid);
  return i && SynthNodeAlive(e, e.entries[*i].node) > 0;
}

void SynthPauseChannel(SynthEngine& e, std::int32_t channel, bool pause) {
  if (channel < 0 || channel > 15) return;
  each_active(e, [&](std::uint8_t i) {
    DriverEntry& d = e.entries[i];
    if (d.state() == 0 || d.channel != channel) return;
    const bool has = node_current(e, d.node);
    if (pause) {
      if (d.node == -1) {
        d.control |= paused;
      } else if (has) {
        SynthNode& n = e.nodes[d.node & 63];
        if ((n.flags & node_flag::stream) != 0) {
          n.flags |= node_flag::paused | node_flag::halted;
        } else {
          n.flags |= node_flag::paused;
          SynthListNode(e, std::uint32_t(d.node & 63));
        }
      }
    } else {
      if (has && (e.nodes[d.node & 63].flags & node_flag::paused) != 0) {
        SynthNode& n = e.nodes[d.node & 63];
        n.flags &= std::uint8_t(~(node_flag::paused | node_flag::halted));
        TKV_SynthSFXSetPitchRatio(e, std::uint32_t(d.node & 63));
        if ((n.flags & node_flag::stream) == 0) SynthListNode(e, std::uint32_t(d.node & 63));
      }
      d.control &= ~paused;
    }
  });
  if (pause)
    e.paused_channels |= std::uint16_t(1u << channel);
  else
    e.paused_channels &= std::uint16_t(~(1u << channel));
}

std::int32_t SynthPlayOnTrack(SynthEngine& e, std::int32_t id, std::int32_t v, std::int32_t p, std::int32_t group) {
  if (group == 0) {
    if (id > 540000) return TKV_AudioSFXStartParam(e, 540000, 0, x2(p), 0, 7);
    return TKV_AudioSFXStartParam(e, id, x2(v), x2(p), 0, 7);
  }
  if (id == 540001) {
    TKV_AudioSFXKeyOffTrack(e, group);
    return -1;
  }
  return TKV_AudioSFXStartParam(e, id, x2(v), x2(p), group, 7);
}

std::int32_t SynthPlayMapped(SynthEngine& e, std::int32_t id, std::int32_t v, std::int32_t p, std::int32_t extra) {
  std::int32_t group = 0;
  switch (id) {
    case 84: group = 23; break;
    case 86: group = 9; break;
    case 87: group = 8; break;
    case 88: group = 7; break;
    case 89: group = 12; break;
    case 90: group = 11; break;
    case 91: group = 10; break;
    case 101: group = 16; break;
    case 102: group = 17; break;
    case 103: group = 18; break;
    case 111: group = 13; break;
    case 112: group = 14; break;
    case 113: group = 15; break;
    case 302: group = 24; break;
    case 525: group = extra == -1 ? 0 : extra; break;
    default: break;
  }
  return TKV_AudioSFXStartParam(e, id, x2(v), x2(p), group, 7);
}

std::int32_t SynthPlayOnGroup22(SynthEngine& e, std::int32_t id) {
  if (id >= 138 && id <= 140) return TKV_AudioSFXStartParam(e, 139, 254, 128, 22, 7);
  return TKV_AudioSFXStartParam(e, id, 254, 128, 0, 7);
}

std::int32_t SynthPlayNameCall(SynthEngine& e, std::int32_t id) {
  std::int32_t group = 202;
  for (int i = 0; i < 28; ++i)
    if (name_calls[i] == id) {
      group = 230 - i;
      break;
    }
  return TKV_AudioSFXStartParam(e, id, 254, 128, group, 7);
}

std::int32_t SynthPlayChannel(SynthEngine& e, std::int32_t id, std::int32_t channel) {
  return TKV_AudioSFXStartParam(e, id, 254, 128, 0, channel);
}

std::int32_t SynthPlayUiSound(SynthEngine& e, std::int32_t index) {
  if (index < 0 || index > 10) return -1;
  const UiSound& u = ui_sounds[index];
  return TKV_AudioSFXStartParam(e, u.id, 254, 128, u.group, u.channel);
}

}  // namespace quorl_engine::audio
