#pragma once
// The engine's default answers for override slots that nothing else fills:
// console services the native runtime does not otherwise provide (memory
// card, time base, texture buffer sizes) and hook points that mod layers may
// fill (custom fighters, machine-code framework, render options, view scale).
// Each gives the neutral answer its callers already handle. None keeps state.
#include <cstdint>

namespace quorl_engine::console {

// -1: nothing defined for the asked kind, no row, no handle. The arguments
// of the slot it fills are ignored.
template <class... A>
std::int32_t default_minus_one(A...) {
  return -1;
}

// -3: the memory-card services' result for an empty card slot.
template <class... A>
std::int32_t default_no_card(A...) {
  return -3;
}

// The console time base: completed frame steps × 675,000 (one sixtieth of a
// second at 40.5 MHz), as a wrapping 64-bit product. Any thread.
std::int64_t default_os_time();

// Bytes of a texture buffer in the console's tiled layout: level 0 and, with
// `mipmap`, up to `max_lod` further levels while the level is larger than
// 1 × 1.
std::uint32_t default_tex_buffer_size(std::uint16_t width, std::uint16_t height, std::uint32_t format, bool mipmap,
                                      std::uint8_t max_lod);

inline constexpr std::uint32_t unit_scale_bits = 0x3F800000;  // 1.0f
inline constexpr std::uint32_t aspect_4_3_bits = 0x3FAAAAAB;  // 4/3 as f32
std::uint32_t default_unit_scale_bits();
std::uint32_t default_aspect_bits();

float default_zero();

// The second value, unchanged: the caller passes its own default there.
std::uint32_t default_pass_through(std::uint32_t first, std::uint32_t second);

}  // namespace quorl_engine::console
