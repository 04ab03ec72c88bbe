#pragma once
// The WGSL source of one shader configuration: a vertex entry point that
// fetches the console's raw vertex data itself, and a fragment entry point
// that emulates the pixel pipeline. Equal shader keys give equal text.
#include <string>

#include "quorl_core/src/result.hpp"
#include "quorl_gx/src/shader/pipeline.hpp"

namespace quorl_gx::shader {

// Stops with the texts of the uniform analysis and of the stages, for
// configurations no console state produces.
quorl::Result<std::string> generate_shader(const PipelineConfig& config);

}  // namespace quorl_gx::shader
