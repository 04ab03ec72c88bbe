#pragma once
// The pad reader: once per poll, the four console pad samples merged from
// the system game pads, the keyboard, the device bindings, the keyboard box
// layer, the controller profiles, the USB adapter and the pad scripts, in
// that order; it also routes rumble to the device that fed each port.
#include <array>
#include <bitset>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "quorl_engine/src/host/engine_state.hpp"
#include "quorl_platform/src/script.hpp"
#include "quorl_runtime/src/tu/padlib.hpp"

namespace quorl_platform::pad_read {

enum class PadSource : std::uint8_t { None = 0, Adapter = 1, Gamepad = 2, Idle = 3, Script = 4 };
const char* source_name(PadSource source);

// The buttons of a system game pad; the numbers also serve the controls file.
enum PadButton : int {
  kSouth,
  kEast,
  kWest,
  kNorth,
  kStart,
  kBack,
  kGuide,
  kLeftShoulder,
  kRightShoulder,
  kLeftStick,
  kRightStick,
  kDpadUp,
  kDpadDown,
  kDpadLeft,
  kDpadRight,
  kLeftTrigger2,
  kRightTrigger2,
  kC,
  kZ,
  kPadButtonCount
};

// One port's system game pad at one poll. Sticks have Y positive downwards.
struct GamepadSlot {
  std::string name;
  std::int16_t left_x = 0;
  std::int16_t left_y = 0;
  std::int16_t right_x = 0;
  std::int16_t right_y = 0;
  std::int16_t trigger_left = 0;
  std::int16_t trigger_right = 0;
  std::uint32_t buttons = 0;      // bit n: PadButton n held
  std::uint32_t raw_buttons = 0;  // HID-kind pads only
  std::uint8_t kind = 0;
  std::uint8_t family = 0;
  bool can_rumble = false;
};
using Slots = std::array<std::optional<GamepadSlot>, 4>;

// The system game pads as the reader polls them.
class GamepadSource {
 public:
  virtual ~GamepadSource() = default;
  virtual void poll(Slots& slots) = 0;
  virtual void rumble(int port, bool on) = 0;
};

// The USB adapter's handle as the reader uses it; the reader thread and the
// hot-plug scanner live behind it.
class AdapterSource {
 public:
  virtual ~AdapterSource() = default;
  virtual bool suspended() const = 0;
  virtual bool device_open() const = 0;
  // Every channel holding a controller takes its origins from the next report.
  virtual void request_recalibrate() = 0;
  // Fills the samples of the connected channels; the others stay as given.
  virtual void read(PADStatus* samples) = 0;
  virtual void rumble(int port, bool on) = 0;
  // Focus handoff: foreground flag, and whether the reader thread runs.
  virtual void set_foreground(bool on) = 0;
  virtual void resume() = 0;
  virtual void suspend() = 0;
};

using KeySet = std::bitset<256>;

// The per-port keyboard map: key code to button mask, and key code to an
// analogue code (0/1 stick +X/-X, 2/3 stick +Y/-Y, 4-7 the C-stick likewise,
// 8 left trigger, 9 right trigger).
struct KeyboardMap {
  std::vector<std::pair<std::uint8_t, std::uint16_t>> buttons;
  std::vector<std::pair<std::uint8_t, std::uint8_t>> analog;
  bool empty() const { return buttons.empty() && analog.empty(); }
};

// The layers between the default mapping and the adapter; each one that is
// empty is skipped. They keep their own state between polls.
struct Layers {
  std::function<void(int port, const GamepadSlot& slot, PADStatus& sample)> device_bindings;
  std::function<void(const KeySet& keys, PADStatus& sample)> keyboard_box;  // port 1 only
  std::function<void(const Slots& slots, PADStatus* samples)> profiles;
  std::function<void(int port, PADStatus& sample)> adapter_bindings;
};

inline constexpr std::uint8_t kKeyF9 = 167;
inline constexpr std::int32_t kStickDeadZone = 8000;
inline constexpr std::int32_t kTriggerThreshold = 31150;

// Where the samples come from, as open finds them.
struct Devices {
  std::unique_ptr<GamepadSource> gamepads;  // null: the inert variant
  std::shared_ptr<AdapterSource> adapter;   // null: none, or ignored
  // Makes (and opens) the adapter in every-device mode; answers null when
  // the adapter is ignored. Used when `adapter` is null.
  std::function<std::shared_ptr<AdapterSource>()> make_adapter;
};

class Reader final : public quorl_engine::host::PadReader {
 public:
  // For a game window: QUORL_INPUT picks every-device or no-devices mode.
  // Both load pad script 1 (QUORL_PAD_SCRIPT) and 2 (QUORL_PAD_SCRIPT2).
  static std::unique_ptr<Reader> open(Devices devices);
  // Without devices: headless tools, replays and tests.
  static std::unique_ptr<Reader> headless();

  std::uint32_t poll(PADStatus* statuses) override;
  void rumble(std::int32_t channel, std::uint32_t command, bool suppressed) override;

  void key_event(std::uint8_t key, bool pressed);
  void set_focus(bool focused);
  // Scripted input: the adapter is disabled and the game pads dropped.
  void devices_off();
  void set_background_input(bool on) { background_input_ = on; }
  void set_rumble_enabled(bool on) { rumble_enabled_ = on; }

  void set_keyboard_map(int port, KeyboardMap map) { keyboard_[port] = std::move(map); }
  Layers& layers() { return layers_; }
  // Script 1 or 2.
  void set_script(int which, std::unique_ptr<script::PadScript> script) { scripts_[which - 1] = std::move(script); }

  PadSource source(int port) const { return sources_[port]; }
  bool no_devices() const { return no_devices_; }
  bool rumble_enabled() const { return rumble_enabled_; }
  bool rumble_port_enabled(int port) const { return rumble_ports_[port]; }

 private:
  Reader(bool no_devices, Devices devices, std::unique_ptr<script::PadScript> script1);
  void default_mapping(const Slots& slots, const KeySet& keys, PADStatus* out) const;

  bool no_devices_;
  bool adapter_disabled_;
  bool background_input_ = false;
  bool rumble_enabled_ = true;
  std::array<bool, 4> rumble_ports_{true, true, true, true};
  std::unique_ptr<GamepadSource> gamepads_;
  std::shared_ptr<AdapterSource> adapter_;
  std::array<KeyboardMap, 4> keyboard_;
  Layers layers_;
  std::array<std::unique_ptr<script::PadScript>, 2> scripts_;
  KeySet held_;
  bool focused_ = true;
  bool f9_held_ = false;
  bool combo_held_ = false;
  std::uint8_t rumble_lines_ = 0;
  std::array<PadSource, 4> sources_{};
};

// QUORL_RUMBLE_PORTS: ports 1-4 named by decimal pieces split at white space
// and commas; unset or blank enables all four.
std::array<bool, 4> rumble_ports_from(const char* value);
// QUORL_INPUT: no-devices mode for values starting with n, or with k and
// holding no '+'.
bool no_devices_from(const char* value);

}  // namespace quorl_platform::pad_read
