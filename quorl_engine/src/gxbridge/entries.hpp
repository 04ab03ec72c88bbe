#pragma once
// The game's graphics calls, as the runtime's slots take them: each sets the
// engine mark, obtains the context (closing an open draw, except the vertex
// writers) and calls the graphics command API.
#include <cstdint>

#include "quorl_runtime/src/gx_types.hpp"

namespace quorl_engine::gxbridge::entries {

using quorl_runtime::gx::GXColor;
using quorl_runtime::gx::GXColorS10;
using quorl_runtime::gx::GXLightID;
using quorl_runtime::gx::GXLightObj;
using u8 = std::uint8_t;
using u16 = std::uint16_t;
using u32 = std::uint32_t;

void GXSetTevOrder(u32 stage, u32 coord, u32 map, u32 color);
void GXSetTevColorOp(u32 stage, u32 op, u32 bias, u32 scale, u8 clamp, u32 out_reg);
void GXSetTevColorIn(u32 stage, u32 a, u32 b, u32 c, u32 d);
void GXSetTevAlphaOp(u32 stage, u32 op, u32 bias, u32 scale, u8 clamp, u32 out_reg);
void GXSetTevAlphaIn(u32 stage, u32 a, u32 b, u32 c, u32 d);
void GXSetTevSwapMode(u32 stage, u32 ras, u32 tex);
void GXSetTevKColorSel(u32 stage, u32 sel);
void GXSetTevKAlphaSel(u32 stage, u32 sel);
void GXSetTevOp(u32 stage, u32 mode);
void GXSetNumTevStages(u8 count);
void GXSetTevColorS10(u32 reg, GXColorS10 color);
void GXSetChanAmbColor(u32 chan, GXColor color);
void GXSetChanMatColor(u32 chan, GXColor color);
void GXSetChanCtrl(u32 chan, u8 enable, u32 amb_src, u32 mat_src, u32 light_mask, u32 diff_fn, u32 attn_fn);
void GXSetNumChans(u8 count);
void GXSetNumTexGens(u8 count);
void GXLoadPosMtxImm(const float (*m)[4], u32 id);
void GXLoadNrmMtxImm(const float (*m)[4], u32 id);
void GXLoadTexMtxImm(const float (*m)[4], u32 id, u32 type);
void GXCopyDisp(void* dest, u8 clear);
void GXPixModeSync();
void GXSetCopyClamp(u32 clamp);
void GXSetCopyClear(GXColor color, u32 z);
void GXSetDispCopyDst(u16 width, u16 height);
void GXSetDispCopySrc(u16 left, u16 top, u16 width, u16 height);
void GXSetDispCopyGamma(u32 gamma);
u32 GXSetDispCopyYScale(float scale);
void GXSetPixelFmt(u32 pixel_format, u32 depth_format);
void GXSetFieldMode(u8 field_rendering, u8 half_height);
void GXInitLightColor(GXLightObj* light, GXColor color);
void GXInitLightPos(GXLightObj* light, float x, float y, float z);
void GXInitLightDir(GXLightObj* light, float nx, float ny, float nz);
void GXInitLightAttn(GXLightObj* light, float a0, float a1, float a2, float k0, float k1, float k2);
void GXInitLightSpot(GXLightObj* light, float cutoff, u32 spot_func);
void GXInitLightDistAttn(GXLightObj* light, float ref_dist, float ref_br, u32 dist_func);
void GXLoadLightObjImm(const GXLightObj* light, GXLightID id);
void GXSetViewport(float left, float top, float width, float height, float near_z, float far_z);
void GXSetViewportJitter(float left, float top, float width, float height, float near_z, float far_z, u32 field);
void GXSetScissor(u32 left, u32 top, u32 width, u32 height);
void GXSetProjection(const float (*m)[4], u32 type);
void GXBegin(u8 primitive, u8 format, u16 count);
void GXPosition2f32(float x, float y);
void GXPosition3f32(float x, float y, float z);
void GXColor4u8(u8 r, u8 g, u8 b, u8 a);
void GXSetLineWidth(u8 width, u32 tex_offsets);

// Calls no runtime slot takes yet, for the engine's own drawing and tests.
void GXSetVtxDesc(u32 attr, u32 type);
void GXClearVtxDesc();
void GXSetVtxAttrFmt(u32 fmt, u32 attr, u32 cnt, u32 type, u8 frac);
void GXSetCullMode(u32 mode);
void GXSetZMode(u8 test, u32 func, u8 update);
void GXSetBlendMode(u32 type, u32 src, u32 dst, u32 op);
void GXSetCurrentMtx(u32 id);
void GXSetArray(u32 attr, const void* data, u8 stride);
void GXCallDisplayList(const void* list, u32 size);

void GXInvalidateVtxCache();
void GXSetTevColor(u32 reg, GXColor color);
void GXSetTevKColor(u32 reg, GXColor color);
void GXSetTevSwapModeTable(u32 table, u32 r, u32 g, u32 b, u32 a);
void GXSetAlphaCompare(u32 comp0, u8 ref0, u32 op, u32 comp1, u8 ref1);
void GXSetZTexture(u32 op, u32 fmt, u32 bias);
void GXSetTevClampMode();
void GXSetNumIndStages(u8 count);
void GXSetIndTexOrder(u32 stage, u32 coord, u32 map);
void GXSetIndTexCoordScale(u32 stage, u32 s, u32 t);
void GXSetIndTexMtx(u32 id, const float (*m)[3], std::int8_t scale_exp);
void GXSetTevIndirect(u32 stage, u32 ind_stage, u32 format, u32 bias, u32 matrix, u32 wrap_s, u32 wrap_t, u8 add_prev,
                      u8 utc_lod, u32 alpha);
void GXSetTevDirect(u32 stage);
void GXSetTexCoordGen2(u32 coord, u32 func, u32 src, u32 mtx, u8 normalize, u32 post_mtx);
void GXEnableTexOffsets(u32 coord, u8 line, u8 point);
void GXSetColorUpdate(u8 on);
void GXSetAlphaUpdate(u8 on);
void GXSetDither(u8 on);
void GXSetDstAlpha(u8 on, u8 alpha);
void GXSetZCompLoc(u8 before_tex);
void GXSetCoPlanar(u8 on);
void GXSetPointSize(u8 size, u32 tex_offsets);
void GXSetFog(u32 type, float start_z, float end_z, float near_z, float far_z, GXColor color);
void GXSetFogRangeAdj(u8 on, u16 center, const u16* table);
void GXSetTexCopySrc(u16 left, u16 top, u16 width, u16 height);
void GXSetTexCopyDst(u16 width, u16 height, u32 format, u8 mipmap);
void GXCopyTex(void* dest, u8 clear);
void GXInvalidateTexAll();
void GXGetViewportv(float* out);
void GXGetProjectionv(float* out);
void GXNormal3f32(float x, float y, float z);
void GXTexCoord2f32(float s, float t);
void GXColor3u8(u8 r, u8 g, u8 b);
void GXTexCoord2u8(u8 s, u8 t);
void GXColor1x8(u8 v);
void GXTexCoord1u8(u8 v);
void GXTexCoord1x8(u8 v);
void GXColor1u16(u16 v);
void GXColor1x16(u16 v);
void GXTexCoord1x16(u16 v);
void GXAuroraLoadPalette(u16 count, u32 slot, const u32* entries);
void GXAuroraEndPalette();

// Texture and palette objects are game memory the API cannot keep: each gets
// a native object in a map keyed by the game object's address.
void GXInitTexObj(const void* obj, const void* image, u16 width, u16 height, u32 format, u32 wrap_s, u32 wrap_t,
                  u8 mipmap);
void GXInitTexObjCI(const void* obj, const void* image, u16 width, u16 height, u32 format, u32 wrap_s, u32 wrap_t,
                    u8 mipmap, u32 tlut_name);
void GXInitTexObjLOD(const void* obj, u32 min_filter, u32 mag_filter, float min_lod, float max_lod, float lod_bias,
                     u8 bias_clamp, u8 edge_lod, u32 max_aniso);
void GXLoadTexObj(const void* obj, u32 map);
u32 GXGetTexObjFmt(const void* obj);
u16 GXGetTexObjWidth(const void* obj);
u16 GXGetTexObjHeight(const void* obj);
void GXInitTlutObj(const void* obj, const void* table, u32 format, u16 count);
void GXLoadTlut(const void* obj, u32 name);

// Bytes of a texture of the console's format, with its mipmap levels.
std::uint64_t texture_size(u32 format, u32 width, u32 height, bool mipmap);

}  // namespace quorl_engine::gxbridge::entries
