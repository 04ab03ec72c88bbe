#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "quorl_core/src/panic.hpp"
#include "quorl_fighter/src/tables_kind.hpp"
#include "quorl_fighter/src/tu/ftdata.hpp"
#include "quorl_runtime/src/imports.hpp"
#include "quorl_types/gen/records_fighter_image.hpp"

namespace {

using quorl_types::gen::Fighter;

std::vector<std::string> calls;

class FtDataTest : public ::testing::Test {
 protected:
  void SetUp() override {
    quorl_fighter::install_fighter_kind_tables();
    calls.clear();
    ftdata::lbDvd_800178E8.fn = [](std::int32_t k, const char* name, std::int32_t a, std::int32_t b, std::int32_t c,
                                   std::int32_t d, std::int32_t e, std::int32_t f, std::int32_t g) {
      calls.push_back(fmt::format("{} {} {} {} {} {} {} {} {}", k, name, a, b, c, d, e, f, g));
    };
    ftdata::efAsync_LoadAsync.fn = [](std::int32_t bank) { calls.push_back(fmt::format("effects {}", bank)); };
    ftdata::ftData_SetupQelKinds.fn = [] { calls.emplace_back("qel"); };
    ftdata::ftData_BindDefinedKinds.fn = [] { calls.emplace_back("defined"); };
    ftdata::ftData_EffectBank[0] = 7;
    ftdata::VuruGame_ClearProfileStorage.fn = [] { calls.emplace_back("profiles"); };
    ftdata::ftData_ClearDefinedRows.fn = [] { calls.emplace_back("rows"); };
    ftdata::ftThrow_ResetBanks.fn = [] { calls.emplace_back("banks"); };
    quorl_runtime::report::OSReport.fn = [](const char* format, std::uint32_t length,
                                            const quorl_runtime::cformat::Arg*,
                                            std::uint32_t) { calls.emplace_back(format, length); };
  }
  void TearDown() override {
    ftdata::lbDvd_800178E8.fn = nullptr;
    ftdata::efAsync_LoadAsync.fn = nullptr;
    ftdata::ftData_SetupQelKinds.fn = nullptr;
    ftdata::ftData_BindDefinedKinds.fn = nullptr;
    ftdata::VuruGame_ClearProfileStorage.fn = nullptr;
    ftdata::ftData_ClearDefinedRows.fn = nullptr;
    ftdata::ftThrow_ResetBanks.fn = nullptr;
    quorl_runtime::report::OSReport.fn = nullptr;
  }
};

TEST_F(FtDataTest, PreloadOneCostume) {
  ftdata::ftData_800855C8(0, 1);
  EXPECT_EQ(calls, (std::vector<std::string>{"qel", "defined", "2 PlQd.dat 4 4 0 1 4 2 0", "2 PlQdYe.dat 4 4 0 1 3 1 0",
                                             "effects 7", "1 PlQdAJ.dat 5 5 0 0 1 8 0"}));
}

TEST_F(FtDataTest, PreloadEveryCostumeAndTheFirstPastTheCount) {
  ftdata::ftData_800855C8(0, 255);
  ASSERT_EQ(calls.size(), 10u);
  EXPECT_EQ(calls[3], "2 PlQdNr.dat 4 4 0 1 3 1 0");
  EXPECT_EQ(calls[7], "2 PlQdGr.dat 4 4 0 1 3 1 0");
  calls.clear();
  ftdata::ftData_800855C8(0, 5);  // the count: costume 0 only
  EXPECT_EQ(calls[3], "2 PlQdNr.dat 4 4 0 1 3 1 0");
  EXPECT_EQ(calls.size(), 6u);
}

TEST_F(FtDataTest, PreloadOfAKindWithoutDataArchive) {
  const char* saved = quorl_fighter::ftData_803C1F40[0].file;
  quorl_fighter::ftData_803C1F40[0].file = nullptr;
  ftdata::ftData_800855C8(0, 0);
  quorl_fighter::ftData_803C1F40[0].file = saved;
  EXPECT_EQ(calls, (std::vector<std::string>{"qel", "defined", "2 PlQdNr.dat 4 4 0 1 3 1 0", "effects 7",
                                             "1 PlQdAJ.dat 5 5 0 0 1 8 0"}));
  EXPECT_THROW(ftdata::ftData_800855C8(127, 0), quorl::Panic);
}

TEST_F(FtDataTest, ReferenceCounts) {
  ftdata::ftData_RefCounts[3] = 0;
  ftdata::ftData_80085560(3, 2);
  ftdata::ftData_80085560(3, -2);
  EXPECT_EQ(ftdata::ftData_RefCounts[3], 0);
  try {
    ftdata::ftData_80085560(3, -1);
    FAIL();
  } catch (const quorl::Panic& p) {
    EXPECT_EQ(p.message(), "ftdata:1944");
  }
  EXPECT_EQ(calls, std::vector<std::string>{"fighter reference counter error!\n"});
  ftdata::ftData_RefCounts[3] = 0;
  EXPECT_THROW(ftdata::ftData_80085560(127, 1), quorl::Panic);
}

TEST_F(FtDataTest, KindHook) {
  EXPECT_EQ(ftdata::ftData_800857E0(5, 1, 2, 3), 0);
  ftdata::ftData_KindHooks[5] = [](std::int32_t k, std::uintptr_t a, std::uintptr_t b, std::uintptr_t c) {
    return static_cast<std::int32_t>(k * 1000 + a * 100 + b * 10 + c);
  };
  EXPECT_EQ(ftdata::ftData_800857E0(5, 1, 2, 3), 5123);
  ftdata::ftData_KindHooks[5] = nullptr;
}

TEST_F(FtDataTest, SlotFlagClearedForTheLastFighterOfItsSlot) {
  static Fighter a, b;
  std::memset(static_cast<void*>(&a), 0, sizeof a);
  std::memset(static_cast<void*>(&b), 0, sizeof b);
  GObj ga{}, gb{};
  ga.user_data = &a;
  gb.user_data = &b;
  ga.next = &gb;
  a.x61C = 2;
  b.x61C = 2;
  GObj* heads[9] = {};
  heads[8] = &ga;
  GObj** saved = TKV_GObjLib.plink_head;
  TKV_GObjLib.plink_head = heads;
  ftdata::ftData_SlotFlags[2].flags = 0xFF;
  ftdata::ftData_ClearSlotFlag(&a);
  EXPECT_EQ(ftdata::ftData_SlotFlags[2].flags, 0xFF);  // b is still out
  b.x61C = 3;
  ftdata::ftData_ClearSlotFlag(&a);
  EXPECT_EQ(ftdata::ftData_SlotFlags[2].flags, 0x7F);
  a.x61C = -1;
  ftdata::ftData_SlotFlags[2].flags = 0xFF;
  ftdata::ftData_ClearSlotFlag(&a);
  EXPECT_EQ(ftdata::ftData_SlotFlags[2].flags, 0xFF);
  TKV_GObjLib.plink_head = saved;
}

TEST_F(FtDataTest, PerSceneReset) {
  static int marker;
  ftdata::ftData_Loaded[0] = reinterpret_cast<quorl_types::gen::ftData*>(&marker);
  ftdata::ftData_MotionAnims[0] = {&marker, 300};
  ftdata::ftData_DemoAnims[0] = {&marker, 14};
  quorl_fighter::UnkCostumeList& list = quorl_fighter::ftData_KindCostumes[0];
  list.costume_list[1].joint = &marker;
  list.costume_list[1].pad_x8 = 5;
  list.costume_list[1].x14_archive = &marker;
  ftdata::ftData_SlotFlags[4] = {9, 0xFF};
  ftdata::ftData_ResetKindState();
  EXPECT_EQ(calls, (std::vector<std::string>{"profiles", "rows", "banks"}));
  EXPECT_EQ(ftdata::ftData_Loaded[0], nullptr);
  EXPECT_EQ(ftdata::ftData_MotionAnims[0].data, nullptr);
  EXPECT_EQ(ftdata::ftData_MotionAnims[0].count, 300);
  EXPECT_EQ(ftdata::ftData_DemoAnims[0].count, 14);
  EXPECT_EQ(list.costume_list[1].joint, nullptr);
  EXPECT_EQ(list.costume_list[1].pad_x8, 0u);
  EXPECT_EQ(list.costume_list[1].x14_archive, &marker);
  EXPECT_EQ(list.numCostumes, 5);
  EXPECT_EQ(ftdata::ftData_SlotFlags[4].word, 0);
  EXPECT_EQ(ftdata::ftData_SlotFlags[4].flags, 0x1F);
}

}  // namespace
