#pragma once
// GLSL → SPIR-V through glslang, and the SPIR-V validator.
#include <cstdint>
#include <span>
#include <vector>

#include "quorl_core/src/result.hpp"
#include "quorl_gpu/src/wgsl/wgsl.hpp"

namespace quorl_gpu::wgsl {

// Compiles a translated entry point for Vulkan 1.1 (SPIR-V 1.3) and
// validates the result; the entry point is named "main".
quorl::Result<std::vector<std::uint32_t>> glsl_to_spirv(const GlslShader& shader);

// Compiles an OpenGL-flavoured translation as desktop GLSL 4.50 (the GL
// driver compiles the text itself; this is the check).
quorl::Result<void> check_opengl_glsl(const GlslShader& shader);

// The SPIR-V validator's verdict for Vulkan 1.1.
quorl::Result<void> validate_spirv(std::span<const std::uint32_t> words);

}  // namespace quorl_gpu::wgsl
