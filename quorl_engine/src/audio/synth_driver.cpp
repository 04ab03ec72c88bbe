// Driver entries: the sound-effect programs of the script, run once per
// driver frame, and the requests they turn into node operations.
#include <algorithm>
#include <cmath>
#include <mutex>

#include <fmt/format.h>

#include "quorl_core/src/panic.hpp"
#include "quorl_engine/src/audio/synth.hpp"
#include "quorl_engine/src/host/switches.hpp"
#include "quorl_os/src/file.hpp"

namespace quorl_engine::audio {

namespace {

using namespace entry_bit;

constexpr std::uint32_t state_mask = 3u << state_shift;

float cents_ratio(std::int32_t cents) { return float(std::pow(2.0, double(cents) / 1200.0)); }

bool node_current(const SynthEngine& e, std::int32_t h) { return h > 0 && e.nodes[h & 63].handle == h; }

std::uint8_t clamp_byte(std::int32_t v) { return std::uint8_t(std::clamp(v, 0, 255)); }

std::int32_t signed_byte(std::uint32_t w) { return std::int8_t(std::uint8_t(w)); }

// The wait of a command word, 0 when it has none.
std::uint32_t parse_wait(std::uint32_t w) {
  const std::uint32_t op = w >> 24;
  switch (op) {
    case 0: return w & 0xFFFFFF;
    case 6:
    case 7:
    case 8:
    case 9:
    case 10:
    case 11:
    case 16:
    case 17:
    case 18:
    case 19: return (w >> 8) & 0xFFFF;
    case 12:
    case 13: return (w >> 16) & 0xFF;
    default: return 0;
  }
}

void push_front(SynthEngine& e, std::optional<std::uint8_t>& head, std::uint8_t i) {
  DriverEntry& d = e.entries[i];
  d.prev.reset();
  d.next = head;
  if (head) e.entries[*head].prev = i;
  head = i;
}

void unlink_from(SynthEngine& e, std::optional<std::uint8_t>& head, std::uint8_t i) {
  DriverEntry& d = e.entries[i];
  if (d.prev)
    e.entries[*d.prev].next = d.next;
  else if (head == i)
    head = d.next;
  if (d.next) e.entries[*d.next].prev = d.prev;
  d.prev.reset();
  d.next.reset();
}

// The sound-effect log's file, opened on the first line.
struct SfxLogFile {
  std::mutex lock;
  bool tried = false;
  int fd = -1;
};

SfxLogFile& sfx_log_file() {
  static SfxLogFile f;
  return f;
}

void start_note(SynthEngine& e, std::uint8_t i) {
  DriverEntry& d = e.entries[i];
  const auto g = synth_send_gains(d);
  const std::uint8_t pan = (d.control & game_pan) != 0 ? d.game_pan : d.script_pan;
  const std::int32_t h =
      TKV_SynthSFXPlayWithGroup(e, d.key, d.script_volume, d.game_volume, pan, d.priority, d.channel, d.group,
                                cents_ratio(d.script_pitch), cents_ratio(d.game_pitch), g[0], g[1], g[2]);
  d.node = h;
  const char* word = h > 0 ? "keyed" : SynthFindSound(e, d.key) != nullptr ? "novoice" : "nodata";
  SynthLog(e, fmt::format("K {} fid {} vol {} pri {} vid {} {}", d.sfx_id, d.key, d.game_volume, d.priority, h, word));
}

}  // namespace

SynthEngine::SynthEngine(AxState& ax_state) : ax(&ax_state) {
  request.fill(-1);
  planned.fill(-1);
  bank_state.fill(-1);
  bank_entry.fill(-1);
  recent.fill({540000, 0});
  for (int i = 0; i < driver_entries; ++i) push_front(*this, free_head, std::uint8_t(i));
}

void SynthLog(SynthEngine& e, std::string_view text) {
  if (e.log_lines != nullptr) {
    e.log_lines->push_back(std::string(text));
    return;
  }
  SfxLogFile& f = sfx_log_file();
  std::lock_guard<std::mutex> hold(f.lock);
  if (!f.tried) {
    f.tried = true;
    const auto path = host::audio_switches::sfx_log();
    if (path && !path->empty()) f.fd = quorl_os::file::create_file(path->c_str());
  }
  if (f.fd < 0) return;
  (void)quorl_os::file::write_all(f.fd, fmt::format("{} {}\n", e.game_frame, text));
}

void SynthTraceLine(SynthEngine& e, std::string_view word, std::int32_t a, std::int32_t b, std::int32_t c,
                    std::int32_t d, std::int32_t f) {
  if (!e.trace || e.in_driver) return;
  e.trace->push_back(fmt::format("{} {} {} {} {} {} {}", e.tick, word, a, b, c, d, f));
}

quorl::Result<void> SynthInstallScript(SynthEngine& e, std::span<const std::uint8_t> bytes) {
  e.script.reset();
  auto t = parse_sem(bytes);
  if (!t) return std::move(t).take_error();
  e.script = std::move(*t);
  return {};
}

std::array<float, 3> synth_send_gains(const DriverEntry& d) {
  const float e0 = float(d.aux_a_send * d.aux_a_scale) / 65535.0f;
  const float e1 = float(d.aux_b_send * d.aux_b_scale) / 65535.0f;
  return {std::sqrt(1.0f - e1) * (1.0f - e0), std::sqrt(e0), std::sqrt(e1) * std::sqrt(1.0f - e0)};
}

void SynthEndLinkedEntry(SynthEngine& e, std::uint8_t entry) {
  DriverEntry& d = e.entries[entry];
  d.node = -1;
  d.control &= ~(state_mask | paused);
  --e.linked_count;
}

void AXDriverUnlink(SynthEngine& e, std::uint8_t entry) { unlink_from(e, e.free_head, entry); }

void AXDriverExec(SynthEngine& e, std::uint8_t i) {
  DriverEntry& d = e.entries[i];
  auto take = [&](std::uint32_t bit) {
    if ((d.control & bit) == 0) return false;
    d.control &= ~bit;
    return true;
  };
  auto live = [&] { return node_current(e, d.node); };
  if (take(key_on)) {
    start_note(e, i);
    if (d.node <= 0) {
      d.control &= ~state_mask;
      return;
    }
    e.entry_link[d.node & 63] = i;
    d.control &= ~(priority | volume | pitch | game_pitch | 0xF0000u);
    ++e.linked_count;
  }
  if (take(priority) && live()) {
    const SynthNode& n = e.nodes[d.node & 63];
    if ((n.flags & node_flag::released) == 0)
      for (int k = 0; k < n.voice_count && k < 2; ++k)
        if (n.voice[k]) e.ax->set_priority(*n.voice[k], d.priority);
  }
  if (take(volume) && live()) {
    SynthNode& n = e.nodes[d.node & 63];
    n.user_vol[0].target = float(d.script_volume) / 255.0f;
    n.user_vol[0].steps = 1;
    if ((n.flags & node_flag::stream) == 0) SynthListNode(e, std::uint32_t(d.node & 63));
  }
  if (take(pan) && live()) {
    e.nodes[d.node & 63].pan = d.script_pan;
    TKV_SynthSFXUpdateMix(e, std::uint32_t(d.node & 63), true);
  }
  take(1u << 4);  // the extra byte has no consumer
  if (take(pitch) && live() && (e.nodes[d.node & 63].flags & node_flag::released) == 0) {
    e.nodes[d.node & 63].pitch[0] = cents_ratio(d.script_pitch);
    TKV_SynthSFXSetPitchRatio(e, std::uint32_t(d.node & 63));
  }
  if (take(game_pitch) && live() && (e.nodes[d.node & 63].flags & node_flag::released) == 0) {
    e.nodes[d.node & 63].pitch[1] = cents_ratio(d.game_pitch);
    TKV_SynthSFXSetPitchRatio(e, std::uint32_t(d.node & 63));
  }
  if (take(mix) && live()) {
    SynthNode& n = e.nodes[d.node & 63];
    const auto g = synth_send_gains(d);
    n.main_gain = g[0];
    n.aux_a_gain = g[1];
    n.aux_b_gain = g[2];
    TKV_SynthSFXUpdateMix(e, std::uint32_t(d.node & 63), true);
  }
  if (take(stop)) {
    d.control = (d.control & ~state_mask) | (2u << state_shift);
    return;
  }
  if (take(end)) {
    if (d.node != -1) {
      if (d.node > 0) e.entry_link[d.node & 63].reset();
      const std::int32_t h = d.node;
      d.node = -1;
      TKV_SynthSFXKeyOff(e, h);
      --e.linked_count;
    }
    d.control &= ~(state_mask | paused);
  }
}

namespace {

void interp(SynthEngine& e, std::uint8_t i) {
  DriverEntry& d = e.entries[i];
  const std::int32_t t = std::int32_t(e.tick);
  while (d.wake == t) {
    if (!e.script || d.pc >= e.script->words.size()) {
      d.control |= end;
      AXDriverExec(e, i);
      return;
    }
    const std::uint32_t w = e.script->words[d.pc];
    const std::uint32_t op = w >> 24;
    if (const std::uint32_t wait = parse_wait(w); wait != 0) {
      AXDriverExec(e, i);
      d.wake += std::int32_t(wait);
    }
    const bool aux_a_free = (e.effect_control & 1) == 0, aux_b_free = (e.effect_control & 2) == 0;
    switch (op) {
      case 1:
        d.key = std::int16_t(w & 0xFFFF);
        d.control |= key_on;
        break;
      case 2:
        d.loop = std::uint16_t(w & 0xFFFF);
        if (d.loop == 0) d.control |= forever;
        break;
      case 3:
        if ((d.control & forever) != 0 || d.loop != 0) {
          d.pc -= w & 0xFFFFFF;
          --d.loop;
        }
        break;
      case 4:
        d.priority = std::uint8_t(w);
        d.control |= priority;
        break;
      case 5:
        d.priority = std::uint8_t(std::clamp(d.priority + signed_byte(w), 5, 28));
        d.control |= priority;
        break;
      case 6:
        d.script_volume = std::uint8_t(w);
        d.control |= volume;
        break;
      case 7:
        d.script_volume = clamp_byte(d.script_volume + signed_byte(w));
        d.control |= volume;
        break;
      case 8:
        d.script_pan = std::uint8_t(w);
        d.control |= pan;
        break;
      case 9:
        d.script_pan = clamp_byte(d.script_pan + signed_byte(w));
        d.control |= pan;
        break;
      case 10:
        d.extra = std::uint8_t(w);
        d.control |= 1u << 4;
        break;
      case 11:
        d.extra = clamp_byte(d.extra + signed_byte(w));
        d.control |= 1u << 4;
        break;
      case 12:
        d.script_pitch = std::int16_t(w & 0xFFFF);
        d.control |= pitch;
        break;
      case 13:
        d.script_pitch = std::int16_t(std::clamp(d.script_pitch + std::int16_t(w & 0xFFFF), -10800, 2400));
        d.control |= pitch;
        break;
      case 14:
        d.control |= stop;
        AXDriverExec(e, i);
        return;
      case 15:
        d.control |= end;
        AXDriverExec(e, i);
        return;
      case 16:
        if (aux_a_free) d.aux_a_send = std::uint8_t(w), d.control |= mix;
        break;
      case 17:
        if (aux_a_free) d.aux_a_send = clamp_byte(d.aux_a_send + signed_byte(w)), d.control |= mix;
        break;
      case 18:
        if (aux_b_free) d.aux_b_send = std::uint8_t(w), d.control |= mix;
        break;
      case 19:
        if (aux_b_free) d.aux_b_send = clamp_byte(d.aux_b_send + signed_byte(w)), d.control |= mix;
        break;
      case 20:
        if (aux_a_free) d.aux_a_scale = std::uint8_t(w);
        break;
      case 21:
        if (aux_b_free) d.aux_b_scale = std::uint8_t(w);
        break;
      default: break;
    }
    ++d.pc;
  }
}

}  // namespace

void SynthEntryFrame(SynthEngine& e) {
  ++e.tick;
  std::optional<std::uint8_t> at = e.active_head;
  while (at) {
    const std::uint8_t i = *at;
    DriverEntry& d = e.entries[i];
    at = d.next;
    if (d.wake == -1)
      d.wake = std::int32_t(e.tick);
    else if ((d.control & paused) != 0)
      ++d.wake;
    switch (d.state()) {
      case 1: interp(e, i); break;
      case 2:
        if ((d.control & game_pitch) != 0) {
          if (node_current(e, d.node)) {
            e.nodes[d.node & 63].pitch[1] = cents_ratio(d.game_pitch);
            TKV_SynthSFXSetPitchRatio(e, std::uint32_t(d.node & 63));
          }
          d.control &= ~game_pitch;
        }
        break;
      case 3: quorl::panic("AXDriverCallback: bad voice state");
      default:
        unlink_from(e, e.active_head, i);
        push_front(e, e.free_head, i);
        --e.active_count;
        break;
    }
  }
}

void AXDriverCallback(SynthEngine& e) {
  e.in_driver = true;
  SynthNodeFrame(e);
  if (e.started) SynthEntryFrame(e);
  SynthStreamFrame(e);
  e.in_driver = false;
}

}  // namespace quorl_engine::audio
