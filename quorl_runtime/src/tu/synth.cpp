#include "quorl_runtime/src/tu/synth.hpp"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "quorl_core/src/console_math.hpp"
#include "quorl_core/src/gstatic.hpp"
#include "quorl_runtime/src/imports.hpp"

namespace synth {

namespace {

QUORL_GBSS SynthNodes g_nodes;
QUORL_GBSS std::int32_t g_ready;

constexpr std::uint8_t kDelay[128] = {
    0,  0,  0,  0,  1,  1,  2,  2,  3,  3,  4,  4,  5,  5,  6,  6,  7,  7,  8,  8,  9,  9,  10, 10, 11, 11,
    12, 12, 13, 13, 14, 14, 15, 15, 16, 16, 17, 17, 18, 18, 19, 19, 20, 20, 21, 21, 22, 22, 22, 23, 23, 23,
    23, 24, 24, 24, 24, 25, 25, 25, 25, 25, 26, 26, 26, 26, 26, 26, 27, 27, 27, 27, 27, 27, 27, 28, 28, 28,
    28, 28, 28, 28, 28, 29, 29, 29, 29, 29, 29, 29, 29, 29, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 31, 31,
    31, 31, 31, 31, 31, 31, 31, 31, 31, 31, 31, 31, 31, 31, 31, 31, 31, 31, 31, 31, 31, 31, 31, 31};

// The audio side and the game thread both touch the lists and flags.
struct Interrupts {
  bool on = ::OSDisableInterrupts.installed();
  std::int32_t state = on ? ::OSDisableInterrupts.fn() : 0;
  ~Interrupts() {
    if (on) ::OSRestoreInterrupts(state);
  }
};

std::int32_t saturate(float v) {
  if (std::isnan(v)) return 0;
  if (v >= 2147483648.0f) return 2147483647;
  if (v <= -2147483648.0f) return -2147483647 - 1;
  return static_cast<std::int32_t>(v);
}

std::uint16_t word(float v) { return static_cast<std::uint16_t>(saturate(v)); }

TKV_SynthSFXNode* live(std::int32_t handle) {
  if (handle <= 0) return nullptr;
  TKV_SynthSFXNode& n = synth_nodes().nodes[handle & 63];
  return n.id == handle ? &n : nullptr;
}

void end_node(TKV_SynthSFXNode* n) {
  SynthNodes& s = g_nodes;
  if ((n->flags & kReleased) == 0 && n->kind == 1 && s.node_end != nullptr) s.node_end(n->id);
  TKV_SynthSFXStopNode(n);
}

float step(Ramp& r) {
  r.current = (static_cast<float>(r.frames - 1) * r.current + r.target) / static_cast<float>(r.frames);
  r.frames -= 1;
  return r.current;
}

float pitch_ratio(const TKV_SynthSFXNode* n) { return n->pitch[0] * n->pitch[1] * n->pitch[2]; }

// One node's volume step; answers whether the node stays listed.
bool ramp_node(TKV_SynthSFXNode* n) {
  SynthNodes& s = g_nodes;
  if (n->volume.frames > 0) step(n->volume);
  if (n->user_volume.frames > 0) step(n->user_volume);
  const Ramp& g = s.groups[n->group & 15];
  const bool fading = n->volume.frames > 0 || n->user_volume.frames > 0 || g.frames != 0;
  std::int32_t v = 0;
  if ((n->flags & (kReleased | kPauseRequested)) == 0) {
    v = saturate(s.master * g.current * n->volume.current * n->user_volume.current * 32767.0f);
  }
  const std::int32_t old = n->current_volume;
  std::int32_t delta = (v - old) / 160;
  if (delta < -20) delta = -20;
  if (delta > 20) delta = 20;
  for (std::int32_t i = 0; i < n->voice_count; ++i) AXSetVoiceVeDelta(n->voice[i], static_cast<std::int16_t>(delta));
  n->current_volume = static_cast<std::uint16_t>(old + 160 * delta);
  const std::int32_t gap = v - old;
  if (gap >= -159 && gap <= 159 && !(v != 0 && fading)) {
    n->current_volume = static_cast<std::uint16_t>(v);
    const AXPBVE ve{static_cast<std::uint16_t>(v), 0};
    for (std::int32_t i = 0; i < n->voice_count; ++i) {
      n->voice[i]->sync &= ~0x400u;
      AXSetVoiceVe(n->voice[i], &ve);
    }
    if (fading) return true;
    if ((n->flags & kReleased) != 0) {
      TKV_SynthSFXStopNode(n);
    } else if ((n->flags & (kPauseRequested | kPaused)) == kPauseRequested) {
      n->flags |= kPauseRequested | kPaused;
      for (std::int32_t i = 0; i < n->voice_count; ++i) AXSetVoiceSrcRatio(n->voice[i], 0.0f);
      if (n->kind == 1 && s.pause_done != nullptr) s.pause_done(n->id);
    }
    return false;
  }
  return true;
}

void ramp_all() {
  SynthNodes& s = g_nodes;
  for (std::int32_t g = 0; g < 16; ++g) {
    if ((s.group_mask & (1u << g)) == 0) continue;
    Ramp& r = s.groups[g];
    if (r.frames == 0) {
      r.current = r.target;
      s.group_mask &= ~(1u << g);
      continue;
    }
    step(r);
    if (r.frames == 0) {
      r.current = r.target;
      s.group_mask &= ~(1u << g);
    }
  }
  TKV_SynthSFXNode** link = &s.update_head;
  while (*link != nullptr) {
    TKV_SynthSFXNode* n = *link;
    const bool stays = n->id > 0 && ramp_node(n);
    if (stays) {
      link = &n->next;
    } else {
      n->listed = 0;
      *link = n->next;
      n->next = nullptr;
    }
  }
}

}  // namespace

void reset_synth_nodes() {
  std::memset(&g_nodes, 0, sizeof g_nodes);
  g_nodes.master = 1.0f;
  g_nodes.stream_volume = 255;
  for (Ramp& g : g_nodes.groups) g = {1.0f, 1.0f, 0};
  g_ready = 1;
}

SynthNodes& synth_nodes() {
  if (g_ready == 0) reset_synth_nodes();
  return g_nodes;
}

std::int32_t TKV_SynthNodeIndex(const AXVPB* voice) {
  if (voice->index > 63) {
    char text[48];
    std::snprintf(text, sizeof text, "[NODEIDX] bad index=%d", static_cast<std::int32_t>(voice->index));
    synth::OSReport(text);
    return 0;
  }
  return static_cast<std::int32_t>(voice->index);
}

std::int32_t TKV_SynthNextHandle(std::uint32_t index) {
  SynthNodes& s = synth_nodes();
  if (s.generation > 0x7FFFFFFF - 64 - 63) {
    s.generation = 64;
  } else {
    s.generation += 64;
  }
  return s.generation + static_cast<std::int32_t>(index & 63);
}

void TKV_SynthPushNode(TKV_SynthSFXNode* n) {
  Interrupts off;
  if (n->listed != 0 || (n->flags & kNotStarted) != 0) return;
  n->listed = 1;
  n->next = synth_nodes().update_head;
  g_nodes.update_head = n;
}

void TKV_SynthSFXStopNode(TKV_SynthSFXNode* n) {
  SynthNodes& s = synth_nodes();
  const std::int32_t count = n->voice_count;
  for (std::int32_t i = 0; i < count && i < 2; ++i) {
    AXVPB* v = n->voice[i];
    if (v == nullptr) continue;
    AXFreeVoice(v);
    s.nodes[TKV_SynthNodeIndex(v)].id = 0;
  }
}

void dropcallback(AXVPB* voice) {
  Interrupts off;
  SynthNodes& s = synth_nodes();
  std::int32_t slot = TKV_SynthNodeIndex(voice);
  for (std::int32_t i = 0; i < s.release_count; ++i) {
    if (s.release[i] == voice) s.release[i] = nullptr;
  }
  TKV_SynthSFXNode* n = &s.nodes[slot];
  if (n->id == -1) {
    // The second voice's slot: the node is its first voice's.
    for (TKV_SynthSFXNode& m : s.nodes) {
      if (m.id > 0 && m.voice_count == 2 && m.voice[1] == voice) n = &m;
    }
  }
  if (n->id == 0 || n->id == -1) return;
  if ((n->flags & kReleased) == 0 && n->kind == 1 && s.node_end != nullptr) s.node_end(n->id);
  for (std::int32_t i = 0; i < n->voice_count; ++i) {
    AXVPB* v = n->voice[i];
    if (v != voice && s.release_count < 64) s.release[s.release_count++] = v;
    s.nodes[TKV_SynthNodeIndex(v)].id = 0;
  }
}

void TKV_SynthCallback() {
  Interrupts off;
  SynthNodes& s = synth_nodes();
  for (std::int32_t i = s.release_count - 1; i >= 0; --i) {
    if (s.release[i] != nullptr) AXFreeVoice(s.release[i]);
    s.release[i] = nullptr;
  }
  s.release_count = 0;
  const std::int32_t g = s.frame & 7;
  for (std::int32_t i = 8 * g; i < 8 * g + 8; ++i) {
    TKV_SynthSFXNode& n = s.nodes[i];
    if (n.id <= 0 || (n.flags & kNotStarted) != 0 || n.voice[0] == nullptr || n.voice[0]->state != 0) continue;
    if (n.voice_count == 2 && n.voice[1]->state != 0) continue;
    end_node(&n);
  }
  ramp_all();
  if (s.master_clock != nullptr) s.master_clock(s.frame);
  TKV_SynthPStreamMasterClockCallback();
  s.frame += 1;
}

void TKV_SynthSFXKeyOff(std::int32_t handle) {
  TKV_SynthSFXNode* n = live(handle);
  if (n == nullptr) return;
  if ((n->flags & kNotStarted) != 0) {
    end_node(n);
    return;
  }
  if ((n->flags & kReleased) != 0) return;
  n->flags |= kReleased;
  TKV_SynthPushNode(n);
  for (std::int32_t i = 0; i < n->voice_count; ++i) AXSetVoicePriority(n->voice[i], 1);
}

void TKV_SynthSFXPause(std::int32_t handle) {
  TKV_SynthSFXNode* n = live(handle);
  if (n == nullptr) return;
  n->flags |= kPauseRequested;
  TKV_SynthPushNode(n);
  if ((n->flags & kNotStarted) != 0) n->flags |= kPauseRequested | kPaused;
}

void TKV_SynthSFXResume(std::int32_t handle) {
  TKV_SynthSFXNode* n = live(handle);
  if (n == nullptr || (n->flags & kPauseRequested) == 0) return;
  n->flags &= static_cast<std::uint8_t>(~(kPauseRequested | kPaused));
  if ((n->flags & kNotStarted) == 0) {
    for (std::int32_t i = 0; i < n->voice_count; ++i) AXSetVoiceSrcRatio(n->voice[i], pitch_ratio(n));
  }
  TKV_SynthPushNode(n);
}

void TKV_SynthSFXStopRange(std::int32_t bank) {
  SynthNodes& s = synth_nodes();
  const std::uint32_t lo = 2 * TKV_SynthBankHead(bank);
  const std::uint32_t hi = 2 * TKV_SynthBankHead(bank + 1);
  for (TKV_SynthSFXNode& n : s.nodes) {
    if (n.id <= 0 || n.voice[0] == nullptr) continue;
    const std::uint32_t at = (static_cast<std::uint32_t>(n.voice[0]->current_hi) << 16) | n.voice[0]->current_lo;
    if (at >= lo && at < hi) end_node(&n);
  }
}

void TKV_SynthSFXUpdateMix(TKV_SynthSFXNode* n, std::int32_t keep) {
  const SynthNodes& s = synth_nodes();
  const float m = n->sends[0], a = n->sends[1], b = n->sends[2];
  const std::int32_t p = n->pan;
  AXPBMIX mix[2]{};
  float gain_l = 23169.768f, gain_r = 23169.768f;
  if (s.sound_mode != 0) {
    gain_l = quorl::fmath::console_sqrtf(static_cast<float>(255 - p) / 255.0f) * 32767.0f;
    gain_r = quorl::fmath::console_sqrtf(static_cast<float>(p) / 255.0f) * 32767.0f;
  }
  if (n->voice_count == 2 && s.sound_mode == 0) {
    for (AXPBMIX& x : mix) {
      x.vL = x.vR = word(m * 11584.884f);
      x.vAuxAL = x.vAuxAR = word(a * 11584.884f);
      x.vAuxBL = x.vAuxBR = word(b * 11584.884f);
    }
  } else if (n->voice_count == 2) {
    mix[0].vL = word(gain_l * m);
    mix[0].vAuxAL = word(gain_l * a);
    mix[0].vAuxBL = word(gain_l * b);
    mix[1].vR = word(gain_r * m);
    mix[1].vAuxAR = word(gain_r * a);
    mix[1].vAuxBR = word(gain_r * b);
  } else {
    mix[0].vL = word(gain_l * m);
    mix[0].vR = word(gain_r * m);
    mix[0].vAuxAL = word(gain_l * a);
    mix[0].vAuxAR = word(gain_r * a);
    mix[0].vAuxBL = word(gain_l * b);
    mix[0].vAuxBR = word(gain_r * b);
  }
  for (std::int32_t i = 0; i < n->voice_count; ++i) AXSetVoiceMix(n->voice[i], &mix[i]);
  std::uint16_t shift_l = 0, shift_r = 0;
  if (s.sound_mode != 0) {
    if (p >= 128) {
      shift_r = kDelay[p - 128];
    } else {
      shift_l = kDelay[127 - p];
    }
  }
  for (std::int32_t i = 0; i < n->voice_count; ++i) {
    AXVPB* v = n->voice[i];
    if (shift_l == 0 && shift_r == 0 && n->voice[0]->itd_flag != 1) continue;
    if (v->itd_flag == 0 || (v->sync & 0x20u) != 0) {
      AXSetVoiceItdOn(v);
      v->itd_target_l = shift_l;
      v->itd_target_r = shift_r;
      if (keep == 0) {
        v->itd_shift_l = shift_l;
        v->itd_shift_r = shift_r;
      }
    } else {
      AXSetVoiceItdTarget(v, shift_l, shift_r);
    }
  }
}

std::int32_t TKV_SynthGetSoundMode() { return static_cast<std::int32_t>(OSGetSoundMode()); }

void TKV_SynthSetSoundMode(std::int32_t mode) {
  SynthNodes& s = synth_nodes();
  s.sound_mode = mode;
  for (TKV_SynthSFXNode& n : s.nodes) {
    if (n.id > 0) TKV_SynthSFXUpdateMix(&n, 1);
  }
  OSSetSoundMode(static_cast<std::uint32_t>(mode));
}

void TKV_SynthSetMasterVolume(float volume) {
  SynthNodes& s = synth_nodes();
  s.master = volume;
  const auto stream = static_cast<std::uint8_t>(saturate(static_cast<float>(s.stream_volume) * volume));
  AISetStreamVolLeft(stream);
  AISetStreamVolRight(stream);
  s.group_mask = 0xFFFF;
  for (TKV_SynthSFXNode& n : s.nodes) {
    if (n.id > 0 && n.group < 16) TKV_SynthPushNode(&n);
  }
}

void TKV_SynthSFXSetGroupVolume(std::uint8_t volume, std::uint16_t frames, std::int32_t group) {
  SynthNodes& s = synth_nodes();
  const float target = static_cast<float>(volume) * 0.003921569f;
  Ramp& g = s.groups[group & 15];
  g.target = target;
  if (target == g.current) return;
  s.group_mask |= 1u << (group & 15);
  g.frames = frames;
  for (TKV_SynthSFXNode& n : s.nodes) {
    if (n.id > 0 && n.group == group) TKV_SynthPushNode(&n);
  }
}

namespace {

QUORL_GBSS StreamState g_stream;

std::uint32_t be32(const std::uint8_t* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}
std::uint16_t be16(const std::uint8_t* p) { return static_cast<std::uint16_t>((p[0] << 8) | p[1]); }

std::uint32_t block_size(std::int32_t b) { return be32(g_stream.headers[b]); }
std::uint32_t block_end(std::int32_t b) { return be32(g_stream.headers[b] + 4); }
std::int32_t block_next(std::int32_t b) { return static_cast<std::int32_t>(be32(g_stream.headers[b] + 8)); }

std::uint32_t ring_nibbles(std::int32_t b) { return 0x20000u * static_cast<std::uint32_t>(b) + 2 * g_stream.area; }

TKV_SynthSFXNode* stream_node() { return live(g_stream.handle); }

}  // namespace

StreamState& stream_state() { return g_stream; }

void TKV_SynthStreamStop() { TKV_SynthSFXKeyOff(g_stream.handle); }

std::int32_t TKV_SynthPStreamStart(std::int32_t entry, std::int32_t volume, std::int32_t user_volume,
                                   std::int32_t group) {
  wait_idle();
  while (__atomic_load_n(&g_stream.busy, __ATOMIC_ACQUIRE) != 0) wait_idle();
  g_stream.busy = 1;
  TKV_SynthSFXNode* n = nullptr;
  {
    Interrupts off;
    if (stream_node() != nullptr) TKV_SynthStreamStop();
    g_stream.entry = entry;
    AXVPB* voice = AXAcquireVoice(29, &dropcallback, 0);
    if (voice == nullptr) {
      // No voice: the start is given up.
      g_stream.busy = 0;
      return -1;
    }
    n = &synth_nodes().nodes[TKV_SynthNodeIndex(voice)];
    *n = {};
    n->kind = 2;
    n->id = TKV_SynthNextHandle(voice->index);
    n->flags = kNotStarted;
    n->voice_count = 1;
    n->group = static_cast<std::uint8_t>(group);
    n->voice[0] = voice;
    n->pitch[1] = n->pitch[2] = 1.0f;
    n->volume = {static_cast<float>(volume) / 255.0f, static_cast<float>(volume) / 255.0f, 0};
    n->user_volume = {static_cast<float>(user_volume) / 255.0f, static_cast<float>(user_volume) / 255.0f, 0};
    n->pan = 128;
    n->sends[0] = 1.0f;
    g_stream.handle = n->id;
  }
  TKV_DevComRequest(entry, 0, 0, 0x80, 0x22, 1, &TKV_SynthPStreamHeaderCallback, 0);
  return n->id;
}

void TKV_SynthPStreamHeaderCallback(std::uint32_t, std::uint32_t, void* header, std::int32_t) {
  TKV_SynthSFXNode* n = stream_node();
  if (n == nullptr) {
    g_stream.busy = 0;
    return;
  }
  const auto* h = static_cast<const std::uint8_t*>(header);
  n->voice_count = h[0x0C] == 2 ? 2 : 1;
  if (n->voice_count == 2) {
    n->voice[1] = AXAcquireVoice(29, &dropcallback, 0);
    if (n->voice[1] == nullptr) {
      // No second voice: the start is given up.
      n->voice_count = 1;
      TKV_SynthSFXStopNode(n);
      g_stream.busy = 0;
      return;
    }
    synth_nodes().nodes[TKV_SynthNodeIndex(n->voice[1])].id = -1;
  }
  n->pitch[0] = static_cast<float>(be32(h + 0x08)) * 3.125e-05f;
  for (std::int32_t c = 0; c < n->voice_count; ++c) {
    const std::uint8_t* a = h + 0x10 + 0x38 * c;
    const AXPBADDR addr{be16(a), be16(a + 2), be32(a + 4), be32(a + 8), be32(a + 12)};
    AXSetVoiceAddr(n->voice[c], &addr);
    AXPBADPCM adpcm{};
    const std::uint8_t* d = h + 0x20 + 0x38 * c;
    for (int k = 0; k < 16; ++k) adpcm.a[k] = be16(d + 2 * k);
    adpcm.gain = be16(d + 32);
    adpcm.pred_scale = be16(d + 34);
    adpcm.yn1 = be16(d + 36);
    adpcm.yn2 = be16(d + 38);
    AXSetVoiceAdpcm(n->voice[c], &adpcm);
  }
  const std::int32_t b = (g_stream.playing + 2) % 3;
  g_stream.loading = g_stream.loaded = g_stream.switch_at = g_stream.playing = b;
  TKV_DevComRequest(g_stream.entry, 0x80, reinterpret_cast<std::uintptr_t>(g_stream.headers[b]), 0x20, 0x21, 0,
                    &TKV_SynthPStreamFirstHakoHeaderCallback, 0);
}

void TKV_SynthPStreamFirstHakoHeaderCallback(std::uint32_t, std::uint32_t, void*, std::int32_t) {
  const std::int32_t b = g_stream.loading;
  TKV_DevComRequest(g_stream.entry, 0xA0, g_stream.area + 0x10000u * static_cast<std::uint32_t>(b), block_size(b), 0x23,
                    0, &TKV_SynthPStreamFirstHakoDataCallback, 0);
}

void TKV_SynthPStreamFirstHakoDataCallback(std::uint32_t, std::uint32_t, void*, std::int32_t) {
  TKV_SynthSFXNode* n = stream_node();
  if (n == nullptr) {
    g_stream.busy = 0;
    return;
  }
  const SynthNodes& s = synth_nodes();
  std::int32_t v = 0;
  if ((n->flags & kPauseRequested) == 0) {
    v = saturate(s.master * s.groups[n->group & 15].current * n->volume.current * n->user_volume.current * 32767.0f);
  }
  n->current_volume = static_cast<std::uint16_t>(v);
  const std::int32_t b = g_stream.loading;
  for (std::int32_t c = 0; c < n->voice_count; ++c) {
    AXVPB* voice = n->voice[c];
    const AXPBVE ve{static_cast<std::uint16_t>(v), 0};
    AXSetVoiceVe(voice, &ve);
    const float ratio = (n->flags & kPaused) != 0 ? 0.0f : pitch_ratio(n);
    const double fixed = static_cast<double>(ratio) * 65536.0;
    const std::uint32_t r = fixed <= 0 ? 0u : (fixed >= 4294967295.0 ? 0xFFFFFFFFu : static_cast<std::uint32_t>(fixed));
    const AXPBSRC src{static_cast<std::uint16_t>(r >> 16), static_cast<std::uint16_t>(r), 0, {0, 0, 0, 0}};
    AXSetVoiceSrc(voice, &src);
    const std::uint32_t start = ring_nibbles(b) + block_size(b) * static_cast<std::uint32_t>(c) + 2;
    AXSetVoiceCurrentAddr(voice, start);
    AXSetVoiceEndAddr(voice, ring_nibbles(b) + block_size(b) * static_cast<std::uint32_t>(c) + block_end(b));
    AXSetVoiceLoopAddr(voice, start);
    AXSetVoiceState(voice, 1);
  }
  n->flags &= static_cast<std::uint8_t>(~kNotStarted);
  TKV_SynthPushNode(n);
  TKV_SynthSFXUpdateMix(n, 0);
  g_stream.busy = 0;
}

void TKV_SynthPStreamHakoHeaderCallback(std::uint32_t, std::uint32_t value, void*, std::int32_t) {
  const std::int32_t b = g_stream.loading;
  TKV_DevComRequest(g_stream.entry, value, g_stream.area + 0x10000u * static_cast<std::uint32_t>(b), block_size(b),
                    0x23, 0, &TKV_SynthResetStreamCounters, 0);
}

void TKV_SynthResetStreamCounters(std::uint32_t, std::uint32_t, void*, std::int32_t) {
  g_stream.loaded = g_stream.loading;
  __atomic_store_n(&g_stream.busy, 0, __ATOMIC_RELEASE);
}

void TKV_SynthPStreamRequestNext(std::int32_t b) {
  if (b == (g_stream.loaded + 1) % 3) return;
  Interrupts off;
  if (g_stream.busy != 0 || g_stream.loading != g_stream.loaded || stream_node() == nullptr) return;
  const std::int32_t next = block_next(g_stream.loading);
  const std::int32_t n = g_stream.loading == 2 ? 0 : g_stream.loading + 1;
  if (next == -1) {
    g_stream.loaded = n;
    return;
  }
  g_stream.busy = 1;
  g_stream.loading = n;
  TKV_DevComRequest(g_stream.entry, static_cast<std::uint32_t>(next),
                    reinterpret_cast<std::uintptr_t>(g_stream.headers[n]), 0x20, 0x21, 0,
                    &TKV_SynthPStreamHakoHeaderCallback, static_cast<std::uint32_t>(next) + 0x20);
}

void TKV_SynthPStreamMasterClockCallback() {
  TKV_SynthSFXNode* n = stream_node();
  if (n == nullptr || (n->flags & kNotStarted) != 0) return;
  const AXVPB* first = n->voice[0];
  const std::uint32_t at = (static_cast<std::uint32_t>(first->current_hi) << 16) | first->current_lo;
  const std::uint32_t pos = at - 2 * g_stream.area;
  if (pos >= 0x60000u) return;
  const auto b = static_cast<std::int32_t>(pos >> 17);
  if (b != g_stream.playing) {
    g_stream.playing = b;
    for (std::int32_t c = 0; c < n->voice_count; ++c) {
      AXSetVoiceEndAddr(n->voice[c], block_size(b) * static_cast<std::uint32_t>(c) + (pos & 0x60000u) +
                                         2 * g_stream.area + block_end(b));
    }
  }
  if (b == g_stream.switch_at && b != g_stream.loaded) {
    g_stream.switch_at = (b + 1) % 3;
    if (block_next(b) == -1) {
      for (std::int32_t c = 0; c < n->voice_count; ++c) {
        AXSetVoiceLoop(n->voice[c], 0);
        AXSetVoiceLoopAddr(n->voice[c], g_stream.silence);
      }
    } else {
      const std::int32_t w = g_stream.switch_at;
      for (std::int32_t c = 0; c < n->voice_count; ++c) {
        AXSetVoiceLoopAddr(n->voice[c], ring_nibbles(w) + block_size(w) * static_cast<std::uint32_t>(c) + 2);
        const std::uint8_t* l = g_stream.headers[w] + 0x0C + 8 * c;
        const AXPBADPCMLOOP loop{be16(l), be16(l + 2), be16(l + 4)};
        AXSetVoiceAdpcmLoop(n->voice[c], &loop);
      }
    }
  }
  TKV_SynthPStreamRequestNext(b);
}

}  // namespace synth
