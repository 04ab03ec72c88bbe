#pragma once
// Whether a draw counts for frame interpolation's screen test: 1 for draws
// in the scene, 0 for the standard screen overlay and for perspective draws
// that cover the whole screen.
#include <cstdint>

#include "quorl_gx/src/state/state.hpp"

namespace quorl_gx::draw {

std::uint8_t draw_screen_test(const state::DrawRecord& record);

}  // namespace quorl_gx::draw
