#pragma once
// Shader text for the backends: one entry point of a WGSL module as GLSL
// 4.50 in the backend's flavour (see src/wgsl/wgsl.hpp).
#include <string_view>

#include "quorl_core/src/result.hpp"
#include "quorl_gpu/src/gpu.hpp"
#include "quorl_gpu/src/wgsl/wgsl.hpp"

namespace quorl_gpu {

// The entry point `entry_point` of `module` for `stage`; errors name the
// module and the entry point.
quorl::Result<wgsl::GlslShader> entry_point_glsl(const ShaderModule& module, std::string_view entry_point,
                                                 wgsl::Stage stage, wgsl::Target target);

}  // namespace quorl_gpu
