#include "quorl_engine/src/host/ranges.hpp"

#include <fmt/format.h>

#include <cstdio>

#include "quorl_core/src/gstatic.hpp"
#include "quorl_core/src/panic.hpp"
#include "quorl_engine/src/arena/arena.hpp"
#include "quorl_engine/src/host/host.hpp"
#include "quorl_engine/src/host/switches.hpp"

namespace quorl_engine::host {

std::vector<snapshot::MemRange> snapshot_ranges() {
  std::optional<HostBlock> block = host_block();
  if (!block) quorl::panic("quorl_engine::Host::boot has not run");
  using snapshot::RangeRole;
  std::vector<snapshot::MemRange> ranges;
  ranges.push_back({arena::base(), snapshot::arena_length(), RangeRole::arena});
  ranges.push_back({block->start, block->length, RangeRole::host_block});
  // Only the game statics' own sections: the rest of the image's writable
  // data belongs to the allocator, the C++ library and the engine itself.
  for (quorl::gstatic::Section s : {quorl::gstatic::data_section(), quorl::gstatic::bss_section()}) {
    if (s.size() != 0) ranges.push_back({s.start, s.size(), RangeRole::statics});
  }
  if (snap_dbg()) {
    for (const snapshot::MemRange& r : ranges) fmt::print(stderr, "snap range {:#x} {:#x}\n", r.start, r.length);
  }
  return ranges;
}

}  // namespace quorl_engine::host
