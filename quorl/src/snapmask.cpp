#include "quorl/src/snapmask.hpp"

namespace quorl::snapmask {

Result<std::uint64_t> write_snapmask(const std::string&) {
  return err("the snapshot mask writer is not available in this build yet");
}

}  // namespace quorl::snapmask
