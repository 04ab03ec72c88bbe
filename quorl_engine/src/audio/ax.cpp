#include "quorl_engine/src/audio/ax.hpp"

#include <algorithm>

namespace quorl_engine::audio {

namespace {

std::atomic<std::int32_t> gain_a{32768};
std::atomic<std::int32_t> gain_b{32768};

std::uint16_t be16(std::span<const std::uint8_t> b, std::size_t at) { return std::uint16_t(b[at] << 8 | b[at + 1]); }

void put16(std::uint8_t* b, std::uint16_t v) {
  b[0] = std::uint8_t(v >> 8);
  b[1] = std::uint8_t(v);
}

void put32(std::uint8_t* b, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[i] = std::uint8_t(v >> (24 - 8 * i));
}

std::uint32_t get32(const std::uint8_t* b) {
  return std::uint32_t(b[0]) << 24 | std::uint32_t(b[1]) << 16 | std::uint32_t(b[2]) << 8 | b[3];
}

void set_step(std::int32_t acc, std::int32_t& step) {
  if (acc >= 160 || acc <= -160)
    step = acc / 160;
  else
    step = acc > 0 ? 1 : -1;
}

// The effects may return any 32-bit value: bus sums wrap as the DSP's do.
std::int32_t wrap_add(std::int32_t a, std::int32_t b) { return std::int32_t(std::uint32_t(a) + std::uint32_t(b)); }

std::int32_t clamp_percent_gain(std::int32_t percent) {
  const std::int64_t p = std::clamp(percent, 0, 100);
  return std::int32_t(p * 32768 / 100);
}

}  // namespace

std::unique_ptr<AxState> ax_state_new() { return std::make_unique<AxState>(); }

std::int32_t ax_set_sfx_gain(std::int32_t percent) {
  const std::int32_t g = clamp_percent_gain(percent);
  gain_a.store(g, std::memory_order_relaxed);
  return g;
}

std::int32_t ax_set_music_gain(std::int32_t percent) {
  const std::int32_t g = clamp_percent_gain(percent);
  gain_b.store(g, std::memory_order_relaxed);
  return g;
}

std::int32_t ax_sfx_gain() { return gain_a.load(std::memory_order_relaxed); }
std::int32_t ax_music_gain() { return gain_b.load(std::memory_order_relaxed); }

void AxState::fold_depop(AxVoiceRuntime& v) {
  std::int32_t* last[3] = {&v.last_l, &v.last_r, &v.last_s};
  for (int c = 0; c < 3; ++c) {
    if (*last[c] == 0) continue;
    depop[c] += *last[c];
    *last[c] = 0;
    set_step(depop[c], depop_step[c]);
  }
}

Acquired AxState::acquire_voice(std::int32_t priority, std::uint32_t callback, std::uint32_t user_context) {
  Acquired result;
  int chosen = -1;
  for (int i = 0; i < voice_count; ++i) {
    if (in_use[i] != 1) {
      chosen = i;
      break;
    }
  }
  if (chosen < 0) {
    chosen = 0;
    auto prio = [&](int i) { return std::int32_t(get32(blocks[i].data() + vpb::priority)); };
    for (int i = 1; i < voice_count; ++i)
      if (prio(i) < prio(chosen)) chosen = i;
    AxVoiceRuntime& v = voices[chosen];
    if (v.dec.running) {
      v.dec.running = 0;
      fold_depop(v);
    }
    const std::uint32_t cb = get32(blocks[chosen].data() + vpb::callback);
    if (cb != 0) result.dropped = DroppedVoice{chosen, cb};
  }
  std::uint8_t* b = blocks[chosen].data();
  put32(b + vpb::priority, std::uint32_t(priority));
  put32(b + vpb::callback, callback);
  put32(b + vpb::user_context, user_context);
  put32(b + vpb::index, std::uint32_t(chosen));
  put16(b + vpb::itd, 0);
  in_use[chosen] = 1;
  voices[chosen] = AxVoiceRuntime{};
  result.index = chosen;
  return result;
}

void AxState::free_voice(std::uint32_t index) {
  if (index >= voice_count) return;
  AxVoiceRuntime& v = voices[index];
  if (v.dec.running) {
    fold_depop(v);
    v.dec.running = 0;
  }
  in_use[index] = 0;
  v.dec.state = 0;
}

void AxState::set_addr(std::uint32_t index, std::span<const std::uint8_t, 16> b) {
  if (index >= voice_count) return;
  AxVoiceRuntime& v = voices[index];
  v.dec.loop_flag = be16(b, 0);
  v.dec.format = be16(b, 2);
  v.dec.loop = std::uint32_t(be16(b, 4)) << 16 | be16(b, 6);
  v.dec.end = std::uint32_t(be16(b, 8)) << 16 | be16(b, 10);
  v.dec.current = std::uint32_t(be16(b, 12)) << 16 | be16(b, 14);
  v.fetched = 0;
  v.fraction = 0;
}

void AxState::set_mix(std::uint32_t index, std::span<const std::uint8_t, 36> b) {
  if (index >= voice_count) return;
  AxVoiceRuntime& v = voices[index];
  // Word of each gain in AXPBMIX (its delta follows it).
  static constexpr int word[9] = {0, 2, 14, 4, 6, 16, 8, 10, 12};
  v.ramping = 0;
  for (int g = 0; g < 9; ++g) {
    v.gains[g] = be16(b, 2 * word[g]);
    v.gain_deltas[g] = std::int16_t(be16(b, 2 * word[g] + 2));
    if (v.gain_deltas[g] != 0) v.ramping = 1;
  }
}

void AxState::set_adpcm(std::uint32_t index, std::span<const std::uint8_t, 40> b) {
  if (index >= voice_count) return;
  AxVoiceRuntime& v = voices[index];
  for (int i = 0; i < 16; ++i) v.dec.coefs[i] = std::int16_t(be16(b, 2 * i));
  v.dec.pred_scale = std::uint8_t(be16(b, 34));
  v.dec.pred_scale_init = v.dec.pred_scale;
  v.dec.yn1 = v.dec.yn1_init = std::int16_t(be16(b, 36));
  v.dec.yn2 = v.dec.yn2_init = std::int16_t(be16(b, 38));
  v.set_up = 1;
}

void AxState::set_adpcm_loop(std::uint32_t index, std::span<const std::uint8_t, 6> b) {
  if (index >= voice_count) return;
  AxVoiceRuntime& v = voices[index];
  v.dec.loop_pred_scale = std::uint8_t(be16(b, 0));
  v.dec.loop_yn1 = std::int16_t(be16(b, 2));
  v.dec.loop_yn2 = std::int16_t(be16(b, 4));
}

void AxState::set_loop_addr(std::uint32_t index, std::uint32_t address) {
  if (index < voice_count) voices[index].dec.loop = address;
}

void AxState::set_priority(std::uint32_t index, std::int32_t priority) {
  if (index < voice_count) put32(blocks[index].data() + vpb::priority, std::uint32_t(priority));
}

void AxState::set_ve(std::uint32_t index, std::uint16_t volume, std::int16_t delta) {
  if (index >= voice_count) return;
  voices[index].volume = volume;
  voices[index].volume_delta = delta;
  std::uint8_t* sync = blocks[index].data() + vpb::sync;
  put32(sync, get32(sync) & ~0x400u);
}

void AxState::set_ve_delta(std::uint32_t index, std::int16_t delta) {
  if (index < voice_count) voices[index].volume_delta = delta;
}

void AxState::set_src_ratio(std::uint32_t index, std::uint32_t step) {
  if (index < voice_count) voices[index].step = step;
}

void AxState::set_state(std::uint32_t index, std::uint16_t state) {
  if (index >= voice_count) return;
  AxVoiceRuntime& v = voices[index];
  v.dec.state = state;
  if (state == 1) v.dec.running = v.set_up;
  put16(blocks[index].data() + vpb::state, state);
}

void AxState::set_itd_on(std::uint32_t index, std::int32_t left, std::int32_t right, bool keep_current) {
  if (index >= voice_count) return;
  AxVoiceRuntime& v = voices[index];
  std::uint8_t* itd = blocks[index].data() + vpb::itd;
  v.itd_on = 1;
  put16(itd, 1);
  put16(itd + 10, std::uint16_t(left));
  put16(itd + 12, std::uint16_t(right));
  v.target_l = left;
  v.target_r = right;
  if (!keep_current) {
    put16(itd + 6, std::uint16_t(left));
    put16(itd + 8, std::uint16_t(right));
    v.shift_l = left;
    v.shift_r = right;
  }
}

void AxState::set_itd_target(std::uint32_t index, std::int32_t left, std::int32_t right) {
  if (index >= voice_count) return;
  voices[index].target_l = left & 31;
  voices[index].target_r = right & 31;
}

void AxState::set_gain_class(std::uint32_t index, std::uint8_t gain_class) {
  if (index < voice_count) voices[index].gain_class = gain_class;
}

void AxState::set_aux(int bus, bool enabled, std::uint32_t context) {
  AuxBus& b = bus == 0 ? aux_a : aux_b;
  b.enabled = enabled ? 1 : 0;
  b.context = enabled ? context : 0;
}

const Frame& AxState::render_frame(std::span<const std::uint8_t> memory) {
  main.clear();
  aux_a.buf.clear();
  aux_b.buf.clear();
  const std::int32_t ga = gain_a.load(std::memory_order_relaxed);
  const std::int32_t gb = gain_b.load(std::memory_order_relaxed);
  std::int32_t* aux_bufs[6] = {aux_a.buf.l.data(), aux_a.buf.r.data(), aux_a.buf.s.data(),
                               aux_b.buf.l.data(), aux_b.buf.r.data(), aux_b.buf.s.data()};

  for (int vi = 0; vi < voice_count; ++vi) {
    AxVoiceRuntime& v = voices[vi];
    if (in_use[vi] == 0 || v.dec.running == 0 || v.set_up == 0) continue;
    const std::int32_t g = v.gain_class == 1 ? gb : ga;
    bool stopped = false;
    if (!v.fetched) {
      v.previous = fetch_voice_sample(v.dec, memory);
      if (v.dec.running) {
        v.next = fetch_voice_sample(v.dec, memory);
        if (!v.dec.running) stopped = true;
      } else {
        v.next = 0;
        stopped = true;
      }
      v.fraction = 0;
      v.fetched = 1;
    }
    if (!stopped) {
      for (int j = 0; j < frame_samples; ++j) {
        v.volume = std::clamp(v.volume + v.volume_delta, 0, 32767);
        if (v.ramping)
          for (int k = 0; k < 9; ++k) v.gains[k] = std::clamp(v.gains[k] + v.gain_deltas[k], 0, 32768);
        std::int32_t s =
            std::int32_t(v.previous + ((std::int64_t(v.fraction) * (std::int32_t(v.next) - v.previous)) >> 16));
        s = std::int32_t((std::int64_t(s) * v.volume) >> 15);
        if (g != 32768) s = std::int32_t((std::int64_t(s) * g) >> 15);
        v.history[v.write_index] = std::int16_t(s);
        std::int32_t l = s, r = s;
        if (v.itd_on) {
          l = v.history[(v.write_index - std::uint32_t(v.shift_l)) & 31];
          r = v.history[(v.write_index - std::uint32_t(v.shift_r)) & 31];
        }
        v.write_index = (v.write_index + 1) & 31;
        const std::int32_t L = std::int32_t((std::int64_t(l) * v.gains[0]) >> 15);
        const std::int32_t R = std::int32_t((std::int64_t(r) * v.gains[1]) >> 15);
        const std::int32_t S = std::int32_t((std::int64_t(s) * v.gains[2]) >> 15);
        v.last_l = L;
        v.last_r = R;
        v.last_s = S;
        main.l[j] += L;
        main.r[j] += R;
        if (v.gains[2] != 0) main.s[j] += S;
        for (int k = 0; k < 6; ++k)
          if (v.gains[3 + k] != 0) aux_bufs[k][j] += std::int32_t((std::int64_t(s) * v.gains[3 + k]) >> 15);
        v.fraction += v.step;
        while (v.fraction >= 65536) {
          v.previous = v.next;
          v.next = fetch_voice_sample(v.dec, memory);
          v.fraction -= 65536;
          if (!v.dec.running) {
            stopped = true;
            break;
          }
        }
        if (stopped) break;
      }
    }
    if (stopped) {
      fold_depop(v);
      v.fetched = 0;
    }
    if (v.shift_l < v.target_l)
      ++v.shift_l;
    else if (v.shift_l > v.target_l)
      --v.shift_l;
    if (v.shift_r < v.target_r)
      ++v.shift_r;
    else if (v.shift_r > v.target_r)
      --v.shift_r;
  }

  std::int32_t* bus[3] = {main.l.data(), main.r.data(), main.s.data()};
  for (int j = 0; j < frame_samples; ++j) {
    for (int c = 0; c < 3; ++c) {
      std::int32_t& a = depop[c];
      if (a == 0) continue;
      bus[c][j] = wrap_add(bus[c][j], a);
      const std::int32_t step = depop_step[c];
      a -= step;
      if ((step > 0 && a < 0) || (step <= 0 && a >= 0)) a = 0;
    }
  }

  if (!no_effects) {
    for (AuxBus* b : {&aux_a, &aux_b}) {
      if (!b->enabled) continue;
      FxSlot* slot = nullptr;
      if (b->context != 0)
        for (auto& s : fx)
          if (s.owner == b->context) {
            slot = &s;
            break;
          }
      if (slot != nullptr && std::holds_alternative<DelayState>(slot->state))
        AXFXDelayCallback(std::get<DelayState>(slot->state), b->buf);
      else if (slot != nullptr && std::holds_alternative<ReverbState>(slot->state))
        AXFXReverbStdCallback(std::get<ReverbState>(slot->state), b->buf);
      else
        b->buf.clear();
    }
  }
  for (AuxBus* b : {&aux_a, &aux_b}) {
    if (!b->enabled) continue;
    for (int j = 0; j < frame_samples; ++j) {
      main.l[j] = wrap_add(main.l[j], b->buf.l[j]);
      main.r[j] = wrap_add(main.r[j], b->buf.r[j]);
    }
  }

  for (auto& st : streams.slots) {
    if (!st.data) continue;
    const std::int16_t* d = st.data->data();
    for (int j = 0; j < frame_samples && st.position < st.frames; ++j) {
      const std::size_t i = std::size_t(st.position) * st.channels;
      const std::int32_t left = d[i];
      const std::int32_t right = st.channels == 2 ? d[i + 1] : left;
      const std::int32_t l = left * st.volume / 127;
      const std::int32_t r = right * st.volume / 127;
      if (ga == 32768) {
        main.l[j] = wrap_add(main.l[j], l);
        main.r[j] = wrap_add(main.r[j], r);
      } else {
        main.l[j] = wrap_add(main.l[j], std::int32_t((std::int64_t(l) * ga) >> 15));
        main.r[j] = wrap_add(main.r[j], std::int32_t((std::int64_t(r) * ga) >> 15));
      }
      ++st.position;
    }
    if (st.position >= st.frames) st = SampleStream{};
  }

  for (int vi = 0; vi < voice_count; ++vi) {
    if (!in_use[vi]) continue;
    std::uint8_t* b = blocks[vi].data();
    const AxVoiceRuntime& v = voices[vi];
    put16(b + vpb::state, v.dec.state);
    put16(b + vpb::ve, std::uint16_t(v.volume));
    put16(b + vpb::addr + 12, std::uint16_t(v.dec.current >> 16));
    put16(b + vpb::addr + 14, std::uint16_t(v.dec.current));
  }

  for (int j = 0; j < frame_samples; ++j) {
    out[2 * j] = std::int16_t(std::clamp(main.l[j], -32768, 32767));
    out[2 * j + 1] = std::int16_t(std::clamp(main.r[j], -32768, 32767));
  }
  return out;
}

std::int32_t AxState::sample_stream_add(std::shared_ptr<const std::vector<std::int16_t>> samples,
                                        std::uint32_t sample_count, std::int32_t frames_wanted, std::int32_t channels,
                                        std::int32_t volume, std::int32_t tag) {
  if ((channels != 1 && channels != 2) || frames_wanted < 1 || !samples) return 0;
  // Indexed only below the data's own length.
  sample_count = std::min<std::uint32_t>(sample_count, std::uint32_t(samples->size()));
  SampleStream* slot = nullptr;
  for (auto& s : streams.slots)
    if (!s.data) {
      slot = &s;
      break;
    }
  if (slot == nullptr) {
    slot = &streams.slots[0];
    for (auto& s : streams.slots)
      if (s.id < slot->id) slot = &s;
  }
  *slot = SampleStream{};
  slot->data = std::move(samples);
  slot->samples = sample_count;
  slot->channels = std::uint32_t(channels);
  slot->frames = std::min(std::uint32_t(frames_wanted), sample_count / std::uint32_t(channels));
  slot->position = 0;
  slot->volume = std::clamp(volume, 0, 127);
  slot->id = streams.last_id + 1;
  slot->tag = tag;
  streams.last_id = slot->id;
  return slot->id;
}

bool AxState::sample_stream_add_ok(std::shared_ptr<const std::vector<std::int16_t>> samples, std::uint32_t sample_count,
                                   std::int32_t frames_wanted, std::int32_t channels, std::int32_t volume,
                                   std::int32_t tag) {
  return sample_stream_add(std::move(samples), sample_count, frames_wanted, channels, volume, tag) != 0;
}

bool AxState::sample_stream_stop(std::int32_t id) {
  for (auto& s : streams.slots)
    if (s.data && s.id == id) {
      s = SampleStream{};
      return true;
    }
  return false;
}

int AxState::sample_stream_stop_matching(const std::shared_ptr<const std::vector<std::int16_t>>& samples,
                                         std::int32_t tag) {
  int n = 0;
  for (auto& s : streams.slots)
    if (s.data && s.data == samples && s.tag == tag) {
      s = SampleStream{};
      ++n;
    }
  return n;
}

}  // namespace quorl_engine::audio
