// Console bytes pin the item memory image: every scalar of the record and a
// first and last field of each record it holds in place against the bytes
// at their console offsets; then the rules the image adds.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "quorl_core/src/decode/records.hpp"
#include "quorl_types/gen/records_item.hpp"
#include "quorl_types/gen/records_item_image.hpp"
#include "quorl_types/tests/record_test_support.hpp"

namespace {

using namespace quorl::tcdecode;
using namespace quorl_types::gen;
using namespace quorl::record_tests;

constexpr std::uint32_t kItemSize = 4048;

constexpr FieldAt kItem[] = {
    {"x8", 0x8, 4},
    {"spawn_kind", 0xc, 4},
    {"kind", 0x10, 4},
    {"hold_kind", 0x14, 4},
    {"x18", 0x18, 4},
    {"x1C", 0x1c, 4},
    {"x20_team_id", 0x20, 1},
    {"x21", 0x21, 1},
    {"x22", 0x22, 1},
    {"x23", 0x23, 1},
    {"msid", 0x24, 4},
    {"anim_id", 0x28, 4},
    {"facing_dir", 0x2c, 4},
    {"init_facing_dir", 0x30, 4},
    {"spin_spd", 0x34, 4},
    {"scl", 0x38, 4},
    {"x3C", 0x3c, 4},
    {"x40_vel.x", 0x40, 4},
    {"x40_vel.y", 0x44, 4},
    {"x40_vel.z", 0x48, 4},
    {"pos.x", 0x4c, 4},
    {"pos.y", 0x50, 4},
    {"pos.z", 0x54, 4},
    {"x58_vec_unk.x", 0x58, 4},
    {"x58_vec_unk.y", 0x5c, 4},
    {"x58_vec_unk.z", 0x60, 4},
    {"x64_vec_unk2.x", 0x64, 4},
    {"x64_vec_unk2.y", 0x68, 4},
    {"x64_vec_unk2.z", 0x6c, 4},
    {"x70_nudge.x", 0x70, 4},
    {"x70_nudge.y", 0x74, 4},
    {"x70_nudge.z", 0x78, 4},
    {"x7C.x", 0x7c, 4},
    {"x7C.y", 0x80, 4},
    {"x7C.z", 0x84, 4},
    {"x88.x", 0x88, 4},
    {"x88.y", 0x8c, 4},
    {"x88.z", 0x90, 4},
    {"x94.x", 0x94, 4},
    {"x94.y", 0x98, 4},
    {"x94.z", 0x9c, 4},
    {"xA0.x", 0xa0, 4},
    {"xA0.y", 0xa4, 4},
    {"xA0.z", 0xa8, 4},
    {"xAC_unk.x", 0xac, 4},
    {"xAC_unk.y", 0xb0, 4},
    {"xAC_unk.z", 0xb4, 4},
    {"ground_or_air", 0xc0, 4},
    {"xD4_dynamicBones[0].flags", 0xd4, 4},
    {"xD4_dynamicBones[23].dyn_desc.pos.z", 0x370, 4},
    {"x374_dynamicBonesNum", 0x374, 4},
    {"x378_itemColl.cur_pos.x", 0x37c, 4},
    {"x378_itemColl.ceiling.normal.z", 0x510, 4},
    {"ecb_lock", 0x514, 4},
    {"x524_cmd.timer", 0x524, 4},
    {"x524_cmd.unk_x18", 0x544, 4},
    {"x548_colorOverlay.x0_timer", 0x548, 4},
    {"x548_colorOverlay.bf_7c", 0x5c4, 1},
    {"x5C8", 0x5c8, 1},
    {"x5C9", 0x5c9, 1},
    {"x5CA", 0x5ca, 1},
    {"x5CB", 0x5cb, 1},
    {"x5CC_currentAnimFrame", 0x5cc, 4},
    {"x5D0_animFrameSpeed", 0x5d0, 4},
    {"x5D4_hitboxes[0].hit.state", 0x5d4, 4},
    {"x5D4_hitboxes[3].x139[2]", 0xac3, 1},
    {"xAC4_ignoreItemID", 0xac4, 4},
    {"xAC8_hurtboxNum", 0xac8, 1},
    {"xACC_itemHurtbox[0].state", 0xacc, 4},
    {"xACC_itemHurtbox[1].bone_idx", 0xb50, 4},
    {"xB54.unk_x", 0xb54, 4},
    {"xB54.x8.z", 0xb64, 4},
    {"xB68", 0xb68, 1},
    {"xB69", 0xb69, 1},
    {"xB6A", 0xb6a, 1},
    {"xB6B", 0xb6b, 1},
    {"xB6C_vars[0].xB6C.x", 0xb6c, 4},
    {"xB6C_vars[1].xB90", 0xbb8, 4},
    {"xBC4.r", 0xbc4, 1},
    {"xBC4.g", 0xbc5, 1},
    {"xBC4.b", 0xbc6, 1},
    {"xBC4.a", 0xbc7, 1},
    {"xBC8.x0_unk.r", 0xbc8, 1},
    {"xBC8.x0_unk.g", 0xbc9, 1},
    {"xBC8.x0_unk.b", 0xbca, 1},
    {"xBC8.x0_unk.a", 0xbcb, 1},
    {"xBCC_unk.x", 0xbcc, 4},
    {"xBCC_unk.y", 0xbd0, 4},
    {"xBD4_grabRange.x", 0xbd4, 4},
    {"xBD4_grabRange.y", 0xbd8, 4},
    {"xBDC.top", 0xbdc, 4},
    {"xBDC.bottom", 0xbe0, 4},
    {"xBDC.right", 0xbe4, 4},
    {"xBDC.left", 0xbe8, 4},
    {"xBEC.top", 0xbec, 4},
    {"xBEC.bottom", 0xbf0, 4},
    {"xBEC.right", 0xbf4, 4},
    {"xBEC.left", 0xbf8, 4},
    {"xBFC.top", 0xbfc, 4},
    {"xBFC.bottom", 0xc00, 4},
    {"xBFC.right", 0xc04, 4},
    {"xBFC.left", 0xc08, 4},
    {"xC0C.top", 0xc0c, 4},
    {"xC0C.bottom", 0xc10, 4},
    {"xC0C.right", 0xc14, 4},
    {"xC0C.left", 0xc18, 4},
    {"xC1C.top", 0xc1c, 4},
    {"xC1C.bottom", 0xc20, 4},
    {"xC1C.right", 0xc24, 4},
    {"xC1C.left", 0xc28, 4},
    {"xC2C", 0xc2c, 4},
    {"xC30", 0xc30, 4},
    {"xC34_damageDealt", 0xc34, 4},
    {"xC38", 0xc38, 4},
    {"xC3C", 0xc3c, 4},
    {"xC40", 0xc40, 4},
    {"xC44", 0xc44, 4},
    {"xC48", 0xc48, 4},
    {"xC4C", 0xc4c, 4},
    {"xC50", 0xc50, 4},
    {"xC54", 0xc54, 4},
    {"xC58.x", 0xc58, 4},
    {"xC58.y", 0xc5c, 4},
    {"xC58.z", 0xc60, 4},
    {"xC68", 0xc68, 4},
    {"xC6C", 0xc6c, 4},
    {"xC70", 0xc70, 4},
    {"xC74", 0xc74, 4},
    {"xC78.x", 0xc78, 4},
    {"xC78.y", 0xc7c, 4},
    {"xC80.x", 0xc80, 4},
    {"xC80.y", 0xc84, 4},
    {"xC88", 0xc88, 4},
    {"xC8C", 0xc8c, 2},
    {"xC94", 0xc94, 4},
    {"xC98", 0xc98, 4},
    {"xC9C", 0xc9c, 4},
    {"xCA0", 0xca0, 4},
    {"xCA4", 0xca4, 4},
    {"xCA8", 0xca8, 4},
    {"xCAC_angle", 0xcac, 4},
    {"xCB0_source_ply", 0xcb0, 4},
    {"xCB4", 0xcb4, 4},
    {"xCB8_outDamageDirection", 0xcb8, 4},
    {"xCBC_hitlagFrames", 0xcbc, 4},
    {"xCC0", 0xcc0, 4},
    {"xCC4", 0xcc4, 4},
    {"xCC8_knockback", 0xcc8, 4},
    {"xCCC_incDamageDirection", 0xccc, 4},
    {"xCD0", 0xcd0, 4},
    {"xCD4.x", 0xcd4, 4},
    {"xCD4.y", 0xcd8, 4},
    {"xCD4.z", 0xcdc, 4},
    {"xCE0.x", 0xce0, 4},
    {"xCE0.y", 0xce4, 4},
    {"xCE0.z", 0xce8, 4},
    {"xD08", 0xd08, 1},
    {"xD09", 0xd09, 1},
    {"xD0A", 0xd0a, 1},
    {"xD0B", 0xd0b, 1},
    {"xD0C", 0xd0c, 4},
    {"xD10", 0xd10, 4},
    {"xD3C_spinSpeed", 0xd3c, 4},
    {"xD40", 0xd40, 4},
    {"xD44_lifeTimer", 0xd44, 4},
    {"xD48_halfLifeTimer", 0xd48, 4},
    {"xD4C", 0xd4c, 4},
    {"xD50_landNum", 0xd50, 4},
    {"xD54_throwNum", 0xd54, 4},
    {"xD58", 0xd58, 4},
    {"xD5C", 0xd5c, 4},
    {"destroy_type", 0xd60, 4},
    {"sfx_unk1", 0xd64, 4},
    {"sfx_unk2", 0xd68, 4},
    {"xD6C", 0xd6c, 4},
    {"xD70", 0xd70, 4},
    {"xD74", 0xd74, 4},
    {"xD78", 0xd78, 4},
    {"destroy_sfx", 0xd7c, 4},
    {"xD80", 0xd80, 4},
    {"xD84", 0xd84, 4},
    {"xD88_attackID", 0xd88, 4},
    {"xD8C_attack_instance", 0xd8c, 2},
    {"xD8E", 0xd8e, 2},
    {"xD90.x0.x2070", 0xd90, 1},
    {"xD90.x0.bf_1", 0xd91, 1},
    {"xD90.x0.bf_2", 0xd92, 1},
    {"xD90.x0.x2073", 0xd93, 1},
    {"xD94.x", 0xd94, 4},
    {"xD94.y", 0xd98, 4},
    {"xD9C.x", 0xd9c, 4},
    {"xD9C.y", 0xda0, 4},
    {"xDA4_word", 0xda4, 4},
    {"xDA8_short", 0xda8, 2},
    {"xDAA", 0xdaa, 1},
    {"xDAC_itcmd_var0", 0xdac, 4},
    {"xDB0_itcmd_var1", 0xdb0, 4},
    {"xDB4_itcmd_var2", 0xdb4, 4},
    {"xDB8_itcmd_var3", 0xdb8, 4},
    {"xDBC[0]", 0xdbc, 1},
    {"xDBC[1]", 0xdbd, 1},
    {"xDBC[2]", 0xdbe, 1},
    {"xDBC[3]", 0xdbf, 1},
    {"xDC0", 0xdc0, 4},
    {"xDC4", 0xdc4, 4},
    {"xDC8_word.flags[0]", 0xdc8, 1},
    {"xDC8_word.flags[1]", 0xdc9, 1},
    {"xDC8_word.flags[2]", 0xdca, 1},
    {"xDC8_word.flags[3]", 0xdcb, 1},
    {"xDCC_flag.bf_0", 0xdcc, 1},
    {"xDCD_flag.bf_0", 0xdcd, 1},
    {"xDCE_flag.byte", 0xdce, 1},
    {"xDCF_flag.byte", 0xdcf, 1},
    {"xDD0_flag.byte", 0xdd0, 1},
    {"xDD1_flag.byte", 0xdd1, 1},
    {"xDD2_flag.byte", 0xdd2, 1},
    {"xDD3_flag.byte", 0xdd3, 1},
    {"xDD4_itemVar.it_266F.x0", 0xdd4, 2},
    {"xDD4_itemVar.it_266F.x1C.x14.z", 0xe0c, 4},
};
constexpr FieldAt kItemDynamicBones[] = {
    {"flags", 0x0, 4},           {"dyn_desc.count", 0xc, 4},  {"dyn_desc.pos.x", 0x10, 4},
    {"dyn_desc.pos.y", 0x14, 4}, {"dyn_desc.pos.z", 0x18, 4},
};
constexpr FieldAt kItemHitbox[] = {
    {"hit.state", 0x0, 4}, {"hit.victims_2[11].x4", 0x130, 4},
    {"bf_138", 0x138, 1},  {"x139[0]", 0x139, 1},
    {"x139[1]", 0x13a, 1}, {"x139[2]", 0x13b, 1},
};
constexpr FieldAt kXB6C[] = {
    {"xB6C.x", 0x0, 4},  {"xB6C.y", 0x4, 4},  {"xB6C.z", 0x8, 4},  {"xB78", 0xc, 4},  {"xB80", 0x14, 4},
    {"xB84.x", 0x18, 4}, {"xB84.y", 0x1c, 4}, {"xB84.z", 0x20, 4}, {"xB90", 0x24, 4},
};

TEST(ItemImage, EveryScalarAtItsOffset) {
  const Block blocks[] = {
      {"Item", get_record<Item>, kItem},
      {"Item_DynamicBones", get_record<Item_DynamicBones>, kItemDynamicBones},
      {"ItemHitbox", get_record<ItemHitbox>, kItemHitbox},
      {"xB6C_t", get_record<xB6C_t>, kXB6C},
  };
  expect_blocks(blocks);
}

TEST(ItemImage, ReferencesReachTheirRecords) {
  constexpr std::uint32_t t = 0x1000;
  Bytes img(t + 0x400, 0);
  std::vector<std::uint32_t> relocs;
  ptr(img, relocs, 0x000, t + 0x300);              // x0: untyped
  ptr(img, relocs, 0x0C4, t);                      // xC4_article_data
  ptr(img, relocs, 0x0D4 + 28 * 5 + 4, t + 0x20);  // xD4_dynamicBones[5].skeleton
  ptr(img, relocs, 0x0D4 + 28 * 5 + 8, t + 0xA8);  // xD4_dynamicBones[5].dyn_desc.data
  ptr(img, relocs, 0x524 + 0x10, t + 0x140);       // x524_cmd.event_return[0]
  const std::uint8_t command[4] = {0x2C, 0x00, 0x01, 0x80};
  std::memcpy(&img[t + 0x140], command, 4);
  ptr(img, relocs, 0xBBC, t + 0x150);  // xBBC_dynamicBoneTable
  for_both_readings(img, relocs, [&](Decoder& d, bool in_place) {
    Item* it = cached_record<Item>(d, 0);
    Finished f = finish(std::move(d));
    EXPECT_EQ(f.registry.name_of(it->xC4_article_data), "quorl_types::gen::Article");
    EXPECT_EQ(f.registry.name_of(it->xD4_dynamicBones[5].skeleton), "quorl_types::gen::TKV_JObj");
    EXPECT_EQ(f.registry.name_of(it->xD4_dynamicBones[5].dyn_desc.data), "quorl_types::gen::DynamicsData");
    EXPECT_EQ(it->xD4_dynamicBones[4].skeleton, nullptr);
    ASSERT_NE(it->x524_cmd.event_return[0], nullptr);
    EXPECT_EQ(std::memcmp(it->x524_cmd.event_return[0]->bytes, command, 4), 0);
    EXPECT_EQ(f.registry.name_of(it->xBBC_dynamicBoneTable), "quorl_types::gen::DynamicBoneTable");
    if (in_place) {
      EXPECT_EQ(it->x0, img.data() + t + 0x300);
    } else {
      EXPECT_EQ(it->x0, nullptr);
      EXPECT_EQ(f.issues.front(), "void* to 0x1300: untyped, read as null (in Item @ 0x0)");
    }
  });
}

TEST(ItemImage, CallbackWordsAreReportedAndLeftEmpty) {
  Bytes img(kItemSize, 0);
  const std::vector<std::string> want = put_callbacks(img, "Item", 0, 0xD14, 0xD38, 0x80200000u);
  auto [it, f] = decode_one<Item>(img);
  EXPECT_EQ(want.size(), 10u);
  EXPECT_EQ(f.issues, want);
  EXPECT_EQ(it->animated, nullptr);
  EXPECT_EQ(it->grabbed_for_victim, nullptr);
}

TEST(ItemImage, DumpWithTheAppendedZeroWord) {
  // The trace tool copies 4044 bytes and appends four zero bytes: the last
  // field reads null without a message; other pointer words are reported.
  Bytes img(kItemSize, 0);
  put32(img, 0x004, 0x80C00000);
  put32(img, 0xD44, 0x42C80000);  // xD44_lifeTimer
  const std::uint8_t word[4] = {0x80, 0x00, 0x00, 0x01};
  std::memcpy(&img[0xDC8], word, 4);
  auto [it, f] = decode_one<Item>(img);
  EXPECT_EQ(
      f.issues,
      (std::vector<std::string>{"non-zero word 0x80c00000 at 0x4 is not relocated; read as null (in Item @ 0x0)"}));
  EXPECT_EQ(it->entity, nullptr);
  EXPECT_EQ(it->qel_original_owner, nullptr);
  EXPECT_EQ(it->xD44_lifeTimer, 100.0f);
  EXPECT_EQ(std::memcmp(it->xDC8_word.flags, word, 4), 0);
}

TEST(ItemImage, ItemVariablesBeyondTheFirstViewStayZero) {
  const Bytes img = mixed_image(kItemSize);
  auto [it, f] = decode_one<Item>(img);
  EXPECT_EQ(native_value(it, "Item", "xDD4_itemVar.it_266F.x10"), console_value(img, 0xDD4 + 0x10, 4));
  // Past the native view of the first member, the union holds nothing.
  const std::size_t view = sizeof(it_266F_ItemVars);
  EXPECT_TRUE(all_zero(reinterpret_cast<const std::uint8_t*>(&it->xDD4_itemVar) + view, sizeof(Item_ItemVars) - view));
}

TEST(ItemImage, UnreadBytesChangeNothing) {
  std::vector<Unread> bytes;
  for (std::uint32_t at : {0xAC9u, 0xACBu, 0xC8Eu, 0xC8Fu, 0xDABu}) bytes.push_back({"Item", get_record<Item>, at, at});
  expect_unread(bytes, Background::zeros);
}

TEST(ItemImage, DecodingByValueClearsTheRecord) {
  const std::unique_ptr<Item> it = decode_by_value<Item>(Bytes(kItemSize, 0), 0xFF);
  EXPECT_TRUE(all_zero(it.get(), sizeof(Item)));
}

}  // namespace
