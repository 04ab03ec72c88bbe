#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "quorl_fighter/src/tables_motion.hpp"
#include "quorl_fighter/src/tu/fighter.hpp"
#include "quorl_fighter/src/tu/ftCo_Wait.hpp"
#include "quorl_types/gen/records_fighter.hpp"
#include "quorl_types/gen/records_fighter_image.hpp"

namespace {

using quorl_types::gen::Fighter;

std::vector<std::string> calls;
std::vector<std::string> acting;

template <auto& S>
void check() {
  S.fn = [](GObj*) {
    calls.emplace_back(S.name);
    for (const std::string& a : acting) {
      if (a == S.name) return true;
    }
    return false;
  };
}

// clang-format off
#define WAIT_CHECKS(X) \
  X(ftCo_SpecialS_CheckInput) \
  X(ftCo_Attack100_CheckInput) \
  X(ftCo_800D6824) \
  X(ftCo_800D68C0) \
  X(ftCo_Catch_CheckInput) \
  X(ftCo_AttackS4_CheckInput) \
  X(ftCo_AttackHi4_CheckInput) \
  X(ftCo_AttackLw4_CheckInput) \
  X(ftCo_AttackS3_CheckInput) \
  X(ftCo_AttackHi3_CheckInput) \
  X(ftCo_AttackLw3_CheckInput) \
  X(ftCo_Attack1_CheckInput) \
  X(ftCo_Escape_CheckSpotDodgeInput) \
  X(ftCo_80091A4C) \
  X(ftQb_AppealS_CheckInput) \
  X(ftCo_Appeal_CheckInput) \
  X(ftCo_Jump_CheckInput) \
  X(ftCo_Dash_CheckInput) \
  X(ftCo_Squat_CheckInput) \
  X(ftCo_Turn_CheckInput) \
  X(ftCo_Walk_CheckInput)
// clang-format on

class WaitStateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    calls.clear();
    acting.clear();
#define INSTALL(name) check<ftCo_Wait::name>();
    WAIT_CHECKS(INSTALL)
#undef INSTALL
  }
  void TearDown() override {
#define CLEAR(name) ftCo_Wait::name.fn = nullptr;
    WAIT_CHECKS(CLEAR)
#undef CLEAR
  }
};

TEST_F(WaitStateTest, ChecksRunInOrderUntilOneActs) {
  GObj g{};
  ftCo_Wait_IASA(&g);
  ASSERT_EQ(calls.size(), 21u);
  EXPECT_EQ(calls.front(), "ftCo_SpecialS_CheckInput");
  EXPECT_EQ(calls[15], "ftCo_Appeal_CheckInput");
  EXPECT_EQ(calls.back(), "ftCo_Walk_CheckInput");

  // A special input wins over an attack; a taunt over a jump; a jump over a
  // squat.
  for (auto [first, second] : {std::pair{"ftCo_SpecialS_CheckInput", "ftCo_Attack1_CheckInput"},
                               std::pair{"ftCo_Appeal_CheckInput", "ftCo_Jump_CheckInput"},
                               std::pair{"ftCo_Jump_CheckInput", "ftCo_Squat_CheckInput"}}) {
    calls.clear();
    acting = {first, second};
    ftCo_Wait_IASA(&g);
    EXPECT_EQ(calls.back(), first);
  }
}

TEST_F(WaitStateTest, StaminaDeadGoesToTheLyingState) {
  static Fighter fp;
  static quorl_types::gen::ftData data;
  static quorl_types::gen::WaitStruct waits[1];
  std::memset(static_cast<void*>(&fp), 0, sizeof fp);
  data.x24 = waits;
  fp.ft_data = &data;
  GObj g{};
  g.user_data = &fp;
  ftCo_Wait::ftCo_DownSpot_Enter.fn = [](GObj*) { calls.emplace_back("down"); };
  ftCo_Wait::ftWaitAnim_NextWaitAnim.fn = [](GObj*, quorl_types::gen::WaitStruct* w) {
    calls.emplace_back(w == waits ? "next wait" : "wrong table");
  };
  ftCo_Wait_Anim(&g);
  fp.bf_221c[8] = 0x20;
  ftCo_Wait_Anim(&g);
  EXPECT_EQ(calls, (std::vector<std::string>{"next wait", "down"}));
  ftCo_Wait::ftCo_DownSpot_Enter.fn = nullptr;
  ftCo_Wait::ftWaitAnim_NextWaitAnim.fn = nullptr;
}

TEST_F(WaitStateTest, PhysicsAndCollisionSteps) {
  GObj g{};
  ftCo_Wait::ft_80084F3C.fn = [](GObj*) { calls.emplace_back("friction"); };
  ftCo_Wait::ftColl_8007AEE0.fn = [](GObj*) { calls.emplace_back("shield bit"); };
  ftCo_Wait::ft_80084280.fn = [](GObj*) { calls.emplace_back("ground"); };
  ftCo_Wait_Phys(&g);
  ftCo_Wait_Coll(&g);
  EXPECT_EQ(calls, (std::vector<std::string>{"friction", "shield bit", "ground"}));
  ftCo_Wait::ft_80084F3C.fn = nullptr;
  ftCo_Wait::ftColl_8007AEE0.fn = nullptr;
  ftCo_Wait::ft_80084280.fn = nullptr;
}

TEST_F(WaitStateTest, TheCommonRowHoldsTheWaitCallbacks) {
  const quorl_fighter::MotionTableInfo* common = nullptr;
  for (const quorl_fighter::MotionTableInfo& t : quorl_fighter::motion_tables()) {
    if (std::string(t.name) == "ftData_MotionStateList") common = &t;
  }
  ASSERT_NE(common, nullptr);
  const quorl_fighter::MotionCallbacks& row = common->callbacks[14];
  // The guarded entries run the bodies.
  calls.clear();
  acting = {"ftCo_SpecialS_CheckInput"};
  GObj g{};
  row.input(&g);
  EXPECT_EQ(calls, std::vector<std::string>{"ftCo_SpecialS_CheckInput"});
}

// Player numbers and jump counts.
TEST(FighterPlayerNumber, SlotsEntitiesAndJumpOverrides) {
  static Fighter a, b, c;
  for (Fighter* f : {&a, &b, &c}) std::memset(static_cast<void*>(f), 0, sizeof(Fighter));
  a.co_attrs.max_jumps = 2;
  b.co_attrs.max_jumps = 2;
  c.co_attrs.max_jumps = 3;
  GObj ga{}, gb{}, gc{};
  ga.user_data = &a;
  gb.user_data = &b;
  gc.user_data = &c;
  ga.next = &gb;
  GObj* heads[9] = {};
  heads[8] = &ga;
  GObj** saved = TKV_GObjLib.plink_head;
  TKV_GObjLib.plink_head = heads;
  std::memset(static_cast<void*>(player::player_slots), 0, sizeof player::player_slots);
  for (std::uint32_t s = 0; s < 6; ++s) player::Player_InitOrResetPlayer(s);
  player::player_slots[2].player_entity[0] = &ga;
  player::player_slots[2].player_entity[1] = &gb;
  player::player_slots[3].player_entity[0] = &gc;  // not in the fighter list
  EXPECT_EQ(fighter::Fighter_PlayerNumber(&a), 3);
  EXPECT_EQ(fighter::Fighter_PlayerNumber(&b), 9);
  EXPECT_EQ(fighter::Fighter_PlayerNumber(&c), 0);
  EXPECT_EQ(fighter::Fighter_PlayerNumber(nullptr), 0);

  std::memset(fighter::ft_JumpOverrides, 0, sizeof fighter::ft_JumpOverrides);
  EXPECT_EQ(fighter::Fighter_MaxJumps(&a), 2);
  fighter::ft_JumpOverrides[2] = {1, 0, 0};
  fighter::ft_JumpOverrides[8] = {1, -1, 0};
  EXPECT_EQ(fighter::Fighter_MaxJumps(&a), 1);
  EXPECT_EQ(fighter::Fighter_MaxJumps(&b), 2);  // a negative value is ignored
  fighter::ft_JumpOverrides[8] = {1, 4, 0};
  EXPECT_EQ(fighter::Fighter_MaxJumps(&b), 5);
  EXPECT_EQ(fighter::Fighter_MaxJumps(&c), 3);
  EXPECT_EQ(fighter::Fighter_MaxJumps(nullptr), 0);
  std::memset(fighter::ft_JumpOverrides, 0, sizeof fighter::ft_JumpOverrides);
  TKV_GObjLib.plink_head = saved;
}

}  // namespace
