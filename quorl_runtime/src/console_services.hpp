#pragma once
// The operating system's answers to what game units read from the machine:
// the bodies of the runtime's machine imports (imports.hpp).
#include <cstdint>

namespace quorl_runtime::console {

std::uint64_t os_now_ns();
std::uintptr_t os_image_base();
bool os_readable(std::uintptr_t address);

}  // namespace quorl_runtime::console
