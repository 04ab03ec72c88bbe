#include "quorl_gpu/src/switches.hpp"

#include "quorl_core/src/env.hpp"

namespace quorl_gpu::switches {

std::optional<std::string> backend() { return quorl::env::raw("QUORL_GPU_BACKEND"); }

bool validation() { return quorl::env::is_exactly("QUORL_GPU_VALIDATION", "1"); }

}  // namespace quorl_gpu::switches
