// Hand-written console bytes pin the generated model records: a wrong
// offset or rule in the layout file changes what these tests read.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "quorl_core/src/decode/records.hpp"
#include "quorl_types/gen/records_model.hpp"
#include "quorl_types/tests/record_test_support.hpp"

namespace {

using namespace quorl::tcdecode;
using namespace quorl_types::gen;
using namespace quorl::record_tests;

TEST(ModelRecords, JointWithSplineChildAndReference) {
  Bytes img(512, 0);
  std::vector<std::uint32_t> relocs;
  // TKV_Joint at 0.
  ptr(img, relocs, 0, 200);    // class_name
  put32(img, 4, 0x4020);       // flags: both bits, the spline wins
  ptr(img, relocs, 8, 64);     // child
  ptr(img, relocs, 16, 128);   // u
  put32(img, 20, 0x3f800000);  // rotation
  put32(img, 24, 0x40000000);
  put32(img, 28, 0x40400000);
  put32(img, 32, 0x3f000000);  // scale.x
  put32(img, 52, 0xbf800000);  // position.z
  ptr(img, relocs, 56, 160);   // mtx
  ptr(img, relocs, 60, 300);   // robjdesc
  // Child joint at 64: bit 0x20 selects the particle list.
  put32(img, 68, 0x20);
  ptr(img, relocs, 80, 232);
  // TKV_Spline at 128: numcv -1 still gives 7 control points and 2 segments.
  img[128] = 2;
  put16(img, 130, 0xFFFF);
  put32(img, 132, 0x3f800000);
  ptr(img, relocs, 136, 400);
  put32(img, 140, 0x41200000);
  ptr(img, relocs, 144, 400);
  ptr(img, relocs, 148, 400);
  // Matrix rows at 160.
  for (int i = 0; i < 12; ++i) put32(img, 160 + 4 * i, bits(float(i)));
  std::memcpy(&img[200], "jnt", 4);
  // _TKV_SList at 232: a particle entry's data is a word (bank 7, id 0x31).
  put32(img, 236, 0x00000C47);
  // TKV_RObjDesc at 300: kind 2 keeps the word.
  put32(img, 304, 0x20000000);
  put32(img, 308, 0x40490fdb);

  auto [j, f] = decode_one<TKV_Joint>(img, 0, relocs);

  EXPECT_STREQ(reinterpret_cast<const char*>(j->class_name), "jnt");
  EXPECT_EQ(j->flags, 0x4020u);
  ASSERT_NE(j->u.spline, nullptr);
  EXPECT_EQ(f.registry.name_of(j->u.spline), "quorl_types::gen::TKV_Spline");
  EXPECT_EQ(j->u.spline->type, 2);
  EXPECT_EQ(j->u.spline->numcv, -1);
  EXPECT_EQ(j->u.spline->tension, 1.0f);
  EXPECT_EQ(j->u.spline->totalLength, 10.0f);
  EXPECT_EQ(j->rotation.x, 1.0f);
  EXPECT_EQ(j->rotation.y, 2.0f);
  EXPECT_EQ(j->rotation.z, 3.0f);
  EXPECT_EQ(j->scale.x, 0.5f);
  EXPECT_EQ(j->position.z, -1.0f);
  ASSERT_NE(j->mtx, nullptr);
  EXPECT_EQ(j->mtx[0][0], 0.0f);
  EXPECT_EQ(j->mtx[1][2], 6.0f);
  EXPECT_EQ(j->mtx[2][3], 11.0f);
  EXPECT_EQ(j->next, nullptr);
  ASSERT_NE(j->child, nullptr);
  ASSERT_NE(j->child->u.ptcl, nullptr);
  EXPECT_EQ(f.registry.name_of(j->child->u.ptcl), "quorl_types::gen::_TKV_SList");
  EXPECT_EQ(j->child->u.ptcl->data, 0xC47u);
  ASSERT_NE(j->robjdesc, nullptr);
  EXPECT_EQ(j->robjdesc->u.i, 0x40490fdbu);

  // Array lengths of the spline.
  std::uint64_t cv_count = 0, seg_count = 0, poly_count = 0;
  for (const auto& o : f.registry.objects()) {
    if (o.ptr == j->u.spline->cv) cv_count = o.count;
    if (o.ptr == j->u.spline->segLength) seg_count = o.count;
    if (o.ptr == j->u.spline->segPoly) poly_count = o.count;
  }
  EXPECT_EQ(cv_count, 7u);
  EXPECT_EQ(seg_count, 2u);
  EXPECT_EQ(poly_count, 2u);
  EXPECT_EQ(f.registry.name_of(j->u.spline->segPoly), "[f32; 5]");

  EXPECT_TRUE(f.issues.empty());
}

TEST(ModelRecords, SplineCountsFollowNumcv) {
  Bytes img(1024, 0);
  std::vector<std::uint32_t> relocs;
  put16(img, 2, 10);
  ptr(img, relocs, 8, 100);
  ptr(img, relocs, 16, 100);
  ptr(img, relocs, 20, 100);
  auto [s, f] = decode_one<TKV_Spline>(img, 0, relocs);
  std::vector<std::uint64_t> counts;
  for (const auto& o : f.registry.objects())
    if (o.ptr == s->cv || o.ptr == s->segLength || o.ptr == s->segPoly) counts.push_back(o.count);
  EXPECT_EQ(counts, (std::vector<std::uint64_t>{34, 11, 11}));
}

TEST(ModelRecords, PolygonWithVertexListEnvelopeAndDisplayInPlace) {
  Bytes img(512, 0);
  std::vector<std::uint32_t> relocs;
  // TKV_PObjDesc at 0.
  ptr(img, relocs, 8, 100);   // verts
  put16(img, 12, 0x2000);     // flags: envelopes
  put16(img, 14, 3);          // n_display
  ptr(img, relocs, 16, 300);  // display
  ptr(img, relocs, 20, 200);  // u: envelope pointer list
  // Vertex attribute list at 100: one attribute, then attr 255.
  put32(img, 100, 9);
  put32(img, 104, 1);
  put32(img, 108, 1);
  put32(img, 112, 4);
  img[116] = 0x0e;
  img[117] = 0x77;  // padding: never read
  put16(img, 118, 12);
  ptr(img, relocs, 120, 400);
  put32(img, 124, 255);
  // Envelope pointer list at 200: one list, then null.
  ptr(img, relocs, 200, 208);
  // Envelope at 208: one weighted joint, then the element with a null joint.
  ptr(img, relocs, 208, 240);
  put32(img, 212, 0x3e800000);
  put32(img, 220, 0x3f400000);

  Bytes copy = img;
  Decoder d(img, relocs);
  d.set_in_place_base(copy.data());
  TKV_PObjDesc* p = cached_record<TKV_PObjDesc>(d, 0);
  Finished f = finish(std::move(d));
  EXPECT_EQ(p->flags, 0x2000);
  EXPECT_EQ(p->n_display, 3);
  EXPECT_EQ(p->display, copy.data() + 300);
  ASSERT_NE(p->verts, nullptr);
  EXPECT_EQ(p->verts[0].attr, 9u);
  EXPECT_EQ(p->verts[0].attr_type, 1u);
  EXPECT_EQ(p->verts[0].comp_cnt, 1u);
  EXPECT_EQ(p->verts[0].comp_type, 4u);
  EXPECT_EQ(p->verts[0].frac, 0x0e);
  EXPECT_EQ(p->verts[0].stride, 12);
  EXPECT_EQ(p->verts[0].vertex, copy.data() + 400);
  EXPECT_EQ(p->verts[1].attr, 255u);
  EXPECT_EQ(f.registry.name_of(p->verts), "quorl_types::gen::TKV_VtxDescList");
  ASSERT_NE(p->u.envelope_p, nullptr);
  TKV_EnvelopeDesc* env = p->u.envelope_p[0];
  EXPECT_EQ(p->u.envelope_p[1], nullptr);
  ASSERT_NE(env, nullptr);
  EXPECT_NE(env[0].joint, nullptr);
  EXPECT_EQ(env[0].weight, 0.25f);
  EXPECT_EQ(env[1].joint, nullptr);
  EXPECT_EQ(env[1].weight, 0.75f);
  EXPECT_TRUE(f.issues.empty()) << f.issues[0];
}

TEST(ModelRecords, UnionsFollowTheirSelectors) {
  struct Case {
    std::uint16_t pobj_flags;
    std::string_view pobj_target;
  };
  for (Case c : {Case{0x0000, "quorl_types::gen::TKV_Joint"}, Case{0x1000, "quorl_types::gen::TKV_ShapeSetDesc"},
                 Case{0x3000, "quorl_types::gen::TKV_Joint"}}) {
    Bytes img(128, 0);
    std::vector<std::uint32_t> relocs;
    put16(img, 12, c.pobj_flags);
    ptr(img, relocs, 20, 64);
    auto [p, f] = decode_one<TKV_PObjDesc>(img, 0, relocs);
    EXPECT_EQ(f.registry.name_of(p->u.joint), c.pobj_target) << c.pobj_flags;
  }
  struct RCase {
    std::uint32_t kind;
    std::string_view target;  // empty: the word is kept
  };
  for (RCase c : {RCase{0, "quorl_types::gen::TKV_ExpDesc"}, RCase{1, "quorl_types::gen::TKV_Joint"}, RCase{2, ""},
                  RCase{3, "quorl_types::gen::TKV_ByteCodeExpDesc"}, RCase{4, "quorl_types::gen::TKV_IKHintDesc"},
                  RCase{5, ""}, RCase{7, ""}}) {
    Bytes img(128, 0);
    std::vector<std::uint32_t> relocs;
    put32(img, 4, c.kind << 28 | 0x0abc);
    ptr(img, relocs, 8, 64);
    auto [r, f] = decode_one<TKV_RObjDesc>(img, 0, relocs);
    if (c.target.empty()) {
      EXPECT_EQ(r->u.i, 64u) << c.kind;
    } else {
      EXPECT_EQ(f.registry.name_of(r->u.exp), c.target) << c.kind;
    }
  }
}

TEST(ModelRecords, ExpressionArgumentsEndAtFlagsZeroAndFunctionIsNotRead) {
  Bytes img(128, 0);
  std::vector<std::uint32_t> relocs;
  put32(img, 0, 0x80001234);  // func: never read, no message
  ptr(img, relocs, 4, 16);
  put32(img, 16, 3);
  ptr(img, relocs, 20, 40);
  put32(img, 24, 0);
  auto [e, f] = decode_one<TKV_ExpDesc>(img, 0, relocs);
  EXPECT_EQ(e->func, nullptr);
  ASSERT_NE(e->rvalue, nullptr);
  EXPECT_EQ(e->rvalue[0].flags, 3u);
  EXPECT_NE(e->rvalue[0].joint, nullptr);
  EXPECT_EQ(e->rvalue[1].flags, 0u);
  for (const auto& o : f.registry.objects()) {
    if (o.ptr == e->rvalue) {
      EXPECT_EQ(o.count, 2u);
    }
  }
  EXPECT_TRUE(f.issues.empty()) << f.issues[0];
}

TEST(ModelRecords, FieldTableListsConsoleFields) {
  const RecordInfo* r = find_record("TKV_Joint");
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->console_size, 64u);
  ASSERT_EQ(r->fields.size(), 10u);
  EXPECT_EQ(r->fields[4].name, "u");
  EXPECT_EQ(r->fields[9].name, "robjdesc");
  EXPECT_EQ(r->fields[9].console_offset, 60u);
  EXPECT_EQ(r->fields[9].native_offset, offsetof(TKV_Joint, robjdesc));
  EXPECT_EQ(find_record("NoSuchRecord"), nullptr);
}

}  // namespace
