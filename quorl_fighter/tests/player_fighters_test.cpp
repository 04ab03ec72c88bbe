#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "quorl_core/src/panic.hpp"
#include "quorl_fighter/src/imports.hpp"
#include "quorl_fighter/src/tables_kind.hpp"
#include "quorl_fighter/src/tu/ftparts.hpp"
#include "quorl_fighter/src/tu/ftplayer.hpp"
#include "quorl_fighter/src/tu/player.hpp"
#include "quorl_types/gen/records_fighter.hpp"
#include "quorl_types/gen/records_fighter_image.hpp"
#include "quorl_types/gen/records_fighter_runtime.hpp"
#include "tests/support/capture_stderr.hpp"

namespace {

using namespace player;
using quorl_types::gen::Fighter;

struct Made {
  std::int32_t kind;
  std::uint8_t slot;
  std::int8_t x5;
  std::uint8_t x6;
};

std::vector<Made> made;
std::vector<std::string> calls;
Fighter fighters[8];
GObj gobjs[8];

GObj* create(plAllocInfo* info) {
  std::size_t i = made.size();
  made.push_back({info->internal_id, info->slot, info->x5, info->x6});
  std::memset(static_cast<void*>(&fighters[i]), 0, sizeof(Fighter));
  fighters[i].kind = info->internal_id;
  gobjs[i] = {};
  gobjs[i].user_data = &fighters[i];
  return &gobjs[i];
}

int index_of(GObj* g) { return static_cast<int>(g - gobjs); }

std::vector<std::string> struct_calls;

class PlayerFightersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::memcpy(saved_rows_, ckind_table, sizeof ckind_table);
    std::memset(static_cast<void*>(player_slots), 0, sizeof player_slots);
    std::memset(tag_row_rewritten, 0, sizeof tag_row_rewritten);
    std::memset(pending_partner, 0, sizeof pending_partner);
    for (int i = 0; i < PL_TAG_PORTS; ++i) {
      tag_partner[i] = tag_inplace_partner[i] = wave_next[i] = -1;
      for (auto& q : wave_queue[i]) q = -1;
    }
    tag_defer_partner = 0;
    made.clear();
    calls.clear();
    struct_calls.clear();
    player::Fighter_Create.fn = &create;
    Player_InitAllPlayers();
  }
  void TearDown() override {
    std::memcpy(ckind_table, saved_rows_, sizeof ckind_table);
    player::Fighter_Create.fn = nullptr;
    player::ftData_800855C8.fn = nullptr;
    player::ftData_SetupQelKinds.fn = nullptr;
  }
  pl_CharacterKindRow saved_rows_[PL_CKIND_ROWS];

  static void set_up_slot(std::uint32_t slot, std::int32_t ckind, std::int32_t pkind = PKIND_HUMAN) {
    Player_SetPlayerCharacter(slot, ckind);
    Player_SetSlottype(slot, pkind);
  }
};

TEST_F(PlayerFightersTest, SingleFighter) {
  set_up_slot(2, 8);
  Player_SetStructFunc(2, [](std::int32_t slot) { struct_calls.push_back("struct " + std::to_string(slot)); });
  Player_CreateFighters(2);
  ASSERT_EQ(made.size(), 1u);
  EXPECT_EQ(made[0].kind, 0);
  EXPECT_EQ(made[0].slot, 2);
  EXPECT_EQ(made[0].x5, -1);
  EXPECT_EQ(made[0].x6, 0);
  EXPECT_EQ(Player_GetEntity(2), &gobjs[0]);
  EXPECT_EQ(Player_GetPlayerState(2), 2u);
  EXPECT_EQ(player_slots[2].flags & PL_FLAGS_HAS_SECOND, 0);
  EXPECT_EQ(struct_calls, std::vector<std::string>{"struct 2"});
}

TEST_F(PlayerFightersTest, SimultaneousPairAndSecondForm) {
  set_up_slot(0, 14);
  Player_CreateFighters(0);
  ASSERT_EQ(made.size(), 2u);
  EXPECT_EQ(made[0].kind, 10);
  EXPECT_EQ(made[1].kind, 11);
  EXPECT_EQ(made[1].x6, 0x80);
  EXPECT_EQ(player_slots[0].flags & PL_FLAGS_HAS_SECOND, PL_FLAGS_HAS_SECOND);

  set_up_slot(1, 18);
  Player_CreateFighters(1);
  ASSERT_EQ(made.size(), 4u);
  EXPECT_EQ(made[2].kind, 19);
  EXPECT_EQ(made[3].kind, 7);
  EXPECT_EQ(made[3].x6, 0xC0);
  EXPECT_EQ(Player_GetEntityAtIndex(1, 1), &gobjs[3]);
}

TEST_F(PlayerFightersTest, TagPartnerEqualToOwnCharacterChangesNothing) {
  set_up_slot(0, 8);
  tag_partner[0] = 8;
  Player_CreateFighters(0);
  EXPECT_EQ(made.size(), 1u);
  EXPECT_EQ(tag_pending[0], 0);
  EXPECT_EQ(ckind_table[8].kind[1], -1);
}

TEST_F(PlayerFightersTest, TagPartnerBecomesASecondForm) {
  set_up_slot(0, 8);
  tag_partner[0] = 2;  // fighter kind 1
  Player_CreateFighters(0);
  ASSERT_EQ(made.size(), 2u);
  EXPECT_EQ(made[1].kind, 1);
  EXPECT_EQ(made[1].x6, 0xC0);
  EXPECT_EQ(tag_pending[0], 1);
  EXPECT_EQ(ckind_table[8].kind[1], 1);
  EXPECT_EQ(ckind_table[8].mode, 1);
  EXPECT_EQ(tag_row_rewritten[8], 1);

  // The row keeps its second kind; a new partner rewrites it again.
  tag_partner[0] = 0;  // fighter kind 2
  Player_InitOrResetPlayer(0);
  set_up_slot(0, 8);
  Player_CreateFighters(0);
  ASSERT_EQ(made.size(), 4u);
  EXPECT_EQ(made[3].kind, 2);

  // A pair row and a partner with a second kind are left alone.
  tag_partner[1] = 2;
  set_up_slot(1, 14);
  Player_CreateFighters(1);
  EXPECT_EQ(made[5].kind, 11);
  EXPECT_EQ(tag_pending[1], 0);
  tag_partner[2] = 14;
  set_up_slot(2, 0);
  Player_CreateFighters(2);
  EXPECT_EQ(made.size(), 7u);
}

TEST_F(PlayerFightersTest, DeferredPartner) {
  tag_defer_partner = 1;
  set_up_slot(3, 8);
  tag_partner[3] = 2;
  Player_SetStructFunc(3, [](std::int32_t slot) { struct_calls.push_back("struct " + std::to_string(slot)); });
  Player_CreateFighters(3);
  ASSERT_EQ(made.size(), 1u);
  EXPECT_EQ(Player_GetPlayerState(3), 2u);
  EXPECT_EQ(struct_calls.size(), 1u);
  EXPECT_EQ(pending_partner[3].pending, 1u);
  EXPECT_EQ(Player_GetEntityAtIndex(3, 1), nullptr);
  EXPECT_TRUE(Player_CreatePendingPartners());
  ASSERT_EQ(made.size(), 2u);
  EXPECT_EQ(made[1].kind, 1);
  EXPECT_EQ(made[1].x6, 0xC0);
  EXPECT_EQ(Player_GetEntityAtIndex(3, 1), &gobjs[1]);
  EXPECT_FALSE(Player_CreatePendingPartners());
}

TEST_F(PlayerFightersTest, ForgetEntity) {
  set_up_slot(0, 14);
  Player_CreateFighters(0);
  Player_ForgetEntity(0, 0);
  EXPECT_EQ(Player_GetPlayerState(0), 2u);
  Player_ForgetEntity(0, 1);
  EXPECT_EQ(Player_GetPlayerState(0), 0u);

  set_up_slot(1, 8);
  Player_CreateFighters(1);
  Player_ForgetEntity(1, 0);
  EXPECT_EQ(Player_GetPlayerState(1), 0u);
  EXPECT_EQ(Player_GetEntity(1), nullptr);

  Player_CreateFighters(1);
  Player_ForgetEntities();
  EXPECT_EQ(Player_GetEntity(1), nullptr);
  EXPECT_THROW(Player_ForgetEntity(1, 2), quorl::Panic);
}

TEST_F(PlayerFightersTest, InputVisibilityAndFlags) {
  set_up_slot(0, 14, PKIND_CPU);
  Player_CreateFighters(0);
  static int resets;
  resets = 0;
  player::Fighter_ResetInputData_80068854.fn = [](GObj*) { ++resets; };
  Player_80031790(0);
  EXPECT_EQ(resets, 2);
  EXPECT_EQ(fighters[0].bf_221c[1], 0x08);
  EXPECT_EQ(fighters[1].bf_221c[1], 0x08);
  Player_80031900();
  EXPECT_EQ(fighters[0].bf_221c[1], 0);
  player_slots[0].pkind = PKIND_DEMO;
  Player_80031790(0);
  EXPECT_EQ(resets, 2);
  player::Fighter_ResetInputData_80068854.fn = nullptr;

  Player_SetEntitiesVisible(0, 0);
  EXPECT_EQ(fighters[1].bf_221c[2], 0x80);
  Player_SetEntitiesVisible(0, 1);
  EXPECT_EQ(fighters[1].bf_221c[2], 0);
  Player_80036844(0, 3);
  EXPECT_EQ(fighters[0].bf_221c[0xC], 0x04);

  EXPECT_FALSE(Player_8003219C(0));
  fighters[0].bf_221c[3] = 0x10;
  EXPECT_TRUE(Player_8003219C(0));
}

TEST_F(PlayerFightersTest, ActiveFighterQueries) {
  EXPECT_EQ(Player_80036394(0), -1);
  EXPECT_EQ(Player_80036428(0), 6);
  EXPECT_FALSE(Player_80036058(0));
  set_up_slot(0, 8);
  Player_CreateFighters(0);
  fighters[0].dmg.x18c4_source_ply = 3;
  EXPECT_EQ(Player_80036428(0), 3);
  EXPECT_EQ(Player_80036394(0), 0);
  fighters[0].kind = 40;
  EXPECT_EQ(Player_80036394(0), 40);  // no definition query installed
  quorl_fighter::imports::Vuru_IsDefinedKind.fn = [](std::int32_t k) { return k == 40; };
  quorl_fighter::imports::Vuru_DefineBaseKind.fn = [](std::int32_t) { return 5; };
  EXPECT_EQ(Player_80036394(0), 5);
  quorl_fighter::imports::Vuru_IsDefinedKind.fn = nullptr;
  quorl_fighter::imports::Vuru_DefineBaseKind.fn = nullptr;

  fighters[0].x209A = 1;
  EXPECT_TRUE(Player_80036058(0));
  fighters[0].bf_221c[3] = 0x20;
  EXPECT_FALSE(Player_80036058(0));

  fighters[0].x34_scale.x = 2.0f;
  fighters[0].co_attrs.model_scaling = 1.5f;
  Player_SetModelScale(0, 0.5f);
  EXPECT_EQ(Player_80032BB0(0), 6.0f);

  Vec3 at{3.0f, 4.0f, 0.0f};
  Player_SetEntitiesPos(0, &at);
  EXPECT_EQ(fighters[0].cur_pos.x, 3.0f);
  EXPECT_EQ(player_slots[0].player_poses[1].y, 4.0f);
}

TEST_F(PlayerFightersTest, EntryPlacement) {
  set_up_slot(0, 14);
  Player_CreateFighters(0);
  player::ftCo_800D4FF4.fn = [](GObj* g) { calls.push_back("place " + std::to_string(index_of(g))); };
  player::ifStatus_InitPlayerHud.fn = [](std::int32_t slot) { calls.push_back("hud " + std::to_string(slot)); };
  Player_PlaceForEntry(0, 0);
  fighters[1].bf_221c[3] = 0x10;  // the partner is asleep
  Player_PlaceForEntry(0, 0);
  Player_PlaceForEntry(0, 1);
  fighters[0].motion_id = 13;
  Player_PlaceForEntry(0, 1);
  EXPECT_EQ(calls, (std::vector<std::string>{"place 0", "hud 0", "place 0", "place 1", "hud 0", "place 1"}));
  player::ftCo_800D4FF4.fn = nullptr;
  player::ifStatus_InitPlayerHud.fn = nullptr;
}

TEST_F(PlayerFightersTest, RemoveFighters) {
  set_up_slot(0, 14);
  Player_CreateFighters(0);
  fighters[1].bf_221c[3] = 0x10;
  player::ftCommon_RemoveFromPlay.fn = [](GObj* g, std::int32_t arg) {
    calls.push_back(fmt::format("out {} {}", index_of(g), arg));
  };
  player::TKV_GObjFree.fn = [](GObj* g) { calls.push_back("free " + std::to_string(index_of(g))); };
  Player_RemoveFighters(0);
  EXPECT_EQ(calls, (std::vector<std::string>{"out 0 1", "free 0", "free 1"}));
  player::ftCommon_RemoveFromPlay.fn = nullptr;
  player::TKV_GObjFree.fn = nullptr;
}

TEST_F(PlayerFightersTest, DataLoading) {
  player::ftData_SetupQelKinds.fn = [] { calls.push_back("setup"); };
  player::ftData_800855C8.fn = [](std::int32_t kind, std::uint8_t costume) {
    calls.push_back(fmt::format("load {} {}", kind, costume));
  };
  wave_next[1] = 14;      // the pair: its first kind only
  wave_next[2] = 18;      // the character itself: skipped
  wave_queue[3][2] = 2;   // fighter kind 1
  wave_queue[0][0] = 40;  // a zero row: fighter kind 0
  tag_partner[0] = 0;     // tags are not in place: not loaded
  Player_80031CB0(18, 3);
  EXPECT_EQ(calls, (std::vector<std::string>{"setup", "load 19 3", "load 7 3", "load 10 3", "load 0 3", "load 1 3"}));
}

TEST_F(PlayerFightersTest, NameTagHeightAndPartJoint) {
  set_up_slot(0, 8);
  Player_CreateFighters(0);
  static quorl_types::gen::ftData data;
  static quorl_types::gen::ftCo_DatAttrs attrs;
  attrs.name_tag_height = 9.0f;
  data.x0 = &attrs;
  fighters[0].ft_data = &data;
  fighters[0].co_attrs.name_tag_height = 12.0f;
  EXPECT_EQ(Player_800360D8(0), 12.0f);
  fighters[0].bf_221c[2] = 0x80;  // invisible: the data's own value
  EXPECT_EQ(Player_800360D8(0), 9.0f);

  EXPECT_EQ(Player_80036EA0(1), nullptr);
  static quorl_types::gen::FighterBone bones[8];
  static TKV_JObj joint;
  bones[6].joint = &joint;
  fighters[0].parts = bones;
  quorl_fighter::imports::ftParts_BoneIndexHook.fn = [](Fighter*, std::int32_t n) -> std::uint8_t {
    return static_cast<std::uint8_t>(n + 2);
  };
  EXPECT_EQ(Player_80036EA0(0), &joint);
  quorl_fighter::imports::ftParts_BoneIndexHook.fn = nullptr;
  try {
    Player_80036EA0(0);
    FAIL();
  } catch (const quorl::Panic& p) {
    EXPECT_EQ(p.message(), "ftPartsTable not loaded");
  }
}

TEST_F(PlayerFightersTest, FighterModuleCopies) {
  auto text = [](auto&& fn) -> std::string {
    try {
      fn();
    } catch (const quorl::Panic& p) {
      return p.message();
    }
    return "no stop";
  };
  EXPECT_EQ(text([] { ftplayer::Player_80031790(6); }), "cant get player struct! 6");
  EXPECT_EQ(text([] { ftplayer::Player_ForgetEntity(7, 0); }), "cant get player struct! 7");
  EXPECT_EQ(text([] { ftplayer::Player_80032BB0(9); }), "cant get player struct! 9");
  Vec3 at{1.0f, 2.0f, 3.0f};
  EXPECT_EQ(text([&] { ftplayer::Player_SetEntitiesPos(6, &at); }), "cant get player struct! 6");

  set_up_slot(0, 14);
  Player_CreateFighters(0);
  fighters[1].bf_221c[3] = 0x10;
  ftplayer::ftCo_800D4F24.fn = [](GObj* g, std::int32_t arg) {
    calls.push_back(fmt::format("out {} {}", index_of(g), arg));
  };
  ftplayer::TKV_GObjFree.fn = [](GObj* g) { calls.push_back("free " + std::to_string(index_of(g))); };
  ftplayer::Player_RemoveFighters(0);
  EXPECT_EQ(calls, (std::vector<std::string>{"out 0 1", "free 0", "free 1"}));
  ftplayer::ftCo_800D4F24.fn = nullptr;
  ftplayer::TKV_GObjFree.fn = nullptr;

  ftplayer::Player_80032768(0, &at);
  EXPECT_EQ(player_slots[0].player_poses[0].z, 3.0f);
  ftplayer::Player_ForgetEntity(0, 1);
  EXPECT_EQ(Player_GetEntityAtIndex(0, 1), nullptr);

  calls.clear();
  player::ftQh_SpecialN_800EED50.fn = [](std::int32_t a, std::int32_t b) {
    calls.push_back(fmt::format("hat {} {}", a, b));
  };
  quorl_fighter::imports::gm_8016C5C0.fn = [](std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d) {
    calls.push_back(fmt::format("gm {} {} {} {}", a, b, c, d));
  };
  ftplayer::Player_80031DA8(1, 2);
  Player_80033BB8(3, 4, 5, 6);
  EXPECT_EQ(calls, (std::vector<std::string>{"hat 1 2", "gm 3 4 5 6"}));
  player::ftQh_SpecialN_800EED50.fn = nullptr;
  quorl_fighter::imports::gm_8016C5C0.fn = nullptr;
}

TEST_F(PlayerFightersTest, WaveSwap) {
  set_up_slot(0, 8);
  Player_CreateFighters(0);
  auto swap = [](std::int32_t ckind) {
    bool ok = false;
    std::string err = quorl::test::capture_stderr([&] { ok = Player_EnvoyWaveSwap(0, ckind); });
    return std::pair{ok, err};
  };
  EXPECT_EQ(swap(14),
            (std::pair{false, std::string("envoy: wave swap slot 0: no (a sub-fighter character, 8 -> 14)\n")}));
  EXPECT_EQ(swap(2), (std::pair{false, std::string("envoy: wave swap slot 0: no (fighter null false / partner slot "
                                                   "taken false / awake)\n")}));
  fighters[0].bf_221c[3] = 0x10;  // asleep
  fighters[0].kind = 0;
  quorl_fighter::imports::heap_largest_free_gap.fn = [](std::int32_t) -> std::uint32_t { return 0x1000; };
  player::lbFileGetSize.fn = [](const char*) -> std::uint32_t { return 0x10; };
  const char* saved = quorl_fighter::ftData_803C1F40[1].file;
  quorl_fighter::ftData_803C1F40[1].file = nullptr;  // no archive: the fixed need
  EXPECT_EQ(swap(2), (std::pair{false, std::string("envoy: wave swap slot 0: no (heap 1 gap 0x1000 < 0x300000)\n")}));
  quorl_fighter::ftData_803C1F40[1].file = "PlQb.dat";
  EXPECT_EQ(swap(2), (std::pair{false, std::string("envoy: wave swap slot 0: no (heap 1 gap 0x1000 < 0x40010)\n")}));
  quorl_fighter::ftData_803C1F40[1].file = saved;

  quorl_fighter::imports::heap_largest_free_gap.fn = [](std::int32_t) -> std::uint32_t { return 0x800000; };
  player::ftCommon_SwapTransformedEntity.fn = [](GObj* g, void (*)(std::int32_t, std::int32_t)) {
    calls.push_back("swap " + std::to_string(index_of(g)));
    player::Player_SwapTransformedStates(0, 0, 1);
  };
  player::TKV_GObjFree.fn = [](GObj* g) { calls.push_back("free " + std::to_string(index_of(g))); };
  player::ftData_ReleaseKindAnims.fn = [](std::int32_t kind, GObj*) {
    calls.push_back("release " + std::to_string(kind));
    return true;
  };
  auto [ok, err] = swap(2);
  EXPECT_TRUE(ok);
  EXPECT_EQ(err, "envoy: wave respawn slot 0: bank of kind 0 released, heap 1 largest gap 0x800000 -> 0x800000\n");
  EXPECT_EQ(calls, (std::vector<std::string>{"swap 0", "free 0", "release 0"}));
  EXPECT_EQ(made.back().kind, 1);
  EXPECT_EQ(made.back().x6, 0xC0);
  EXPECT_EQ(Player_GetEntity(0), &gobjs[1]);
  EXPECT_EQ(Player_GetEntityAtIndex(0, 1), nullptr);
  EXPECT_EQ(Player_GetPlayerCharacter(0), 2);
  EXPECT_EQ(wave_next[0], 8);
  quorl_fighter::imports::heap_largest_free_gap.fn = nullptr;
  player::lbFileGetSize.fn = nullptr;
  player::ftCommon_SwapTransformedEntity.fn = nullptr;
  player::TKV_GObjFree.fn = nullptr;
  player::ftData_ReleaseKindAnims.fn = nullptr;
}

}  // namespace
