#pragma once
// The memory ranges snapshots cover, as the engine host hands them to the
// snapshotter: the game arena, the host block, then the game statics'
// sections, each with its role.
#include <vector>

#include "quorl_engine/src/snapshot/snapshot.hpp"

namespace quorl_engine::host {

// Stops the program with "quorl_engine::Host::boot has not run" when no host
// block is recorded. QUORL_SNAP_DBG logs each range.
std::vector<snapshot::MemRange> snapshot_ranges();

}  // namespace quorl_engine::host
