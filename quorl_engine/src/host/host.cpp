#include "quorl_engine/src/host/host.hpp"

#include <atomic>
#include <utility>

#include "quorl_core/src/link/missing.hpp"
#include "quorl_core/src/panic.hpp"
#include "quorl_engine/src/host/block.hpp"

namespace quorl_engine::host {
namespace {

inline constexpr std::size_t aux_ram_bytes = 33554432;  // 32 MiB

// The last host lives until the process ends; a later boot drops the one
// before it.
constinit Host* current = nullptr;

struct BlockRecord {
  std::atomic<std::uintptr_t> start;
  std::atomic<std::uint64_t> length;
  std::atomic<bool> recorded;
};
constinit BlockRecord block_record{};

}  // namespace

void set_host_block(std::uintptr_t start, std::uint64_t length) {
  block_record.start.store(start, std::memory_order_relaxed);
  block_record.length.store(length, std::memory_order_relaxed);
  block_record.recorded.store(true, std::memory_order_release);
}

std::optional<HostBlock> host_block() {
  if (!block_record.recorded.load(std::memory_order_acquire)) return std::nullopt;
  return HostBlock{block_record.start.load(std::memory_order_relaxed),
                   block_record.length.load(std::memory_order_relaxed)};
}

bool booted() { return current != nullptr; }

Host::Host(disc::tcm::Disc d) : disc(std::move(d)), device(disc) {}

quorl::Result<Host*> Host::boot(disc::tcm::Disc disc, std::uint64_t size) {
  auto block = reserve_low_block(size);
  if (!block) return std::move(block).take_error();
  quorl::link::note_not_built("asset service");
  auto* fresh = new Host(std::move(disc));
  // Zero-filled, so every page is committed up front.
  fresh->device.aram.resize(aux_ram_bytes);
  fresh->os.arena_lo = block->address;
  fresh->os.arena_hi = block->address + block->size;
  // The old block stays reserved, so later placements skip its addresses;
  // its write watch ends, or every boot would use up a watched range.
  if (Host* dropped = std::exchange(current, fresh)) {
    retire_low_block(dropped->block_start());
    delete dropped;
  }
  set_host_block(block->address, block->size);
  // The disc answers must never reach the dropped host's device.
  disc::dvd::set_device(&fresh->device);
  quorl::link::note_not_built("disc warm-up");
  return fresh;
}

Host& Host::get() {
  if (current == nullptr) quorl::panic("quorl_engine::Host::boot has not run");
  return *current;
}

std::uintptr_t Host::block_start() const { return block_record.start.load(std::memory_order_relaxed); }

std::uint64_t Host::block_size() const { return block_record.length.load(std::memory_order_relaxed); }

}  // namespace quorl_engine::host
