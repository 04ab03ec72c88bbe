#include "quorl_engine/src/gxbridge/entries.hpp"

#include <cmath>
#include <unordered_map>

#include "quorl_core/src/alloc/routing.hpp"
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

}  // namespace quorl_engine::gxbridge::entries
