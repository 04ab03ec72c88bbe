#pragma once
// The installed scenario and the engine's answers to the game's scene-launch
// questions. The installed scenario is the host's launch record; player 1's
// slot byte 255 marks that none is installed, and then the answers say -1.
#include <cstdint>
#include <optional>
#include <string_view>

#include "quorl_engine/src/host/launch_record.hpp"

namespace quorl_engine::scenario {

// Replaces each player's name handle by a character kind: mod fighters
// first, then the fighter words; -1 when nothing knows the name. Nothing
// happens before the host has booted.
void resolve_players(host::LaunchRecord& record);

// Resolves the players, points the game's scene-launch hooks at the answers
// below and makes the record the installed scenario.
void install(const host::LaunchRecord& record);
// Parses and installs a scenario text; no text or a bad one installs no
// scenario (a bad one logged). The main answers are installed in any case.
void install_text(std::optional<std::string_view> text);
bool installed();

// The answers. "Player" answers take players 0-5 and say -1 above 5, with
// no scenario, or for an empty slot.
std::int32_t SceneLaunch_BootGameMode();
std::int32_t SceneLaunch_EntryStateId();
std::int32_t SceneLaunch_ItemFreq();
std::int32_t SceneLaunch_StageExternal();
std::int32_t SceneLaunch_PlayerSlotType(std::int32_t player);
std::int32_t SceneLaunch_PlayerCKind(std::int32_t player);
// A zero-terminated text (or null: no scenario) handed to install_text.
void SceneLaunch_LoadForTest(const char* text);

// The one-player start.
bool SceneLaunch_OnePDirect(std::int32_t mode);
std::int32_t SceneLaunch_OnePLevel();
std::int32_t SceneLaunch_OnePStep();
std::int32_t SceneLaunch_PlayerColor(std::int32_t player);
std::int32_t SceneLaunch_PlayerStocks(std::int32_t player);

// The versus scene's further questions: the player's kind after the names
// are resolved, the player fields and the match words.
std::int32_t SceneLaunch_VsPlayerCKind(std::int32_t player);
std::int32_t SceneLaunch_PlayerCpuLevel(std::int32_t player);
std::int32_t SceneLaunch_PlayerTeam(std::int32_t player);
std::int32_t SceneLaunch_PlayerHmp(std::int32_t player);
std::int32_t SceneLaunch_PlayerShade(std::int32_t player);
std::int32_t SceneLaunch_PlayerReserved(std::int32_t player);
std::int32_t SceneLaunch_MatchStock();
std::int32_t SceneLaunch_MatchMinutes();
std::int32_t SceneLaunch_MatchTeams();
std::int32_t SceneLaunch_MatchTeamAttack();
std::int32_t SceneLaunch_MatchPause();
std::int32_t SceneLaunch_MatchReserved();
std::int32_t SceneLaunch_MatchStocks();

}  // namespace quorl_engine::scenario
