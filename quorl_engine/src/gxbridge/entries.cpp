#include "quorl_engine/src/gxbridge/entries.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <unordered_map>

#include "quorl_core/src/alloc/routing.hpp"
#include "quorl_core/src/env.hpp"
#include "quorl_engine/src/gxbridge/bridge.hpp"

namespace quorl_engine::gxbridge::entries {

namespace api = quorl_gx::api;

namespace {

// What every state-changing entry does around its call.
template <class F>
void with_context(F&& f) {
  InEngine mark;
  quorl::alloc::routing::SuspendScope outside_arena;
  f(gx_context());
}

// Vertex data goes into the open packet.
template <class F>
void with_open(F&& f) {
  InEngine mark;
  quorl::alloc::routing::SuspendScope outside_arena;
  f(open_context());
}

api::GXColor host(GXColor c) { return {c.r, c.g, c.b, c.a}; }

// The light objects are game memory the API cannot keep: each has a native
// record keyed by its address.
struct LightRecord {
  std::uint32_t color = 0;
  float a0 = 1, a1 = 0, a2 = 0, k0 = 1, k1 = 0, k2 = 0;
  float pos[3] = {0, 0, 0};
  float dir[3] = {0, 0, 0};
};
std::unordered_map<const void*, LightRecord>& lights() {
  static std::unordered_map<const void*, LightRecord> m;
  return m;
}
LightRecord& light_of(const void* obj) {
  quorl::alloc::routing::SuspendScope outside_arena;
  return lights()[obj];
}

}  // namespace

void GXSetTevOrder(u32 stage, u32 coord, u32 map, u32 color) {
  with_context([&](api::GxContext& c) { api::GXSetTevOrder(c, stage, coord, map, color); });
}
void GXSetTevColorOp(u32 stage, u32 op, u32 bias, u32 scale, u8 clamp, u32 out_reg) {
  with_context([&](api::GxContext& c) { api::GXSetTevColorOp(c, stage, op, bias, scale, clamp != 0, out_reg); });
}
void GXSetTevColorIn(u32 stage, u32 a, u32 b, u32 cc, u32 d) {
  with_context([&](api::GxContext& c) { api::GXSetTevColorIn(c, stage, a, b, cc, d); });
}
void GXSetTevAlphaOp(u32 stage, u32 op, u32 bias, u32 scale, u8 clamp, u32 out_reg) {
  with_context([&](api::GxContext& c) { api::GXSetTevAlphaOp(c, stage, op, bias, scale, clamp != 0, out_reg); });
}
void GXSetTevAlphaIn(u32 stage, u32 a, u32 b, u32 cc, u32 d) {
  with_context([&](api::GxContext& c) { api::GXSetTevAlphaIn(c, stage, a, b, cc, d); });
}
void GXSetTevSwapMode(u32 stage, u32 ras, u32 tex) {
  with_context([&](api::GxContext& c) { api::GXSetTevSwapMode(c, stage, ras, tex); });
}
void GXSetTevKColorSel(u32 stage, u32 sel) {
  with_context([&](api::GxContext& c) { api::GXSetTevKColorSel(c, stage, sel); });
}
void GXSetTevKAlphaSel(u32 stage, u32 sel) {
  with_context([&](api::GxContext& c) { api::GXSetTevKAlphaSel(c, stage, sel); });
}
void GXSetTevOp(u32 stage, u32 mode) {
  with_context([&](api::GxContext& c) { api::GXSetTevOp(c, stage, mode); });
}
void GXSetNumTevStages(u8 count) {
  with_context([&](api::GxContext& c) { api::GXSetNumTevStages(c, count); });
}
void GXSetTevColorS10(u32 reg, GXColorS10 color) {
  with_context([&](api::GxContext& c) { api::GXSetTevColorS10(c, reg, {color.r, color.g, color.b, color.a}); });
}
void GXSetChanAmbColor(u32 chan, GXColor color) {
  with_context([&](api::GxContext& c) { api::GXSetChanAmbColor(c, chan, host(color)); });
}
void GXSetChanMatColor(u32 chan, GXColor color) {
  with_context([&](api::GxContext& c) { api::GXSetChanMatColor(c, chan, host(color)); });
}
void GXSetChanCtrl(u32 chan, u8 enable, u32 amb_src, u32 mat_src, u32 light_mask, u32 diff_fn, u32 attn_fn) {
  with_context([&](api::GxContext& c) {
    api::GXSetChanCtrl(c, chan, enable != 0, amb_src, mat_src, light_mask, diff_fn, attn_fn);
  });
}
void GXSetNumChans(u8 count) {
  with_context([&](api::GxContext& c) { api::GXSetNumChans(c, count); });
}
void GXSetNumTexGens(u8 count) {
  with_context([&](api::GxContext& c) { api::GXSetNumTexGens(c, count); });
}
void GXLoadPosMtxImm(const float (*m)[4], u32 id) {
  with_context([&](api::GxContext& c) { api::GXLoadPosMtxImm(c, m, id); });
}
void GXLoadNrmMtxImm(const float (*m)[4], u32 id) {
  with_context([&](api::GxContext& c) { api::GXLoadNrmMtxImm(c, m, id); });
}
void GXLoadTexMtxImm(const float (*m)[4], u32 id, u32 type) {
  with_context([&](api::GxContext& c) { api::GXLoadTexMtxImm(c, m, id, type); });
}
void GXCopyDisp(void*, u8 clear) {
  InEngine mark;
  copy_disp(clear != 0);
}
void GXPixModeSync() {
  with_context([&](api::GxContext& c) { api::GXPixModeSync(c); });
}
void GXSetCopyClamp(u32) {
  with_context([](api::GxContext&) {});
}
void GXSetCopyClear(GXColor color, u32 z) {
  with_context([&](api::GxContext& c) { api::GXSetCopyClear(c, host(color), z); });
}
void GXSetDispCopyDst(u16, u16) {
  with_context([](api::GxContext&) {});
}
void GXSetDispCopySrc(u16, u16, u16, u16) {
  with_context([](api::GxContext&) {});
}
void GXSetDispCopyGamma(u32) {
  with_context([](api::GxContext&) {});
}
u32 GXSetDispCopyYScale(float) {
  with_context([](api::GxContext&) {});
  return 0;
}
void GXSetPixelFmt(u32 pixel_format, u32 depth_format) {
  with_context([&](api::GxContext& c) { api::GXSetPixelFmt(c, pixel_format, depth_format); });
}
void GXSetFieldMode(u8 field_rendering, u8 half_height) {
  with_context([&](api::GxContext& c) { api::GXSetFieldMode(c, field_rendering != 0, half_height != 0); });
}

void GXInitLightColor(GXLightObj* light, GXColor color) {
  light_of(light).color =
      std::uint32_t(color.r) << 24 | std::uint32_t(color.g) << 16 | std::uint32_t(color.b) << 8 | color.a;
}
void GXInitLightPos(GXLightObj* light, float x, float y, float z) {
  LightRecord& l = light_of(light);
  l.pos[0] = x;
  l.pos[1] = y;
  l.pos[2] = z;
}
void GXInitLightDir(GXLightObj* light, float nx, float ny, float nz) {
  LightRecord& l = light_of(light);
  l.dir[0] = -nx;
  l.dir[1] = -ny;
  l.dir[2] = -nz;
}
void GXInitLightAttn(GXLightObj* light, float a0, float a1, float a2, float k0, float k1, float k2) {
  LightRecord& l = light_of(light);
  l.a0 = a0;
  l.a1 = a1;
  l.a2 = a2;
  l.k0 = k0;
  l.k1 = k1;
  l.k2 = k2;
}
void GXInitLightSpot(GXLightObj* light, float cutoff, u32 spot_func) {
  LightRecord& l = light_of(light);
  float a0 = 1, a1 = 0, a2 = 0;
  if (cutoff > 0 && cutoff <= 90 && spot_func >= 1 && spot_func <= 6) {
    float r = std::cos(cutoff * 3.1415927f / 180.0f);
    float q = (1.0f - r) * (1.0f - r);
    switch (spot_func) {
      case 1:
        a0 = -1000.0f * r;
        a1 = 1000.0f;
        break;
      case 2:
        a0 = -r / (1.0f - r);
        a1 = 1.0f / (1.0f - r);
        break;
      case 3:
        a0 = 0;
        a1 = -r / (1.0f - r);
        a2 = 1.0f / (1.0f - r);
        break;
      case 4:
        a0 = r * (r - 2.0f);
        a1 = 2.0f / q;
        a2 = -1.0f / q;
        break;
      case 5:
        a0 = 4.0f * r / q;
        a1 = 4.0f * (1.0f + r) / q;
        a2 = -4.0f / q;
        break;
      default:
        a0 = 1.0f - 2.0f * r * r / q;
        a1 = 4.0f * r / q;
        a2 = -2.0f / q;
        break;
    }
  }
  l.a0 = a0;
  l.a1 = a1;
  l.a2 = a2;
}
void GXInitLightDistAttn(GXLightObj* light, float d, float b, u32 func) {
  LightRecord& l = light_of(light);
  if (b < 0 || b >= 1 || d < 0) func = 0;
  float c = 1.0f - b;
  float k1 = 0, k2 = 0;
  if (func == 1) {
    k1 = c / (b * d);
  } else if (func == 2) {
    k1 = 0.5f * c / (b * d);
    k2 = 0.5f * c / (b * d * d);
  } else if (func == 3) {
    k2 = c / (b * d * d);
  }
  l.k0 = 1;
  l.k1 = k1;
  l.k2 = k2;
}
void GXLoadLightObjImm(const GXLightObj* light, GXLightID id) {
  LightRecord l = light_of(light);
  api::GXLightObj obj;
  obj.color = {std::uint8_t(l.color >> 24), std::uint8_t(l.color >> 16), std::uint8_t(l.color >> 8),
               std::uint8_t(l.color)};
  obj.a0 = l.a0, obj.a1 = l.a1, obj.a2 = l.a2, obj.k0 = l.k0, obj.k1 = l.k1, obj.k2 = l.k2;
  obj.px = l.pos[0], obj.py = l.pos[1], obj.pz = l.pos[2];
  obj.dx = l.dir[0], obj.dy = l.dir[1], obj.dz = l.dir[2];
  with_context([&](api::GxContext& c) { api::GXLoadLightObjImm(c, obj, id); });
}

void GXSetViewport(float left, float top, float width, float height, float near_z, float far_z) {
  with_context([&](api::GxContext& c) { api::GXSetViewport(c, left, top, width, height, near_z, far_z); });
}
void GXSetViewportJitter(float left, float top, float width, float height, float near_z, float far_z, u32 field) {
  with_context([&](api::GxContext& c) { api::GXSetViewportJitter(c, left, top, width, height, near_z, far_z, field); });
}
void GXSetScissor(u32 left, u32 top, u32 width, u32 height) {
  with_context([&](api::GxContext& c) { api::GXSetScissor(c, left, top, width, height); });
}
void GXSetProjection(const float (*m)[4], u32 type) {
  with_context([&](api::GxContext& c) { api::GXSetProjection(c, m, type); });
}
void GXBegin(u8 primitive, u8 format, u16 count) {
  with_context([&](api::GxContext& c) { api::GXBegin(c, primitive, format, count); });
  set_packet_open();
}
void GXPosition2f32(float x, float y) {
  with_open([&](api::GxContext& c) { api::GXPosition2f32(c, x, y); });
}
void GXPosition3f32(float x, float y, float z) {
  with_open([&](api::GxContext& c) { api::GXPosition3f32(c, x, y, z); });
}
void GXColor4u8(u8 r, u8 g, u8 b, u8 a) {
  with_open([&](api::GxContext& c) { api::GXColor4u8(c, r, g, b, a); });
}
void GXSetLineWidth(u8 width, u32 tex_offsets) {
  with_context([&](api::GxContext& c) { api::GXSetLineWidth(c, width, tex_offsets); });
}

void GXSetVtxDesc(u32 attr, u32 type) {
  with_context([&](api::GxContext& c) { api::GXSetVtxDesc(c, attr, type); });
}
void GXClearVtxDesc() {
  with_context([](api::GxContext& c) { api::GXClearVtxDesc(c); });
}
void GXSetVtxAttrFmt(u32 fmt, u32 attr, u32 cnt, u32 type, u8 frac) {
  with_context([&](api::GxContext& c) { api::GXSetVtxAttrFmt(c, fmt, attr, cnt, type, frac); });
}
void GXSetCullMode(u32 mode) {
  with_context([&](api::GxContext& c) { api::GXSetCullMode(c, mode); });
}
void GXSetZMode(u8 test, u32 func, u8 update) {
  with_context([&](api::GxContext& c) { api::GXSetZMode(c, test != 0, func, update != 0); });
}
void GXSetBlendMode(u32 type, u32 src, u32 dst, u32 op) {
  with_context([&](api::GxContext& c) { api::GXSetBlendMode(c, type, src, dst, op); });
}
void GXSetCurrentMtx(u32 id) {
  with_context([&](api::GxContext& c) { api::GXSetCurrentMtx(c, id); });
}
void GXSetArray(u32 attr, const void* data, u8 stride) {
  InEngine mark;
  bind_array(attr, reinterpret_cast<std::uintptr_t>(data), stride);
}
void GXCallDisplayList(const void* list, u32 size) {
  if (list == nullptr || size == 0) {
    with_context([](api::GxContext&) {});
    return;
  }
  SharedBytes view = memory_view(reinterpret_cast<std::uintptr_t>(list), size, false);
  with_context([&](api::GxContext& c) { api::GXCallDisplayList(c, view.span()); });
}

void GXInvalidateVtxCache() {
  with_context([](api::GxContext& c) { api::GXInvalidateVtxCache(c); });
}
void GXSetTevColor(u32 reg, GXColor color) {
  with_context([&](api::GxContext& c) { api::GXSetTevColor(c, reg, host(color)); });
}
void GXSetTevKColor(u32 reg, GXColor color) {
  with_context([&](api::GxContext& c) { api::GXSetTevKColor(c, reg, host(color)); });
}
void GXSetTevSwapModeTable(u32 table, u32 r, u32 g, u32 b, u32 a) {
  with_context([&](api::GxContext& c) { api::GXSetTevSwapModeTable(c, table, r, g, b, a); });
}
void GXSetAlphaCompare(u32 comp0, u8 ref0, u32 op, u32 comp1, u8 ref1) {
  with_context([&](api::GxContext& c) { api::GXSetAlphaCompare(c, comp0, ref0, op, comp1, ref1); });
}
void GXSetZTexture(u32 op, u32 fmt, u32 bias) {
  if (quorl::env::present("QUORL_GX_ZTEX_LOG"))
    fmt::print(stderr, "gx: GXSetZTexture op {} fmt {} bias {}\n", op, fmt, bias);
  with_context([&](api::GxContext& c) { api::GXSetZTexture(c, op, fmt, bias); });
}
void GXSetTevClampMode() {
  with_context([](api::GxContext&) {});
}
void GXSetNumIndStages(u8 count) {
  with_context([&](api::GxContext& c) { api::GXSetNumIndStages(c, count); });
}
void GXSetIndTexOrder(u32 stage, u32 coord, u32 map) {
  with_context([&](api::GxContext& c) { api::GXSetIndTexOrder(c, stage, coord, map); });
}
void GXSetIndTexCoordScale(u32 stage, u32 s, u32 t) {
  with_context([&](api::GxContext& c) { api::GXSetIndTexCoordScale(c, stage, s, t); });
}
void GXSetIndTexMtx(u32 id, const float (*m)[3], std::int8_t scale_exp) {
  with_context([&](api::GxContext& c) { api::GXSetIndTexMtx(c, id, m, scale_exp); });
}
void GXSetTevIndirect(u32 stage, u32 ind_stage, u32 format, u32 bias, u32 matrix, u32 wrap_s, u32 wrap_t, u8 add_prev,
                      u8 utc_lod, u32 alpha) {
  with_context([&](api::GxContext& c) {
    api::GXSetTevIndirect(c, stage, ind_stage, format, bias, matrix, wrap_s, wrap_t, add_prev != 0, utc_lod != 0,
                          alpha);
  });
}
void GXSetTevDirect(u32 stage) {
  with_context([&](api::GxContext& c) { api::GXSetTevDirect(c, stage); });
}
void GXSetTexCoordGen2(u32 coord, u32 func, u32 src, u32 mtx, u8 normalize, u32 post_mtx) {
  with_context([&](api::GxContext& c) { api::GXSetTexCoordGen2(c, coord, func, src, mtx, normalize != 0, post_mtx); });
}
void GXEnableTexOffsets(u32 coord, u8 line, u8 point) {
  with_context([&](api::GxContext& c) { api::GXEnableTexOffsets(c, coord, line != 0, point != 0); });
}
void GXSetColorUpdate(u8 on) {
  with_context([&](api::GxContext& c) { api::GXSetColorUpdate(c, on != 0); });
}
void GXSetAlphaUpdate(u8 on) {
  with_context([&](api::GxContext& c) { api::GXSetAlphaUpdate(c, on != 0); });
}
void GXSetDither(u8 on) {
  with_context([&](api::GxContext& c) { api::GXSetDither(c, on != 0); });
}
void GXSetDstAlpha(u8 on, u8 alpha) {
  with_context([&](api::GxContext& c) { api::GXSetDstAlpha(c, on != 0, alpha); });
}
void GXSetZCompLoc(u8 before_tex) {
  with_context([&](api::GxContext& c) { api::GXSetZCompLoc(c, before_tex != 0); });
}
void GXSetCoPlanar(u8 on) {
  with_context([&](api::GxContext& c) { api::GXSetCoPlanar(c, on != 0); });
}
void GXSetPointSize(u8 size, u32 tex_offsets) {
  with_context([&](api::GxContext& c) { api::GXSetPointSize(c, size, tex_offsets); });
}
void GXSetFog(u32 type, float start_z, float end_z, float near_z, float far_z, GXColor color) {
  with_context([&](api::GxContext& c) { api::GXSetFog(c, type, start_z, end_z, near_z, far_z, host(color)); });
}
void GXSetFogRangeAdj(u8 on, u16 center, const u16* table) {
  with_context([&](api::GxContext& c) { api::GXSetFogRangeAdj(c, on != 0, center, table); });
}
void GXSetTexCopySrc(u16 left, u16 top, u16 width, u16 height) {
  with_context([&](api::GxContext& c) { api::GXSetTexCopySrc(c, left, top, width, height); });
}
void GXSetTexCopyDst(u16 width, u16 height, u32 format, u8 mipmap) {
  with_context([&](api::GxContext& c) { api::GXSetTexCopyDst(c, width, height, format, mipmap != 0); });
}
void GXCopyTex(void* dest, u8 clear) {
  // The destination is only a key for the copy's texture.
  with_context([&](api::GxContext& c) { api::GXCopyTex(c, reinterpret_cast<std::uintptr_t>(dest), clear != 0); });
}
void GXInvalidateTexAll() {
  with_context([](api::GxContext&) {});
}
void GXGetViewportv(float* out) {
  with_context([&](api::GxContext& c) { std::copy(c.viewport.begin(), c.viewport.end(), out); });
}
void GXGetProjectionv(float* out) {
  with_context([&](api::GxContext& c) { api::GXGetProjectionv(c, out); });
}
void GXNormal3f32(float x, float y, float z) {
  with_open([&](api::GxContext& c) { api::GXNormal3f32(c, x, y, z); });
}
void GXTexCoord2f32(float s, float t) {
  with_open([&](api::GxContext& c) { api::GXTexCoord2f32(c, s, t); });
}
void GXColor3u8(u8 r, u8 g, u8 b) {
  with_open([&](api::GxContext& c) { api::GXColor3u8(c, r, g, b); });
}
void GXTexCoord2u8(u8 s, u8 t) {
  with_open([&](api::GxContext& c) { api::GXTexCoord2u8(c, s, t); });
}
void GXColor1x8(u8 v) {
  with_open([&](api::GxContext& c) { api::GXColor1x8(c, v); });
}
void GXTexCoord1u8(u8 v) {
  with_open([&](api::GxContext& c) { api::GXTexCoord1u8(c, v); });
}
void GXTexCoord1x8(u8 v) {
  with_open([&](api::GxContext& c) { api::GXTexCoord1x8(c, v); });
}
void GXColor1u16(u16 v) {
  with_open([&](api::GxContext& c) { api::GXColor1u16(c, v); });
}
void GXColor1x16(u16 v) {
  with_open([&](api::GxContext& c) { api::GXColor1x16(c, v); });
}
void GXTexCoord1x16(u16 v) {
  with_open([&](api::GxContext& c) { api::GXTexCoord1x16(c, v); });
}
void GXAuroraLoadPalette(u16 count, u32 slot, const u32* words) {
  if (count < 1 || count > 64 || words == nullptr) return;
  with_context([&](api::GxContext& c) { api::GXAuroraLoadPalette(c, count, slot, words); });
}
void GXAuroraEndPalette() {
  with_context([](api::GxContext& c) { api::GXAuroraEndPalette(c); });
}

namespace {

struct TextureRecord {
  api::GXTexObj native;
  const void* image = nullptr;
  TextureRecord() {
    native.image0 = 0xFFFFFFFF;
    native.format = 0xFFFFFFFF;
  }
};
std::unordered_map<const void*, TextureRecord>& textures() {
  static std::unordered_map<const void*, TextureRecord> m;
  return m;
}
TextureRecord& texture_of(const void* obj) { return textures()[obj]; }
std::unordered_map<const void*, api::GXTlutObj>& tluts() {
  static std::unordered_map<const void*, api::GXTlutObj> m;
  return m;
}

struct Tile {
  u32 w, h;
};
Tile tile_of(u32 format) {
  switch (format) {
    case 0:
    case 8:
    case 14:
    case 32:
    case 48: return {8, 8};
    case 1:
    case 2:
    case 9:
    case 17:
    case 34:
    case 39:
    case 40:
    case 41:
    case 42:
    case 57:
    case 58: return {8, 4};
    case 3:
    case 4:
    case 5:
    case 6:
    case 10:
    case 19:
    case 22:
    case 35:
    case 43:
    case 44:
    case 60: return {4, 4};
    default: return {1, 1};
  }
}

void init_tex(const void* obj, const void* image, u16 width, u16 height, u32 format, u32 wrap_s, u32 wrap_t, u8 mipmap,
              const u32* tlut_name) {
  InEngine mark;
  quorl::alloc::routing::SuspendScope outside_arena;
  std::uint64_t size = texture_size(format, width, height, mipmap != 0);
  SharedBytes view = memory_view(reinterpret_cast<std::uintptr_t>(image), std::max<std::uint64_t>(size, 32), true);
  TextureRecord& r = texture_of(obj);
  api::GxContext& c = gx_context();
  if (tlut_name) {
    api::GXInitTexObjCI(c, r.native, view, width, height, format, wrap_s, wrap_t, mipmap != 0, *tlut_name);
  } else {
    api::GXInitTexObj(c, r.native, view, width, height, format, wrap_s, wrap_t, mipmap != 0);
  }
  r.image = image;
}

}  // namespace

std::uint64_t texture_size(u32 format, u32 width, u32 height, bool mipmap) {
  Tile t = tile_of(format);
  std::uint64_t tile_bytes = (format == 6 || format == 22) ? 64 : 32;
  auto level = [&](u32 w, u32 h) { return std::uint64_t((w + t.w - 1) / t.w) * ((h + t.h - 1) / t.h) * tile_bytes; };
  if (!mipmap) return level(width, height);
  std::uint64_t total = 0;
  for (int i = 0; i < 11; ++i) {
    total += level(width, height);
    if (width <= 1 && height <= 1) break;
    width = std::max(width / 2, 1u);
    height = std::max(height / 2, 1u);
  }
  return total;
}

void GXInitTexObj(const void* obj, const void* image, u16 width, u16 height, u32 format, u32 wrap_s, u32 wrap_t,
                  u8 mipmap) {
  init_tex(obj, image, width, height, format, wrap_s, wrap_t, mipmap, nullptr);
}
void GXInitTexObjCI(const void* obj, const void* image, u16 width, u16 height, u32 format, u32 wrap_s, u32 wrap_t,
                    u8 mipmap, u32 tlut_name) {
  init_tex(obj, image, width, height, format, wrap_s, wrap_t, mipmap, &tlut_name);
}
void GXInitTexObjLOD(const void* obj, u32 min_filter, u32 mag_filter, float min_lod, float max_lod, float lod_bias,
                     u8 bias_clamp, u8 edge_lod, u32 max_aniso) {
  with_context([&](api::GxContext&) {
    api::GXInitTexObjLOD(texture_of(obj).native, min_filter, mag_filter, min_lod, max_lod, lod_bias, bias_clamp != 0,
                         edge_lod != 0, max_aniso);
  });
}
void GXLoadTexObj(const void* obj, u32 map) {
  with_context([&](api::GxContext& c) { api::GXLoadTexObj(c, texture_of(obj).native, map); });
}
u32 GXGetTexObjFmt(const void* obj) {
  auto it = textures().find(obj);
  return it == textures().end() ? 0 : it->second.native.format;
}
u16 GXGetTexObjWidth(const void* obj) {
  auto it = textures().find(obj);
  return it == textures().end() ? 0 : u16(it->second.native.width);
}
u16 GXGetTexObjHeight(const void* obj) {
  auto it = textures().find(obj);
  return it == textures().end() ? 0 : u16(it->second.native.height);
}
void GXInitTlutObj(const void* obj, const void* table, u32 format, u16 count) {
  InEngine mark;
  quorl::alloc::routing::SuspendScope outside_arena;
  SharedBytes view = memory_view(reinterpret_cast<std::uintptr_t>(table), std::uint64_t(count) * 2, false);
  api::GXInitTlutObj(gx_context(), tluts()[obj], view, format, count);
}
void GXLoadTlut(const void* obj, u32 name) {
  auto it = tluts().find(obj);
  if (it == tluts().end()) return;
  with_context([&](api::GxContext& c) { api::GXLoadTlut(c, it->second, name); });
}

}  // namespace quorl_engine::gxbridge::entries
