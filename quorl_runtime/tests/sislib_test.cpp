#include "quorl_runtime/src/tu/sislib.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "quorl_runtime/tests/report_capture.hpp"

namespace {

using Bytes = std::vector<std::uint8_t>;
using quorl_runtime_test::captured_reports;
using quorl_runtime_test::CaptureReports;
using quorl_runtime_test::panic_text;

alignas(16) std::uint8_t heap_memory[0x10000];

// A text heap over a test block, and a text with its own 128-byte buffer.
struct SisHeap : ::testing::Test {
  SisHeap() {
    sislib::TKV_MemAlloc.fn = [](std::int32_t size) -> void* {
      EXPECT_LE(size, static_cast<std::int32_t>(sizeof heap_memory));
      return heap_memory;
    };
    TKV_SisLib_803A6048(0x4000);
  }
  ~SisHeap() override {
    sislib::TKV_MemAlloc.fn = nullptr;
    sis_state = {};
  }

  TKV_Text* new_text() {
    auto* t = static_cast<TKV_Text*>(TKV_SisLib_Alloc(sizeof(TKV_Text)));
    std::memset(t, 0, sizeof *t);
    t->text_color = {255, 255, 255, 255};
    t->x34[0] = t->x34[1] = 1.0f;
    auto* buf = static_cast<SisBuffer*>(TKV_SisLib_Alloc(sizeof(SisBuffer)));
    buf->data = buf->end = static_cast<std::uint8_t*>(TKV_SisLib_Alloc(128));
    buf->size = 128;
    buf->count = 0;
    buf->data[0] = 0;
    t->alloc_data = buf;
    t->sis_buffer = buf->data;
    return t;
  }
};

Bytes encode(const std::string& s) {
  std::uint8_t in[SisLib_InputMax] = {};
  std::memcpy(in, s.data(), s.size() < SisLib_InputMax ? s.size() : SisLib_InputMax);
  std::uint8_t out[SisLib_EncodedMax] = {};
  std::uint32_t n = TKV_SisLib_EncodeString(out, in);
  EXPECT_EQ(out[n], 0);
  return Bytes(out, out + n);
}

Bytes string_of(const TKV_Text* t) {
  const SisBuffer* b = t->alloc_data;
  return Bytes(b->data, b->end + 1);
}

// --- Encoding ---

struct EncodeCase {
  const char* text;
  Bytes bytes;
};

TEST(SisLibEncode, CasesByteForByte) {
  const EncodeCase cases[] = {
      {"12:30", {0x0A, 0xF4, 0, 0, 0, 0x20, 0x01, 0x20, 0x02, 0x20, 0xE9, 0x20, 0x03, 0x20, 0x00, 0x0B}},
      {"Ab", {0x0B, 0x20, 0x0A, 0x0B, 0x20, 0x25}},
      {"1a", {0x0A, 0xF4, 0, 0, 0, 0x20, 0x01, 0x0B, 0x20, 0x24}},
      {"", {}},
      // Back to narrow after a letter writes the prefix again.
      {"a1", {0x0B, 0x20, 0x24, 0x0A, 0xF4, 0, 0, 0, 0x20, 0x01, 0x0B}},
      {"-,'\"", {0x0B, 0x20, 0xFC, 0x0B, 0x20, 0xE6, 0x0B, 0x20, 0xF3, 0x0B, 0x20, 0xF4}},
      // Full-width digit 1 and capital A (UTF-8), and a full-width colon.
      {"\xEF\xBC\x91\xEF\xBC\xA1\xEF\xBC\x9A", {0x0B, 0x20, 0x01, 0x0B, 0x20, 0x0A, 0x0B, 0x20, 0xE9}},
      // A Shift-JIS pair taken as it is (katakana 0x8340).
      {"\x83\x40", {0x0B, 0x20, 0x8F}},
      // A pair not in the glyph table writes its 0x0B only.
      {"\x81\x41x", {0x0B, 0x20, 0xE4, 0x0B, 0x20, 0x3B}},
      {"\x99\x99", {0x0B}},
  };
  for (const EncodeCase& c : cases) {
    EXPECT_EQ(encode(c.text), c.bytes) << c.text;
  }
  EXPECT_EQ(encode("12:30").size(), 16u);
  EXPECT_EQ(encode("Ab").size(), 6u);
}

TEST(SisLibEncode, GlyphTableEdges) {
  EXPECT_EQ(TKV_SisLib_GlyphOf(0x8140), 0x20E3);
  EXPECT_EQ(TKV_SisLib_GlyphOf(0x8149), 0x20EC);
  EXPECT_EQ(TKV_SisLib_GlyphOf(0x814A), 0);
  EXPECT_EQ(TKV_SisLib_GlyphOf(0x8396), 0x20E2);
  EXPECT_EQ(TKV_SisLib_GlyphOf(0x96BE), 0x211E);
  EXPECT_EQ(TKV_SisLib_GlyphOf(0x829A), 0x203D);
  int count = 0;
  for (std::uint32_t code = 0x8100; code < 0xA000; ++code) {
    if (TKV_SisLib_GlyphOf(static_cast<std::uint16_t>(code)) != 0) ++count;
  }
  EXPECT_EQ(count, 287);
}

TEST(SisLibEncode, LongestInputStaysInBounds) {
  std::string s;
  for (int i = 0; i < 127; ++i) s += i % 2 == 0 ? '1' : 'a';
  Bytes b = encode(s);
  EXPECT_EQ(b.size(), 64u * 5 + 64u * 2 + 63u * 3 + 1u);
  EXPECT_LE(b.size(), 638u);
  // 128 bytes with no zero: only the uncounted terminator follows.
  std::uint8_t in[SisLib_InputMax];
  std::memset(in, 'A', sizeof in);
  std::uint8_t out[SisLib_EncodedMax] = {};
  EXPECT_EQ(TKV_SisLib_EncodeString(out, in), 128u * 3);
}

// --- Text heap ---

TEST_F(SisHeap, BlocksRoundAndReuse) {
  auto* a = static_cast<std::uint8_t*>(TKV_SisLib_Alloc(5));
  auto* b = static_cast<std::uint8_t*>(TKV_SisLib_Alloc(8));
  EXPECT_EQ(b - a, 8 + static_cast<std::ptrdiff_t>(sizeof(SisBlock)));
  auto* c = TKV_SisLib_Alloc(8);
  TKV_SisLib_Free(b);
  // An exact fit from the free list, not the remainder.
  EXPECT_EQ(TKV_SisLib_Alloc(8), b);
  (void)c;
}

TEST_F(SisHeap, FreeBeforeRemainderMerges) {
  void* a = TKV_SisLib_Alloc(64);
  void* b = TKV_SisLib_Alloc(64);
  std::uint32_t before = sis_state.free_list->size;
  TKV_SisLib_Free(b);
  EXPECT_EQ(sis_state.free_list->data, b);
  EXPECT_EQ(sis_state.free_list->size, before + 64 + sizeof(SisBlock));
  EXPECT_EQ(TKV_SisLib_Alloc(128), b);
  // A block not next to the remainder joins the free list's end.
  TKV_SisLib_Free(a);
  EXPECT_EQ(sis_state.free_list->next->data, a);
  // Unknown pointers are ignored.
  TKV_SisLib_Free(heap_memory + 3);
  EXPECT_EQ(sis_state.free_list->next->next, nullptr);
}

TEST_F(SisHeap, SmallestLargerBlockIsHandedOutWhole) {
  void* a = TKV_SisLib_Alloc(32);
  TKV_SisLib_Alloc(8);
  void* b = TKV_SisLib_Alloc(16);
  TKV_SisLib_Alloc(8);
  TKV_SisLib_Free(a);
  TKV_SisLib_Free(b);
  EXPECT_EQ(TKV_SisLib_Alloc(12), b);
  EXPECT_EQ(TKV_SisLib_Alloc(12), a);
}

TEST_F(SisHeap, ZeroSizeAndExhaustionStop) {
  CaptureReports reports;
  EXPECT_EQ(panic_text([] { TKV_SisLib_Alloc(0); }), "TKV_SisLib panic");
  EXPECT_EQ(captured_reports(), "ZERO byte alloc\n");
  captured_reports().clear();
  EXPECT_EQ(panic_text([] { TKV_SisLib_Alloc(0x8000); }), "TKV_SisLib panic");
  EXPECT_EQ(captured_reports(), "Memory Empty\n");
}

// --- Lines ---

TEST_F(SisHeap, EmptyLineIsSixteenBytes) {
  TKV_Text* t = new_text();
  t->text_color = {10, 20, 30, 255};
  t->x34[0] = 1.5f;
  t->x34[1] = 2.0f;
  EXPECT_EQ(TKV_SisLib_803A6B98(t, 16.0f, -2.0f, "", 0), 0u);
  Bytes want = {0x07, 0x00, 0x10, 0xFF, 0xFE, 0x0C, 10, 20, 30, 0x0E, 0x01, 0x80, 0x02, 0x00, 0x0F, 0x0D, 0x00};
  EXPECT_EQ(string_of(t), want);
  EXPECT_EQ(t->alloc_data->end - t->alloc_data->data, 16);
}

TEST_F(SisHeap, LineIndicesCount) {
  TKV_Text* t = new_text();
  for (std::uint32_t i = 0; i < 4; ++i) EXPECT_EQ(TKV_SisLib_803A6B98(t, 0, 0, "x", 1), i);
  EXPECT_EQ(t->alloc_data->count, 4u);
}

TEST_F(SisHeap, BufferGrowsByWholeSteps) {
  TKV_Text* t = new_text();
  SisBuffer* buf = t->alloc_data;
  // 120 bytes used: four lines of 22 bytes ("ab" encodes to 6) and two empty ones.
  for (int i = 0; i < 4; ++i) TKV_SisLib_803A6B98(t, 0, 0, "ab", 2);
  for (int i = 0; i < 2; ++i) TKV_SisLib_803A6B98(t, 0, 0, "", 0);
  ASSERT_EQ(buf->end - buf->data, 120);
  ASSERT_EQ(buf->size, 128u);
  std::uint8_t* old = buf->data;
  Bytes before = string_of(t);
  // The narrow prefix, two narrow glyphs and the closing 0x0B.
  ASSERT_EQ(encode("1 ").size(), 10u);
  TKV_SisLib_803A6B98(t, 0, 0, "1 ", 2);
  EXPECT_EQ(buf->size, 256u);
  EXPECT_NE(buf->data, old);
  EXPECT_EQ(t->sis_buffer, buf->data);
  Bytes after = string_of(t);
  EXPECT_TRUE(std::equal(before.begin(), before.end() - 1, after.begin()));
  EXPECT_EQ(after.size(), 120u + 14 + 10 + 2 + 1);
  EXPECT_EQ(buf->end - buf->data, 146);
}

TEST_F(SisHeap, LargeGrowthRoundsTheExcessDown) {
  TKV_Text* t = new_text();
  std::string s(127, 'a');
  // Needed 381 + 17 = 398: 128 + 256 + 128.
  TKV_SisLib_803A6B98(t, 0, 0, s.data(), 127);
  EXPECT_EQ(t->alloc_data->size, 512u);
  EXPECT_EQ(t->alloc_data->end - t->alloc_data->data, 14 + 381 + 2);
}

TEST_F(SisHeap, ReplacingEqualsFreshBuild) {
  const char* texts[] = {"Ab", "12:30", "x", "Last line"};
  TKV_Text* t = new_text();
  for (const char* s : texts) TKV_SisLib_803A6B98(t, 4, 8, s, static_cast<std::uint32_t>(std::strlen(s)));
  const char* longer = "A much longer text 123";
  EXPECT_EQ(TKV_SisLib_803A70A0(t, 1, longer, static_cast<std::uint32_t>(std::strlen(longer))), 1);
  TKV_Text* fresh = new_text();
  const char* again[] = {"Ab", longer, "x", "Last line"};
  for (const char* s : again) TKV_SisLib_803A6B98(fresh, 4, 8, s, static_cast<std::uint32_t>(std::strlen(s)));
  EXPECT_EQ(string_of(t), string_of(fresh));
  // Shorter again, then back to the first text.
  EXPECT_EQ(TKV_SisLib_803A70A0(t, 1, "12:30", 5), 1);
  TKV_Text* first = new_text();
  for (const char* s : texts) TKV_SisLib_803A6B98(first, 4, 8, s, static_cast<std::uint32_t>(std::strlen(s)));
  EXPECT_EQ(string_of(t), string_of(first));
  EXPECT_EQ(TKV_SisLib_803A70A0(t, 4, "no", 2), 0);
  EXPECT_EQ(TKV_SisLib_803A70A0(t, -1, "no", 2), 0);
  // Lines were not added by replacing.
  EXPECT_EQ(t->alloc_data->count, 4u);
}

TEST_F(SisHeap, ReplacementTruncatesTo127Bytes) {
  TKV_Text* t = new_text();
  TKV_SisLib_803A6B98(t, 0, 0, "", 0);
  std::string s(200, 'a');
  TKV_SisLib_803A70A0(t, 0, s.data(), 200);
  EXPECT_EQ(t->alloc_data->end - t->alloc_data->data, 14 + 127 * 3 + 2);
}

TEST_F(SisHeap, ClearLineAndSetters) {
  TKV_Text* t = new_text();
  TKV_SisLib_803A6B98(t, 0, 0, "One", 3);
  TKV_SisLib_803A6B98(t, 0, 0, "Two", 3);
  SisColor red = {200, 1, 2, 255};
  TKV_SisLib_803A74F0(t, 1, &red);
  TKV_SisLib_803A746C(t, 1, -1.5f, 300.7f);
  TKV_SisLib_803A7548(t, 1, 1.5f, 0.25f);
  const std::uint8_t* l1 = t->alloc_data->data + 14 + 9 + 2;
  ASSERT_EQ(l1[0], 0x07);
  EXPECT_EQ(Bytes(l1, l1 + 14), (Bytes{0x07, 0xFF, 0xFF, 0x01, 0x2C, 0x0C, 200, 1, 2, 0x0E, 0x01, 0x80, 0x00, 0x40}));
  t->text_color = {7, 8, 9, 255};
  TKV_SisLib_ClearLine(t, 1);
  EXPECT_EQ(Bytes(l1 + 5, l1 + 9), (Bytes{0x0C, 7, 8, 9}));
  EXPECT_EQ(Bytes(l1 + 14, l1 + 17), (Bytes{0x0F, 0x0D, 0x00}));
  // Missing lines change nothing.
  Bytes before = string_of(t);
  TKV_SisLib_ClearLine(t, 2);
  TKV_SisLib_803A746C(t, 2, 1, 1);
  TKV_SisLib_803A74F0(t, 5, &red);
  TKV_SisLib_803A7548(t, 2, 3, 3);
  EXPECT_EQ(string_of(t), before);
  // NaN and large values convert by saturation, NaN to zero.
  TKV_SisLib_803A746C(t, 0, std::nanf(""), 1e10f);
  const std::uint8_t* l0 = t->alloc_data->data;
  EXPECT_EQ(Bytes(l0 + 1, l0 + 5), (Bytes{0x00, 0x00, 0xFF, 0xFF}));
}

}  // namespace
