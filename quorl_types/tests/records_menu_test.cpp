// Hand-written console bytes pin the generated menu, trophy, text and effect
// records: scalar words carry their own console offsets, so a misplaced
// field reads a wrong number.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "quorl_core/src/decode/records.hpp"
#include "quorl_types/gen/records_menu.hpp"
#include "quorl_types/tests/record_test_support.hpp"

namespace {

using namespace quorl::tcdecode;
using namespace quorl_types::gen;
using namespace quorl::record_tests;

constexpr TaggedWords words{0x42000000u};

TEST(MenuRecords, SelectScreenSceneSetsAndIcon) {
  Bytes img(1024, 0);
  std::vector<std::uint32_t> relocs;
  // Targets: a joint at 0x300, animations at 0x340/0x360/0x380, a material animation at 0x3A0.
  // MnSelectChrDataTable at 0: camera, lights and fog, then the first and last model.
  ptr(img, relocs, 0, 0x200);
  ptr(img, relocs, 4, 0x260);
  ptr(img, relocs, 12, 0x280);
  ptr(img, relocs, 16, 0x300);                // background.joint
  ptr(img, relocs, 16 + 8 * 16 + 12, 0x380);  // door.shapeanim_joint
  // MnSelectStageDataTable at 0xA0: the last model's animation joint.
  ptr(img, relocs, 0xA0 + 16 + 11 * 16 + 4, 0x340);
  ptr(img, relocs, 0xA0 + 16 + 2 * 16 + 8, 0x360);  // icon_special.matanim_joint
  // QelSelectChr at 0x180.
  ptr(img, relocs, 0x180, 0x300);
  ptr(img, relocs, 0x184, 0x340);
  ptr(img, relocs, 0x188, 0x360);
  ptr(img, relocs, 0x18C, 0x3A0);
  put32(img, 0x190, u(-48));

  auto [chr, stg, qel, f] =
      decode<MnSelectChrDataTable, MnSelectStageDataTable, QelSelectChr>(img, {0, 0xA0, 0x180}, relocs);
  EXPECT_TRUE(f.issues.empty()) << f.issues.front();

  ASSERT_NE(chr->cam, nullptr);
  EXPECT_EQ(f.registry.name_of(chr->cam), "quorl_types::gen::TKV_CObjDesc");
  EXPECT_NE(chr->light0, nullptr);
  EXPECT_EQ(chr->light1, nullptr);
  EXPECT_EQ(f.registry.name_of(chr->fog), "quorl_types::gen::TKV_FogDesc");
  EXPECT_EQ(f.registry.name_of(chr->models.background.joint), "quorl_types::gen::TKV_Joint");
  EXPECT_EQ(chr->models.hand.joint, nullptr);
  EXPECT_EQ(chr->models.door.animjoint, nullptr);
  EXPECT_EQ(f.registry.name_of(chr->models.door.shapeanim_joint), "quorl_types::gen::TKV_ShapeAnimJoint");

  EXPECT_EQ(stg->cam, nullptr);
  EXPECT_EQ(f.registry.name_of(stg->models.now_loading.animjoint), "quorl_types::gen::TKV_AnimJoint");
  EXPECT_EQ(stg->models.background.animjoint, nullptr);
  EXPECT_EQ(f.registry.name_of(stg->models.icon_special.matanim_joint), "quorl_types::gen::TKV_MatAnimJoint");

  EXPECT_EQ(qel->icon_joint, chr->models.background.joint);
  EXPECT_EQ(qel->icon_animjoint, stg->models.now_loading.animjoint);
  EXPECT_EQ(qel->icon_matanim, stg->models.icon_special.matanim_joint);
  EXPECT_EQ(f.registry.name_of(qel->csp_matanim), "quorl_types::gen::_TKV_MatAnim");
  EXPECT_EQ(qel->csp_stride, -48);
}

TEST(MenuRecords, TrophyTables) {
  Bytes img(512, 0);
  words.fill(img, 0, 72);  // two TrophyData
  const std::uint8_t tail[4] = {0xFF, 0x01, 0x80, 0x7F};
  std::memcpy(&img[36 + 32], tail, 4);
  // TyDspEntry at 0x80.
  put32(img, 0x80, u(-3));
  img[0x84] = 0xC4;
  img[0x85] = 0x05;
  img[0x86] = 0xAB;
  img[0x87] = 0xCD;
  words.fill(img, 0x88, 8);
  // Two ToyNameData at 0xA0.
  for (std::uint32_t i = 0; i < 12; ++i) put16(img, 0xA0 + 2 * i, std::uint16_t(0xF000 + 2 * i));
  // ToyModelFile at 0x100: names keep their zero bytes and what follows.
  put32(img, 0x100, 417);
  std::memcpy(&img[0x104], "TyQuorl.dat\0junk", 16);
  img[0x104 + 31] = 0x5A;
  std::memcpy(&img[0x124], "tyQuorl_Joint\0x", 15);
  img[0x124 + 47] = 0x6B;

  Decoder d(img, {});
  TrophyData* t = array_at<TrophyData>(d, 0, 2);
  TrophyData* again = array_at<TrophyData>(d, 0, 2);
  TyDspEntry* dsp = array_at<TyDspEntry>(d, 0x80, 1);
  ToyNameData* names = array_at<ToyNameData>(d, 0xA0, 2);
  ToyModelFile* file = array_at<ToyModelFile>(d, 0x100, 1);
  Finished f = finish(std::move(d));
  EXPECT_TRUE(f.issues.empty()) << f.issues.front();

  EXPECT_NE(t, again);  // every call decodes anew
  EXPECT_EQ(count_of(f.registry, t), 2u);
  words.expect({{"id", u(t[1].id), 0},
                {"x04", u(t[1].x04), 4},
                {"x08", bits(t[1].x08), 8},
                {"x14", bits(t[1].x14), 20},
                {"x1C", bits(t[1].x1C), 28}},
               36);
  EXPECT_EQ(t[1].x20, -1);
  EXPECT_EQ(t[1].x21, 1);
  EXPECT_EQ(t[1].x22, -128);
  EXPECT_EQ(t[1].x23, 127);

  EXPECT_EQ(dsp->x00, -3);
  EXPECT_EQ(dsp->x04, 0xC4);
  EXPECT_EQ(dsp->x05, 0x05);
  EXPECT_EQ(dsp->pad_06[0], 0xAB);
  EXPECT_EQ(dsp->pad_06[1], 0xCD);
  EXPECT_EQ(bits(dsp->x08), words.at(0x88));
  EXPECT_EQ(bits(dsp->x0C), words.at(0x8C));

  EXPECT_EQ(std::uint16_t(names[0].x0), 0xF000);
  EXPECT_EQ(std::uint16_t(names[0].xA), 0xF00A);
  EXPECT_EQ(std::uint16_t(names[1].x0), 0xF00C);
  EXPECT_EQ(std::uint16_t(names[1].x6), 0xF012);

  EXPECT_EQ(file->trophy_id, 417);
  EXPECT_EQ(std::memcmp(file->archive_name, "TyQuorl.dat\0junk", 16), 0);
  EXPECT_EQ(file->archive_name[31], 0x5A);
  EXPECT_EQ(std::memcmp(file->symbol_name, "tyQuorl_Joint\0x", 15), 0);
  EXPECT_EQ(file->symbol_name[47], 0x6B);
}

TEST(MenuRecords, KerningAndGlyphs) {
  Bytes img(1100, 0);
  img[0] = 0x03;
  img[1] = 0xFC;
  img[2] = 0x07;
  img[3] = 0x08;
  for (std::uint32_t i = 0; i < 1024; ++i) img[8 + i] = std::uint8_t(i * 7);
  Decoder d(img, {});
  TextKerning* k = array_at<TextKerning>(d, 0, 2);
  TextGlyphTexture* g = array_at<TextGlyphTexture>(d, 8, 2);
  Finished f = finish(std::move(d));
  EXPECT_EQ(k[0].left, 0x03);
  EXPECT_EQ(k[0].right, 0xFC);
  EXPECT_EQ(k[1].left, 0x07);
  EXPECT_EQ(k[1].right, 0x08);
  EXPECT_EQ(g[0].data[0], 0);
  EXPECT_EQ(g[0].data[511], std::uint8_t(511 * 7));
  EXPECT_EQ(g[1].data[0], std::uint8_t(512 * 7));
  EXPECT_EQ(g[1].data[100], std::uint8_t(612 * 7));
}

TEST(MenuRecords, EffectsAndParticleHead) {
  Bytes img(1024, 0);  // room for the joint object behind jobj
  std::vector<std::uint32_t> relocs;
  // Two EF_EffectDesc at 0: the second one's model has a joint.
  put32(img, 0, words.at(0));
  put32(img, 20, words.at(20));
  ptr(img, relocs, 24, 0x1C0);
  ptr(img, relocs, 36, 0x1E0);
  // _TKV_PSCmdList at 0x40.
  for (std::uint32_t i = 0; i < 4; ++i) put16(img, 0x40 + 2 * i, std::uint16_t(0x9000 + 2 * i));
  words.fill(img, 0x48, 52);
  img[0x40 + 60] = 0xA5;
  img[0x40 + 61] = 0x5A;  // command bytes past the head: not the decoder's
  // Two queued effects at 0x100 and 0x140, chained.
  ptr(img, relocs, 0x100, 0x140);
  img[0x104] = 0x09;
  std::memset(&img[0x105], 0xEE, 3);  // padding
  words.fill(img, 0x108, 28);
  ptr(img, relocs, 0x10C, 0x1A0);

  Decoder d(img, relocs);
  EF_EffectDesc* e = array_at<EF_EffectDesc>(d, 0, 2);
  auto* ps = cached_record<_TKV_PSCmdList>(d, 0x40);
  auto* q = cached_record<EF_QueuedEffect>(d, 0x100);
  Finished f = finish(std::move(d));
  EXPECT_TRUE(f.issues.empty()) << f.issues.front();

  EXPECT_EQ(bits(e[0].lifetime), words.at(0));
  EXPECT_EQ(bits(e[1].lifetime), words.at(20));
  EXPECT_EQ(f.registry.name_of(e[1].model_desc.joint), "quorl_types::gen::TKV_Joint");
  EXPECT_EQ(e[1].model_desc.animjoint, nullptr);
  EXPECT_EQ(f.registry.name_of(e[1].model_desc.shapeanim_joint), "quorl_types::gen::TKV_ShapeAnimJoint");

  EXPECT_EQ(ps->type, 0x9000);
  EXPECT_EQ(ps->texGroup, 0x9002);
  EXPECT_EQ(ps->genLife, 0x9004);
  EXPECT_EQ(ps->life, 0x9006);
  words.expect({{"kind", ps->kind, 8},
                {"grav", bits(ps->grav), 12},
                {"vz", bits(ps->vz), 28},
                {"random", bits(ps->random), 40},
                {"param3", bits(ps->param3), 56}},
               0x40);
  EXPECT_EQ(ps->cmdList, 0xA5);

  EXPECT_EQ(q->spawn_kind, 0x09);
  ASSERT_NE(q->next, nullptr);
  EXPECT_EQ(q->next->next, nullptr);
  EXPECT_EQ(f.registry.name_of(q->jobj), "quorl_types::gen::TKV_JObj");
  words.expect({{"gfx_id", u(q->gfx_id), 8},
                {"params.x", bits(q->params.x), 16},
                {"params.z", bits(q->params.z), 24},
                {"extra1", bits(q->extra1), 28},
                {"extra2", bits(q->extra2), 32}},
               0x100);
}

TEST(MenuRecords, HitCrowdAndDynamicsParameters) {
  Bytes img(256, 0);
  words.fill(img, 0, 256);
  Decoder d(img, {});
  auto* hit = cached_record<lbColl_80008D30_arg1>(d, 0);
  auto* crowd = cached_record<CrowdConfig>(d, 0x30);
  auto* dyn = array_at<lb_00F9_UnkDesc1Inner>(d, 0x80, 2);
  Finished f = finish(std::move(d));
  EXPECT_TRUE(f.issues.empty()) << f.issues.front();
  words.expect({{"state", hit->state, 0},
                {"damage", hit->damage, 4},
                {"kb_angle", u(hit->kb_angle), 8},
                {"unkC", hit->unkC, 12},
                {"unk14", hit->unk14, 20},
                {"element", hit->element, 24},
                {"sfx_severity", u(hit->sfx_severity), 28},
                {"sfx_kind", hit->sfx_kind, 32}},
               0);
  words.expect({{"kb_threshold_low", bits(crowd->kb_threshold_low), 0},
                {"angle_mult", bits(crowd->angle_mult), 20},
                {"x18", bits(crowd->x18), 24},
                {"x1C", u(crowd->x1C), 28},
                {"cheer_limit", u(crowd->cheer_limit), 32},
                {"max_gasp_count", u(crowd->max_gasp_count), 40},
                {"horiz_margin", bits(crowd->horiz_margin), 44},
                {"recovery_y_low", bits(crowd->recovery_y_low), 56},
                {"fighters_near_blastzone", u(crowd->fighters_near_blastzone), 60},
                {"blastzone_y_offset", bits(crowd->blastzone_y_offset), 64}},
               0x30);
  const lb_00F9_UnkDesc1Inner& p = dyn[1];
  words.expect({{"unk_0", bits(p.unk_0), 0},
                {"unk_4", bits(p.unk_4), 4},
                {"unk_8.x", bits(p.unk_8.x), 8},
                {"unk_8.w", bits(p.unk_8.w), 20},
                {"unk_18", bits(p.unk_18), 24},
                {"unk_1C.x", bits(p.unk_1C.x), 28},
                {"unk_28.x", bits(p.unk_28.x), 40},
                {"unk_28.z", bits(p.unk_28.z), 48},
                {"unk_34", bits(p.unk_34), 52},
                {"unk_38", bits(p.unk_38), 56}},
               0x80 + 60);
}

}  // namespace
