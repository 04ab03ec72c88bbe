#pragma once
// The one X11 query of the GL backend, kept apart so that no X11 header (and
// its macros) enters the backend.
#include <cstdint>

namespace quorl_gpu {

// The window's current size; false when the window is gone.
bool x11_window_size(void* display, unsigned long window, std::uint32_t* width, std::uint32_t* height);

}  // namespace quorl_gpu
