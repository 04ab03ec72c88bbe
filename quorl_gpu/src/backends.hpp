#pragma once
// The backends' entry points.
#include <memory>

#include "quorl_core/src/result.hpp"
#include "quorl_gpu/src/gpu.hpp"

namespace quorl_gpu {

quorl::Result<std::shared_ptr<Instance>> create_vulkan_instance(bool validation);
quorl::Result<std::shared_ptr<Instance>> create_gl_instance(bool validation, void* x11_display);

}  // namespace quorl_gpu
