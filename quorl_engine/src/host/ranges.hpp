#pragma once
// The memory ranges snapshots cover, as the engine host lists them: the game
// arena, the host block, then the game statics' sections.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "quorl_engine/src/snapshot/snapshot.hpp"

namespace quorl_engine::host {

// Records the host block (the engine host does this at boot).
void set_host_block(std::uintptr_t start, std::size_t length);
bool booted();

// Stops the program with "quorl_engine::Host::boot has not run" when no host
// block is recorded. QUORL_SNAP_DBG logs each range.
std::vector<snapshot::MemRange> snapshot_ranges();

}  // namespace quorl_engine::host
