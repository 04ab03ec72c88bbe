#include <gtest/gtest.h>

#include <bit>
#include <functional>

#include "quorl_core/src/panic.hpp"
#include "quorl_gx/src/api/gx.hpp"

namespace {

using namespace quorl_gx::api;
using Bytes = std::vector<std::uint8_t>;

void be32(Bytes& b, std::uint32_t v) {
  for (int i = 3; i >= 0; --i) b.push_back(std::uint8_t(v >> (8 * i)));
}
void bef(Bytes& b, float f) { be32(b, std::bit_cast<std::uint32_t>(f)); }
Bytes bp(std::uint32_t w) {
  Bytes b{0x61};
  be32(b, w);
  return b;
}
Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}
Bytes xf1(std::uint16_t a, std::uint32_t v) {
  Bytes b{0x10};
  be32(b, a);
  be32(b, v);
  return b;
}
Bytes cp(std::uint8_t r, std::uint32_t v) {
  Bytes b{0x08, r};
  be32(b, v);
  return b;
}

// The commands one call sequence writes on a context fresh from start-up,
// with the start-up's pending state already sent.
Bytes written(const std::function<void(GxContext&)>& calls) {
  auto c = make_context();
  flush_dirty(*c);
  c->buf.clear();
  calls(*c);
  return c->buf;
}

constexpr std::uint32_t init_mtx_a = 60u << 6 | 60u << 12 | 60u << 18 | 60u << 24;
constexpr float ident[3][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};

struct Row {
  const char* family;
  std::function<void(GxContext&)> calls;
  Bytes expected;
};

Bytes viewport_bytes() {
  Bytes b{0x10};
  be32(b, 0x0005101A);
  for (float f : {320.0f, -240.0f, 16777215.0f, 660.0f, 580.0f, 16777215.0f}) bef(b, f);
  return b;
}

Bytes pos_mtx_bytes() {
  Bytes b{0x10};
  be32(b, 0x000B000C);
  for (int i = 0; i < 12; ++i) bef(b, ident[i / 4][i % 4]);
  return b;
}

Bytes ortho_bytes() {
  Bytes b{0x10};
  be32(b, 0x00061020);
  for (float f : {2.0f, -1.0f, 3.0f, 4.0f, 5.0f, 6.0f}) bef(b, f);
  be32(b, 1);
  return b;
}

TEST(GxStreamTest, GoldenBytesPerRegisterFamily) {
  const float ortho[4][4] = {{2, 0, 9, -1}, {0, 3, 9, 4}, {0, 0, 5, 6}, {0, 0, 0, 1}};
  const float ind[2][3] = {{0.5f, 0, 0}, {0, 0.5f, 0}};
  std::vector<Row> rows = {
      {"tev colour register",
       [](GxContext& c) {
         GXSetTevColor(c, 1, {1, 2, 3, 4});
       },
       cat({bp(0xE2004001), bp(0xE3002003)})},
      {"konstant colour",
       [](GxContext& c) {
         GXSetTevKColor(c, 2, {1, 2, 3, 4});
       },
       cat({bp(0xE4804001), bp(0xE5802003)})},
      {"colour S10",
       [](GxContext& c) {
         GXSetTevColorS10(c, 0, {-1, 2, 3, 4});
       },
       cat({bp(0xE00047FF), bp(0xE1002003)})},
      {"scissor", [](GxContext& c) { GXSetScissor(c, 0, 0, 640, 480); }, cat({bp(0x20156156), bp(0x213D5335)})},
      {"current matrix", [](GxContext& c) { GXSetCurrentMtx(c, 3); },
       cat({cp(0x30, init_mtx_a | 3), xf1(0x1018, init_mtx_a | 3)})},
      {"position matrix", [](GxContext& c) { GXLoadPosMtxImm(c, ident, 3); }, pos_mtx_bytes()},
      {"viewport", [](GxContext& c) { GXSetViewport(c, 0, 0, 640, 480, 0, 1); }, viewport_bytes()},
      {"projection", [&](GxContext& c) { GXSetProjection(c, ortho, 1); }, ortho_bytes()},
      {"channel control", [](GxContext& c) { GXSetChanCtrl(c, 0, true, 0, 1, 0x11, 1, 2); }, xf1(0x100E, 0xC87)},
      {"channel colours",
       [](GxContext& c) {
         GXSetChanMatColor(c, 2, {9, 9, 9, 0x80});
       },
       xf1(0x100C, 0xFFFFFF80)},
      {"tev combiner op", [](GxContext& c) { GXSetTevColorOp(c, 1, 0, 1, 2, true, 3); }, bp(0xC2E90000)},
      {"tev compare op", [](GxContext& c) { GXSetTevAlphaOp(c, 1, 14, 0, 0, false, 0); }, bp(0xC3330000)},
      {"tev inputs", [](GxContext& c) { GXSetTevColorIn(c, 2, 1, 2, 3, 4); }, bp(0xC4001234)},
      {"tev order", [](GxContext& c) { GXSetTevOrder(c, 9, 1, 2, 1); }, bp(0x2C0CA3B8)},
      {"konstant selection", [](GxContext& c) { GXSetTevKColorSel(c, 3, 12); }, bp(0xF700006E | 12u << 14)},
      {"swap table", [](GxContext& c) { GXSetTevSwapModeTable(c, 1, 3, 2, 1, 0); },
       cat({bp(0xF801806B), bp(0xF9018061)})},
      {"alpha compare", [](GxContext& c) { GXSetAlphaCompare(c, 4, 0x80, 1, 7, 0x10); }, bp(0xF37C1080)},
      {"z texture", [](GxContext& c) { GXSetZTexture(c, 1, 0x13, 0x123456); }, cat({bp(0xF4123456), bp(0xF5000005)})},
      {"indirect matrix", [&](GxContext& c) { GXSetIndTexMtx(c, 1, ind, 1); },
       cat({bp(0x06800200), bp(0x07100000), bp(0x08400000)})},
      {"indirect stage", [](GxContext& c) { GXSetTevIndirect(c, 2, 1, 0, 7, 1, 0, 0, true, false, 0); },
       bp(0x12100271)},
      {"indirect order", [](GxContext& c) { GXSetIndTexOrder(c, 1, 2, 3); }, bp(0x27000000 | (3u | 2u << 3) << 6)},
      {"texture coordinate generator", [](GxContext& c) { GXSetTexCoordGen2(c, 1, 1, 4, 30, false, 125); },
       cat({xf1(0x1041, 0x280), xf1(0x1051, 0x3D), cp(0x30, (init_mtx_a & ~(0x3Fu << 12)) | 30u << 12),
            xf1(0x1018, (init_mtx_a & ~(0x3Fu << 12)) | 30u << 12)})},
      {"blend mode", [](GxContext& c) { GXSetBlendMode(c, 1, 4, 5, 0); }, bp(0x410004BD)},
      {"depth mode", [](GxContext& c) { GXSetZMode(c, true, 1, false); }, bp(0x40000003)},
      {"destination alpha", [](GxContext& c) { GXSetDstAlpha(c, true, 0x40); }, bp(0x42000140)},
      {"pixel format", [](GxContext& c) { GXSetPixelFmt(c, 2, 0); }, bp(0x43000042)},
      {"line width", [](GxContext& c) { GXSetLineWidth(c, 12, 1); }, bp(0x2201060C)},
      {"copy clear",
       [](GxContext& c) {
         GXSetCopyClear(c, {1, 2, 3, 4}, 0x12345678);
       },
       cat({bp(0x4F000401), bp(0x50000203), bp(0x51345678)})},
      {"fog range", [](GxContext& c) { GXSetFogRangeAdj(c, false, 0, nullptr); }, bp(0xE8000156)},
      {"co-planar", [](GxContext& c) { GXSetCoPlanar(c, true); }, cat({bp(0xFE080000), bp(0x00084001)})},
      {"cull mode waits for the draw", [](GxContext& c) { GXSetCullMode(c, 1); }, {}},
      {"same pixel format sends nothing", [](GxContext& c) { GXSetPixelFmt(c, 0, 0); }, {}},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(written(r.calls), r.expected) << r.family;
  }
}

TEST(GxStreamTest, CullModeGoesOutWithTheNextDraw) {
  Bytes b = written([](GxContext& c) {
    GXSetCullMode(c, 1);
    GXBegin(c, 0x90, 0, 0);
  });
  // Hardware code 2 for front faces, in bits 14-15 of the generation mode.
  ASSERT_GE(b.size(), 5u);
  EXPECT_EQ(Bytes(b.begin(), b.begin() + 5), bp(0x00008001));
}

TEST(GxStreamTest, BeginWithCountWritesHeaderAndCount) {
  EXPECT_EQ(written([](GxContext& c) { GXBegin(c, 0x98, 2, 4); }), (Bytes{0x9A, 0x00, 0x04}));
}

TEST(GxStreamTest, AutoBeginPatchesTheLengthSlotAtTheNextCall) {
  auto c = make_context();
  flush_dirty(*c);
  c->buf.clear();
  GXBegin(*c, 0x90, 0, gx_auto);
  for (int i = 0; i < 3; ++i) GXPosition3f32(*c, 1, 2, 3);
  close_pending_packet(*c);
  Bytes head(c->buf.begin(), c->buf.begin() + 8);
  EXPECT_EQ(head, (Bytes{0x50, 0x00, 0x40, 0x90, 0x00, 0x00, 0x00, 0x24}));
  close_pending_packet(*c);
  EXPECT_EQ(c->buf[7], 0x24);
}

TEST(GxStreamTest, SecondBeginWithoutCloseStops) {
  auto c = make_context();
  GXBegin(*c, 0x90, 0, 3);
  try {
    GXBegin(*c, 0x90, 0, 3);
    FAIL() << "no stop";
  } catch (const quorl::Panic& p) {
    EXPECT_EQ(p.message(), "GXBegin: called without matching GXEnd");
  }
}

TEST(GxStreamTest, RangeStopsNameTheValue) {
  struct Case {
    std::function<void(GxContext&)> call;
    const char* text;
  };
  const float m[3][4] = {};
  std::vector<Case> cases = {
      {[&](GxContext& c) { GXSetCurrentMtx(c, 28); }, "invalid pn mtx 28"},
      {[&](GxContext& c) { GXLoadPosMtxImm(c, m, 30); }, "invalid pn mtx 30"},
      {[&](GxContext& c) { GXLoadTexMtxImm(c, m, 64, 1); }, "invalid pt mtx type 1"},
      {[](GxContext& c) { GXSetVtxAttrFmt(c, 8, 9, 0, 0, 0); }, "invalid vtxfmt 8"},
      {[](GxContext& c) { GXSetVtxAttrFmt(c, 0, 26, 0, 0, 0); }, "invalid attr 26"},
      {[](GxContext& c) { GXSetChanCtrl(c, 6, false, 0, 0, 0, 0, 0); }, "bad channel 6"},
      {[](GxContext& c) { GXSetTevColor(c, 4, {}); }, "bad tevreg 4"},
      {[](GxContext& c) { GXSetTevKColor(c, 5, {}); }, "bad kcolor 5"},
      {[](GxContext& c) { GXSetTevSwapModeTable(c, 4, 0, 0, 0, 0); }, "bad tev swap sel 4"},
      {[](GxContext& c) { GXSetTexCoordGen2(c, 8, 0, 0, 60, false, 125); }, "invalid tex coord 8"},
      {[](GxContext& c) { GXSetIndTexMtx(c, 4, nullptr, 0); }, "invalid ind tex mtx ID 4"},
      {[](GxContext& c) { GXSetFogRangeAdj(c, true, 0, nullptr); }, "fog range table"},
      {[](GxContext& c) { GXSetArray(c, 40, {}, 0, 0); }, "assertion failed: idx & !0xF == 0"},
  };
  for (const Case& k : cases) {
    auto c = make_context();
    try {
      k.call(*c);
      ADD_FAILURE() << "no stop for " << k.text;
    } catch (const quorl::Panic& p) {
      EXPECT_EQ(p.message(), k.text);
    }
  }
}

TEST(GxStreamTest, SetArrayWritesIdRemainingLengthOffsetAndStride) {
  std::vector<std::uint8_t> data(100);
  SharedBytes buf = SharedBytes::borrowed(data.data(), data.size());
  Bytes b = written([&](GxContext& c) { GXSetArray(c, 13, buf, 40, 8); });
  Bytes want{0x50, 0x00, 0x14, 0, 0, 0, 0, 0, 0, 0, 1, 0x00, 0x00, 0x00, 0x3C, 0x00, 0x00, 0x00, 0x00, 0x28};
  want = cat({want, cp(0xB4, 8)});
  EXPECT_EQ(b, want);
  Bytes past = written([&](GxContext& c) { GXSetArray(c, 9, buf, 140, 12); });
  EXPECT_EQ(Bytes(past.begin() + 11, past.begin() + 15), (Bytes{0, 0, 0, 0}));
  Bytes none = written([&](GxContext& c) { GXSetArray(c, 25, {}, 0, 9); });
  EXPECT_EQ(none[2], 0x11);
  EXPECT_EQ(Bytes(none.begin() + 3, none.begin() + 15), (Bytes{0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}));
}

TEST(GxStreamTest, InterningGivesOneIdPerRange) {
  quorl_gx::state::ResourceTable t;
  std::uint8_t raw[16] = {};
  SharedBytes a = SharedBytes::borrowed(raw, 16);
  EXPECT_EQ(t.intern(a), 1u);
  EXPECT_EQ(t.intern(SharedBytes::borrowed(raw, 16)), 1u);
  EXPECT_EQ(t.intern(SharedBytes::borrowed(raw, 8)), 2u);
  EXPECT_EQ(t.intern({}), 0u);
  EXPECT_EQ(t.lookup(2).size, 8u);
  EXPECT_FALSE(t.lookup(0));
}

TEST(GxStreamTest, TextureObjectsAndTheirLoads) {
  auto c = make_context();
  GXTexObj obj;
  GXInitTexObj(*c, obj, {}, 256, 64, 6, 1, 0, true);
  EXPECT_EQ((obj.mode1 >> 8) & 0xFF, 128u);
  EXPECT_EQ(obj.flags, 3);
  EXPECT_EQ((obj.mode0 >> 5) & 7, 6u);
  GXTexObj flat;
  GXInitTexObj(*c, flat, {}, 16, 16, 4, 0, 0, false);
  EXPECT_EQ(flat.flags, 2);
  EXPECT_EQ((flat.mode0 >> 5) & 7, 4u);
  EXPECT_EQ(flat.image0, 0xFF000000u | 4u << 20 | 15u << 10 | 15u);
  EXPECT_EQ(flat.serial + 1, c->tex_serial);

  auto count_bp = [](const Bytes& b) {
    int n = 0;
    for (std::size_t i = 0; i < b.size() && b[i] == 0x61; i += 5) ++n;
    return n;
  };
  Bytes direct = written([&](GxContext& k) { GXLoadTexObj(k, flat, 1); });
  EXPECT_EQ(count_bp(direct), 6);
  EXPECT_EQ(direct[30], 0x50);
  GXTexObj ci;
  GXInitTexObjCI(*c, ci, {}, 8, 8, 8, 0, 0, false, 3);
  Bytes indexed = written([&](GxContext& k) { GXLoadTexObj(k, ci, 5); });
  EXPECT_EQ(count_bp(indexed), 7);
  EXPECT_EQ(indexed[1], 0xA1);
  EXPECT_EQ(Bytes(indexed.begin() + 30, indexed.begin() + 35), bp(0xB9000003));
}

TEST(GxStreamTest, DisplayListOfNothingStillSendsPendingState) {
  auto c = make_context();
  c->buf.clear();
  GXCallDisplayList(*c, {});
  EXPECT_FALSE(c->buf.empty());
  EXPECT_EQ(c->dirty, 0u);
  c->skip_display_lists = true;
  std::uint8_t list[3] = {0x48, 0x48, 0x48};
  std::size_t before = c->buf.size();
  GXCallDisplayList(*c, list);
  EXPECT_EQ(c->buf.size(), before);
}

TEST(GxStreamTest, KonstQueryListsRegistersOfUsedStages) {
  auto c = make_context();
  GXSetNumTevStages(*c, 2);
  GXSetTevKColorSel(*c, 0, 13);    // register 1
  GXSetTevKAlphaSel(*c, 1, 0x1E);  // register 2
  GXSetTevKColorSel(*c, 2, 12);    // stage not used
  KonstUse u = konst_colors_used(*c);
  EXPECT_EQ(u.stages, 2u);
  EXPECT_EQ(u.registers, 0b0110);
}

TEST(GxStreamTest, IndirectStagesWithoutGeneratorsBecomeDirect) {
  Bytes b = written([](GxContext& c) {
    GXSetNumIndStages(c, 1);
    GXSetNumTevStages(c, 1);
    GXSetTevIndirect(c, 0, 0, 0, 0, 1, 0, 0, false, false, 0);
    c.buf.clear();
    GXBegin(c, 0x90, 0, 0);
  });
  // Coordinate 0 was never given a generator here, so stage 0 goes direct.
  EXPECT_EQ(Bytes(b.begin(), b.begin() + 5), bp(0x10000000));
}

}  // namespace
