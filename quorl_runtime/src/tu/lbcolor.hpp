#pragma once
// Colour overlays: a small byte-code script sets, fades and waits on a
// colour and a light colour that tint an object; the shared commands (end,
// waits, loops, calls, jumps) run through the command-script handler.
#include <cstdint>

#include "quorl_types/gen/records_fighter_subrecords.hpp"

using ColorOverlay = quorl_types::gen::ColorOverlay;

// x7C flag bits.
inline constexpr std::uint8_t COLOR_OVERLAY_COLOR_FADE = 0x80;
inline constexpr std::uint8_t COLOR_OVERLAY_LIGHT_FADE = 0x40;
inline constexpr std::uint8_t COLOR_OVERLAY_LIGHT_ON = 0x20;

// Opcodes from 21 on go to the caller's handler.
using lbColorOverlayExt = void (*)(void* context, ColorOverlay* overlay, std::int32_t opcode);

// An animation table entry: the script and its priority.
struct lbColorAnim {
  std::uint8_t* script;
  std::uint8_t priority;
};

// One frame of the overlay; true when its script ended or its lifetime ran
// out this frame.
bool lb_80014258(void* context, ColorOverlay* overlay, lbColorOverlayExt ext);
bool lb_ColorOverlay_Start(ColorOverlay* overlay, const lbColorAnim* table, std::int32_t index, std::int32_t lifetime);
