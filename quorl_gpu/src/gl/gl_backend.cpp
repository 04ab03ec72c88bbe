#include "quorl_gpu/src/backends.hpp"

namespace quorl_gpu {

quorl::Result<std::shared_ptr<Instance>> create_gl_instance(bool) { return quorl::err("the GL backend is not built"); }

}  // namespace quorl_gpu
