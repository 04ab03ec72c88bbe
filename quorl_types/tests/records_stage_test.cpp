// Hand-written console bytes pin the generated stage records: scalar words
// carry their own console offsets, so a misplaced field reads a wrong number.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "quorl_core/src/decode/records.hpp"
#include "quorl_types/gen/records_fighter.hpp"
#include "quorl_types/gen/records_stage.hpp"
#include "quorl_types/tests/record_test_support.hpp"

namespace {

using namespace quorl::tcdecode;
using namespace quorl_types::gen;
using namespace quorl::record_tests;

// A 16-bit value that names its console offset.
std::uint16_t half_at(std::uint32_t at) { return std::uint16_t(0x8000u + at); }

void fill_halves(Bytes& img, std::uint32_t from, std::uint32_t size) {
  for (std::uint32_t at = from; at < from + size; at += 2) put16(img, at, half_at(at));
}

// Two GroundParam records at 0 and 256, each pointing at rows at 512.
constexpr std::uint32_t rows_at = 512;

Bytes ground_param_image(std::vector<std::uint32_t>& relocs, std::int32_t count) {
  Bytes img(1024, 0);
  for (std::uint32_t base : {0u, 256u}) {
    fill_halves(img, base, 176);
    ptr(img, relocs, base + 176, rows_at);
    put32(img, base + 180, std::uint32_t(count));
    for (std::uint32_t i = 0; i < 36; ++i) img[base + 184 + i] = std::uint8_t(0x10 + i);
  }
  fill_halves(img, rows_at, 200);
  return img;
}

std::int16_t s(std::uint32_t at) { return std::int16_t(half_at(at)); }
std::uint32_t w(std::uint32_t at) { return (std::uint32_t(half_at(at)) << 16) | half_at(at + 2); }

TEST(StageRecords, GroundParamFieldsAndRows) {
  std::vector<std::uint32_t> relocs;
  Bytes img = ground_param_image(relocs, 2);
  auto [g, twin, f] = decode<GroundParam, GroundParam>(img, {0, 256}, relocs);
  EXPECT_TRUE(f.issues.empty()) << f.issues.front();

  EXPECT_EQ(bits(g->y), w(0));
  EXPECT_EQ(g->x4, s(4));
  EXPECT_EQ(g->x6_pad[0], 0x80);
  EXPECT_EQ(g->x6_pad[1], 0x06);
  EXPECT_EQ(g->x8, s(8));
  EXPECT_EQ(g->xA, s(10));
  EXPECT_EQ(std::uint32_t(g->xC), w(12));
  EXPECT_EQ(std::uint32_t(g->x14), w(20));
  EXPECT_EQ(bits(g->x18), w(24));
  EXPECT_EQ(bits(g->x28), w(40));
  EXPECT_EQ(g->x2C_pad[1], 0x2C);
  EXPECT_EQ(g->x2E, s(46));
  EXPECT_EQ(std::uint32_t(g->x38), w(56));
  EXPECT_EQ(bits(g->x3C), w(60));
  EXPECT_EQ(g->x4C_fixed_cam, w(76));
  EXPECT_EQ(bits(g->x50), w(80));
  EXPECT_EQ(bits(g->x64), w(100));
  EXPECT_EQ(g->x68, s(104));
  EXPECT_EQ(g->x6A[0], s(106));
  EXPECT_EQ(g->x6A[34], s(174));
  EXPECT_EQ(g->stage_param_count, 2);
  // Colours keep the image's byte order: first byte r, fourth a.
  EXPECT_EQ(g->xB8.r, 0x10);
  EXPECT_EQ(g->xB8.a, 0x13);
  EXPECT_EQ(g->xBC.r, 0x14);
  EXPECT_EQ(g->xD8.g, 0x10 + 33);
  EXPECT_EQ(g->xD8.a, 0x10 + 35);

  ASSERT_NE(g->stage_params, nullptr);
  EXPECT_EQ(g->stage_params, twin->stage_params);  // one array per (target, count)
  EXPECT_EQ(count_of(f.registry, g->stage_params), 2u);
  const StageParam& r1 = g->stage_params[1];
  const std::uint32_t b = rows_at + 100;
  EXPECT_EQ(r1.stkind, w(b + 0));
  EXPECT_EQ(std::uint32_t(r1.x4), w(b + 4));
  EXPECT_EQ(std::uint32_t(r1.x8), w(b + 8));
  EXPECT_EQ(r1.xC, w(b + 12));
  EXPECT_EQ(r1.x10, w(b + 16));
  EXPECT_EQ(r1.x14, s(b + 20));
  EXPECT_EQ(r1.x16, s(b + 22));
  EXPECT_EQ(r1.x18, s(b + 24));
  EXPECT_EQ(r1.x1A[0], s(b + 26));
  EXPECT_EQ(r1.x1A[36], s(b + 98));
}

TEST(StageRecords, CountsBelowOneStillDecodeOneRow) {
  for (std::int32_t count : {0, -5}) {
    SCOPED_TRACE(count);
    std::vector<std::uint32_t> relocs;
    Bytes img = ground_param_image(relocs, count);
    auto [g, f] = decode_one<GroundParam>(img, 0, relocs);
    EXPECT_EQ(g->stage_param_count, count);
    ASSERT_NE(g->stage_params, nullptr);
    EXPECT_EQ(count_of(f.registry, g->stage_params), 1u);
    EXPECT_EQ(g->stage_params[0].x1A[0], s(rows_at + 26));
  }
}

TEST(StageRecords, UnrelocatedRowsPointerDecodesNoRows) {
  std::vector<std::uint32_t> relocs;
  Bytes img = ground_param_image(relocs, 3);
  relocs.clear();
  auto [g, f] = decode_one<GroundParam>(img, 0, relocs);
  EXPECT_EQ(g->stage_params, nullptr);
  EXPECT_EQ(g->stage_param_count, 3);
  EXPECT_EQ(entries_of(f.registry, "quorl_types::gen::StageParam"), 0u);
  EXPECT_EQ(
      f.issues,
      (std::vector<std::string>{"non-zero word 0x200 at 0xb0 is not relocated; read as null (in GroundParam @ 0x0)"}));
}

TEST(StageRecords, ItemDataAndScript) {
  Bytes img(128, 0);
  std::vector<std::uint32_t> relocs;
  put32(img, 0, 0x2B);      // gr_itkind
  ptr(img, relocs, 4, 32);  // article_data
  ptr(img, relocs, 8, 64);  // GroundItemScript at 8 and 12, one script
  ptr(img, relocs, 12, 64);
  const std::uint8_t cmd[4] = {0x04, 0x00, 0x00, 0x1E};
  std::memcpy(&img[64], cmd, 4);

  for_both_readings(img, relocs, [&](Decoder& d, bool in_place) {
    GroundItemData* it = cached_record<GroundItemData>(d, 0);
    GroundItemScript* s1 = cached_record<GroundItemScript>(d, 8);
    GroundItemScript* s2 = cached_record<GroundItemScript>(d, 12);
    Finished f = finish(std::move(d));
    EXPECT_EQ(it->gr_itkind, 0x2Bu);
    ASSERT_NE(it->article_data, nullptr);
    EXPECT_EQ(f.registry.name_of(it->article_data), "quorl_types::gen::Article");
    if (in_place) {
      EXPECT_EQ(reinterpret_cast<const std::uint8_t*>(s1->script), img.data() + 64);
      EXPECT_EQ(entries_of(f.registry, "quorl_types::gen::CmdUnion"), 0u);
    } else {
      ASSERT_NE(s1->script, nullptr);
      EXPECT_EQ(s1->script, s2->script);
      EXPECT_EQ(std::memcmp(s1->script->bytes, cmd, 4), 0);  // console order
    }
  });
}

}  // namespace
