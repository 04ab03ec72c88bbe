#include "quorl_runtime/src/console_services.hpp"

#include "quorl_os/src/maps.hpp"
#include "quorl_os/src/process.hpp"
#include "quorl_os/src/time.hpp"

namespace quorl_runtime::console {

std::uint64_t os_now_ns() { return quorl_os::time::now_ns(); }

std::uintptr_t os_image_base() { return quorl_os::process::image_base(); }

bool os_readable(std::uintptr_t address) { return quorl_os::maps::containing(address).readable; }

}  // namespace quorl_runtime::console
