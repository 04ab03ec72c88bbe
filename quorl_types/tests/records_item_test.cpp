// Hand-written console bytes pin the generated item records: every scalar
// word below carries its own console offset, so a field read from the wrong
// place shows up as the wrong number.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "quorl_core/src/decode/records.hpp"
#include "quorl_types/gen/records_item.hpp"
#include "quorl_types/tests/record_test_support.hpp"

namespace {

using namespace quorl::tcdecode;
using namespace quorl_types::gen;
using namespace quorl::record_tests;

constexpr TaggedWords words{0x41000000u};

TEST(ItemRecords, ArticleReachesAttributesStatesModelAndDynamics) {
  Bytes img(1024, 0);
  std::vector<std::uint32_t> relocs;
  // Article at 0.
  ptr(img, relocs, 0x00, 0x40);   // ItemAttr
  ptr(img, relocs, 0x04, 0x3F0);  // special attributes: untyped
  ptr(img, relocs, 0x08, 0x100);  // ItHurtBoneList
  ptr(img, relocs, 0x0C, 0x180);  // ItemStateArray
  ptr(img, relocs, 0x10, 0x200);  // ItemModelDesc
  ptr(img, relocs, 0x14, 0x220);  // ItemDynamics
  // ItemAttr at 0x40: two bytes of bit-fields, x3, then a padding byte.
  words.fill(img, 0x40, 132);
  img[0x40] = 0xB5;  // is_heavy 1, x0_78 6, hold_kind 5
  img[0x41] = 0x6D;  // x1_1 1, x1_3 1, x1_4 0, x1_5 1, cam_kind 2, x1_8 1
  img[0x42] = 0x7E;
  img[0x43] = 0xFF;  // padding, never read
  // ItHurtBoneList at 0x100: three boxes claimed, only the first is read.
  put32(img, 0x100, 3);
  ptr(img, relocs, 0x104, 0x140);
  words.fill(img, 0x140, 64);  // the first box and whatever follows it
  // ItemStateArray at 0x180: the last of the eight rows carries pointers.
  ptr(img, relocs, 0x1F0, 0x300);
  ptr(img, relocs, 0x1F4, 0x340);
  ptr(img, relocs, 0x1F8, 0x380);
  ptr(img, relocs, 0x1FC, 0x3F0);
  ptr(img, relocs, 0x180, 0x300);  // the first row shares the joint animation
  // ItemModelDesc at 0x200.
  ptr(img, relocs, 0x200, 0x3A0);
  put32(img, 0x204, 7);
  put32(img, 0x208, u(-2));
  img[0x20C] = 0x81;
  img[0x20D] = 0xEE;  // padding
  // ItemDynamics at 0x220: two templates claimed, one read.
  put32(img, 0x220, 2);
  ptr(img, relocs, 0x224, 0x240);

  auto [a, f] = decode_one<Article>(img, 0, relocs);

  EXPECT_EQ(a->x4_specialAttributes, nullptr);
  ASSERT_NE(a->x0_common_attr, nullptr);
  const ItemAttr& at = *a->x0_common_attr;
  EXPECT_EQ(at.x0, 0xB5);
  EXPECT_EQ(at.x0_is_heavy, 1);
  EXPECT_EQ(at.x0_78, 6);
  EXPECT_EQ(at.x0_hold_kind, 5);
  EXPECT_EQ(at.x1, 0x6D);
  EXPECT_EQ(at.x1_1, 1);
  EXPECT_EQ(at.x1_3, 1);
  EXPECT_EQ(at.x1_4, 0);
  EXPECT_EQ(at.x1_5, 1);
  EXPECT_EQ(at.x1_67_cam_kind, 2);
  EXPECT_EQ(at.x1_8, 1);
  EXPECT_EQ(at.x3, 0x7E);
  words.expect({{"x4_throw_speed_mul", bits(at.x4_throw_speed_mul), 0x04},
                {"x1C_damage_mul", bits(at.x1C_damage_mul), 0x1C},
                {"x20.top", bits(at.x20.top), 0x20},
                {"x20.left", bits(at.x20.left), 0x2C},
                {"x30_unk.y", bits(at.x30_unk.y), 0x34},
                {"x38_grab_range.x", bits(at.x38_grab_range.x), 0x38},
                {"x40.bottom", bits(at.x40.bottom), 0x44},
                {"x40.right", bits(at.x40.right), 0x48},
                {"x5c", bits(at.x5c), 0x5C},
                {"x60_scale", bits(at.x60_scale), 0x60},
                {"destroy_gfx", u(at.destroy_gfx), 0x64},
                {"x74", u(at.x74), 0x74},
                {"destroy_sfx", u(at.destroy_sfx), 0x78},
                {"x80", u(at.x80), 0x80}},
               0x40);

  ASSERT_NE(a->x8_hurtbones, nullptr);
  EXPECT_EQ(a->x8_hurtbones->count, 3);
  ASSERT_NE(a->x8_hurtbones->descs, nullptr);
  const ItHurtBoneDesc& hb = *a->x8_hurtbones->descs;
  words.expect({{"bone_id", u(hb.bone_id), 0x00},
                {"a_offset.x", bits(hb.a_offset.x), 0x04},
                {"a_offset.z", bits(hb.a_offset.z), 0x0C},
                {"b_offset.x", bits(hb.b_offset.x), 0x10},
                {"b_offset.z", bits(hb.b_offset.z), 0x18},
                {"scale", bits(hb.scale), 0x1C}},
               0x140);
  EXPECT_EQ(entries_of(f.registry, "quorl_types::gen::ItHurtBoneDesc"), 1u);

  ASSERT_NE(a->xC_itemStates, nullptr);
  const ItemStateDesc* rows = a->xC_itemStates->x0_itemStateDesc;
  EXPECT_NE(rows[7].x0_anim_joint, nullptr);
  EXPECT_EQ(rows[0].x0_anim_joint, rows[7].x0_anim_joint);
  EXPECT_NE(rows[7].x4_matanim_joint, nullptr);
  EXPECT_NE(rows[7].x8_parameters, nullptr);
  EXPECT_EQ(rows[7].xC_script, nullptr);  // untyped, no in-place base
  for (int i = 1; i < 7; ++i) EXPECT_EQ(rows[i].x0_anim_joint, nullptr) << i;
  EXPECT_EQ(f.registry.name_of(rows[7].x8_parameters), "quorl_types::gen::TKV_ShapeAnimJoint");

  ASSERT_NE(a->x10_modelDesc, nullptr);
  EXPECT_NE(a->x10_modelDesc->x0_joint, nullptr);
  EXPECT_EQ(a->x10_modelDesc->x4_bone_count, 7u);
  EXPECT_EQ(a->x10_modelDesc->x8_bone_attach_id, -2);
  EXPECT_EQ(a->x10_modelDesc->xC_bit_field, 0x81);

  ASSERT_NE(a->x14_dynamics, nullptr);
  EXPECT_EQ(a->x14_dynamics->count, 2);
  EXPECT_NE(a->x14_dynamics->dyn_descs, nullptr);
  EXPECT_EQ(entries_of(f.registry, "quorl_types::gen::BoneDynamicsTemplate"), 1u);

  EXPECT_EQ(f.issues, (std::vector<std::string>{"void* to 0x3f0: untyped, read as null (in Article @ 0x0)",
                                                "void* to 0x3f0: untyped, read as null (in ItemStateArray @ 0x180)"}));
}

TEST(ItemRecords, ArticlesShareTheirAttributes) {
  Bytes img(256, 0);
  std::vector<std::uint32_t> relocs;
  ptr(img, relocs, 0x00, 0x40);
  ptr(img, relocs, 0x18, 0x40);
  auto [a, b, direct, f] = decode<Article, Article, ItemAttr>(img, {0x00, 0x18, 0x40}, relocs);
  EXPECT_NE(a, b);
  EXPECT_EQ(a->x0_common_attr, b->x0_common_attr);
  EXPECT_EQ(a->x0_common_attr, direct);
  EXPECT_EQ(entries_of(f.registry, "quorl_types::gen::ItemAttr"), 1u);
}

TEST(ItemRecords, CommonDataWordsAtTheirOffsets) {
  Bytes img(352, 0);
  words.fill(img, 0, 352);
  img[0x48] = 0x9C;
  std::memset(&img[0x49], 0xAA, 3);  // padding
  auto [c, f] = decode_one<ItemCommonData>(img);
  EXPECT_TRUE(f.issues.empty()) << f.issues.front();
  EXPECT_EQ(c->x48_byte, 0x9C);
  words.expect({{"x0", u(c->x0), 0x00},
                {"x10", c->x10, 0x10},
                {"x14", u(c->x14), 0x14},
                {"x30_lifetime", c->x30_lifetime, 0x30},
                {"x38_float", c->x38_float, 0x38},
                {"x44_float", u(c->x44_float), 0x44},
                {"x4C_float", bits(c->x4C_float), 0x4C},
                {"x50_float", u(c->x50_float), 0x50},
                {"x64_float", u(c->x64_float), 0x64},
                {"x7C_float", bits(c->x7C_float), 0x7C},
                {"x80_float[0]", bits(c->x80_float[0]), 0x80},
                {"x80_float[12]", bits(c->x80_float[12]), 0xB0},
                {"xB4", u(c->xB4), 0xB4},
                {"xD4", bits(c->xD4), 0xD4},
                {"xD8", c->xD8, 0xD8},
                {"xDC", u(c->xDC), 0xDC},
                {"unk_degrees", bits(c->unk_degrees), 0xE0},
                {"xE8", bits(c->xE8), 0xE8},
                {"xF8", bits(c->xF8), 0xF8},
                {"xFC[0]", u(c->xFC[0]), 0xFC},
                {"xFC[9]", u(c->xFC[9]), 0x120},
                {"x124", u(c->x124), 0x124},
                {"x128[3]", u(c->x128[3]), 0x134},
                {"x140", u(c->x140), 0x140},
                {"x144", bits(c->x144), 0x144},
                {"x148", u(c->x148), 0x148},
                {"x15C", bits(c->x15C), 0x15C}},
               0);
  // The fillers keep the console bytes in console order.
  EXPECT_EQ(c->filler_1a[0], 0x41);
  EXPECT_EQ(c->filler_1a[3], 0xE4);
  EXPECT_EQ(c->filler_1a_2[3], 0xEC);
}

TEST(ItemRecords, LogicTableCallbacksAreEmptyAndEachWordIsReported) {
  Bytes img(128, 0);
  std::vector<std::uint32_t> relocs;
  const std::uint32_t base = 0x10;
  ptr(img, relocs, base, 0x60);
  for (std::uint32_t at = 4; at < 60; at += 4) put32(img, base + at, 0x80300000u + at);
  // ItemStateTable at 0x60: one non-zero callback word, two zero ones.
  put32(img, 0x60, 12);
  put32(img, 0x68, 0x80001234);

  auto [t, f] = decode_one<ItemLogicTable>(img, base, relocs);

  ASSERT_NE(t->states, nullptr);
  EXPECT_EQ(t->states->anim_id, 12);
  EXPECT_EQ(t->states->animated, nullptr);
  EXPECT_EQ(t->states->physics_updated, nullptr);
  EXPECT_EQ(t->spawned, nullptr);
  EXPECT_EQ(t->evt_unk, nullptr);
  std::vector<std::string> want;
  char line[128];
  for (std::uint32_t at = 4; at < 60; at += 4) {
    std::snprintf(line, sizeof line, "function pointer word 0x%x at 0x%x: read as None (in ItemLogicTable @ 0x10)",
                  0x80300000u + at, base + at);
    want.push_back(line);
  }
  want.push_back("function pointer word 0x80001234 at 0x68: read as None (in ItemStateTable @ 0x60)");
  EXPECT_EQ(f.issues, want);
}

TEST(ItemRecords, ItemVarsConstantsPickupAndAttributeHead) {
  Bytes img(512, 0);
  std::vector<std::uint32_t> relocs;
  // it_266F_ItemVars at 0.
  put16(img, 0x00, 0xBEEF);
  img[0x02] = 0x11;  // padding
  ptr(img, relocs, 0x04, 0x1F0);
  put16(img, 0x08, 0x1234);
  ptr(img, relocs, 0x0C, 0x1F3);
  words.fill(img, 0x10, 8);
  img[0x18] = 0xA1;  // b0, b2 and b7 set
  img[0x19] = 0x22;  // padding
  words.fill(img, 0x1C, 32);
  std::memcpy(&img[0x1F0], "ab\0cd", 6);
  // it_804D6D40_t at 0x40, itSpecialAttrsHead at 0x60, itPickup at 0x80.
  words.fill(img, 0x40, 28);
  words.fill(img, 0x60, 20);
  words.fill(img, 0x80, 48);

  auto [v, k, h, p, f] =
      decode<it_266F_ItemVars, it_804D6D40_t, itSpecialAttrsHead, itPickup>(img, {0, 0x40, 0x60, 0x80}, relocs);
  EXPECT_TRUE(f.issues.empty()) << f.issues.front();

  EXPECT_EQ(v->x0, 0xBEEF);
  EXPECT_EQ(v->x8, 0x1234);
  ASSERT_NE(v->x4, nullptr);
  ASSERT_NE(v->xC, nullptr);
  EXPECT_STREQ(reinterpret_cast<const char*>(v->x4), "ab");
  EXPECT_STREQ(reinterpret_cast<const char*>(v->xC), "cd");
  EXPECT_EQ(v->x18, 0xA1);
  EXPECT_EQ(v->b0, 1);
  EXPECT_EQ(v->b1, 0);
  EXPECT_EQ(v->b2, 1);
  EXPECT_EQ(v->b7, 1);
  words.expect({{"x10", u(v->x10), 0x10},
                {"x14", u(v->x14), 0x14},
                {"x1C.x0", bits(v->x1C.x0), 0x1C},
                {"x1C.x4", bits(v->x1C.x4), 0x20},
                {"x1C.x8.x", bits(v->x1C.x8.x), 0x24},
                {"x1C.x8.z", bits(v->x1C.x8.z), 0x2C},
                {"x1C.x14.x", bits(v->x1C.x14.x), 0x30},
                {"x1C.x14.z", bits(v->x1C.x14.z), 0x38}},
               0);
  words.expect({{"x0", u(k->x0), 0x00}, {"x4", bits(k->x4), 0x04}, {"x18", bits(k->x18), 0x18}}, 0x40);
  words.expect({{"x0", u(h->x0), 0x00}, {"xC", bits(h->xC), 0x0C}, {"x10", u(h->x10), 0x10}}, 0x60);
  words.expect({{"gr_light_offset.x", bits(p->gr_light_offset.x), 0x00},
                {"gr_light_offset.w", bits(p->gr_light_offset.w), 0x0C},
                {"gr_heavy_offset.y", bits(p->gr_heavy_offset.y), 0x14},
                {"air_light_offset.x", bits(p->air_light_offset.x), 0x20},
                {"air_light_offset.w", bits(p->air_light_offset.w), 0x2C}},
               0x80);
}

}  // namespace
