#pragma once
// The launch record of a match: six player entries, then the match settings.
// The boot operations take it and keep a copy for the launch queries the
// game asks.
#include <cstddef>
#include <cstdint>

namespace quorl_engine::host {

struct LaunchPlayer {
  // 0 and up: a character; -1000 and below: a name handle resolved at boot.
  std::int32_t fighter = -1;
  std::int32_t cpu = 0;
  std::int32_t cpu_level = -1;
  std::int32_t costume = -1;
  std::int32_t team = -1;
  std::int32_t stocks = -1;
  std::int32_t hmp = -1;
  std::int32_t shade = -1;
  std::int32_t reserved = -1;
  std::uint8_t state = 2;  // 2 empty; filled: 1 idle, 0 not idle
};

inline constexpr std::int32_t first_name_handle = -1000;

struct LaunchRecord {
  LaunchPlayer players[6];
  std::int32_t stage = -1;
  std::int32_t match_stock = -1;
  std::int32_t minutes = -1;
  std::int32_t items = -1;
  std::int32_t teams = -1;
  std::int32_t team_attack = -1;
  std::int32_t pause = -1;
  std::int32_t reserved = -1;
  std::int32_t stocks = -1;
  std::int32_t solo_mode = -1;  // negative: no single-player mode
  std::int32_t step = -1;
  std::int32_t difficulty = -1;
  std::int32_t boot_scene = -1;  // negative: major scene 2
  std::int32_t at = -1;
};

// Player 1's slot byte 255: no scenario is installed.
inline constexpr std::uint8_t no_scenario_state = 255;
inline LaunchRecord no_scenario() {
  LaunchRecord r;
  r.players[0].state = no_scenario_state;
  return r;
}
inline bool installed(const LaunchRecord& r) { return r.players[0].state != no_scenario_state; }

static_assert(sizeof(LaunchPlayer) == 40);
static_assert(sizeof(LaunchRecord) == 296);
static_assert(offsetof(LaunchRecord, solo_mode) == 276);
static_assert(offsetof(LaunchRecord, boot_scene) == 288);

}  // namespace quorl_engine::host
