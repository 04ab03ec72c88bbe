#include "quorl_runtime/src/tu/padlib.hpp"

#include <bit>
#include <cstdint>

#include "quorl_core/src/console_math.hpp"
#include "quorl_core/src/fmath.hpp"
#include "quorl_core/src/gstatic.hpp"
#include "quorl_core/src/vecmath.hpp"
#include "quorl_runtime/src/imports.hpp"

QUORL_GBSS PadLibData TKV_PadLibData;

namespace {

QUORL_GBSS TKV_PadStatus master_status[TKV_PAD_PORTS];
QUORL_GBSS TKV_PadStatus copy_status[TKV_PAD_PORTS];
QUORL_GBSS TKV_PadStatus game_status[TKV_PAD_PORTS];

}  // namespace

void quorl_runtime::pad::build_rumble_free_list(std::uint8_t count, TKV_PadRumbleEntry* entries) {
  TKV_PadRumbleInfo& info = TKV_PadLibData.rumble_info;
  info.free = nullptr;
  info.max_list = entries != nullptr ? count : 0;
  if (entries == nullptr) return;
  for (int i = count - 1; i >= 0; --i) {
    entries[i] = {};
    entries[i].next = info.free;
    info.free = &entries[i];
  }
}

namespace {

using quorl::fmath::console_sqrtf;

constexpr std::uint32_t cross_vertical = PAD_BUTTON_UP | PAD_BUTTON_DOWN;
constexpr std::uint32_t cross_horizontal = PAD_BUTTON_LEFT | PAD_BUTTON_RIGHT;
constexpr std::uint32_t x_y_start = PAD_BUTTON_X | PAD_BUTTON_Y | PAD_BUTTON_START;
constexpr std::uint32_t pad_data_size = sizeof(TKV_PadData);

// The console's float-to-integer step, then the byte store.
std::int8_t store_s8(float v) { return static_cast<std::int8_t>(quorl::fmath::to_s32(v)); }

// The queue has storage to hold reads.
bool queue_usable(const PadLibData& p) { return p.qnum != 0 && p.queue != nullptr; }

std::uint8_t next_index(const PadLibData& p, std::uint8_t i) { return static_cast<std::uint8_t>((i + 1) % p.qnum); }

void merge_buttons(const TKV_PadData& from, TKV_PadData& into) {
  for (int i = 0; i < TKV_PAD_PORTS; ++i) into.stat[i].button |= from.stat[i].button;
}

// Interrupts stay off while the queue changes.
void push_read(TKV_PadData read) {
  PadLibData& p = TKV_PadLibData;
  // A queue without storage holds nothing.
  if (!queue_usable(p)) return;
  std::int32_t level = OSDisableInterrupts();
  bool store = true;
  if (p.qcount >= p.qnum) {
    switch (p.qtype) {
      case 2: store = false; break;
      case 1: p.qread = next_index(p, p.qread); break;
      default:
        // With one entry queued, the new read is the next entry.
        merge_buttons(p.queue[p.qread], p.qcount > 1 ? p.queue[next_index(p, p.qread)] : read);
        p.qread = next_index(p, p.qread);
        break;
    }
  } else {
    ++p.qcount;
  }
  if (store) {
    p.queue[p.qwrite] = read;
    p.qwrite = next_index(p, p.qwrite);
  }
  OSRestoreInterrupts(level);
}

void clear_values(TKV_PadStatus& s) {
  s.button = 0;
  s.stickX = s.stickY = s.subStickX = s.subStickY = 0;
  s.analogL = s.analogR = s.analogA = s.analogB = 0;
  s.nml_stickX = s.nml_stickY = s.nml_subStickX = s.nml_subStickY = 0.0f;
  s.nml_analogL = s.nml_analogR = s.nml_analogA = s.nml_analogB = 0.0f;
}

// Below the minimum: 0; else capped at the maximum and, with the shift on,
// moved down by the minimum.
std::uint8_t clamp_axis(std::uint8_t v, std::uint8_t shift, std::uint8_t min, std::uint8_t max) {
  if (v < min) return 0;
  auto t = static_cast<std::uint8_t>(v < max ? v : max);
  if (shift != 0) t = static_cast<std::uint8_t>(t - min);
  return shift != 0 || v > max ? t : v;
}

void take_read(std::int32_t port, const PADStatus& raw, TKV_PadStatus& s, const PadLibData& p) {
  std::uint32_t buttons = raw.button;
  const bool xy_disables_start = Qel_Enabled("xy_disables_start") != 0;
  if (xy_disables_start && (buttons & x_y_start) == x_y_start) buttons &= ~PAD_BUTTON_START;
  if (Replay_ControlsRaw(buttons) != 0) buttons = FighterControls_Apply(port, buttons);
  s.button = buttons;
  s.stickX = raw.stickX;
  s.stickY = raw.stickY;
  s.subStickX = raw.substickX;
  s.subStickY = raw.substickY;
  s.analogL = raw.triggerLeft;
  s.analogR = raw.triggerRight;
  s.analogA = raw.analogA;
  s.analogB = raw.analogB;
  if (p.clamp_stickType == 0) {
    TKV_PadClampCheck3(&s.stickX, &s.stickY, p.clamp_stickShift, p.clamp_stickMin, p.clamp_stickMax);
    TKV_PadClampCheck3(&s.subStickX, &s.subStickY, p.clamp_stickShift, p.clamp_stickMin, p.clamp_stickMax);
  }
  s.analogL = clamp_axis(s.analogL, p.clamp_analogLRShift, p.clamp_analogLRMin, p.clamp_analogLRMax);
  s.analogR = clamp_axis(s.analogR, p.clamp_analogLRShift, p.clamp_analogLRMin, p.clamp_analogLRMax);
  s.analogA = clamp_axis(s.analogA, p.clamp_analogABShift, p.clamp_analogABMin, p.clamp_analogABMax);
  s.analogB = clamp_axis(s.analogB, p.clamp_analogABShift, p.clamp_analogABMin, p.clamp_analogABMax);
  if (p.adc_type == 0) {
    TKV_PadADConvertCheck1(&s, s.stickX, s.stickY, PAD_STICK_UP, PAD_STICK_DOWN, PAD_STICK_LEFT, PAD_STICK_RIGHT);
    TKV_PadADConvertCheck1(&s, s.subStickX, s.subStickY, PAD_SUBSTICK_UP, PAD_SUBSTICK_DOWN, PAD_SUBSTICK_LEFT,
                           PAD_SUBSTICK_RIGHT);
  }
  const auto stick_scale = static_cast<float>(p.scale_stick);
  const auto lr_scale = static_cast<float>(p.scale_analogLR);
  const auto ab_scale = static_cast<float>(p.scale_analogAB);
  s.nml_stickX = static_cast<float>(s.stickX) / stick_scale;
  s.nml_stickY = static_cast<float>(s.stickY) / stick_scale;
  s.nml_subStickX = static_cast<float>(s.subStickX) / stick_scale;
  s.nml_subStickY = static_cast<float>(s.subStickY) / stick_scale;
  s.nml_analogL = static_cast<float>(s.analogL) / lr_scale;
  s.nml_analogR = static_cast<float>(s.analogR) / lr_scale;
  s.nml_analogA = static_cast<float>(s.analogA) / ab_scale;
  s.nml_analogB = static_cast<float>(s.analogB) / ab_scale;
}

// Opposing directions on the cross.
void apply_cross_mode(TKV_PadStatus& s, std::uint8_t mode) {
  const bool vertical = (s.button & cross_vertical) != 0;
  const bool horizontal = (s.button & cross_horizontal) != 0;
  switch (mode) {
    case 1:
      if (vertical) s.button &= ~cross_horizontal;
      break;
    case 2:
      if (horizontal) s.button &= ~cross_vertical;
      break;
    case 3:
      if (vertical && !horizontal) {
        s.cross_dir = 1;
      } else if (horizontal && !vertical) {
        s.cross_dir = 2;
      } else if (vertical && horizontal) {
        s.button &= s.cross_dir == 1 ? ~cross_horizontal : ~cross_vertical;
      }
      break;
    default: break;
  }
}

// Newly pressed, newly released and auto-repeat from the previous buttons.
void renew_edges(TKV_PadStatus& s, const PadLibData& p) {
  s.trigger = s.button & ~s.last_button;
  s.release = s.last_button & ~s.button;
  if (s.button != s.last_button) {
    s.repeat = s.trigger;
    s.repeat_count = p.repeat_start;
    return;
  }
  const std::int32_t was = s.repeat_count;
  // Held from the start the counter runs below zero; it wraps as the console's does.
  s.repeat_count = static_cast<std::int32_t>(static_cast<std::uint32_t>(was) - 1u);
  if (was == 1) {
    s.repeat = s.button;
    s.repeat_count = p.repeat_interval;
  } else {
    s.repeat = 0;
  }
}

void renew_master_port(std::int32_t port, const PADStatus& raw, TKV_PadStatus& s, const PadLibData& p) {
  s.last_button = s.button;
  s.err = raw.err;
  if (raw.err == PAD_ERR_TRANSFER) {
    // A failed transfer keeps the previous state.
    s.err = PAD_ERR_NONE;
  } else if (raw.err != PAD_ERR_NONE) {
    clear_values(s);
  } else {
    take_read(port, raw, s, p);
  }
  apply_cross_mode(s, p.cross_dir);
  renew_edges(s, p);
}

void renew_from_master(TKV_PadStatus* statuses) {
  const PadLibData& p = TKV_PadLibData;
  for (int i = 0; i < TKV_PAD_PORTS; ++i) {
    const TKV_PadStatus& m = master_status[i];
    TKV_PadStatus& s = statuses[i];
    s.last_button = s.button;
    s.err = m.err;
    if (m.err != PAD_ERR_NONE) {
      clear_values(s);
    } else {
      s.button = m.button;
      s.stickX = m.stickX;
      s.stickY = m.stickY;
      s.subStickX = m.subStickX;
      s.subStickY = m.subStickY;
      s.analogL = m.analogL;
      s.analogR = m.analogR;
      s.analogA = m.analogA;
      s.analogB = m.analogB;
      s.nml_stickX = m.nml_stickX;
      s.nml_stickY = m.nml_stickY;
      s.nml_subStickX = m.nml_subStickX;
      s.nml_subStickY = m.nml_subStickY;
      s.nml_analogL = m.nml_analogL;
      s.nml_analogR = m.nml_analogR;
      s.nml_analogA = m.nml_analogA;
      s.nml_analogB = m.nml_analogB;
      s.cross_dir = m.cross_dir;
    }
    renew_edges(s, p);
  }
}

// The rollback session's fields 0-9 of one port.
PADStatus governed_read(std::int32_t port) {
  PADStatus s{};
  s.button = static_cast<std::uint16_t>(RB_PadField(port, 0));
  s.stickX = static_cast<std::int8_t>(RB_PadField(port, 1));
  s.stickY = static_cast<std::int8_t>(RB_PadField(port, 2));
  s.substickX = static_cast<std::int8_t>(RB_PadField(port, 3));
  s.substickY = static_cast<std::int8_t>(RB_PadField(port, 4));
  s.triggerLeft = static_cast<std::uint8_t>(RB_PadField(port, 5));
  s.triggerRight = static_cast<std::uint8_t>(RB_PadField(port, 6));
  s.analogA = static_cast<std::uint8_t>(RB_PadField(port, 7));
  s.analogB = static_cast<std::uint8_t>(RB_PadField(port, 8));
  s.err = static_cast<std::int8_t>(RB_PadField(port, 9));
  return s;
}

void reset_statuses(TKV_PadStatus* statuses) {
  for (int i = 0; i < TKV_PAD_PORTS; ++i) {
    statuses[i] = {};
    statuses[i].cross_dir = 1;
    statuses[i].err = PAD_ERR_NONE;
  }
}

}  // namespace

TKV_PadStatus* TKV_PadMasterStatus() { return master_status; }
TKV_PadStatus* TKV_PadCopyStatus() { return copy_status; }
TKV_PadStatus* TKV_PadGameStatus() { return game_status; }

void TKV_PadInit(std::uint8_t qnum, TKV_PadData* queue, std::uint8_t rumble_count, TKV_PadRumbleEntry* rumble) {
  TKV_PadLibData = PadLibData{
      .qnum = qnum,
      .qread = 0,
      .qwrite = 0,
      .qcount = 0,
      .qtype = 0,
      .queue = queue,
      .repeat_start = 45,
      .repeat_interval = 8,
      .adc_type = 0,
      .adc_th = 30,
      .adc_angle = 0.0f,
      .clamp_stickType = 0,
      .clamp_stickShift = 0,
      .clamp_stickMax = 127,
      .clamp_stickMin = 0,
      .clamp_analogLRShift = 0,
      .clamp_analogLRMax = 255,
      .clamp_analogLRMin = 0,
      .clamp_analogABShift = 0,
      .clamp_analogABMax = 255,
      .clamp_analogABMin = 0,
      .scale_stick = 127,
      .scale_analogLR = 255,
      .scale_analogAB = 255,
      .cross_dir = 0,
      .reset_switch_status = 0,
      .reset_switch = 0,
      .rumble_info = {},
  };
  TKV_PadRumbleInit(rumble_count, rumble);
  reset_statuses(master_status);
  reset_statuses(copy_status);
  reset_statuses(game_status);
  PADInit();
}

void TKV_PadReset() {
  PadLibData& p = TKV_PadLibData;
  std::int32_t level = OSDisableInterrupts();
  TKV_PadRumbleRemoveAll();
  for (std::uint8_t port = 0; port < TKV_PAD_PORTS; ++port) TKV_PadRumbleIdleStopHard(port);
  p.qread = p.qwrite;
  p.qcount = 0;
  PADRecalibrate(PAD_ALL_CHANNELS);
  p.reset_switch = 0;
  OSRestoreInterrupts(level);
}

void TKV_PadFlushQueue(std::uint32_t mode) {
  PadLibData& p = TKV_PadLibData;
  std::int32_t level = OSDisableInterrupts();
  if (mode == 1) {
    p.qread = p.qwrite;
    p.qcount = 0;
  } else if (queue_usable(p) && mode == 0) {
    while (p.qcount > 1) {
      std::uint8_t next = next_index(p, p.qread);
      merge_buttons(p.queue[p.qread], p.queue[next]);
      p.qread = next;
      --p.qcount;
    }
  } else if (queue_usable(p) && mode == 2 && p.qcount > 1) {
    p.qread = static_cast<std::uint8_t>((p.qread + p.qcount - 1) % p.qnum);
    p.qcount = 1;
  }
  OSRestoreInterrupts(level);
}

std::uint8_t TKV_PadGetRawQueueCount() {
  std::int32_t level = OSDisableInterrupts();
  std::uint8_t count = TKV_PadLibData.qcount;
  OSRestoreInterrupts(level);
  return count;
}

void TKV_PadRenewRawStatus(bool skip_all_missing) {
  TKV_PadRumbleInterpret();
  TKV_PadData read{};
  PADRead(read.stat);
  for (std::int32_t i = 0; i < TKV_PAD_PORTS; ++i) {
    const PADStatus& s = read.stat[i];
    RB_PadLatch(i, s.button, s.stickX, s.stickY, s.substickX, s.substickY, s.triggerLeft, s.triggerRight, s.analogA,
                s.analogB, s.err);
  }
  for (std::int32_t i = 0; i < TKV_PAD_PORTS; ++i) {
    const PADStatus& s = read.stat[i];
    Qjw_PadLatch(i, s.stickX, s.stickY, s.substickX, s.substickY);
  }
  bool all_missing = true;
  for (const PADStatus& s : read.stat) all_missing = all_missing && s.err != PAD_ERR_NONE;
  if (skip_all_missing && all_missing) return;
  push_read(read);
  // Reset the empty channels so that a controller plugged in is found.
  std::uint32_t mask = 0;
  for (int i = 0; i < TKV_PAD_PORTS; ++i) {
    if (read.stat[i].err == PAD_ERR_NO_CONTROLLER) mask |= PAD_CHAN0_BIT >> i;
  }
  if (mask != 0) PADReset(mask);
  PadLibData& p = TKV_PadLibData;
  if (OSGetResetSwitchState() != 0) {
    p.reset_switch_status = 1;
  } else if (p.reset_switch_status != 0) {
    p.reset_switch_status = 0;
    p.reset_switch = 1;
  }
}

void TKV_PadRenewMasterStatus() {
  PadLibData& p = TKV_PadLibData;
  // The rollback session's records, or the lab's replayed ones.
  TKV_PadData supplied{};
  const bool governed = RB_PadGoverned(0) != 0;
  std::int32_t replay = 0;
  if (governed) {
    for (std::int32_t i = 0; i < TKV_PAD_PORTS; ++i) supplied.stat[i] = governed_read(i);
  } else {
    replay = LabPad_Replay(supplied.stat, pad_data_size);
  }
  std::int32_t level = OSDisableInterrupts();
  TKV_PadData queued{};
  bool have_queued = false;
  if (queue_usable(p) && p.qcount > 0) {
    queued = p.queue[p.qread];
    p.qread = next_index(p, p.qread);
    --p.qcount;
    have_queued = true;
  }
  if (replay == 2 || (!governed && !have_queued)) {
    LabPad_Record(nullptr, pad_data_size);
    OSRestoreInterrupts(level);
    return;
  }
  const TKV_PadData& used = governed || replay == 1 ? supplied : queued;
  LabPad_Record(used.stat, pad_data_size);
  for (std::int32_t i = 0; i < TKV_PAD_PORTS; ++i) renew_master_port(i, used.stat[i], master_status[i], p);
  OSRestoreInterrupts(level);
}

void TKV_PadRenewCopyStatus() { renew_from_master(copy_status); }

void TKV_PadRenewGameStatus() { renew_from_master(game_status); }

void TKV_PadRenewStatus() {
  TKV_PadRenewRawStatus(false);
  TKV_PadRenewMasterStatus();
  TKV_PadRenewCopyStatus();
  TKV_PadRenewGameStatus();
}

void TKV_PadClampCheck3(std::int8_t* x, std::int8_t* y, std::uint8_t shift, std::int8_t min, std::int8_t max) {
  auto fx = static_cast<float>(*x);
  auto fy = static_cast<float>(*y);
  float r = console_sqrtf(fx * fx + fy * fy);
  if (r < static_cast<float>(min)) {
    *x = 0;
    *y = 0;
    return;
  }
  if (r > static_cast<float>(max)) {
    float scale = static_cast<float>(max) / r;
    *x = store_s8(fx * scale);
    *y = store_s8(fy * scale);
    r = static_cast<float>(max);
  }
  if (shift == 1 && r > 1e-10f) {
    // Moves the dead zone's edge to 0.
    const auto m = static_cast<float>(min);
    const auto cx = static_cast<float>(*x);
    const auto cy = static_cast<float>(*y);
    *x = store_s8(cx - m * cx / r);
    *y = store_s8(cy - m * cy / r);
  }
}

void TKV_PadADConvertCheck1(TKV_PadStatus* status, std::int8_t x, std::int8_t y, std::uint32_t up, std::uint32_t down,
                            std::uint32_t left, std::uint32_t right) {
  constexpr float quarter_pi = std::bit_cast<float>(0x3F490FDBu);
  constexpr float three_quarter_pi = std::bit_cast<float>(0x4016CBE4u);
  constexpr float half_pi = std::bit_cast<float>(0x3FC90FDBu);
  const auto fx = static_cast<float>(x);
  const auto fy = static_cast<float>(y);
  if (console_sqrtf(fx * fx + fy * fy) < static_cast<float>(TKV_PadLibData.adc_th)) return;
  float a;
  if (x == 0) {
    a = y < 0 ? -half_pi : half_pi;
  } else {
    a = TKV_PadAtan2(fy, fx);
  }
  const float w = TKV_PadLibData.adc_angle * 0.5f;
  std::uint32_t& b = status->button;
  if (a < -three_quarter_pi + w || a > three_quarter_pi - w) b |= left;
  if (-three_quarter_pi - w <= a && a <= -quarter_pi + w) b |= down;
  if (-quarter_pi - w < a && a < quarter_pi + w) b |= right;
  if (quarter_pi - w <= a && a <= three_quarter_pi + w) b |= up;
}

namespace vecmath = quorl::mtx;

Vec3* lbVector_CrossprodNormalizedDup(const Vec3* a, const Vec3* b, Vec3* out) {
  *out = vecmath::cross_normalized(*a, *b);
  return out;
}

void lbVector_RotateAxisAngleDup(Vec3* v, const Vec3* axis, float angle) {
  vecmath::Vec3 w = *v;
  vecmath::rotate_axis_angle(w, *axis, angle);
  *v = w;
}

float lbVector_Length(const Vec3* v) { return vecmath::len3(*v); }

float lbVector_LengthXY(const Vec3* v) { return vecmath::len_xy(*v); }

float lbVector_AngleDup(const Vec3* a, const Vec3* b) { return vecmath::angle(*a, *b); }

float lbVector_AngleXYDup(const Vec3* a, const Vec3* b) { return vecmath::angle_xy(*a, *b); }

float lbVector_NormalizeDup(Vec3* v) {
  vecmath::Vec3 w = *v;
  const float l = vecmath::normalize_len(w);
  *v = w;
  return l;
}
