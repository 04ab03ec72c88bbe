#include "quorl_gpu/src/shader_source.hpp"

namespace quorl_gpu {

quorl::Result<std::string> entry_point_glsl(std::string_view source, std::string_view entry_point, StageKind stage) {
  (void)entry_point;
  (void)stage;
  return std::string(source);
}

}  // namespace quorl_gpu
