#pragma once
// The frame profiler as the program's exit sees it. The profiler is not built
// yet: there is never a last report to write.

namespace quorl::frameprof {

// Writes the frame profiler's last report; only the first call does anything.
void final_flush();

}  // namespace quorl::frameprof
