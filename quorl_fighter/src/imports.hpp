#pragma once
// The fighter library's calls into units that live in other game libraries
// or are not built yet. One import slot per call; quorl_link fills those
// whose bodies exist, the others wait for their subsystems.
#include <cstdint>

#include "quorl_core/src/link/missing.hpp"
#include "quorl_core/src/link/slot.hpp"

namespace quorl_fighter::imports {

// --- Game mode ---
// The match frame counter.
QUORL_IMPORT_SLOT(gm_GetFrameCount, std::uint32_t());
// The decision type of a bonus statistic: 0 flag, 1 point count.
QUORL_IMPORT_SLOT(gmDecisionGetType, std::int32_t(std::int32_t kind));

// --- Scripted-content hooks, called only when installed: a ratio that
// replaces the slot's own ---
QUORL_IMPORT_SLOT(ScriptGame_PlayerAttackRatio, float(std::int32_t slot));
QUORL_IMPORT_SLOT(ScriptGame_PlayerDefenseRatio, float(std::int32_t slot));

// --- Fighter definitions ---
// (kind >= 33) true for a defined fighter; asked only when installed.
QUORL_IMPORT_SLOT(Vuru_IsDefinedKind, bool(std::int32_t kind));
// The base kind of a defined fighter.
QUORL_IMPORT_SLOT(Vuru_DefineBaseKind, std::int32_t(std::int32_t kind));

}  // namespace quorl_fighter::imports
