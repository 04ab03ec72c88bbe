#pragma once
// The GPU layer's environment switches, each read in this one place.
#include <optional>
#include <string>

namespace quorl_gpu::switches {

// QUORL_GPU_BACKEND, read at every instance creation: the backend set.
std::optional<std::string> backend();

// QUORL_GPU_VALIDATION, read at every instance creation: "1" turns on the
// Vulkan validation layer and synchronous GL debug output.
bool validation();

}  // namespace quorl_gpu::switches
