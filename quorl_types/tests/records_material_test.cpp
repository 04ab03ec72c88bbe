// Hand-written console bytes pin the material, texture and combiner
// records: a wrong offset or rule in the layout file changes what these
// tests read.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "quorl_core/src/decode/records.hpp"
#include "quorl_types/gen/records_material.hpp"
#include "quorl_types/tests/record_test_support.hpp"

namespace {

using namespace quorl::tcdecode;
using namespace quorl_types::gen;
using namespace quorl::record_tests;

TEST(MaterialRecords, MaterialColoursStayInConsoleByteOrder) {
  Bytes img(64, 0);
  std::vector<std::uint32_t> relocs;
  // _TKV_MObjDesc at 0, TKV_Material at 24, TKV_PEDesc at 44.
  put32(img, 4, 0x80000011);
  ptr(img, relocs, 12, 24);
  ptr(img, relocs, 20, 44);
  const std::uint8_t colours[12] = {0x11, 0x22, 0x33, 0x44, 1, 2, 3, 4, 0xa0, 0xb0, 0xc0, 0xd0};
  std::memcpy(&img[24], colours, sizeof colours);
  put32(img, 36, bits(0.5f));
  put32(img, 40, bits(50.0f));
  for (int i = 0; i < 12; ++i) img[44 + i] = std::uint8_t(0x10 + i);
  auto [m, f] = decode_one<_TKV_MObjDesc>(img, 0, relocs);
  EXPECT_EQ(m->rendermode, 0x80000011u);
  EXPECT_EQ(m->texdesc, nullptr);
  EXPECT_EQ(m->renderdesc, nullptr);
  ASSERT_NE(m->mat, nullptr);
  EXPECT_EQ(m->mat->ambient.r, 0x11);
  EXPECT_EQ(m->mat->ambient.g, 0x22);
  EXPECT_EQ(m->mat->ambient.b, 0x33);
  EXPECT_EQ(m->mat->ambient.a, 0x44);
  EXPECT_EQ(m->mat->diffuse.a, 4);
  EXPECT_EQ(m->mat->specular.r, 0xa0);
  EXPECT_EQ(m->mat->alpha, 0.5f);
  EXPECT_EQ(m->mat->shininess, 50.0f);
  ASSERT_NE(m->pedesc, nullptr);
  EXPECT_EQ(m->pedesc->flags, 0x10);
  EXPECT_EQ(m->pedesc->type, 0x14);
  EXPECT_EQ(m->pedesc->logic_op, 0x17);
  EXPECT_EQ(m->pedesc->z_comp, 0x18);
  EXPECT_EQ(m->pedesc->alpha_comp1, 0x1b);
  EXPECT_TRUE(f.issues.empty()) << f.issues.front();
}

TEST(MaterialRecords, TextureChainSharesItsImageAndReadsEveryPart) {
  Bytes img(512, 0);
  std::vector<std::uint32_t> relocs;
  // Two _TKV_TObjDesc at 0 and 92, chained, both naming the image at 200.
  ptr(img, relocs, 4, 92);
  put32(img, 8, 3);                // id
  put32(img, 12, 5);               // src
  put32(img, 16 + 4, bits(1.5f));  // rotate.y
  put32(img, 28 + 8, bits(2.0f));  // scale.z
  put32(img, 40, bits(-4.0f));     // translate.x
  put32(img, 52, 1);
  put32(img, 56, 2);
  img[60] = 7;
  img[61] = 8;
  img[62] = 0xee;  // padding
  img[63] = 0xee;
  put32(img, 64, 0x0c0c0c0c);
  put32(img, 68, bits(0.25f));
  put32(img, 72, 6);
  ptr(img, relocs, 76, 200);
  ptr(img, relocs, 80, 224);
  ptr(img, relocs, 84, 240);
  ptr(img, relocs, 88, 256);
  ptr(img, relocs, 92 + 76, 200);
  // TKV_ImageDesc at 200.
  ptr(img, relocs, 200, 400);
  put16(img, 204, 64);
  put16(img, 206, 32);
  put32(img, 208, 0xe);
  put32(img, 212, 1);
  put32(img, 216, bits(0.0f));
  put32(img, 220, bits(10.0f));
  // _TKV_TlutDesc at 224.
  ptr(img, relocs, 224, 420);
  put32(img, 228, 2);
  put32(img, 232, 0x1234);
  put16(img, 236, 16);
  put16(img, 238, 0xffff);  // padding
  // _TKV_TexLODDesc at 240.
  put32(img, 240, 5);
  put32(img, 244, bits(-0.5f));
  img[248] = 1;
  img[249] = 0;
  put32(img, 252, 2);
  // _TKV_TObjTevDesc at 256.
  for (int i = 0; i < 16; ++i) img[256 + i] = std::uint8_t(i + 1);
  const std::uint8_t konst[12] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xaa, 0xbb, 0xcc};
  std::memcpy(&img[272], konst, sizeof konst);
  put32(img, 284, 0xf);

  Decoder d(img, relocs);
  d.set_in_place_base(img.data());
  auto* t = cached_record<_TKV_TObjDesc>(d, 0);
  Finished f = finish(std::move(d));
  EXPECT_EQ(t->id, 3u);
  EXPECT_EQ(t->src, 5u);
  EXPECT_EQ(t->rotate.y, 1.5f);
  EXPECT_EQ(t->scale.z, 2.0f);
  EXPECT_EQ(t->translate.x, -4.0f);
  EXPECT_EQ(t->wrap_s, 1u);
  EXPECT_EQ(t->wrap_t, 2u);
  EXPECT_EQ(t->repeat_s, 7);
  EXPECT_EQ(t->repeat_t, 8);
  EXPECT_EQ(t->blend_flags, 0x0c0c0c0cu);
  EXPECT_EQ(t->blending, 0.25f);
  EXPECT_EQ(t->magFilt, 6u);
  ASSERT_NE(t->next, nullptr);
  ASSERT_NE(t->imagedesc, nullptr);
  EXPECT_EQ(t->imagedesc, t->next->imagedesc);  // one native image per target
  EXPECT_EQ(t->next->next, nullptr);
  const TKV_ImageDesc& im = *t->imagedesc;
  EXPECT_EQ(im.image_ptr, img.data() + 400);
  EXPECT_EQ(im.width, 64);
  EXPECT_EQ(im.height, 32);
  EXPECT_EQ(im.format, 0xeu);
  EXPECT_EQ(im.mipmap, 1u);
  EXPECT_EQ(im.maxLOD, 10.0f);
  ASSERT_NE(t->tlutdesc, nullptr);
  EXPECT_EQ(t->tlutdesc->lut, img.data() + 420);
  EXPECT_EQ(t->tlutdesc->fmt, 2u);
  EXPECT_EQ(t->tlutdesc->tlut_name, 0x1234u);
  EXPECT_EQ(t->tlutdesc->n_entries, 16);
  ASSERT_NE(t->lod, nullptr);
  EXPECT_EQ(t->lod->minFilt, 5u);
  EXPECT_EQ(t->lod->LODBias, -0.5f);
  EXPECT_EQ(t->lod->bias_clamp, 1);
  EXPECT_EQ(t->lod->edgeLODEnable, 0);
  EXPECT_EQ(t->lod->max_anisotropy, 2u);
  ASSERT_NE(t->tev, nullptr);
  EXPECT_EQ(t->tev->color_op, 1);
  EXPECT_EQ(t->tev->alpha_clamp, 8);
  EXPECT_EQ(t->tev->color_a, 9);
  EXPECT_EQ(t->tev->alpha_d, 16);
  EXPECT_EQ(t->tev->konst.r, 0x11);
  EXPECT_EQ(t->tev->konst.a, 0x44);
  EXPECT_EQ(t->tev->tev0.r, 0x55);
  EXPECT_EQ(t->tev->tev1.a, 0xcc);
  EXPECT_EQ(t->tev->active, 0xfu);
  EXPECT_TRUE(f.issues.empty()) << f.issues.front();
}

TEST(MaterialRecords, PixelAndPaletteBytesNeedAnInPlaceBase) {
  Bytes img(64, 0);
  std::vector<std::uint32_t> relocs;
  ptr(img, relocs, 0, 48);   // TKV_ImageDesc.image_ptr
  ptr(img, relocs, 24, 56);  // _TKV_Tlut.lut
  put16(img, 36, 256);
  auto [im, lut, f] = decode<TKV_ImageDesc, _TKV_Tlut>(img, {0, 24}, relocs);
  EXPECT_EQ(im->image_ptr, nullptr);
  EXPECT_EQ(lut->lut, nullptr);
  EXPECT_EQ(lut->n_entries, 256);
  std::vector<std::string> issues(f.issues.begin(), f.issues.end());
  std::sort(issues.begin(), issues.end());
  EXPECT_EQ(issues, (std::vector<std::string>{"void* to 0x30: untyped, read as null (in TKV_ImageDesc @ 0x0)",
                                              "void* to 0x38: untyped, read as null (in _TKV_Tlut @ 0x18)"}));
}

// The stage configuration is decoded whatever the flags say; the simple
// form reads the same first word.
TEST(MaterialRecords, CombinerStageConfigurationIsAlwaysDecoded) {
  for (std::uint32_t flags : {0u, 1u}) {
    SCOPED_TRACE(flags);
    Bytes img(256, 0);
    std::vector<std::uint32_t> relocs;
    // _TKV_TExpTevDesc at 0, its chained stage at 120, its texture at 240.
    ptr(img, relocs, 0, 120);
    put32(img, 4, flags);
    put32(img, 8, 2);
    put32(img, 12, 3);
    put32(img, 16, 4);
    put32(img, 20, 5);
    const std::uint32_t conf = 24;
    for (std::uint32_t i = 0; i < 7; ++i) put32(img, conf + 4 * i, 0x100 + i);
    img[conf + 28] = 0x41;
    img[conf + 29] = 0xee;
    for (std::uint32_t i = 0; i < 8; ++i) put32(img, conf + 32 + 4 * i, 0x200 + i);
    img[conf + 64] = 0x42;
    for (std::uint32_t i = 0; i < 6; ++i) put32(img, conf + 68 + 4 * i, 0x300 + i);
    ptr(img, relocs, 116, 240);
    put32(img, 120 + 24, 9);  // the chained stage's first configuration word
    auto [e, f] = decode_one<_TKV_TExpTevDesc>(img, 0, relocs);
    const _TKV_TevDesc& s = e->desc;
    EXPECT_EQ(s.flags, flags);
    EXPECT_EQ(s.stage, 2u);
    EXPECT_EQ(s.coord, 3u);
    EXPECT_EQ(s.map, 4u);
    EXPECT_EQ(s.color, 5u);
    const _TKV_TevConf& c = s.u.tevconf;
    EXPECT_EQ(c.clr_op, 0x100u);
    EXPECT_EQ(s.u.tevop.tevmode, 0x100u);
    EXPECT_EQ(c.clr_d, 0x104u);
    EXPECT_EQ(c.clr_bias, 0x106u);
    EXPECT_EQ(c.clr_clamp, 0x41);
    EXPECT_EQ(c.clr_out_reg, 0x200u);
    EXPECT_EQ(c.alpha_op, 0x201u);
    EXPECT_EQ(c.alpha_bias, 0x207u);
    EXPECT_EQ(c.alpha_clamp, 0x42);
    EXPECT_EQ(c.alpha_out_reg, 0x300u);
    EXPECT_EQ(c.mode, 0x301u);
    EXPECT_EQ(c.ras_swap, 0x302u);
    EXPECT_EQ(c.tex_swap, 0x303u);
    EXPECT_EQ(c.kcsel, 0x304u);
    EXPECT_EQ(c.kasel, 0x305u);
    ASSERT_NE(s.next, nullptr);
    EXPECT_EQ(s.next->u.tevconf.clr_op, 9u);
    EXPECT_EQ(f.registry.name_of(e->tobj), "quorl_types::gen::TKV_TObj");
    EXPECT_EQ(count_of(f.registry, s.next), 1u);
  }
}

}  // namespace
