#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "quorl_core/src/link/switches.hpp"
#include "quorl_core/src/panic.hpp"
#include "quorl_fighter/src/imports.hpp"
#include "quorl_fighter/src/tu/ftplayer.hpp"
#include "quorl_fighter/src/tu/player.hpp"
#include "quorl_types/gen/records_fighter_image.hpp"

namespace {

using namespace player;
using quorl_types::gen::Fighter;

// The decision types of the 215 statistics: the point-count kinds.
bool is_point(std::int32_t kind) {
  static const std::pair<int, int> ranges[] = {{2, 2},     {6, 7},     {10, 11},   {19, 19},   {26, 26},   {41, 42},
                                               {45, 45},   {59, 59},   {61, 65},   {67, 70},   {72, 77},   {84, 84},
                                               {86, 86},   {88, 88},   {91, 92},   {95, 95},   {109, 133}, {135, 136},
                                               {151, 157}, {172, 173}, {176, 178}, {182, 187}, {191, 203}, {206, 214}};
  for (auto [lo, hi] : ranges) {
    if (kind >= lo && kind <= hi) return true;
  }
  return false;
}

std::int32_t decision_type(std::int32_t kind) { return is_point(kind) ? 1 : 0; }

std::uint32_t frame_now;
std::uint32_t frame_count() { return frame_now; }

std::vector<std::string> notices;
void self_notice(std::int32_t slot) { notices.push_back("self " + std::to_string(slot)); }
void team_notice(std::int32_t victim, std::int32_t scorer) {
  notices.push_back("team " + std::to_string(victim) + " " + std::to_string(scorer));
}
void ko_notice(std::int32_t victim) { notices.push_back("ko " + std::to_string(victim)); }
void refresh_notice(std::int32_t slot) { notices.push_back("refresh " + std::to_string(slot)); }
bool team_play;
bool teams() { return team_play; }

std::string panic_text(auto&& fn) {
  try {
    fn();
  } catch (const quorl::Panic& p) {
    return p.message();
  }
  return "no stop";
}

class PlayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::memset(static_cast<void*>(player_slots), 0, sizeof player_slots);
    saved_rows_ = {};
    std::memcpy(saved_rows_.data(), ckind_table, sizeof ckind_table);
    quorl_fighter::imports::gmDecisionGetType.fn = &decision_type;
    quorl_fighter::imports::gm_GetFrameCount.fn = &frame_count;
    player::ifStatus_802F6D10.fn = &self_notice;
    player::ifStatus_802F69C0.fn = &team_notice;
    player::ifStatus_802F6AF8.fn = &ko_notice;
    player::ifStatus_RefreshSelfDestructs.fn = &refresh_notice;
    player::gm_8016B168.fn = &teams;
    ftplayer::ifStatus_802F6D10.fn = &self_notice;
    ftplayer::ifStatus_802F69C0.fn = &team_notice;
    ftplayer::ifStatus_802F6AF8.fn = &ko_notice;
    ftplayer::gm_8016B168.fn = &teams;
    notices.clear();
    team_play = false;
    frame_now = 0;
    Player_InitAllPlayers();
  }
  void TearDown() override {
    std::memcpy(ckind_table, saved_rows_.data(), sizeof ckind_table);
    quorl_fighter::imports::gmDecisionGetType.fn = nullptr;
    quorl_fighter::imports::gm_GetFrameCount.fn = nullptr;
  }
  std::array<pl_CharacterKindRow, PL_CKIND_ROWS> saved_rows_;
};

TEST_F(PlayerTest, ResetValues) {
  player_slots[3].unk0E = 77;
  player_slots[3].facing_direction = -1.0f;
  player_slots[3].unk8F = 5;
  player_slots[3].unkAF = 9;
  player_slots[3].unk4F = 3;
  player_slots[3].staminas[3] = 44;
  player_slots[3].flagsAE = 0xFF;
  player_slots[3].transformed[0] = 1;
  player_slots[3].transformed[1] = 0;
  player_slots[3].costume_id = 4;
  player_slots[3].nametag_slot_id = 120;
  Player_InitOrResetPlayer(3);
  const StaticPlayer& p = player_slots[3];
  EXPECT_EQ(p.transformed[0], 0);
  EXPECT_EQ(p.transformed[1], 1);
  EXPECT_EQ(p.ckind, 8);
  EXPECT_EQ(p.pkind, PKIND_NONE);
  EXPECT_EQ(p.cpu_type, 4);
  EXPECT_EQ(p.unk4C, 0);
  EXPECT_EQ(p.unk4D, 4);
  EXPECT_EQ(p.unk4E, -1);
  EXPECT_EQ(p.unk50, 1.0f);
  EXPECT_EQ(p.attack_ratio, 1.0f);
  EXPECT_EQ(p.defense_ratio, 1.0f);
  EXPECT_EQ(p.model_scale, 1.0f);
  EXPECT_EQ(p.match_frame_count, 0xFFFFFFFFu);
  EXPECT_EQ(p.player_entity[0], nullptr);
  EXPECT_EQ(p.player_entity[1], nullptr);
  EXPECT_EQ(p.costume_id, 0);
  EXPECT_EQ(p.nametag_slot_id, 0);
  // Untouched by the reset.
  EXPECT_EQ(p.unk0E, 77);
  EXPECT_EQ(p.facing_direction, -1.0f);
  EXPECT_EQ(p.unk8F, 5);
  EXPECT_EQ(p.unkAF, 9);
  EXPECT_EQ(p.unk4F, 3);
  EXPECT_EQ(p.staminas[3], 44);
  EXPECT_EQ(p.flagsAE, 0x3F);  // only b0 and b1 cleared
}

TEST_F(PlayerTest, ResetClearsThePosesThroughTheOldOrder) {
  player_slots[1].transformed[0] = 1;
  player_slots[1].transformed[1] = 3;  // a stray order: its pose is one of the entities'
  player_slots[1].player_poses[3] = {1.0f, 2.0f, 3.0f};
  player_slots[1].player_poses[1] = {4.0f, 5.0f, 6.0f};
  Player_InitOrResetPlayer(1);
  EXPECT_EQ(player_slots[1].player_poses[1].x, 0.0f);
  EXPECT_EQ(player_slots[1].player_poses[3].x, 0.0f);
}

TEST_F(PlayerTest, InitAllPlayersStartsTheInstanceCounters) {
  ftLib_AttackInstance = 500;
  ftLib_SecondInstance = 600;
  Player_InitAllPlayers();
  EXPECT_EQ(ftLib_AttackInstance, 1);
  EXPECT_EQ(ftLib_SecondInstance, 1);
  for (std::uint32_t s = 0; s < 6; ++s) {
    EXPECT_EQ(Player_GetPlayerSlotType(s), PKIND_NONE);
    EXPECT_EQ(Player_GetEntity(s), nullptr);
  }
}

TEST_F(PlayerTest, BadSlotStops) {
  EXPECT_EQ(panic_text([] { Player_GetPtrForSlot(6); }), "src/quorl/pl/player.c:102: cant get player struct! 6");
  EXPECT_EQ(Player_GetPtrForSlot(5), &player_slots[5]);
  EXPECT_EQ(panic_text([] { Player_SetStocks(9, 1); }), "src/quorl/pl/player.c:102: cant get player struct! 9");
  EXPECT_EQ(panic_text([] { ftplayer::Player_GetEntity(6); }), "cant get player struct! 6");
  EXPECT_EQ(panic_text([] { Player_GetKOsByPlayerIndex(0, 6); }),
            "index out of bounds: the len is 6 but the index is 6");
  EXPECT_EQ(panic_text([] { Player_SwapTransformedStates(0, 0, 2); }),
            "index out of bounds: the len is 2 but the index is 2");
}

TEST_F(PlayerTest, KindTable) {
  struct Case {
    std::int32_t ckind;
    std::int32_t e0, e1;
  };
  for (Case c : {Case{0, 2, -1}, Case{8, 0, -1}, Case{14, 10, 11}, Case{18, 19, 7}, Case{19, 7, 19}, Case{32, 10, -1},
                 Case{33, 0, 0}}) {
    Player_SetPlayerCharacter(0, c.ckind);
    EXPECT_EQ(Player_GetEntityFighterKind(0, 0), c.e0) << c.ckind;
    EXPECT_EQ(Player_GetEntityFighterKind(0, 1), c.e1) << c.ckind;
    EXPECT_EQ(Player_GetEntityFighterKind(0, 2), -1);
  }
  Player_SetPlayerCharacter(0, 128);
  EXPECT_EQ(panic_text([] { Player_GetEntityFighterKind(0, 0); }),
            "index out of bounds: the len is 128 but the index is 128");
}

TEST_F(PlayerTest, PartnerOfAPairIsAComputer) {
  Player_SetSlottype(0, PKIND_HUMAN);
  Player_SetPlayerCharacter(0, 14);
  EXPECT_EQ(Player_8003248C(0, 1), PKIND_CPU);
  EXPECT_EQ(Player_8003248C(0, 0), PKIND_HUMAN);
  Player_SetPlayerCharacter(0, 18);
  EXPECT_EQ(Player_8003248C(0, 1), PKIND_HUMAN);
  Player_SetPlayerCharacter(0, 14);
  Player_SetSlottype(0, PKIND_DEMO);
  EXPECT_EQ(Player_8003248C(0, 1), PKIND_DEMO);
}

TEST_F(PlayerTest, FallsOfTwoForms) {
  Player_SetPlayerCharacter(0, 18);
  Player_SetFallsByIndex(0, 0, 2);
  Player_SetFallsByIndex(0, 1, 3);
  EXPECT_EQ(Player_GetFalls(0), 5);
  Player_SetPlayerCharacter(0, 14);
  EXPECT_EQ(Player_GetFalls(0), 2);
  Player_SwapTransformedStates(0, 0, 1);
  EXPECT_EQ(Player_GetFalls(0), 3);
  Player_SetFalls(0, 7);
  EXPECT_EQ(Player_GetFallsByIndex(0, 0), 7);
  EXPECT_EQ(player_slots[0].falls[1], 7);  // entity 1 is the active one now
}

TEST_F(PlayerTest, StocksSelfDestructsAndFrameCount) {
  Player_SetStocks(2, 0);
  Player_LoseStock(2);
  EXPECT_EQ(Player_GetStocks(2), 0);
  Player_SetStocks(2, 2);
  Player_LoseStock(2);
  EXPECT_EQ(Player_GetStocks(2), 1);

  Player_SetSelfDestructs(2, 70000);
  EXPECT_EQ(Player_GetSelfDestructs(2), 0);
  Player_SetSelfDestructs(2, 65535);
  Player_IncSelfDestructs(2, 0);
  EXPECT_EQ(Player_GetSelfDestructs(2), 65535);
  EXPECT_TRUE(notices.empty());
  Player_SetSelfDestructs(2, 4);
  Player_IncSelfDestructs(2, 1);
  Player_IncSelfDestructs(2, 0);
  EXPECT_EQ(Player_GetSelfDestructs(2), 5);
  EXPECT_EQ(notices, std::vector<std::string>{"refresh 2"});

  frame_now = 300;
  Player_UpdateMatchFrameCount(2, 1);
  EXPECT_EQ(Player_GetMatchFrameCount(2), 0xFFFFFFFFu);
  Player_UpdateMatchFrameCount(2, 0);
  frame_now = 400;
  Player_UpdateMatchFrameCount(2, 0);
  EXPECT_EQ(Player_GetMatchFrameCount(2), 300u);
}

TEST_F(PlayerTest, KnockOutNotices) {
  Player_SetTeam(0, 1);
  Player_SetTeam(1, 1);
  Player_SetTeam(2, 2);
  Player_UpdateKOsBySlot(0, 0, 1);  // no team play: an ordinary notice
  team_play = true;
  Player_UpdateKOsBySlot(0, 0, 1);
  Player_UpdateKOsBySlot(0, 0, 2);
  Player_UpdateKOsBySlot(0, 0, 0);
  Player_UpdateKOsBySlot(0, 1, 2);
  EXPECT_EQ(notices, (std::vector<std::string>{"ko 1", "team 1 0", "ko 2", "self 0"}));
  EXPECT_EQ(Player_GetKOsByPlayerIndex(0, 1), 2u);
  EXPECT_EQ(Player_GetKOsByPlayerIndex(0, 0), 1u);
  player_slots[0].kos_by_player[2] = 0xFFFFFFFF;
  Player_UpdateKOsBySlot(0, 0, 2);
  EXPECT_EQ(Player_GetKOsByPlayerIndex(0, 2), 0xFFFFFFFFu);

  // The fighter code's copy; slots 3 to 5 are all of team 0.
  notices.clear();
  ftplayer::Player_CountKO(3, 0, 3);
  player_slots[3].kos_by_player[4] = 0xFFFFFFFF;
  ftplayer::Player_CountKO(3, 0, 4);
  team_play = false;
  ftplayer::Player_CountKO(3, 0, 5);
  ftplayer::Player_CountKO(3, 1, 5);
  EXPECT_EQ(player_slots[3].kos_by_player[3], 1u);
  EXPECT_EQ(player_slots[3].kos_by_player[4], 0xFFFFFFFFu);
  EXPECT_EQ(player_slots[3].kos_by_player[5], 1u);
  EXPECT_EQ(notices, (std::vector<std::string>{"self 3", "team 4 3", "ko 5"}));
}

TEST_F(PlayerTest, Unk45AndRumbleBit) {
  Player_SetUnk45(0, 9);
  Player_SetSlottype(0, PKIND_HUMAN);
  EXPECT_EQ(Player_GetUnk45(0), 9);
  Player_SetSlottype(0, PKIND_CPU);
  EXPECT_EQ(Player_GetUnk45(0), 4);

  Player_SetFlagsBit0(0, 3);
  EXPECT_EQ(player_slots[0].flags, 0x80);
  EXPECT_EQ(Player_800353BC(0), 0);  // only while the fighters are created
  player_slots[0].player_state = 2;
  EXPECT_EQ(Player_800353BC(0), 1);
  EXPECT_EQ(Player_8003544C(0, 1), 0);
  EXPECT_EQ(Player_8003544C(0, 0), 1);
}

TEST_F(PlayerTest, FlagBits) {
  struct Case {
    void (*set)(std::uint32_t, std::int32_t);
    std::uint8_t (*get)(std::uint32_t);
    std::uint8_t StaticPlayer::*byte;
    std::uint8_t mask;
  };
  const Case cases[] = {
      {Player_SetFlagsBit3, Player_GetFlagsBit3, &StaticPlayer::flags, 0x10},
      {Player_SetFlagsBit5, Player_GetFlagsBit5, &StaticPlayer::flags, 0x04},
      {Player_SetFlagsBit6, Player_GetFlagsBit6, &StaticPlayer::flags, 0x02},
      {Player_SetFlagsBit7, Player_GetFlagsBit7, &StaticPlayer::flags, 0x01},
      {Player_SetMoreFlagsBit1, Player_GetMoreFlagsBit1, &StaticPlayer::more_flags, 0x40},
      {Player_SetMoreFlagsBit2, Player_GetMoreFlagsBit2, &StaticPlayer::more_flags, 0x20},
      {Player_SetMoreFlagsBit3, Player_GetMoreFlagsBit3, &StaticPlayer::more_flags, 0x10},
      {Player_SetMoreFlagsBit4, Player_GetMoreFlagsBit4, &StaticPlayer::more_flags, 0x08},
      {Player_SetMoreFlagsBit5, Player_GetMoreFlagsBit5, &StaticPlayer::more_flags, 0x04},
      {Player_SetFlagsAEBit0, Player_GetFlagsAEBit0, &StaticPlayer::flagsAE, 0x80},
      {Player_SetFlagsAEBit1, Player_GetFlagsAEBit1, &StaticPlayer::flagsAE, 0x40},
  };
  for (const Case& c : cases) {
    player_slots[1].*c.byte = 0;
    c.set(1, 2);  // bit 0 of the argument only
    EXPECT_EQ(player_slots[1].*c.byte, 0) << int(c.mask);
    c.set(1, 1);
    EXPECT_EQ(player_slots[1].*c.byte, c.mask) << int(c.mask);
    EXPECT_EQ(c.get(1), 1);
    player_slots[1].*c.byte = static_cast<std::uint8_t>(0xFF);
    c.set(1, 0);
    EXPECT_EQ(player_slots[1].*c.byte, static_cast<std::uint8_t>(0xFF & ~c.mask)) << int(c.mask);
    EXPECT_EQ(c.get(1), 0);
  }
  player_slots[1].more_flags = 0x80;
  Player_SetMoreFlagsBit6(1, 7);
  EXPECT_EQ(player_slots[1].more_flags, 0x83);
  EXPECT_EQ(Player_GetMoreFlagsBit6(1), 3);
  EXPECT_EQ(Player_GetMoreFlagsBit0(1), 1);
  player_slots[1].flags = 0;
  Player_SetFlagsBit1(1);
  EXPECT_EQ(Player_GetFlagsBit1(1), 1);
  Player_UnsetFlagsBit1(1);
  EXPECT_EQ(player_slots[1].flags, 0);
}

TEST_F(PlayerTest, StaminasAndPoses) {
  Player_SetOtherStamina(0, 150);
  Player_SetHPByIndex(0, 0, 40);
  Player_SetHPByIndex(0, 1, 160);
  EXPECT_EQ(Player_GetRemainingHPByIndex(0, 0), 110);
  EXPECT_EQ(Player_GetRemainingHPByIndex(0, 1), 0);
  EXPECT_EQ(ftplayer::Player_GetActiveStaminaDamage(0), 40);
  Player_SetHUDDamage(0, 12);
  EXPECT_EQ(player_slots[0].staminas[0], 12);
  EXPECT_EQ(player_slots[0].staminas[1], 12);
  EXPECT_EQ(player_slots[0].staminas[2], 150);

  Vec3 a{1.0f, 2.0f, 3.0f};
  Vec3 b{4.0f, 5.0f, 6.0f};
  Player_SetEntityPos(0, 1, &a);
  Player_SetSpawnPlatformPos(0, &b);
  Vec3 out{};
  Player_LoadPlayerCoords(0, &out);
  EXPECT_EQ(out.x, 0.0f);
  Player_SwapTransformedStates(0, 1, 0);
  Player_LoadPlayerCoords(0, &out);
  EXPECT_EQ(out.y, 2.0f);
  Player_GetSpawnPlatformPos(0, &out);
  EXPECT_EQ(out.z, 6.0f);
  Player_80032768(0, &b);
  EXPECT_EQ(player_slots[0].player_poses[0].x, 4.0f);
  EXPECT_EQ(player_slots[0].player_poses[1].x, 4.0f);
}

TEST_F(PlayerTest, RatioHooksWin) {
  Player_SetAttackRatio(0, 2.0f);
  EXPECT_EQ(Player_GetAttackRatio(0), 2.0f);
  quorl_fighter::imports::ScriptGame_PlayerAttackRatio.fn = [](std::int32_t) { return 0.5f; };
  EXPECT_EQ(Player_GetAttackRatio(0), 0.5f);
  EXPECT_EQ(Player_GetDefenseRatio(0), 1.0f);
  quorl_fighter::imports::ScriptGame_PlayerAttackRatio.fn = nullptr;
}

// Entities: the fighters of a slot, forwarded to in active-then-other order.
TEST_F(PlayerTest, EntityForwarding) {
  static Fighter fighters[2];
  static GObj gobjs[2];
  std::memset(static_cast<void*>(fighters), 0, sizeof fighters);
  for (int i = 0; i < 2; ++i) gobjs[i].user_data = &fighters[i];
  player_slots[0].player_entity[0] = &gobjs[0];
  player_slots[0].player_entity[1] = &gobjs[1];
  player_slots[0].transformed[0] = 1;
  player_slots[0].transformed[1] = 0;
  EXPECT_EQ(Player_GetEntity(0), &gobjs[1]);
  EXPECT_EQ(Player_GetEntityAtIndex(0, 1), &gobjs[0]);
  EXPECT_EQ(ftplayer::Player_GetEntityAtIndex(0, 1), &gobjs[0]);

  static std::vector<std::string> calls;
  calls.clear();
  player::ftPartSetRotY.fn = [](Fighter* fp, std::int32_t part, float angle) {
    calls.push_back(fmt::format("rot {} {} {}", fp == &fighters[0] ? 0 : 1, part, angle));
  };
  Player_SetPlayerAndEntityFacingDirection(0, -1.0f);
  EXPECT_EQ(calls, (std::vector<std::string>{"rot 1 0 -1.5707964", "rot 0 0 -1.5707964"}));
  EXPECT_EQ(fighters[0].facing_dir, -1.0f);
  player::ftPartSetRotY.fn = nullptr;

  calls.clear();
  fighters[0].cpu.kind = 3;
  fighters[0].cpu.level = 5;
  fighters[0].cpu.x14 = 8;
  player::ftCo_800A101C.fn = [](Fighter* fp, std::int32_t kind, std::int32_t level, std::int32_t x14) {
    calls.push_back(fmt::format("cpu {} {} {} {}", fp == &fighters[0] ? 0 : 1, kind, level, x14));
  };
  player_slots[0].player_entity[1] = nullptr;
  Player_SetPlayerAndEntityCpuLevel(0, 9);
  Player_SetPlayerAndEntityCpuType(0, 2);
  EXPECT_EQ(calls, (std::vector<std::string>{"cpu 0 3 9 8", "cpu 0 2 5 8"}));
  EXPECT_EQ(Player_GetCpuLevel(0), 9);
  EXPECT_EQ(Player_GetCpuType(0), 2);
  player::ftCo_800A101C.fn = nullptr;

  Player_SetHUDDamage(0, 33);
  EXPECT_EQ(fighters[0].dmg.x1830_percent, 33.0f);
}

// Bonus statistics.
TEST_F(PlayerTest, StatisticTypesAndBounds) {
  plbonus::plBonus_SetStat(0, 196, 1);
  EXPECT_EQ(plbonus::pl_80039418(0, 196), 1u);
  EXPECT_EQ(panic_text([] { plbonus::plBonus_SetStat(0, 0, 1); }),
            "src/quorl/pl/plbonus.c:81: gmDecisionGetType(kind) == Gm_DecType_Point");
  EXPECT_EQ(panic_text([] { plbonus::plBonus_IncStat(0, 0); }),
            "src/quorl/pl/plbonus.c:92: gmDecisionGetType(kind) == Gm_DecType_Point");
  EXPECT_EQ(panic_text([] { plbonus::plBonus_DecStat(0, 1); }),
            "src/quorl/pl/plbonus.c:103: gmDecisionGetType(kind) == Gm_DecType_Point");
  EXPECT_EQ(panic_text([] { plbonus::plBonus_SetFlag(0, 2); }),
            "src/quorl/pl/plbonus.c:57: gmDecisionGetType(kind) == Gm_DecType_Flag");
  plbonus::plBonus_SetFlag(0, 0);
  EXPECT_EQ(plbonus::pl_80039418(0, 0), 1u);
  EXPECT_EQ(plbonus::pl_80039418(0, 214), 0u);
  EXPECT_EQ(panic_text([] { plbonus::pl_80039418(0, 215); }),
            "index out of bounds: the len is 215 but the index is 215");
  EXPECT_EQ(panic_text([] { plbonus::pl_80039418(6, 0); }), "src/quorl/pl/player.c:102: cant get player struct! 6");
  // The fighter code's copy words its check its own way.
  EXPECT_EQ(panic_text([] { ftplayer::plBonus_SetStat(0, 0, 1); }),
            "TKV_ASSERT plbonus:81 gmDecisionGetType(kind) == Gm_DecType_Point");
  ftplayer::plBonus_SetStat(2, 214, 77);
  EXPECT_EQ(plbonus::pl_80039418(2, 214), 77u);
}

TEST_F(PlayerTest, StatisticsIncrementWrapsAndDecrementStopsAtZero) {
  plbonus::plBonus_DecStat(1, 2);
  EXPECT_EQ(plbonus::pl_80039418(1, 2), 0u);
  plbonus::plBonus_SetStat(1, 2, 0xFFFFFFFF);
  plbonus::plBonus_IncStat(1, 2);
  EXPECT_EQ(plbonus::pl_80039418(1, 2), 0u);
  plbonus::plBonus_IncStat(1, 2);
  plbonus::plBonus_IncStat(1, 2);
  plbonus::plBonus_DecStat(1, 2);
  EXPECT_EQ(plbonus::pl_80039418(1, 2), 1u);
}

TEST_F(PlayerTest, MissingDecisionTableIsTypeZeroWhenLenient) {
  quorl_fighter::imports::gmDecisionGetType.fn = nullptr;
  {
    quorl::link::StubSwitchScope boot(quorl::link::StubSwitch::boot, true);
    quorl::link::StubSwitchScope render(quorl::link::StubSwitch::render, true);
    plbonus::plBonus_SetFlag(0, 3);
    EXPECT_EQ(plbonus::pl_80039418(0, 3), 1u);
    EXPECT_EQ(panic_text([] { plbonus::plBonus_SetStat(0, 2, 1); }),
              "src/quorl/pl/plbonus.c:81: gmDecisionGetType(kind) == Gm_DecType_Point");
  }
  EXPECT_EQ(panic_text([] { plbonus::plBonus_SetFlag(0, 3); }), "TODO: gmDecisionGetType is not ported");
}

TEST_F(PlayerTest, ResetSlotStatistics) {
  StaticPlayer& p = player_slots[4];
  std::memset(static_cast<void*>(&p.stale_moves), 0xA5, sizeof p.stale_moves);
  std::memset(static_cast<void*>(&p.xDB0), 0xA5, sizeof p.xDB0);
  plbonus::plStats_ResetSlot(4);
  const StaleMoveTable& t = p.stale_moves;
  EXPECT_EQ(t.current_index, 0);
  EXPECT_EQ(t.StaleMoves[9].attack_instance, 0);
  EXPECT_EQ(t.total_attack_count_struct.x358.x1A8, 0u);
  EXPECT_EQ(t.total_attack_count_struct.x504[99], 0);
  EXPECT_EQ(t.total_attack_count_struct.x598[7], 0u);
  EXPECT_EQ(t.total_attack_count_struct.x5B8[0], 0xA5);  // kept
  EXPECT_EQ(t.total_attack_count_struct.x5BC, 0x05);     // the four flags cleared
  EXPECT_EQ(t.x5EC.x10[5].x12, 0);
  EXPECT_EQ(t.x8C0.x4[4].x3, 0x25);
  EXPECT_EQ(t.x8D8.x4[4].x4, 0x25);
  for (int k = 0; k < PL_BONUS_STATS; ++k) EXPECT_EQ(plbonus::pl_80039418(4, k), 0u) << k;
  EXPECT_EQ(t.x848[29], 0);
  EXPECT_EQ(t.xCA4, 0u);
  EXPECT_EQ(t.xCAC, 6u);
  EXPECT_EQ(t.xCB0, 0xA5A5A5A5u);  // not named by the reset
  EXPECT_EQ(t.xCB8, 6u);
  EXPECT_EQ(t.xCC0.xC, 6);
  EXPECT_EQ(t.xCC0.bf_11, 0x05);
  EXPECT_EQ(t.xCD4, 0u);
  EXPECT_EQ(p.xDB0.xD5C, 0xFFFFFFFFu);
  EXPECT_EQ(p.xDB0.xD64, 6u);
  EXPECT_EQ(p.xDB0.xD6C, 6u);
  EXPECT_EQ(p.xDB0.xDCC, 0);
  EXPECT_EQ(p.xDB0.xDD0, 0);
  EXPECT_EQ(p.xDB0.xDD1, 0);
  EXPECT_EQ(p.xDB0.xD9C[10], 0u);
}

TEST_F(PlayerTest, ForgetSlot) {
  const std::uint32_t before[6][3] = {{2, 2, 2}, {1, 2, 3}, {2, 6, 0}, {6, 2, 2}, {4, 4, 4}, {2, 2, 1}};
  for (std::uint32_t r = 0; r < 6; ++r) {
    player_slots[r].stale_moves.xCAC = before[r][0];
    player_slots[r].xDB0.xD64 = before[r][1];
    player_slots[r].xDB0.xD6C = before[r][2];
    player_slots[r].xDB0.xD60 = 50;
    player_slots[r].xDB0.xD50 = 60;
  }
  plbonus::plStats_ForgetSlot(2);
  for (std::uint32_t r = 0; r < 6; ++r) {
    auto keep = [](std::uint32_t v) { return v == 2 ? 6u : v; };
    EXPECT_EQ(player_slots[r].stale_moves.xCAC, keep(before[r][0])) << r;
    EXPECT_EQ(player_slots[r].xDB0.xD6C, keep(before[r][2])) << r;
    if (r == 2) {
      EXPECT_EQ(player_slots[r].xDB0.xD64, 6u);
      EXPECT_EQ(player_slots[r].xDB0.xD60, 0u);
      EXPECT_EQ(player_slots[r].xDB0.xD50, 0u);
    } else {
      EXPECT_EQ(player_slots[r].xDB0.xD64, keep(before[r][1])) << r;
      EXPECT_EQ(player_slots[r].xDB0.xD60, before[r][1] == 2 ? 0u : 50u) << r;
      EXPECT_EQ(player_slots[r].xDB0.xD50, 60u) << r;
    }
  }
}

TEST_F(PlayerTest, RateTracker) {
  // Period 60, threshold 10: marks in the first period, keeps the mark while
  // each later period grows by at least 10.
  std::int32_t flag = 0;
  std::uint32_t last = 0;
  struct Step {
    std::uint32_t frame, value;
    std::int32_t answer, flag;
    std::uint32_t last;
  };
  const Step steps[] = {
      {0, 50, 0, 0, 0},           // frame 0 is skipped
      {10, 5, 0, 0, 0},           // below the threshold
      {30, 12, 0, 1, 0},          // marks
      {60, 15, 1, 1, 15},         // end of the first period: saves
      {61, 40, 0, 1, 15},         // not a multiple of the period
      {120, 25, 1, 1, 25},        // grew by 10: kept
      {180, 34, 1, 0, 34},        // grew by 9: cleared
      {240, 100, 1, 0, 100},      // a later growth does not mark again
      {0xFFFFFFFE, 0, 0, 0, 100}  // the end marker is skipped
  };
  for (const Step& s : steps) {
    frame_now = s.frame;
    EXPECT_EQ(plbonus::plBonus_TrackRate(0, -1, &flag, 60, 10, s.value, &last), s.answer) << s.frame;
    EXPECT_EQ(flag, s.flag) << s.frame;
    EXPECT_EQ(last, s.last) << s.frame;
  }
  // Through a statistic, and with period 0 it never marks.
  frame_now = 5;
  std::uint32_t last2 = 0;
  EXPECT_EQ(plbonus::plBonus_TrackRate(1, 196, nullptr, 10, 3, 4, &last2), 0);
  EXPECT_EQ(plbonus::pl_80039418(1, 196), 1u);
  EXPECT_EQ(plbonus::plBonus_TrackRate(1, 195, nullptr, 0, 0, 4, &last2), 0);
  EXPECT_EQ(plbonus::pl_80039418(1, 195), 0u);

  float lastf = 0.0f;
  flag = 0;
  frame_now = 10;
  EXPECT_EQ(plbonus::plBonus_TrackRateF(0, -1, &flag, 10, &lastf, 2.5f, 3.0f), 1);
  EXPECT_EQ(flag, 1);
  EXPECT_EQ(lastf, 3.0f);
  frame_now = 20;
  EXPECT_EQ(plbonus::plBonus_TrackRateF(0, -1, &flag, 10, &lastf, 2.5f, 5.0f), 1);
  EXPECT_EQ(flag, 0);
}

TEST_F(PlayerTest, ItemTotals) {
  for (int k = 0; k < PL_ITEM_KINDS; ++k) {
    player_slots[5].stale_moves.x674[k] = static_cast<std::uint32_t>(k);
    player_slots[5].stale_moves.x710[k] = 2;
  }
  EXPECT_EQ(plbonus::plBonus_GetItemTotal(5), 741u);
  EXPECT_EQ(plbonus::plBonus_GetItemTotalNew(5), 78);
}

}  // namespace
