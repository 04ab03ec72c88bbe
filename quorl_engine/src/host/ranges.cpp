#include "quorl_engine/src/host/ranges.hpp"

#include <fmt/format.h>

#include <atomic>
#include <cstdio>

#include "quorl_core/src/env.hpp"
#include "quorl_core/src/gstatic.hpp"
#include "quorl_core/src/panic.hpp"
#include "quorl_engine/src/arena/arena.hpp"

namespace quorl_engine::host {
namespace {

// The host block as the engine host recorded it at boot.
struct HostBlockRecord {
  std::atomic<std::uintptr_t> start;
  std::atomic<std::size_t> length;
  std::atomic<bool> recorded;
};
constinit HostBlockRecord host_block{};

}  // namespace

void set_host_block(std::uintptr_t start, std::size_t length) {
  host_block.start.store(start, std::memory_order_relaxed);
  host_block.length.store(length, std::memory_order_relaxed);
  host_block.recorded.store(true, std::memory_order_release);
}

bool booted() { return host_block.recorded.load(std::memory_order_acquire); }

std::vector<snapshot::MemRange> snapshot_ranges() {
  if (!booted()) quorl::panic("quorl_engine::Host::boot has not run");
  std::vector<snapshot::MemRange> ranges;
  ranges.push_back({arena::base(), snapshot::arena_length()});
  ranges.push_back({host_block.start.load(std::memory_order_relaxed), host_block.length.load(std::memory_order_relaxed)});
  // Only the game statics' own sections: the rest of the image's writable
  // data belongs to the allocator, the C++ library and the engine itself.
  for (quorl::gstatic::Section s : {quorl::gstatic::data_section(), quorl::gstatic::bss_section()}) {
    if (s.size() != 0) ranges.push_back({s.start, s.size()});
  }
  if (quorl::env::present("QUORL_SNAP_DBG")) {
    for (const snapshot::MemRange& r : ranges) fmt::print(stderr, "snap range {:#x} {:#x}\n", r.start, r.length);
  }
  return ranges;
}

}  // namespace quorl_engine::host
