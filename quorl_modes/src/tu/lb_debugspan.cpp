#include "quorl_modes/src/tu/lb_debugspan.hpp"

#include "quorl_link_abi/src/by_name.hpp"
#include "quorl_runtime/src/tu/cobj.hpp"

namespace lb_debugspan {
namespace {

template <class Sig, class... A>
void gx_call(const quorl::link::OverrideSlot<Sig>& slot, std::string_view name, A... args) {
  if (auto f = slot.fn) return f(args...);
  quorl_link_abi::call_by_name_as<void>(quorl_link_abi::CallSite::one_slot, name, args...);
}

// The console graphics values these draws use.
constexpr std::uint32_t blend = 1, src_alpha = 4, inv_src_alpha = 5, logic_noop = 5;
constexpr std::uint32_t greater = 4, alpha_and = 0, lequal = 3;
constexpr std::uint32_t texcoord_null = 0xFF, texmap_null = 0xFF, color0a0 = 4, pass_color = 4;
constexpr std::uint32_t src_reg = 0, src_vtx = 1, light_null = 0, df_none = 0, af_none = 2, cull_none = 0;
constexpr std::uint32_t va_pos = 9, va_clr0 = 11, pos_xyz = 1, f32 = 4, clr_rgba = 1, rgba8 = 5, direct = 1;
constexpr std::uint8_t triangle_strip = 0x98, line_strip = 0xB0;

struct Rgba {
  std::uint8_t r, g, b, a;
};
constexpr Rgba quad_first{0xFF, 0x00, 0x00, 0x40};
constexpr Rgba quad_second{0xFF, 0x00, 0x00, 0xFF};
constexpr Rgba line_colour{0xFF, 0xFF, 0x00, 0xFF};

void vertex(float x, float y, Rgba c) {
  GXPosition3f32(x, y, 0.0f);
  GXColor4u8(c.r, c.g, c.b, c.a);
}

void load_view() {
  TKV_CObj* camera = TKV_CObjGetCurrent();
  GXLoadPosMtxImm(camera != nullptr ? camera->view_mtx : nullptr, 0);
}

}  // namespace

void GXSetColorUpdate(std::uint8_t on) { gx_call(GXSetColorUpdate_override, "GXSetColorUpdate", on); }
void GXSetAlphaUpdate(std::uint8_t on) { gx_call(GXSetAlphaUpdate_override, "GXSetAlphaUpdate", on); }
void GXSetBlendMode(std::uint32_t type, std::uint32_t src, std::uint32_t dst, std::uint32_t op) {
  gx_call(GXSetBlendMode_override, "GXSetBlendMode", type, src, dst, op);
}
void GXSetAlphaCompare(std::uint32_t comp0, std::uint8_t ref0, std::uint32_t op, std::uint32_t comp1,
                       std::uint8_t ref1) {
  gx_call(GXSetAlphaCompare_override, "GXSetAlphaCompare", comp0, ref0, op, comp1, ref1);
}
void GXSetZMode(std::uint8_t compare, std::uint32_t func, std::uint8_t update) {
  gx_call(GXSetZMode_override, "GXSetZMode", compare, func, update);
}
void GXSetZCompLoc(std::uint8_t before_tex) { gx_call(GXSetZCompLoc_override, "GXSetZCompLoc", before_tex); }
void GXSetNumTexGens(std::uint8_t count) { gx_call(GXSetNumTexGens_override, "GXSetNumTexGens", count); }
void GXSetTevClampMode(std::uint32_t stage, std::uint32_t mode) {
  gx_call(GXSetTevClampMode_override, "GXSetTevClampMode", stage, mode);
}
void GXSetNumTevStages(std::uint8_t count) { gx_call(GXSetNumTevStages_override, "GXSetNumTevStages", count); }
void GXSetTevOrder(std::uint32_t stage, std::uint32_t coord, std::uint32_t map, std::uint32_t color) {
  gx_call(GXSetTevOrder_override, "GXSetTevOrder", stage, coord, map, color);
}
void GXSetTevOp(std::uint32_t stage, std::uint32_t mode) { gx_call(GXSetTevOp_override, "GXSetTevOp", stage, mode); }
void GXSetNumChans(std::uint8_t count) { gx_call(GXSetNumChans_override, "GXSetNumChans", count); }
void GXSetChanCtrl(std::uint32_t chan, std::uint8_t enable, std::uint32_t amb_src, std::uint32_t mat_src,
                   std::uint32_t light_mask, std::uint32_t diff_fn, std::uint32_t attn_fn) {
  gx_call(GXSetChanCtrl_override, "GXSetChanCtrl", chan, enable, amb_src, mat_src, light_mask, diff_fn, attn_fn);
}
void GXSetCullMode(std::uint32_t mode) { gx_call(GXSetCullMode_override, "GXSetCullMode", mode); }
void GXClearVtxDesc() { gx_call(GXClearVtxDesc_override, "GXClearVtxDesc"); }
void GXSetVtxAttrFmt(std::uint32_t fmt, std::uint32_t attr, std::uint32_t cnt, std::uint32_t type, std::uint8_t frac) {
  gx_call(GXSetVtxAttrFmt_override, "GXSetVtxAttrFmt", fmt, attr, cnt, type, frac);
}
void GXSetVtxDesc(std::uint32_t attr, std::uint32_t type) {
  gx_call(GXSetVtxDesc_override, "GXSetVtxDesc", attr, type);
}
void GXLoadPosMtxImm(const float* mtx, std::uint32_t id) {
  gx_call(GXLoadPosMtxImm_override, "GXLoadPosMtxImm", mtx, id);
}
void GXSetCurrentMtx(std::uint32_t id) { gx_call(GXSetCurrentMtx_override, "GXSetCurrentMtx", id); }
void GXSetLineWidth(std::uint8_t width, std::uint32_t tex_offsets) {
  gx_call(GXSetLineWidth_override, "GXSetLineWidth", width, tex_offsets);
}
void GXBegin(std::uint8_t primitive, std::uint8_t fmt, std::uint16_t count) {
  gx_call(GXBegin_override, "GXBegin", primitive, fmt, count);
}
void GXPosition3f32(float x, float y, float z) { gx_call(GXPosition3f32_override, "GXPosition3f32", x, y, z); }
void GXColor4u8(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
  gx_call(GXColor4u8_override, "GXColor4u8", r, g, b, a);
}
void TKV_StateInitDirect(std::int32_t vtx_fmt, std::int32_t mode) {
  gx_call(TKV_StateInitDirect_override, "TKV_StateInitDirect", vtx_fmt, mode);
}

bool lb_DebugDrawSpanQuad(const SpanPair* spans, std::int32_t pass) {
  if (pass != 2) return false;
  GXSetColorUpdate(1);
  GXSetAlphaUpdate(0);
  GXSetBlendMode(blend, src_alpha, inv_src_alpha, logic_noop);
  GXSetAlphaCompare(greater, 0, alpha_and, greater, 0);
  GXSetZMode(1, lequal, 0);
  GXSetZCompLoc(0);
  GXSetNumTexGens(0);
  GXSetTevClampMode(0, 0);
  GXSetNumTevStages(1);
  GXSetTevOrder(0, texcoord_null, texmap_null, color0a0);
  GXSetTevOp(0, pass_color);
  GXSetNumChans(1);
  GXSetChanCtrl(color0a0, 0, src_reg, src_vtx, light_null, df_none, af_none);
  GXSetCullMode(cull_none);
  GXClearVtxDesc();
  GXSetVtxAttrFmt(0, va_pos, pos_xyz, f32, 0);
  GXSetVtxAttrFmt(0, va_clr0, clr_rgba, rgba8, 0);
  GXSetVtxDesc(va_pos, direct);
  GXSetVtxDesc(va_clr0, direct);
  load_view();
  GXSetCurrentMtx(0);
  GXBegin(triangle_strip, 0, 5);
  // The span with the greater y is the high one; the first on a tie.
  bool first_high = !(spans->second.y > spans->first.y);
  const Span& high = first_high ? spans->first : spans->second;
  const Span& low = first_high ? spans->second : spans->first;
  Rgba high_colour = first_high ? quad_first : quad_second;
  Rgba low_colour = first_high ? quad_second : quad_first;
  vertex(high.x1, high.y, high_colour);
  vertex(high.x0, high.y, high_colour);
  vertex(low.x1, low.y, low_colour);
  vertex(high.x0, high.y, high_colour);
  vertex(low.x0, low.y, low_colour);
  return true;
}

bool lb_DebugDrawSpanLine(const SpanLine* line, std::int32_t pass) {
  if (pass != 0) return false;
  TKV_StateInitDirect(0, 2);
  load_view();
  GXSetLineWidth(12, 5);
  GXBegin(line_strip, 0, 2);
  vertex(line->span.x0, line->span.y, line_colour);
  vertex(line->span.x1, line->span.y, line_colour);
  return true;
}

}  // namespace lb_debugspan
