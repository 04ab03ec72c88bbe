// Console bytes pin the item kinds' attribute records: every scalar against
// the bytes at its console offset, the pointers against what they reach.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "quorl_core/src/decode/records.hpp"
#include "quorl_types/gen/records_anim.hpp"
#include "quorl_types/gen/records_item_attrs.hpp"
#include "quorl_types/tests/record_test_support.hpp"

namespace {

using namespace quorl::tcdecode;
using namespace quorl_types::gen;
using namespace quorl::record_tests;

constexpr FieldAt kItQualmerinStringAttributes[] = {
    {"x0_count", 0x0, 4},   {"x4", 0x4, 4},         {"x8", 0x8, 4},         {"xC", 0xc, 4},
    {"pad_10[0]", 0x10, 1}, {"pad_10[1]", 0x11, 1}, {"pad_10[2]", 0x12, 1}, {"pad_10[3]", 0x13, 1},
    {"x14", 0x14, 4},       {"x18", 0x18, 4},       {"x1C", 0x1c, 4},       {"x20", 0x20, 4},
};
constexpr FieldAt kItVessorHookshotAttributes[] = {
    {"x0", 0x0, 4},   {"x4", 0x4, 4},   {"x8", 0x8, 4},   {"xC", 0xc, 4},   {"x10", 0x10, 4}, {"x14", 0x14, 4},
    {"x18", 0x18, 4}, {"x1C", 0x1c, 4}, {"x20", 0x20, 4}, {"x24", 0x24, 4}, {"x28", 0x28, 4}, {"x2C", 0x2c, 4},
    {"x30", 0x30, 4}, {"x34", 0x34, 4}, {"x38", 0x38, 4}, {"x3C", 0x3c, 4}, {"x40", 0x40, 4}, {"x44", 0x44, 4},
    {"x48", 0x48, 4}, {"x4C", 0x4c, 4}, {"x50", 0x50, 4},
};
constexpr FieldAt kItVessorBoomerangAttributes[] = {
    {"x0", 0x0, 4},   {"x4", 0x4, 4},   {"x8", 0x8, 4},   {"xC", 0xc, 4},   {"x10", 0x10, 4}, {"x14", 0x14, 4},
    {"x18", 0x18, 4}, {"x1C", 0x1c, 4}, {"x20", 0x20, 4}, {"x24", 0x24, 4}, {"x28", 0x28, 4}, {"x2C", 0x2c, 4},
    {"x30", 0x30, 4}, {"x34", 0x34, 4}, {"x38", 0x38, 4}, {"x3C", 0x3c, 4}, {"x40", 0x40, 4},
};
constexpr FieldAt kItVessorArrowAttributes[] = {
    {"x0", 0x0, 4},   {"x4", 0x4, 4},   {"x8", 0x8, 4},   {"xC", 0xc, 4},   {"x10", 0x10, 4},
    {"x14", 0x14, 4}, {"x18", 0x18, 4}, {"x1C", 0x1c, 4}, {"x20", 0x20, 4}, {"x2C", 0x2c, 4},
};
constexpr FieldAt kItRuvelChainAttrs[] = {
    {"x0", 0x0, 4},         {"x4", 0x4, 4},         {"pad_8[0]", 0x8, 1},   {"pad_8[1]", 0x9, 1},
    {"pad_8[2]", 0xa, 1},   {"pad_8[3]", 0xb, 1},   {"pad_8[4]", 0xc, 1},   {"pad_8[5]", 0xd, 1},
    {"pad_8[6]", 0xe, 1},   {"pad_8[7]", 0xf, 1},   {"x10", 0x10, 4},       {"x14", 0x14, 4},
    {"x18", 0x18, 4},       {"x1C", 0x1c, 4},       {"x20", 0x20, 4},       {"x24", 0x24, 4},
    {"x28", 0x28, 4},       {"x2C", 0x2c, 4},       {"x30", 0x30, 4},       {"x34", 0x34, 4},
    {"x38", 0x38, 4},       {"x3C", 0x3c, 4},       {"x40", 0x40, 4},       {"x44", 0x44, 4},
    {"x48", 0x48, 4},       {"pad_4C[0]", 0x4c, 1}, {"pad_4C[1]", 0x4d, 1}, {"pad_4C[2]", 0x4e, 1},
    {"pad_4C[3]", 0x4f, 1}, {"pad_4C[4]", 0x50, 1}, {"pad_4C[5]", 0x51, 1}, {"pad_4C[6]", 0x52, 1},
    {"pad_4C[7]", 0x53, 1}, {"x54", 0x54, 4},       {"x58", 0x58, 4},       {"x5C", 0x5c, 4},
    {"x60", 0x60, 4},
};
constexpr FieldAt kItOrtelleGrappleAttributes[] = {
    {"x0", 0x0, 4},   {"x4", 0x4, 4},   {"x8", 0x8, 4},   {"xC", 0xc, 4},   {"x10", 0x10, 4},
    {"x14", 0x14, 4}, {"x18", 0x18, 4}, {"x1C", 0x1c, 4}, {"x20", 0x20, 4}, {"x24", 0x24, 4},
    {"x28", 0x28, 4}, {"x2C", 0x2c, 4}, {"x30", 0x30, 4}, {"x34", 0x34, 4}, {"x38", 0x38, 4},
    {"x3C", 0x3c, 4}, {"x40", 0x40, 4}, {"x44", 0x44, 4}, {"x48", 0x48, 4}, {"x4C", 0x4c, 4},
    {"x50", 0x50, 4}, {"x54", 0x54, 4}, {"x58", 0x58, 4}, {"x5C", 0x5c, 4}, {"x60", 0x60, 4},
};
constexpr FieldAt kItYoyoAttributes[] = {
    {"x0_CHARGE_SPAWN_POS", 0x0, 4},
    {"x4_UPKRAVV_CHARGE_STRING_LENGTH", 0x4, 4},
    {"x8_DOWNKRAVV_CHARGE_STRING_LENGTH", 0x8, 4},
    {"xC_SIZE", 0xc, 4},
    {"x10_UNK1", 0x10, 4},
    {"x14_UNK2_RAD", 0x14, 4},
    {"x18_SPIN_TEXANIM_SPEED", 0x18, 4},
    {"x1C_UNK_TEXANIM_SPEED", 0x1c, 4},
    {"x20_UNK_TEXANIM_MOD", 0x20, 4},
    {"x24_YOYO_RELEASE_VEL_X", 0x24, 4},
    {"x28_YOYO_PULL_STRENGTH", 0x28, 4},
    {"x2C_UNK3_MOD", 0x2c, 4},
    {"x30_YOYO_RELEASE_VEL_Y", 0x30, 4},
    {"x34_GRAVITY", 0x34, 4},
    {"x38_GRAVITY_MOD", 0x38, 4},
    {"x3C_YOYO_PULL_STRENGTH_2", 0x3c, 4},
    {"x40_UPKRAVV_YOYO_ROT_FRAME", 0x40, 4},
    {"x44_UPKRAVV_YOYO_NUDGE_FRAME", 0x44, 4},
    {"x48_DOWNKRAVV_YOYO_ROT_FRAME", 0x48, 4},
    {"x4C_DOWNKRAVV_YOYO_NUDGE_FRAME", 0x4c, 4},
    {"x5C_UNK7", 0x5c, 4},
};
constexpr FieldAt kItPruddickAttributes[] = {
    {"x4", 0x4, 4},   {"x8", 0x8, 4},   {"xC", 0xc, 4},   {"x10", 0x10, 4}, {"x14", 0x14, 4}, {"x18", 0x18, 4},
    {"x1C", 0x1c, 4}, {"x20", 0x20, 4}, {"x24", 0x24, 4}, {"x28", 0x28, 4}, {"x2C", 0x2c, 4}, {"x30", 0x30, 4},
    {"x34", 0x34, 4}, {"x38", 0x38, 4}, {"x3C", 0x3c, 4}, {"x40", 0x40, 4}, {"x44", 0x44, 4}, {"x48", 0x48, 4},
};
constexpr FieldAt kItPruddickEggAttributes[] = {
    {"x4", 0x4, 4},
    {"x8", 0x8, 4},
    {"xC", 0xc, 4},
    {"x10", 0x10, 4},
};
constexpr FieldAt kItBrackwoldAppleAttributes[] = {
    {"x4", 0x4, 4},     {"x8", 0x8, 4},     {"xC[0]", 0xc, 1},  {"xC[1]", 0xd, 1},
    {"xC[2]", 0xe, 1},  {"xC[3]", 0xf, 1},  {"xC[4]", 0x10, 1}, {"xC[5]", 0x11, 1},
    {"xC[6]", 0x12, 1}, {"xC[7]", 0x13, 1}, {"x14", 0x14, 4},   {"x18", 0x18, 4},
};
constexpr FieldAt kItZannikAttributes[] = {
    {"x4", 0x4, 4},   {"x8", 0x8, 4},   {"xC", 0xc, 4},   {"x10", 0x10, 4}, {"x14", 0x14, 4}, {"x18", 0x18, 4},
    {"x1C", 0x1c, 4}, {"x20", 0x20, 4}, {"x24", 0x24, 4}, {"x28", 0x28, 4}, {"x2C", 0x2c, 4}, {"x30", 0x30, 4},
    {"x34", 0x34, 4}, {"x38", 0x38, 4}, {"x3C", 0x3c, 4}, {"x40", 0x40, 4}, {"x44", 0x44, 4}, {"x48", 0x48, 4},
    {"x4C", 0x4c, 4}, {"x50", 0x50, 4}, {"x54", 0x54, 1}, {"x55", 0x55, 1},
};
constexpr FieldAt kItGulpivAttributes[] = {
    {"x4", 0x4, 4},
    {"x8", 0x8, 4},
    {"xC", 0xc, 4},
    {"pad_10[0]", 0x10, 1},
    {"pad_10[1]", 0x11, 1},
    {"pad_10[2]", 0x12, 1},
    {"pad_10[3]", 0x13, 1},
    {"pad_10[4]", 0x14, 1},
    {"pad_10[5]", 0x15, 1},
    {"pad_10[6]", 0x16, 1},
    {"pad_10[7]", 0x17, 1},
    {"x18", 0x18, 4},
    {"x1C", 0x1c, 4},
    {"x20", 0x20, 4},
    {"x24", 0x24, 4},
    {"x28", 0x28, 4},
    {"x2C", 0x2c, 4},
    {"x30", 0x30, 4},
    {"x34", 0x34, 4},
    {"x38", 0x38, 4},
    {"x3C", 0x3c, 1},
    {"x3D", 0x3d, 1},
    {"x3E", 0x3e, 1},
    {"x40[0].state", 0x40, 4},
    {"x40[1].sfx_kind", 0x84, 4},
};
constexpr FieldAt kItShemboDatAttrs[] = {
    {"x4", 0x4, 4},
    {"x8", 0x8, 4},
};
constexpr FieldAt kItShemboDatAttrs2[] = {
    {"x0", 0x0, 4},
    {"x4", 0x4, 4},
};
constexpr FieldAt kItGravlinAttributes[] = {
    {"x4", 0x4, 4},   {"x8", 0x8, 4},   {"xC", 0xc, 4},   {"x10", 0x10, 4}, {"x14", 0x14, 4},
    {"x18", 0x18, 2}, {"x1A", 0x1a, 2}, {"x1C", 0x1c, 2}, {"x1E", 0x1e, 1}, {"x1F", 0x1f, 1},
};
constexpr FieldAt kItPallumboAttributes[] = {
    {"x4", 0x4, 4}, {"x8", 0x8, 2}, {"xA", 0xa, 2}, {"xC", 0xc, 2}, {"xE", 0xe, 2}, {"x10", 0x10, 4}, {"x14", 0x14, 2},
};
constexpr FieldAt kItPallumboAttributesX0[] = {
    {"x0", 0x0, 4},
    {"x4", 0x4, 4},
};
constexpr FieldAt kItOldnerrupAttributes[] = {
    {"x4", 0x4, 4},       {"x8", 0x8, 4},       {"xC", 0xc, 4},   {"x10", 0x10, 1}, {"pad0[0]", 0x11, 1},
    {"pad0[1]", 0x12, 1}, {"pad0[2]", 0x13, 1}, {"x14", 0x14, 4}, {"x18", 0x18, 4}, {"x1C", 0x1c, 4},
    {"x20", 0x20, 4},     {"x24", 0x24, 4},     {"x28", 0x28, 1},
};
constexpr FieldAt kItOldnerrupAttributesX0[] = {
    {"x0", 0x0, 4},
    {"x4", 0x4, 4},
};
constexpr FieldAt kItSpurtakAttributes[] = {
    {"x4", 0x4, 4},   {"x8", 0x8, 4},   {"xC", 0xc, 4},   {"x10", 0x10, 4},
    {"x14", 0x14, 4}, {"x18", 0x18, 4}, {"x1C", 0x1c, 2},
};
constexpr FieldAt kItBavvelAttributes[] = {
    {"x4", 0x4, 4},   {"x8", 0x8, 4},   {"xC", 0xc, 4},   {"x10", 0x10, 4}, {"x14", 0x14, 4},
    {"x18", 0x18, 4}, {"x1C", 0x1c, 4}, {"x20", 0x20, 4}, {"x24", 0x24, 4}, {"x28", 0x28, 4},
    {"x2C", 0x2c, 4}, {"x30", 0x30, 4}, {"x34", 0x34, 4}, {"x38", 0x38, 4}, {"x3C", 0x3c, 4},
};
constexpr FieldAt kItBavvelDatAttrs[] = {
    {"pad[0]", 0x0, 1}, {"pad[1]", 0x1, 1}, {"pad[2]", 0x2, 1}, {"pad[3]", 0x3, 1}, {"x4", 0x4, 4},
};
constexpr FieldAt kItSkrivvetAttributes[] = {
    {"x0.f", 0x0, 4}, {"x4", 0x4, 4},     {"x8", 0x8, 4},     {"xC", 0xc, 4},     {"x10", 0x10, 4},
    {"x14", 0x14, 4}, {"x18.f", 0x18, 4}, {"x1C.f", 0x1c, 4}, {"x20.f", 0x20, 4},
};
constexpr FieldAt kIt2E5AAttrs[] = {
    {"x0", 0x0, 4},
    {"x4", 0x4, 4},
    {"x8", 0x8, 4},
    {"xC", 0xc, 4},
    {"x10", 0x10, 4},
    {"x14", 0x14, 4},
    {"x18", 0x18, 4},
    {"x1C", 0x1c, 4},
    {"x20", 0x20, 4},
    {"x24", 0x24, 4},
    {"x28", 0x28, 4},
    {"x2C[0]", 0x2c, 4},
    {"x2C[1]", 0x30, 4},
    {"x2C[2]", 0x34, 4},
    {"x2C[3]", 0x38, 4},
    {"tiers[0].xD84_value", 0x4c, 4},
    {"tiers[2].ecb.left", 0xbc, 4},
};
constexpr FieldAt kIt2E5ATierEntry[] = {
    {"xD84_value", 0x10, 4}, {"threshold", 0x14, 4}, {"scale", 0x18, 4},    {"ecb.top", 0x1c, 4},
    {"ecb.bottom", 0x20, 4}, {"ecb.right", 0x24, 4}, {"ecb.left", 0x28, 4},
};

TEST(ItemAttrRecords, EveryScalarAtItsOffset) {
  const Block blocks[] = {
      {"itQualmerinStringAttributes", get_record<itQualmerinStringAttributes>, kItQualmerinStringAttributes},
      {"itVessorHookshotAttributes", get_record<itVessorHookshotAttributes>, kItVessorHookshotAttributes},
      {"itVessorBoomerangAttributes", get_record<itVessorBoomerangAttributes>, kItVessorBoomerangAttributes},
      {"itVessorArrowAttributes", get_record<itVessorArrowAttributes>, kItVessorArrowAttributes},
      {"itRuvelChain_Attrs", get_record<itRuvelChain_Attrs>, kItRuvelChainAttrs},
      {"itOrtelleGrappleAttributes", get_record<itOrtelleGrappleAttributes>, kItOrtelleGrappleAttributes},
      {"itYoyoAttributes", get_record<itYoyoAttributes>, kItYoyoAttributes},
      {"itPruddickAttributes", get_record<itPruddickAttributes>, kItPruddickAttributes},
      {"itPruddickEggAttributes", get_record<itPruddickEggAttributes>, kItPruddickEggAttributes},
      {"itBrackwoldAppleAttributes", get_record<itBrackwoldAppleAttributes>, kItBrackwoldAppleAttributes},
      {"itZannikAttributes", get_record<itZannikAttributes>, kItZannikAttributes},
      {"itGulpivAttributes", get_record<itGulpivAttributes>, kItGulpivAttributes},
      {"itShembo_DatAttrs", get_record<itShembo_DatAttrs>, kItShemboDatAttrs},
      {"itShembo_DatAttrs2", get_record<itShembo_DatAttrs2>, kItShemboDatAttrs2},
      {"itGravlinAttributes", get_record<itGravlinAttributes>, kItGravlinAttributes},
      {"itPallumboAttributes", get_record<itPallumboAttributes>, kItPallumboAttributes},
      {"itPallumboAttributes_x0", get_record<itPallumboAttributes_x0>, kItPallumboAttributesX0},
      {"itOldnerrupAttributes", get_record<itOldnerrupAttributes>, kItOldnerrupAttributes},
      {"itOldnerrupAttributes_x0", get_record<itOldnerrupAttributes_x0>, kItOldnerrupAttributesX0},
      {"itSpurtakAttributes", get_record<itSpurtakAttributes>, kItSpurtakAttributes},
      {"itBavvelAttributes", get_record<itBavvelAttributes>, kItBavvelAttributes},
      {"itBavvelDatAttrs", get_record<itBavvelDatAttrs>, kItBavvelDatAttrs},
      {"itSkrivvetAttributes", get_record<itSkrivvetAttributes>, kItSkrivvetAttributes},
      {"it_2E5A_Attrs", get_record<it_2E5A_Attrs>, kIt2E5AAttrs},
      {"it_2E5A_TierEntry", get_record<it_2E5A_TierEntry>, kIt2E5ATierEntry},
  };
  expect_blocks(blocks);
}

TEST(ItemAttrRecords, GrappleAnimationsGoThroughPointerCells) {
  Bytes img(0x200, 0);
  std::vector<std::uint32_t> relocs;
  ptr(img, relocs, 0x74, 0x100);  // x74: a cell holding a joint animation
  ptr(img, relocs, 0x100, 0x120);
  ptr(img, relocs, 0x78, 0x104);  // x78: a cell whose word is zero
  ptr(img, relocs, 0xAC, 0x108);  // xAC: a shape animation
  ptr(img, relocs, 0x108, 0x140);
  auto [g, anim, f] = decode<itOrtelleGrappleAttributes, TKV_AnimJoint>(img, {0, 0x120}, relocs);
  ASSERT_NE(g->x74, nullptr);
  EXPECT_EQ(*g->x74, anim);
  ASSERT_NE(g->x78, nullptr);
  EXPECT_EQ(*g->x78, nullptr);
  ASSERT_NE(g->xAC, nullptr);
  EXPECT_EQ(f.registry.name_of(*g->xAC), "quorl_types::gen::TKV_ShapeAnimJoint");
  EXPECT_EQ(g->x7C, nullptr);
}

TEST(ItemAttrRecords, CreaturesShareTheirNumber) {
  Bytes img(0x100, 0);
  std::vector<std::uint32_t> relocs;
  for (std::uint32_t at : {0x00u, 0x50u, 0x70u}) ptr(img, relocs, at, 0xF0);
  put32(img, 0xF0, 0xFFFFFFFE);
  auto [a, b, c, f] =
      decode<itPruddickAttributes, itPruddickEggAttributes, itSpurtakAttributes>(img, {0x00, 0x50, 0x70}, relocs);
  ASSERT_NE(a->x0, nullptr);
  EXPECT_EQ(a->x0, b->x0);
  EXPECT_EQ(a->x0, c->x0);
  EXPECT_EQ(*a->x0, -2);
}

TEST(ItemAttrRecords, ReferencesReachTheirRecords) {
  Bytes img(0x600, 0);
  std::vector<std::uint32_t> relocs;
  ptr(img, relocs, 0x000 + 0x4C, 0x400);           // boomerang x4C_anim.anim
  ptr(img, relocs, 0x000 + 0x60, 0x420);           // boomerang x58_anim.shapeanim
  ptr(img, relocs, 0x080 + 0x00, 0x440);           // Brackwold apple x0
  ptr(img, relocs, 0x0A0 + 0x00, 0x460);           // Shembo x0
  ptr(img, relocs, 0x0B0 + 0x24 + 4 * 25, 0x480);  // Skrivvet x24[25]
  ptr(img, relocs, 0x140 + 0x3C + 44 * 2, 0x4C0);  // it_2E5A tiers[2].joint
  put32(img, 0x460, 0x33);
  auto [boom, apple, shembo, skrivvet, tiers, f] =
      decode<itVessorBoomerangAttributes, itBrackwoldAppleAttributes, itShembo_DatAttrs, itSkrivvetAttributes,
             it_2E5A_Attrs>(img, {0x000, 0x080, 0x0A0, 0x0B0, 0x140}, relocs);
  EXPECT_TRUE(f.issues.empty()) << f.issues.front();
  EXPECT_EQ(f.registry.name_of(boom->x4C_anim.anim), "quorl_types::gen::TKV_AnimJoint");
  EXPECT_EQ(boom->x4C_anim.matanim, nullptr);
  EXPECT_EQ(f.registry.name_of(boom->x58_anim.shapeanim), "quorl_types::gen::TKV_ShapeAnimJoint");
  EXPECT_EQ(f.registry.name_of(apple->x0), "quorl_types::gen::itSpecialAttrsHead");
  ASSERT_NE(shembo->x0, nullptr);
  EXPECT_EQ(shembo->x0->x0, 0x33);
  EXPECT_EQ(skrivvet->x24[24], nullptr);
  EXPECT_EQ(f.registry.name_of(skrivvet->x24[25]), "quorl_types::gen::TKV_Joint");
  EXPECT_EQ(tiers->tiers[1].joint, nullptr);
  EXPECT_EQ(f.registry.name_of(tiers->tiers[2].joint), "quorl_types::gen::TKV_Joint");
}

TEST(ItemAttrRecords, TrailingPaddingIsNeverRead) {
  const Unread padding[] = {
      {"itGulpivAttributes", get_record<itGulpivAttributes>, 0x3F, 0x3F},
      {"itZannikAttributes", get_record<itZannikAttributes>, 0x56, 0x57},
      {"itPallumboAttributes", get_record<itPallumboAttributes>, 0x16, 0x17},
      {"itOldnerrupAttributes", get_record<itOldnerrupAttributes>, 0x29, 0x2B},
      {"itSpurtakAttributes", get_record<itSpurtakAttributes>, 0x1E, 0x1F},
  };
  expect_unread(padding);
}

}  // namespace
