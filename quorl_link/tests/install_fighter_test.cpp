// The fighter library's imports and the mode layer's calls into the player
// slots as quorl_link fills them.
#include "quorl_link/src/install_fighter.hpp"

#include <gtest/gtest.h>

#include "quorl_fighter/src/imports.hpp"
#include "quorl_fighter/src/tu/player.hpp"
#include "quorl_modes/src/tu/gmscene.hpp"
#include "quorl_runtime/src/tu/lbheap.hpp"
#include "quorl_world/src/tu/ground.hpp"

namespace {

TEST(InstallFighter, FillsTheSlotsWithTheirBodies) {
  quorl_link::install_fighter();
  EXPECT_EQ(quorl_fighter::imports::stage_grkind.fn, &::Ground_GetKind);
  EXPECT_EQ(quorl_fighter::imports::heap_largest_free_gap.fn, &::lbHeap_LargestFree);
  EXPECT_EQ(gmscene::Player_ForgetEntities.fn, &player::Player_ForgetEntities);
}

TEST(InstallFighter, TheSceneExitForgetsEverySlotsFighters) {
  quorl_link::install_fighter();
  GObj a{};
  GObj b{};
  player::player_slots[0].player_entity[0] = &a;
  player::player_slots[5].player_entity[1] = &b;
  gmscene::Player_ForgetEntities();
  EXPECT_EQ(player::player_slots[0].player_entity[0], nullptr);
  EXPECT_EQ(player::player_slots[5].player_entity[1], nullptr);
}

}  // namespace
