#pragma once
// The graphics entry points, each on an explicit context; the engine's
// bridge calls them on the process's context.
#include <cstdint>

#include "quorl_gx/src/api/context.hpp"

namespace quorl_gx::api {

struct GXColor {
  std::uint8_t r, g, b, a;
};
struct GXColorS10 {
  std::int16_t r, g, b, a;
};

struct GXTexObj {
  SharedBytes image;
  std::uint64_t user_value = 0;
  std::uint32_t mode0 = 0;
  std::uint32_t mode1 = 0;
  std::uint32_t image0 = 0;
  std::uint32_t image3 = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t format = 0;
  std::uint32_t tlut_name = 0;
  std::uint32_t serial = 0;
  std::uint32_t state_word = 0;
  // Bit 0 mipmapped, bit 1 direct colour.
  std::uint8_t flags = 0;
};

struct GXTlutObj {
  SharedBytes table;
  std::uint32_t load0 = 0;
  std::uint32_t tlut = 0;
  std::uint32_t format = 0;
  std::uint32_t serial = 0;
  std::uint32_t state_word = 0;
  std::uint16_t count = 0;
};

struct GXLightObj {
  GXColor color{};
  float a0 = 0, a1 = 0, a2 = 0, k0 = 0, k1 = 0, k2 = 0;
  float px = 0, py = 0, pz = 0, dx = 0, dy = 0, dz = 0;
};

using Mtx34Ref = const float (*)[4];

// Vertex format, matrices and viewport.
void GXSetVtxDesc(GxContext& c, std::uint32_t attr, std::uint32_t type);
void GXClearVtxDesc(GxContext& c);
void GXSetVtxAttrFmt(GxContext& c, std::uint32_t fmt, std::uint32_t attr, std::uint32_t cnt, std::uint32_t type,
                     std::uint8_t frac);
void GXInvalidateVtxCache(GxContext& c);
void GXSetCurrentMtx(GxContext& c, std::uint32_t id);
void GXLoadPosMtxImm(GxContext& c, Mtx34Ref m, std::uint32_t id);
void GXLoadNrmMtxImm(GxContext& c, Mtx34Ref m, std::uint32_t id);
void GXLoadTexMtxImm(GxContext& c, Mtx34Ref m, std::uint32_t id, std::uint32_t type);
void GXSetProjection(GxContext& c, const float (*m)[4], std::uint32_t type);
void GXGetProjectionv(const GxContext& c, float* out);
void GXSetViewport(GxContext& c, float left, float top, float width, float height, float near_z, float far_z);
void GXSetViewportJitter(GxContext& c, float left, float top, float width, float height, float near_z, float far_z,
                         std::uint32_t field);
void GXSetScissor(GxContext& c, std::uint32_t left, std::uint32_t top, std::uint32_t width, std::uint32_t height);

// Colour channels and lights.
void GXSetNumChans(GxContext& c, std::uint8_t n);
void GXSetChanCtrl(GxContext& c, std::uint32_t chan, bool enable, std::uint32_t amb_src, std::uint32_t mat_src,
                   std::uint32_t light_mask, std::uint32_t diff_fn, std::uint32_t attn_fn);
void GXSetChanAmbColor(GxContext& c, std::uint32_t chan, GXColor color);
void GXSetChanMatColor(GxContext& c, std::uint32_t chan, GXColor color);
void GXLoadLightObjImm(GxContext& c, const GXLightObj& light, std::uint32_t mask);

// TEV.
void GXSetNumTevStages(GxContext& c, std::uint8_t n);
void GXSetTevOrder(GxContext& c, std::uint32_t stage, std::uint32_t coord, std::uint32_t map, std::uint32_t color);
void GXSetTevOp(GxContext& c, std::uint32_t stage, std::uint32_t mode);
void GXSetTevColorIn(GxContext& c, std::uint32_t stage, std::uint32_t a, std::uint32_t b, std::uint32_t cc,
                     std::uint32_t d);
void GXSetTevAlphaIn(GxContext& c, std::uint32_t stage, std::uint32_t a, std::uint32_t b, std::uint32_t cc,
                     std::uint32_t d);
void GXSetTevColorOp(GxContext& c, std::uint32_t stage, std::uint32_t op, std::uint32_t bias, std::uint32_t scale,
                     bool clamp, std::uint32_t out_reg);
void GXSetTevAlphaOp(GxContext& c, std::uint32_t stage, std::uint32_t op, std::uint32_t bias, std::uint32_t scale,
                     bool clamp, std::uint32_t out_reg);
void GXSetTevColor(GxContext& c, std::uint32_t reg, GXColor color);
void GXSetTevColorS10(GxContext& c, std::uint32_t reg, GXColorS10 color);
void GXSetTevKColor(GxContext& c, std::uint32_t reg, GXColor color);
void GXSetTevKColorSel(GxContext& c, std::uint32_t stage, std::uint32_t sel);
void GXSetTevKAlphaSel(GxContext& c, std::uint32_t stage, std::uint32_t sel);
void GXSetTevSwapMode(GxContext& c, std::uint32_t stage, std::uint32_t ras, std::uint32_t tex);
void GXSetTevSwapModeTable(GxContext& c, std::uint32_t table, std::uint32_t r, std::uint32_t g, std::uint32_t b,
                           std::uint32_t a);
void GXSetAlphaCompare(GxContext& c, std::uint32_t comp0, std::uint8_t ref0, std::uint32_t op, std::uint32_t comp1,
                       std::uint8_t ref1);
void GXSetZTexture(GxContext& c, std::uint32_t op, std::uint32_t fmt, std::uint32_t bias);
void GXSetTevClampMode(GxContext& c);

// Indirect texturing.
void GXSetNumIndStages(GxContext& c, std::uint8_t n);
void GXSetIndTexOrder(GxContext& c, std::uint32_t stage, std::uint32_t coord, std::uint32_t map);
void GXSetIndTexCoordScale(GxContext& c, std::uint32_t stage, std::uint32_t s, std::uint32_t t);
void GXSetIndTexMtx(GxContext& c, std::uint32_t id, const float (*m)[3], std::int8_t scale_exp);
void GXSetTevIndirect(GxContext& c, std::uint32_t stage, std::uint32_t ind_stage, std::uint32_t format,
                      std::uint32_t bias, std::uint32_t matrix, std::uint32_t wrap_s, std::uint32_t wrap_t,
                      bool add_prev, bool utc_lod, std::uint32_t alpha);
void GXSetTevDirect(GxContext& c, std::uint32_t stage);

// Texture coordinates.
void GXSetNumTexGens(GxContext& c, std::uint8_t n);
void GXSetTexCoordGen2(GxContext& c, std::uint32_t coord, std::uint32_t func, std::uint32_t src, std::uint32_t mtx,
                       bool normalize, std::uint32_t post_mtx);
void GXEnableTexOffsets(GxContext& c, std::uint32_t coord, bool line, bool point);

// Pixel engine and rasteriser.
void GXSetBlendMode(GxContext& c, std::uint32_t type, std::uint32_t src, std::uint32_t dst, std::uint32_t op);
void GXSetColorUpdate(GxContext& c, bool on);
void GXSetAlphaUpdate(GxContext& c, bool on);
void GXSetDither(GxContext& c, bool on);
void GXSetDstAlpha(GxContext& c, bool on, std::uint8_t alpha);
void GXSetZMode(GxContext& c, bool test, std::uint32_t func, bool update);
void GXSetZCompLoc(GxContext& c, bool before_tex);
void GXSetPixelFmt(GxContext& c, std::uint32_t pix_fmt, std::uint32_t z_fmt);
void GXPixModeSync(GxContext& c);
void GXSetCullMode(GxContext& c, std::uint32_t mode);
void GXSetCoPlanar(GxContext& c, bool on);
void GXSetLineWidth(GxContext& c, std::uint8_t width, std::uint32_t tex_offset);
void GXSetPointSize(GxContext& c, std::uint8_t size, std::uint32_t tex_offset);
void GXSetFieldMode(GxContext& c, bool field_mode, bool half_aspect);
void GXSetCopyClear(GxContext& c, GXColor color, std::uint32_t z);
void GXSetFog(GxContext& c, std::uint32_t type, float start_z, float end_z, float near_z, float far_z, GXColor color);
void GXSetFogRangeAdj(GxContext& c, bool on, std::uint16_t center, const std::uint16_t* table);
void GXSetTexCopySrc(GxContext& c, std::uint16_t left, std::uint16_t top, std::uint16_t width, std::uint16_t height);
void GXSetTexCopyDst(GxContext& c, std::uint16_t width, std::uint16_t height, std::uint32_t format, bool mipmap);

// Draws and vertex data.
void GXBegin(GxContext& c, std::uint8_t primitive, std::uint8_t format, std::uint16_t count);
void GXPosition3f32(GxContext& c, float x, float y, float z);
void GXNormal3f32(GxContext& c, float x, float y, float z);
void GXPosition2f32(GxContext& c, float x, float y);
void GXTexCoord2f32(GxContext& c, float s, float t);
void GXColor4u8(GxContext& c, std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a);
void GXColor3u8(GxContext& c, std::uint8_t r, std::uint8_t g, std::uint8_t b);
void GXTexCoord2u8(GxContext& c, std::uint8_t s, std::uint8_t t);
void GXColor1x8(GxContext& c, std::uint8_t v);
void GXTexCoord1u8(GxContext& c, std::uint8_t v);
void GXTexCoord1x8(GxContext& c, std::uint8_t v);
void GXColor1u16(GxContext& c, std::uint16_t v);
void GXColor1x16(GxContext& c, std::uint16_t v);
void GXTexCoord1x16(GxContext& c, std::uint16_t v);
void GXCallDisplayList(GxContext& c, std::span<const std::uint8_t> list);
void GXSetArray(GxContext& c, std::uint32_t attr, const SharedBytes& data, std::uint32_t offset, std::uint8_t stride);

// Textures and TLUTs.
void GXInitTexObj(GxContext& c, GXTexObj& obj, const SharedBytes& image, std::uint16_t width, std::uint16_t height,
                  std::uint32_t format, std::uint32_t wrap_s, std::uint32_t wrap_t, bool mipmap);
void GXInitTexObjCI(GxContext& c, GXTexObj& obj, const SharedBytes& image, std::uint16_t width, std::uint16_t height,
                    std::uint32_t format, std::uint32_t wrap_s, std::uint32_t wrap_t, bool mipmap,
                    std::uint32_t tlut_name);
void GXInitTexObjLOD(GXTexObj& obj, std::uint32_t min_filter, std::uint32_t mag_filter, float min_lod, float max_lod,
                     float lod_bias, bool bias_clamp, bool edge_lod, std::uint32_t max_aniso);
void GXLoadTexObj(GxContext& c, GXTexObj& obj, std::uint32_t map);
void GXInitTlutObj(GxContext& c, GXTlutObj& obj, const SharedBytes& table, std::uint32_t format, std::uint16_t count);
void GXLoadTlut(GxContext& c, const GXTlutObj& obj, std::uint32_t name);
void GXAuroraLoadPalette(GxContext& c, std::uint16_t count, std::uint32_t arg, const std::uint32_t* words);
void GXAuroraEndPalette(GxContext& c);

// Copies and tags.
void GXCopyTex(GxContext& c, std::uint64_t dest, bool clear);
void set_pose_tag(GxContext& c, std::uint8_t slot, std::uint32_t record);
void set_pose(GxContext& c, std::uint32_t pose);
struct KonstUse {
  std::uint32_t stages = 0;
  std::uint8_t registers = 0;
};
KonstUse konst_colors_used(const GxContext& c);

}  // namespace quorl_gx::api
