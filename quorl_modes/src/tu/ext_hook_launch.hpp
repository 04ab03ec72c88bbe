#pragma once
// The mode layer's scene-launch hooks: the questions the scene-launch code
// asks about a launch scenario. Nothing stands behind them until the engine
// points them at its answers when it installs a scenario; the code asking
// calls the installed answer, and an empty hook follows the missing-function
// rule ("TODO: SceneLaunch_Active is not ported").
#include <cstdint>

#include "quorl_core/src/link/missing.hpp"
#include "quorl_core/src/link/slot.hpp"

namespace ext_hook {

using LaunchWord = std::int32_t();
using LaunchPlayerWord = std::int32_t(std::int32_t player);

#define QUORL_LAUNCH_HOOK(name, Sig) QUORL_IMPORT_SLOT(name, Sig, ::quorl::link::Missing{})

// The main hooks, asked by the boot and the modes.
namespace launch {
QUORL_LAUNCH_HOOK(SceneLaunch_BootGameMode, LaunchWord);
QUORL_LAUNCH_HOOK(SceneLaunch_EntryStateId, LaunchWord);
QUORL_LAUNCH_HOOK(SceneLaunch_ItemFreq, LaunchWord);
QUORL_LAUNCH_HOOK(SceneLaunch_PlayerCKind, LaunchPlayerWord);
QUORL_LAUNCH_HOOK(SceneLaunch_PlayerSlotType, LaunchPlayerWord);
QUORL_LAUNCH_HOOK(SceneLaunch_StageExternal, LaunchWord);
QUORL_LAUNCH_HOOK(SceneLaunch_LoadForTest, void(const char* text));
QUORL_LAUNCH_HOOK(SceneLaunch_OnePDirect, bool(std::int32_t mode));
QUORL_LAUNCH_HOOK(SceneLaunch_OnePStep, LaunchWord);
QUORL_LAUNCH_HOOK(SceneLaunch_OnePLevel, LaunchWord);
QUORL_LAUNCH_HOOK(SceneLaunch_PlayerColor, LaunchPlayerWord);
QUORL_LAUNCH_HOOK(SceneLaunch_PlayerStocks, LaunchPlayerWord);
QUORL_LAUNCH_HOOK(SceneLaunch_Active, LaunchWord);
QUORL_LAUNCH_HOOK(SceneLaunch_EnemyTeamColors, LaunchWord);
}  // namespace launch

// The one-player start's copy of the kind question.
namespace launch_1p {
QUORL_LAUNCH_HOOK(SceneLaunch_PlayerCKind, LaunchPlayerWord);
}

// The versus scene's questions, and the versus mode's two stock questions.
namespace launch_vs {
QUORL_LAUNCH_HOOK(SceneLaunch_StageExternal, LaunchWord);
QUORL_LAUNCH_HOOK(SceneLaunch_PlayerSlotType, LaunchPlayerWord);
QUORL_LAUNCH_HOOK(SceneLaunch_PlayerColor, LaunchPlayerWord);
QUORL_LAUNCH_HOOK(SceneLaunch_PlayerCKind, LaunchPlayerWord);
QUORL_LAUNCH_HOOK(SceneLaunch_PlayerCpuLevel, LaunchPlayerWord);
QUORL_LAUNCH_HOOK(SceneLaunch_PlayerTeam, LaunchPlayerWord);
QUORL_LAUNCH_HOOK(SceneLaunch_PlayerHmp, LaunchPlayerWord);
QUORL_LAUNCH_HOOK(SceneLaunch_PlayerShade, LaunchPlayerWord);
QUORL_LAUNCH_HOOK(SceneLaunch_PlayerReserved, LaunchPlayerWord);
QUORL_LAUNCH_HOOK(SceneLaunch_MatchStock, LaunchWord);
QUORL_LAUNCH_HOOK(SceneLaunch_MatchMinutes, LaunchWord);
QUORL_LAUNCH_HOOK(SceneLaunch_MatchTeams, LaunchWord);
QUORL_LAUNCH_HOOK(SceneLaunch_MatchTeamAttack, LaunchWord);
QUORL_LAUNCH_HOOK(SceneLaunch_MatchPause, LaunchWord);
QUORL_LAUNCH_HOOK(SceneLaunch_MatchReserved, LaunchWord);
QUORL_LAUNCH_HOOK(SceneLaunch_MatchStocks, LaunchWord);
QUORL_LAUNCH_HOOK(SceneLaunch_PlayerStocks, LaunchPlayerWord);
QUORL_LAUNCH_HOOK(SceneLaunch_ModePlayerStocks, LaunchPlayerWord);
QUORL_LAUNCH_HOOK(SceneLaunch_ModePlayerStocks2, LaunchPlayerWord);
}  // namespace launch_vs

#undef QUORL_LAUNCH_HOOK

}  // namespace ext_hook
