#include "quorl_link/src/link_groups.hpp"

namespace quorl_link {

// The generated link lists replace these empty groups as the game units and
// their exports land.
const LinkGroups& game_link_groups() {
  static constexpr LinkGroups groups{};
  return groups;
}

}  // namespace quorl_link
