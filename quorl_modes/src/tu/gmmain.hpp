#pragma once
// The game's start-up pad set-up: the controller library with its queue and
// rumble list, and the clamps and scales the game plays with.
#include <cstdint>

#include "quorl_link_abi/src/game_link.hpp"
#include "quorl_runtime/src/tu/padlib.hpp"

// The console controller library's choice of controller model.
void PADSetSpec(std::uint32_t model);

namespace gmmain {

inline constexpr std::uint8_t pad_queue_entries = 5;
inline constexpr std::uint8_t pad_rumble_entries = 12;

extern TKV_PadData gmMain_PadQueue[pad_queue_entries];
extern TKV_PadRumbleEntry gmMain_PadRumbleList[pad_rumble_entries];

// Called once by the engine host at start, before the first scene.
void gmMain_PadSetup();

QUORL_IMPORT_MISSING(PADSetSpec);

}  // namespace gmmain
