// Music streams: a .hps file read block by block into three blocks of the
// stream area, played by one stream node whose voices loop from block to
// block.
#include <algorithm>
#include <cstring>

#include <fmt/format.h>

#include "quorl_engine/src/audio/synth.hpp"

namespace quorl_engine::audio {

namespace {

std::uint32_t be32(const std::uint8_t* b) {
  return std::uint32_t(b[0]) << 24 | std::uint32_t(b[1]) << 16 | std::uint32_t(b[2]) << 8 | b[3];
}

void put32(std::uint8_t* b, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[i] = std::uint8_t(v >> (24 - 8 * i));
}

bool node_current(const SynthEngine& e, std::int32_t h) { return h > 0 && e.nodes[h & 63].handle == h; }

std::uint32_t data_size(const std::array<std::uint8_t, 32>& h) {
  const std::uint32_t d = be32(h.data());
  return (d & 0x80000000u) != 0 ? 0 : d;
}
std::uint32_t end_nibble(const std::array<std::uint8_t, 32>& h) { return be32(h.data() + 4); }
std::uint32_t next_offset(const std::array<std::uint8_t, 32>& h) { return be32(h.data() + 8); }

// A block's header into header slot w and its data into block w.
void read_block(SynthEngine& e, std::uint32_t at, std::uint32_t w) {
  // A short read (missing or truncated file) leaves the rest zero.
  const auto head = e.stream_reader->read_at(at, 32);
  e.stream_headers[w].fill(0);
  if (!head.empty()) std::memcpy(e.stream_headers[w].data(), head.data(), std::min<std::size_t>(head.size(), 32));
  const std::uint32_t d = std::min(data_size(e.stream_headers[w]), stream_block_bytes);
  const auto data = e.stream_reader->read_at(at + 32, d);
  if (e.stream_area != 0) {
    std::uint8_t* block = e.memory.bytes.data() + e.stream_area + w * stream_block_bytes;
    const std::size_t got = std::min<std::size_t>(data.size(), d);
    if (got != 0) std::memcpy(block, data.data(), got);
    std::memset(block + got, 0, d - got);
  }
}

std::uint32_t stream_nibbles(const SynthEngine& e) { return 2 * e.stream_area; }

}  // namespace

std::vector<std::string> music_track_names(const DiscImage& disc) {
  std::vector<std::string> names;
  for (std::string& n : list_disc_dir(disc.fst, "/audio/"))
    if (n.size() > 4 && n.ends_with(".hps")) names.push_back(std::move(n));
  std::sort(names.begin(), names.end());
  return names;
}

std::int32_t SynthPlayMusic(SynthEngine& e, std::int32_t track) {
  if (track < 0 || track >= music_track_count || std::size_t(track) >= e.music_tracks.size()) return 1;
  const std::string path = "/audio/" + e.music_tracks[std::size_t(track)];
  if (path == e.current_track) return 1;
  if (e.stream_voice != -1) {
    TKV_SynthSFXKeyOff(e, e.stream_voice);
    e.stream_voice = -1;
  }
  e.current_track = path;
  TKV_AudioPStreamStartChParam(e, path, 254, 1);
  return 0;
}

bool TKV_AudioPStreamStartChParam(SynthEngine& e, std::string_view path, std::uint8_t volume, std::uint8_t channel) {
  if (e.trace && !e.in_driver) e.trace->push_back(fmt::format("{} PSTART {} {} {}", e.tick, path, volume, channel));
  std::shared_ptr<const DiscFileSource> reader;
  std::int32_t entry = -1;
  if (e.fs) {
    if (auto f = find_disc_file(e.fs->fst, path)) {
      reader = std::make_shared<DiscBackedSource>(e.fs, *f);
      entry = std::int32_t(f->index);
    }
  }
  if (e.stream_voice != -1) TKV_SynthSFXKeyOff(e, e.stream_voice);
  if (!reader) reader = std::make_shared<MemorySource>(std::vector<std::uint8_t>{});
  e.stream_voice = TKV_SynthPStreamStart(e, std::move(reader), entry, 255, volume, channel);
  return true;
}

std::int32_t TKV_SynthPStreamStart(SynthEngine& e, std::shared_ptr<const DiscFileSource> reader, std::int32_t entry,
                                   std::uint8_t script_volume, std::uint8_t game_volume, std::uint8_t channel) {
  e.stream_busy = true;
  if (node_current(e, e.stream_voice))
    TKV_SynthSFXKeyOff(e, e.stream_voice);  // a stream node never parsed stops at once
  e.stream_reader = std::move(reader);
  e.stream_entry = entry;
  const auto first = SynthAcquireVoice(e, 29);
  if (!first) {
    e.stream_busy = false;
    return -1;
  }
  e.generation += 64;
  if (e.generation < 0) e.generation = 64;
  const std::uint32_t slot = *first;
  SynthNode& n = e.nodes[slot];
  n = SynthNode{};
  n.kind = 2;
  n.flags = node_flag::stream;
  n.voice_count = 1;
  n.voice[0] = *first;
  n.channel = channel & 15;
  n.pan = 128;
  n.user_vol[0] = {float(script_volume) / 255.0f, 0, float(script_volume) / 255.0f};
  n.user_vol[1] = {float(game_volume) / 255.0f, 0, float(game_volume) / 255.0f};
  n.main_gain = 1;
  n.handle = e.generation + std::int32_t(slot);

  const auto head = e.stream_reader->read_at(0, 128);
  const std::uint32_t rate = be32(head.data() + 8), channels = be32(head.data() + 12);
  n.rate_ratio = float(rate) / 32000.0f;
  n.voice_count = std::uint8_t(channels < 2 ? channels : 2);
  if (n.voice_count == 0) {
    // An empty file: nothing to play.
    e.ax->free_voice(*first);
    n.voice[0].reset();
  } else if (n.voice_count == 2) {
    const auto second = SynthAcquireVoice(e, 29);
    if (!second || *second == *first) {
      n.voice_count = 1;
    } else {
      n.voice[1] = *second;
      e.nodes[*second].handle = -1;
      e.nodes[*second].voice[0] = std::uint8_t(slot);
    }
  }
  std::array<std::array<std::uint8_t, 16>, 2> addr{};
  for (int k = 0; k < n.voice_count; ++k) {
    std::memcpy(addr[k].data(), head.data() + 16 + 56 * k, 16);
    e.ax->set_addr(*n.voice[k], std::span<const std::uint8_t, 16>(addr[k].data(), 16));
    e.ax->set_adpcm(*n.voice[k], std::span<const std::uint8_t, 40>(head.data() + 32 + 56 * k, 40));
  }
  const std::uint32_t start = (e.ring_c + 2) % 3;
  e.ring_w = e.ring_r = e.ring_k = e.ring_c = start;
  e.stream_parsed = true;

  const std::uint32_t w = e.ring_w;
  read_block(e, 128, w);
  const auto& h = e.stream_headers[w];
  n.output_volume =
      (n.flags & node_flag::paused) != 0
          ? 0
          : std::uint16_t(std::clamp(synth_saturate(double(e.master * e.channels[n.channel].current *
                                                           n.user_vol[0].volume * n.user_vol[1].volume * 32767.0f)),
                                     0, 0x7FFF));
  const std::uint32_t t = stream_nibbles(e) + w * 2 * stream_block_bytes;
  const std::uint32_t step = synth_step(double(n.rate_ratio * n.pitch[0] * n.pitch[1]));
  for (int k = 0; k < n.voice_count; ++k) {
    const std::uint32_t base = t + (k == 1 ? data_size(h) : 0);
    std::array<std::uint8_t, 16> a = addr[k];
    put32(a.data() + 4, base + 2);
    put32(a.data() + 8, base + end_nibble(h));
    put32(a.data() + 12, base + 2);
    const std::uint8_t v = *n.voice[k];
    e.ax->set_addr(v, a);
    e.ax->set_adpcm(v, std::span<const std::uint8_t, 40>(head.data() + 32 + 56 * k, 40));
    e.ax->set_ve(v, n.output_volume, 0);
    e.ax->set_src_ratio(v, step);
    e.ax->set_gain_class(v, 1);
    e.ax->set_priority(v, 29);
    e.ax->set_state(v, 1);
  }
  n.flags &= std::uint8_t(~node_flag::stream);
  SynthListNode(e, slot);
  TKV_SynthSFXUpdateMix(e, slot, false);
  e.stream_busy = false;
  return n.handle;
}

void SynthStreamFrame(SynthEngine& e) {
  if (!node_current(e, e.stream_voice)) return;
  const SynthNode& n = e.nodes[e.stream_voice & 63];
  if ((n.flags & node_flag::stream) != 0 || n.voice_count == 0 || !n.voice[0]) return;
  AxState& ax = *e.ax;
  const std::uint32_t base = stream_nibbles(e);
  const std::uint32_t o = ax.voices[*n.voice[0]].dec.current - base;
  if (o >= 3 * 2 * stream_block_bytes) return;
  const std::uint32_t q = o / (2 * stream_block_bytes);
  if (q != e.ring_c) {
    e.ring_c = q;
    const auto& h = e.stream_headers[q];
    for (int k = 0; k < n.voice_count; ++k)
      ax.voices[*n.voice[k]].dec.end = base + (o & 0x60000) + end_nibble(h) + (k == 1 ? data_size(h) : 0);
  }
  if (q == e.ring_k && q != e.ring_r) {
    e.ring_k = (q + 1) % 3;
    const auto& hq = e.stream_headers[q];
    const auto& hk = e.stream_headers[e.ring_k];
    for (int k = 0; k < n.voice_count; ++k) {
      const std::uint8_t v = *n.voice[k];
      if (next_offset(hq) == 0xFFFFFFFFu) {
        ax.voices[v].dec.loop_flag = 0;
        ax.set_loop_addr(v, 2 * e.silence);
      } else {
        ax.set_loop_addr(v, base + e.ring_k * 2 * stream_block_bytes + 2 + (k == 1 ? data_size(hk) : 0));
        ax.set_adpcm_loop(v, std::span<const std::uint8_t, 6>(hk.data() + 12 + 8 * k, 6));
      }
    }
  }
  if ((e.ring_r + 1) % 3 != q && !e.stream_busy && e.ring_r == e.ring_w) {
    const std::uint32_t next = next_offset(e.stream_headers[e.ring_r]);
    if (next == 0xFFFFFFFFu) {
      e.ring_r = (e.ring_r + 1) % 3;
    } else {
      e.ring_w = (e.ring_r + 1) % 3;
      e.stream_busy = true;
      read_block(e, next, e.ring_w);
      e.ring_r = e.ring_w;
      e.stream_busy = false;
    }
  }
}

void SynthPauseMusic(SynthEngine& e, bool pause) {
  if (!node_current(e, e.stream_voice)) return;
  const std::uint32_t slot = std::uint32_t(e.stream_voice & 63);
  SynthNode& n = e.nodes[slot];
  if (pause) {
    if ((n.flags & node_flag::stream) != 0) {
      n.flags |= node_flag::paused | node_flag::halted;
    } else {
      n.flags |= node_flag::paused;
      SynthListNode(e, slot);
    }
  } else {
    n.flags &= std::uint8_t(~(node_flag::paused | node_flag::halted));
    TKV_SynthSFXSetPitchRatio(e, slot);
    SynthListNode(e, slot);
  }
}

std::int32_t SynthStopMusic(SynthEngine& e) {
  if (e.stream_voice != -1) TKV_SynthSFXKeyOff(e, e.stream_voice);
  e.stream_voice = -1;
  e.current_track.clear();
  return -1;
}

}  // namespace quorl_engine::audio
