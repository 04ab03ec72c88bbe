#pragma once
// Records the particle display's graphics calls: while a PsdispRecord lives
// each of the unit's call stubs holds a body that appends the call, as text,
// to `calls`. The camera is the identity view with a chosen projection.
#include <fmt/format.h>

#include <string>
#include <vector>

#include "quorl_runtime/src/tu/psdisp.hpp"

namespace quorl_runtime_test {

struct PsdispRecord {
  std::vector<std::string> calls;
  float projection[7] = {0, 1, 0, 1, 0, -1, -2};  // perspective
  float view[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, -10};
  quorl_types::gen::TKV_CObj camera{};

  static PsdispRecord*& active() {
    static PsdispRecord* r = nullptr;
    return r;
  }
  template <typename... A>
  static void add(fmt::format_string<A...> f, A&&... a) {
    active()->calls.push_back(fmt::format(f, std::forward<A>(a)...));
  }
  static std::string col(quorl_runtime::gx::GXColor c) { return fmt::format("{} {} {} {}", c.r, c.g, c.b, c.a); }

  PsdispRecord() {
    active() = this;
    psdisp_State = PSDispState{};
    using namespace psdisp;
    GXBegin.fn = [](u8 p, u8 f, u16 n) { add("GXBegin({:#x}, {}, {})", p, f, n); };
    GXClearVtxDesc.fn = [] { add("GXClearVtxDesc()"); };
    GXColor4u8.fn = [](u8 r, u8 g, u8 b, u8 a) { add("GXColor4u8({}, {}, {}, {})", r, g, b, a); };
    GXEnableTexOffsets.fn = [](u32 c, u8 l, u8 p) { add("GXEnableTexOffsets({}, {}, {})", c, l, p); };
    GXGetProjectionv.fn = [](float* p) {
      for (int i = 0; i < 7; ++i) p[i] = active()->projection[i];
      add("GXGetProjectionv()");
    };
    GXInitTexObj.fn = [](void*, void* image, u16 w, u16 h, u32 fmt, u32 s, u32 t, u8 mip) {
      add("GXInitTexObj({:#x}, {}, {}, {}, {}, {}, {})", *static_cast<std::uint64_t*>(image), w, h, fmt, s, t, mip);
    };
    GXInitTexObjCI.fn = [](void*, void* image, u16 w, u16 h, u32 fmt, u32 s, u32 t, u8 mip, u32 name) {
      add("GXInitTexObjCI({:#x}, {}, {}, {}, {}, {}, {}, {})", *static_cast<std::uint64_t*>(image), w, h, fmt, s, t,
          mip, name);
    };
    GXInitTexObjLOD.fn = [](void*, u32 mn, u32 mg, float a, float b, float c, u8 d, u8 e, u32 f) {
      add("GXInitTexObjLOD({}, {}, {}, {}, {}, {}, {}, {})", mn, mg, a, b, c, d, e, f);
    };
    GXInitTlutObj.fn = [](void*, void* data, u32 fmt, u16 n) {
      add("GXInitTlutObj({:#x}, {}, {})", *static_cast<std::uint64_t*>(data), fmt, n);
    };
    GXLoadTexObj.fn = [](void*, u32 map) { add("GXLoadTexObj({})", map); };
    GXLoadTlut.fn = [](void*, u32 name) { add("GXLoadTlut({})", name); };
    GXPosition3f32.fn = [](float x, float y, float z) { add("GXPosition3f32({}, {}, {})", x, y, z); };
    GXSetAlphaCompare.fn = [](u32 a, u8 b, u32 c, u32 d, u8 e) {
      add("GXSetAlphaCompare({}, {}, {}, {}, {})", a, b, c, d, e);
    };
    GXSetArray.fn = [](u32 attr, const void* base, u8 stride) {
      add("GXSetArray({}, {}, {})", attr, base == psdisp_TexCoords ? "coords" : "other", stride);
    };
    GXSetBlendMode.fn = [](u32 a, u32 b, u32 c, u32 d) { add("GXSetBlendMode({}, {}, {}, {})", a, b, c, d); };
    GXSetChanAmbColor.fn = [](u32 ch, GXColor c) { add("GXSetChanAmbColor({}, {})", ch, col(c)); };
    GXSetChanCtrl.fn = [](u32 a, u8 b, u32 c, u32 d, u32 e, u32 f, u32 g) {
      add("GXSetChanCtrl({}, {}, {}, {}, {}, {}, {})", a, b, c, d, e, f, g);
    };
    GXSetChanMatColor.fn = [](u32 ch, GXColor c) { add("GXSetChanMatColor({}, {})", ch, col(c)); };
    GXSetCullMode.fn = [](u32 m) { add("GXSetCullMode({})", m); };
    GXSetCurrentMtx.fn = [](u32 s) { add("GXSetCurrentMtx({})", s); };
    GXSetLineWidth.fn = [](u8 w, u32 o) { add("GXSetLineWidth({}, {})", w, o); };
    GXSetNumChans.fn = [](u8 n) { add("GXSetNumChans({})", n); };
    GXSetPointSize.fn = [](u8 w, u32 o) { add("GXSetPointSize({}, {})", w, o); };
    GXSetTevColor.fn = [](u32 r, GXColor c) { add("GXSetTevColor({}, {})", r, col(c)); };
    GXSetTexCoordGen2.fn = [](u32 a, u32 b, u32 c, u32 d, u8 e, u32 f) {
      add("GXSetTexCoordGen2({}, {}, {}, {}, {}, {})", a, b, c, d, e, f);
    };
    GXSetVtxAttrFmt.fn = [](u32 a, u32 b, u32 c, u32 d, u8 e) {
      add("GXSetVtxAttrFmt({}, {}, {}, {}, {})", a, b, c, d, e);
    };
    GXSetVtxDesc.fn = [](u32 a, u32 t) { add("GXSetVtxDesc({}, {})", a, t); };
    GXSetZCompLoc.fn = [](u8 b) { add("GXSetZCompLoc({})", b); };
    GXSetZMode.fn = [](u8 a, u32 b, u8 c) { add("GXSetZMode({}, {}, {})", a, b, c); };
    GXTexCoord1x8.fn = [](u8 i) { add("GXTexCoord1x8({})", i); };
    GXTexCoord2f32.fn = [](float s, float t) { add("GXTexCoord2f32({}, {})", s, t); };
    psdisp::GXLoadPosMtxImm.fn = [](const float(*m)[4], u32 slot) { add("GXLoadPosMtxImm({}, {})", m[2][3], slot); };
    psdisp::GXLoadTexMtxImm.fn = [](const float(*m)[4], u32 slot, u32 type) {
      add("GXLoadTexMtxImm({} {} {}, {}, {})", m[0][0], m[1][1], m[1][3], slot, type);
    };
    GXSetNumTevStages.fn = [](u8 n) { add("GXSetNumTevStages({})", n); };
    GXSetNumTexGens.fn = [](u8 n) { add("GXSetNumTexGens({})", n); };
    GXSetTevOrder.fn = [](u32 a, u32 b, u32 c, u32 d) { add("GXSetTevOrder({}, {}, {}, {})", a, b, c, d); };
    GXSetTevColorIn.fn = [](u32 s, u32 a, u32 b, u32 c, u32 d) {
      add("GXSetTevColorIn({}, {}, {}, {}, {})", s, a, b, c, d);
    };
    GXSetTevAlphaIn.fn = [](u32 s, u32 a, u32 b, u32 c, u32 d) {
      add("GXSetTevAlphaIn({}, {}, {}, {}, {})", s, a, b, c, d);
    };
    GXSetTevOp.fn = [](u32 s, u32 m) { add("GXSetTevOp({}, {})", s, m); };
    GXSetTevColorOp.fn = [](u32 s, u32 a, u32 b, u32 c, u8 d, u32 e) {
      add("GXSetTevColorOp({}, {}, {}, {}, {}, {})", s, a, b, c, d, e);
    };
    GXSetTevAlphaOp.fn = [](u32 s, u32 a, u32 b, u32 c, u8 d, u32 e) {
      add("GXSetTevAlphaOp({}, {}, {}, {}, {}, {})", s, a, b, c, d, e);
    };
    GXSetTevSwapMode.fn = [](u32 s, u32 a, u32 b) { add("GXSetTevSwapMode({}, {}, {})", s, a, b); };
    TKV_FogSet.fn = [](void* fog) { add("TKV_FogSet({})", fog != nullptr ? "fog" : "none"); };
    psdisp::TKV_StateInvalidate.fn = [](u32 m) { add("TKV_StateInvalidate({:#x})", m); };
    OSReport.fn = [](const char* text) { add("OSReport({:?})", std::string(text)); };
    psdisp::TKV_CObjGetCurrent.fn = [] { return &active()->camera; };
    psdisp::TKV_CObjGetViewingMtx.fn = [](quorl_types::gen::TKV_CObj*, MtxPtr out) {
      for (int i = 0; i < 12; ++i) out[i / 4][i % 4] = active()->view[i];
    };
    TKV_LObjGetLightMaskDiffuse.fn = [] { return 0x5u; };
    TKV_LObjGetLightMaskAttnFunc.fn = [] { return 0u; };
    psdisp::TKV_LObjGetCurrentByType.fn = [](u32) -> quorl_types::gen::TKV_LObj* { return nullptr; };
  }
  ~PsdispRecord() { clear_slots(); }

  // Every stub empty again (the missing rule applies).
  static void clear_slots() {
    using namespace psdisp;
    for (auto* s : {&GXClearVtxDesc}) s->fn = nullptr;
    GXBegin.fn = nullptr;
    GXColor4u8.fn = nullptr;
    GXEnableTexOffsets.fn = nullptr;
    GXGetProjectionv.fn = nullptr;
    GXInitTexObj.fn = nullptr;
    GXInitTexObjCI.fn = nullptr;
    GXInitTexObjLOD.fn = nullptr;
    GXInitTlutObj.fn = nullptr;
    GXLoadTexObj.fn = nullptr;
    GXLoadTlut.fn = nullptr;
    GXPosition3f32.fn = nullptr;
    GXSetAlphaCompare.fn = nullptr;
    GXSetArray.fn = nullptr;
    GXSetBlendMode.fn = nullptr;
    for (auto* s : {&GXSetChanAmbColor, &GXSetChanMatColor, &GXSetTevColor}) s->fn = nullptr;
    GXSetChanCtrl.fn = nullptr;
    for (auto* s : {&GXSetCullMode, &GXSetCurrentMtx}) s->fn = nullptr;
    for (auto* s : {&GXSetLineWidth, &GXSetPointSize}) s->fn = nullptr;
    for (auto* s : {&GXSetNumChans, &GXSetNumTevStages, &GXSetNumTexGens}) s->fn = nullptr;
    GXSetTexCoordGen2.fn = nullptr;
    GXSetVtxAttrFmt.fn = nullptr;
    GXSetVtxDesc.fn = nullptr;
    GXSetZCompLoc.fn = nullptr;
    GXSetZMode.fn = nullptr;
    GXTexCoord1x8.fn = nullptr;
    GXTexCoord2f32.fn = nullptr;
    psdisp::GXLoadPosMtxImm.fn = nullptr;
    psdisp::GXLoadTexMtxImm.fn = nullptr;
    GXSetTevOrder.fn = nullptr;
    for (auto* s : {&GXSetTevColorIn, &GXSetTevAlphaIn}) s->fn = nullptr;
    GXSetTevOp.fn = nullptr;
    for (auto* s : {&GXSetTevColorOp, &GXSetTevAlphaOp}) s->fn = nullptr;
    GXSetTevSwapMode.fn = nullptr;
    TKV_FogSet.fn = nullptr;
    psdisp::TKV_StateInvalidate.fn = nullptr;
    OSReport.fn = nullptr;
    psdisp::TKV_CObjGetCurrent.fn = nullptr;
    psdisp::TKV_CObjGetViewingMtx.fn = nullptr;
    TKV_LObjGetLightMaskDiffuse.fn = nullptr;
    TKV_LObjGetLightMaskAttnFunc.fn = nullptr;
    psdisp::TKV_LObjGetCurrentByType.fn = nullptr;
  }

  // The calls from the first one that starts with `prefix` on.
  std::vector<std::string> matching(const std::string& prefix) const {
    std::vector<std::string> out;
    for (const auto& c : calls)
      if (c.rfind(prefix, 0) == 0) out.push_back(c);
    return out;
  }
  std::size_t count(const std::string& prefix) const { return matching(prefix).size(); }
};

}  // namespace quorl_runtime_test
