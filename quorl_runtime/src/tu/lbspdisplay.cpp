#include "quorl_runtime/src/tu/lbspdisplay.hpp"

#include "quorl_core/src/fmath.hpp"
#include "quorl_core/src/panic.hpp"

namespace {

namespace sgx = quorl_runtime::sis;
namespace view = quorl_runtime::view;
using quorl_runtime::gx::GXColor;
using u8 = std::uint8_t;

constexpr std::uint16_t display_class = 14;
constexpr u8 display_plink = 15;

SpDisplayData* record_of(GObj* g) { return static_cast<SpDisplayData*>(g->user_data); }

u8 to_byte(float v) { return static_cast<u8>(quorl::fmath::to_s32(v)); }

// Stage 0's alpha: the texture alpha times the complement of register 0's.
void faded_alpha(u8 a) {
  sgx::GXSetTevColor(1, {0, 0, 0, a});
  GXSetTevAlphaIn(0, 7, 4, 1, 7);
  GXSetTevAlphaOp(0, 0, 0, 0, 1, 0);
}

void common_state(TKV_ImageDesc* d, sgx::GXTexObj* t) {
  sgx::GXInitTexObj(t, d->image_ptr, d->width, d->height, d->format, 0, 0, static_cast<u8>(d->mipmap));
  sgx::GXClearVtxDesc();
  sgx::GXSetCullMode(2);
  GXSetNumTexGens(1);
  sgx::GXSetZMode(0, 7, 0);
  sgx::GXLoadTexObj(t, 0);
  sgx::GXSetVtxAttrFmt(0, 9, 0, 4, 0);
  sgx::GXSetVtxAttrFmt(0, 13, 1, 4, 0);
  sgx::GXSetVtxDesc(9, 1);
  sgx::GXSetVtxDesc(13, 1);
}

struct BlurPass {
  u8 a;
  std::int8_t dx, dy;
};
constexpr BlurPass blur_passes[21] = {
    {0, 0, 0},     {127, 1, 0},  {169, -1, 0}, {191, 0, 1},  {204, 0, -1}, {212, 1, 1},  {218, -1, -1},
    {223, 1, -1},  {226, -1, 1}, {229, 2, 0},  {231, -2, 0}, {233, 2, 1},  {235, -2, 1}, {236, 2, -1},
    {238, -2, -1}, {239, 0, 2},  {240, 0, -2}, {240, 1, 2},  {241, 1, -2}, {242, -1, 2}, {242, -1, -2},
};

}  // namespace

TKV_ImageDesc* lb_800121FC(TKV_ImageDesc* desc, std::uint16_t width, std::uint16_t height, std::uint32_t format,
                           std::int16_t entry) {
  if (desc->image_ptr != nullptr) quorl::panic("TKV_ASSERT lbspdisplay:41 !image_desc->image_ptr");
  desc->width = width;
  desc->height = height;
  desc->format = format;
  desc->mipmap = 0;
  desc->minLOD = 0.0f;
  desc->maxLOD = 0.0f;
  std::uint32_t size = (lbspdisplay::GXGetTexBufferSize(width, height, format, 0, 0) + 31u) & ~31u;
  void* memory = entry != 0 ? lbspdisplay::lbDvd_PreloadFind(entry) : nullptr;
  desc->image_ptr = memory != nullptr ? memory : lbspdisplay::TKV_MemAlloc(static_cast<std::int32_t>(size));
  return desc;
}

void lb_800122C8(TKV_ImageDesc* desc, std::uint16_t left, std::uint16_t top, std::int32_t clear) {
  lbspdisplay::TKV_ImageDescCopyFromEFB(desc, left, top, clear != 0 ? 1 : 0, 1);
}

GObj* lb_800138EC(TKV_ImageDesc* desc, void (*render)(GObj*, std::int32_t), std::uint8_t priority, std::uint8_t fade,
                  float x, float y, float scale_x, float scale_y) {
  GObj* g = lbspdisplay::GObj_Create(display_class, display_plink, 0);
  TKV_CObj* c = lbspdisplay::TKV_CObjAlloc();
  lbspdisplay::TKV_CObjSetProjectionType(c, PROJ_ORTHO);
  const quorl_types::gen::TKV_RectF32 rect{0.0f, 640.0f, 0.0f, 480.0f};
  lbspdisplay::TKV_CObjSetViewport(c, &rect);
  const Scissor scissor{0, 640, 0, 480};
  lbspdisplay::TKV_CObjSetScissor(c, &scissor);
  const Vec3 eye{0.0f, 0.0f, 1.0f};
  const Vec3 interest{0.0f, 0.0f, 0.0f};
  lbspdisplay::TKV_CObjSetEyePosition(c, &eye);
  lbspdisplay::TKV_CObjSetInterest(c, &interest);
  lbspdisplay::TKV_CObjSetRoll(c, 0.0f);
  lbspdisplay::TKV_CObjSetNear(c, 0.0f);
  lbspdisplay::TKV_CObjSetFar(c, 2.0f);
  lbspdisplay::TKV_CObjSetOrtho(c, 0.0f, -480.0f, 0.0f, 640.0f);
  lbspdisplay::TKV_GObjObject_80390A70(g, tkv_gobj_camera_kind(), c);
  auto* r = static_cast<SpDisplayData*>(lbspdisplay::TKV_MemAlloc(sizeof(SpDisplayData)));
  *r = {x, y, scale_x, scale_y, fade, 0, 0, nullptr, desc, 0.0f};
  lbspdisplay::GObj_InitUserData(g, 0, &TKV_Free, r);
  lbspdisplay::GObj_SetupGXLinkMax(g, render != nullptr ? render : &fn_80013614, priority);
  return g;
}

void lb_800138CC(GObj* gobj, void (*callback)(GObj*, std::int32_t)) { record_of(gobj)->callback = callback; }

void lb_800138D8(GObj* gobj, std::uint8_t blur) {
  SpDisplayData* r = record_of(gobj);
  r->blur = blur;
  r->mode = 1;
}

void fn_80013614(GObj* gobj, std::int32_t pass) {
  SpDisplayData* r = record_of(gobj);
  if (r->callback != nullptr) r->callback(gobj, pass);
  lbspdisplay::TKV_CObjSetCurrent(static_cast<TKV_CObj*>(gobj->tkv_obj));
  sgx::TKV_StateSetZMode(0, 7, 0);
  sgx::GXSetCurrentMtx(0);
  Mtx v;
  lbspdisplay::TKV_CObjGetViewingMtx(lbspdisplay::TKV_CObjGetCurrent(), v);
  quorl_runtime::gx::GXLoadPosMtxImm(v, 0);
  sgx::GXSetTexCoordGen2(0, 1, 4, 60, 0, 125);
  sgx::TKV_SetupChannel(0);
  sgx::TKV_SetupChannel(1);
  sgx::TKV_StateSetNumChans(1);
  if (r->mode == 1) {
    if (r->tint != 0.0f) view::GXSetScissor(0, 110, 640, 290);
    lb_SpDisplayDrawBlurred(r->image, r->fade, r->blur, r->x, r->y, r->scale_x, r->scale_y, r->tint);
    return;
  }
  sgx::GXTexObj t{};
  lb_SpDisplaySetupPlain(r->image, &t);
  faded_alpha(r->fade);
  lb_SpDisplayDrawQuad(&t, r->x, r->y, r->image->width, r->image->height, r->scale_x, r->scale_y);
  sgx::TKV_StateInvalidate(2);
}

void lb_SpDisplaySetupPlain(TKV_ImageDesc* desc, quorl_runtime::sis::GXTexObj* tobj) {
  common_state(desc, tobj);
  GXSetNumTevStages(1);
  GXSetTevOrder(0, 0, 0, 4);
  GXSetTevColorIn(0, 15, 15, 15, 8);
  GXSetTevColorOp(0, 0, 0, 0, 1, 0);
  sgx::GXSetBlendMode(1, 4, 5, 0);
}

void lb_SpDisplaySetupTinted(TKV_ImageDesc* desc, quorl_runtime::sis::GXTexObj* tobj, float t) {
  common_state(desc, tobj);
  if (t != 0.0f) {
    GXSetNumTevStages(3);
    const GXColor k[3] = {
        {to_byte(255.0f - 179.0f * t), to_byte(68.4f * t), to_byte(60.8f * t), 0},
        {to_byte(150.0f * t), to_byte(255.0f - 120.0f * t), to_byte(120.0f * t), 0},
        {to_byte(29.0f * t), to_byte(26.1f * t), to_byte(255.0f - 231.8f * t), 0},
    };
    for (std::uint32_t s = 0; s < 3; ++s) {
      GXSetTevOrder(s, 0, 0, 4);
      GXSetTevSwapMode(s, s + 1, s + 1);
      sgx::GXSetTevKColor(s, k[s]);
      GXSetTevKColorSel(s, 0x0C + s);
      GXSetTevColorIn(s, 15, 8, 14, s == 0 ? 15 : 0);
      GXSetTevColorOp(s, 0, 0, 0, 1, 0);
      if (s != 0) {
        GXSetTevAlphaIn(s, 7, 7, 7, 0);
        GXSetTevAlphaOp(s, 0, 0, 0, 1, 0);
      }
    }
  } else {
    GXSetNumTevStages(1);
    GXSetTevOrder(0, 0, 0, 4);
    GXSetTevSwapMode(0, 0, 0);
    GXSetTevColorIn(0, 15, 15, 15, 8);
    GXSetTevColorOp(0, 0, 0, 0, 1, 0);
  }
  sgx::GXSetBlendMode(1, 4, 5, 0);
  sgx::GXSetColorUpdate(1);
  sgx::GXSetAlphaCompare(6, 0, 1, 6, 0);
}

void lb_SpDisplayDrawQuad(quorl_runtime::sis::GXTexObj*, float x, float y, float width, float height, float scale_x,
                          float scale_y) {
  float right = x + width * scale_x;
  float bottom = y + height * scale_y;
  view::GXBegin(0x80, 0, 4);
  view::GXPosition2f32(x, -y);
  sgx::GXTexCoord2f32(0.0f, 0.0f);
  view::GXPosition2f32(right, -y);
  sgx::GXTexCoord2f32(1.0f, 0.0f);
  view::GXPosition2f32(right, -bottom);
  sgx::GXTexCoord2f32(1.0f, 1.0f);
  view::GXPosition2f32(x, -bottom);
  sgx::GXTexCoord2f32(0.0f, 1.0f);
}

void lb_SpDisplayDrawBlurred(TKV_ImageDesc* desc, std::uint8_t fade, std::uint8_t blur, float x, float y, float scale_x,
                             float scale_y, float tint) {
  sgx::GXTexObj t{};
  lb_SpDisplaySetupTinted(desc, &t, tint);
  float u = static_cast<float>(blur) / 64.0f;
  for (int n = 0; n < 21; ++n) {
    const BlurPass& p = blur_passes[n];
    faded_alpha(n == 0 ? fade : p.a);
    lb_SpDisplayDrawQuad(&t, x + p.dx * u, y + p.dy * u, desc->width, desc->height, scale_x, scale_y);
  }
  sgx::TKV_StateInvalidate(2);
}
