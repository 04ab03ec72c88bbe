#pragma once
// Fills the runtime's imports (quorl_runtime/src/imports.hpp): the console
// calls go to the engine's console services (quorl_engine/src/console), the
// hooks of subsystems not built yet answer as if they were off.
#include "quorl_engine/src/disc/dvd.hpp"

namespace quorl_link {

// Once before the first boot: the snapshot tracker's and the heap trace's
// notes (not built yet), the preload cache, the alarm record's set-up.
void install_runtime();
// The sound library's boot bindings (part of install_runtime).
void install_sound_library();

// Steps of engine init, which asks for them through its imports.
// The console services over the booted host: the OS arena and heap calls,
// the file, device and archive answers over its disc (device requests with a
// completion callback complete at the next frame step), the path lookup that
// logs, reports through the runtime's formatter, the environment reader.
void install_console_services();
// The one-shot alarm, and the random nesting around the render passes.
void install_engine_overrides();
// The console's pad calls through the engine's pad reader; the pad hooks of
// later subsystems (rumble, rollback, the lab, mods, the controls remap)
// answer as if they were off until their owners fill them.
void install_pad_entries();

// Parts of install_console_services: the heap calls over the process's heap
// table; the file, device and archive answers over `device` (made the
// current device), and their removal.
void install_heap_services();
void install_file_services(quorl_engine::disc::dvd::Device& device);
void uninstall_file_services();

}  // namespace quorl_link
