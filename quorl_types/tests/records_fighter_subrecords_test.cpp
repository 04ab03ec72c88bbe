// Console bytes pin the records held in place in the fighter and item
// memory images: every scalar is checked against the bytes at its console
// offset, pointers against the records they reach.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "quorl_core/src/decode/records.hpp"
#include "quorl_types/gen/records_fighter_runtime.hpp"
#include "quorl_types/gen/records_fighter_subrecords.hpp"
#include "quorl_types/tests/record_test_support.hpp"

namespace {

using namespace quorl::tcdecode;
using namespace quorl_types::gen;
using namespace quorl::record_tests;

// clang-format off
constexpr FieldAt kCollData[] = {
    {"cur_pos.x", 0x4, 4}, {"cur_pos.y", 0x8, 4}, {"cur_pos.z", 0xc, 4}, {"prev_pos.x", 0x10, 4},
    {"prev_pos.y", 0x14, 4}, {"prev_pos.z", 0x18, 4}, {"last_pos.x", 0x1c, 4}, {"last_pos.y", 0x20, 4},
    {"last_pos.z", 0x24, 4}, {"x28_vec.x", 0x28, 4}, {"x28_vec.y", 0x2c, 4}, {"x28_vec.z", 0x30, 4},
    {"x34_flags.bf_0", 0x34, 1}, {"x35_flags.bf_0", 0x35, 1}, {"facing_dir", 0x36, 2}, {"x38", 0x38, 4},
    {"floor_skip", 0x3c, 4}, {"ledge_id_right", 0x40, 4}, {"ledge_id_left", 0x44, 4}, {"joint_id_skip", 0x48, 4},
    {"joint_id_only", 0x4c, 4}, {"x50", 0x50, 4}, {"ledge_snap_x", 0x54, 4}, {"ledge_snap_y", 0x58, 4},
    {"ledge_snap_height", 0x5c, 4}, {"lstick_x", 0x60, 4}, {"x64_ecb.top.x", 0x64, 4}, {"x64_ecb.left.y", 0x80, 4},
    {"desired_ecb.top.x", 0x84, 4}, {"desired_ecb.left.y", 0xa0, 4}, {"ecb.top.x", 0xa4, 4}, {"ecb.left.y", 0xc0, 4},
    {"prev_ecb.top.x", 0xc4, 4}, {"prev_ecb.left.y", 0xe0, 4}, {"xE4_ecb.top.x", 0xe4, 4},
    {"xE4_ecb.left.y", 0x100, 4}, {"ecb_source.kind", 0x104, 4}, {"ecb_source.x124", 0x124, 4},
    {"ecb_source.x128", 0x128, 4}, {"ecb_source.x12C", 0x12c, 4}, {"x130_flags", 0x130, 4}, {"env_flags", 0x134, 4},
    {"prev_env_flags", 0x138, 4}, {"x13C", 0x13c, 4}, {"contact.x", 0x140, 4}, {"contact.y", 0x144, 4},
    {"contact.z", 0x148, 4}, {"floor.index", 0x14c, 4}, {"floor.normal.z", 0x15c, 4},
    {"left_facing_wall.index", 0x160, 4}, {"left_facing_wall.normal.z", 0x170, 4},
    {"right_facing_wall.index", 0x174, 4}, {"right_facing_wall.normal.z", 0x184, 4}, {"ceiling.index", 0x188, 4},
    {"ceiling.normal.z", 0x198, 4},
};
// clang-format on
// clang-format off
constexpr FieldAt kHurtCapsule[] = {
    {"state", 0x0, 4}, {"a_offset.x", 0x4, 4}, {"a_offset.y", 0x8, 4}, {"a_offset.z", 0xc, 4},
    {"b_offset.x", 0x10, 4}, {"b_offset.y", 0x14, 4}, {"b_offset.z", 0x18, 4}, {"scale", 0x1c, 4}, {"bf_24", 0x24, 1},
    {"a_pos.x", 0x28, 4}, {"a_pos.y", 0x2c, 4}, {"a_pos.z", 0x30, 4}, {"b_pos.x", 0x34, 4}, {"b_pos.y", 0x38, 4},
    {"b_pos.z", 0x3c, 4}, {"bone_idx", 0x40, 4},
};
// clang-format on
// clang-format off
constexpr FieldAt kColorOverlay[] = {
    {"x0_timer", 0x0, 4}, {"x4_pri", 0x4, 4}, {"xC_loop", 0xc, 4}, {"x14", 0x14, 4}, {"x1c", 0x1c, 4},
    {"x20", 0x20, 4}, {"x24", 0x24, 4}, {"x2C_hex.r", 0x2c, 1}, {"x2C_hex.g", 0x2d, 1}, {"x2C_hex.b", 0x2e, 1},
    {"x2C_hex.a", 0x2f, 1}, {"x30_color_red", 0x30, 4}, {"x34_color_green", 0x34, 4}, {"x38_color_blue", 0x38, 4},
    {"x3C_color_alpha", 0x3c, 4}, {"x40_colorblend_red", 0x40, 4}, {"x44_colorblend_green", 0x44, 4},
    {"x48_colorblend_blue", 0x48, 4}, {"x4C_colorblend_alpha", 0x4c, 4}, {"x50_light_color.r", 0x50, 1},
    {"x50_light_color.g", 0x51, 1}, {"x50_light_color.b", 0x52, 1}, {"x50_light_color.a", 0x53, 1},
    {"x54_light_red", 0x54, 4}, {"x58_light_green", 0x58, 4}, {"x5C_light_blue", 0x5c, 4},
    {"x60_light_alpha", 0x60, 4}, {"x64_lightblend_red", 0x64, 4}, {"x68_lightblend_green", 0x68, 4},
    {"x6C_lightblend_blue", 0x6c, 4}, {"x70_lightblend_alpha", 0x70, 4}, {"x74_light_rot_x", 0x74, 4},
    {"x78_light_rot_yz", 0x78, 4}, {"bf_7c", 0x7c, 1},
};
// clang-format on
// clang-format off
constexpr FieldAt kFtPartsVis[] = {
    {"model_num", 0x0, 4}, {"cleared[0]", 0x4, 1}, {"cleared[1]", 0x5, 1}, {"cleared[2]", 0x6, 1},
    {"cleared[3]", 0x7, 1}, {"cleared[4]", 0x8, 1},
};
// clang-format on
// clang-format off
constexpr FieldAt kFighterInput[] = {
    {"lstick[0].x", 0x0, 4}, {"lstick[2].y", 0x14, 4}, {"cstick[0].x", 0x18, 4}, {"cstick[2].y", 0x2c, 4},
    {"triggers[0]", 0x30, 4}, {"triggers[1]", 0x34, 4}, {"triggers[2]", 0x38, 4}, {"held_buttons[0]", 0x3c, 4},
    {"held_buttons[1]", 0x40, 4}, {"held_buttons[2]", 0x44, 4}, {"pressed_buttons", 0x48, 4},
    {"released_buttons", 0x4c, 4},
};
// clang-format on
// clang-format off
constexpr FieldAt kFighterX1614[] = {
    {"x0", 0x0, 4}, {"x8.x", 0x8, 4}, {"x8.y", 0xc, 4}, {"x8.z", 0x10, 4}, {"x14.x", 0x14, 4}, {"x14.y", 0x18, 4},
    {"x14.z", 0x1c, 4}, {"x20.x", 0x20, 4}, {"x20.y", 0x24, 4}, {"x20.z", 0x28, 4},
};
// clang-format on
// clang-format off
constexpr FieldAt kFighterX1670[] = {
    {"v1.x", 0x0, 4}, {"v1.y", 0x4, 4}, {"v1.z", 0x8, 4}, {"v2", 0xc, 4}, {"x14", 0x14, 4}, {"x18.x", 0x18, 4},
    {"x18.y", 0x1c, 4}, {"x18.z", 0x20, 4}, {"x24", 0x24, 4},
};
// clang-format on
// clang-format off
constexpr FieldAt kKravvAttr[] = {
    {"state", 0x0, 4}, {"x2118_frames", 0x4, 4}, {"x211C_holdFrame", 0x8, 4}, {"x2120_damageMul", 0xc, 4},
    {"x2124_frameSpeedMul", 0x10, 4}, {"x2128", 0x14, 4}, {"x212C", 0x18, 1}, {"x212D", 0x19, 1}, {"x212E", 0x1a, 1},
    {"x212F", 0x1b, 1}, {"x2130_sfxBool", 0x1c, 4}, {"x2134_vibrateFrame", 0x20, 1}, {"x2135", 0x21, 1},
    {"x2136", 0x22, 1}, {"x2137", 0x23, 1}, {"x2138_kravvSinceHitbox", 0x24, 4},
};
// clang-format on
// clang-format off
constexpr FieldAt kECBSource[] = {
    {"kind", 0x0, 4}, {"x124", 0x20, 4}, {"x128", 0x24, 4}, {"x12C", 0x28, 4},
};
// clang-format on
// clang-format off
constexpr FieldAt kSurfaceData[] = {
    {"index", 0x0, 4}, {"flags", 0x4, 4}, {"normal.x", 0x8, 4}, {"normal.y", 0xc, 4}, {"normal.z", 0x10, 4},
};
// clang-format on
// clang-format off
constexpr FieldAt kFtECB[] = {
    {"top.x", 0x0, 4}, {"top.y", 0x4, 4}, {"bottom.x", 0x8, 4}, {"bottom.y", 0xc, 4}, {"right.x", 0x10, 4},
    {"right.y", 0x14, 4}, {"left.x", 0x18, 4}, {"left.y", 0x1c, 4},
};
// clang-format on

TEST(FighterSubrecords, EveryScalarAtItsOffset) {
  // clang-format off
  const Block blocks[] = {
      {"CollData", get_record<CollData>, kCollData},
      {"_ftECB", get_record<_ftECB>, kFtECB},
      {"ECBSource", get_record<ECBSource>, kECBSource},
      {"SurfaceData", get_record<SurfaceData>, kSurfaceData},
      {"HurtCapsule", get_record<HurtCapsule>, kHurtCapsule},
      {"ColorOverlay", get_record<ColorOverlay>, kColorOverlay},
      {"FtPartsVis", get_record<FtPartsVis>, kFtPartsVis},
      {"Fighter_input", get_record<Fighter_input>, kFighterInput},
      {"Fighter_x1614_t", get_record<Fighter_x1614_t>, kFighterX1614},
      {"Fighter_x1670_t", get_record<Fighter_x1670_t>, kFighterX1670},
      {"_KravvAttr", get_record<_KravvAttr>, kKravvAttr},
  };
  // clang-format on
  expect_blocks(blocks);
}

TEST(FighterSubrecords, ReferencesReachTheirRecords) {
  Bytes img(0x800, 0);
  std::vector<std::uint32_t> relocs;
  // CollData at 0: its game object and the seven joints of its ECB source.
  ptr(img, relocs, 0x00, 0x300);
  for (std::uint32_t i = 0; i < 7; ++i) ptr(img, relocs, 0x108 + 4 * i, 0x400 + 0x88 * i);
  // HurtCapsule at 0x1A0, ColorOverlay at 0x200.
  ptr(img, relocs, 0x1A0 + 0x20, 0x400);
  ptr(img, relocs, 0x200 + 0x08, 0x3E0);
  ptr(img, relocs, 0x200 + 0x10, 0x3E4);  // both counters share one number
  ptr(img, relocs, 0x200 + 0x18, 0x3E4);
  put32(img, 0x3E4, 0xFFFFFFF9);
  put32(img, 0x3E0, 0x11223344);
  // FtPartsVis at 0x280: the third and fifth lookups.
  ptr(img, relocs, 0x280 + 0x0C + 8, 0x3F0);
  ptr(img, relocs, 0x280 + 0x0C + 16, 0x3F8);

  auto [coll, hurt, overlay, parts, f] =
      decode<CollData, HurtCapsule, ColorOverlay, FtPartsVis>(img, {0, 0x1A0, 0x200, 0x280}, relocs);
  EXPECT_TRUE(f.issues.empty()) << f.issues.front();

  EXPECT_EQ(f.registry.name_of(coll->x0_gobj), "quorl_types::gen::TKV_GObj");
  const ECBSource_x4_x0 &joints = coll->ecb_source.x4.x0;
  EXPECT_EQ(f.registry.name_of(joints.x108_joint), "quorl_types::gen::TKV_JObj");
  for (int i = 0; i < 6; ++i) EXPECT_NE(joints.x10C_joint[i], nullptr) << i;
  EXPECT_NE(joints.x10C_joint[0], joints.x108_joint);
  EXPECT_EQ(hurt->bone, joints.x108_joint);  // the same joint at 0x400
  ASSERT_NE(overlay->x8_ptr1, nullptr);
  EXPECT_EQ(overlay->x8_ptr1->light_color.r, 0x11);
  ASSERT_NE(overlay->x10_ptr2, nullptr);
  EXPECT_EQ(overlay->x10_ptr2, overlay->x18_alloc);
  EXPECT_EQ(*overlay->x10_ptr2, -7);
  EXPECT_EQ(parts->xC[0], nullptr);
  EXPECT_EQ(f.registry.name_of(parts->xC[2]), "quorl_types::gen::FtPartsVisLookup");
  EXPECT_NE(parts->xC[4], nullptr);
}

TEST(FighterSubrecords, ColourAnimationIsAPointerOnlyWhereRelocated) {
  for (bool relocated : {false, true}) {
    SCOPED_TRACE(relocated);
    Bytes img(256, 0);
    std::vector<std::uint32_t> relocs;
    put32(img, 0x80 + 0x28, 5);
    if (relocated) relocs.push_back(0x80 + 0x28);
    auto [o, at5, f] = decode<ColorOverlay, ColorOverlay_UnkInner>(img, {0x80, 5}, relocs);
    if (relocated) {
      EXPECT_EQ(o->x28_colanim.ptr, at5);
    } else {
      EXPECT_EQ(o->x28_colanim.i, 5u);
    }
  }
}

TEST(FighterSubrecords, SignedFieldsAndFlagBits) {
  Bytes img(0x240, 0);
  put16(img, 0x36, 0xFFFF);  // CollData facing_dir
  img[0x34] = 0x78;          // x34_flags: b1234 only
  img[0x35] = 0x85;          // x35_flags: b0, b5, b7
  img[0x1A0 + 0x1A] = 0xFE;  // _KravvAttr x212E
  img[0x1E0 + 0x24] = 0xA0;  // HurtCapsule: skip_update_pos and x24_b2
  auto [c, k, h, f] = decode<CollData, _KravvAttr, HurtCapsule>(img, {0, 0x1A0, 0x1E0});
  EXPECT_EQ(c->facing_dir, -1);
  EXPECT_EQ(c->x34_flags.b1234, 0xF);
  EXPECT_EQ(c->x34_flags.b0, 0);
  EXPECT_EQ(c->x35_flags.b0, 1);
  EXPECT_EQ(c->x35_flags.b1234, 0);
  EXPECT_EQ(c->x35_flags.b5, 1);
  EXPECT_EQ(c->x35_flags.b6, 0);
  EXPECT_EQ(c->x35_flags.b7, 1);
  EXPECT_EQ(k->x212E, -2);
  EXPECT_EQ(h->skip_update_pos, 1);
  EXPECT_EQ(h->x24_b1, 0);
  EXPECT_EQ(h->x24_b2, 1);
}

TEST(FighterSubrecords, PaddingIsNeverRead) {
  // clang-format off
  const Unread padding[] = {
      {"HurtCapsule", get_record<HurtCapsule>, 0x25, 0x27},
      {"ColorOverlay", get_record<ColorOverlay>, 0x7D, 0x7F},
      {"FtPartsVis", get_record<FtPartsVis>, 0x09, 0x0B},
  };
  // clang-format on
  expect_unread(padding);
}

}  // namespace
