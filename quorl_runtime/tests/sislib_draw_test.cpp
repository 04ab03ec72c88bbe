#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "quorl_runtime/src/imports.hpp"
#include "quorl_runtime/src/tu/sislib.hpp"

namespace {

using Bytes = std::vector<std::uint8_t>;
namespace sgx = quorl_runtime::sis;
using u8 = std::uint8_t;
using u32 = std::uint32_t;

std::vector<std::string> calls;
template <class... A>
void add(fmt::format_string<A...> f, A&&... a) {
  calls.push_back(fmt::format(f, std::forward<A>(a)...));
}

alignas(16) u8 heap_memory[0x8000];
u8 common_images[SisLib_CommonGlyphs * SisLib_GlyphBytes];
u8 common_widths[SisLib_CommonGlyphs * 2];

// The text drawer's graphics calls recorded as text; a text without a
// game object, drawn through its pointer-table word.
struct SisDraw : ::testing::Test {
  SisDraw() {
    calls.clear();
    sislib::TKV_MemAlloc.fn = [](std::int32_t) -> void* { return heap_memory; };
    TKV_SisLib_803A6048(0x2000);
    sis_pointers = {};
    sis_state.common_images = common_images;
    sis_state.common_widths = common_widths;
    for (u32 i = 0; i < SisLib_CommonGlyphs; ++i) {
      common_widths[i * 2] = 1;
      common_widths[i * 2 + 1] = 1;
    }
    sislib::MTXOrtho.fn = [](float(*m)[4], float t, float b, float l, float r, float n, float f) {
      std::memset(m, 0, sizeof(float) * 16);
      add("MTXOrtho({}, {}, {}, {}, {}, {})", t, b, l, r, n, f);
    };
    sgx::TKV_StateSetZMode.fn = [](u8 e, u32 c, u8 u) { add("TKV_StateSetZMode({}, {}, {})", e, c, u); };
    sgx::TKV_StateInvalidate.fn = [](std::int32_t m) { add("TKV_StateInvalidate({})", m); };
    sgx::GXSetZMode.fn = [](u8 e, u32 c, u8 u) { add("GXSetZMode({}, {}, {})", e, c, u); };
    sgx::GXSetCurrentMtx.fn = [](u32 id) { add("GXSetCurrentMtx({})", id); };
    sgx::GXSetTexCoordGen2.fn = [](u32 c, u32 f, u32 s, u32 m, u8 n, u32 p) {
      add("GXSetTexCoordGen2({}, {}, {}, {}, {}, {})", c, f, s, m, n, p);
    };
    sgx::GXClearVtxDesc.fn = [] { add("GXClearVtxDesc()"); };
    sgx::GXSetCullMode.fn = [](u32 m) { add("GXSetCullMode({})", m); };
    sgx::GXSetVtxAttrFmt.fn = [](u32 f, u32 a, u32 c, u32 t, u8 fr) {
      add("GXSetVtxAttrFmt({}, {}, {}, {}, {})", f, a, c, t, fr);
    };
    sgx::GXSetVtxDesc.fn = [](u32 a, u32 t) { add("GXSetVtxDesc({}, {})", a, t); };
    sgx::GXSetBlendMode.fn = [](u32 m, u32 s, u32 d, u32 o) { add("GXSetBlendMode({}, {}, {}, {})", m, s, d, o); };
    sgx::GXSetAlphaCompare.fn = [](u32 c0, u8 r0, u32 op, u32 c1, u8 r1) {
      add("GXSetAlphaCompare({}, {}, {}, {}, {})", c0, r0, op, c1, r1);
    };
    sgx::GXSetColorUpdate.fn = [](u8 e) { add("GXSetColorUpdate({})", e); };
    sgx::GXSetAlphaUpdate.fn = [](u8 e) { add("GXSetAlphaUpdate({})", e); };
    sgx::GXSetTevColor.fn = [](u32 r, quorl_runtime::gx::GXColor c) {
      add("GXSetTevColor({}, #{:02x}{:02x}{:02x}{:02x})", r, c.r, c.g, c.b, c.a);
    };
    sgx::GXInitTexObj.fn = [](sgx::GXTexObj*, const void* img, std::uint16_t w, std::uint16_t h, u32 f, u32 ws, u32 wt,
                              u8 mip) {
      auto glyph = (static_cast<const u8*>(img) - common_images) / SisLib_GlyphBytes;
      add("GXInitTexObj(glyph {}, {}, {}, {}, {}, {}, {})", glyph, w, h, f, ws, wt, mip);
    };
    sgx::GXLoadTexObj.fn = [](sgx::GXTexObj*, u32 map) { add("GXLoadTexObj({})", map); };
    sgx::GXTexCoord2f32.fn = [](float s, float t) { add("GXTexCoord2f32({}, {})", s, t); };
    quorl_runtime::gx::GXLoadPosMtxImm.fn = [](const float(*m)[4], u32 id) {
      add("GXLoadPosMtxImm([{} {} {} {}], {})", m[0][0], m[1][1], m[2][2], m[0][3], id);
    };
    quorl_runtime::gx::GXPosition3f32.fn = [](float x, float y, float z) {
      add("GXPosition3f32({}, {}, {})", x, y, z);
    };
    namespace view = quorl_runtime::view;
    view::GXSetViewport.fn = [](float l, float t, float w, float h, float n, float f) {
      add("GXSetViewport({}, {}, {}, {}, {}, {})", l, t, w, h, n, f);
    };
    view::GXSetScissor.fn = [](u32 l, u32 t, u32 w, u32 h) { add("GXSetScissor({}, {}, {}, {})", l, t, w, h); };
    view::GXSetProjection.fn = [](const float(*)[4], u32 type) { add("GXSetProjection({})", type); };
    view::GXBegin.fn = [](u8 p, u8 f, std::uint16_t n) { add("GXBegin({:#x}, {}, {})", p, f, n); };
    GXSetNumChans.fn = [](u8 n) { add("GXSetNumChans({})", n); };
    GXSetNumTexGens.fn = [](u8 n) { add("GXSetNumTexGens({})", n); };
    GXSetNumTevStages.fn = [](u8 n) { add("GXSetNumTevStages({})", n); };
    GXSetTevOrder.fn = [](u32 s, u32 c, u32 m, u32 ch) { add("GXSetTevOrder({}, {}, {}, {:#x})", s, c, m, ch); };
    GXSetTevColorIn.fn = [](u32 s, u32 a, u32 b, u32 c, u32 d) {
      add("GXSetTevColorIn({}, {}, {}, {}, {})", s, a, b, c, d);
    };
    GXSetTevAlphaIn.fn = [](u32 s, u32 a, u32 b, u32 c, u32 d) {
      add("GXSetTevAlphaIn({}, {}, {}, {}, {})", s, a, b, c, d);
    };
    GXSetTevColorOp.fn = [](u32 s, u32 op, u32 bias, u32 scale, u8 clamp, u32 out) {
      add("GXSetTevColorOp({}, {}, {}, {}, {}, {})", s, op, bias, scale, clamp, out);
    };
    GXSetTevAlphaOp.fn = [](u32 s, u32 op, u32 bias, u32 scale, u8 clamp, u32 out) {
      add("GXSetTevAlphaOp({}, {}, {}, {}, {}, {})", s, op, bias, scale, clamp, out);
    };
  }
  ~SisDraw() override {
    for (auto* s : {&sgx::TKV_StateSetZMode, &sgx::GXSetZMode}) s->fn = nullptr;
    sgx::TKV_StateInvalidate.fn = nullptr;
    sgx::GXSetCurrentMtx.fn = nullptr;
    sgx::GXSetTexCoordGen2.fn = nullptr;
    sgx::GXClearVtxDesc.fn = nullptr;
    sgx::GXSetCullMode.fn = nullptr;
    sgx::GXSetVtxAttrFmt.fn = nullptr;
    sgx::GXSetVtxDesc.fn = nullptr;
    sgx::GXSetBlendMode.fn = nullptr;
    sgx::GXSetAlphaCompare.fn = nullptr;
    sgx::GXSetColorUpdate.fn = nullptr;
    sgx::GXSetAlphaUpdate.fn = nullptr;
    sgx::GXSetTevColor.fn = nullptr;
    sgx::GXInitTexObj.fn = nullptr;
    sgx::GXLoadTexObj.fn = nullptr;
    sgx::GXTexCoord2f32.fn = nullptr;
    quorl_runtime::gx::GXLoadPosMtxImm.fn = nullptr;
    quorl_runtime::gx::GXPosition3f32.fn = nullptr;
    quorl_runtime::view::GXSetViewport.fn = nullptr;
    quorl_runtime::view::GXSetScissor.fn = nullptr;
    quorl_runtime::view::GXSetProjection.fn = nullptr;
    quorl_runtime::view::GXBegin.fn = nullptr;
    GXSetNumChans.fn = nullptr;
    GXSetNumTexGens.fn = nullptr;
    GXSetNumTevStages.fn = nullptr;
    GXSetTevOrder.fn = nullptr;
    GXSetTevColorIn.fn = nullptr;
    GXSetTevAlphaIn.fn = nullptr;
    GXSetTevColorOp.fn = nullptr;
    GXSetTevAlphaOp.fn = nullptr;
    sislib::MTXOrtho.fn = nullptr;
    sislib::TKV_MemAlloc.fn = nullptr;
    sis_state = {};
    sis_pointers = {};
  }

  // A text as a freshly reset one: scale 1, font size 1, no spacing.
  TKV_Text* text_of(const Bytes& string) {
    auto* t = static_cast<TKV_Text*>(TKV_SisLib_Alloc(sizeof(TKV_Text)));
    std::memset(t, 0, sizeof *t);
    t->box_size_x = 640.0f;
    t->box_size_y = 480.0f;
    t->font_size[0] = t->font_size[1] = 1.0f;
    t->text_color = {255, 255, 255, 255};
    t->active_color = t->text_color;
    t->x34[0] = t->x34[1] = 1.0f;
    t->x80[0] = t->x80[1] = 1.0f;
    auto* s = static_cast<u8*>(TKV_SisLib_Alloc(static_cast<std::int32_t>(string.size())));
    std::memcpy(s, string.data(), string.size());
    t->sis_buffer = s;
    t->state_stack = static_cast<u8*>(TKV_SisLib_Alloc(16));
    std::memset(t->state_stack, 0, 16);
    t->state_stack_capacity = 16;
    return t;
  }

  static void draw(TKV_Text* t) { TKV_SisLib_803A84BC(nullptr, TKV_SisLib_PositionWord(reinterpret_cast<u8*>(t))); }

  // The left x of each glyph quad drawn (its first vertex).
  static std::vector<float> lefts() {
    std::vector<float> out;
    for (std::size_t i = 0; i + 1 < calls.size(); ++i) {
      if (calls[i].starts_with("GXBegin(")) {
        float x = 0;
        std::sscanf(calls[i + 1].c_str(), "GXPosition3f32(%f", &x);
        out.push_back(x);
      }
    }
    return out;
  }
  static std::vector<std::string> positions() {
    std::vector<std::string> out;
    for (const std::string& c : calls) {
      if (c.starts_with("GXPosition3f32")) out.push_back(c);
    }
    return out;
  }
  static int quads() { return static_cast<int>(lefts().size()); }
};

const Bytes glyph_a = {0x20, 0x0A};
const Bytes glyph_b = {0x20, 0x0B};

Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

TEST_F(SisDraw, SetupOrderAndOneGlyphQuad) {
  TKV_Text* t = text_of(cat({{0x07, 0, 0, 0, 0}, glyph_a, {0x00}}));
  t->pos_z = 3.0f;
  t->active_color = {10, 20, 30, 255};
  draw(t);
  const std::vector<std::string> want = {
      "TKV_StateSetZMode(0, 3, 0)",
      "GXSetZMode(0, 0, 0)",
      "GXSetViewport(0, 0, 640, 480, 0, 1)",
      "GXSetScissor(0, 0, 640, 480)",
      "MTXOrtho(0, -480, 0, 640, 0, 1)",
      "GXSetProjection(1)",
      "GXSetCurrentMtx(0)",
      "GXLoadPosMtxImm([1 1 1 0], 0)",
      "GXSetTexCoordGen2(0, 1, 4, 60, 0, 125)",
      "GXSetNumChans(0)",
      "GXClearVtxDesc()",
      "GXSetCullMode(0)",
      "GXSetNumTexGens(1)",
      "GXSetNumTevStages(1)",
      "GXSetVtxAttrFmt(0, 9, 1, 4, 0)",
      "GXSetVtxAttrFmt(0, 13, 1, 4, 0)",
      "GXSetVtxDesc(9, 1)",
      "GXSetVtxDesc(13, 1)",
      "GXSetTevOrder(0, 0, 0, 0xff)",
      "GXSetBlendMode(1, 4, 5, 0)",
      "GXSetAlphaCompare(4, 0, 0, 4, 0)",
      "GXSetColorUpdate(1)",
      "GXSetAlphaUpdate(0)",
      "GXSetTevColorIn(0, 15, 15, 15, 2)",
      "GXSetTevColorOp(0, 0, 0, 0, 1, 0)",
      "GXSetTevAlphaOp(0, 0, 0, 0, 1, 0)",
      "GXSetTevAlphaIn(0, 7, 4, 1, 7)",
      "GXInitTexObj(glyph 10, 32, 32, 0, 0, 0, 0)",
      "GXLoadTexObj(0)",
      "GXSetTevColor(1, #0a141eff)",
      "GXBegin(0x80, 0, 4)",
      "GXPosition3f32(0, -0, 3)",
      "GXTexCoord2f32(0, 0)",
      "GXPosition3f32(32, -0, 3)",
      "GXTexCoord2f32(1, 0)",
      "GXPosition3f32(32, -32, 3)",
      "GXTexCoord2f32(1, 1)",
      "GXPosition3f32(0, -32, 3)",
      "GXTexCoord2f32(0, 1)",
      "TKV_StateInvalidate(-1)",
  };
  EXPECT_EQ(calls, want);
}

TEST_F(SisDraw, TwoGlyphsStartAt0And32) {
  draw(text_of(cat({{0x07, 0, 0, 0, 0}, glyph_a, glyph_b, {0x00}})));
  EXPECT_EQ(lefts(), (std::vector<float>{0, 32}));
}

TEST_F(SisDraw, CentreAlignment) {
  // Two glyphs with spacing 36: the line is 32 + 36 + 32 = 100 wide.
  TKV_Text* t = text_of(cat({glyph_a, glyph_b, {0x00}}));
  t->x78[0] = 36.0f;
  t->alignment = 1;
  draw(t);
  EXPECT_EQ(lefts(), (std::vector<float>{270, 338}));
  calls.clear();
  TKV_Text* u = text_of(cat({{0x07, 0x01, 0x2C, 0, 0}, glyph_a, glyph_b, {0x00}}));
  u->x78[0] = 36.0f;
  u->alignment = 1;
  draw(u);
  EXPECT_EQ(lefts(), (std::vector<float>{250, 318}));
}

TEST_F(SisDraw, FittingScalesAdvancesAndWidths) {
  Bytes s = {0x18};
  for (int i = 0; i < 25; ++i) s.insert(s.end(), glyph_a.begin(), glyph_a.end());
  s.push_back(0x00);
  draw(text_of(s));
  std::vector<float> l = lefts();
  ASSERT_EQ(l.size(), 25u);
  EXPECT_FLOAT_EQ(l[1], 25.6f);
  EXPECT_FLOAT_EQ(l[24], 24 * 25.6f);
  EXPECT_EQ(positions()[1], "GXPosition3f32(25.6, -0, 0)");
}

TEST_F(SisDraw, TypewriterRevealsEveryOtherFrame) {
  TKV_Text* t = text_of(cat({{0x01, 0x06, 0x00, 0x02, 0x00, 0x00}, glyph_a, glyph_a, glyph_a, {0x00}}));
  std::vector<int> shown;
  for (int frame = 0; frame < 7; ++frame) {
    calls.clear();
    draw(t);
    shown.push_back(quads());
  }
  EXPECT_EQ(shown, (std::vector<int>{1, 1, 2, 2, 3, 3, 3}));
}

TEST_F(SisDraw, RevealStopHoldsUntilReset) {
  Bytes body = cat({glyph_a, {0x04}, glyph_b, {0x00}});
  TKV_Text* t = text_of(body);
  for (int frame = 0; frame < 4; ++frame) {
    calls.clear();
    draw(t);
    EXPECT_EQ(quads(), 1);
  }
  EXPECT_EQ(t->x4B, 1);
  // A string that starts with a reset clears the stop.
  TKV_Text* u = text_of(cat({{0x01}, glyph_a, {0x04}, glyph_b, {0x00}}));
  u->x4B = 1;
  calls.clear();
  draw(u);
  EXPECT_EQ(quads(), 1);
}

TEST_F(SisDraw, CallReturnsAfterTheCall) {
  TKV_Text* t = text_of(cat({glyph_b, {0x00}}));
  u8* sub = t->sis_buffer;
  std::uint32_t word = TKV_SisLib_PositionWord(sub);
  TKV_Text* m = text_of(cat({{0x07, 0, 0, 0, 0, 0x09, static_cast<u8>(word >> 24), static_cast<u8>(word >> 16),
                              static_cast<u8>(word >> 8), static_cast<u8>(word)},
                             glyph_a,
                             {0x00}}));
  draw(m);
  EXPECT_EQ(lefts(), (std::vector<float>{0, 32}));
  std::vector<std::string> inits;
  for (const std::string& c : calls) {
    if (c.starts_with("GXInitTexObj")) inits.push_back(c.substr(13, 8));
  }
  EXPECT_EQ(inits, (std::vector<std::string>{"glyph 11", "glyph 10"}));
  EXPECT_EQ(m->state_stack_used, 0);
}

TEST_F(SisDraw, HiddenDrawsNothingAndChangesNothing) {
  TKV_Text* t = text_of(cat({glyph_a, {0x00}}));
  t->hidden = 1;
  Bytes before(reinterpret_cast<u8*>(t), reinterpret_cast<u8*>(t) + sizeof *t);
  draw(t);
  EXPECT_TRUE(calls.empty());
  EXPECT_EQ(Bytes(reinterpret_cast<u8*>(t), reinterpret_cast<u8*>(t) + sizeof *t), before);
}

TEST_F(SisDraw, BackgroundQuadAndClipping) {
  TKV_Text* t = text_of(cat({{0x07, 0, 0, 0, 0}, glyph_a, glyph_a, glyph_a, {0x00}}));
  t->bg_color = {1, 2, 3, 128};
  t->box_size_x = 80.0f;
  t->box_size_y = 20.0f;
  t->x4E = 1;
  t->x14[0] = 0.0f;  // top
  t->x14[1] = 0.0f;  // bottom
  t->x14[2] = 8.0f;  // left
  t->x14[3] = 0.0f;  // right
  draw(t);
  std::vector<std::string> p = positions();
  // Background 0..80 x 0..20, then the glyphs cut to 8..80 x 0..20; the third
  // (64..96) is cut at 80.
  ASSERT_EQ(p.size(), 16u);
  EXPECT_EQ(p[1], "GXPosition3f32(80, -0, 0)");
  EXPECT_EQ(p[2], "GXPosition3f32(80, -20, 0)");
  EXPECT_EQ(p[4], "GXPosition3f32(8, -0, 0)");
  EXPECT_EQ(p[6], "GXPosition3f32(32, -20, 0)");
  EXPECT_EQ(p[13], "GXPosition3f32(80, -0, 0)");
  auto it = std::find(calls.begin(), calls.end(), "GXSetTevAlphaIn(0, 7, 7, 7, 1)");
  EXPECT_NE(it, calls.end());
  EXPECT_NE(std::find(calls.begin(), calls.end(), "GXSetTevColor(1, #01020380)"), calls.end());
  EXPECT_NE(std::find(calls.begin(), calls.end(), "GXTexCoord2f32(0.25, 0)"), calls.end());
  EXPECT_NE(std::find(calls.begin(), calls.end(), "GXTexCoord2f32(0.5, 0.625)"), calls.end());
}

TEST_F(SisDraw, StackEntriesOfTheOtherSideStay) {
  TKV_Text* t = text_of(cat({{0x00}}));
  t->x78[0] = 2.5f;
  TKV_SisLib_PushState(t, nullptr, 0x81);
  t->x78[0] = -1.0f;
  TKV_SisLib_PushState(t, nullptr, 0x01);
  t->alignment = 2;
  TKV_SisLib_PushState(t, nullptr, 0x04);
  EXPECT_EQ(t->state_stack_used, 12);
  EXPECT_EQ(Bytes(t->state_stack, t->state_stack + 12),
            (Bytes{0x02, 0x80, 0x00, 0x00, 0x81, 0xFF, 0x00, 0x00, 0x00, 0x01, 0x02, 0x04}));
  // A colour entry fills the 16 bytes; the next entry grows the stack by 16.
  t->active_color = {9, 8, 7, 255};
  TKV_SisLib_PushState(t, nullptr, 0x02);
  EXPECT_EQ(t->state_stack_capacity, 16);
  TKV_SisLib_PushState(t, nullptr, 0x04);
  EXPECT_EQ(t->state_stack_capacity, 32);
  EXPECT_EQ(t->state_stack_used, 18);
  EXPECT_EQ(Bytes(t->state_stack + 12, t->state_stack + 20), (Bytes{9, 8, 7, 0x02, 0x02, 0x04, 0, 0}));
  // Drawing's pop of spacing steps over the others, restores -1.0 and removes it.
  t->x78[0] = 0.0f;
  TKV_SisLib_PopState(t, 0x01);
  EXPECT_EQ(t->x78[0], -1.0f);
  EXPECT_EQ(t->state_stack_used, 13);
  EXPECT_EQ(t->state_stack[13], 0);
  // The measuring entry is read by drawing's pop but stays.
  TKV_SisLib_PopState(t, 0x01);
  EXPECT_EQ(t->x78[0], 2.5f);
  EXPECT_EQ(t->state_stack_used, 13);
  TKV_SisLib_PopState(t, 0x81);
  EXPECT_EQ(t->state_stack_used, 8);
  // Nothing of a kind: nothing happens.
  EXPECT_EQ(TKV_SisLib_PopState(t, 0x05), 0u);
  EXPECT_EQ(t->state_stack_used, 8);
}

TEST_F(SisDraw, MeasureKerningAndHalfSpace) {
  TKV_Text* t = text_of(cat({glyph_a, {0x1A}, glyph_b, {0x03}}));
  common_widths[10 * 2] = 3;
  common_widths[10 * 2 + 1] = 2;
  float w = 0, h = 0;
  t->x78[0] = 4.0f;
  TKV_SisLib_MeasureLine(t->sis_buffer, t, &w, &h);
  // (4 + 32) + (4 + 16) + (4 + 32) - 4.
  EXPECT_EQ(w, 88.0f);
  EXPECT_EQ(h, 32.0f);
  t->kerning = 1;
  TKV_SisLib_MeasureLine(t->sis_buffer, t, &w, &h);
  EXPECT_EQ(w, 88.0f - 3.0f);
  EXPECT_EQ(t->state_stack_used, 0);
}

}  // namespace
