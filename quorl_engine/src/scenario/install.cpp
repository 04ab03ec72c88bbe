#include "quorl_engine/src/scenario/install.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "quorl_core/src/text.hpp"
#include "quorl_engine/src/host/engine_state.hpp"
#include "quorl_engine/src/host/host.hpp"
#include "quorl_engine/src/imports.hpp"
#include "quorl_engine/src/lists/lists.hpp"
#include "quorl_engine/src/scenario/names.hpp"
#include "quorl_engine/src/scenario/parse.hpp"

namespace quorl_engine::scenario {
namespace {

using host::LaunchPlayer;
using host::LaunchRecord;

constexpr std::uint8_t empty_slot = 2;

const LaunchRecord& current() { return host::launch_record(); }

// The player entry the -1 rule lets through, or null.
const LaunchPlayer* player_entry(std::int32_t player) {
  if (player < 0 || player > 5 || !installed()) return nullptr;
  const LaunchPlayer& p = current().players[player];
  return p.state == empty_slot ? nullptr : &p;
}

std::int32_t player_field(std::int32_t player, std::int32_t LaunchPlayer::*field) {
  const LaunchPlayer* p = player_entry(player);
  return p != nullptr ? p->*field : -1;
}

std::int32_t match_word(std::int32_t LaunchRecord::*field) { return installed() ? current().*field : -1; }

std::optional<std::int32_t> kind_for_name(const std::string& name) {
  if (auto kind = imports::mod_fighter_kind(name)) return kind;
  if (auto kind = imports::fighter_definition_kind(name)) return kind;
  return fighter_from_name(name);
}

void install_answers(const LaunchRecord& record) {
  LaunchRecord resolved = record;
  imports::resolve_fighter_names(resolved);
  imports::install_launch_entries();
  host::set_launch_record(resolved);
  if (resolved.solo_mode >= 0) {
    imports::install_one_player_launch();
  } else {
    imports::install_versus_launch();
  }
}

void install_none() {
  imports::install_launch_entries();
  host::set_launch_record(host::no_scenario());
}

}  // namespace

quorl::Result<host::LaunchRecord> parse(std::string_view text) {
  return parse_with(text, [](std::string_view name) { return imports::fighter_definition_kind(name); });
}

void resolve_players(LaunchRecord& record) {
  if (!host::booted()) return;
  for (int i = 0; i < 6; ++i) {
    LaunchPlayer& p = record.players[i];
    if (!is_name_handle(p.fighter) || p.state == empty_slot) continue;
    std::string name = lists::lookup_name(p.fighter);
    if (std::optional<std::int32_t> kind = kind_for_name(name)) {
      fmt::print(stderr, "scene: p{} '{}' -> ck={}\n", i + 1, name, *kind);
      p.fighter = *kind;
    } else {
      fmt::print(stderr, "scene: p{} '{}' is not a fighter on this disc\n", i + 1, name);
      p.fighter = -1;
    }
  }
}

void install(const LaunchRecord& record) { install_answers(record); }

void install_text(std::optional<std::string_view> text) {
  if (!text) return install_none();
  auto parsed = parse(*text);
  if (!parsed) {
    fmt::print(stderr, "jx: scene: {}\n", parsed.error());
    return install_none();
  }
  install_answers(*parsed);
}

bool installed() { return host::installed(current()); }

std::int32_t SceneLaunch_BootGameMode() {
  if (!installed()) return -1;
  if (current().solo_mode >= 0) return current().solo_mode;
  if (current().boot_scene >= 0) return current().boot_scene;
  return 2;
}

std::int32_t SceneLaunch_EntryStateId() {
  if (!installed() || current().solo_mode >= 0) return -1;
  return current().at < 0 ? 2 : current().at;
}

std::int32_t SceneLaunch_ItemFreq() { return match_word(&LaunchRecord::items); }
std::int32_t SceneLaunch_StageExternal() { return match_word(&LaunchRecord::stage); }
std::int32_t SceneLaunch_PlayerSlotType(std::int32_t player) { return player_field(player, &LaunchPlayer::cpu); }
std::int32_t SceneLaunch_PlayerCKind(std::int32_t player) { return player_field(player, &LaunchPlayer::fighter); }

void SceneLaunch_LoadForTest(const char* text) {
  if (text == nullptr) return install_text(std::nullopt);
  std::string owned = quorl::text::lossy_utf8(std::string_view(text, std::strlen(text)));
  install_text(owned);
}

bool SceneLaunch_OnePDirect(std::int32_t mode) {
  if (!installed()) return false;
  const LaunchRecord& r = current();
  return r.solo_mode == mode && mode >= 0 && r.players[0].fighter >= 0 && r.players[0].state != empty_slot;
}

std::int32_t SceneLaunch_OnePLevel() {
  if (!installed() || current().difficulty < 0) return 2;
  return current().difficulty;
}

std::int32_t SceneLaunch_OnePStep() {
  if (!installed()) return 0;
  const LaunchRecord& r = current();
  std::int32_t step = std::max(r.step, 0);
  if (r.solo_mode >= 3 && r.solo_mode <= 5) step = std::min(step, r.solo_mode + 7);
  return step;
}

std::int32_t SceneLaunch_PlayerColor(std::int32_t player) {
  const LaunchPlayer* p = player_entry(player);
  return p != nullptr ? imports::skin_costume(player, p->fighter, p->costume) : -1;
}

std::int32_t SceneLaunch_PlayerStocks(std::int32_t player) { return player_field(player, &LaunchPlayer::stocks); }

std::int32_t SceneLaunch_VsPlayerCKind(std::int32_t player) {
  if (installed()) {
    LaunchRecord record = current();
    resolve_players(record);
    host::set_launch_record(record);
  }
  return SceneLaunch_PlayerCKind(player);
}

std::int32_t SceneLaunch_PlayerCpuLevel(std::int32_t player) { return player_field(player, &LaunchPlayer::cpu_level); }
std::int32_t SceneLaunch_PlayerTeam(std::int32_t player) { return player_field(player, &LaunchPlayer::team); }
std::int32_t SceneLaunch_PlayerHmp(std::int32_t player) { return player_field(player, &LaunchPlayer::hmp); }
std::int32_t SceneLaunch_PlayerShade(std::int32_t player) { return player_field(player, &LaunchPlayer::shade); }
std::int32_t SceneLaunch_PlayerReserved(std::int32_t player) { return player_field(player, &LaunchPlayer::reserved); }
std::int32_t SceneLaunch_MatchStock() { return match_word(&LaunchRecord::match_stock); }
std::int32_t SceneLaunch_MatchMinutes() { return match_word(&LaunchRecord::minutes); }
std::int32_t SceneLaunch_MatchTeams() { return match_word(&LaunchRecord::teams); }
std::int32_t SceneLaunch_MatchTeamAttack() { return match_word(&LaunchRecord::team_attack); }
std::int32_t SceneLaunch_MatchPause() { return match_word(&LaunchRecord::pause); }
std::int32_t SceneLaunch_MatchReserved() { return match_word(&LaunchRecord::reserved); }
std::int32_t SceneLaunch_MatchStocks() { return match_word(&LaunchRecord::stocks); }

}  // namespace quorl_engine::scenario
