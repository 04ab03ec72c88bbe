#include "quorl_runtime/src/tu/tevstages.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <array>
#include <limits>
#include <string>
#include <vector>

#include "tests/fixtures/record_image.hpp"
#include "tests/fixtures/record_writer.hpp"

namespace {

using quorl::fixtures::ArchiveBuilder;
using quorl::fixtures::Bytes;
using quorl::fixtures::record_image;
using quorl::fixtures::record_layouts;
using quorl::fixtures::RecordWriter;
using quorl_runtime::gx::GXColor;
using Stages = std::vector<std::string>;

std::string words(const TKV_TevInput (&in)[4]) {
  return fmt::format("{:08x} {:08x} {:08x} {:08x}", in[0], in[1], in[2], in[3]);
}

// One stage as text: texture use, colour inputs and operation, alpha inputs
// and operation, channel and output register.
std::string describe(const TKV_TevStage& s) {
  return fmt::format("tex {} {} {} | c {} op {} {} {} {} | a {} op {} {} {} {} | ch {} out {}", s.textured, s.coord,
                     s.map, words(s.color_in), s.color_op, s.color_bias, s.color_scale, s.color_clamp,
                     words(s.alpha_in), s.alpha_op, s.alpha_bias, s.alpha_scale, s.alpha_clamp, s.channel, s.out_reg);
}

Stages describe(const std::vector<TKV_TevStage>& list) {
  Stages out;
  for (const TKV_TevStage& s : list) out.push_back(describe(s));
  return out;
}

constexpr std::uint32_t kZero = 0, kOne = 1, kHalf = 2, kCPrev = 3, kAPrev = 4, kCReg = 5, kAReg = 6, kRasC = 7,
                        kRasA = 8, kTexC = 9, kTexA = 10;

constexpr std::uint32_t konst(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  return 11u | std::uint32_t{r} << 8 | std::uint32_t{g} << 16 | std::uint32_t{b} << 24;
}

// The stage text of the rules' usual stage: clamps on, bias and scale 0.
std::string stage(bool textured, std::uint32_t coord, std::uint32_t map, std::array<std::uint32_t, 4> c,
                  std::uint32_t cop, std::array<std::uint32_t, 4> a, std::uint32_t aop, std::uint32_t channel,
                  std::uint32_t out = 0) {
  return fmt::format(
      "tex {} {} {} | c {:08x} {:08x} {:08x} {:08x} op {} 0 0 1 | a {:08x} {:08x} {:08x} {:08x} op {} 0 0 1 | ch {} "
      "out {}",
      textured ? 1 : 0, coord, map, c[0], c[1], c[2], c[3], cop, a[0], a[1], a[2], a[3], aop, channel, out);
}

std::string untextured(std::array<std::uint32_t, 4> c, std::array<std::uint32_t, 4> a, std::uint32_t channel) {
  return stage(false, 255, 255, c, 0, a, 0, channel);
}

// The blending stage of a texture on coordinate 1, map 2.
std::string blend(std::array<std::uint32_t, 4> c, std::array<std::uint32_t, 4> a, std::uint32_t cop = 0,
                  std::uint32_t aop = 0) {
  return stage(true, 1, 2, c, cop, a, aop, 255);
}

TKV_TObjTevSource texture(std::uint32_t flags) {
  TKV_TObjTevSource t{};
  t.flags = flags;
  t.blending = 1.0f;
  t.map = 2;
  t.coord = 1;
  return t;
}

std::uint32_t colour_mode(std::uint32_t m) { return m << 16; }
std::uint32_t alpha_mode(std::uint32_t m) { return m << 20; }

const TKV_MObjColors kColors{{1, 2, 3, 4}, {0x10, 0x20, 0x30, 0x40}, {0x50, 0x60, 0x70, 0x80}, 0.5f, 20.0f};

// --- Decoding the material description ---

struct MaterialData {
  Bytes data;
  std::uint32_t desc = 0;
};

// A description with a material record and pixel-engine settings (each
// optional), laid out by the record layouts.
MaterialData material_data(bool with_material, bool with_pe) {
  ArchiveBuilder b;
  RecordWriter w(b, record_layouts());
  auto desc = w.add("_TKV_MObjDesc");
  desc.set("rendermode", 0x80000004);
  if (with_material) {
    auto mat = w.add("TKV_Material");
    mat.set("ambient", 0x01020304).set("diffuse", 0x10203040).set("specular", 0x50607080);
    mat.set_f32("alpha", 0.25f).set_f32("shininess", 7.5f);
    desc.point("mat", mat.offset());
  }
  if (with_pe) {
    auto pe = w.add("TKV_PEDesc");
    const char* names[] = {"flags",      "ref0",     "ref1",   "dst_alpha",   "type",     "src_factor",
                           "dst_factor", "logic_op", "z_comp", "alpha_comp0", "alpha_op", "alpha_comp1"};
    for (std::uint32_t i = 0; i < 12; ++i) pe.set(names[i], 0xA0 + i);
    desc.point("pedesc", pe.offset());
  }
  return {record_image(b).data, desc.offset()};
}

std::string colour(GXColor c) { return fmt::format("{:02x}{:02x}{:02x}{:02x}", c.r, c.g, c.b, c.a); }

std::string colours(const TKV_MObjColors& c) {
  return fmt::format("{} {} {} {} {}", colour(c.ambient), colour(c.diffuse), colour(c.specular), c.alpha, c.shininess);
}

TEST(TKV_MObjDecodeDesc, RenderModeColoursAndPixelSettings) {
  MaterialData m = material_data(true, true);
  TKV_MObjDecoded d = TKV_MObjDecodeDesc(m.data, m.desc);
  EXPECT_EQ(d.rendermode, 0x80001004u);
  EXPECT_EQ(colours(d.colors), "01020304 10203040 50607080 0.25 7.5");
  ASSERT_EQ(d.has_pe, 1);
  const std::uint8_t* pe = &d.pe.flags;
  for (std::uint32_t i = 0; i < 12; ++i) EXPECT_EQ(pe[i], 0xA0 + i) << i;
}

TEST(TKV_MObjDecodeDesc, MissingRecordsGiveTheDefaults) {
  MaterialData m = material_data(false, false);
  TKV_MObjDecoded d = TKV_MObjDecodeDesc(m.data, m.desc);
  EXPECT_EQ(d.rendermode, 0x80001004u);
  EXPECT_EQ(colours(d.colors), "808080ff ffffffff ffffffff 1 50");
  EXPECT_EQ(d.has_pe, 0);
}

TEST(TKV_MObjDecodeDesc, PointersOutsideTheDataCountAsMissing) {
  MaterialData m = material_data(true, true);
  auto size = static_cast<std::uint32_t>(m.data.size());
  // The material pointer at the data's end, the settings pointer far beyond.
  quorl::fixtures::put_u32(m.data, m.desc + 12, size);
  quorl::fixtures::put_u32(m.data, m.desc + 20, 0xFFFFFFF0);
  TKV_MObjDecoded d = TKV_MObjDecodeDesc(m.data, m.desc);
  EXPECT_EQ(colours(d.colors), "808080ff ffffffff ffffffff 1 50");
  EXPECT_EQ(d.has_pe, 0);
}

TEST(TKV_MObjDecodeDesc, BytesBeyondTheDataReadAsZero) {
  MaterialData m = material_data(true, false);
  // The material record's last two bytes of ambient onwards are cut off.
  auto size = static_cast<std::uint32_t>(m.data.size());
  quorl::fixtures::put_u32(m.data, m.desc + 12, size - 2);
  Bytes cut = m.data;
  cut[size - 2] = 0xAB;
  cut[size - 1] = 0xCD;
  TKV_MObjDecoded d = TKV_MObjDecodeDesc(cut, m.desc);
  EXPECT_EQ(colours(d.colors), "abcd0000 00000000 00000000 0 0");
  // A description past the end: every word 0.
  TKV_MObjDecoded far = TKV_MObjDecodeDesc(cut, 0xFFFFFFFC);
  EXPECT_EQ(far.rendermode, 0x1000u);
  EXPECT_EQ(colours(far.colors), "808080ff ffffffff ffffffff 1 50");
}

// --- The material's stages ---

TEST(TKV_MObjBuildTevStages, NoTexturesNoLightingOneDiffuseStage) {
  std::vector<TKV_TevStage> list = TKV_MObjBuildTevStages({}, 0, kColors, {});
  EXPECT_EQ(describe(list), (Stages{untextured({kZero, kZero, kZero, konst(0x10, 0x20, 0x30)},
                                               {kZero, kZero, kZero, konst(127, 127, 127)}, 255)}));
}

TEST(TKV_MObjBuildTevStages, MissingMaterialRecordGivesWhiteAndFullAlpha) {
  MaterialData m = material_data(false, false);
  TKV_MObjDecoded d = TKV_MObjDecodeDesc(m.data, m.desc);
  std::vector<TKV_TevStage> list = TKV_MObjBuildTevStages(m.data, 0, d.colors, {});
  EXPECT_EQ(describe(list), (Stages{untextured({kZero, kZero, kZero, konst(255, 255, 255)},
                                               {kZero, kZero, kZero, konst(255, 255, 255)}, 255)}));
}

TEST(TKV_MObjBuildTevStages, MaterialAlphaAsAByte) {
  struct Case {
    float alpha;
    std::uint8_t byte;
  };
  const Case cases[] = {{0.5f, 127}, {0.999f, 254},
                        {1.0f, 255}, {-0.5f, 0},
                        {3.0f, 255}, {std::numeric_limits<float>::quiet_NaN(), 0},
                        {1e-9f, 0},  {std::numeric_limits<float>::infinity(), 255}};
  for (const Case& k : cases) {
    TKV_MObjColors c = kColors;
    c.alpha = k.alpha;
    std::vector<TKV_TevStage> list = TKV_MObjBuildTevStages({}, 0, c, {});
    EXPECT_EQ(list.at(0).alpha_in[3], konst(k.byte, k.byte, k.byte)) << k.alpha;
  }
}

TEST(TKV_MObjBuildTevStages, VertexColourLightingAndSpecular) {
  std::vector<TKV_TevStage> list = TKV_MObjBuildTevStages({}, 0x2 | 0x4 | 0x8, kColors, {});
  EXPECT_EQ(describe(list),
            (Stages{
                untextured({kZero, kZero, kZero, kRasC}, {kZero, kZero, kZero, kRasA}, 4),
                untextured({kZero, kCPrev, kRasC, kZero}, {kZero, kAPrev, kRasA, kZero}, 4),
                untextured({kZero, konst(0x50, 0x60, 0x70), kRasC, kCPrev}, {kZero, kZero, kZero, kAPrev}, 5),
            }));
}

TEST(TKV_MObjBuildTevStages, LightMapsBeforeLightingAndExtraMapsAfter) {
  const std::uint32_t replace = colour_mode(5) | alpha_mode(4);
  TKV_TObjTevSource diffuse_map = texture(0x10 | replace);
  TKV_TObjTevSource ext_map = texture(0x80 | replace);
  ext_map.coord = 3;
  TKV_TObjTevSource plain = texture(replace);
  TKV_TObjTevSource no_map = texture(0x40 | replace);
  no_map.map = 255;
  const TKV_TObjTevSource textures[] = {ext_map, plain, diffuse_map, no_map};
  std::vector<TKV_TevStage> list = TKV_MObjBuildTevStages({}, 0x4, kColors, textures);
  EXPECT_EQ(
      describe(list),
      (Stages{
          untextured({kZero, kZero, kZero, konst(0x10, 0x20, 0x30)}, {kZero, kZero, kZero, konst(127, 127, 127)}, 255),
          blend({kZero, kZero, kZero, kTexC}, {kZero, kZero, kZero, kTexA}),
          untextured({kZero, kCPrev, kRasC, kZero}, {kZero, kAPrev, kRasA, kZero}, 4),
          stage(true, 3, 2, {kZero, kZero, kZero, kTexC}, 0, {kZero, kZero, kZero, kTexA}, 0, 255),
      }));
}

TEST(TKV_MObjBuildTevStages, SpecularWidensTheAlphaPassOfExtraMaps) {
  // An extra map that is also a specular light map keeps the previous alpha
  // only when the material has a specular stage.
  TKV_TObjTevSource t = texture(0x80 | 0x20 | colour_mode(5) | alpha_mode(4));
  const TKV_TObjTevSource textures[] = {t};
  std::vector<TKV_TevStage> plain = TKV_MObjBuildTevStages({}, 0, kColors, textures);
  std::vector<TKV_TevStage> specular = TKV_MObjBuildTevStages({}, 0x8, kColors, textures);
  ASSERT_EQ(plain.size(), 2u);
  ASSERT_EQ(specular.size(), 3u);
  EXPECT_EQ(words(plain[1].alpha_in), words({kZero, kZero, kZero, kTexA}));
  EXPECT_EQ(words(specular[2].alpha_in), words({kZero, kZero, kZero, kAPrev}));
}

// --- One texture ---

TEST(TKV_TObjAddTevStages, ColourMapModes) {
  struct Case {
    std::uint32_t mode;
    std::array<std::uint32_t, 4> in;
    std::uint32_t op;
  };
  const std::uint32_t blending = konst(63, 63, 63);  // 0.25 x 255, truncated
  const Case cases[] = {
      {0, {kZero, kZero, kZero, kCPrev}, 0},  {1, {kCPrev, kTexC, kTexA, kZero}, 0},
      {2, {kCPrev, kTexC, kTexC, kZero}, 0},  {3, {kCPrev, kTexC, blending, kZero}, 0},
      {4, {kZero, kCPrev, kTexC, kZero}, 0},  {5, {kZero, kZero, kZero, kTexC}, 0},
      {6, {kZero, kZero, kZero, kCPrev}, 0},  {7, {kTexC, kZero, kZero, kCPrev}, 0},
      {8, {kTexC, kZero, kZero, kCPrev}, 1},  {9, {kZero, kZero, kZero, kCPrev}, 0},
      {15, {kZero, kZero, kZero, kCPrev}, 0},
  };
  for (const Case& k : cases) {
    TKV_TObjTevSource t = texture(colour_mode(k.mode));
    t.blending = 0.25f;
    std::vector<TKV_TevStage> list;
    TKV_TObjAddTevStages({}, t, 0, list);
    EXPECT_EQ(describe(list), (Stages{blend(k.in, {kZero, kZero, kZero, kAPrev}, k.op)})) << k.mode;
  }
}

TEST(TKV_TObjAddTevStages, AlphaMapModes) {
  struct Case {
    std::uint32_t mode;
    std::array<std::uint32_t, 4> in;
    std::uint32_t op;
  };
  const std::uint32_t blending = konst(255, 255, 255);  // 2.0 clamped to 1
  const Case cases[] = {
      {0, {kZero, kZero, kZero, kAPrev}, 0},    {1, {kAPrev, kTexA, kTexA, kZero}, 0},
      {2, {kAPrev, kTexA, blending, kZero}, 0}, {3, {kZero, kAPrev, kTexA, kZero}, 0},
      {4, {kZero, kZero, kZero, kTexA}, 0},     {5, {kZero, kZero, kZero, kAPrev}, 0},
      {6, {kTexA, kZero, kZero, kAPrev}, 0},    {7, {kTexA, kZero, kZero, kAPrev}, 1},
      {8, {kZero, kZero, kZero, kAPrev}, 0},
  };
  for (const Case& k : cases) {
    TKV_TObjTevSource t = texture(alpha_mode(k.mode));
    t.blending = 2.0f;
    std::vector<TKV_TevStage> list;
    TKV_TObjAddTevStages({}, t, 0, list);
    EXPECT_EQ(describe(list), (Stages{blend({kZero, kZero, kZero, kCPrev}, k.in, 0, k.op)})) << k.mode;
  }
}

TEST(TKV_TObjAddTevStages, LightMapBitsOfTheMaskKeepThePreviousAlpha) {
  struct Case {
    std::uint32_t lightmap;
    std::uint32_t mask;
    bool kept;
  };
  const Case cases[] = {
      {0x10, 0x50, true},  {0x40, 0x50, true},  {0x20, 0x50, false}, {0x20, 0x70, true},
      {0x10, 0x00, false}, {0x80, 0x70, false}, {0x80, 0xF0, false},
  };
  for (const Case& k : cases) {
    TKV_TObjTevSource t = texture(k.lightmap | alpha_mode(4));
    std::vector<TKV_TevStage> list;
    TKV_TObjAddTevStages({}, t, k.mask, list);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].alpha_in[3], k.kept ? kAPrev : kTexA) << k.lightmap << " " << k.mask;
  }
}

TEST(TKV_TObjAddTevStages, NoTextureMapAddsNothing) {
  TKV_TObjTevSource t = texture(colour_mode(5));
  t.map = 255;
  std::vector<TKV_TevStage> list;
  TKV_TObjAddTevStages({}, t, 0, list);
  EXPECT_TRUE(list.empty());
}

// A texture combiner record in console memory.
struct TevRecord {
  Bytes data;
  std::uint32_t at = 0;
};

TevRecord tev_record(std::uint32_t active) {
  ArchiveBuilder b;
  RecordWriter w(b, record_layouts());
  b.add_zeros(8);  // offset 0 means no record
  auto r = w.add("_TKV_TObjTev");
  r.set("color_op", 1).set("color_bias", 2).set("color_scale", 3).set("color_clamp", 0);
  r.set("alpha_op", 0).set("alpha_bias", 1).set("alpha_scale", 2).set("alpha_clamp", 1);
  r.set("color_a", 0x80).set("color_b", 8).set("color_c", 0x86).set("color_d", 15);
  r.set("alpha_a", 0x43).set("alpha_b", 4).set("alpha_c", 0x44).set("alpha_d", 7);
  r.set("konst", 0x11223344).set("tev0", 0x55667788).set("tev1", 0x99AABBCC).set("active", active);
  return {record_image(b).data, r.offset()};
}

TEST(TKV_TObjAddTevStages, ActiveColourPartGetsItsOwnStageFirst) {
  TevRecord rec = tev_record(1u << 30);
  TKV_TObjTevSource t = texture(colour_mode(4) | alpha_mode(3));
  t.tev = rec.at;
  std::vector<TKV_TevStage> list;
  TKV_TObjAddTevStages(rec.data, t, 0, list);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(describe(list[0]),
            "tex 1 1 2 | c 3322110b 00000009 8888880b 00000700 op 1 2 3 0 | a 00000000 00000000 00000000 0000000a op "
            "0 0 0 1 | ch 255 out 1");
  EXPECT_EQ(describe(list[1]), blend({kZero, kCPrev, kCReg, kZero}, {kZero, kAPrev, kTexA, kZero}));
}

TEST(TKV_TObjAddTevStages, ActiveAlphaPartReadsTheOwnAlpha) {
  TevRecord rec = tev_record(1u << 31);
  TKV_TObjTevSource t = texture(colour_mode(1) | alpha_mode(3));
  t.tev = rec.at;
  std::vector<TKV_TevStage> list;
  TKV_TObjAddTevStages(rec.data, t, 0, list);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(describe(list[0]),
            "tex 1 1 2 | c 00000000 00000000 00000000 00000009 op 0 0 0 1 | a 4444440b 0000000a 8888880b 00000300 op "
            "0 1 2 1 | ch 255 out 1");
  EXPECT_EQ(describe(list[1]), blend({kCPrev, kTexC, kAReg, kZero}, {kZero, kAPrev, kAReg, kZero}));
}

TEST(TKV_TObjAddTevStages, ColoursHeldInTheTextureReplaceTheRecords) {
  TevRecord rec = tev_record((1u << 30) | (1u << 31));
  TKV_TObjTevSource t = texture(colour_mode(5));
  t.tev = rec.at;
  t.has_colors = 1;
  t.konst = {1, 2, 3, 4};
  t.tev0 = {5, 6, 7, 8};
  t.tev1 = {9, 10, 11, 12};
  std::vector<TKV_TevStage> list;
  TKV_TObjAddTevStages(rec.data, t, 0, list);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(words(list[0].color_in), words({konst(1, 2, 3), kTexC, konst(8, 8, 8), 0x700}));
  EXPECT_EQ(words(list[0].alpha_in), words({konst(4, 4, 4), kTexA, konst(8, 8, 8), 0x300}));
  EXPECT_EQ(words(list[1].color_in), words({kZero, kZero, kZero, kCReg}));
}

TEST(TKV_TObjAddTevStages, InactiveOrMissingRecordAddsOneStage) {
  TevRecord rec = tev_record(0x3FFFFFFF);
  for (std::uint32_t at : {rec.at, 0u, 0xFFFFFF00u}) {
    TKV_TObjTevSource t = texture(colour_mode(5));
    t.tev = at;
    std::vector<TKV_TevStage> list;
    TKV_TObjAddTevStages(rec.data, t, 0, list);
    EXPECT_EQ(describe(list), (Stages{blend({kZero, kZero, kZero, kTexC}, {kZero, kZero, kZero, kAPrev})})) << at;
  }
}

// --- Selector conversions ---

TEST(TevOperands, ColourSelectors) {
  const GXColor k{0x10, 0x20, 0x30, 0x40}, t0{0x51, 0x52, 0x53, 0x54}, t1{0x61, 0x62, 0x63, 0x64};
  struct Case {
    std::uint8_t sel;
    std::uint32_t word;
  };
  const Case cases[] = {
      {0x80, 0x3020100B}, {0x81, 0x1010100B}, {0x82, 0x2020200B}, {0x83, 0x3030300B}, {0x84, 0x4040400B},
      {0x85, 0x5352510B}, {0x86, 0x5454540B}, {0x87, 0x6362610B}, {0x88, 0x6464640B}, {8, 0x00000009},
      {9, 0x0000010A},    {12, 0x00000401},   {13, 0x00000502},   {15, 0x00000700},   {0, 0xFFFFF800},
      {0x89, 0x00008100}, {10, 0x00000200},
  };
  for (const Case& c : cases) EXPECT_EQ(tev_color_operand(c.sel, k, t0, t1), c.word) << int(c.sel);
}

TEST(TevOperands, AlphaSelectors) {
  const GXColor k{0x10, 0x20, 0x30, 0x40}, t0{0x51, 0x52, 0x53, 0x54}, t1{0x61, 0x62, 0x63, 0x64};
  struct Case {
    std::uint8_t sel;
    std::uint32_t word;
  };
  const Case cases[] = {
      {0x40, 0x1010100B}, {0x41, 0x2020200B}, {0x42, 0x3030300B}, {0x43, 0x4040400B}, {0x44, 0x5454540B},
      {0x45, 0x6464640B}, {4, 0x0000000A},    {7, 0x00000300},    {0, 0xFFFFFC00},    {0x46, 0x00004200},
  };
  for (const Case& c : cases) EXPECT_EQ(tev_alpha_operand(c.sel, k, t0, t1), c.word) << int(c.sel);
}

}  // namespace
