#pragma once
// The guarded value of quorl_os under the project's namespace, for the code
// that does not include quorl_os itself (the game's units and libraries).
#include "quorl_os/src/guarded.hpp"

namespace quorl {

using quorl_os::Guarded;
using quorl_os::process_guarded;

}  // namespace quorl
