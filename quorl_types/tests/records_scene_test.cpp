// Scene, camera, light and fog records: hand-written console bytes pin the
// layouts, the camera description picks its layout by projection type, and
// bit-field bytes keep their console bit positions.
#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <string>
#include <vector>

#include "quorl_core/src/decode/records.hpp"
#include "quorl_types/gen/records_anim.hpp"
#include "quorl_types/gen/records_material.hpp"
#include "quorl_types/gen/records_scene.hpp"
#include "quorl_types/tests/record_test_support.hpp"
#include "tests/fixtures/record_image.hpp"

namespace {

using namespace quorl::tcdecode;
using namespace quorl_types::gen;
using namespace quorl::record_tests;

struct CamCase {
  std::uint16_t type;
  int tail_words;  // 0, 2 or 4 words read after the common part
};

TEST(SceneRecords, CameraDescriptionReadsTheTailItsProjectionTypeNames) {
  for (CamCase c : {CamCase{0, 0}, CamCase{1, 2}, CamCase{2, 4}, CamCase{3, 4}, CamCase{4, 0}, CamCase{65535, 0}}) {
    SCOPED_TRACE(c.type);
    Bytes img(160, 0);
    std::vector<std::uint32_t> relocs;
    ptr(img, relocs, 0, 128);
    put16(img, 4, 0x8001);
    put16(img, 6, c.type);
    put16(img, 8, 0xfff6);   // viewport.left: -10
    put16(img, 14, 480);     // viewport.bottom
    put16(img, 16, 0xfff6);  // scissor.left: unsigned
    put16(img, 22, 240);     // scissor.bottom
    ptr(img, relocs, 24, 64);
    ptr(img, relocs, 28, 84);
    putf(img, 32, 0.5f);
    ptr(img, relocs, 36, 104);
    putf(img, 40, 0.1f);
    putf(img, 44, 30000.0f);
    for (int i = 0; i < 4; ++i) putf(img, 48 + 4 * i, float(10 + i));
    putf(img, 64 + 4, 320.0f);  // eyepos.pos.x
    putf(img, 84 + 12, -1.0f);  // interest.pos.z
    putf(img, 104 + 4, 1.0f);   // up_vector.y
    std::memcpy(&img[128], "cam", 4);

    auto [cam, f] = decode_one<TKV_CObjDesc>(img, 0, relocs);
    const TKV_CameraDescCommon& k = cam->common;
    EXPECT_STREQ(reinterpret_cast<const char*>(k.class_name), "cam");
    EXPECT_EQ(k.flags, 0x8001);
    EXPECT_EQ(k.projection_type, c.type);
    EXPECT_EQ(k.viewport.left, -10);
    EXPECT_EQ(k.viewport.bottom, 480);
    EXPECT_EQ(k.scissor.left, 0xfff6);
    EXPECT_EQ(k.scissor.bottom, 240);
    ASSERT_NE(k.eyepos, nullptr);
    EXPECT_EQ(k.eyepos->pos.x, 320.0f);
    ASSERT_NE(k.interest, nullptr);
    EXPECT_EQ(k.interest->pos.z, -1.0f);
    EXPECT_EQ(k.roll, 0.5f);
    ASSERT_NE(k.up_vector, nullptr);
    EXPECT_EQ(k.up_vector->y, 1.0f);
    EXPECT_EQ(k.nnear, 0.1f);
    EXPECT_EQ(k.ffar, 30000.0f);
    // The tail words lie where both longer layouts keep them.
    const float tail[4] = {cam->frustum.top, cam->frustum.bottom, cam->frustum.left, cam->frustum.right};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(tail[i], i < c.tail_words ? float(10 + i) : 0.0f) << i;
    if (c.type == 1) {
      EXPECT_EQ(cam->perspective.fov, 10.0f);
      EXPECT_EQ(cam->perspective.aspect, 11.0f);
    }
    if (c.type == 3) {
      EXPECT_EQ(cam->ortho.right, 13.0f);
    }
    EXPECT_TRUE(f.issues.empty()) << f.issues.front();
  }
}

TEST(SceneRecords, WriterFindsFieldsThroughTheChosenLayouts) {
  const auto& l = quorl::fixtures::record_layouts();
  EXPECT_EQ(l.field("TKV_CObjDesc", "perspective.aspect").offset, 52u);
  EXPECT_EQ(l.field("TKV_CObjDesc", "ortho.right").offset, 60u);
  EXPECT_EQ(l.field("TKV_CObjDesc", "common.scissor.bottom").offset, 22u);
  EXPECT_EQ(l.field("Camera", "x399").offset, 921u);
}

TEST(SceneRecords, SceneListsAndFirstAnimationCells) {
  Bytes img(512, 0);
  std::vector<std::uint32_t> relocs;
  // SceneDesc at 0; three models listed at 16, then the null that ends them.
  ptr(img, relocs, 0, 16);
  ptr(img, relocs, 4, 40);
  ptr(img, relocs, 8, 48);
  ptr(img, relocs, 12, 56);
  ptr(img, relocs, 16, 64);
  ptr(img, relocs, 20, 80);
  ptr(img, relocs, 24, 96);
  // SceneCameraDesc at 40: a camera with two animations listed at 120.
  ptr(img, relocs, 40, 200);
  ptr(img, relocs, 44, 120);
  ptr(img, relocs, 120, 128);
  ptr(img, relocs, 124, 140);
  // One light (list at 48) and its LightList at 152, a fog at 56.
  ptr(img, relocs, 48, 152);
  ptr(img, relocs, 152, 264);
  ptr(img, relocs, 156, 160);
  ptr(img, relocs, 160, 168);
  // SceneFogDesc at 56: its fog at 320, one animation at 184.
  ptr(img, relocs, 56, 320);
  ptr(img, relocs, 60, 176);
  ptr(img, relocs, 176, 184);
  put16(img, 200 + 6, 1);  // the camera is a perspective one
  putf(img, 200 + 48, 60.0f);
  put32(img, 320, 2);  // fog type
  // TKV_LightDesc at 264 with its interest at 300.
  ptr(img, relocs, 264 + 4, 264);
  put16(img, 264 + 8, 3);
  put16(img, 264 + 10, 0xabcd);
  img[264 + 12] = 0x11;
  img[264 + 15] = 0x44;
  ptr(img, relocs, 264 + 20, 300);
  putf(img, 300 + 8, 9.0f);

  auto [s, first_anim, f] = decode<SceneDesc, TKV_CameraAnim>(img, {0, 128}, relocs);
  ASSERT_NE(s->models, nullptr);
  EXPECT_EQ(count_of(f.registry, s->models), 4u);
  EXPECT_NE(s->models[2], nullptr);
  EXPECT_EQ(s->models[3], nullptr);
  ASSERT_NE(s->cameras, nullptr);
  ASSERT_NE(s->cameras->desc, nullptr);
  EXPECT_EQ(s->cameras->desc->perspective.fov, 60.0f);
  ASSERT_NE(s->cameras->anims, nullptr);
  EXPECT_EQ(*s->cameras->anims, first_anim);
  ASSERT_NE(s->lights, nullptr);
  EXPECT_EQ(count_of(f.registry, s->lights), 2u);
  const LightList* l = s->lights[0];
  ASSERT_NE(l, nullptr);
  ASSERT_NE(l->anims, nullptr);
  EXPECT_EQ(f.registry.name_of(*l->anims), "quorl_types::gen::TKV_LightAnim");
  const TKV_LightDesc* ld = l->desc;
  ASSERT_NE(ld, nullptr);
  EXPECT_EQ(ld->next, ld);
  EXPECT_EQ(ld->flags, 3);
  EXPECT_EQ(ld->attnflags, 0xabcd);
  EXPECT_EQ(ld->color.r, 0x11);
  EXPECT_EQ(ld->color.a, 0x44);
  EXPECT_EQ(ld->position, nullptr);
  ASSERT_NE(ld->interest, nullptr);
  EXPECT_EQ(ld->interest->pos.y, 9.0f);
  ASSERT_NE(s->fogs, nullptr);
  ASSERT_NE(s->fogs->desc, nullptr);
  EXPECT_EQ(s->fogs->desc->type, 2u);
  EXPECT_EQ(f.registry.name_of(*s->fogs->anims), "quorl_types::gen::SceneFogAnim");
  EXPECT_TRUE(f.issues.empty()) << f.issues.front();
}

TEST(SceneRecords, FogScreenImageAndLightPointer) {
  Bytes img(256, 0);
  std::vector<std::uint32_t> relocs;
  // TKV_FogDesc at 0, its adjustment at 20, TKV_SObjDesc at 88, a light
  // description at 96 whose u points at 200.
  put32(img, 0, 1);
  ptr(img, relocs, 4, 20);
  putf(img, 8, 10.0f);
  putf(img, 12, 500.0f);
  img[16] = 0x80;
  img[19] = 0xff;
  put16(img, 20, 320);
  put16(img, 22, 0xfffe);
  for (int i = 0; i < 16; ++i) putf(img, 24 + 4 * i, float(i));
  ptr(img, relocs, 88, 128);
  ptr(img, relocs, 92, 160);
  put16(img, 128 + 4, 64);    // image.width
  put16(img, 160 + 12, 256);  // tlut.n_entries
  ptr(img, relocs, 96 + 24, 200);

  for_both_readings(img, relocs, [&](Decoder& d, bool in_place) {
    auto* fog = cached_record<TKV_FogDesc>(d, 0);
    auto* so = cached_record<TKV_SObjDesc>(d, 88);
    auto* light = cached_record<TKV_LightDesc>(d, 96);
    Finished f = finish(std::move(d));
    EXPECT_EQ(fog->type, 1u);
    EXPECT_EQ(fog->start, 10.0f);
    EXPECT_EQ(fog->end, 500.0f);
    EXPECT_EQ(fog->color.r, 0x80);
    EXPECT_EQ(fog->color.a, 0xff);
    ASSERT_NE(fog->fogadjdesc, nullptr);
    EXPECT_EQ(fog->fogadjdesc->center, 320);
    EXPECT_EQ(fog->fogadjdesc->width, 0xfffe);
    EXPECT_EQ(fog->fogadjdesc->mtx[0], 0.0f);
    EXPECT_EQ(fog->fogadjdesc->mtx[15], 15.0f);
    ASSERT_NE(so->image, nullptr);
    EXPECT_EQ(so->image->width, 64);
    ASSERT_NE(so->tlut, nullptr);
    EXPECT_EQ(so->tlut->n_entries, 256);
    if (in_place) {
      EXPECT_EQ(light->u.p, img.data() + 200);
      EXPECT_TRUE(f.issues.empty()) << f.issues.front();
    } else {
      EXPECT_EQ(light->u.p, nullptr);
      ASSERT_EQ(f.issues.size(), 1u);
      EXPECT_NE(f.issues[0].find("void* to 0xc8: untyped, read as null"), std::string::npos) << f.issues[0];
    }
  });
}

TEST(SceneRecords, RunTimeCameraLightAndWorldObjects) {
  Bytes img(512, 0);
  std::vector<std::uint32_t> relocs;
  // TKV_CObj at 0: a frustum camera; eye TKV_WObj at 160, light at 192.
  put16(img, 4, 1);
  put32(img, 8, 0xc0000001);
  putf(img, 12, 8.0f);    // viewport.left
  putf(img, 24, 472.0f);  // viewport.bottom
  put16(img, 28, 8);
  put16(img, 34, 0xfff0);
  ptr(img, relocs, 36, 160);
  putf(img, 44, 0.25f);  // roll
  putf(img, 48, 7.0f);   // rest of the union: not read
  putf(img, 56, 1.0f);
  putf(img, 60, 1000.0f);
  for (int i = 0; i < 4; ++i) putf(img, 64 + 4 * i, float(20 + i));
  img[80] = 2;
  img[81] = 0xff;  // padding
  for (int i = 0; i < 12; ++i) putf(img, 84 + 4 * i, float(-i));
  ptr(img, relocs, 136, 432);
  for (int i = 0; i < 12; ++i) putf(img, 432 + 4 * i, float(100 + i));
  putf(img, 140, 1.5f);
  img[144] = 1;
  // TKV_WObj at 160.
  put32(img, 160 + 8, 0x2);
  putf(img, 160 + 20, 3.0f);  // pos.z
  // TKV_LObj at 192, linked to itself.
  put16(img, 192 + 8, 0x10);
  put16(img, 192 + 10, 5);
  ptr(img, relocs, 192 + 12, 192);
  img[192 + 16] = 0xaa;
  img[192 + 23] = 0xbb;  // hw_color.a
  ptr(img, relocs, 192 + 24, 160);
  for (int i = 0; i < 6; ++i) put32(img, 192 + 32 + 4 * i, 0x100u + unsigned(i));
  putf(img, 192 + 56, 16.0f);
  putf(img, 192 + 68, -1.0f);  // lvec.z
  put32(img, 192 + 76, 4);
  put32(img, 192 + 80, 0xdead0000);
  put32(img, 192 + 140, 0xdead000f);
  put32(img, 192 + 144, 8);
  put32(img, 192 + 148 + 60, 0xbeef);

  auto [c, l, f] = decode<TKV_CObj, TKV_LObj>(img, {0, 192}, relocs);
  EXPECT_EQ(c->parent.ref_count, 1);
  EXPECT_EQ(c->flags, 0xc0000001u);
  EXPECT_EQ(c->viewport.left, 8.0f);
  EXPECT_EQ(c->viewport.bottom, 472.0f);
  EXPECT_EQ(c->scissor.left, 8);
  EXPECT_EQ(c->scissor.bottom, 0xfff0);
  ASSERT_NE(c->eyepos, nullptr);
  EXPECT_EQ(c->eyepos->flags, 2u);
  EXPECT_EQ(c->eyepos->pos.z, 3.0f);
  EXPECT_EQ(c->interest, nullptr);
  EXPECT_EQ(c->u.roll, 0.25f);
  EXPECT_EQ(c->u.up.y, 0.0f);
  EXPECT_EQ(c->near, 1.0f);
  EXPECT_EQ(c->far, 1000.0f);
  // Only the perspective words of the parameters are read.
  EXPECT_EQ(c->projection_param.perspective.fov, 20.0f);
  EXPECT_EQ(c->projection_param.perspective.aspect, 21.0f);
  EXPECT_EQ(c->projection_param.frustum.left, 0.0f);
  EXPECT_EQ(c->projection_param.frustum.right, 0.0f);
  EXPECT_EQ(c->projection_type, 2);
  EXPECT_EQ(c->view_mtx[11], -11.0f);
  ASSERT_NE(c->proj_mtx, nullptr);
  EXPECT_EQ((*c->proj_mtx)[2][3], 111.0f);
  EXPECT_EQ(c->view_authored_aspect, 1.5f);
  EXPECT_EQ(c->view_auto, 1);
  EXPECT_EQ(l->flags, 0x10);
  EXPECT_EQ(l->priority, 5);
  EXPECT_EQ(l->next, l);
  EXPECT_EQ(l->color.r, 0xaa);
  EXPECT_EQ(l->hw_color.a, 0xbb);
  EXPECT_EQ(l->position, c->eyepos);
  EXPECT_EQ(std::bit_cast<std::uint32_t>(l->u.point.cutoff), 0x100u);
  EXPECT_EQ(l->u.point.dist_func, 0x104u);
  EXPECT_EQ(l->u.attn.k2, 0.0f);  // the word at 52 is not read
  EXPECT_EQ(l->shininess, 16.0f);
  EXPECT_EQ(l->lvec.z, -1.0f);
  EXPECT_EQ(l->id, 4u);
  EXPECT_EQ(l->lightobj.dummy[0], 0xdead0000u);
  EXPECT_EQ(l->lightobj.dummy[15], 0xdead000fu);
  EXPECT_EQ(l->spec_id, 8u);
  EXPECT_EQ(l->spec_lightobj.dummy[15], 0xbeefu);
  EXPECT_TRUE(f.issues.empty()) << f.issues.front();
}

TEST(SceneRecords, CameraSubjectKeepsItsBitFieldByte) {
  Bytes img(128, 0);
  std::vector<std::uint32_t> relocs;
  ptr(img, relocs, 0, 0);
  put32(img, 8, 3);
  img[12] = 0xa0;  // on_ledge and was_framed
  img[13] = 0xff;  // not read
  put16(img, 14, 0xfffb);
  putf(img, 24, 2.0f);  // pos.z
  putf(img, 28, 3.0f);  // bone_pos.x
  putf(img, 40, -1.0f);
  putf(img, 48, 4.0f);   // ext.h.y
  putf(img, 60, 5.0f);   // ext.v.z
  putf(img, 64, 6.0f);   // target_ext.h.x
  putf(img, 72, 7.0f);   // target_ext.v.x
  putf(img, 92, 8.0f);   // x54.z
  putf(img, 104, 9.0f);  // x60.z

  auto [s, f] = decode_one<CmSubject>(img, 0, relocs);
  EXPECT_EQ(s->next, s);
  EXPECT_EQ(s->prev, nullptr);
  EXPECT_EQ(s->state, 3u);
  EXPECT_EQ(s->x0C, 0xa0);
  EXPECT_EQ(s->on_ledge, 1);
  EXPECT_EQ(s->force_inactive, 0);
  EXPECT_EQ(s->was_framed, 1);
  EXPECT_EQ(s->state_timer, -5);
  EXPECT_EQ(s->pos.z, 2.0f);
  EXPECT_EQ(s->bone_pos.x, 3.0f);
  EXPECT_EQ(s->facing_dir, -1.0f);
  EXPECT_EQ(s->ext.h.y, 4.0f);
  EXPECT_EQ(s->ext.v.z, 5.0f);
  EXPECT_EQ(s->target_ext.h.x, 6.0f);
  EXPECT_EQ(s->target_ext.v.x, 7.0f);
  EXPECT_EQ(s->x54.z, 8.0f);
  EXPECT_EQ(s->x60.z, 9.0f);
  EXPECT_TRUE(f.issues.empty()) << f.issues.front();
}

TEST(SceneRecords, MatchCameraFromADumpWithoutRelocations) {
  Bytes img(924, 0);
  put32(img, 0, 0x80001234);  // gobj: a raw address
  put32(img, 4, 6);
  img[8] = 0x10;
  putf(img, 16, 2000.0f);
  putf(img, 20 + 12, 3.0f);   // transform.target_interest.x
  putf(img, 20 + 48, 30.0f);  // transform.fov
  putf(img, 76 + 36, -2.0f);  // transform_copy.target_position.x
  putf(img, 136, 0.5f);
  put32(img, 156, 0xffffffff);  // quake_frames_left[4]
  put32(img, 160, 0x80005678);
  putf(img, 172, 1.25f);
  putf(img, 432 + 16 * 15 + 8, 4.0f);  // quakes[31].epicenter.z
  put32(img, 432 + 16 * 15 + 12, 2);   // quakes[31].kind
  put16(img, 698, 0xfffe);
  img[709] = 0x80;
  img[711] = 0x7f;
  putf(img, 716, 0.75f);
  putf(img, 720 + 44, 12.0f);        // x2D0.unk2C
  put32(img, 720 + 48, 0x80009999);  // x2D0.callback: not read
  img[775] = 0xfd;
  putf(img, 828, 1.0f);  // pause_up.z
  img[832] = 7;
  img[833] = 0xb3;  // 1 01 10 01 1
  img[835] = 0x42;
  put32(img, 836, 0xfffffffd);  // x344.slot
  putf(img, 840, 9.0f);         // rest of x344: not read
  putf(img, 868, 5.0f);         // x35C.vec.z
  putf(img, 872, 6.0f);         // x368.vec.x
  putf(img, 888, 0.5f);
  put32(img, 892, 30);
  img[919] = 0x99;
  img[920] = 0x83;
  img[921] = 0xc1;
  img[922] = 0x01;
  img[923] = 0x5a;

  Decoder d(img, {});
  Camera cam{};
  Record<Camera>::decode(d, 0, cam);
  Finished f = finish(std::move(d));
  EXPECT_EQ(cam.gobj, nullptr);
  EXPECT_EQ(cam.quake_gobj, nullptr);
  EXPECT_EQ(cam.mode, 6u);
  EXPECT_EQ(cam.background_color.r, 0x10);
  EXPECT_EQ(cam.farz, 2000.0f);
  EXPECT_EQ(cam.transform.interest.x, 0.0f);
  EXPECT_EQ(cam.transform.target_interest.x, 3.0f);
  EXPECT_EQ(cam.transform.fov, 30.0f);
  EXPECT_EQ(cam.transform_copy.target_position.x, -2.0f);
  EXPECT_EQ(cam.translation.y, 0.5f);
  EXPECT_EQ(cam.quake_frames_left[4], -1);
  EXPECT_EQ(cam.quake_scale, 1.25f);
  EXPECT_EQ(cam.quakes[31].epicenter.z, 4.0f);
  EXPECT_EQ(cam.quakes[31].kind, 2u);
  EXPECT_EQ(cam.x2BA, -2);
  EXPECT_EQ(cam.x2C5, -128);
  EXPECT_EQ(cam.pad_2C6[1], 0x7f);
  EXPECT_EQ(cam.yaw_offset, 0.75f);
  EXPECT_EQ(cam.x2D0.unk2C, 12.0f);
  EXPECT_EQ(cam.x2D0.callback, nullptr);
  EXPECT_EQ(cam.x307, -3);
  EXPECT_EQ(cam.pause_up.z, 1.0f);
  EXPECT_EQ(cam.x340, 7);
  EXPECT_EQ(cam.x341, 0xb3);
  EXPECT_EQ(cam.x341_b0, 1);
  EXPECT_EQ(cam.x341_b1_b2, 1);
  EXPECT_EQ(cam.x341_b3_b4, 2);
  EXPECT_EQ(cam.x341_b5_b6, 1);
  EXPECT_EQ(cam.x341_b7, 1);
  EXPECT_EQ(cam.x342_pad[1], 0x42);
  EXPECT_EQ(cam.x344.slot, -3);
  EXPECT_EQ(cam.x344.vec.y, 0.0f);
  EXPECT_EQ(cam.x35C.vec.z, 5.0f);
  EXPECT_EQ(cam.x368.vec.x, 6.0f);
  EXPECT_EQ(cam.x378.f32_v, 0.5f);
  EXPECT_EQ(cam.x37C.s32_v, 30);
  EXPECT_EQ(cam.x380[23], 0x99);
  EXPECT_EQ(cam.x398, 0x83);
  EXPECT_EQ(cam.x398_b0, 1);
  EXPECT_EQ(cam.x398_b5, 0);
  EXPECT_EQ(cam.x398_b6_b7, 3);
  EXPECT_EQ(cam.x399_b0_b1, 3);
  EXPECT_EQ(cam.x399_b2, 0);
  EXPECT_EQ(cam.x399_b7, 1);
  EXPECT_EQ(cam.x39A_b0, 0);
  EXPECT_EQ(cam.x39A_b7, 1);
  EXPECT_EQ(cam.pad_39B, 0x5a);
  // Both game-object words are unrelocated and say so.
  EXPECT_EQ(f.issues.size(), 2u);
}

TEST(SceneRecords, OrbitFlagsHoldTheTopThreeBits) {
  Bytes img(12, 0);
  img[0] = 0x60;  // pitch and yaw set
  put16(img, 2, 0xff38);
  putf(img, 8, 1.5f);
  Decoder d(img, {});
  Camera_x35C_orbit o{};
  Record<Camera_x35C_orbit>::decode(d, 0, o);
  Camera_x368_orbit s{};
  Record<Camera_x368_orbit>::decode(d, 0, s);
  EXPECT_EQ(o.b0, 0);
  EXPECT_EQ(o.b1, 1);
  EXPECT_EQ(o.b2, 1);
  EXPECT_EQ(o.distance, -200);
  EXPECT_EQ(o.yaw, 1.5f);
  EXPECT_EQ(s.distance, 0x6000);
  EXPECT_EQ(s.yaw, 1.5f);
}

}  // namespace
