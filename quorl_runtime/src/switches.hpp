#pragma once
// The environment switches of the runtime's units, each read in this one
// place; the game's units ask here rather than read the environment.
#include <optional>
#include <string>

namespace quorl_runtime::switches {

// QUORL_PROFILE_PROC_CPU (presence), read once: each process callback is
// timed and slow ones are reported to the frame profiler.
bool proc_cpu_timing();
// QUORL_SHOW_FPS (presence), read once: pose capture is timed.
bool show_fps();
// QUORL_WATCH_PROC (valid text): the process callback to watch; read on
// every call (the process pass reads it once).
std::optional<std::string> watch_proc();

}  // namespace quorl_runtime::switches
