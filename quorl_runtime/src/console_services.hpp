#pragma once
// What the game's units read from the machine: the host clock (profiling and
// the console timer's clock form), the executable's base (code offsets in
// diagnostics) and whether an address is readable (watch checks). Game units
// never ask the operating system themselves, so the engine can answer these
// instead (a fixed clock in a deterministic run); until it does, each slot's
// body asks quorl_os.
#include <cstdint>

#include "quorl_core/src/link/slot.hpp"

namespace quorl_runtime::console {

std::uint64_t os_now_ns();
std::uintptr_t os_image_base();
bool os_readable(std::uintptr_t address);

// Monotonic nanoseconds.
inline constinit quorl::link::ImportSlot<std::uint64_t()> host_time_ns{"host_time_ns", nullptr, &os_now_ns};
// Where the executable was loaded.
inline constinit quorl::link::ImportSlot<std::uintptr_t()> image_base{"image_base", nullptr, &os_image_base};
// The byte at the address can be read.
inline constinit quorl::link::ImportSlot<bool(std::uintptr_t)> readable{"readable", nullptr, &os_readable};

}  // namespace quorl_runtime::console
