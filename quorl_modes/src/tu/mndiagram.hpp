#pragma once
// Menu functions the oracle may answer before any game code runs: the
// records screen's distance display, the heap release, the roster's unlock
// query; and the mode layer's translation getters.
#include <array>
#include <cstdint>

#include "quorl_link_abi/src/game_link.hpp"
#include "quorl_runtime/src/tu/jobj.hpp"

namespace mndiagram {

std::uint64_t mnDiagram2_ClearDetailView(void* menu);
// Record distances are centimetres, shown in metres or kilometres, or in
// feet or miles when the saved language is English.
std::uint32_t mnDiagram_IsDistanceOverflow(std::uint32_t distance);
std::uint32_t mnDiagram_ConvertDistanceForDisplay(std::uint32_t distance);
std::uint64_t TKV_Free(void* block);
std::uint32_t mn_IsFighterUnlocked(std::uint32_t index);

float TKV_JObjGetTranslationX(TKV_JObj* jobj);
float TKV_JObjGetTranslationY(TKV_JObj* jobj);
float TKV_JObjGetTranslationZ(TKV_JObj* jobj);

// The roster's character kinds by roster index (index 19 is skipped).
inline constexpr std::array<std::uint8_t, 28> roster_kinds = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13,
                                                              14, 15, 16, 17, 18, 20, 21, 22, 23, 24, 25, 0,  0,  0};
std::uint8_t roster_kind(std::uint32_t index);
QUORL_OVERRIDE_SLOT(roster_kind);

namespace native {
// The records screen's detail view clearing.
QUORL_IMPORT_SLOT(mnDiagram2_ClearDetailView, void(void* menu), ::quorl::link::Missing{});
inline const ::quorl::link::Unbuilt mnDiagram2_ClearDetailView_unbuilt_{mnDiagram2_ClearDetailView, __FILE__};
// The scene driver's unlock query; its override slot's answer is taken whole.
QUORL_IMPORT_SLOT(gm_IsCKindUnlocked, bool(std::int32_t kind), ::quorl::link::Missing{});
inline const ::quorl::link::Unbuilt gm_IsCKindUnlocked_unbuilt_{gm_IsCKindUnlocked, __FILE__};
inline constinit ::quorl::link::OverrideSlot<std::uint32_t(std::int32_t)> gm_IsCKindUnlocked_override{
    "gm_IsCKindUnlocked"};
}  // namespace native

}  // namespace mndiagram
