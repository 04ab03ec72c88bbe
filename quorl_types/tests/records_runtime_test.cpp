// Hand-written memory images pin the run-time object records: links are
// shared records, unions are not chosen by flags and code pointers are
// never followed.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "quorl_core/src/decode/records.hpp"
#include "quorl_types/gen/records_material.hpp"
#include "quorl_types/gen/records_model.hpp"
#include "quorl_types/gen/records_runtime.hpp"
#include "quorl_types/tests/record_test_support.hpp"

namespace {

using namespace quorl::tcdecode;
using namespace quorl_types::gen;
using namespace quorl::record_tests;

TEST(RuntimeRecords, JointReadsEveryPartAndSharesItsClass) {
  Bytes img(512, 0);
  std::vector<std::uint32_t> relocs;
  // TKV_JObj at 0, a TKV_DObj at 136 with the same class, class info at 160.
  ptr(img, relocs, 0, 160);
  put16(img, 4, 2);
  put16(img, 6, 0xfffe);
  ptr(img, relocs, 12, 0);          // parent: itself
  put32(img, 20, 0x2);              // flags name a display object...
  ptr(img, relocs, 24, 400);        // ...but u is a particle list
  put32(img, 40, bits(1.0f));       // rotate.w
  put32(img, 44 + 4, bits(2.0f));   // scale.y
  put32(img, 56 + 8, bits(-3.0f));  // translate.z
  for (std::uint32_t i = 0; i < 12; ++i) put32(img, 68 + 4 * i, bits(float(i)));
  ptr(img, relocs, 116, 240);   // scl
  ptr(img, relocs, 120, 256);   // envelopemtx: one row
  put32(img, 132, 0x80000007);  // id
  ptr(img, relocs, 136, 160);   // TKV_DObj.parent
  put32(img, 136 + 20, 0x55);
  // _TKV_ClassInfo at 160.
  put32(img, 160, 0x1234);  // info_init: not read
  put32(img, 164, 0x11);
  ptr(img, relocs, 168, 300);
  put16(img, 176, 136);
  put16(img, 178, 0xffc0);
  ptr(img, relocs, 180, 160);
  put32(img, 192, 4);
  put32(img, 196, 9);
  put32(img, 200, 0x80001000);  // alloc: not read, no message
  put32(img, 240, bits(0.5f));
  for (std::uint32_t i = 0; i < 4; ++i) put32(img, 256 + 4 * i, bits(10.0f + float(i)));
  std::memcpy(&img[300], "quorl_base", 11);

  auto [j, dobj, f] = decode<TKV_JObj, TKV_DObj>(img, {0, 136}, relocs);
  ASSERT_NE(j->object.parent.class_info, nullptr);
  EXPECT_EQ(j->object.parent.class_info, dobj->parent.class_info);
  EXPECT_EQ(j->object.ref_count, 2);
  EXPECT_EQ(j->object.ref_count_individual, 0xfffe);
  EXPECT_EQ(j->parent, j);
  EXPECT_EQ(j->next, nullptr);
  EXPECT_EQ(f.registry.name_of(j->u.ptcl), "quorl_types::gen::_TKV_SList");
  EXPECT_EQ(j->rotate.w, 1.0f);
  EXPECT_EQ(j->scale.y, 2.0f);
  EXPECT_EQ(j->translate.z, -3.0f);
  EXPECT_EQ(j->mtx[0], 0.0f);
  EXPECT_EQ(j->mtx[11], 11.0f);
  ASSERT_NE(j->scl, nullptr);
  EXPECT_EQ(j->scl->x, 0.5f);
  ASSERT_NE(j->envelopemtx, nullptr);
  EXPECT_EQ((*j->envelopemtx)[3], 13.0f);
  EXPECT_EQ(j->id, std::uintptr_t(0x80000007u));
  EXPECT_EQ(dobj->flags, 0x55u);
  const _TKV_ClassInfoHead& h = j->object.parent.class_info->head;
  EXPECT_EQ(h.flags, 0x11u);
  EXPECT_STREQ(reinterpret_cast<const char*>(h.library_name), "quorl_base");
  EXPECT_EQ(h.class_name, nullptr);
  EXPECT_EQ(h.obj_size, 136);
  EXPECT_EQ(h.info_size, -64);
  EXPECT_EQ(h.parent, j->object.parent.class_info);
  EXPECT_EQ(h.nb_exist, 4u);
  EXPECT_EQ(h.nb_peak, 9u);
  EXPECT_TRUE(f.issues.empty()) << f.issues.front();
}

TEST(RuntimeRecords, GameObjectReportsOnlyItsNamedCallbacks) {
  Bytes img(128, 0);
  std::vector<std::uint32_t> relocs;
  // TKV_GObj at 0 linked to itself, its process at 64.
  put16(img, 0, 4);
  img[2] = 5;
  img[3] = 6;
  img[7] = 9;
  ptr(img, relocs, 8, 0);
  ptr(img, relocs, 24, 64);
  put32(img, 28, 0x80123456);  // render_cb
  put32(img, 32, 0x01020304);
  put32(img, 36, 0x05060708);
  put32(img, 48, 0x80654321);  // user_data_remove_func
  ptr(img, relocs, 64, 64);    // child: itself
  img[64 + 12] = 3;
  img[64 + 13] = 0xa0;
  img[64 + 14] = 0xff;  // padding
  ptr(img, relocs, 64 + 16, 0);
  put32(img, 64 + 20, 0x80000abc);  // on_invoke

  auto [g, f] = decode_one<TKV_GObj>(img, 0, relocs);
  EXPECT_EQ(g->classifier, 4);
  EXPECT_EQ(g->p_link, 5);
  EXPECT_EQ(g->gx_link, 6);
  EXPECT_EQ(g->user_data_kind, 9);
  EXPECT_EQ(g->next, g);
  EXPECT_EQ(g->prev, nullptr);
  EXPECT_EQ(g->render_cb, nullptr);
  EXPECT_EQ(g->user_data_remove_func, nullptr);
  EXPECT_EQ(g->gxlink_prios, 0x0102030405060708u);
  ASSERT_NE(g->proc, nullptr);
  EXPECT_EQ(g->proc->child, g->proc);
  EXPECT_EQ(g->proc->s_link, 3);
  EXPECT_EQ(g->proc->flags, 0xa0);
  EXPECT_EQ(g->proc->gobj, g);
  EXPECT_EQ(g->proc->on_invoke, nullptr);
  EXPECT_EQ(f.issues,
            (std::vector<std::string>{"function pointer word 0x80123456 at 0x1c: read as None (in TKV_GObj @ 0x0)",
                                      "function pointer word 0x80000abc at 0x54: read as None "
                                      "(in TKV_GObjProc @ 0x40)"}));
}

struct RObjCase {
  bool relocated;
  std::uint32_t word;
};

TEST(RuntimeRecords, ReferenceObjectReadsTheFirstUnionWordAndAHintsRotation) {
  for (RObjCase c : {RObjCase{true, 64}, RObjCase{false, bits(1.5f)}}) {
    SCOPED_TRACE(c.relocated);
    Bytes img(256, 0);
    std::vector<std::uint32_t> relocs;
    put32(img, 4, 0x10000000);
    if (c.relocated)
      ptr(img, relocs, 8, c.word);
    else
      put32(img, 8, c.word);
    put32(img, 12, bits(-0.5f));  // an IK hint's x rotation
    put32(img, 16, 0xdeadbeef);   // an expression's argument count: not a hint's
    ptr(img, relocs, 24, 220);
    auto [r, f] = decode_one<TKV_RObj>(img, 0, relocs);
    EXPECT_EQ(r->flags, 0x10000000u);
    if (c.relocated) {
      EXPECT_EQ(f.registry.name_of(r->u.jobj), "quorl_types::gen::TKV_JObj");
    } else {
      EXPECT_EQ(r->u.limit, std::uintptr_t(c.word));
    }
    EXPECT_EQ(r->u1.rotate_x, -0.5f);
    EXPECT_EQ(f.registry.name_of(r->aobj), "quorl_types::gen::TKV_AObj");
    EXPECT_TRUE(f.issues.empty()) << f.issues.front();
  }
}

TEST(RuntimeRecords, TextureObjectTablesHoldTheirFirstEntry) {
  Bytes img(512, 0);
  std::vector<std::uint32_t> relocs;
  // TKV_TObj at 0; image table at 200 (two entries), palette table at 208.
  put32(img, 12, 1);
  put32(img, 24 + 12, bits(1.0f));  // rotate.w
  put32(img, 52, bits(7.0f));       // translate.x
  img[72] = 1;
  img[73] = 2;
  put32(img, 76, 0x44);
  put32(img, 84, 1);
  ptr(img, relocs, 88, 240);
  ptr(img, relocs, 104, 200);
  ptr(img, relocs, 108, 208);
  put32(img, 112, 0xffffffff);
  put32(img, 116 + 44, bits(-1.0f));  // mtx[11]
  put32(img, 164, 3);
  ptr(img, relocs, 168, 300);
  ptr(img, relocs, 200, 240);
  ptr(img, relocs, 204, 264);
  ptr(img, relocs, 208, 288);
  put16(img, 240 + 4, 128);
  put16(img, 264 + 4, 64);
  put16(img, 288 + 12, 16);
  img[300 + 16] = 0x7f;  // tev.konst.r

  auto [t, f] = decode_one<TKV_TObj>(img, 0, relocs);
  EXPECT_EQ(t->id, 1u);
  EXPECT_EQ(t->rotate.w, 1.0f);
  EXPECT_EQ(t->translate.x, 7.0f);
  EXPECT_EQ(t->repeat_s, 1);
  EXPECT_EQ(t->repeat_t, 2);
  EXPECT_EQ(t->flags, 0x44u);
  EXPECT_EQ(t->magFilt, 1u);
  EXPECT_EQ(t->tlut_no, -1);
  EXPECT_EQ(t->mtx[11], -1.0f);
  EXPECT_EQ(t->coord, 3u);
  ASSERT_NE(t->imagetbl, nullptr);
  EXPECT_EQ(*t->imagetbl, t->imagedesc);  // the first entry only, shared
  EXPECT_EQ((*t->imagetbl)->width, 128);
  ASSERT_NE(t->tluttbl, nullptr);
  ASSERT_NE(*t->tluttbl, nullptr);
  EXPECT_EQ((*t->tluttbl)->n_entries, 16);
  ASSERT_NE(t->tev, nullptr);
  EXPECT_EQ(t->tev->konst.r, 0x7f);
  std::size_t images = 0;
  for (const DecodedObject& o : f.registry.objects()) images += o.type_name == "quorl_types::gen::TKV_ImageDesc";
  EXPECT_EQ(images, 1u);
  EXPECT_TRUE(f.issues.empty()) << f.issues.front();
}

TEST(RuntimeRecords, PolygonExpressionAndShadow) {
  Bytes img(448, 0);  // room for the whole camera at 280
  std::vector<std::uint32_t> relocs;
  // TKV_PObj at 0 whose flags name an envelope list: u is still a joint.
  ptr(img, relocs, 8, 224);
  put32(img, 224, 9);     // verts: the first attribute
  put32(img, 248, 0xff);  // the list goes on
  put16(img, 12, 0x2000);
  put16(img, 14, 3);
  ptr(img, relocs, 20, 256);  // a joint of zeros
  // TKV_TExp at 64: type, then bytes that stay zero.
  put32(img, 64 + 0, 2);
  put32(img, 64 + 4, 0xffffffff);
  // TKV_Shadow at 176.
  ptr(img, relocs, 176 + 4, 280);
  put32(img, 176 + 12, bits(0.25f));
  put32(img, 176 + 24, bits(-2.0f));
  put32(img, 176 + 28, 1);
  img[176 + 32] = 0x80;
  img[176 + 33] = 0xff;  // padding
  ptr(img, relocs, 176 + 36, 300);

  Decoder d(img, relocs);
  d.set_in_place_base(img.data());
  auto* p = cached_record<TKV_PObj>(d, 0);
  auto* e = cached_record<TKV_TExp>(d, 64);
  auto* s = cached_record<TKV_Shadow>(d, 176);
  Finished f = finish(std::move(d));
  ASSERT_NE(p->verts, nullptr);
  EXPECT_EQ(p->verts->attr, 9u);
  EXPECT_EQ(p->flags, 0x2000);
  EXPECT_EQ(p->n_display, 3);
  EXPECT_EQ(f.registry.name_of(p->u.jobj), "quorl_types::gen::TKV_JObj");
  EXPECT_EQ(e->type, 2u);
  EXPECT_EQ(e->tev[4], 0);  // the rest of the node stays zero
  EXPECT_EQ(f.registry.name_of(s->camera), "quorl_types::gen::TKV_CObj");
  EXPECT_EQ(s->scaleS, 0.25f);
  EXPECT_EQ(s->transT, -2.0f);
  EXPECT_EQ(s->active, 1u);
  EXPECT_EQ(s->intensity, 0x80);
  EXPECT_EQ(s->user_data, img.data() + 300);
  EXPECT_TRUE(f.issues.empty()) << f.issues.front();
}

}  // namespace
