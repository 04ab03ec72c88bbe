#pragma once
// Draw preparation: one closed primitive of the decoded stream becomes a
// draw record with its vertex bytes, the array ranges it reads, a
// triangle-list index list and its instance count.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "quorl_core/src/result.hpp"
#include "quorl_gx/src/shader/pipeline.hpp"
#include "quorl_gx/src/state/state.hpp"

namespace quorl_gx::draw {

// Primitive opcodes (the command byte with its low three bits clear).
enum : std::uint32_t {
  kQuads = 0x80,
  kTriangles = 0x90,
  kTriangleStrip = 0x98,
  kTriangleFan = 0xA0,
  kLines = 0xA8,
  kLineStrip = 0xB0,
  kPoints = 0xB8,
};

// Triangle-list indices of a primitive; lines and points get the one quad
// 0, 1, 3, 3, 2, 0 drawn once per instance.
quorl::Result<std::vector<std::uint16_t>> expand_primitive(std::uint32_t primitive, std::uint32_t count);

// Segments of lines, line strips and points; 1 for everything else.
std::uint32_t instance_count(std::uint32_t primitive, std::uint32_t count);

// Bytes of one element of an indexed attribute's array, from its shader
// configuration entry.
quorl::Result<std::uint32_t> element_size(std::uint32_t attr, const state::AttrConfig& a);

// The draw record of one draw, or nothing: a zero count, or a draw the
// renderer could not fetch safely (its reason appended to `messages`).
// Keeps the configuration in the state's slot and shares it while it does
// not change.
std::optional<state::DrawRecord> prepare_draw(state::GxState& state, std::uint32_t primitive,
                                              std::uint32_t vertex_format, std::uint32_t count,
                                              std::span<const std::uint8_t> vertices,
                                              std::optional<std::vector<std::uint16_t>> indices = std::nullopt);

// The same for a draw of the command stream, in the decoder's slot form
// (the decoder hands over its vertex bytes and its indices, if any).
std::optional<state::DrawRecord> prepare_decoded_draw(state::GxState& state, std::uint32_t primitive,
                                                      std::uint32_t vertex_format, std::uint32_t count,
                                                      std::vector<std::uint8_t> vertices,
                                                      const std::vector<std::uint16_t>* indices);

}  // namespace quorl_gx::draw
