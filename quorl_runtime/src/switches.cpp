#include "quorl_runtime/src/switches.hpp"

#include "quorl_core/src/env.hpp"

namespace quorl_runtime::switches {

bool proc_cpu_timing() {
  static const bool on = quorl::env::present("QUORL_PROFILE_PROC_CPU");
  return on;
}

bool show_fps() {
  static const bool on = quorl::env::present("QUORL_SHOW_FPS");
  return on;
}

std::optional<std::string> watch_proc() { return quorl::env::text("QUORL_WATCH_PROC"); }

}  // namespace quorl_runtime::switches
