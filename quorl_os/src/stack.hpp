#pragma once
// Call stacks by frame-pointer walk (every library is built with frame
// pointers). Safe in signal handlers: no allocation, no locks.
#include <cstddef>
#include <cstdint>

namespace quorl_os::stack {

// Fills `out` with up to `max` return addresses of the calling thread,
// starting with the caller of this function, after skipping `skip` frames.
// Returns the number written.
std::size_t capture(std::uintptr_t* out, std::size_t max, std::size_t skip = 0);

// The same walk starting from a given frame pointer (for a context taken from
// a signal).
std::size_t capture_from(std::uintptr_t frame_pointer, std::uintptr_t* out, std::size_t max);

}  // namespace quorl_os::stack
