#pragma once
// The command stream decoder: replays one buffer of graphics commands into
// the decoded state. Display lists come from the disc, so every input is
// decoded without stopping: what cannot be decoded is reported in the
// state's messages.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "quorl_core/src/link/slot.hpp"
#include "quorl_gx/src/draw/prepare.hpp"
#include "quorl_gx/src/state/resources.hpp"
#include "quorl_gx/src/state/state.hpp"

namespace quorl_gx::state {

void command_processor(GxState& state, std::span<const std::uint8_t> bytes, const ResourceTable& resources);

// Bytes per vertex of format f (0-7) under the current descriptor; an
// error text for a component type or colour format no vertex can have.
struct VertexSize {
  std::uint32_t bytes = 0;
  std::string error;
};
VertexSize vertex_size(const GxState& state, std::uint32_t format);

// Components of an attribute by its count code; 0 for a pair no format has.
std::uint32_t comp_cnt_count(std::uint32_t attr, std::uint32_t cnt);
// Bytes of a component type; 0 for a type no format has.
std::uint32_t comp_type_size(std::uint32_t comp_type);
// Bytes of a colour format; 0 for a format no colour has.
std::uint32_t color_size(std::uint32_t format);

DrawRecord copy_entry(std::shared_ptr<const shader::PipelineConfig> config, CopyRequest request);

// The record of one decoded draw: (state, primitive, format, count, vertex
// bytes, indices or null). Nothing for a count of 0 or an indexed attribute
// without array data.
using PrepareDraw = std::optional<DrawRecord>(GxState& state, std::uint32_t primitive, std::uint32_t format,
                                              std::uint32_t count, std::vector<std::uint8_t> vertices,
                                              const std::vector<std::uint16_t>* indices);

// The record without shader configuration or uniforms: what the decoder
// alone knows of a draw, should the slot be emptied.
std::optional<DrawRecord> basic_draw_record(GxState& state, std::uint32_t primitive, std::uint32_t format,
                                            std::uint32_t count, std::vector<std::uint8_t> vertices,
                                            const std::vector<std::uint16_t>* indices);

// Bound at load to the draw preparation with shader configuration, uniforms
// and index expansion.
QUORL_IMPORT_SLOT(prepare_draw, PrepareDraw, &draw::prepare_decoded_draw, &basic_draw_record);

// Transform-unit memory loads below 0x1000: true when the load was stored.
bool xf_write_memory(GxState& state, std::uint32_t address, std::span<const std::uint8_t> data, std::uint32_t count,
                     bool little_endian);
// A transform-unit load (address, words present) of the stream.
void xf_load(GxState& state, std::uint32_t address, std::span<const std::uint8_t> data, std::uint32_t count);
// An indexed load of array 21-24: (array, index, address and count word).
void xf_indexed_load(GxState& state, std::uint32_t array, std::uint16_t index, std::uint16_t word);

}  // namespace quorl_gx::state
