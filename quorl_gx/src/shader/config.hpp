#pragma once
// The shader configuration of one draw, condensed from the decoded state:
// its shader part selects the generated shader, its tail the fixed-function
// pipeline state.
#include <cstdint>

#include "quorl_core/src/result.hpp"
#include "quorl_gx/src/shader/pipeline.hpp"

namespace quorl_gx::shader {

// Components fetched for an attribute and its console count code.
quorl::Result<std::uint32_t> comp_cnt_count(std::uint32_t attr, std::uint32_t code);
// Bytes of one component (u8, s8, u16, s16, f32).
quorl::Result<std::uint32_t> comp_type_size(std::uint32_t comp_type);
// Bytes of one colour (RGB565, RGB8, RGBX8, RGBA4, RGBA6, RGBA8).
quorl::Result<std::uint32_t> color_type_size(std::uint32_t color_type);

// Console formats the console does not define give the error texts of the
// size rules above, or "populate_pipeline_config: Invalid vertex type {}".
quorl::Result<PipelineConfig> populate_pipeline_config(const GxState& state, std::uint32_t primitive,
                                                       std::uint32_t vertex_format);

// Equality and hash of the shader part (every entry, used or not; the tail
// takes no part).
bool shader_key_equal(const PipelineConfig& a, const PipelineConfig& b);
std::uint64_t shader_key_hash(const PipelineConfig& c);

}  // namespace quorl_gx::shader
