#pragma once
// GLSL 4.50 to SPIR-V for the Vulkan backend.
#include <cstdint>
#include <string_view>
#include <vector>

#include "quorl_core/src/result.hpp"
#include "quorl_gpu/src/shader_source.hpp"

namespace quorl_gpu {

// SPIR-V 1.3 for Vulkan 1.1; the error text carries the compiler's log.
quorl::Result<std::vector<std::uint32_t>> glsl_to_spirv(std::string_view glsl, StageKind stage);

}  // namespace quorl_gpu
