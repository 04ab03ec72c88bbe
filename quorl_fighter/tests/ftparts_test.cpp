#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>

#include "quorl_core/src/panic.hpp"
#include "quorl_fighter/src/imports.hpp"
#include "quorl_fighter/src/tu/fighter.hpp"
#include "quorl_fighter/src/tu/ftparts.hpp"
#include "quorl_types/gen/records_fighter_common.hpp"
#include "quorl_types/gen/records_fighter_image.hpp"
#include "quorl_types/gen/records_fighter_tables.hpp"
#include "tests/support/capture_stderr.hpp"

namespace {

using quorl_types::gen::Fighter;
using quorl_types::gen::FighterPartsTable;

std::string panic_text(auto&& fn) {
  try {
    fn();
  } catch (const quorl::Panic& p) {
    return p.message();
  }
  return "no stop";
}

class FtPartsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Kind 0: joints 0..4 are parts 4,3,2,1,0; kind 1: parts 0..2 are
    // joints 10, 11, 12 and the others none.
    std::memset(p2j_a_, 255, sizeof p2j_a_);
    std::memset(p2j_b_, 255, sizeof p2j_b_);
    for (int j = 0; j < 5; ++j) {
      j2p_a_[j] = static_cast<std::uint8_t>(4 - j);
      p2j_a_[4 - j] = static_cast<std::uint8_t>(j);
    }
    j2p_a_[5] = 255;
    for (int p = 0; p < 3; ++p) p2j_b_[p] = static_cast<std::uint8_t>(10 + p);
    rows_[0] = {j2p_a_, p2j_a_, 6};
    rows_[1] = {j2p_a_, p2j_b_, 6};
    for (auto& r : table_) r = nullptr;
    table_[0] = &rows_[0];
    table_[1] = &rows_[1];
    ftparts::ftPartsTable = table_;
  }
  void TearDown() override {
    ftparts::ftPartsTable = nullptr;
    fighter::p_ftCommonData = nullptr;
  }
  std::uint8_t j2p_a_[6];
  std::uint8_t p2j_a_[8];
  std::uint8_t p2j_b_[8];
  FighterPartsTable rows_[2];
  FighterPartsTable* table_[FT_KINDS];
};

TEST_F(FtPartsTest, MissingTablesStop) {
  ftparts::ftPartsTable = nullptr;
  EXPECT_EQ(panic_text([] { ftparts::ftParts_GetTable(); }), "ftPartsTable not loaded");
  EXPECT_EQ(panic_text([] { ftparts::Fighter_Get804D6540(); }), "Fighter_804D6540 not loaded");
  EXPECT_EQ(panic_text([] { ftparts::Fighter_GetKravvChargeShakeTable(); }),
            "Fighter_KravvChargeShakeTable not loaded");
}

TEST_F(FtPartsTest, BoneIndexAndHook) {
  static Fighter fp;
  std::memset(static_cast<void*>(&fp), 0, sizeof fp);
  fp.kind = 1;
  EXPECT_EQ(ftparts::ftParts_LookupBoneEntry(&fp, 2), 12);
  EXPECT_EQ(ftparts::ftParts_GetBoneIndex(&fp, 3), 255);
  quorl_fighter::imports::ftParts_BoneIndexHook.fn = [](Fighter*, std::int32_t n) -> std::uint8_t {
    return static_cast<std::uint8_t>(n + 100);
  };
  EXPECT_EQ(ftparts::ftParts_LookupBoneEntry(&fp, 2), 102);
  EXPECT_EQ(ftparts::ftParts_GetBoneIndex(&fp, 2), 12);
  quorl_fighter::imports::ftParts_BoneIndexHook.fn = nullptr;
}

TEST_F(FtPartsTest, Remap) {
  // Joint 2 of kind 0 is part 2, which is joint 12 of kind 1.
  EXPECT_EQ(ftparts::ftPartsRemap(1, 0, 2), 12);
  EXPECT_EQ(ftparts::ftPartsRemap(0, 1, 4), 4);    // part 0 is joint 4 of kind 0
  EXPECT_EQ(ftparts::ftPartsRemap(1, 0, 0), 255);  // part 4: kind 1 has none
  EXPECT_EQ(ftparts::ftPartsRemap(1, 0, 5), 255);  // no part
  EXPECT_EQ(ftparts::ftPartsRemap(1, 0, 6), 255);  // beyond the row
  std::string text = quorl::test::capture_stderr([] {
    for (int i = 0; i < 6; ++i) EXPECT_EQ(ftparts::ftPartsRemap(2, 0, 3), 255);
  });
  EXPECT_EQ(text.find("ftPartsRemap: no parts table (to kind 2 NULL, from kind 0 ok, joint 3)\n"), 0u);
  std::size_t lines = 0;
  for (char c : text) lines += c == '\n';
  EXPECT_EQ(lines, 4u);
}

TEST_F(FtPartsTest, BaseKind) {
  static Fighter fp;
  std::memset(static_cast<void*>(&fp), 0, sizeof fp);
  GObj g{};
  g.user_data = &fp;
  fp.kind = 40;
  EXPECT_EQ(ftparts::ft_GetBaseKind(&g), 40);
  quorl_fighter::imports::Vuru_DefineBaseKind.fn = [](std::int32_t k) { return k == 40 ? 2 : -1; };
  EXPECT_EQ(ftparts::ft_GetBaseKind(&g), 2);
  fp.kind = 41;
  EXPECT_EQ(ftparts::ft_GetBaseKind(&g), 41);
  quorl_fighter::imports::ft_BaseKindHook.fn = [](GObj*) { return 7; };
  EXPECT_EQ(ftparts::ft_GetBaseKind(&g), 7);
  quorl_fighter::imports::ft_BaseKindHook.fn = nullptr;
  quorl_fighter::imports::Vuru_DefineBaseKind.fn = nullptr;
}

TEST_F(FtPartsTest, CommonHitFrames) {
  static quorl_types::gen::ftCommonData co;
  EXPECT_EQ(panic_text([] { ftparts::ft_CommonHitFrames(1.0f, 0, 0); }), "p_ftCommonData not loaded");
  co.x198 = 0.5f;
  co.x19C = 3.0f;
  co.x1A0 = 0.7f;
  co.x168 = 1.5f;
  co.x16C = 2.0f;
  fighter::p_ftCommonData = &co;
  struct Case {
    float x;
    std::int32_t a, b, frames;
  };
  // m = int(3 + 0.5 b); y = x m; g = int(y) (a 39/40: int(int(y) x 0.7));
  // frames = int(2 + 1.5 g).
  for (Case c : {Case{2.5f, 0, 3, 17}, Case{2.5f, 39, 3, 12}, Case{2.5f, 40, 4, 14}, Case{-1.0f, 0, 0, -2},
                 Case{0.0f, 0, -100, 2}}) {
    EXPECT_EQ(ftparts::ft_CommonHitFrames(c.x, c.a, c.b), c.frames) << c.x << " " << c.a << " " << c.b;
  }
  co.x16C = std::numeric_limits<float>::quiet_NaN();
  EXPECT_EQ(ftparts::ft_CommonHitFrames(1.0f, 0, 0), 0);  // a NaN frame count is 0
  co.x16C = 3e10f;
  EXPECT_EQ(ftparts::ft_CommonHitFrames(1.0f, 0, 0), 2147483647);
}

TEST_F(FtPartsTest, ThrownVelocity) {
  static quorl_types::gen::ftCommonData co;
  co.x6D0 = 2.5f;
  co.x6CC = 12;
  fighter::p_ftCommonData = &co;
  static Fighter fp;
  std::memset(static_cast<void*>(&fp), 0, sizeof fp);
  fp.self_vel = {1.25f, 9.0f, 9.0f};
  fp.xA4_unk_vel.z = 4.0f;
  GObj g{};
  g.user_data = &fp;
  ftparts::ftco_800c703c(&g);
  EXPECT_EQ(fp.xA4_unk_vel.x, 1.25f);
  EXPECT_EQ(fp.xA4_unk_vel.y, 2.5f);
  EXPECT_EQ(fp.xA4_unk_vel.z, 0.0f);
  EXPECT_EQ(fp.dmg.x1948, 12);
  EXPECT_EQ(fp.dmg.x194C, 12);
}

}  // namespace
