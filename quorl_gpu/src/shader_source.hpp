#pragma once
// Shader text for the backends: one entry point of a module's source as
// GLSL 4.50 (the Vulkan form, with descriptor sets and push constants).
#include <string>
#include <string_view>

#include "quorl_core/src/result.hpp"

namespace quorl_gpu {

enum class StageKind { vertex, fragment };

// The entry point `entry_point` of `source` for `stage`, as GLSL 4.50.
// Until the WGSL translator joins, the source is taken as GLSL 4.50 of the
// one stage and passed through unchanged.
quorl::Result<std::string> entry_point_glsl(std::string_view source, std::string_view entry_point, StageKind stage);

}  // namespace quorl_gpu
