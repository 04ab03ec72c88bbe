#pragma once
// The mode layer's side of defined fighters: their attribute names.
#include <cstdint>

#include "quorl_link_abi/src/game_link.hpp"
#include "quorl_modes/gen/attribute_names.hpp"

namespace vuru_game {

// The index of the attribute named `name` (exact, case-sensitive), or
// 0xFFFFFFFF when no attribute has that name.
std::uint32_t attribute_index(const char* name);
QUORL_OVERRIDE_SLOT(attribute_index);

}  // namespace vuru_game
