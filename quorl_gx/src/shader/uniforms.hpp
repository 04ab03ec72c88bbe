#pragma once
// The per-draw uniform block: which members a configuration needs, and a
// draw's values packed in exactly that order (the offsets are a contract
// with the generated shaders and frame interpolation).
#include <array>
#include <cstdint>
#include <vector>

#include "quorl_core/src/result.hpp"
#include "quorl_gx/src/shader/pipeline.hpp"

namespace quorl_gx::shader {

// Bytes of the block before its optional members, before rounding.
inline constexpr std::uint32_t kBaseUniformBytes = 1648;
inline constexpr std::uint32_t kMaxUniformBytes = 4095;

// Errors: "tex coord not bound", "unimplemented color channel {}",
// "Uniform size exceeds maximum: {}".
quorl::Result<UniformLayout> uniform_layout(const PipelineConfig& config);

// Little-endian floats and words in member order, reserved at the layout's
// size.
std::vector<std::uint8_t> pack_uniforms(const GxState& state, const UniformLayout& layout,
                                        const std::array<TexMapBinding, 8>& tex_maps);

}  // namespace quorl_gx::shader
