#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "quorl_fighter/src/imports.hpp"
#include "quorl_fighter/src/tu/fighter_proc.hpp"
#include "quorl_fighter/src/tu/player.hpp"
#include "quorl_types/gen/records_fighter_image.hpp"

namespace {

using quorl_types::gen::Fighter;
using namespace fighter_proc;

std::vector<std::string> calls;
Fighter fighters[2];
GObj gobjs[2];

int index_of(GObj* g) { return static_cast<int>(g - gobjs); }

class FighterProcTest : public ::testing::Test {
 protected:
  void SetUp() override {
    calls.clear();
    std::memset(static_cast<void*>(fighters), 0, sizeof fighters);
    for (int i = 0; i < 2; ++i) {
      gobjs[i] = {};
      gobjs[i].user_data = &fighters[i];
      fighters[i].gobj = reinterpret_cast<quorl_types::gen::TKV_GObj*>(&gobjs[i]);
    }
    std::memset(static_cast<void*>(player::player_slots), 0, sizeof player::player_slots);
    player::Player_InitOrResetPlayer(0);
  }
  void TearDown() override {
    fighter_proc::ScriptGame_FighterBenchTick.fn = nullptr;
    fighter_proc::ScriptGame_VirtualPadApply.fn = nullptr;
    fighter_proc::ScriptGame_VirtualPadObserve.fn = nullptr;
    fighter_proc::ftCo_800B3900.fn = nullptr;
    fighter_proc::plBonus_UpdateFrame.fn = nullptr;
    quorl_fighter::imports::Fighter_EventObserver.fn = nullptr;
    quorl_fighter::imports::Qjw_RunReplaced.fn = nullptr;
    fighter_proc::Fighter_procAnim_Body.fn = nullptr;
  }
};

TEST_F(FighterProcTest, AccessoryInHitlagRunsOnlyTheThirdCallback) {
  fighters[0].accessory1_cb = reinterpret_cast<void*>(+[](GObj*) { calls.emplace_back("acc1"); });
  fighters[0].accessory2_cb = reinterpret_cast<void*>(+[](GObj*) { calls.emplace_back("acc2"); });
  fighters[0].bf_2218[1] = 0x04;
  Fighter_procAccessory(&gobjs[0]);
  EXPECT_TRUE(calls.empty());
  fighters[0].accessory3_cb = reinterpret_cast<void*>(+[](GObj*) { calls.emplace_back("acc3"); });
  Fighter_procAccessory(&gobjs[0]);
  EXPECT_EQ(calls, std::vector<std::string>{"acc3"});
  fighters[0].bf_221c[3] = 0x10;  // asleep
  Fighter_procAccessory(&gobjs[0]);
  EXPECT_EQ(calls.size(), 1u);
}

TEST_F(FighterProcTest, LinkedFightersGetOneHitlagBeginEach) {
  for (int i = 0; i < 2; ++i) {
    fighters[i].pre_hitlag_cb =
        reinterpret_cast<void*>(+[](GObj* g) { calls.push_back("pre " + std::to_string(index_of(g))); });
    fighters[i].x1A5C = reinterpret_cast<quorl_types::gen::TKV_GObj*>(&gobjs[1 - i]);
  }
  quorl_fighter::imports::Fighter_EventObserver.fn = [](std::int32_t e, std::int32_t s, std::int32_t a, std::int32_t b,
                                                        std::int32_t) {
    calls.push_back(fmt::format("event {} {} {} {}", e, s, a, b));
  };
  fighters[1].player_idx = 1;
  fighters[1].bf_221c[3] = 0x08;
  Fighter_UnkRecursiveFunc_8006D044(&gobjs[0]);
  EXPECT_EQ(calls, (std::vector<std::string>{"pre 0", "event 3 0 1 0", "pre 1", "event 3 1 1 1"}));
  EXPECT_EQ(fighters[0].bf_2218[1], 0x04);
  EXPECT_EQ(fighters[1].bf_2218[1], 0x05);  // in hitlag, reached as a partner

  // The partner ends its hitlag only through its own end routine.
  calls.clear();
  fighters[1].dmg.x1954 = 2.0f;
  Fighter_8006CFE0(&gobjs[1]);
  EXPECT_TRUE(calls.empty());
  EXPECT_EQ(fighters[1].bf_2218[1], 0x04);
  Fighter_8006CFE0(&gobjs[1]);  // not a partner any more: nothing
  EXPECT_EQ(fighters[1].bf_2218[1], 0x04);
}

TEST_F(FighterProcTest, ComputerStepAndVirtualPad) {
  fighter_proc::ScriptGame_FighterBenchTick.fn = [](Fighter*) { calls.emplace_back("bench"); };
  fighter_proc::ScriptGame_VirtualPadObserve.fn = [](Fighter*) { calls.emplace_back("observe"); };
  fighter_proc::ScriptGame_VirtualPadApply.fn = [](Fighter*) -> std::int32_t { return 0; };
  fighter_proc::ftCo_800B3900.fn = [](GObj*) { calls.emplace_back("cpu"); };
  player::Player_SetSlottype(0, PKIND_CPU);
  Fighter_procCpu(&gobjs[0]);
  fighters[0].cpu.kind = 5;
  Fighter_procCpu(&gobjs[0]);
  player::Player_SetSlottype(0, PKIND_HUMAN);
  fighters[0].cpu.kind = 0;
  Fighter_procCpu(&gobjs[0]);
  EXPECT_EQ(calls, (std::vector<std::string>{"bench", "cpu", "observe", "bench", "observe", "bench", "observe"}));
  calls.clear();
  fighter_proc::ScriptGame_VirtualPadApply.fn = [](Fighter*) -> std::int32_t { return 1; };
  Fighter_procCpu(&gobjs[0]);
  EXPECT_EQ(calls, std::vector<std::string>{"bench"});
}

TEST_F(FighterProcTest, PlayerReportSkipsTheFacingOfTheSecondEntity) {
  fighter_proc::plBonus_UpdateFrame.fn = [](std::uint32_t slot, std::int32_t entity, const Vec3* pos, const Vec3*) {
    calls.push_back(fmt::format("frame {} {} {}", slot, entity, pos->x));
  };
  fighters[1].bf_221c[3] = 0x08;
  fighters[1].facing_dir = -1.0f;
  fighters[1].cur_pos = {5.0f, 1.0f, 0.0f};
  player::Player_SetFacingDirection(0, 1.0f);
  Fighter_procPlayer(&gobjs[1]);
  EXPECT_EQ(player::Player_GetFacingDirection(0), 1.0f);
  EXPECT_EQ(player::player_slots[0].player_poses[1].x, 5.0f);
  fighters[0].facing_dir = -1.0f;
  Fighter_procPlayer(&gobjs[0]);
  EXPECT_EQ(player::Player_GetFacingDirection(0), -1.0f);
  EXPECT_EQ(calls, (std::vector<std::string>{"frame 0 1 5", "frame 0 0 0"}));
}

TEST_F(FighterProcTest, ModGateReplacesTheBody) {
  fighter_proc::Fighter_procAnim_Body.fn = [](GObj*) { calls.emplace_back("anim"); };
  Fighter_procAnim(&gobjs[0]);
  quorl_fighter::imports::Qjw_RunReplaced.fn = [](std::uint32_t address, GObj*) { return address == 0x8006A360; };
  Fighter_procAnim(&gobjs[0]);
  EXPECT_EQ(calls, std::vector<std::string>{"anim"});
}

}  // namespace
