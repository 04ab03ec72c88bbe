#include "quorl_engine/src/host/host.hpp"

#include <utility>

#include "quorl_core/src/panic.hpp"
#include "quorl_engine/src/host/not_built.hpp"
#include "quorl_engine/src/host/block.hpp"
#include "quorl_engine/src/host/ranges.hpp"

namespace quorl_engine::host {
namespace {

inline constexpr std::size_t aux_ram_bytes = 33554432;  // 32 MiB

// The last host lives until the process ends; a later boot drops the one
// before it.
constinit Host* current = nullptr;

}  // namespace

Host::Host(disc::tcm::Disc d) : disc(std::move(d)), device(disc) {}

quorl::Result<Host*> Host::boot(disc::tcm::Disc disc, std::uint64_t size) {
  auto block = host::reserve_low_block(size);
  if (!block) return std::move(block).take_error();
  host::not_built("asset service");
  auto* fresh = new Host(std::move(disc));
  // Zero-filled, so every page is committed up front.
  fresh->device.aram.resize(aux_ram_bytes);
  fresh->os.base = block->address;
  fresh->os.size = block->size;
  fresh->os.arena_lo = block->address;
  fresh->os.arena_hi = block->address + block->size;
  // The old block stays reserved, so later placements skip its addresses;
  // its write watch ends, or every boot would use up a watched range.
  if (Host* dropped = std::exchange(current, fresh)) {
    host::retire_low_block(dropped->os.base);
    delete dropped;
  }
  host::set_host_block(block->address, block->size);
  // The disc answers must never reach the dropped host's device.
  disc::dvd::set_device(&fresh->device);
  host::not_built("disc warm-up");
  return fresh;
}

Host& Host::get() {
  if (current == nullptr) quorl::panic("quorl_engine::Host::boot has not run");
  return *current;
}

bool Host::booted() { return current != nullptr; }

}  // namespace quorl_engine::host
