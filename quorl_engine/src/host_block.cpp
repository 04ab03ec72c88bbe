#include "quorl_engine/src/host_block.hpp"

#include <fmt/format.h>

#include <limits>

#include "quorl_engine/src/memwatch.hpp"
#include "quorl_os/src/vm.hpp"

namespace quorl_engine::host {
namespace {

// Snapshots learn the block's changed pages from its write watch.
void watch_writes(std::uintptr_t start, std::uint64_t length) { memwatch::watch_range(start, length); }

}  // namespace

quorl::Result<LowBlock> reserve_low_block(std::uint64_t size) {
  std::uint64_t rounded = size;
  if (size <= std::numeric_limits<std::uint64_t>::max() - (low_block_granule - 1)) {
    rounded = (size + low_block_granule - 1) / low_block_granule * low_block_granule;
  }
  if (rounded != 0 && rounded <= low_limit) {
    for (std::uintptr_t at = low_block_first; at + rounded <= low_limit; at += low_block_step) {
      if (quorl_os::vm::place_fixed(at, rounded, quorl_os::vm::Access::read_write)) {
        watch_writes(at, rounded);
        return LowBlock{at, rounded};
      }
    }
  }
  return quorl::err(fmt::format("no {:#x}-byte block below 4 GiB", rounded));
}

}  // namespace quorl_engine::host
