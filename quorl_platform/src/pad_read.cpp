#include "quorl_platform/src/pad_read.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "quorl_platform/src/log.hpp"

namespace quorl_platform::pad_read {
namespace {

constexpr std::uint16_t kComboMask = PAD_TRIGGER_L | PAD_TRIGGER_R | PAD_BUTTON_X | PAD_BUTTON_Y | PAD_BUTTON_START;

PADStatus no_controller() {
  PADStatus s{};
  s.err = PAD_ERR_NO_CONTROLLER;
  return s;
}

bool connected(const PADStatus& s) { return s.err == PAD_ERR_NONE; }

bool unicode_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// Splits UTF-8 text at white space and commas; bytes that do not decode are
// kept in the pieces (they make the piece invalid).
std::vector<std::string> split_pieces(std::string_view text) {
  std::vector<std::string> pieces(1);
  std::size_t i = 0;
  while (i < text.size()) {
    unsigned char b = static_cast<unsigned char>(text[i]);
    char32_t c = b;
    std::size_t len = 1;
    if (b >= 0xC0 && b < 0xE0 && i + 1 < text.size()) {
      c = ((b & 0x1Fu) << 6) | (text[i + 1] & 0x3F);
      len = 2;
    } else if (b >= 0xE0 && b < 0xF0 && i + 2 < text.size()) {
      c = ((b & 0x0Fu) << 12) | ((text[i + 1] & 0x3Fu) << 6) | (text[i + 2] & 0x3F);
      len = 3;
    }
    if (c == ',' || unicode_space(c)) {
      pieces.emplace_back();
    } else {
      pieces.back().append(text.substr(i, len));
    }
    i += len;
  }
  return pieces;
}

std::int8_t stick_x(std::int16_t raw) {
  std::int32_t v = std::clamp<std::int32_t>(raw, -32767, 32767);
  if (std::abs(v) <= kStickDeadZone) return 0;
  return static_cast<std::int8_t>(v / 256);
}

std::int8_t stick_y(std::int16_t raw) {
  std::int32_t v = std::clamp<std::int32_t>(raw, -32767, 32767);
  if (std::abs(v) <= kStickDeadZone) return 0;
  return static_cast<std::int8_t>(-(v >> 8) - 1);  // the slot's Y grows downwards
}

}  // namespace

const char* source_name(PadSource source) {
  switch (source) {
    case PadSource::None: return "None";
    case PadSource::Adapter: return "Adapter";
    case PadSource::Gamepad: return "Gamepad";
    case PadSource::Idle: return "Idle";
    case PadSource::Script: return "Script";
  }
  return "None";
}

std::array<bool, 4> rumble_ports_from(const char* value) {
  std::array<bool, 4> ports{true, true, true, true};
  if (value == nullptr) return ports;
  std::vector<std::string> pieces = split_pieces(value);
  if (std::all_of(pieces.begin(), pieces.end(), [](const std::string& p) { return p.empty(); })) return ports;
  ports = {};
  for (const std::string& piece : pieces) {
    std::string_view digits = piece;
    if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
    if (digits.empty() || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
      continue;
    }
    while (digits.size() > 1 && digits.front() == '0') digits.remove_prefix(1);
    if (digits.size() == 1 && digits[0] >= '1' && digits[0] <= '4') ports[digits[0] - '1'] = true;
  }
  return ports;
}

bool no_devices_from(const char* value) {
  if (value == nullptr || value[0] == '\0') return false;
  char first = value[0];
  if (first == 'n' || first == 'N') return true;
  return (first == 'k' || first == 'K') && std::strchr(value, '+') == nullptr;
}

Reader::Reader(bool no_devices, Devices devices, std::unique_ptr<script::PadScript> script1)
    : no_devices_(no_devices),
      adapter_disabled_(no_devices),
      gamepads_(std::move(devices.gamepads)),
      adapter_(std::move(devices.adapter)) {
  const char* rumble = std::getenv("QUORL_RUMBLE");
  if (rumble != nullptr) {
    std::string_view v = rumble;
    if (v == "false" || v == "off" || v == "0") rumble_enabled_ = false;
  }
  rumble_ports_ = rumble_ports_from(std::getenv("QUORL_RUMBLE_PORTS"));
  scripts_[0] = std::move(script1);
  scripts_[1] = script::PadScript::load("QUORL_PAD_SCRIPT2", "QUORL_PAD_CHANNELS2", 2);
}

std::unique_ptr<Reader> Reader::open(Devices devices) {
  bool no_devices = no_devices_from(std::getenv("QUORL_INPUT"));
  // No-devices mode opens no adapter at all.
  if (no_devices) {
    devices.adapter.reset();
  } else if (!devices.adapter && devices.make_adapter) {
    devices.adapter = devices.make_adapter();
  }
  platform_log(no_devices ? "jx: input: no devices: port 1 is a controller at rest"
                          : "jx: input: every controller; the keyboard is hotkeys only unless bound");
  auto script1 = script::PadScript::from_env();
  return std::unique_ptr<Reader>(new Reader(no_devices, std::move(devices), std::move(script1)));
}

std::unique_ptr<Reader> Reader::headless() {
  return std::unique_ptr<Reader>(new Reader(true, Devices{}, script::PadScript::from_env()));
}

void Reader::devices_off() {
  adapter_disabled_ = true;
  gamepads_.reset();
}

void Reader::key_event(std::uint8_t key, bool pressed) { held_.set(key, pressed); }

void Reader::set_focus(bool focused) {
  focused_ = focused;
  if (!adapter_) return;
  if (focused) {
    adapter_->set_foreground(true);
    adapter_->resume();
  } else {
    adapter_->set_foreground(background_input_);
    if (background_input_) {
      adapter_->resume();
    } else {
      adapter_->suspend();
    }
  }
}

void Reader::default_mapping(const Slots& slots, const KeySet& keys, PADStatus* out) const {
  for (int port = 0; port < 4; ++port) {
    const KeyboardMap& map = keyboard_[port];
    const std::optional<GamepadSlot>& slot = slots[port];
    PADStatus& s = out[port];
    if (!slot && map.empty()) {
      s = no_controller();
      continue;
    }
    s = PADStatus{};
    std::uint16_t button = 0;
    for (const auto& [key, mask] : map.buttons) {
      if (keys.test(key)) button |= mask;
    }
    if (slot) {
      constexpr struct {
        PadButton from;
        std::uint16_t to;
      } kButtons[] = {{kSouth, PAD_BUTTON_A},        {kEast, PAD_BUTTON_B},        {kWest, PAD_BUTTON_X},
                      {kNorth, PAD_BUTTON_Y},        {kStart, PAD_BUTTON_START},   {kRightShoulder, PAD_TRIGGER_Z},
                      {kDpadUp, PAD_BUTTON_UP},      {kDpadDown, PAD_BUTTON_DOWN}, {kDpadLeft, PAD_BUTTON_LEFT},
                      {kDpadRight, PAD_BUTTON_RIGHT}};
      for (const auto& b : kButtons) {
        if (slot->buttons & (1u << b.from)) button |= b.to;
      }
      std::uint32_t ext = 0;
      if (slot->buttons & (1u << kBack)) ext |= 0x00002000;
      if (slot->buttons & (1u << kGuide)) ext |= 0x00004000;
      if (slot->buttons & (1u << kRightStick)) ext |= 0x02000000;
      if (slot->buttons & (1u << kLeftStick)) ext |= 0x04000000;
      s.extButton = ext;
      s.stickX = stick_x(slot->left_x);
      s.stickY = stick_y(slot->left_y);
      s.substickX = stick_x(slot->right_x);
      s.substickY = stick_y(slot->right_y);
      std::int32_t tl = std::max<std::int32_t>(slot->trigger_left, 0);
      std::int32_t tr = std::max<std::int32_t>(slot->trigger_right, 0);
      if (tl > kTriggerThreshold) button |= PAD_TRIGGER_L;
      if (tr > kTriggerThreshold) button |= PAD_TRIGGER_R;
      s.triggerLeft = (button & PAD_TRIGGER_L) ? 180 : static_cast<std::uint8_t>(tl >> 7);
      s.triggerRight = (button & PAD_TRIGGER_R) ? 180 : static_cast<std::uint8_t>(tr >> 7);
    } else {
      std::int32_t sum[10] = {};
      for (const auto& [key, code] : map.analog) {
        if (code < 10 && keys.test(key)) sum[code] += code >= 8 ? 255 : 127;
      }
      auto axis = [](std::int32_t v) { return static_cast<std::int8_t>(std::clamp(v, -127, 127)); };
      s.stickX = axis(sum[0] - sum[1]);
      s.stickY = axis(sum[2] - sum[3]);
      s.substickX = axis(sum[4] - sum[5]);
      s.substickY = axis(sum[6] - sum[7]);
      s.triggerLeft = static_cast<std::uint8_t>(std::clamp(sum[8], 0, 255));
      s.triggerRight = static_cast<std::uint8_t>(std::clamp(sum[9], 0, 255));
    }
    s.button = button;
    s.err = PAD_ERR_NONE;
  }
}

std::uint32_t Reader::poll(PADStatus* out) {
  // 1. Game pads.
  Slots slots;
  if (gamepads_) gamepads_->poll(slots);
  // 2. Keyboard.
  KeySet keys = focused_ ? held_ : KeySet{};
  // 3. Default mapping.
  default_mapping(slots, keys, out);
  // 4. Device bindings.
  if (layers_.device_bindings) {
    for (int port = 0; port < 4; ++port) {
      if (slots[port]) layers_.device_bindings(port, *slots[port], out[port]);
    }
  }
  // 5. Keyboard box layer on port 1.
  if (layers_.keyboard_box && connected(out[0])) layers_.keyboard_box(keys, out[0]);
  // 6. Profiles.
  if (layers_.profiles) layers_.profiles(slots, out);
  // 7. Suspension.
  if ((adapter_ && adapter_->suspended()) || no_devices_) {
    for (int port = 0; port < 4; ++port) out[port] = no_controller();
  }
  // 8. Sources.
  std::array<PadSource, 4> sources;
  for (int port = 0; port < 4; ++port) sources[port] = connected(out[port]) ? PadSource::Gamepad : PadSource::None;
  // 9. F9 recalibrates the adapter when it goes down.
  bool f9 = keys.test(kKeyF9);
  if (adapter_ && adapter_->device_open() && focused_ && f9) {
    if (!f9_held_) {
      adapter_->request_recalibrate();
      platform_log("jx: tc adapter: recalibrating on the next poll -- release everything now");
    }
    f9_held_ = true;
  } else if (!f9) {
    f9_held_ = false;
  }
  // 10. Adapter samples win over game pads and keyboard.
  if (adapter_ && !adapter_disabled_) {
    PADStatus from_adapter[4];
    for (PADStatus& s : from_adapter) s = no_controller();
    adapter_->read(from_adapter);
    for (int port = 0; port < 4; ++port) {
      if (!connected(from_adapter[port])) continue;
      if (layers_.adapter_bindings) layers_.adapter_bindings(port, from_adapter[port]);
      out[port] = from_adapter[port];
      sources[port] = PadSource::Adapter;
    }
  }
  // 11. No-devices mode: port 1 at rest.
  if (no_devices_) {
    out[0] = PADStatus{};
    sources[0] = PadSource::Idle;
  }
  // 12. Scripts.
  for (const std::unique_ptr<script::PadScript>& script : scripts_) {
    if (!script) continue;
    std::uint32_t driven = script->apply(out);
    for (int port = 0; port < 4; ++port) {
      if (driven & (1u << port)) sources[port] = connected(out[port]) ? PadSource::Script : PadSource::None;
    }
  }
  // 13. The combo recalibrates when it is let go.
  bool combo = false;
  for (int port = 0; port < 4; ++port) {
    if (connected(out[port]) && (out[port].button & kComboMask) == kComboMask) combo = true;
  }
  if (combo) {
    combo_held_ = true;
  } else if (combo_held_) {
    combo_held_ = false;
    platform_log("jx: pad: L+R+Y+X+Start released - recalibrating all four channels");
    if (adapter_) adapter_->request_recalibrate();
  }
  // 14. Sources for rumble routing, and the rumble bits.
  std::uint32_t bits = 0;
  for (int port = 0; port < 4; ++port) {
    sources_[port] = connected(out[port]) ? sources[port] : PadSource::None;
    if (slots[port] && slots[port]->can_rumble) bits |= 0x80000000u >> port;
  }
  return bits;
}

void Reader::rumble(std::int32_t channel, std::uint32_t command, bool suppressed) {
  if (suppressed || channel < 0 || channel > 3) return;
  bool start = command == 1;
  if (start && (!rumble_enabled_ || !rumble_ports_[channel])) return;
  PadSource source = sources_[channel];
  if (rumble_lines_ < 6) {
    ++rumble_lines_;
    platform_log(
        fmt::format("jx: rumble: port {} {} ({})", channel + 1, start ? "start" : "stop", source_name(source)));
  }
  if (start) {
    if (source == PadSource::Adapter && adapter_) adapter_->rumble(channel, true);
    if (source == PadSource::Gamepad && gamepads_) gamepads_->rumble(channel, true);
    return;
  }
  // A stop reaches every device, whatever fed the port.
  if (adapter_) adapter_->rumble(channel, false);
  if (gamepads_) gamepads_->rumble(channel, false);
}

}  // namespace quorl_platform::pad_read
