#include "quorl_platform/src/bindings.hpp"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <memory>
#include <string>

namespace quorl_platform::bindings {

const char* const kSlotNames[kSlotCount] = {
    "A",     "B",      "X",       "Y",       "Z",     "Start", "L",           "R",         "DUp",
    "DDown", "DLeft",  "DRight",  "CUp",     "CDown", "CLeft", "CRight",      "SUp",       "SDown",
    "SLeft", "SRight", "LAnalog", "RAnalog", "ModX",  "ModY",  "LightShield", "MidShield", "StickMod"};

namespace {

constexpr std::uint16_t kSlotButtons[12] = {PAD_BUTTON_A,  PAD_BUTTON_B,     PAD_BUTTON_X,    PAD_BUTTON_Y,
                                            PAD_TRIGGER_Z, PAD_BUTTON_START, PAD_TRIGGER_L,   PAD_TRIGGER_R,
                                            PAD_BUTTON_UP, PAD_BUTTON_DOWN,  PAD_BUTTON_LEFT, PAD_BUTTON_RIGHT};

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

std::string_view trim(std::string_view s) {
  while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
  return s;
}

// Digits only after an optional sign; nullopt on anything else or overflow.
std::optional<std::int64_t> signed_number(std::string_view s, bool allow_minus) {
  bool neg = false;
  if (!s.empty() && (s[0] == '+' || (allow_minus && s[0] == '-'))) {
    neg = s[0] == '-';
    s.remove_prefix(1);
  }
  if (s.empty()) return std::nullopt;
  std::uint64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    if (v > (std::uint64_t{1} << 63) / 10) return std::nullopt;
    v = v * 10 + static_cast<std::uint64_t>(c - '0');
  }
  if (v > (neg ? std::uint64_t{1} << 63 : (std::uint64_t{1} << 63) - 1)) return std::nullopt;
  return neg ? static_cast<std::int64_t>(0 - v) : static_cast<std::int64_t>(v);
}

int slot_of(std::string_view name) {
  for (int i = 0; i < kSlotCount; ++i) {
    if (name == kSlotNames[i]) return i;
  }
  return -1;
}

// "<port>_<rest>" after a prefix; the port 0-3.
std::optional<std::pair<int, std::string_view>> port_and_rest(std::string_view s) {
  std::size_t us = s.find('_');
  if (us == std::string_view::npos) return std::nullopt;
  std::optional<std::int64_t> port = signed_number(s.substr(0, us), false);
  if (!port || *port < 0 || *port > 3) return std::nullopt;
  return std::pair{static_cast<int>(*port), s.substr(us + 1)};
}

std::uint16_t remap(std::uint16_t v, const std::uint16_t (&mid)[4]) {
  std::uint16_t out = v & 0x0F0F;
  for (int i = 0; i < 4; ++i) {
    if (v & (1u << (4 + i))) out |= mid[i];
  }
  constexpr std::uint16_t high[4] = {0x0020, 0x0010, 0x0040, 0x0080};
  for (int i = 0; i < 4; ++i) {
    if (v & (1u << (12 + i))) out |= high[i];
  }
  return out;
}

std::int8_t limit(int v) { return static_cast<std::int8_t>(std::clamp(v, -128, 127)); }

// Step 5 of applying a table, and the keyboard box layer.
void apply_box(const std::array<bool, box::kInputCount>& in, box::State& state, PADStatus& s, int& right_out) {
  box::Result r;
  box::resolve(r, box::Socd::LastWinsNoReactivation, in, state);
  if (r.stick_active) {
    s.stickX = r.stick_x;
    s.stickY = r.stick_y;
  }
  if (in[box::kModX] && in[box::kModY]) {
    s.substickX = 0;
    s.substickY = 0;
    if (r.dirs[2] < 0) s.button |= PAD_BUTTON_LEFT;
    if (r.dirs[2] > 0) s.button |= PAD_BUTTON_RIGHT;
    if (r.dirs[3] > 0) s.button |= PAD_BUTTON_UP;
    if (r.dirs[3] < 0) s.button |= PAD_BUTTON_DOWN;
  } else if (r.c_active) {
    s.substickX = r.cstick_x;
    s.substickY = r.cstick_y;
  }
  right_out = std::max<int>(right_out, r.shield);
}

// The box inputs from pressed slots, in the resolver's order.
template <typename Pressed>
std::array<bool, box::kInputCount> box_inputs(Pressed&& pressed) {
  constexpr int slots[box::kInputCount] = {kSLeft, kSRight, kSUp,  kSDown, kCLeft,       kCRight,
                                           kCUp,   kCDown,  kModX, kModY,  kLightShield, kMidShield};
  std::array<bool, box::kInputCount> in{};
  for (int i = 0; i < box::kInputCount; ++i) in[i] = pressed(slots[i]);
  return in;
}

}  // namespace

int key_code(std::int64_t vk) {
  if (vk >= 0x41 && vk <= 0x5A) return static_cast<int>(19 + vk - 0x41);
  if (vk >= 0x30 && vk <= 0x39) return static_cast<int>(5 + vk - 0x30);
  if (vk >= 0x60 && vk <= 0x69) return static_cast<int>(84 + vk - 0x60);
  if (vk >= 0x70 && vk <= 0x7B) return static_cast<int>(159 + vk - 0x70);
  static constexpr std::pair<int, int> kOthers[] = {
      {0x08, 52}, {0x09, 63},  {0x0D, 57}, {0x10, 60},  {0x11, 55}, {0x12, 50},  {0x14, 53}, {0x1B, 114}, {0x20, 62},
      {0x21, 78}, {0x22, 77},  {0x23, 73}, {0x24, 75},  {0x25, 80}, {0x26, 82},  {0x27, 81}, {0x28, 79},  {0x2D, 76},
      {0x2E, 72}, {0x6A, 109}, {0x6B, 94}, {0x6D, 113}, {0x6E, 99}, {0x6F, 100}, {0xA0, 60}, {0xA1, 61},  {0xA2, 55},
      {0xA3, 56}, {0xA4, 50},  {0xA5, 51}, {0xBA, 48},  {0xBB, 15}, {0xBC, 4},   {0xBD, 45}, {0xBE, 46},  {0xBF, 49},
      {0xC0, 0},  {0xDB, 2},   {0xDC, 1},  {0xDD, 3},   {0xDE, 47}};
  for (const auto& [from, to] : kOthers) {
    if (vk == from) return to;
  }
  return -1;
}

pad_read::KeyboardMap default_keyboard_map() {
  auto k = [](int vk) { return static_cast<std::uint8_t>(key_code(vk)); };
  pad_read::KeyboardMap map;
  map.buttons = {{k(0x20), PAD_BUTTON_A},    {k(0xA0), PAD_BUTTON_B},     {k('F'), PAD_BUTTON_X},
                 {k('G'), PAD_BUTTON_Y},     {k('Z'), PAD_TRIGGER_Z},     {k('Q'), PAD_TRIGGER_L},
                 {k('E'), PAD_TRIGGER_R},    {k(0x0D), PAD_BUTTON_START}, {k(0x26), PAD_BUTTON_UP},
                 {k(0x28), PAD_BUTTON_DOWN}, {k(0x25), PAD_BUTTON_LEFT},  {k(0x27), PAD_BUTTON_RIGHT}};
  map.analog = {{k('D'), 0}, {k('A'), 1}, {k('W'), 2}, {k('S'), 3}, {k('L'), 4},
                {k('J'), 5}, {k('I'), 6}, {k('K'), 7}, {k('Q'), 8}, {k('E'), 9}};
  return map;
}

std::uint16_t gamepad_word(std::uint32_t held) {
  using namespace pad_read;
  constexpr std::pair<PadButton, std::uint16_t> kBits[] = {{kDpadUp, 0x0001},
                                                           {kDpadDown, 0x0002},
                                                           {kDpadLeft, 0x0004},
                                                           {kDpadRight, 0x0008},
                                                           {pad_read::kStart, 0x0010},
                                                           {kBack, 0x0020},
                                                           {kLeftStick, 0x0040},
                                                           {kRightStick, 0x0080},
                                                           {kLeftShoulder, 0x0100},
                                                           {kRightShoulder, 0x0200},
                                                           {kSouth, 0x1000},
                                                           {kEast, 0x2000},
                                                           {kWest, 0x4000},
                                                           {kNorth, 0x8000}};
  std::uint16_t word = 0;
  for (const auto& [b, bit] : kBits) {
    if (held & (1u << b)) word |= bit;
  }
  return word;
}

std::uint16_t convert_ds4(std::uint16_t v) { return remap(v, {0x4000, 0x1000, 0x2000, 0x8000}); }
std::uint16_t convert_tvpro(std::uint16_t v) { return remap(v, {0x1000, 0x2000, 0x4000, 0x8000}); }

int stick_mod_magnitude(int percent) { return (percent * 127 + 50) / 100; }

Bindings parse(std::string_view text) {
  Bindings b;
  std::array<std::int64_t, kSlotCount> keys{};
  bool any_key = false;
  auto table = [](std::optional<Table>& t) -> Table& {
    if (!t) t.emplace();
    return *t;
  };
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    std::string_view line = trim(text.substr(0, end));
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    if (line.empty()) continue;
    std::size_t sp = 0;
    while (sp < line.size() && !is_space(line[sp])) ++sp;
    std::string_view key = line.substr(0, sp);
    std::string_view value = trim(line.substr(sp));

    if (key == "stick_modifier_percent") {
      std::optional<std::int64_t> v = signed_number(value, true);
      if (!v) continue;
      b.stick_percent = static_cast<int>(std::clamp<std::int64_t>(*v, 10, 100));
      ++b.accepted;
      continue;
    }
    if (key == "rumble") {
      b.rumble = value != "0";
      continue;
    }
    if (key.starts_with("hid")) {
      auto pr = port_and_rest(key.substr(3));
      if (!pr) continue;
      std::optional<std::int64_t> v = signed_number(value, true);
      if (!v) continue;
      if (pr->second == "invert") {
        b.ports[pr->first].hid_invert = static_cast<std::uint8_t>(*v & 0xF);
        ++b.accepted;
        continue;
      }
      int slot = slot_of(pr->second);
      if (slot < 0) continue;
      table(b.ports[pr->first].hid)[slot] = static_cast<std::uint32_t>(*v & 0xFFFFFFFF);
      ++b.accepted;
      continue;
    }
    if (key.starts_with("key_")) {
      int slot = slot_of(key.substr(4));
      std::optional<std::int64_t> v = signed_number(value, true);
      if (slot < 0 || !v || *v < std::numeric_limits<std::int32_t>::min() ||
          *v > std::numeric_limits<std::int32_t>::max()) {
        continue;
      }
      keys[slot] = *v;
      any_key = true;
      ++b.accepted;
      continue;
    }
    const struct {
      std::string_view prefix;
      int kind;  // 0 pad, 1 ds4, 2 tvpro, 3 tc
    } kPrefixes[] = {{"pad", 0}, {"ds4", 1}, {"tvpro", 2}, {"tc", 3}};
    for (const auto& p : kPrefixes) {
      if (!key.starts_with(p.prefix)) continue;
      auto pr = port_and_rest(key.substr(p.prefix.size()));
      if (!pr) break;
      int slot = slot_of(pr->second);
      std::optional<std::int64_t> v = signed_number(value, false);
      if (slot < 0 || !v || *v > 65535) break;
      auto mask = static_cast<std::uint16_t>(*v);
      PortTables& port = b.ports[pr->first];
      switch (p.kind) {
        case 0: table(port.pad)[slot] = mask; break;
        case 1: table(port.ds4)[slot] = convert_ds4(mask); break;
        case 2: table(port.tvpro)[slot] = convert_tvpro(mask); break;
        default: table(b.tc[pr->first])[slot] = mask; break;
      }
      ++b.accepted;
      break;
    }
  }

  if (any_key) {
    KeyboardBindings kb;
    kb.box = keys[kModX] != 0 || keys[kModY] != 0;
    kb.box_keys.fill(-1);
    constexpr std::uint8_t kAnalog[8] = {6, 7, 5, 4, 2, 3, 1, 0};  // CUp .. SRight
    for (int slot = 0; slot < kSlotCount; ++slot) {
      int code = key_code(keys[slot]);
      if (code < 0) continue;
      auto k = static_cast<std::uint8_t>(code);
      if (slot < 12) {
        kb.map.buttons.emplace_back(k, kSlotButtons[slot]);
        if (slot == kL) kb.map.analog.emplace_back(k, 8);
        if (slot == kR) kb.map.analog.emplace_back(k, 9);
        continue;
      }
      kb.box_keys[slot - kCUp] = static_cast<std::int16_t>(code);
      if (!kb.box && slot <= kSRight) kb.map.analog.emplace_back(k, kAnalog[slot - kCUp]);
      if (slot == kLAnalog) kb.map.analog.emplace_back(k, 8);
      if (slot == kRAnalog) kb.map.analog.emplace_back(k, 9);
    }
    b.keyboard = std::move(kb);
  }
  return b;
}

void apply_table(const Table& t, const Apply& in, PADStatus& s) {
  const std::uint32_t left_bit = in.gamepad ? 0x0400 : PAD_TRIGGER_L;
  const std::uint32_t right_bit = in.gamepad ? 0x0800 : PAD_TRIGGER_R;
  const std::uint32_t trigger_bits = left_bit | right_bit;
  auto pressed = [&](int slot) {
    std::uint32_t m = t[slot];
    if (m == 0) return false;
    if (in.gamepad && (m & 0x0400) && in.left > 200) return true;
    if (in.gamepad && (m & 0x0800) && in.right > 200) return true;
    return ((in.gamepad ? m & ~0x0C00u : m) & in.raw) != 0;
  };
  auto analog_out = [&](std::uint32_t m, int own) {
    int out;
    if (in.hid) {
      out = own;
      if (out <= 80 && (m & in.raw) != 0) out = 80;
      return out;
    }
    out = (m & left_bit) ? in.left : 0;
    if (m & right_bit) out = std::max(out, in.right);
    if (out <= 80 && (m & ~trigger_bits & in.raw) != 0) out = 80;
    return out;
  };
  int left_out = analog_out(t[kLAnalog], s.triggerLeft);
  int right_out = analog_out(t[kRAnalog], s.triggerRight);

  s.button &= 0xE080;
  for (int slot = 0; slot < 12; ++slot) {
    if (pressed(slot)) s.button |= kSlotButtons[slot];
  }
  if (pressed(kL)) left_out = 255;
  if (pressed(kR)) right_out = 255;

  if (in.box == nullptr) {
    const int stick_m = pressed(kStickMod) ? stick_mod_magnitude(in.percent) : 127;
    auto pair = [&](int pos, int neg, std::int8_t& axis, int m) {
      bool p = pressed(pos), n = pressed(neg);
      if (p != n) axis = static_cast<std::int8_t>(p ? m : -m);
    };
    pair(kCUp, kCDown, s.substickY, 127);
    pair(kCRight, kCLeft, s.substickX, 127);
    pair(kSUp, kSDown, s.stickY, stick_m);
    pair(kSRight, kSLeft, s.stickX, stick_m);
  } else {
    apply_box(box_inputs(pressed), *in.box, s, right_out);
  }
  s.triggerLeft = static_cast<std::uint8_t>(std::clamp(left_out, 0, 255));
  s.triggerRight = static_cast<std::uint8_t>(std::clamp(right_out, 0, 255));
}

void install(const Bindings& bindings, pad_read::Reader& reader) {
  struct State {
    Bindings b;
    int percent = 50;
    std::array<box::State, 4> port_box{};
    box::State keyboard_box{};
  };
  auto st = std::make_shared<State>();
  st->b = bindings;
  if (bindings.stick_percent) st->percent = *bindings.stick_percent;
  if (bindings.rumble && std::getenv("QUORL_RUMBLE") == nullptr) reader.set_rumble_enabled(*bindings.rumble);

  pad_read::Layers& layers = reader.layers();
  layers.device_bindings = [st](int port, const pad_read::GamepadSlot& slot, PADStatus& s) {
    const PortTables& pt = st->b.ports[port];
    if (slot.kind == 1 && pt.hid) {
      if (pt.hid_invert & 1) s.stickX = limit(-s.stickX);
      if (pt.hid_invert & 2) s.stickY = limit(-s.stickY);
      if (pt.hid_invert & 4) s.substickX = limit(-s.substickX);
      if (pt.hid_invert & 8) s.substickY = limit(-s.substickY);
      Apply in;
      in.raw = slot.raw_buttons;
      in.left = s.triggerLeft;
      in.right = s.triggerRight;
      in.hid = true;
      in.percent = st->percent;
      if ((*pt.hid)[kModX] != 0 || (*pt.hid)[kModY] != 0) in.box = &st->port_box[port];
      apply_table(*pt.hid, in, s);
      return;
    }
    const std::optional<Table>* table = &pt.pad;
    if ((slot.family == 3 || slot.family == 4) && pt.ds4) table = &pt.ds4;
    if (slot.family == 2 && pt.tvpro) table = &pt.tvpro;
    if (!*table) return;
    Apply in;
    in.raw = gamepad_word(slot.buttons);
    in.left = std::max<int>(slot.trigger_left, 0) * 255 / 32767;
    in.right = std::max<int>(slot.trigger_right, 0) * 255 / 32767;
    in.gamepad = true;
    in.percent = st->percent;
    apply_table(**table, in, s);
  };
  layers.adapter_bindings = [st](int port, PADStatus& s) {
    if (!st->b.tc[port]) return;
    Apply in;
    in.raw = s.button;
    in.left = s.triggerLeft;
    in.right = s.triggerRight;
    in.percent = st->percent;
    apply_table(*st->b.tc[port], in, s);
  };
  if (!bindings.keyboard) {
    layers.keyboard_box = nullptr;
    return;
  }
  reader.set_keyboard_map(0, bindings.keyboard->map);
  layers.keyboard_box = [st](const pad_read::KeySet& keys, PADStatus& s) {
    const KeyboardBindings& kb = *st->b.keyboard;
    auto held = [&](int slot) {
      std::int16_t k = kb.box_keys[slot - kCUp];
      return k >= 0 && keys.test(static_cast<std::size_t>(k));
    };
    if (kb.box) {
      int right = s.triggerRight;
      apply_box(box_inputs(held), st->keyboard_box, s, right);
      s.triggerRight = static_cast<std::uint8_t>(right);
      return;
    }
    if (!held(kStickMod)) return;
    const int m = stick_mod_magnitude(st->percent);
    if (held(kSUp) != held(kSDown)) s.stickY = static_cast<std::int8_t>(held(kSUp) ? m : -m);
    if (held(kSRight) != held(kSLeft)) s.stickX = static_cast<std::int8_t>(held(kSRight) ? m : -m);
  };
}

}  // namespace quorl_platform::bindings
