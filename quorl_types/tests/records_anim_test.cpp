// Hand-written console bytes pin the generated animation records.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "quorl_core/src/decode/records.hpp"
#include "quorl_types/gen/records_anim.hpp"
#include "quorl_types/tests/record_test_support.hpp"

namespace {

using namespace quorl::tcdecode;
using namespace quorl_types::gen;
using namespace quorl::record_tests;

struct Image {
  Bytes bytes;
  std::vector<std::uint32_t> relocs;
  explicit Image(std::size_t n) : bytes(n, 0) {}
  void word(std::uint32_t at, std::uint32_t v) { put32(bytes, at, v); }
  void half(std::uint32_t at, std::uint16_t v) { put16(bytes, at, v); }
  void ptr(std::uint32_t at, std::uint32_t target) { quorl::record_tests::ptr(bytes, relocs, at, target); }
};

TEST(AnimRecords, AnimJointTreeAndDescriptions) {
  Image m(256);
  // TKV_AnimJoint at 0.
  m.ptr(0, 20);
  m.ptr(8, 40);
  m.ptr(12, 60);
  m.word(16, 0x80000001);
  // Child at 20: nothing set. TKV_AObjDesc at 40.
  m.word(40, 0x20000000);
  m.word(44, 0x42700000);  // 60.0
  m.ptr(48, 68);
  m.word(52, 0x1234);  // obj_id: not relocated
  // TKV_RObjAnimJoint at 60.
  m.ptr(64, 40);
  // _TKV_FObjDesc at 68.
  m.word(72, 9);
  m.word(76, 0x3f800000);
  m.bytes[80] = 1;
  m.bytes[81] = 2;
  m.bytes[82] = 3;
  m.bytes[83] = 4;
  m.ptr(84, 200);
  std::memcpy(&m.bytes[200], "\x10\x20\x00\x30", 4);

  Decoder d(m.bytes, m.relocs);
  TKV_AnimJoint* j = cached_record<TKV_AnimJoint>(d, 0);
  Finished f = finish(std::move(d));
  ASSERT_NE(j->child, nullptr);
  EXPECT_EQ(j->next, nullptr);
  EXPECT_EQ(j->flags, 0x80000001u);
  ASSERT_NE(j->aobjdesc, nullptr);
  EXPECT_EQ(j->robj_anim->aobjdesc, j->aobjdesc);  // shared, decoded once
  TKV_AObjDesc* a = j->aobjdesc;
  EXPECT_EQ(a->flags, 0x20000000u);
  EXPECT_EQ(a->end_frame, 60.0f);
  EXPECT_EQ(a->obj_id, nullptr);
  ASSERT_NE(a->fobjdesc, nullptr);
  _TKV_FObjDesc* c = a->fobjdesc;
  EXPECT_EQ(c->length, 9u);
  EXPECT_EQ(c->startframe, 1.0f);
  EXPECT_EQ(c->type, 1);
  EXPECT_EQ(c->frac_value, 2);
  EXPECT_EQ(c->frac_slope, 3);
  EXPECT_EQ(c->dummy0, 4);
  // Without an in-place base the curve bytes are copied up to the zero byte.
  EXPECT_EQ(count_of(f.registry, c->ad), 3u);
  EXPECT_EQ(c->ad[1], 0x20);
  ASSERT_EQ(f.issues.size(), 1u);
  EXPECT_EQ(f.issues[0], "non-zero word 0x1234 at 0x34 is not relocated; read as null (in TKV_AObjDesc @ 0x28)");
}

TEST(AnimRecords, FigaTrackTableLengthComesFromTheNextObjectStart) {
  struct Case {
    std::uint32_t span;
    std::uint64_t tracks;
  };
  for (Case c : {Case{11, 1}, Case{24, 2}, Case{35, 2}}) {
    Image m(128);
    m.word(0, 7);
    m.word(8, 0x41f00000);  // 30.0
    m.ptr(16, 40);          // tracks
    m.ptr(20 + 16, 40);     // a second tree at 20 shares the table
    m.half(40, 5);
    m.half(42, 6);
    m.bytes[44] = 7;
    Decoder d(m.bytes, m.relocs);
    d.set_object_starts({0, 20, 40, 40 + c.span});
    FigaTree* t = cached_record<FigaTree>(d, 0);
    d.run_pending();
    // The second caller would compute another length: the table is shared.
    d.set_object_starts({0, 20, 40, 100});
    FigaTree* u = cached_record<FigaTree>(d, 20);
    Finished f = finish(std::move(d));
    EXPECT_EQ(t->type, 7);
    EXPECT_EQ(t->frames, 30.0f);
    ASSERT_NE(t->tracks, nullptr);
    EXPECT_EQ(u->tracks, t->tracks);
    EXPECT_EQ(count_of(f.registry, t->tracks), c.tracks) << c.span;
    EXPECT_EQ(f.registry.name_of(t->tracks), "quorl_types::gen::FigaTrack");
    EXPECT_EQ(t->tracks[0].length, 5);
    EXPECT_EQ(t->tracks[0].startframe, 6);
    EXPECT_EQ(t->tracks[0].obj_type, 7);
  }
}

TEST(AnimRecords, TexAnimTablesReadTheirCountsFirst) {
  Image m(128);
  m.word(4, 2);
  m.ptr(12, 64);  // imagetbl, n_imagetbl 0: one element
  m.ptr(16, 72);  // tluttbl, n_tluttbl 2
  m.half(22, 2);
  m.ptr(64, 100);
  m.ptr(72, 104);
  m.ptr(76, 108);
  Decoder d(m.bytes, m.relocs);
  _TKV_TexAnim* t = cached_record<_TKV_TexAnim>(d, 0);
  Finished f = finish(std::move(d));
  EXPECT_EQ(t->id, 2u);
  EXPECT_EQ(t->n_imagetbl, 0);
  EXPECT_EQ(t->n_tluttbl, 2);
  EXPECT_EQ(count_of(f.registry, t->imagetbl), 1u);
  EXPECT_EQ(count_of(f.registry, t->tluttbl), 2u);
  EXPECT_EQ(f.registry.name_of(t->tluttbl), "*mut quorl_types::gen::_TKV_TlutDesc");
  EXPECT_NE(t->tluttbl[0], t->tluttbl[1]);
}

TEST(AnimRecords, RuntimeCurvePlayerImage) {
  Image m(64);
  m.word(12, 40);
  m.bytes[16] = 0x81;
  m.bytes[19] = 4;
  m.half(22, 3);
  m.half(24, 0xFFFE);
  m.half(26, 9);
  m.word(28, 0x3f000000);
  m.word(44, 0xc0000000);
  Decoder d(m.bytes, m.relocs);  // a memory image: no relocations
  TKV_FObj* o = cached_record<TKV_FObj>(d, 0);
  Finished f = finish(std::move(d));
  EXPECT_EQ(o->length, 40u);
  EXPECT_EQ(o->flags, 0x81);
  EXPECT_EQ(o->obj_type, 4);
  EXPECT_EQ(o->nb_pack, 3);
  EXPECT_EQ(o->startframe, -2);
  EXPECT_EQ(o->fterm, 9);
  EXPECT_EQ(o->time, 0.5f);
  EXPECT_EQ(o->d1, -2.0f);
  EXPECT_TRUE(f.issues.empty());
}

TEST(AnimRecords, FogAnimationPointerIsUntyped) {
  Image m(16);
  m.ptr(4, 8);
  Decoder d(m.bytes, m.relocs);
  SceneFogAnim* s = cached_record<SceneFogAnim>(d, 0);
  Finished f = finish(std::move(d));
  EXPECT_EQ(s->x4, nullptr);
  ASSERT_EQ(f.issues.size(), 1u);
  EXPECT_EQ(f.issues[0], "void* to 0x8: untyped, read as null (in SceneFogAnim @ 0x0)");
}

}  // namespace
