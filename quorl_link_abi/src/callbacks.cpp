#include "quorl_link_abi/src/callbacks.hpp"

#include <source_location>

#include "quorl_core/src/link/missing.hpp"
#include "quorl_link_abi/src/entries.hpp"

namespace quorl_link_abi {

void unbuilt_callback_run(const char* name) noexcept {
  run_guarded<Guard::abort_on_unwind>(
      [&] { quorl::link::on_missing({}, name, true, std::source_location::current()); });
}

}  // namespace quorl_link_abi
