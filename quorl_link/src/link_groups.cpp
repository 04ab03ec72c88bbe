#include "quorl_link/src/link_groups.hpp"

#include <unordered_set>

namespace quorl_link {

void run_link_groups(const LinkGroups& groups) {
  for (std::size_t g = groups.size(); g-- > 0;) apply(groups[g]);
}

void apply(std::span<const LinkRow> rows) {
  for (const LinkRow& row : rows) row.write();
}

std::vector<const void*> slots_linked_twice(const LinkGroups& groups) {
  std::unordered_set<const void*> seen;
  std::vector<const void*> twice;
  for (std::size_t g = groups.size(); g-- > 0;) {
    for (const LinkRow& row : groups[g]) {
      if (!seen.insert(row.slot).second) twice.push_back(row.slot);
    }
  }
  return twice;
}

void install_link_groups(void (*install_manual_links)()) {
  run_link_groups(game_link_groups());
  if (install_manual_links != nullptr) install_manual_links();
}

}  // namespace quorl_link
