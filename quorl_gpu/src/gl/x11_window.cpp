#include "quorl_gpu/src/gl/x11_window.hpp"

#include <X11/Xlib.h>

namespace quorl_gpu {

bool x11_window_size(void* display, unsigned long window, std::uint32_t* width, std::uint32_t* height) {
  ::Window root;
  int x = 0, y = 0;
  unsigned w = 0, h = 0, border = 0, depth = 0;
  if (!XGetGeometry(static_cast<::Display*>(display), window, &root, &x, &y, &w, &h, &border, &depth)) return false;
  *width = w;
  *height = h;
  return true;
}

}  // namespace quorl_gpu
