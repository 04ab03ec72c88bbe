// Fighter data records: hand-written console bytes pin the layouts, and a
// whole fighter data file written by field name is decoded from its root.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "quorl_core/src/decode/records.hpp"
#include "quorl_types/gen/records_fighter.hpp"
#include "quorl_types/tests/record_test_support.hpp"
#include "tests/fixtures/record_image.hpp"
#include "tests/fixtures/record_writer.hpp"

namespace {

using namespace quorl::tcdecode;
using namespace quorl_types::gen;
using namespace quorl::record_tests;
using namespace quorl::fixtures;

TEST(FighterRecords, HurtboxAndLedgeBytes) {
  Bytes img(128, 0);
  const std::uint8_t hurt[40] = {0,    0, 0, 5, 0, 0, 0, 2, 0, 0, 0, 1, 0x3f, 0x80, 0, 0, 0x40, 0,    0, 0,
                                 0xc0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x3f, 0,    0, 0, 0x41, 0x20, 0, 0};
  std::memcpy(img.data(), hurt, sizeof hurt);
  const std::uint8_t ledge[28] = {0xff, 0xfe, 0,    7,    0x80, 0, 0, 0, 0, 0, 0x12, 0x34, 0x3f, 0x80,
                                  0,    0,    0x40, 0x40, 0,    0, 0, 0, 0, 0, 0xbf, 0x80, 0,    0};
  std::memcpy(img.data() + 64, ledge, sizeof ledge);
  auto [h, l, f] = decode<ftHurtboxInit, ftData_x44_t>(img, {0, 64});
  EXPECT_EQ(h->bone_idx, 5u);
  EXPECT_EQ(h->height, 2u);
  EXPECT_EQ(h->is_grabbable, 1u);
  EXPECT_EQ(h->a_offset.x, 1.0f);
  EXPECT_EQ(h->a_offset.y, 2.0f);
  EXPECT_EQ(h->a_offset.z, -2.0f);
  EXPECT_EQ(h->b_offset.z, 0.5f);
  EXPECT_EQ(h->scale, 10.0f);
  EXPECT_EQ(l->unk0, -2);
  EXPECT_EQ(l->unk2, 7);
  EXPECT_EQ(l->unk4, std::int16_t(0x8000));
  EXPECT_EQ(l->unkA, 0x1234);
  EXPECT_EQ(l->unkC, 1.0f);
  EXPECT_EQ(l->ledge_snap_x, 3.0f);
  EXPECT_EQ(l->ledge_snap_height, -1.0f);
  EXPECT_TRUE(f.issues.empty());
}

TEST(FighterRecords, WaitAnimationScriptPointerAndWideWord) {
  Bytes img(64, 0);
  std::vector<std::uint32_t> relocs;
  ptr(img, relocs, 0, 32);     // x0: text
  put32(img, 4, 0xfffffffe);   // x4
  ptr(img, relocs, 12, 40);    // xC: script
  put32(img, 20, 0x80000001);  // x14: top bit set
  std::memcpy(&img[32], "wt", 3);
  const std::uint8_t cmd[4] = {0x2c, 0x01, 0x02, 0x03};
  std::memcpy(&img[40], cmd, 4);

  for_both_readings(img, relocs, [&](Decoder& d, bool in_place) {
    auto* w = cached_record<Fighter_WaitAnimData>(d, 0);
    Finished f = finish(std::move(d));
    EXPECT_STREQ(reinterpret_cast<const char*>(w->x0), "wt");
    EXPECT_EQ(w->x4, -2);
    EXPECT_EQ(w->x14, std::uintptr_t(0x80000001u));
    if (in_place) {
      EXPECT_EQ(reinterpret_cast<const std::uint8_t*>(w->xC), img.data() + 40);
      EXPECT_EQ(entries_of(f.registry, "quorl_types::gen::CmdUnion"), 0u);
    } else {
      ASSERT_NE(w->xC, nullptr);
      EXPECT_EQ(f.registry.name_of(w->xC), "quorl_types::gen::CmdUnion");
      EXPECT_EQ(std::memcmp(w->xC->bytes, cmd, 4), 0);  // console order, not swapped
    }
  });
}

struct RowCase {
  std::uint32_t span;
  std::size_t rows;
};

TEST(FighterRecords, PartsRowTableRowsFromTheSpan) {
  for (RowCase c : {RowCase{16, 1}, RowCase{15, 1}, RowCase{48, 3}}) {
    SCOPED_TRACE(c.span);
    Bytes img(256, 0);
    std::vector<std::uint32_t> relocs;
    // Two parts descriptions pointing at one table at 64.
    put32(img, 0, 2);
    ptr(img, relocs, 4, 64);
    put32(img, 24, 2);
    ptr(img, relocs, 28, 64);
    ptr(img, relocs, 64, 160);                             // row 0 slot 0
    put32(img, 68, 0x99);                                  // unmarked non-zero: stays null, unread
    if (c.rows == 3) ptr(img, relocs, 64 + 32 + 12, 160);  // row 2 slot 3
    put32(img, 160, 1);                                    // FtPartsVisLookup: one TempS
    ptr(img, relocs, 164, 200);
    put32(img, 200, 2);  // TempS: two bytes
    ptr(img, relocs, 204, 208);
    img[208] = 7;
    img[209] = 9;
    Decoder d(img, relocs);
    d.set_object_starts({0, 64, 64 + c.span, 160, 200, 208, 256});
    auto* a = cached_record<ftData_x8>(d, 0);
    auto* b = cached_record<ftData_x8>(d, 24);
    Finished f = finish(std::move(d));
    ASSERT_NE(a->x0.vis_table, nullptr);
    EXPECT_NE(a->x0.vis_table, b->x0.vis_table);  // each field its own table
    EXPECT_EQ(count_of(f.registry, a->x0.vis_table), c.rows);
    FtPartsVisLookup* vis = a->x0.vis_table[0][0];
    ASSERT_NE(vis, nullptr);
    EXPECT_EQ(vis, b->x0.vis_table[0][0]);  // the arrays are shared
    EXPECT_EQ(a->x0.vis_table[0][1], nullptr);
    if (c.rows == 3) {
      EXPECT_EQ(a->x0.vis_table[2][3], vis);
    }
    EXPECT_EQ(count_of(f.registry, vis), 2u);  // model_num elements
    ASSERT_NE(vis[0].x4, nullptr);
    EXPECT_EQ(vis[0].x4[0].x4[1], 9);
    EXPECT_TRUE(f.issues.empty()) << f.issues.front();
  }
}

struct CountCase {
  std::int32_t count;
  std::uint64_t elements;
};

TEST(FighterRecords, HurtboxCountsBelowOneReadOneElement) {
  for (CountCase c : {CountCase{0, 1}, CountCase{-3, 1}, CountCase{3, 3}}) {
    SCOPED_TRACE(c.count);
    Bytes img(256, 0);
    std::vector<std::uint32_t> relocs;
    put32(img, 0, std::uint32_t(c.count));
    ptr(img, relocs, 4, 8);
    auto [x, f] = decode_one<ftData_x30>(img, 0, relocs);
    EXPECT_EQ(count_of(f.registry, x->inits), c.elements);
  }
}

TEST(FighterRecords, DynamicsBonesFromTheSpanAndBoneSets) {
  for (CountCase c : {CountCase{50, 2}, CountCase{10, 1}}) {
    SCOPED_TRACE(c.count);
    Bytes img(512, 0);
    std::vector<std::uint32_t> relocs;
    put32(img, 0, 99);  // dynamicsNum does not count
    ptr(img, relocs, 4, 64);
    put32(img, 8, 1);
    ptr(img, relocs, 12, 300);
    ptr(img, relocs, 16, 400);
    put32(img, 64, 4);           // bone_id
    ptr(img, relocs, 68, 320);   // params
    ptr(img, relocs, 400, 440);  // bone set 0
    for (int i = 0; i < 10; ++i) put32(img, 440 + 4 * i, std::uint32_t(i + 1));
    Decoder d(img, relocs);
    d.set_object_starts({0, 64, 64 + std::uint32_t(c.count), 300, 320, 400, 408, 440});
    auto* dyn = cached_record<ftDynamics>(d, 0);
    Finished f = finish(std::move(d));
    EXPECT_EQ(count_of(f.registry, dyn->x0.ftDynamicBones), c.elements);
    EXPECT_EQ(dyn->x0.ftDynamicBones[0].bone_id, 4u);
    EXPECT_EQ(f.registry.name_of(dyn->x0.ftDynamicBones[0].dyn_desc.params), "quorl_types::gen::lb_00F9_UnkDesc1Inner");
    EXPECT_EQ(count_of(f.registry, dyn->x8), 1u);
    ASSERT_NE(dyn->x10, nullptr);
    EXPECT_EQ(count_of(f.registry, dyn->x10), 2u);  // 8 bytes to the next start
    ASSERT_NE(dyn->x10[0], nullptr);
    EXPECT_EQ(dyn->x10[0][9], 10);
    EXPECT_EQ(count_of(f.registry, dyn->x10[0]), 10u);
    EXPECT_EQ(dyn->x10[1], nullptr);
  }
}

TEST(FighterRecords, WaitTableEndsAtTheTerminatorElement) {
  Bytes img(0x80, 0);
  std::vector<std::uint32_t> relocs;
  ptr(img, relocs, 0x24, 0x60);
  put32(img, 0x60, 5);
  put32(img, 0x64, 6);
  put32(img, 0x68, 0xffffffff);
  auto [data, f] = decode_one<ftData>(img, 0, relocs);
  ASSERT_NE(data->x24, nullptr);
  EXPECT_EQ(count_of(f.registry, data->x24), 2u);
  EXPECT_EQ(data->x24[0].u.i.x, 5);
  EXPECT_EQ(data->x24[0].u.i.y, 6);
  EXPECT_EQ(data->x24[1].u.i.x, -1);
}

TEST(FighterRecords, UnionsDecodeTheirFirstMemberOnly) {
  Bytes img(200, 0);
  std::vector<std::uint32_t> relocs;
  ptr(img, relocs, 0, 16);
  auto [item, dyn, f] = decode<ftData_Item, DynamicsData>(img, {0, 16}, relocs);
  EXPECT_EQ(f.registry.name_of(item->ortelle_grapple), "quorl_types::gen::UNK_ORTELLE_S1");
  EXPECT_EQ(dyn->jobj, nullptr);
}

// A dynamics record's fields at their console offsets.
TEST(FighterRecords, DynamicsDataFields) {
  Bytes img(152, 0);
  auto put = [&](std::size_t at, std::uint32_t w) {
    for (int k = 0; k < 4; ++k) img[at + k] = static_cast<std::uint8_t>(w >> (24 - 8 * k));
  };
  put(0x14, 0x40A00000);  // translate.x 5
  put(0x48, 0x3F800000);  // unk_48 1
  put(0x54, 0xFFFFFFFF);  // unk_54 -1
  put(0x64, 0x40000000);  // unk_58.w 2
  put(0x8C, 0x3F000000);  // unk_8C 0.5
  put(0x94, 7);
  std::vector<std::uint32_t> relocs;
  auto [dyn, f] = decode<DynamicsData>(img, {0}, relocs);
  EXPECT_EQ(dyn->translate.x, 5.0f);
  EXPECT_EQ(dyn->unk_48, 1.0f);
  EXPECT_EQ(dyn->unk_54, -1);
  EXPECT_EQ(dyn->unk_58.w, 2.0f);
  EXPECT_EQ(dyn->unk_8C, 0.5f);
  EXPECT_EQ(dyn->next, nullptr);
  EXPECT_EQ(dyn->unk_94, 7);
}

// A fighter data file as the engine meets it: the root at a public symbol,
// decoded and drained, every branch reached through its own field.
TEST(FighterRecords, WholeFighterDataFile) {
  ArchiveBuilder b;
  RecordWriter w(b, record_layouts());
  auto root = w.add("ftData");
  auto attrs = w.add("ftCo_DatAttrs");
  auto x8 = w.add("ftData_x8");
  auto wait = w.add_array("Fighter_WaitAnimData", 2);
  std::uint32_t pair = b.add_words({0x01020000});
  std::uint32_t x1c_list = b.add_zeros(12);
  auto x1c = w.add("ftData_x1C");
  std::uint32_t wait_table = b.add_words({3, 4, 0xffffffff, 0});
  auto absorbs = w.add_array("AbsorbDesc", 3);
  auto sfx = w.add("FtSFX");
  auto sfx_arr = w.add("_FtSFXArr");
  std::uint32_t ids = b.add_words({100, 101, 102});
  std::uint32_t number = b.add_words({0xfffffff6});
  auto joint = w.add("TKV_Joint");
  auto item = w.add("ftData_Item");
  auto grapple = w.add("UNK_ORTELLE_S1");
  auto cam = w.add("UnkFloat6_Camera");
  std::uint32_t name = b.add_text("wait1");

  root.point("x0", attrs.offset())
      .point("x8", x8.offset())
      .point("xC", wait.offset())
      .point("x10", pair)
      .point("x14", wait.offset() + 24)
      .point("x18", pair)
      .point("x1C", x1c_list)
      .point("x24", wait_table)
      .point("x28", wait_table)
      .point("x38", absorbs.offset())
      .point("x3C", cam.offset())
      .point("x48_items", item.offset())
      .point("x4C_sfx", sfx.offset())
      .point("x54", number)
      .point("x5C", joint.offset());
  attrs.set_f32("weight", 98.0f)
      .set_f32("xBC.x4.y", 3.5f)
      .set("weight_independent_throws_mask", 0x80)
      .set("max_jumps", 2);
  x8.set("x0.model_num", 1).set("x14", 0x5a);
  w.at("Fighter_WaitAnimData", wait.offset() + 24).point("x0", name).set("x8", 12);
  b.set_pointer(x1c_list, x1c.offset());
  b.set_pointer(x1c_list + 4, x1c.offset());
  x1c.set("x2", 0xbeef).point("x4", name);
  w.at("AbsorbDesc", absorbs.offset() + 20).set_f32("x10_size", 4.0f);
  sfx.point("kravv", sfx_arr.offset()).point("x20", sfx_arr.offset()).set("x34", 9);
  sfx_arr.set("num", 3).point("sfx_ids", ids);
  item.point("ortelle_grapple", grapple.offset());
  cam.set_f32("xC.z", -1.5f);

  RecordImage img = record_image(b);
  Decoder d(img.data, img.relocs);
  d.set_in_place_base(img.data.data());
  std::vector<std::uint32_t> starts{0, std::uint32_t(img.data.size())};
  for (std::uint32_t r : img.relocs) starts.push_back(get_u32(img.data, r));
  d.set_object_starts(starts);
  ftData* fd = record_at<ftData>(d, root.offset());
  Finished f = finish(std::move(d));

  ASSERT_NE(fd->x0, nullptr);
  EXPECT_EQ(fd->x0->weight, 98.0f);
  EXPECT_EQ(fd->x0->max_jumps, 2);
  EXPECT_EQ(fd->x0->xBC.x4.y, 3.5f);
  EXPECT_EQ(fd->x0->weight_independent_throws_mask, 0x80);
  EXPECT_EQ(fd->x8->x14, 0x5a);
  EXPECT_EQ(fd->x8->x0.vis_table, nullptr);
  EXPECT_EQ(fd->xC->x0, nullptr);
  EXPECT_STREQ(reinterpret_cast<const char*>(fd->x14->x0), "wait1");
  EXPECT_EQ(fd->x14->x8, 12);
  ASSERT_NE(fd->x10, nullptr);
  EXPECT_EQ(fd->x10, fd->x18);  // one fixed pair per target
  EXPECT_EQ((*fd->x10)[0], 1);
  EXPECT_EQ((*fd->x10)[1], 2);
  ASSERT_NE(fd->x1C, nullptr);
  EXPECT_EQ(fd->x1C[0], fd->x1C[1]);
  EXPECT_EQ(fd->x1C[2], nullptr);
  EXPECT_EQ(fd->x1C[0]->x2, 0xbeef);
  EXPECT_EQ(fd->x24, fd->x28);
  EXPECT_EQ(count_of(f.registry, fd->x24), 2u);
  EXPECT_EQ(count_of(f.registry, fd->x38), 2u);  // fixed two, whatever follows
  EXPECT_EQ(fd->x38[1].x10_size, 4.0f);
  EXPECT_EQ(fd->x3C->xC.z, -1.5f);
  ASSERT_NE(fd->x48_items, nullptr);
  EXPECT_EQ(f.registry.name_of(fd->x48_items->ortelle_grapple), "quorl_types::gen::UNK_ORTELLE_S1");
  ASSERT_NE(fd->x4C_sfx, nullptr);
  EXPECT_EQ(fd->x4C_sfx->kravv, fd->x4C_sfx->x20);
  EXPECT_EQ(fd->x4C_sfx->x1C, nullptr);
  EXPECT_EQ(fd->x4C_sfx->x34, 9);
  EXPECT_EQ(fd->x4C_sfx->kravv->sfx_ids[2], 102);
  ASSERT_NE(fd->x54, nullptr);
  EXPECT_EQ(*fd->x54, -10);
  EXPECT_EQ(f.registry.name_of(fd->x5C), "quorl_types::gen::TKV_Joint");
  EXPECT_EQ(fd->x2C, nullptr);
  EXPECT_TRUE(f.issues.empty()) << f.issues.front();
}

}  // namespace
