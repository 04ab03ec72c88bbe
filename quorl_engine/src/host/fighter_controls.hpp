#pragma once
// Fighter controls: a player's choice word per controller port and fighter,
// kept in the controls store, frozen into one button mapping per port when a
// versus match starts, and applied to every pad word during the match.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>

namespace quorl_engine::host::fighter_controls {

struct ControlsMapping {
  std::int32_t kind = -1;
  std::uint32_t choice = 0;
  std::array<std::uint16_t, 12> masks{};  // A B X Y Z Start L R up down left right
  std::uint8_t valid = 0;
};

// The fighter definition's controls rule: the normalised choice and its
// twelve masks.
struct RuleResult {
  std::uint32_t choice = 0;
  std::array<std::uint16_t, 12> masks{};
};
// The rule without a definition: the tap-jump bit alone, every button its own.
RuleResult default_rule(std::uint32_t choice);
inline constexpr std::array<std::uint16_t, 12> button_bits = {0x100, 0x200, 0x400, 0x800, 0x10, 0x1000,
                                                              0x40,  0x20,  0x8,   0x4,   0x1,  0x2};

enum class Source : std::uint8_t { offline = 0, online = 1, replay = 2 };
// Set by the online and replay code before the match: two words (players 1
// and 2) online, four (by controller port) for a replay.
void set_source(Source source, std::array<std::uint32_t, 4> words = {});

// A player entry of the match description.
struct MatchPlayer {
  std::int8_t kind = 0;
  std::uint8_t skip = 0;
  std::uint8_t controller = 0;  // port + 1, or 0: the slot's own number
};

std::uint32_t apply(std::int32_t port, std::uint32_t buttons);
std::uint32_t tap_jump_off(std::int32_t port);
void set_match_mapping(std::optional<std::span<const MatchPlayer, 4>> players);
void freeze(std::int32_t port, std::int32_t kind, std::uint32_t choice);
std::uint32_t load_choice(std::int32_t port, std::int32_t kind);
bool save_choice(std::int32_t port, std::int32_t kind, std::uint32_t choice);
ControlsMapping mapping(std::int32_t port);

// Store keys; the kind key is none for kinds without one.
std::string tap_key(std::int32_t port);
std::optional<std::string> kind_key(std::int32_t port, std::int32_t kind);
// A stored text as a value: decimal digits only, below 2^32.
std::optional<std::uint32_t> stored_value(std::string_view text);
std::pair<bool, std::uint32_t> lookup(const std::string& key);
bool store(const std::string& key, std::uint32_t value, std::int32_t port);

}  // namespace quorl_engine::host::fighter_controls
