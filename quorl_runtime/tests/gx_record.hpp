#pragma once
// Records the runtime's graphics calls: while a GxRecord lives, each graphics
// import slot holds a body that appends the call, as text, to its list. The
// recorded list is what the graphics layer will be asked to do.
#include <fmt/format.h>

#include <map>
#include <string>
#include <vector>

#include "quorl_runtime/src/imports.hpp"

namespace quorl_runtime_test {

class GxRecord {
 public:
  using u8 = std::uint8_t;
  using u32 = std::uint32_t;
  using GXColor = quorl_runtime::gx::GXColor;
  using GXColorS10 = quorl_runtime::gx::GXColorS10;
  using GXLightObj = quorl_runtime::gx::GXLightObj;

  GxRecord() {
    active_ = this;
    GXSetTevOrder.fn = [](u32 s, u32 c, u32 m, u32 ch) { add("GXSetTevOrder({}, {}, {}, {})", s, c, m, ch); };
    GXSetTevColorOp.fn = [](u32 s, u32 op, u32 bias, u32 scale, u8 clamp, u32 out) {
      add("GXSetTevColorOp({}, {}, {}, {}, {}, {})", s, op, bias, scale, clamp, out);
    };
    GXSetTevColorIn.fn = [](u32 s, u32 a, u32 b, u32 c, u32 d) {
      add("GXSetTevColorIn({}, {}, {}, {}, {})", s, a, b, c, d);
    };
    GXSetTevAlphaOp.fn = [](u32 s, u32 op, u32 bias, u32 scale, u8 clamp, u32 out) {
      add("GXSetTevAlphaOp({}, {}, {}, {}, {}, {})", s, op, bias, scale, clamp, out);
    };
    GXSetTevAlphaIn.fn = [](u32 s, u32 a, u32 b, u32 c, u32 d) {
      add("GXSetTevAlphaIn({}, {}, {}, {}, {})", s, a, b, c, d);
    };
    GXSetTevSwapMode.fn = [](u32 s, u32 ras, u32 tex) { add("GXSetTevSwapMode({}, {}, {})", s, ras, tex); };
    GXSetTevKColorSel.fn = [](u32 s, u32 sel) { add("GXSetTevKColorSel({}, {})", s, sel); };
    GXSetTevKAlphaSel.fn = [](u32 s, u32 sel) { add("GXSetTevKAlphaSel({}, {})", s, sel); };
    GXSetTevOp.fn = [](u32 s, u32 mode) { add("GXSetTevOp({}, {})", s, mode); };
    GXSetNumTevStages.fn = [](u8 n) { add("GXSetNumTevStages({})", n); };
    GXSetTevColorS10.fn = [](u32 reg, GXColorS10 c) {
      add("GXSetTevColorS10({}, {} {} {} {})", reg, c.r, c.g, c.b, c.a);
    };
    GXSetChanAmbColor.fn = [](u32 ch, GXColor c) { add("GXSetChanAmbColor({}, {})", ch, color(c)); };
    GXSetChanMatColor.fn = [](u32 ch, GXColor c) { add("GXSetChanMatColor({}, {})", ch, color(c)); };
    GXSetChanCtrl.fn = [](u32 ch, u8 enable, u32 amb, u32 mat, u32 lights, u32 diff, u32 attn) {
      add("GXSetChanCtrl({}, {}, {}, {}, {}, {}, {})", ch, enable, amb, mat, lights, diff, attn);
    };
    GXSetNumChans.fn = [](u8 n) { add("GXSetNumChans({})", n); };
    GXSetNumTexGens.fn = [](u8 n) { add("GXSetNumTexGens({})", n); };
    record_lights();
    namespace view = quorl_runtime::view;
    view::GXSetViewport.fn = [](float l, float t, float w, float h, float n, float f) {
      add("GXSetViewport({}, {}, {}, {}, {}, {})", l, t, w, h, n, f);
    };
    view::GXSetViewportJitter.fn = [](float l, float t, float w, float h, float n, float f, u32 field) {
      add("GXSetViewportJitter({}, {}, {}, {}, {}, {}, {})", l, t, w, h, n, f, field);
    };
    view::GXSetScissor.fn = [](u32 l, u32 t, u32 w, u32 h) { add("GXSetScissor({}, {}, {}, {})", l, t, w, h); };
    view::GXSetProjection.fn = [](const float(*m)[4], u32 type) { add("GXSetProjection({}, {})", matrix44(m), type); };
    view::GXBegin.fn = [](u8 primitive, u8 format, std::uint16_t n) {
      add("GXBegin({}, {}, {})", primitive, format, n);
    };
    view::GXPosition2f32.fn = [](float x, float y) { add("GXPosition2f32({}, {})", x, y); };
    view::GXColor4u8.fn = [](u8 r, u8 g, u8 b, u8 a) { add("GXColor4u8({}, {}, {}, {})", r, g, b, a); };
  }
  ~GxRecord() {
    for (auto* s : {&GXSetTevColorIn, &GXSetTevAlphaIn}) s->fn = nullptr;
    for (auto* s : {&GXSetTevColorOp, &GXSetTevAlphaOp}) s->fn = nullptr;
    for (auto* s : {&GXSetTevKColorSel, &GXSetTevKAlphaSel, &GXSetTevOp}) s->fn = nullptr;
    for (auto* s : {&GXSetNumTevStages, &GXSetNumChans, &GXSetNumTexGens}) s->fn = nullptr;
    for (auto* s : {&GXSetChanAmbColor, &GXSetChanMatColor}) s->fn = nullptr;
    GXSetTevOrder.fn = nullptr;
    GXSetTevSwapMode.fn = nullptr;
    GXSetTevColorS10.fn = nullptr;
    GXSetChanCtrl.fn = nullptr;
    stop_recording_lights();
    namespace view = quorl_runtime::view;
    view::GXSetViewport.fn = nullptr;
    view::GXSetViewportJitter.fn = nullptr;
    view::GXSetScissor.fn = nullptr;
    view::GXSetProjection.fn = nullptr;
    view::GXBegin.fn = nullptr;
    view::GXPosition2f32.fn = nullptr;
    view::GXColor4u8.fn = nullptr;
    active_ = nullptr;
  }
  GxRecord(const GxRecord&) = delete;
  GxRecord& operator=(const GxRecord&) = delete;

  // The calls so far; taking them starts a new list.
  std::vector<std::string> take() { return std::exchange(calls_, {}); }

  // A colour as its four bytes, "#rrggbbaa".
  static std::string color(GXColor c) { return fmt::format("#{:02x}{:02x}{:02x}{:02x}", c.r, c.g, c.b, c.a); }

  // Names a light object in the recorded calls (unnamed ones show their
  // address).
  void name(const GXLightObj* light, std::string text) { names_[light] = std::move(text); }
  // A 4 x 4 matrix by rows: "[a b c d; ...]", each value in its shortest
  // exact form.
  static std::string matrix44(const float (*m)[4]) {
    std::string text = "[";
    for (int r = 0; r < 4; ++r) {
      text += fmt::format("{}{} {} {} {}", r == 0 ? "" : "; ", m[r][0], m[r][1], m[r][2], m[r][3]);
    }
    return text + "]";
  }

 private:
  static std::string light(const GXLightObj* l) {
    auto it = active_->names_.find(l);
    return it != active_->names_.end() ? it->second : fmt::format("{}", static_cast<const void*>(l));
  }

  static void record_lights() {
    namespace gx = quorl_runtime::gx;
    gx::GXInitLightColor.fn = [](GXLightObj* l, GXColor c) { add("GXInitLightColor({}, {})", light(l), color(c)); };
    gx::GXInitLightPos.fn = [](GXLightObj* l, float x, float y, float z) {
      add("GXInitLightPos({}, {}, {}, {})", light(l), x, y, z);
    };
    gx::GXInitLightDir.fn = [](GXLightObj* l, float x, float y, float z) {
      add("GXInitLightDir({}, {}, {}, {})", light(l), x, y, z);
    };
    gx::GXInitLightAttn.fn = [](GXLightObj* l, float a0, float a1, float a2, float k0, float k1, float k2) {
      add("GXInitLightAttn({}, {}, {}, {}, {}, {}, {})", light(l), a0, a1, a2, k0, k1, k2);
    };
    gx::GXInitLightSpot.fn = [](GXLightObj* l, float cutoff, u32 fn) {
      add("GXInitLightSpot({}, {}, {})", light(l), cutoff, fn);
    };
    gx::GXInitLightDistAttn.fn = [](GXLightObj* l, float dist, float br, u32 fn) {
      add("GXInitLightDistAttn({}, {}, {}, {})", light(l), dist, br, fn);
    };
    gx::GXLoadLightObjImm.fn = [](const GXLightObj* l, u32 id) { add("GXLoadLightObjImm({}, {:#x})", light(l), id); };
  }
  static void stop_recording_lights() {
    namespace gx = quorl_runtime::gx;
    gx::GXInitLightColor.fn = nullptr;
    for (auto* s : {&gx::GXInitLightPos, &gx::GXInitLightDir}) s->fn = nullptr;
    gx::GXInitLightAttn.fn = nullptr;
    gx::GXInitLightSpot.fn = nullptr;
    gx::GXInitLightDistAttn.fn = nullptr;
    gx::GXLoadLightObjImm.fn = nullptr;
  }

  template <class... A>
  static void add(fmt::format_string<A...> f, A&&... args) {
    active_->calls_.push_back(fmt::format(f, std::forward<A>(args)...));
  }

  static inline GxRecord* active_ = nullptr;
  std::vector<std::string> calls_;
  std::map<const GXLightObj*, std::string> names_;
};

}  // namespace quorl_runtime_test
