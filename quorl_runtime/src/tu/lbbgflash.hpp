#pragma once
// The background flash's colour fade: each frame its working colour moves
// by a step per channel toward a target colour and lands on it exactly.
#include <cstdint>

#include "quorl_link_abi/src/game_link.hpp"
#include "quorl_runtime/src/gx_types.hpp"

// The colour part of the flash's state.
struct lbBgFlash_ColorState {
  quorl_runtime::gx::GXColor target;  // r, g, b, a
  float working[4];
  // Per frame: positive fades up, zero or negative down.
  float step[4];
};

extern lbBgFlash_ColorState lbBgFlash_Color;

// One frame of the fade.
void lbBgFlash_StepColor();
QUORL_OVERRIDE_SLOT(lbBgFlash_StepColor);
