#include "quorl/src/frameprof.hpp"

#include <atomic>

namespace quorl::frameprof {

void final_flush() {
  static std::atomic<bool> flushed{false};
  if (flushed.exchange(true)) return;
  // No profiler runs yet, so there is nothing to report.
}

}  // namespace quorl::frameprof
