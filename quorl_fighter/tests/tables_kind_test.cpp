#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "quorl_fighter/gen/motion_tables.hpp"
#include "quorl_fighter/src/link_entries_attrs.hpp"
#include "quorl_fighter/src/tables_kind.hpp"
#include "quorl_link_abi/src/entries.hpp"

using namespace quorl_fighter;

namespace {

struct KindTables : ::testing::Test {
  static void SetUpTestSuite() { install_fighter_kind_tables(); }
  static void* entry(std::uint32_t row, std::uintptr_t kind) { return ftData_GetFunctionEntry(row, kind); }
};

TEST_F(KindTables, EntriesPerRow) {
  // Non-null entries of kinds 0-32, rows 0-26 and 38-40 (row 3 holds the
  // kinds' action-state tables that are built so far: kind 32's).
  struct Case {
    std::uint32_t row;
    int filled;
  };
  const Case cases[] = {{0, 33},  {1, 33},  {2, 1},   {3, 1},  {4, 28},  {5, 28},  {6, 27},  {7, 27}, {8, 27},
                        {9, 27},  {10, 28}, {11, 27}, {12, 2}, {13, 30}, {16, 30}, {18, 30}, {19, 1}, {20, 1},
                        {21, 26}, {22, 26}, {23, 3},  {24, 6}, {25, 33}, {26, 2},  {38, 4},  {39, 4}, {40, 4}};
  for (const Case& c : cases) {
    int filled = 0;
    for (std::uintptr_t k = 0; k < fighter_kind_slots; ++k) filled += entry(c.row, k) != nullptr;
    EXPECT_EQ(filled, c.filled) << "row " << c.row;
  }
  for (std::uint32_t row = 27; row <= 37; ++row) EXPECT_EQ(ftData_FunctionTables[row], nullptr);
}

TEST_F(KindTables, FunctionEntryLookup) {
  EXPECT_EQ(entry(30, 0), nullptr);
  EXPECT_EQ(entry(41, 0), nullptr);
  EXPECT_EQ(entry(0, 127), nullptr);
  EXPECT_NE(entry(0, 0), nullptr);
  EXPECT_EQ(entry(0, 33), nullptr);
  EXPECT_EQ(ftData_KindAnimFiles[33], nullptr);
  EXPECT_EQ(ftData_KindCostumes[33].costume_list, nullptr);
}

TEST_F(KindTables, ClonesAndSharedRoutines) {
  // Kind 21 uses kind 0's specials, kind 31 kind 5's; kind 11 kind 10's.
  EXPECT_EQ(entry(4, 21), entry(4, 0));
  EXPECT_EQ(entry(4, 31), entry(4, 5));
  EXPECT_NE(entry(4, 31), entry(4, 0));
  for (std::uint32_t row : {4u, 5u, 10u, 11u, 13u, 14u, 21u}) EXPECT_EQ(entry(row, 11), entry(row, 10)) << row;
  for (std::uint32_t row = 6; row <= 9; ++row) EXPECT_EQ(entry(row, 11), nullptr) << row;
  EXPECT_EQ(entry(11, 3), nullptr);
  // Kinds 6 and 20: pick-up and release rows differ from their second forms.
  EXPECT_NE(entry(13, 6), entry(17, 6));
  EXPECT_NE(entry(13, 6), entry(13, 20));
  // One routine, one entry: kind 0 holds Init_OnItemPickup in both rows.
  EXPECT_EQ(entry(13, 0), entry(17, 0));
}

TEST_F(KindTables, RoutinesByName) {
  using Event = Callback<TKV_GObjEvent>;
  using Flag = Callback<FighterFlagEvent>;
  struct Case {
    std::uint32_t row;
    std::uintptr_t kind;
    void* routine;
  };
  const Case cases[] = {
      {0, 32, reinterpret_cast<void*>(&Event::unbuilt<"ftJz_Init_OnLoad">)},
      {2, 15, reinterpret_cast<void*>(&Event::unbuilt<"ftQx_Init_OnUserDataRemove">)},
      {4, 21, reinterpret_cast<void*>(&Event::unbuilt<"ftQd_SpecialN_Enter">)},
      {4, 31, reinterpret_cast<void*>(&Event::unbuilt<"ftQj_SpecialN_Enter">)},
      {4, 8, reinterpret_cast<void*>(&Event::unbuilt<"ftQm_SpecialNStart_Enter">)},
      {7, 22, reinterpret_cast<void*>(&Event::unbuilt<"ftQb_SpecialAirSStart_Enter">)},
      {9, 16, reinterpret_cast<void*>(&Event::unbuilt<"ftQy_SpecialAirHiStart_Enter">)},
      {11, 11, reinterpret_cast<void*>(&Event::unbuilt<"ftQp_SpecialAirLw_Enter">)},
      {13, 20, reinterpret_cast<void*>(&Flag::unbuilt<"ftJf_Init_OnItemPickupExt">)},
      {17, 20, reinterpret_cast<void*>(&Flag::unbuilt<"ftJf_Init_OnItemPickup">)},
      {18, 11, reinterpret_cast<void*>(&Flag::unbuilt<"ftQp_Init_OnItemDrop">)},
      {24, 13, reinterpret_cast<void*>(&Event::unbuilt<"ftQv_Init_UnkMotionStates4">)},
      {26, 15, reinterpret_cast<void*>(&Callback<FighterModelRender>::unbuilt<"ftQx_Init_OnModelRender">)},
      {38, 17, reinterpret_cast<void*>(&Callback<MotionFileString>::unbuilt<"ftQz_Init_GetMotionFileString">)},
      {38, 4, reinterpret_cast<void*>(quorl_link_abi::guarded<&ftQh_Init_GetMotionFileString>)},
      {39, 31, reinterpret_cast<void*>(&ftVg_Init_UnkDemoCallbacks0)},
      // The special-attribute loaders are shared template entries.
      {0, 18,
       reinterpret_cast<void*>(quorl_link_abi::plain<&load_special_attrs<special_attrs_row("ftJb_Init_OnLoad")>>)},
      {25, 19,
       reinterpret_cast<void*>(
           quorl_link_abi::plain<&load_special_attrs<special_attrs_row("ftJd_Init_LoadSpecialAttrs")>>)},
  };
  for (const Case& c : cases) EXPECT_EQ(entry(c.row, c.kind), c.routine) << c.row << " " << c.kind;
  EXPECT_EQ(ftData_FunctionTables[24], ftData_UnkMotionStates4);
  EXPECT_EQ(ftData_FunctionTables[25], ftKindCalcIndiviParamTable);
  EXPECT_EQ(ftData_KindResetCallbacks[4], &Callback<KindReset>::unbuilt<"ftQh_ResetKindSlots">);
  EXPECT_EQ(ftData_KindAccessoryMotion[4].on_accessory_frame, &Event::unbuilt<"ftQh_Init_UnkCallbackPairs0_1">);
  EXPECT_EQ(fighter_kind_code(31), std::string("Vg"));
  EXPECT_EQ(fighter_kind_code(33), std::string("??"));
}

TEST_F(KindTables, EmptyEntriesDoNothing) {
  for (std::uintptr_t k : {27u, 28u, 32u}) EXPECT_EQ(entry(1, k), reinterpret_cast<void*>(motion_nop)) << k;
  EXPECT_EQ(entry(21, 32), reinterpret_cast<void*>(motion_nop));
  EXPECT_EQ(entry(22, 32), reinterpret_cast<void*>(motion_nop));
  for (std::uintptr_t k : {2u, 13u, 24u, 27u, 28u, 29u, 30u}) EXPECT_EQ(entry(21, k), nullptr) << k;
  auto pickup = reinterpret_cast<FighterFlagEvent>(entry(13, 16));
  ASSERT_NE(pickup, nullptr);
  pickup(nullptr, 1);  // does nothing
}

TEST_F(KindTables, FileNames) {
  EXPECT_STREQ(ftData_803C1F40[0].file, "PlQd.dat");
  EXPECT_STREQ(ftData_803C1F40[0].symbol, "ftDataTovrel");
  EXPECT_STREQ(ftData_803C1F40[4].symbol, "ftDataGemmow");
  EXPECT_STREQ(ftData_KindAnimFiles[7], "PlVkAJ.dat");
  const Fighter_CostumeStrings* qd = ftData_KindCostumeFiles[0];
  EXPECT_STREQ(qd[0].s[0], "PlQdNr.dat");
  EXPECT_STREQ(qd[0].s[1], "PlyTovrel5K_Share_joint");
  EXPECT_STREQ(qd[0].s[2], "PlyTovrel5K_Share_matanim_joint");
  EXPECT_STREQ(qd[1].s[0], "PlQdYe.dat");
  EXPECT_STREQ(qd[1].s[1], "PlyTovrel5KYe_Share_joint");
  EXPECT_STREQ(ftData_KindCostumeFiles[2][2].s[0], "PlQfRe.dat");
  EXPECT_EQ(ftData_KindCostumeFiles[2][2].s[2], nullptr);
  EXPECT_STREQ(ftData_KindCostumeFiles[27][0].s[1], "PlyQuindral_Share_joint");
  EXPECT_EQ(ftData_KindCostumeFiles[27][0].s[2], nullptr);
  EXPECT_STREQ(ftData_KindCostumeFiles[32][0].s[2], "PlyThudrel_Share_matanim_joint");
  EXPECT_STREQ(ftData_KindCostumeFiles[4][5].s[1], "PlyGemmow5KWh_Share_joint");
  for (int i = 0; i < 4; ++i) {
    EXPECT_STREQ(ftData_KindCostumeFiles[24][i].s[0], "PlJlNr.dat");
    EXPECT_STREQ(ftData_KindCostumeFiles[24][i].s[1], "PlyTuvomax5K_Share_joint");
    EXPECT_EQ(ftData_KindCostumeFiles[24][i].s[2], nullptr);
  }
}

TEST_F(KindTables, CostumeCounts) {
  const int counts[game_fighter_kinds] = {5, 4, 6, 5, 6, 4, 5, 5, 4, 5, 4, 4, 4, 5, 6, 5, 4,
                                          4, 5, 5, 5, 5, 4, 4, 4, 5, 5, 1, 1, 1, 1, 1, 1};
  for (int k = 0; k < game_fighter_kinds; ++k) {
    EXPECT_EQ(ftData_KindCostumes[k].numCostumes, counts[k]) << k;
    EXPECT_NE(ftData_KindCostumes[k].costume_list, nullptr) << k;
  }
}

TEST_F(KindTables, DemoNames) {
  EXPECT_STREQ(ftData_803C2468[0]->s[0], "ftDemoResultMotionFileTovrel");
  EXPECT_STREQ(ftData_803C2468[0]->s[3], "ftDemoViWaitMotionFileTovrel");
  EXPECT_STREQ(ftData_803C2468[11]->s[2], "ftDemoEndingMotionFileVooli");
  EXPECT_STREQ(ftData_803C2468[11]->s[3], "ftDemoViWaitMotionFileDumo");
  for (int i = 0; i < 4; ++i) EXPECT_EQ(ftData_803C2468[31]->s[i], nullptr);
  for (int k : {27, 28, 29, 30, 32}) EXPECT_EQ(ftData_803C2468[k], nullptr) << k;
}

TEST_F(KindTables, GemmowMotionFiles) {
  EXPECT_STREQ(ftData_803C24EC[4](11), "ftDemoVi0501MotionFileGemmow");
  EXPECT_STREQ(ftData_803C24EC[4](14), "ftDemoVi0502MotionFileGemmow");
  EXPECT_NE(ftData_803C24EC[0], nullptr);
  EXPECT_NE(ftData_803C24EC[0], ftData_803C24EC[17]);
}

TEST_F(KindTables, OtherArrays) {
  int resets = 0;
  for (KindReset r : ftData_KindResetCallbacks) resets += r != nullptr;
  EXPECT_EQ(resets, 2);
  EXPECT_NE(ftData_KindResetCallbacks[15], nullptr);
  EXPECT_NE(ftData_KindModelEvents.repeat[4], nullptr);
  EXPECT_NE(ftData_KindModelEvents.object[15], nullptr);
  EXPECT_EQ(ftData_KindModelEvents.repeat[0], nullptr);
  EXPECT_NE(ftData_KindAccessoryMotion[4].on_accessory_frame, nullptr);
  EXPECT_EQ(ftData_KindAccessoryMotion[15].on_motion_change, nullptr);
  EXPECT_NE(ftData_KindExtCallbacks[4], nullptr);
  EXPECT_EQ(ftData_KindExtCallbacks[15], nullptr);
}

TEST_F(KindTables, ActionStateTablesOfTheKinds) {
  // The tables whose numbers are given whole: kind 32's own and the four
  // demo extra tables.
  std::vector<MotionTableInfo> given;
  for (const MotionTableInfo& t : motion_tables()) {
    if (t.numbers != nullptr) given.push_back(t);
  }
  install_motion_states(given, MotionNumberSet{});

  MotionState* own = ftData_KindMotionStates[32];
  ASSERT_EQ(own, ftData_MotionStates_Kind32);
  // State 341 is kind 32's only own state.
  const MotionState* wait = motion_row(341, common_motion_states, ftData_MotionStateList, own);
  EXPECT_EQ(wait, own);
  EXPECT_EQ(wait->anim_id, 295);
  EXPECT_EQ(state_flags(*wait), 0u);
  EXPECT_EQ(wait->x8.move_id, 1);
  EXPECT_EQ(wait->x8.x9, 0x40);
  EXPECT_EQ(wait->anim_cb, unbuilt_callback<"ftJz_WaitReverse_Anim">);
  EXPECT_EQ(wait->cam_cb, unbuilt_callback<"ftCamera_UpdateCameraBox">);

  const std::pair<int, std::size_t> demo[] = {{0, 2}, {4, 4}, {17, 2}, {31, 1}};
  for (auto [kind, count] : demo) {
    SCOPED_TRACE(kind);
    MotionState* rows = ftData_UnkMotionStates0[kind];
    ASSERT_NE(rows, nullptr);
    EXPECT_EQ(entry(40, kind), rows);
    auto info = std::find_if(given.begin(), given.end(), [&](const MotionTableInfo& t) { return t.rows == rows; });
    ASSERT_NE(info, given.end());
    EXPECT_EQ(info->count, count);
    for (std::size_t j = 0; j < count; ++j) {
      // Demo state 14 + j is row j.
      const MotionState* r = motion_row(14 + j, demo_motion_states, ftData_803C52A0, rows);
      EXPECT_EQ(r, rows + j);
      EXPECT_EQ(r->anim_id, 14 + static_cast<std::int32_t>(j));
      EXPECT_EQ(state_flags(*r), 0u);
      EXPECT_EQ(r->x8.move_id, 1);
      EXPECT_EQ(r->x8.x9, 0);
      EXPECT_EQ(r->phys_cb, unbuilt_callback<"ftco_800c7158">);
      for (TKV_GObjEvent cb : {r->anim_cb, r->input_cb, r->coll_cb, r->cam_cb}) EXPECT_EQ(cb, nullptr);
    }
  }
  for (int kind : {29, 30}) EXPECT_EQ(ftData_KindMotionStates[kind], nullptr) << kind;
  EXPECT_EQ(ftData_UnkMotionStates0[1], nullptr);
}

TEST(DemoRanges, AnswersAndNulls) {
  struct Case {
    DemoMotionRange fn;
    std::int32_t motion, first, last;  // -1: untouched
  };
  const Case cases[] = {
      {ftQh_Init_UnkDemoCallbacks0, 12, 14, 16}, {ftQh_Init_UnkDemoCallbacks0, 14, 17, 17},
      {ftQh_Init_UnkDemoCallbacks0, 15, -1, -1}, {ftQd_Init_UnkDemoCallbacks0, 9, 14, 14},
      {ftQd_Init_UnkDemoCallbacks0, 10, 15, 15}, {ftQd_Init_UnkDemoCallbacks0, 11, -1, -1},
      {ftVg_Init_UnkDemoCallbacks0, 15, 14, 14}, {ftVg_Init_UnkDemoCallbacks0, 9, -1, -1},
  };
  for (const Case& c : cases) {
    std::int32_t first = -1, last = -1;
    c.fn(c.motion, &first, &last);
    EXPECT_EQ(first, c.first) << c.motion;
    EXPECT_EQ(last, c.last) << c.motion;
  }
  for (std::int32_t m = 0; m < 20; ++m) {
    std::int32_t a[2] = {-1, -1}, b[2] = {-1, -1};
    ftQd_Init_UnkDemoCallbacks0(m, &a[0], &a[1]);
    ftQz_Init_UnkDemoCallbacks0(m, &b[0], &b[1]);
    EXPECT_EQ(0, std::memcmp(a, b, sizeof a)) << m;
  }
  std::int32_t last = -1;
  ftQd_Init_UnkDemoCallbacks0(9, nullptr, &last);  // reported, not written
  EXPECT_EQ(last, 14);
}

TEST_F(KindTables, SecondInstallationKeepsCallbacks) {
  void* before = entry(4, 21);
  install_fighter_kind_tables();
  EXPECT_EQ(entry(4, 21), before);
  EXPECT_STREQ(ftData_803C1F40[13].file, "PlQv.dat");
}

}  // namespace
