#include "quorl_runtime/src/tu/tevstages.hpp"

#include <bit>
#include <cmath>

#include "quorl_core/src/fmath.hpp"

namespace {

using quorl_runtime::gx::GXColor;
using Data = std::span<const std::uint8_t>;

// Combiner record of a texture, by byte offset.
constexpr std::uint32_t kTevColorOp = 0;
constexpr std::uint32_t kTevAlphaOp = 1;
constexpr std::uint32_t kTevColorBias = 2;
constexpr std::uint32_t kTevAlphaBias = 3;
constexpr std::uint32_t kTevColorScale = 4;
constexpr std::uint32_t kTevAlphaScale = 5;
constexpr std::uint32_t kTevColorClamp = 6;
constexpr std::uint32_t kTevAlphaClamp = 7;
constexpr std::uint32_t kTevColorArgs = 8;
constexpr std::uint32_t kTevAlphaArgs = 12;
constexpr std::uint32_t kTevKonst = 16;
constexpr std::uint32_t kTevTev0 = 20;
constexpr std::uint32_t kTevTev1 = 24;
constexpr std::uint32_t kTevActive = 28;
constexpr std::uint32_t kTevActiveColor = 1u << 30;
constexpr std::uint32_t kTevActiveAlpha = 1u << 31;

// Texture flags.
constexpr std::uint32_t kLightmapBeforeLighting = 0x50;  // diffuse and ambient light maps
constexpr std::uint32_t kLightmapSpecular = 0x20;
constexpr std::uint32_t kLightmapExt = 0x80;
constexpr std::uint32_t kLightmapBits = 0x70;

std::uint8_t byte_at(Data data, std::uint64_t at) { return at < data.size() ? data[at] : 0; }

std::uint32_t be32(Data data, std::uint64_t at) {
  std::uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v = v << 8 | byte_at(data, at + i);
  return v;
}

GXColor color_at(Data data, std::uint64_t at) {
  return {byte_at(data, at), byte_at(data, at + 1), byte_at(data, at + 2), byte_at(data, at + 3)};
}

float f32_at(Data data, std::uint64_t at) { return std::bit_cast<float>(be32(data, at)); }

bool points_inside(Data data, std::uint32_t ptr) { return ptr != 0 && ptr < data.size(); }

TKV_TevInput konst3(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  return TKV_TEVIN_KONST | std::uint32_t{r} << 8 | std::uint32_t{g} << 16 | std::uint32_t{b} << 24;
}
TKV_TevInput konst_rgb(GXColor c) { return konst3(c.r, c.g, c.b); }
TKV_TevInput konst_one(std::uint8_t v) { return konst3(v, v, v); }

// A factor of 0..1 as a byte: clamped first, NaN gives 0.
std::uint8_t unit_byte(float f) {
  if (std::isnan(f)) return 0;
  f = f < 0.0f ? 0.0f : (f > 1.0f ? 1.0f : f);
  return static_cast<std::uint8_t>(quorl::fmath::to_s32(f * 255.0f));
}

TKV_TevStage blank_stage() {
  TKV_TevStage s{};
  s.coord = TKV_TEVSTAGE_NO_TEXTURE;
  s.map = TKV_TEVSTAGE_NO_TEXTURE;
  s.color_clamp = 1;
  s.alpha_clamp = 1;
  s.channel = TKV_TEVSTAGE_NO_CHANNEL;
  return s;
}

void set_in(TKV_TevInput (&in)[4], TKV_TevInput a, TKV_TevInput b, TKV_TevInput c, TKV_TevInput d) {
  in[0] = a;
  in[1] = b;
  in[2] = c;
  in[3] = d;
}

TKV_TevInput operand(TKV_TevInputKind kind, std::uint32_t payload) { return kind | (payload & 0xFFFFFF) << 8; }

// The texture's own stage, ahead of its blending stage: its active parts
// from the record, an inactive part passing the texture through.
void add_texture_stage(Data data, const TKV_TObjTevSource& tex, std::uint32_t active, std::vector<TKV_TevStage>& list) {
  std::uint64_t rec = tex.tev;
  GXColor konst = tex.has_colors != 0 ? tex.konst : color_at(data, rec + kTevKonst);
  GXColor tev0 = tex.has_colors != 0 ? tex.tev0 : color_at(data, rec + kTevTev0);
  GXColor tev1 = tex.has_colors != 0 ? tex.tev1 : color_at(data, rec + kTevTev1);
  TKV_TevStage s = blank_stage();
  s.textured = 1;
  s.coord = tex.coord;
  s.map = tex.map;
  s.out_reg = 1;
  if ((active & kTevActiveColor) != 0) {
    for (int i = 0; i < 4; ++i)
      s.color_in[i] = tev_color_operand(byte_at(data, rec + kTevColorArgs + i), konst, tev0, tev1);
    s.color_op = byte_at(data, rec + kTevColorOp);
    s.color_bias = byte_at(data, rec + kTevColorBias);
    s.color_scale = byte_at(data, rec + kTevColorScale);
    s.color_clamp = byte_at(data, rec + kTevColorClamp);
  } else {
    set_in(s.color_in, TKV_TEVIN_ZERO, TKV_TEVIN_ZERO, TKV_TEVIN_ZERO, TKV_TEVIN_TEXC);
  }
  if ((active & kTevActiveAlpha) != 0) {
    for (int i = 0; i < 4; ++i)
      s.alpha_in[i] = tev_alpha_operand(byte_at(data, rec + kTevAlphaArgs + i), konst, tev0, tev1);
    s.alpha_op = byte_at(data, rec + kTevAlphaOp);
    s.alpha_bias = byte_at(data, rec + kTevAlphaBias);
    s.alpha_scale = byte_at(data, rec + kTevAlphaScale);
    s.alpha_clamp = byte_at(data, rec + kTevAlphaClamp);
  } else {
    set_in(s.alpha_in, TKV_TEVIN_ZERO, TKV_TEVIN_ZERO, TKV_TEVIN_ZERO, TKV_TEVIN_TEXA);
  }
  list.push_back(s);
}

}  // namespace

TKV_TevInput tev_color_operand(std::uint8_t sel, GXColor konst, GXColor tev0, GXColor tev1) {
  switch (sel) {
    case 0x80: return konst_rgb(konst);
    case 0x81: return konst_one(konst.r);
    case 0x82: return konst_one(konst.g);
    case 0x83: return konst_one(konst.b);
    case 0x84: return konst_one(konst.a);
    case 0x85: return konst_rgb(tev0);
    case 0x86: return konst_one(tev0.a);
    case 0x87: return konst_rgb(tev1);
    case 0x88: return konst_one(tev1.a);
    default: break;
  }
  std::uint32_t payload = std::uint32_t{sel} - 8;
  switch (sel) {
    case 8: return operand(TKV_TEVIN_TEXC, payload);
    case 9: return operand(TKV_TEVIN_TEXA, payload);
    case 12: return operand(TKV_TEVIN_ONE, payload);
    case 13: return operand(TKV_TEVIN_HALF, payload);
    default: return operand(TKV_TEVIN_ZERO, payload);
  }
}

TKV_TevInput tev_alpha_operand(std::uint8_t sel, GXColor konst, GXColor tev0, GXColor tev1) {
  switch (sel) {
    case 0x40: return konst_one(konst.r);
    case 0x41: return konst_one(konst.g);
    case 0x42: return konst_one(konst.b);
    case 0x43: return konst_one(konst.a);
    case 0x44: return konst_one(tev0.a);
    case 0x45: return konst_one(tev1.a);
    default: break;
  }
  std::uint32_t payload = std::uint32_t{sel} - 4;
  return operand(sel == 4 ? TKV_TEVIN_TEXA : TKV_TEVIN_ZERO, payload);
}

TKV_MObjDecoded TKV_MObjDecodeDesc(Data data, std::uint32_t offset) {
  std::uint64_t desc = offset;
  TKV_MObjDecoded out{};
  out.rendermode = be32(data, desc + 4) | 0x1000;
  std::uint32_t mat = be32(data, desc + 12);
  if (points_inside(data, mat)) {
    out.colors.ambient = color_at(data, mat);
    out.colors.diffuse = color_at(data, std::uint64_t{mat} + 4);
    out.colors.specular = color_at(data, std::uint64_t{mat} + 8);
    out.colors.alpha = f32_at(data, std::uint64_t{mat} + 12);
    out.colors.shininess = f32_at(data, std::uint64_t{mat} + 16);
  } else {
    out.colors.ambient = {128, 128, 128, 255};
    out.colors.diffuse = {255, 255, 255, 255};
    out.colors.specular = {255, 255, 255, 255};
    out.colors.alpha = 1.0f;
    out.colors.shininess = 50.0f;
  }
  std::uint32_t pe = be32(data, desc + 20);
  if (points_inside(data, pe)) {
    std::uint64_t at = pe;
    out.has_pe = 1;
    out.pe = {byte_at(data, at),     byte_at(data, at + 1), byte_at(data, at + 2),  byte_at(data, at + 3),
              byte_at(data, at + 4), byte_at(data, at + 5), byte_at(data, at + 6),  byte_at(data, at + 7),
              byte_at(data, at + 8), byte_at(data, at + 9), byte_at(data, at + 10), byte_at(data, at + 11)};
  }
  return out;
}

void TKV_TObjAddTevStages(Data data, const TKV_TObjTevSource& tex, std::uint32_t lightmap_mask,
                          std::vector<TKV_TevStage>& list) {
  if (tex.map == TKV_TEVSTAGE_NO_TEXTURE) return;
  TKV_TevInput t = TKV_TEVIN_TEXC;
  TKV_TevInput a = TKV_TEVIN_TEXA;
  if (tex.tev != 0) {
    std::uint32_t active = be32(data, std::uint64_t{tex.tev} + kTevActive);
    if ((active & (kTevActiveColor | kTevActiveAlpha)) != 0) {
      add_texture_stage(data, tex, active, list);
      if ((active & kTevActiveColor) != 0) t = TKV_TEVIN_CREG;
      if ((active & kTevActiveAlpha) != 0) a = TKV_TEVIN_AREG;
    }
  }

  TKV_TevStage s = blank_stage();
  s.textured = 1;
  s.coord = tex.coord;
  s.map = tex.map;
  switch ((tex.flags >> 16) & 0xF) {
    case 1: set_in(s.color_in, TKV_TEVIN_CPREV, t, a, TKV_TEVIN_ZERO); break;
    case 2: set_in(s.color_in, TKV_TEVIN_CPREV, t, t, TKV_TEVIN_ZERO); break;
    case 3: set_in(s.color_in, TKV_TEVIN_CPREV, t, konst_one(unit_byte(tex.blending)), TKV_TEVIN_ZERO); break;
    case 4: set_in(s.color_in, TKV_TEVIN_ZERO, TKV_TEVIN_CPREV, t, TKV_TEVIN_ZERO); break;
    case 5: set_in(s.color_in, TKV_TEVIN_ZERO, TKV_TEVIN_ZERO, TKV_TEVIN_ZERO, t); break;
    case 7: set_in(s.color_in, t, TKV_TEVIN_ZERO, TKV_TEVIN_ZERO, TKV_TEVIN_CPREV); break;
    case 8:
      set_in(s.color_in, t, TKV_TEVIN_ZERO, TKV_TEVIN_ZERO, TKV_TEVIN_CPREV);
      s.color_op = 1;
      break;
    default: set_in(s.color_in, TKV_TEVIN_ZERO, TKV_TEVIN_ZERO, TKV_TEVIN_ZERO, TKV_TEVIN_CPREV); break;
  }
  std::uint32_t alpha_mode = (tex.flags & lightmap_mask & kLightmapBits) != 0 ? 0 : (tex.flags >> 20) & 0xF;
  switch (alpha_mode) {
    case 1: set_in(s.alpha_in, TKV_TEVIN_APREV, a, a, TKV_TEVIN_ZERO); break;
    case 2: set_in(s.alpha_in, TKV_TEVIN_APREV, a, konst_one(unit_byte(tex.blending)), TKV_TEVIN_ZERO); break;
    case 3: set_in(s.alpha_in, TKV_TEVIN_ZERO, TKV_TEVIN_APREV, a, TKV_TEVIN_ZERO); break;
    case 4: set_in(s.alpha_in, TKV_TEVIN_ZERO, TKV_TEVIN_ZERO, TKV_TEVIN_ZERO, a); break;
    case 6: set_in(s.alpha_in, a, TKV_TEVIN_ZERO, TKV_TEVIN_ZERO, TKV_TEVIN_APREV); break;
    case 7:
      set_in(s.alpha_in, a, TKV_TEVIN_ZERO, TKV_TEVIN_ZERO, TKV_TEVIN_APREV);
      s.alpha_op = 1;
      break;
    default: set_in(s.alpha_in, TKV_TEVIN_ZERO, TKV_TEVIN_ZERO, TKV_TEVIN_ZERO, TKV_TEVIN_APREV); break;
  }
  list.push_back(s);
}

std::vector<TKV_TevStage> TKV_MObjBuildTevStages(Data data, std::uint32_t rendermode, const TKV_MObjColors& colors,
                                                 std::span<const TKV_TObjTevSource> textures) {
  std::vector<TKV_TevStage> list;
  TKV_TevStage base = blank_stage();
  if ((rendermode & TKV_RENDER_VERTEX) != 0) {
    base.color_in[3] = TKV_TEVIN_RASC;
    base.alpha_in[3] = TKV_TEVIN_RASA;
    base.channel = 4;
  } else {
    base.color_in[3] = konst_rgb(colors.diffuse);
    base.alpha_in[3] = konst_one(unit_byte(colors.alpha));
  }
  list.push_back(base);

  for (const TKV_TObjTevSource& tex : textures) {
    if ((tex.flags & kLightmapBeforeLighting) != 0) TKV_TObjAddTevStages(data, tex, 0, list);
  }
  if ((rendermode & TKV_RENDER_DIFFUSE) != 0) {
    TKV_TevStage s = blank_stage();
    set_in(s.color_in, TKV_TEVIN_ZERO, TKV_TEVIN_CPREV, TKV_TEVIN_RASC, TKV_TEVIN_ZERO);
    set_in(s.alpha_in, TKV_TEVIN_ZERO, TKV_TEVIN_APREV, TKV_TEVIN_RASA, TKV_TEVIN_ZERO);
    s.channel = 4;
    list.push_back(s);
  }
  std::uint32_t mask = kLightmapBeforeLighting;
  if ((rendermode & TKV_RENDER_SPECULAR) != 0) {
    TKV_TevStage s = blank_stage();
    set_in(s.color_in, TKV_TEVIN_ZERO, konst_rgb(colors.specular), TKV_TEVIN_RASC, TKV_TEVIN_CPREV);
    set_in(s.alpha_in, TKV_TEVIN_ZERO, TKV_TEVIN_ZERO, TKV_TEVIN_ZERO, TKV_TEVIN_APREV);
    s.channel = 5;
    list.push_back(s);
    mask |= kLightmapSpecular;
  }
  for (const TKV_TObjTevSource& tex : textures) {
    if ((tex.flags & kLightmapExt) != 0) TKV_TObjAddTevStages(data, tex, mask, list);
  }
  return list;
}
