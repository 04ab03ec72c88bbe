// Positional sounds: pan from an object's place on the screen, or pan and
// volume sweeps over a number of game frames.
#include <algorithm>
#include <cmath>

#include "quorl_engine/src/audio/bank_tables.hpp"
#include "quorl_engine/src/audio/synth.hpp"

namespace quorl_engine::audio {

namespace {

std::int32_t sweep(const PositionalSound& r) {
  if (r.pan_left == r.pan_right) return 64;
  const std::int32_t lo = std::min(r.pan_left, r.pan_right), hi = std::max(r.pan_left, r.pan_right);
  const float s = float(lo) + float(hi - lo) * float(std::min(r.current_frame, r.end_frame)) / float(r.end_frame);
  return std::int32_t(std::clamp(s, 0.0f, 127.0f));
}

std::int32_t mirrored_sweep(const PositionalSound& r) {
  const std::int32_t s = sweep(r);
  return r.direction == 1.0f ? s : 127 - s;
}

// The pan of the owner's place on the screen; none when it cannot be placed.
std::optional<std::int32_t> owner_pan(const SynthEngine& e, const PositionalSound& r) {
  const PositionalCallbacks& c = e.callbacks;
  if (c.owner_kind == nullptr || r.owner == nullptr) return std::nullopt;
  const std::int32_t kind = c.owner_kind(c.param, r.owner);
  float xyz[3] = {0, 0, 0};
  if (kind == 4 && c.fighter_position != nullptr)
    c.fighter_position(c.param, r.owner, xyz);
  else if (kind == 6 && c.item_position != nullptr)
    c.item_position(c.param, r.owner, xyz);
  else
    return std::nullopt;
  if (c.screen_bounds == nullptr) return 64;
  float b[3] = {0, 0, 0};
  c.screen_bounds(c.param, b);
  const float l = b[0], m = b[1], rr = b[2], x = xyz[0];
  if (!(l < m) || !(l < x && x < rr && m < rr)) return 64;
  if (x > m) {
    if (r.pan_right < 65) return 64;
    return std::int32_t(64.0f + std::fabs(float(r.pan_right - 64) * (x - m) / (rr - m)));
  }
  if (x < m) {
    if (r.pan_left > 63) return 64;
    return std::int32_t(64.0f - std::fabs(float(64 - r.pan_left) * (m - x) / (m - l)));
  }
  return 64;
}

void kill(SynthEngine& e, const PositionalSound& r) {
  if (r.voice_id != -1) TKV_AudioSFXKeyOff(e, r.voice_id);
}

}  // namespace

std::pair<bool, std::uint64_t> SynthAddPositional(SynthEngine& e, float direction, const void* owner, std::int32_t kind,
                                                  std::int32_t id, std::int32_t start_vol, std::int32_t end_vol,
                                                  std::int32_t pan_left, std::int32_t pan_right, std::int32_t end_frame,
                                                  std::int32_t track, std::int32_t vid) {
  if (id > 539999 || kind > 9) return {false, 0};
  if (direction == 0) {
    direction = 1;
    if (e.callbacks.random != nullptr && e.callbacks.random(e.callbacks.param, 2) != 0) direction = -1;
  }
  PositionalSound r;
  r.serial = ++e.positional_serial;
  r.owner = owner;
  r.kind = kind;
  r.id = id;
  r.start_vol = start_vol;
  r.end_vol = end_vol;
  r.vol = start_vol == end_vol ? start_vol : 127;
  r.pan_left = pan_left;
  r.pan_right = pan_right;
  r.end_frame = std::max(end_frame, 0);
  r.direction = direction;
  r.track = track;
  if (kind == 9) {
    r.voice_id = vid;
  } else {
    r.voice_id = -1;
    r.voice_id = TKV_AudioSFXStartParam(e, id, std::min(2 * r.vol, 255), 128, track, 7);
  }
  e.positional.push_back(r);
  return {true, r.serial};
}

void SynthPositionalFrame(SynthEngine& e) {
  for (std::size_t i = 0; i < e.positional.size();) {
    PositionalSound& r = e.positional[i];
    bool remove = false;
    switch (r.kind) {
      case 0:
        if (auto p = owner_pan(e, r))
          r.pan = *p;
        else
          remove = true;
        break;
      case 1:
      case 2: r.pan = mirrored_sweep(r); break;
      case 3:
        if (!r.done) {
          if (auto p = owner_pan(e, r)) r.pan = *p;
          r.done = 1;
        }
        break;
      case 4:
      case 5:
        if (!r.done) {
          r.pan = mirrored_sweep(r);
          r.done = 1;
        }
        break;
      case 6: r.pan = sweep(r); break;
      case 7: r.pan = r.pan_left == r.pan_right ? 63 : 127 - sweep(r); break;
      case 8:
      case 9:
        if (r.current_frame <= r.end_frame) {
          const std::int32_t l = r.end_frame == 0 ? 0
                                                  : std::int32_t(float(std::abs(r.end_vol - r.start_vol)) *
                                                                 float(r.current_frame) / float(r.end_frame));
          r.vol = r.start_vol < r.end_vol ? r.start_vol + l : r.start_vol - l;
        } else {
          r.vol = 127;
        }
        break;
      default: break;
    }
    if (remove) {
      e.positional.erase(e.positional.begin() + std::ptrdiff_t(i));
      continue;
    }
    if (r.voice_id != -1) {
      TKV_AudioSFXSetPan(e, r.voice_id, std::clamp(r.pan, 0, 127));
      TKV_AudioSFXSetVolumeEx(e, r.voice_id, std::clamp(r.vol, 0, 127) * 2);
    }
    if (r.end_frame == 0 || r.current_frame >= r.end_frame) {
      e.positional.erase(e.positional.begin() + std::ptrdiff_t(i));
      continue;
    }
    ++r.current_frame;
    ++i;
  }
}

bool SynthKillPositionalOwner(SynthEngine& e, const void* owner) {
  bool any = false;
  for (std::size_t i = 0; i < e.positional.size();) {
    if (e.positional[i].owner != owner) {
      ++i;
      continue;
    }
    kill(e, e.positional[i]);
    e.positional.erase(e.positional.begin() + std::ptrdiff_t(i));
    any = true;
  }
  return any;
}

bool SynthKillPositional(SynthEngine& e, const void* owner, std::int32_t vid) {
  if (vid == -1) return false;
  for (std::size_t i = 0; i < e.positional.size(); ++i) {
    if (e.positional[i].owner != owner || e.positional[i].voice_id != vid) continue;
    kill(e, e.positional[i]);
    e.positional.erase(e.positional.begin() + std::ptrdiff_t(i));
    return true;
  }
  return false;
}

}  // namespace quorl_engine::audio
