#pragma once
// The fragment entry point of a generated shader (appended after the vertex
// stage, from the same layout).
#include <string>

#include "quorl_core/src/result.hpp"
#include "quorl_gx/src/shader/pipeline.hpp"

namespace quorl_gx::shader {

quorl::Result<void> append_fragment_stage(const PipelineConfig& config, const UniformLayout& layout, std::string& out);

}  // namespace quorl_gx::shader
