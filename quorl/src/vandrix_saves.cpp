#include "quorl/src/vandrix_saves.hpp"

#include <atomic>

namespace quorl::vandrix_saves {

std::optional<SaveSyncSummary> sync_at_start() { return std::nullopt; }

void push_at_exit() {
  static std::atomic<bool> pushed{false};
  if (pushed.exchange(true)) return;
  // Nothing to push until the launcher's save protocol is built.
}

}  // namespace quorl::vandrix_saves
