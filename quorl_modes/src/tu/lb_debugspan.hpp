#pragma once
// Render callbacks that draw horizontal spans for visual debugging.
#include <cstdint>

#include "quorl_link_abi/src/game_link.hpp"

namespace lb_debugspan {

struct Span {
  float x0;
  float x1;
  float y;
};

struct SpanPair {
  Span first;
  Span second;
};

struct SpanLine {
  std::uint8_t header[8];
  Span span;
};

// The quadrilateral between two spans, drawn in pass 2 only.
bool lb_DebugDrawSpanQuad(const SpanPair* spans, std::int32_t pass);
// One span as a thick line, drawn in pass 0 only.
bool lb_DebugDrawSpanLine(const SpanLine* line, std::int32_t pass);

// The graphics calls, each through its own override slot, else by name.
void GXSetColorUpdate(std::uint8_t on);
QUORL_OVERRIDE_SLOT(GXSetColorUpdate);
void GXSetAlphaUpdate(std::uint8_t on);
QUORL_OVERRIDE_SLOT(GXSetAlphaUpdate);
void GXSetBlendMode(std::uint32_t type, std::uint32_t src, std::uint32_t dst, std::uint32_t op);
QUORL_OVERRIDE_SLOT(GXSetBlendMode);
void GXSetAlphaCompare(std::uint32_t comp0, std::uint8_t ref0, std::uint32_t op, std::uint32_t comp1,
                       std::uint8_t ref1);
QUORL_OVERRIDE_SLOT(GXSetAlphaCompare);
void GXSetZMode(std::uint8_t compare, std::uint32_t func, std::uint8_t update);
QUORL_OVERRIDE_SLOT(GXSetZMode);
void GXSetZCompLoc(std::uint8_t before_tex);
QUORL_OVERRIDE_SLOT(GXSetZCompLoc);
void GXSetNumTexGens(std::uint8_t count);
QUORL_OVERRIDE_SLOT(GXSetNumTexGens);
void GXSetTevClampMode(std::uint32_t stage, std::uint32_t mode);
QUORL_OVERRIDE_SLOT(GXSetTevClampMode);
void GXSetNumTevStages(std::uint8_t count);
QUORL_OVERRIDE_SLOT(GXSetNumTevStages);
void GXSetTevOrder(std::uint32_t stage, std::uint32_t coord, std::uint32_t map, std::uint32_t color);
QUORL_OVERRIDE_SLOT(GXSetTevOrder);
void GXSetTevOp(std::uint32_t stage, std::uint32_t mode);
QUORL_OVERRIDE_SLOT(GXSetTevOp);
void GXSetNumChans(std::uint8_t count);
QUORL_OVERRIDE_SLOT(GXSetNumChans);
void GXSetChanCtrl(std::uint32_t chan, std::uint8_t enable, std::uint32_t amb_src, std::uint32_t mat_src,
                   std::uint32_t light_mask, std::uint32_t diff_fn, std::uint32_t attn_fn);
QUORL_OVERRIDE_SLOT(GXSetChanCtrl);
void GXSetCullMode(std::uint32_t mode);
QUORL_OVERRIDE_SLOT(GXSetCullMode);
void GXClearVtxDesc();
QUORL_OVERRIDE_SLOT(GXClearVtxDesc);
void GXSetVtxAttrFmt(std::uint32_t fmt, std::uint32_t attr, std::uint32_t cnt, std::uint32_t type, std::uint8_t frac);
QUORL_OVERRIDE_SLOT(GXSetVtxAttrFmt);
void GXSetVtxDesc(std::uint32_t attr, std::uint32_t type);
QUORL_OVERRIDE_SLOT(GXSetVtxDesc);
void GXLoadPosMtxImm(const float* mtx, std::uint32_t id);
QUORL_OVERRIDE_SLOT(GXLoadPosMtxImm);
void GXSetCurrentMtx(std::uint32_t id);
QUORL_OVERRIDE_SLOT(GXSetCurrentMtx);
void GXSetLineWidth(std::uint8_t width, std::uint32_t tex_offsets);
QUORL_OVERRIDE_SLOT(GXSetLineWidth);
void GXBegin(std::uint8_t primitive, std::uint8_t fmt, std::uint16_t count);
QUORL_OVERRIDE_SLOT(GXBegin);
void GXPosition3f32(float x, float y, float z);
QUORL_OVERRIDE_SLOT(GXPosition3f32);
void GXColor4u8(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a);
QUORL_OVERRIDE_SLOT(GXColor4u8);
void TKV_StateInitDirect(std::int32_t vtx_fmt, std::int32_t mode);
QUORL_OVERRIDE_SLOT(TKV_StateInitDirect);

}  // namespace lb_debugspan
