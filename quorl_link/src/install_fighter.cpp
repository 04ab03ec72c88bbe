#include "quorl_link/src/install_fighter.hpp"

#include <cstdint>

#include "quorl_fighter/src/imports.hpp"
#include "quorl_fighter/src/tu/player.hpp"
#include "quorl_modes/src/tu/gmscene.hpp"
#include "quorl_runtime/src/tu/lbheap.hpp"
#include "quorl_world/src/tu/ground.hpp"

namespace quorl_link {

void install_fighter() {
  namespace imports = quorl_fighter::imports;
  imports::stage_grkind.fn = &::Ground_GetKind;
  imports::heap_largest_free_gap.fn = &::lbHeap_LargestFree;
  gmscene::Player_ForgetEntities.fn = &player::Player_ForgetEntities;
}

}  // namespace quorl_link
