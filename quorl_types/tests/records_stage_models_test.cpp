// Console bytes pin a stage's model table: scalars against the bytes at
// their console offsets, the six arrays against their counts, the model
// entries against the records they reach.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "quorl_core/src/decode/records.hpp"
#include "quorl_types/gen/records_scene.hpp"
#include "quorl_types/gen/records_stage_models.hpp"
#include "quorl_types/tests/record_test_support.hpp"

namespace {

using namespace quorl::tcdecode;
using namespace quorl_types::gen;
using namespace quorl::record_tests;

constexpr FieldAt kUnkStageDat[] = {
    {"count", 0x4, 4}, {"unkC", 0xc, 4}, {"unk14", 0x14, 4}, {"unk1C", 0x1c, 4}, {"unk24", 0x24, 4}, {"unk2C", 0x2c, 4},
};
constexpr FieldAt kStageModel[] = {
    {"unk24", 0x24, 4},
    {"x30", 0x30, 4},
};
constexpr FieldAt kJointPairTable[] = {
    {"pair_count", 0x8, 4},
};
constexpr FieldAt kGroundJointPair[] = {
    {"joint_index", 0x0, 2},
    {"stage_joint_index", 0x2, 2},
};
constexpr FieldAt kGrJoint[] = {
    {"x", 0x0, 2},
    {"y", 0x2, 2},
    {"z", 0x4, 2},
};
constexpr FieldAt kGroundShadowEntry[] = {
    {"bf_4", 0x4, 1},
};
constexpr FieldAt kLightOverrideEntry[] = {
    {"bf_4", 0x4, 1},
    {"_pad[0]", 0x5, 1},
    {"_pad[1]", 0x6, 1},
    {"_pad[2]", 0x7, 1},
};

TEST(StageModels, EveryScalarAtItsOffset) {
  const Block blocks[] = {
      {"UnkStageDat", get_record<UnkStageDat>, kUnkStageDat},
      {"UnkStageDat_x8_t", get_record<UnkStageDat_x8_t>, kStageModel},
      {"Ground_801C34AC_entry", get_record<Ground_801C34AC_entry>, kJointPairTable},
      {"GroundJointPair", get_record<GroundJointPair>, kGroundJointPair},
      {"GrJoint", get_record<GrJoint>, kGrJoint},
      {"GroundShadowEntry", get_record<GroundShadowEntry>, kGroundShadowEntry},
      {"LightOverrideEntry", get_record<LightOverrideEntry>, kLightOverrideEntry},
  };
  expect_blocks(blocks);
}

TEST(StageModels, TableReachesItsArraysAndModels) {
  Bytes img(0x800, 0);
  std::vector<std::uint32_t> relocs;
  // The table at 0: its six arrays and their counts.
  ptr(img, relocs, 0x00, 0x040);  // two joint-pair tables
  put32(img, 0x04, 2);
  ptr(img, relocs, 0x08, 0x060);  // two models
  put32(img, 0x0C, 2);
  ptr(img, relocs, 0x10, 0x0D0);  // three splines
  put32(img, 0x14, 3);
  ptr(img, relocs, 0x18, 0x0E0);  // one light override
  put32(img, 0x1C, 1);
  ptr(img, relocs, 0x20, 0x0E8);  // no shadow entries, still one decoded
  put32(img, 0x24, std::uint32_t(-1));
  ptr(img, relocs, 0x28, 0x0F0);  // two materials
  put32(img, 0x2C, 2);
  // Joint-pair table 1 at 0x4C: three pairs at 0x100.
  ptr(img, relocs, 0x4C + 4, 0x100);
  put32(img, 0x4C + 8, 3);
  put16(img, 0x100 + 8, 0xFFF9);
  // Model 0 at 0x60 and model 1 at 0x94 share a camera and a number.
  for (std::uint32_t m : {0x60u, 0x94u}) {
    ptr(img, relocs, m + 0x10, 0x200);
    ptr(img, relocs, m + 0x2C, 0x1F0);
  }
  put16(img, 0x1F0, 0x8001);
  ptr(img, relocs, 0x60 + 0x00, 0x280);  // joint
  ptr(img, relocs, 0x60 + 0x04, 0x110);  // animations: a list of two
  ptr(img, relocs, 0x110, 0x300);
  ptr(img, relocs, 0x114, 0x320);
  ptr(img, relocs, 0x60 + 0x18, 0x120);  // light lists: a list of one
  ptr(img, relocs, 0x120, 0x340);
  ptr(img, relocs, 0x60 + 0x1C, 0x360);  // fog
  ptr(img, relocs, 0x60 + 0x20, 0x130);  // four GrJoint
  put32(img, 0x60 + 0x24, 4);
  put16(img, 0x130 + 6 * 3 + 4, 0x0123);
  ptr(img, relocs, 0x60 + 0x28, 0x380);  // animation loop flags
  std::memcpy(&img[0x380], "\x01\x00", 2);
  img[0x0E0 + 4] = 0xA5;  // the light override's switches and padding
  img[0x0E0 + 7] = 0x3C;
  img[0x0E8 + 4] = 0x80;  // the shadow entry's flag
  img[0x0E8 + 5] = 0x99;  // padding, not read

  auto [s, camera, f] = decode<UnkStageDat, TKV_CObjDesc>(img, {0, 0x200}, relocs);
  EXPECT_TRUE(f.issues.empty()) << f.issues.front();

  EXPECT_EQ(count_of(f.registry, s->unk0), 2u);
  EXPECT_EQ(count_of(f.registry, s->unk8), 2u);
  EXPECT_EQ(count_of(f.registry, s->unk10), 3u);
  EXPECT_EQ(count_of(f.registry, s->unk18), 1u);
  EXPECT_EQ(count_of(f.registry, s->unk20), 1u);
  EXPECT_EQ(s->unk24, -1);
  EXPECT_EQ(count_of(f.registry, s->unk28), 2u);

  const Ground_801C34AC_entry& pairs = s->unk0[1];
  EXPECT_EQ(pairs.pair_count, 3);
  EXPECT_EQ(count_of(f.registry, pairs.pairs), 3u);
  EXPECT_EQ(pairs.pairs[2].joint_index, -7);

  const UnkStageDat_x8_t& m0 = s->unk8[0];
  const UnkStageDat_x8_t& m1 = s->unk8[1];
  EXPECT_EQ(m0.x10, camera);
  EXPECT_EQ(m1.x10, camera);
  ASSERT_NE(m0.x2C, nullptr);
  EXPECT_EQ(m0.x2C, m1.x2C);
  EXPECT_EQ(*m0.x2C, -32767);
  EXPECT_EQ(f.registry.name_of(m0.joint), "quorl_types::gen::TKV_Joint");
  ASSERT_NE(m0.anims, nullptr);
  EXPECT_NE(m0.anims[0], nullptr);
  EXPECT_NE(m0.anims[1], nullptr);
  EXPECT_EQ(m0.anims[2], nullptr);  // the list's end
  ASSERT_NE(m0.x18, nullptr);
  EXPECT_EQ(f.registry.name_of(m0.x18[0]), "quorl_types::gen::LightList");
  EXPECT_EQ(f.registry.name_of(m0.x1C), "quorl_types::gen::TKV_FogDesc");
  EXPECT_EQ(count_of(f.registry, m0.unk20), 4u);
  EXPECT_EQ(m0.unk20[3].z, 0x0123);
  ASSERT_NE(m0.anim_loops, nullptr);
  EXPECT_EQ(m0.anim_loops[0], 1);
  EXPECT_EQ(m1.joint, nullptr);

  EXPECT_EQ(s->unk18[0].bf_4, 0xA5);
  EXPECT_EQ(s->unk18[0].a, 1);
  EXPECT_EQ(s->unk18[0].b, 0);
  EXPECT_EQ(s->unk18[0].c, 1);
  EXPECT_EQ(s->unk18[0]._, 5);
  EXPECT_EQ(s->unk18[0]._pad[2], 0x3C);
  EXPECT_EQ(s->unk20[0].bf_4, 0x80);
  EXPECT_EQ(s->unk20[0].flag, 1);
}

TEST(StageModels, ShadowFlagIsTheTopBitOfItsByte) {
  for (std::uint8_t byte : {std::uint8_t(0x80), std::uint8_t(0x7F)}) {
    Bytes plain(8, 0);
    plain[4] = byte;
    Bytes marked = plain;
    std::memset(&marked[5], 0xEE, 3);  // padding
    auto [e, f] = decode_one<GroundShadowEntry>(plain);
    EXPECT_EQ(e->bf_4, byte);
    EXPECT_EQ(e->flag, byte >> 7);
    EXPECT_TRUE(decodes_alike(get_record<GroundShadowEntry>, sizeof(GroundShadowEntry), plain, marked));
  }
}

}  // namespace
