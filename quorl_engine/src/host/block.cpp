#include "quorl_engine/src/host/block.hpp"

#include <fmt/format.h>

#include <limits>

#include "quorl_engine/src/snapshot/memwatch.hpp"
#include "quorl_os/src/vm.hpp"

namespace quorl_engine::host {

quorl::Result<LowBlock> reserve_low_block(std::uint64_t size) {
  std::uint64_t rounded = size;
  if (size <= std::numeric_limits<std::uint64_t>::max() - (low_block_granule - 1)) {
    rounded = (size + low_block_granule - 1) / low_block_granule * low_block_granule;
  }
  if (rounded != 0 && rounded <= low_limit) {
    for (std::uintptr_t at = low_block_first; at + rounded <= low_limit; at += low_block_step) {
      void* placed = quorl_os::vm::place_fixed(at, rounded, quorl_os::vm::Access::read_write);
      if (!placed) continue;
      // Snapshots learn the block's changed pages from its write watch: an
      // unwatched block would only fail at the first capture.
      if (!snapshot::memwatch::watch_range(at, rounded)) {
        quorl_os::vm::release(placed, rounded);
        return quorl::err(fmt::format("no write watch for the {:#x}-byte block at {:#x}", rounded, at));
      }
      return LowBlock{at, rounded};
    }
  }
  return quorl::err(fmt::format("no {:#x}-byte block below 4 GiB", rounded));
}

void retire_low_block(std::uintptr_t address) { snapshot::memwatch::unwatch_range(address); }

}  // namespace quorl_engine::host
