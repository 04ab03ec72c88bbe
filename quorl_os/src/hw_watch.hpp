#pragma once
// Hardware write watches on the calling thread: each of four slots watches
// the 8 bytes at one address through one of the processor's debug registers
// (a perf breakpoint event of the thread that signals it). A write that hits
// a watch stops the writing thread with SIGTRAP right after the write; the
// installed handler runs then, in signal context. Where the system refuses
// breakpoints, a watch is simply not set.
#include <cstdint>

namespace quorl_os::hw_watch {

inline constexpr unsigned slots = 4;

// What the handler learns of one hit.
struct Hit {
  std::uintptr_t address = 0;  // the watched address that was written
  std::uintptr_t ip = 0;       // the instruction after the write
  std::uintptr_t fp = 0;       // the writer's frame pointer
};

// Runs in signal context: no allocation, no locks.
using HitHandler = void (*)(const Hit& hit);

// Installs `handler` for hits (SIGTRAP; traps that are no watch's hit go to
// the handler before it, or end the process as SIGTRAP would). Once per
// process; false when the system refuses.
bool install(HitHandler handler);

// Watches writes to the 8 bytes at `address` in `slot` of the calling
// thread, replacing the slot's earlier watch. False when the system refuses
// (the processor watches only 8-aligned addresses of 8 bytes).
bool watch_writes(unsigned slot, std::uintptr_t address);
// Ends the calling thread's watch in `slot`.
void clear(unsigned slot);

}  // namespace quorl_os::hw_watch
