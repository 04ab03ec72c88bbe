#pragma once
// The hang-dump watchdog (QUORL_HANG_DUMP). Not built yet: no thread starts.

namespace quorl::hang {

// Called once by the program entry on the main thread.
void start_hang_dump();

}  // namespace quorl::hang
