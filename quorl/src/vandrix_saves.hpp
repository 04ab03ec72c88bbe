#pragma once
// Cloud saves through the vandrix launcher. Not built yet: no sync runs and
// nothing is pushed.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quorl::vandrix_saves {

struct SaveSyncSummary {
  bool cloud = false;
  std::vector<std::string> downloaded;
  std::vector<std::string> uploaded;
  std::uint32_t unchanged = 0;
};

// Synchronises the local saves with the launcher's cloud saves when the
// launcher asks for it; absent when no sync ran.
std::optional<SaveSyncSummary> sync_at_start();

// Pushes changed local saves back to the launcher; only the first call of the
// process does anything.
void push_at_exit();

}  // namespace quorl::vandrix_saves
