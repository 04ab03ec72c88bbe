// Console bytes pin a stage's collision records; the arrays take their
// lengths from the counts after their pointers.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "quorl_core/src/decode/records.hpp"
#include "quorl_types/gen/records_common.hpp"
#include "quorl_types/gen/records_stage_collision.hpp"
#include "quorl_types/tests/record_test_support.hpp"

namespace {

using namespace quorl::tcdecode;
using namespace quorl_types::gen;
using namespace quorl::record_tests;

constexpr FieldAt kMapCollData[] = {
    {"vert_count", 0x4, 4},       {"line_count", 0xc, 4},
    {"joint_count", 0x28, 4},     {"x2C", 0x2c, 4},
    {"ranges[0].start", 0x10, 2}, {"ranges[0].count", 0x12, 2},
    {"ranges[1].start", 0x14, 2}, {"ranges[1].count", 0x16, 2},
    {"ranges[2].start", 0x18, 2}, {"ranges[2].count", 0x1a, 2},
    {"ranges[3].start", 0x1c, 2}, {"ranges[3].count", 0x1e, 2},
    {"ranges[4].start", 0x20, 2}, {"ranges[4].count", 0x22, 2},
};
constexpr FieldAt kMapLine[] = {
    {"v0_idx", 0x0, 2},   {"v1_idx", 0x2, 2},   {"prev_id0", 0x4, 2}, {"next_id0", 0x6, 2},
    {"prev_id1", 0x8, 2}, {"next_id1", 0xa, 2}, {"hi_flags", 0xc, 2}, {"lo_flags", 0xe, 2},
};
constexpr FieldAt kMapJoint[] = {
    {"ranges[0].start", 0x0, 2},  {"ranges[0].count", 0x2, 2}, {"ranges[1].start", 0x4, 2},
    {"ranges[1].count", 0x6, 2},  {"ranges[2].start", 0x8, 2}, {"ranges[2].count", 0xa, 2},
    {"ranges[3].start", 0xc, 2},  {"ranges[3].count", 0xe, 2}, {"ranges[4].start", 0x10, 2},
    {"ranges[4].count", 0x12, 2}, {"left_bound", 0x14, 4},     {"bottom_bound", 0x18, 4},
    {"right_bound", 0x1c, 4},     {"top_bound", 0x20, 4},      {"vtx_start", 0x24, 2},
    {"vtx_count", 0x26, 2},
};

TEST(StageCollision, EveryScalarAtItsOffset) {
  const Block blocks[] = {
      {"MapCollData", get_record<MapCollData>, kMapCollData},
      {"MapLine", get_record<MapLine>, kMapLine},
      {"MapJoint", get_record<MapJoint>, kMapJoint},
  };
  expect_blocks(blocks);
}

// A MapCollData at 0 whose arrays lie at 0x40 (vertices), 0x80 (lines) and
// 0x100 (groups), with the counts given.
Bytes collision_image(std::vector<std::uint32_t>& relocs, std::int32_t verts, std::int32_t lines, std::int32_t joints) {
  Bytes img = mixed_image(0x200);
  std::memset(img.data(), 0, 0x30);
  ptr(img, relocs, 0x00, 0x40);
  put32(img, 0x04, std::uint32_t(verts));
  ptr(img, relocs, 0x08, 0x80);
  put32(img, 0x0C, std::uint32_t(lines));
  ptr(img, relocs, 0x24, 0x100);
  put32(img, 0x28, std::uint32_t(joints));
  return img;
}

TEST(StageCollision, ArraysAreAsLongAsTheirCounts) {
  struct Case {
    std::int32_t verts, lines, joints;
    std::uint64_t want_verts, want_lines, want_joints;
  };
  // A count below one still decodes one element; the count keeps its value.
  const Case cases[] = {{6, 3, 2, 6, 3, 2}, {0, -4, 0, 1, 1, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines);
    std::vector<std::uint32_t> relocs;
    const Bytes img = collision_image(relocs, c.verts, c.lines, c.joints);
    auto [m, f] = decode_one<MapCollData>(img, 0, relocs);
    EXPECT_TRUE(f.issues.empty()) << f.issues.front();
    EXPECT_EQ(m->vert_count, c.verts);
    EXPECT_EQ(m->line_count, c.lines);
    EXPECT_EQ(m->joint_count, c.joints);
    EXPECT_EQ(count_of(f.registry, m->verts), c.want_verts);
    EXPECT_EQ(count_of(f.registry, m->lines), c.want_lines);
    EXPECT_EQ(count_of(f.registry, m->joints), c.want_joints);
    const std::uint64_t last = c.want_lines - 1;
    EXPECT_EQ(native_value(&m->lines[last], "MapLine", "lo_flags"),
              console_value(img, std::uint32_t(0x80 + 16 * last + 14), 2));
    EXPECT_EQ(native_value(&m->joints[0], "MapJoint", "vtx_count"), console_value(img, 0x100 + 38, 2));
    EXPECT_EQ(native_value(&m->verts[c.want_verts - 1], "Vec2", "y"),
              console_value(img, std::uint32_t(0x40 + 8 * (c.want_verts - 1) + 4), 4));
  }
}

TEST(StageCollision, UnrelocatedArrayPointerKeepsItsCount) {
  std::vector<std::uint32_t> relocs;
  Bytes img = collision_image(relocs, 2, 2, 2);
  relocs.erase(relocs.begin() + 1);  // the lines pointer
  auto [m, f] = decode_one<MapCollData>(img, 0, relocs);
  EXPECT_EQ(m->lines, nullptr);
  EXPECT_EQ(m->line_count, 2);
  EXPECT_NE(m->verts, nullptr);
  EXPECT_EQ(
      f.issues,
      (std::vector<std::string>{"non-zero word 0x80 at 0x8 is not relocated; read as null (in MapCollData @ 0x0)"}));
}

TEST(StageCollision, LongLineArraysShareOneMirrorPerAlignmentClass) {
  struct Case {
    std::uint32_t count;
    std::uint32_t second;  // where the second collision map's lines start
    std::size_t blocks;    // MapLine blocks the decode registers
    bool shared;
  };
  const Case cases[] = {
      {1023, 0x1040, 2, false},  // short arrays are decoded on their own
      {1024, 0x1040, 1, true},   // same class: the second reuses the first's elements
      {1024, 0x1048, 2, false},  // 8 bytes apart: another class, another mirror
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.second);
    Bytes img = mixed_image(0x1000 + 16 * 1030);
    std::vector<std::uint32_t> relocs;
    for (std::uint32_t at : {0x0u, 0x40u}) std::memset(&img[at], 0, 48);
    ptr(img, relocs, 0x08, 0x1000);
    put32(img, 0x0C, c.count);
    ptr(img, relocs, 0x48, c.second);
    put32(img, 0x4C, c.count);
    auto [a, b, f] = decode<MapCollData, MapCollData>(img, {0x00, 0x40}, relocs);
    EXPECT_EQ(entries_of(f.registry, "quorl_types::gen::MapLine"), c.blocks);
    if (c.shared) {
      EXPECT_EQ(b->lines, a->lines + (c.second - 0x1000) / 16);
    }
    EXPECT_EQ(native_value(&b->lines[5], "MapLine", "v1_idx"), console_value(img, c.second + 16 * 5 + 2, 2));
    EXPECT_EQ(native_value(&a->lines[c.count - 1], "MapLine", "hi_flags"),
              console_value(img, 0x1000 + 16 * (c.count - 1) + 12, 2));
  }
}

TEST(StageCollision, RangesKeepNegativeValues) {
  Bytes img(0x30, 0);
  put16(img, 0x10, 0xFFFF);
  put16(img, 0x22, 0x8000);
  auto [m, f] = decode_one<MapCollData>(img);
  EXPECT_EQ(m->ranges[0].start, -1);
  EXPECT_EQ(m->ranges[4].count, -32768);
}

}  // namespace
