// The stage's archive slots: loads with and without a file, the stage
// record's publics, the particle bank, the row search and the fifth archive.
#include <gtest/gtest.h>

#include "quorl_world/tests/ground_env.hpp"

namespace {

using quorl::test::panic_text;

struct Files : grtest::Env {
  static inline std::vector<std::string> banks;
  static inline bool has_texg = true;
  Files() {
    banks.clear();
    has_texg = true;
    grdatfiles::lbArchive_80016F80.fn = [](TKV_Archive** out, const char*) {
      *out = reinterpret_cast<TKV_Archive*>(&env().stage);
      return false;
    };
    grdatfiles::lbArchive_LoadArchive.fn = [](const char*) { return reinterpret_cast<TKV_Archive*>(&env().stage); };
    TKV_ArchiveGetPublicAddress.fn = [](TKV_Archive*, const char* name) -> void* {
      static int ptcl = 0, texg = 0;
      std::string n = name;
      if (n == "map_head") return &env().stage.head;
      if (n == "grGroundParam") return &env().stage.param;
      if (n == "map_ptcl") return &ptcl;
      if (n == "map_texg" && has_texg) return &texg;
      return nullptr;
    };
    grdatfiles::psInitDataBank.fn = [](std::int32_t b, void*, void*, void*, void*) {
      banks.push_back("init " + std::to_string(b));
    };
    grdatfiles::psRegisterDataBank.fn = [](std::int32_t b, void*, void*, void*, void*) {
      banks.push_back("register " + std::to_string(b));
    };
  }
  ~Files() {
    grdatfiles::lbArchive_80016F80.fn = nullptr;
    grdatfiles::lbArchive_LoadArchive.fn = nullptr;
    TKV_ArchiveGetPublicAddress.fn = nullptr;
    grdatfiles::psInitDataBank.fn = nullptr;
    grdatfiles::psRegisterDataBank.fn = nullptr;
  }
};

TEST(GrDatFiles, ALoadWithoutAFileTakesTheDefaults) {
  Files env;
  int old = 0;
  stage_info.coll_data = reinterpret_cast<MapCollData*>(&old);
  UnkStageDat* head = grDatFiles_LoadStageFile(nullptr, false, true);
  EXPECT_EQ(head, &grDatFiles_EmptyHead);
  EXPECT_EQ(reinterpret_cast<std::intptr_t>(grDatFiles_Slots[0].archive), -1);
  EXPECT_EQ(stage_info.coll_data, nullptr);
  ASSERT_NE(stage_info.param, nullptr);
  EXPECT_EQ(Ground_GetGroundParamX0(), 1.0f);
  EXPECT_EQ(grDatFiles_FindRowArchive(0), nullptr);  // the empty header has no rows
}

TEST(GrDatFiles, ALoadFillsTheStageRecordAndTheParticleBank) {
  Files env;
  EXPECT_EQ(grDatFiles_LoadStageFile("/GrX.dat", false, true), &env.stage.head);
  EXPECT_EQ(stage_info.param, &env.stage.param);
  EXPECT_EQ(stage_info.coll_data, nullptr);  // a missing public leaves its field null
  std::vector<std::string> want = {"init 64"};
  EXPECT_EQ(Files::banks, want);
  // Without "map_texg" the particles stay unregistered.
  Files::has_texg = false;
  grDatFiles_ClearSlots();
  Files::banks.clear();
  grDatFiles_LoadStageFile("/GrX.dat", false, false);
  EXPECT_TRUE(Files::banks.empty());
}

TEST(GrDatFiles, RowsAreFoundInTheFirstSlotHoldingThem) {
  Files env;
  UnkStageDat other{};
  grDatFiles_Slots[0] = {reinterpret_cast<TKV_Archive*>(&other), &other, 0};
  grDatFiles_Slots[1] = {reinterpret_cast<TKV_Archive*>(&env.stage), &env.stage.head, 0};
  EXPECT_EQ(grDatFiles_FindRowArchive(0), &grDatFiles_Slots[1]);
  EXPECT_EQ(grDatFiles_FindRowArchive(1), nullptr);
  EXPECT_EQ(grDatFiles_FindRowArchive(-1), nullptr);
  static grDatFiles_Slot scripted{};
  ScriptGame_StageSlotArchive.fn = [](std::int32_t) { return static_cast<void*>(&scripted); };
  EXPECT_EQ(grDatFiles_FindRowArchive(-1), &scripted);
  EXPECT_EQ(grDatFiles_GetArchive(), &scripted);
}

TEST(GrDatFiles, AFifthArchiveStops) {
  Files env;
  for (int i = 0; i < 4; ++i) grDatFiles_LoadStageFile("/GrX.dat", true, false);
  EXPECT_EQ(panic_text([] { grDatFiles_LoadStageFile("/GrX.dat", true, false); }), "__assert: line 229: 0");
}

}  // namespace
