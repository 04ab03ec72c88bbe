#include "quorl_runtime/src/tu/vtxdesc.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "tests/fixtures/be_writer.hpp"

namespace {

using namespace quorl_runtime::vtxdesc;
namespace fx = quorl::fixtures;

struct DescBytes {
  std::uint32_t attr, attr_type, comp_cnt, comp_type;
  std::uint8_t frac;
  std::uint16_t stride;
  std::uint32_t array;
};

void put_desc(fx::Bytes& b, std::size_t at, const DescBytes& d) {
  fx::put_u32(b, at, d.attr);
  fx::put_u32(b, at + 4, d.attr_type);
  fx::put_u32(b, at + 8, d.comp_cnt);
  fx::put_u32(b, at + 12, d.comp_type);
  fx::put_u8(b, at + 16, d.frac);
  fx::put_u8(b, at + 17, 0xEE);  // padding, never read
  fx::put_u16(b, at + 18, d.stride);
  fx::put_u32(b, at + 20, d.array);
}

VtxDesc desc(std::uint32_t attr, std::uint32_t type, std::uint32_t cnt = 0, std::uint32_t comp = 0) {
  VtxDesc d{};
  d.attr = attr;
  d.attr_type = type;
  d.comp_cnt = cnt;
  d.comp_type = comp;
  return d;
}

TEST(VtxDescList, DecodesEachRecordUpToTheEndMarker) {
  fx::Bytes data(0x100, 0);
  put_desc(data, 0x10, {9, 3, 1, 4, 6, 12, 0x80});
  put_desc(data, 0x28, {11, 2, 1, 5, 0, 4, 0x400});
  put_desc(data, 0x40, {255, 0, 0, 0, 0, 0, 0});
  put_desc(data, 0x58, {10, 2, 0, 0, 0, 0, 0});
  std::vector<VtxDesc> list = read_desc_list(data, 0x10);
  ASSERT_EQ(list.size(), 2u);
  const VtxDesc& p = list[0];
  EXPECT_EQ(p.attr, 9u);
  EXPECT_EQ(p.attr_type, 3u);
  EXPECT_EQ(p.comp_cnt, 1u);
  EXPECT_EQ(p.comp_type, 4u);
  EXPECT_EQ(p.frac, 6);
  EXPECT_EQ(p.stride, 12);
  EXPECT_EQ(p.array_offset, 0x80u);
  EXPECT_TRUE(p.array_in_data);
  EXPECT_EQ(list[1].attr, 11u);
  EXPECT_EQ(list[1].array_offset, 0x400u);
  EXPECT_FALSE(list[1].array_in_data);
}

TEST(VtxDescList, AnArrayAtTheDataLengthLiesOutside) {
  fx::Bytes data(0x40, 0);
  put_desc(data, 0, {9, 2, 1, 4, 0, 12, 0x40});
  put_desc(data, 24, {255, 0, 0, 0, 0, 0, 0});
  std::vector<VtxDesc> list = read_desc_list(data, 0);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_FALSE(list[0].array_in_data);
}

TEST(VtxDescList, AListThatStartsWithTheEndMarkerIsEmpty) {
  fx::Bytes data(48, 0);
  put_desc(data, 0, {255, 2, 1, 4, 0, 12, 0});
  put_desc(data, 24, {9, 2, 1, 4, 0, 12, 0});
  EXPECT_TRUE(read_desc_list(data, 0).empty());
}

TEST(VtxDescList, AListWithoutEndMarkerStopsAfter27Records) {
  fx::Bytes data(30 * desc_bytes, 0);
  for (std::uint32_t i = 0; i < 30; ++i) put_desc(data, i * desc_bytes, {13 + i % 8, 2, 1, 3, 0, 4, 0});
  std::vector<VtxDesc> list = read_desc_list(data, 0);
  ASSERT_EQ(list.size(), 27u);
  EXPECT_EQ(list[26].attr, 13u + 26 % 8);
}

TEST(VtxDescList, BytesPastTheDataReadAsZero) {
  // The record is cut after its attribute type's first two bytes.
  fx::Bytes data = {0, 0, 0, 9, 0, 0};
  std::vector<VtxDesc> list = read_desc_list(data, 0);
  ASSERT_EQ(list.size(), 27u);
  EXPECT_EQ(list[0].attr, 9u);
  EXPECT_EQ(list[0].attr_type, 0u);
  EXPECT_EQ(list[1].attr, 0u);
  EXPECT_EQ(list[1].array_offset, 0u);
  EXPECT_TRUE(list[1].array_in_data);
  std::vector<VtxDesc> far = read_desc_list(data, 0xFFFFFFF0);
  ASSERT_EQ(far.size(), 27u);
  EXPECT_EQ(far[26].attr, 0u);
}

struct SizeCase {
  std::uint32_t attr, type, cnt, comp, bytes;
};

TEST(VtxDescScan, BytesPerVertexFollowTheAttributeAndItsFormat) {
  const SizeCase cases[] = {
      {0, 1, 0, 4, 1},   {8, 1, 1, 0, 1},                                        // matrix indexes
      {9, 1, 1, 4, 12},  {9, 1, 0, 4, 8},   {9, 1, 1, 2, 6},  {9, 1, 1, 0, 3},   // positions
      {9, 1, 0, 1, 2},   {9, 1, 1, 3, 6},   {9, 1, 1, 9, 12},                    //
      {10, 1, 1, 4, 36}, {10, 1, 0, 4, 12}, {10, 1, 0, 1, 3},                    // normals
      {25, 1, 1, 2, 18}, {25, 1, 0, 0, 3},                                       // normal-binormal-tangent
      {11, 1, 1, 0, 2},  {11, 1, 1, 1, 3},  {11, 1, 1, 2, 4}, {12, 1, 1, 3, 2},  // colours
      {12, 1, 0, 4, 3},  {12, 1, 1, 5, 4},  {11, 1, 1, 7, 4},                    //
      {13, 1, 1, 4, 8},  {20, 1, 0, 4, 4},  {13, 1, 1, 0, 2}, {14, 1, 0, 2, 2},  // texture coordinates
      {9, 2, 1, 4, 1},   {11, 3, 1, 4, 2},  {9, 0, 1, 4, 0},                     // indexes, none
  };
  for (const SizeCase& c : cases) {
    EXPECT_EQ(attr_bytes(desc(c.attr, c.type, c.cnt, c.comp)), c.bytes)
        << "attr " << c.attr << " type " << c.type << " cnt " << c.cnt << " comp " << c.comp;
  }
}

TEST(VtxDescScan, OnePrimitiveGivesTheHighestIndexOfEachIndexedAttribute) {
  const VtxDesc descs[] = {desc(9, 2, 1, 4)};
  const fx::Bytes list = {0x90, 0x00, 0x03, 5, 2, 9, 0x00, 0x00};
  EXPECT_EQ(scan_display_list(list, descs), (std::vector<IndexRange>{{9, 9}}));
}

TEST(VtxDescScan, IndexesOfAllPrimitivesInOrderOfFirstAppearance) {
  // Direct matrix index and direct position between the indexed ones.
  const VtxDesc descs[] = {desc(0, 1), desc(11, 3), desc(9, 1, 1, 4), desc(13, 2, 1, 4), desc(10, 3, 0, 4)};
  fx::Bytes list = {0x98, 0x00, 0x02};
  auto vertex = [&list](std::uint16_t colour, std::uint8_t tex, std::uint16_t normal) {
    list.push_back(0x33);
    list.push_back(std::uint8_t(colour >> 8));
    list.push_back(std::uint8_t(colour));
    for (int i = 0; i < 12; ++i) list.push_back(0xFF);
    list.push_back(tex);
    list.push_back(std::uint8_t(normal >> 8));
    list.push_back(std::uint8_t(normal));
  };
  vertex(0x0102, 7, 3);
  vertex(0x0004, 2, 0x1234);
  list.insert(list.end(), {0x00, 0x00, 0xA0, 0x00, 0x01});
  vertex(0x0200, 1, 5);
  EXPECT_EQ(scan_display_list(list, descs), (std::vector<IndexRange>{{11, 0x0200}, {13, 7}, {10, 0x1234}}));
}

TEST(VtxDescScan, AListCutInsideAVertexKeepsTheWholeVerticesBeforeIt) {
  const VtxDesc descs[] = {desc(9, 2), desc(10, 3)};
  // The second vertex has its position index but not its normal index.
  const fx::Bytes list = {0x90, 0x00, 0x02, 4, 0x00, 0x06, 8, 0x00};
  EXPECT_EQ(scan_display_list(list, descs), (std::vector<IndexRange>{{9, 4}, {10, 6}}));
}

TEST(VtxDescScan, LeadingZerosAreSkippedAndASmallCommandEndsTheScan) {
  const VtxDesc descs[] = {desc(9, 2)};
  EXPECT_EQ(scan_display_list(fx::Bytes{0, 0, 0, 0x90, 0x00, 0x01, 3}, descs), (std::vector<IndexRange>{{9, 3}}));
  EXPECT_TRUE(scan_display_list(fx::Bytes{0x01, 0x90, 0x00, 0x01, 3}, descs).empty());
  EXPECT_EQ(scan_display_list(fx::Bytes{0x90, 0x00, 0x01, 3, 0x7F, 0x90, 0x00, 0x01, 9}, descs),
            (std::vector<IndexRange>{{9, 3}}));
}

TEST(VtxDescScan, ACommandWithoutItsCountEndsTheScan) {
  const VtxDesc descs[] = {desc(9, 2)};
  EXPECT_EQ(scan_display_list(fx::Bytes{0x90, 0x00, 0x01, 3, 0x90, 0x00}, descs), (std::vector<IndexRange>{{9, 3}}));
  EXPECT_TRUE(scan_display_list(fx::Bytes{}, descs).empty());
}

TEST(VtxDescScan, NoIndexedAttributeGivesNoPairs) {
  const VtxDesc descs[] = {desc(9, 1, 1, 4), desc(11, 0)};
  fx::Bytes list = {0x90, 0x00, 0x01};
  list.resize(list.size() + 12, 0x40);
  EXPECT_TRUE(scan_display_list(list, descs).empty());
}

TEST(VecWords, ModeOneReadsTheThreeWordsAfterThePosition) {
  fx::Bytes bytes(24, 0);
  fx::put_u32(bytes, 8, 0x11223344);
  fx::put_u32(bytes, 12, 0x55667788);
  fx::put_u32(bytes, 16, 0x99AABBCC);
  const std::array<std::uint32_t, 3> given = {1, 2, 3};
  EXPECT_EQ(read_vec_words(1, bytes, 4, given), (std::array<std::uint32_t, 3>{0x11223344, 0x55667788, 0x99AABBCC}));
  // Past the end byte by byte: the third word keeps its first two bytes.
  EXPECT_EQ(read_vec_words(1, std::span(bytes).first(18), 4, given),
            (std::array<std::uint32_t, 3>{0x11223344, 0x55667788, 0x99AA0000}));
  EXPECT_EQ(read_vec_words(1, bytes, 0xFFFFFFF8, given), (std::array<std::uint32_t, 3>{0, 0, 0}));
}

TEST(VecWords, OtherModesTakeTheDecodedVector) {
  fx::Bytes bytes(24, 0xAB);
  const std::array<std::uint32_t, 3> given = {0x3F800000, 0, 0xBF800000};
  for (std::int32_t mode : {0, 2, -1}) EXPECT_EQ(read_vec_words(mode, bytes, 0, given), given) << mode;
}

}  // namespace
