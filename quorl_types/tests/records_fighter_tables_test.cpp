// Hand-written console bytes pin the common fighter file's table entries:
// words carry their own console offsets, and the cells, counted arrays and
// byte maps are followed the way the fighter code reads them.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "quorl_core/src/decode/records.hpp"
#include "quorl_types/gen/records_common.hpp"
#include "quorl_types/gen/records_fighter_tables.hpp"
#include "quorl_types/tests/record_test_support.hpp"

namespace {

using namespace quorl::tcdecode;
using namespace quorl_types::gen;
using namespace quorl::record_tests;

constexpr TaggedWords words{0x44000000u};

TEST(FighterTableRecords, CpuDataFollowsItsCells) {
  Bytes img(512, 0);
  std::vector<std::uint32_t> relocs;
  ptr(img, relocs, 0x00, 0x100);  // cmdscripts: cell at 0x100
  ptr(img, relocs, 0x04, 0x104);  // x4: cell at 0x104
  ptr(img, relocs, 0x08, 0x104);  // x8: the same cell
  ptr(img, relocs, 0x1C, 0x108);  // x1C: a cell whose word is zero
  ptr(img, relocs, 0x20, 0x110);  // x20: one float
  put32(img, 0x24, 0x8000'0000);  // x24: not relocated
  ptr(img, relocs, 0x100, 0x140);
  ptr(img, relocs, 0x104, 0x180);
  putf(img, 0x110, 2.5f);
  std::memcpy(&img[0x140], "cpu\x01", 5);
  words.fill(img, 0x180, 36);

  auto [cpu, f] = decode_one<Fighter_804D64FC_t>(img, 0, relocs);

  ASSERT_NE(cpu->cmdscripts, nullptr);
  ASSERT_NE(*cpu->cmdscripts, nullptr);
  EXPECT_STREQ(reinterpret_cast<const char*>(*cpu->cmdscripts), "cpu\x01");
  ASSERT_NE(cpu->x4, nullptr);
  EXPECT_EQ(cpu->x4, cpu->x8);  // one cell per target
  ASSERT_NE(*cpu->x4, nullptr);
  const ftCo_AttackEntry& e = **cpu->x4;
  const std::uint32_t b = 0x180;
  EXPECT_EQ(std::uint32_t(e.cmd), words.at(b + 0x00));
  EXPECT_EQ(std::uint32_t(e.x04), words.at(b + 0x04));
  EXPECT_EQ(bits(e.x08), words.at(b + 0x08));
  EXPECT_EQ(bits(e.x14), words.at(b + 0x14));
  EXPECT_EQ(bits(e.weight), words.at(b + 0x18));
  EXPECT_EQ(std::uint32_t(e.x1C), words.at(b + 0x1C));
  EXPECT_EQ(std::uint32_t(e.x20), words.at(b + 0x20));
  EXPECT_EQ(cpu->xC, nullptr);
  ASSERT_NE(cpu->x1C, nullptr);
  EXPECT_EQ(*cpu->x1C, nullptr);
  ASSERT_NE(cpu->x20, nullptr);
  EXPECT_EQ(*cpu->x20, 2.5f);
  EXPECT_EQ(cpu->x24, nullptr);
  EXPECT_EQ(f.issues,
            (std::vector<std::string>{
                "non-zero word 0x80000000 at 0x24 is not relocated; read as null (in Fighter_804D64FC_t @ 0x0)"}));
}

TEST(FighterTableRecords, NumberTablesAtTheirStrides) {
  Bytes img(1024, 0);
  words.fill(img, 0, 1024);
  Decoder d(img, {});
  auto* t24 = array_at<Fighter_804D6524_t>(d, 0, 2);
  auto* t20 = array_at<Fighter_804D6520_t>(d, 0x200, 2);
  auto* t1c = array_at<Fighter_804D651C_t>(d, 0x300, 2);
  auto* t18 = array_at<Fighter_804D6518_t>(d, 0x380, 2);
  Finished f = finish(std::move(d));
  EXPECT_TRUE(f.issues.empty()) << f.issues.front();
  words.expect({{"6524[0].x0", bits(t24[0].x0), 0},
                {"6524[0].x98", bits(t24[0].x98), 0x98},
                {"6524[1].x4", bits(t24[1].x4), 156 + 4},
                {"6524[1].x4C", bits(t24[1].x4C), 156 + 0x4C},
                {"6524[1].x98", bits(t24[1].x98), 156 + 0x98},
                {"6520[1].xC", bits(t20[1].xC), 0x200 + 60 + 0xC},
                {"6520[1].x38", bits(t20[1].x38), 0x200 + 60 + 0x38},
                {"651C[1].x20", bits(t1c[1].x20), 0x300 + 36 + 0x20},
                {"651C[0].x10", bits(t1c[0].x10), 0x300 + 0x10},
                {"6518[1].x0", bits(t18[1].x0), 0x380 + 8},
                {"6518[1].x4", bits(t18[1].x4), 0x380 + 12}},
               0);
}

TEST(FighterTableRecords, OverlayEntriesNeedTheInPlaceBase) {
  Bytes img(64, 0);
  std::vector<std::uint32_t> relocs;
  for (std::uint32_t i = 0; i < 2; ++i) {
    ptr(img, relocs, 8 * i, 0x20 + 4 * i);
    img[8 * i + 4] = std::uint8_t(0xA0 + i);
    img[8 * i + 5] = std::uint8_t(0xB0 + i);
    img[8 * i + 6] = 0xEE;  // padding
  }
  for_both_readings(img, relocs, [&](Decoder& d, bool in_place) {
    auto* e = array_at<Fighter_804D653C_t>(d, 0, 2);
    Finished f = finish(std::move(d));
    for (std::uint32_t i = 0; i < 2; ++i) {
      EXPECT_EQ(e[i].unk4, 0xA0 + i);
      EXPECT_EQ(e[i].unk5, 0xB0 + i);
      EXPECT_EQ(e[i].unk, in_place ? img.data() + 0x20 + 4 * i : nullptr);
    }
    EXPECT_EQ(f.issues.size(), in_place ? 0u : 2u);
  });
}

struct CountCase {
  std::int32_t count;
  std::uint64_t elements;
};

TEST(FighterTableRecords, PartListsAndShakeTablesAreCounted) {
  for (CountCase c : {CountCase{3, 3}, CountCase{0, 1}, CountCase{-4, 1}}) {
    SCOPED_TRACE(c.count);
    Bytes img(256, 0);
    std::vector<std::uint32_t> relocs;
    ptr(img, relocs, 0, 0x40);  // part list
    put32(img, 4, std::uint32_t(c.count));
    ptr(img, relocs, 8, 0x80);  // shake table
    put32(img, 12, std::uint32_t(c.count));
    for (std::uint32_t i = 0; i < 12; ++i) img[0x40 + i] = std::uint8_t(0x10 + i);
    for (std::uint32_t i = 0; i < 6; ++i) putf(img, 0x80 + 4 * i, float(i) + 0.5f);
    auto [parts, shake, f] = decode<Fighter_804D6540_t, Fighter_ShakeTable_t>(img, {0, 8}, relocs);
    EXPECT_EQ(parts->x4, c.count);
    EXPECT_EQ(shake->x4, c.count);
    ASSERT_NE(parts->x0, nullptr);
    ASSERT_NE(shake->x0, nullptr);
    EXPECT_EQ(count_of(f.registry, parts->x0), c.elements);
    EXPECT_EQ(count_of(f.registry, shake->x0), c.elements);
    const Fighter_804D6540_x0_t& last = parts->x0[c.elements - 1];
    const std::uint32_t at = 4 * std::uint32_t(c.elements - 1);
    EXPECT_EQ(last.x0, 0x10 + at);
    EXPECT_EQ(last.x1, 0x11 + at);
    EXPECT_EQ(last.x2, 0x12 + at);
    EXPECT_EQ(last.x3, 0x13 + at);
    EXPECT_EQ(shake->x0[c.elements - 1].x, float(2 * (c.elements - 1)) + 0.5f);
    EXPECT_EQ(shake->x0[c.elements - 1].y, float(2 * (c.elements - 1)) + 1.5f);
  }
}

TEST(FighterTableRecords, PartsTableMaps) {
  Bytes img(128, 0);
  std::vector<std::uint32_t> relocs;
  ptr(img, relocs, 0, 0x40);
  ptr(img, relocs, 4, 0x50);
  put32(img, 8, 9);
  const std::uint8_t j2p[] = {3, 1, 2, 0};
  const std::uint8_t p2j[] = {7, 5, 0};
  std::memcpy(&img[0x40], j2p, sizeof j2p);
  std::memcpy(&img[0x50], p2j, sizeof p2j);
  for_both_readings(img, relocs, [&](Decoder& d, bool in_place) {
    auto* t = array_at<FighterPartsTable>(d, 0, 1);
    Finished f = finish(std::move(d));
    EXPECT_TRUE(f.issues.empty()) << f.issues.front();
    EXPECT_EQ(t->parts_num, 9u);
    ASSERT_NE(t->joint_to_part, nullptr);
    ASSERT_NE(t->part_to_joint, nullptr);
    EXPECT_EQ(std::memcmp(t->joint_to_part, j2p, sizeof j2p), 0);
    EXPECT_EQ(std::memcmp(t->part_to_joint, p2j, sizeof p2j), 0);
    if (in_place) {
      EXPECT_EQ(t->part_to_joint, img.data() + 0x50);
    }
  });
}

}  // namespace
