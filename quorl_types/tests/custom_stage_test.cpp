// Stage parameter words: the layout table against its published sizes and
// the conversions of a block by the stage being loaded.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "quorl_core/src/decode/records.hpp"
#include "quorl_types/gen/records_menu.hpp"
#include "quorl_types/src/custom/custom_decoders.hpp"
#include "quorl_types/src/custom/imports.hpp"
#include "quorl_types/src/custom/stage_layouts.hpp"
#include "tests/fixtures/custom_files.hpp"
#include "tests/fixtures/record_image.hpp"

namespace {

namespace td = quorl::tcdecode;
namespace cu = quorl_types::custom;
namespace fx = quorl::fixtures;

struct RowCase {
  const char* name;
  std::uint32_t kind, console, native, fields;
};

// clang-format off
constexpr RowCase rows[] = {
    {"grPellix_YakumonoParam", 36, 8, 16, 2},
    {"grXa_YakumonoParam", 19, 324, 324, 90},
    {"grFrelKastRoute_YakumonoParam", 34, 80, 80, 56},
    {"grBrevoth_YakumonoParam", 2, 324, 336, 118},
    {"grPellundra_YakumonoParam", 14, 140, 152, 56},
    {"grQuillmont_YakumonoParam", 21, 76, 76, 20},
    {"grXg_StageAttr", 6, 164, 164, 56},
    {"grGlaskMt_YakumonoParam", 22, 208, 224, 61},
    {"grMovarel1_YakumonoParam", 24, 84, 84, 24},
    {"grMovarel2_YakumonoParam", 25, 76, 76, 25},
    {"grNWg_YakumonoParam", 31, 8, 8, 4},
    {"grTembrolk_YakumonoParam", 4, 188, 200, 51},
    {"grVorund_YakumonoParam", 37, 16, 32, 4},
    {"GrXoYakumonoParam", 18, 80, 96, 41},
    {"grOldTembrolk_YakumonoParam", 30, 112, 120, 33},
    {"grOlddrimbaloo_YakumonoParam", 28, 52, 52, 15},
    {"XtYakumonoParam", 29, 28, 28, 10},
    {"GrZStadiumYakumonoParam", 16, 84, 84, 25},
    {"grTrovakk_YakumonoParam", 39, 532, 560, 163},
    {"grKelmoraRoute_YakumonoParam", 32, 44, 64, 13},
    {"YakumonoParam", 45, 16, 32, 4},
    {"YakumonoParam", 46, 16, 32, 4},
    {"YakumonoParam", 65, 12, 24, 3},
    {"YakumonoParam", 53, 32, 64, 8},
    {"YakumonoParam", 58, 4, 8, 1},
    {"grSkarrith_YakumonoParam", 15, 60, 64, 36},
    {"grWc_YakumonoParam", 8, 400, 408, 178},
};
// clang-format on

TEST(StageLayouts, RowsHaveTheirPublishedSizesAndFieldCounts) {
  auto table = cu::stage_layouts();
  ASSERT_EQ(table.size(), std::size(rows));
  for (std::size_t i = 0; i < table.size(); ++i) {
    SCOPED_TRACE(rows[i].name);
    EXPECT_EQ(table[i].name, rows[i].name);
    EXPECT_EQ(table[i].stage_kind, rows[i].kind);
    EXPECT_EQ(table[i].console_size, rows[i].console);
    EXPECT_EQ(table[i].native_size, rows[i].native);
    EXPECT_EQ(table[i].fields.size(), rows[i].fields);
    // Every field lies inside the native block, pointers on 8-byte bounds.
    for (const cu::StageField& f : table[i].fields) {
      EXPECT_LE(f.native + f.width, table[i].native_size);
      if (f.kind != cu::StageFieldKind::value) {
        EXPECT_EQ(f.native % 8, 0u);
      }
    }
  }
}

TEST(StageLayouts, PointerFieldsMoveEveryLaterField) {
  struct Case {
    std::int32_t kind;
    std::uint32_t source, native;
  };
  const Case cases[] = {
      {2, 0x110, 0x110}, {2, 0x114, 280}, {2, 0x118, 288}, {39, 0x4, 8},   {39, 0x14, 40}, {39, 0x18, 48},
      {22, 0xAC, 176},   {22, 0xB4, 192}, {22, 0xBC, 204}, {32, 0x28, 56}, {18, 0x8, 16},  {8, 0x30, 56},
  };
  for (const Case& c : cases) {
    const cu::StageLayout* l = cu::stage_layout_for(c.kind);
    ASSERT_NE(l, nullptr) << c.kind;
    auto f =
        std::find_if(l->fields.begin(), l->fields.end(), [&](const cu::StageField& x) { return x.source == c.source; });
    ASSERT_NE(f, l->fields.end()) << c.kind << " " << c.source;
    EXPECT_EQ(f->native, c.native) << c.kind << " " << c.source;
  }
  EXPECT_EQ(cu::stage_layout_for(31), nullptr);
  EXPECT_EQ(cu::stage_layout_for(0), nullptr);
}

std::int32_t stage = -1;

class RawWords : public ::testing::Test {
 protected:
  void SetUp() override {
    cu::custom_stage_context.fn = [] { return stage; };
  }
  void TearDown() override { cu::custom_stage_context.fn = nullptr; }

  // A block of `words` at 0 followed by a second object; `pointers` lists
  // words that are relocated pointers to that object.
  void* decode(const std::vector<std::uint32_t>& words, std::vector<std::uint32_t> pointers = {}) {
    fx::ArchiveBuilder b;
    Bytes bytes(4 * words.size());
    for (std::size_t i = 0; i < words.size(); ++i) fx::put_u32(bytes, 4 * i, words[i]);
    b.add(bytes);
    target = b.add_words({0x7777, 0});
    for (std::uint32_t i : pointers) b.set_pointer(4 * i, target);
    b.add_public("yakumono_param", 0);
    image = fx::record_image(b);
    td::Decoder d(image.data, image.relocs);
    d.set_object_starts(fx::extent_list(b));
    void* cell = d.cached(*cu::find_custom_product("rawwords"), 0);
    done = td::finish(std::move(d));
    return cu::custom_result(cell);
  }
  using Bytes = fx::Bytes;
  fx::RecordImage image;
  td::Finished done;
  std::uint32_t target = 0;
};

std::uint32_t u32_at(const void* p, std::size_t at) {
  std::uint32_t v;
  std::memcpy(&v, static_cast<const std::uint8_t*>(p) + at, 4);
  return v;
}
std::uint16_t u16_at(const void* p, std::size_t at) {
  std::uint16_t v;
  std::memcpy(&v, static_cast<const std::uint8_t*>(p) + at, 2);
  return v;
}
const void* ptr_at(const void* p, std::size_t at) {
  const void* v;
  std::memcpy(&v, static_cast<const std::uint8_t*>(p) + at, sizeof v);
  return v;
}

TEST_F(RawWords, TwoPointersOfEightBytesAreAPairWhateverTheStage) {
  for (std::int32_t s : {-1, 19, 36, 31}) {
    stage = s;
    void* out = decode({0, 0}, {0, 1});
    EXPECT_EQ(ptr_at(out, 0), image.data.data() + target) << s;
    EXPECT_EQ(ptr_at(out, 8), image.data.data() + target) << s;
  }
}

TEST_F(RawWords, BlocksWithoutARowOrTooShortStayWords) {
  stage = -1;
  void* out = decode({0x01020304, 0x05060708, 9});
  EXPECT_EQ(u32_at(out, 0), 0x01020304u);
  EXPECT_EQ(u32_at(out, 4), 0x05060708u);
  stage = 19;  // its console size is 324 bytes
  out = decode({0x01020304, 0x05060708, 9});
  EXPECT_EQ(u32_at(out, 4), 0x05060708u);
}

TEST_F(RawWords, StageThirtyOneSplitsEveryWordAfterTheFirst) {
  stage = 31;
  void* out = decode({0xA1A2A3A4, 0x11223344, 0x55667788});
  EXPECT_EQ(u32_at(out, 0), 0xA1A2A3A4u);
  EXPECT_EQ(u16_at(out, 4), 0x1122);
  EXPECT_EQ(static_cast<std::uint8_t*>(out)[6], 0x33);
  EXPECT_EQ(static_cast<std::uint8_t*>(out)[7], 0x44);
  EXPECT_EQ(u16_at(out, 8), 0x5566);
  out = decode({0xA1A2A3A4});
  EXPECT_EQ(u32_at(out, 0), 0xA1A2A3A4u);
}

TEST_F(RawWords, PointersWidenAndMoveTheWordsAfterThem) {
  stage = 36;  // two raw pointers, 8 -> 16 bytes
  void* out = decode({0, 0, 0x99}, {0, 1});
  EXPECT_EQ(ptr_at(out, 0), image.data.data() + target);
  EXPECT_EQ(ptr_at(out, 8), image.data.data() + target);
}

TEST_F(RawWords, TheTailCoversWordsPastTheConsoleSize) {
  stage = 32;  // four raw pointers, six words, then {u16, u8, u8} groups from 40
  std::vector<std::uint32_t> w(13);
  for (std::uint32_t i = 4; i < 10; ++i) w[i] = 0x100 + i;
  w[10] = 0x11223344;
  w[11] = 0x55667788;
  w[12] = 0x99AABBCC;
  void* out = decode(w, {0, 3});
  EXPECT_EQ(ptr_at(out, 0), image.data.data() + target);
  EXPECT_EQ(ptr_at(out, 8), nullptr);
  EXPECT_EQ(ptr_at(out, 24), image.data.data() + target);
  for (std::uint32_t i = 0; i < 6; ++i) EXPECT_EQ(u32_at(out, 32 + 4 * i), 0x104 + i);
  const std::uint32_t groups[3] = {0x11223344, 0x55667788, 0x99AABBCC};
  for (std::uint32_t k = 0; k < 3; ++k) {
    EXPECT_EQ(u16_at(out, 56 + 4 * k), groups[k] >> 16) << k;
    EXPECT_EQ(static_cast<std::uint8_t*>(out)[58 + 4 * k], std::uint8_t(groups[k] >> 8)) << k;
    EXPECT_EQ(static_cast<std::uint8_t*>(out)[59 + 4 * k], std::uint8_t(groups[k])) << k;
  }
}

TEST_F(RawWords, NarrowFieldsOfAnEqualSizedRowAreRewrittenInPlace) {
  stage = 21;  // 17 words, then three u16 at 0x44
  std::vector<std::uint32_t> w(19);
  w[16] = 0xDEADBEEF;
  w[17] = 0x00010002;
  w[18] = 0x00030000;
  void* out = decode(w);
  EXPECT_EQ(u32_at(out, 0x40), 0xDEADBEEFu);
  EXPECT_EQ(u16_at(out, 0x44), 1);
  EXPECT_EQ(u16_at(out, 0x46), 2);
  EXPECT_EQ(u16_at(out, 0x48), 3);
}

}  // namespace
