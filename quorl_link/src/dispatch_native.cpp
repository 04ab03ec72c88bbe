#include "quorl_link/src/dispatch_native.hpp"

#include "quorl_engine/src/console/services.hpp"
#include "quorl_link_abi/src/casts.hpp"

namespace quorl_link::dispatch_native {

std::uint64_t disc_entry(std::uint64_t path) {
  // A null word is answered as a missing file rather than read through.
  std::int32_t entry =
      path == 0 ? -1 : quorl_engine::console::path_to_entry(quorl_link_abi::from_word<const char*>(path));
  return quorl_link_abi::to_word(entry);
}

}  // namespace quorl_link::dispatch_native
