#pragma once
// Key and button bindings from the bindings file: device tables for game
// pads and the adapter, port by port, and the keyboard map with its box
// layer for port 1.
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "quorl_platform/src/box.hpp"
#include "quorl_platform/src/pad_read.hpp"

namespace quorl_platform::bindings {

enum Slot : int {
  kA,
  kB,
  kX,
  kY,
  kZ,
  kStart,
  kL,
  kR,
  kDUp,
  kDDown,
  kDLeft,
  kDRight,
  kCUp,
  kCDown,
  kCLeft,
  kCRight,
  kSUp,
  kSDown,
  kSLeft,
  kSRight,
  kLAnalog,
  kRAnalog,
  kModX,
  kModY,
  kLightShield,
  kMidShield,
  kStickMod,
  kSlotCount
};
extern const char* const kSlotNames[kSlotCount];

using Table = std::array<std::uint32_t, kSlotCount>;  // 0: unbound

struct PortTables {
  std::optional<Table> hid, pad, ds4, tvpro;
  std::uint8_t hid_invert = 0;  // stick X 1, stick Y 2, C-stick X 4, C-stick Y 8
};

struct KeyboardBindings {
  pad_read::KeyboardMap map;
  bool box = false;
  std::array<std::int16_t, kSlotCount - kCUp> box_keys{};  // slots 12-26; -1: none
};

struct Bindings {
  std::optional<KeyboardBindings> keyboard;
  std::array<PortTables, 4> ports;
  std::array<std::optional<Table>, 4> tc;
  std::optional<bool> rumble;
  std::optional<int> stick_percent;
  int accepted = 0;
};

// Windows virtual-key code to the window's key code; -1 for none.
int key_code(std::int64_t virtual_key);
pad_read::KeyboardMap default_keyboard_map();
// A game pad's held buttons as the tables test them.
std::uint16_t gamepad_word(std::uint32_t held);
// ds4 and tvpro masks as game-pad word masks.
std::uint16_t convert_ds4(std::uint16_t v);
std::uint16_t convert_tvpro(std::uint16_t v);

Bindings parse(std::string_view text);

// The stick under the stick modifier: (percent × 127 + 50) / 100.
int stick_mod_magnitude(int percent);

// What applying a table needs besides the sample.
struct Apply {
  std::uint32_t raw = 0;
  int left = 0, right = 0;  // analogue 0-255
  bool gamepad = false;     // trigger bits 0x0400 / 0x0800 and the threshold test
  bool hid = false;         // analogue outs start from the sample's own values
  int percent = 50;
  box::State* box = nullptr;
};
void apply_table(const Table& table, const Apply& in, PADStatus& sample);

// Installs the bindings in the reader: port 1's keyboard map, the device,
// adapter and keyboard box layers, and the rumble setting unless
// QUORL_RUMBLE is set.
void install(const Bindings& bindings, pad_read::Reader& reader);

}  // namespace quorl_platform::bindings
