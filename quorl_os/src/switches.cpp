#include "quorl_os/src/switches.hpp"

#include <cstdlib>

namespace quorl_os::switches {

const char* write_watch_fallback() { return std::getenv("QUORL_WRITE_WATCH_FALLBACK"); }

const char* ld_preload() { return std::getenv("LD_PRELOAD"); }

}  // namespace quorl_os::switches
