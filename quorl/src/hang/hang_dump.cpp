#include "quorl/src/hang/hang_dump.hpp"

namespace quorl::hang {

void start_hang_dump() {}

}  // namespace quorl::hang
