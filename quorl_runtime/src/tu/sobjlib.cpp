#include "quorl_runtime/src/tu/sobjlib.hpp"

#include "quorl_core/src/console_math.hpp"
#include "quorl_core/src/fmath.hpp"
#include "quorl_core/src/gstatic.hpp"
#include "quorl_core/src/panic.hpp"
#include "quorl_runtime/src/tu/lbext.hpp"

QUORL_GBSS TKV_SObjLibState TKV_SObjLib;

namespace {

namespace sgx = quorl_runtime::sis;
using quorl_runtime::gx::GXColor;
using u8 = std::uint8_t;
using u32 = std::uint32_t;

// Graphics values.
constexpr u32 tf_i4 = 0, tf_i8 = 1, tf_ia4 = 2, tf_ia8 = 3, tf_rgb565 = 4, tf_rgb5a3 = 5, tf_rgba8 = 6;
constexpr u32 tf_c4 = 8, tf_c8 = 9, tf_c14x2 = 10, tf_cmpr = 14, tf_z24x8 = 0x16;
constexpr u32 zt_disable = 0, zt_replace = 2;
constexpr u32 cmp_less = 1, cmp_lequal = 3, cmp_always = 7;
constexpr u32 cull_back = 2, color0a0 = 4, null_id = 0xFF;
constexpr u32 cc_cprev = 0, cc_aprev = 1, cc_c0 = 2, cc_c1 = 4, cc_texc = 8, cc_konst = 14, cc_zero = 15;
constexpr u32 ca_aprev = 0, ca_a0 = 1, ca_texa = 4, ca_konst = 6, ca_zero = 7;
constexpr u32 op_add = 0, op_sub = 1, scale_1 = 0, scale_2 = 1, tevprev = 0, tevreg0 = 1, tevreg1 = 2;
constexpr u32 va_pos = 9, va_tex0 = 13, direct = 1, pos_xy = 0, tex_st = 1, f32 = 4;
constexpr u32 tg_mtx2x4 = 1, tg_tex0 = 4, identity = 60, ptidentity = 125;

GXColor gx(SObjColor c) { return {c.r, c.g, c.b, c.a}; }

void link_attach(GObj* owner, TKV_SObj* head) {
  sobjlib::TKV_GObjObject_80390ADC(owner);
  if (head != nullptr) sobjlib::TKV_GObjObject_80390A70(owner, TKV_SObjLib.kind, head);
}

// Takes the object out of its owner's chain; a head hands the owner to
// the next object.
void unlink(TKV_SObj* sobj) {
  GObj* owner = sobj->gobj;
  bool head = owner != nullptr && owner->tkv_obj == sobj;
  if (sobj->prev != nullptr) sobj->prev->next = sobj->next;
  if (sobj->next != nullptr) sobj->next->prev = sobj->prev;
  if (head) link_attach(owner, sobj->next);
  sobj->next = nullptr;
  sobj->prev = nullptr;
}

void op(u32 stage, bool clamp, u32 colour_op = op_add, u32 scale = scale_1) {
  GXSetTevColorOp(stage, colour_op, 0, scale, clamp ? 1 : 0, tevprev);
}
void alpha_op(u32 stage, bool clamp, u32 alpha_op_kind = op_add) {
  GXSetTevAlphaOp(stage, alpha_op_kind, 0, scale_1, clamp ? 1 : 0, tevprev);
}

void yuv_combiner() {
  GXSetTevOrder(0, 1, 1, null_id);
  GXSetTevOrder(1, 1, 2, null_id);
  GXSetTevOrder(2, 0, 0, null_id);
  GXSetTevOrder(3, null_id, null_id, null_id);
  GXSetTevColorS10(tevreg0, {-90, 0, -114, 135});
  sgx::GXSetTevKColor(0, {0, 0, 226, 88});
  sgx::GXSetTevKColor(1, {179, 0, 0, 182});
  sgx::GXSetTevKColor(2, {255, 0, 255, 128});
  sgx::GXSetTevSwapModeTable(0, 0, 1, 2, 3);
  // Stage 0: Y with the first constants.
  GXSetTevKColorSel(0, 0x0C);
  GXSetTevKAlphaSel(0, 0x1C);
  GXSetTevColorIn(0, cc_zero, cc_texc, cc_konst, cc_c0);
  op(0, false);
  GXSetTevAlphaIn(0, ca_zero, ca_texa, ca_konst, ca_a0);
  alpha_op(0, false, op_sub);
  // Stage 1: U.
  GXSetTevKColorSel(1, 0x0D);
  GXSetTevKAlphaSel(1, 0x1D);
  GXSetTevColorIn(1, cc_zero, cc_texc, cc_konst, cc_cprev);
  op(1, false, op_add, scale_2);
  GXSetTevAlphaIn(1, ca_zero, ca_texa, ca_konst, ca_aprev);
  alpha_op(1, false, op_sub);
  // Stage 2: V.
  GXSetTevColorIn(2, cc_texc, cc_zero, cc_zero, cc_cprev);
  op(2, true);
  GXSetTevAlphaIn(2, ca_texa, ca_zero, ca_zero, ca_aprev);
  alpha_op(2, true);
  // Stage 3: the mix into RGB.
  GXSetTevKColorSel(3, 0x0E);
  GXSetTevColorIn(3, cc_aprev, cc_cprev, cc_konst, cc_zero);
  op(3, true);
  GXSetTevAlphaIn(3, ca_zero, ca_zero, ca_zero, ca_zero);
  alpha_op(3, true);
  sgx::GXSetBlendMode(0, 1, 0, 0);
}

void blend() { sgx::GXSetBlendMode(1, 4, 5, 0); }

void format_combiner(const TKV_SObj* sobj, u32 fmt) {
  switch (fmt) {
    case tf_i4:
    case tf_i8:
    case tf_ia4:
    case tf_ia8:
      sgx::GXSetTevColor(tevreg0, gx(sobj->x38_color));
      sgx::GXSetTevColor(tevreg1, gx(sobj->x3C_color));
      GXSetTevOrder(0, 0, 0, color0a0);
      GXSetTevColorIn(0, cc_c0, cc_c1, cc_texc, cc_zero);
      op(0, true);
      GXSetTevAlphaIn(0, ca_zero, ca_zero, ca_zero, ca_texa);
      alpha_op(0, true);
      break;
    case tf_rgb565:
      sgx::GXSetTevColor(tevreg0, gx(sobj->x3C_color));
      GXSetTevOrder(0, 0, 0, color0a0);
      GXSetTevColorIn(0, cc_zero, cc_texc, cc_c0, cc_zero);
      op(0, true);
      GXSetTevAlphaIn(0, ca_zero, ca_zero, ca_zero, ca_a0);
      alpha_op(0, true);
      break;
    case tf_rgb5a3:
    case tf_rgba8:
    case tf_c4:
    case tf_c8:
    case tf_c14x2:
    case tf_cmpr:
      sgx::GXSetTevColor(tevreg0, gx(sobj->x3C_color));
      GXSetTevOrder(0, 0, 0, color0a0);
      GXSetTevColorIn(0, cc_zero, cc_texc, cc_c0, cc_zero);
      op(0, true);
      GXSetTevAlphaIn(0, ca_zero, ca_texa, ca_a0, ca_zero);
      alpha_op(0, true);
      break;
    default: break;
  }
  blend();
}

void depth_combiner(TKV_SObj* sobj) {
  sgx::GXLoadTexObj(&sobj->x7C_texobj, 1);
  sgx::GXSetTevColor(tevreg0, gx(sobj->x3C_color));
  GXSetTevOrder(0, 0, 0, color0a0);
  GXSetTevColorIn(0, cc_zero, cc_texc, cc_c0, cc_zero);
  op(0, true);
  GXSetTevAlphaIn(0, ca_zero, ca_zero, ca_zero, ca_a0);
  alpha_op(0, true);
  GXSetTevOrder(1, 0, 1, color0a0);
  GXSetTevColorIn(1, cc_zero, cc_zero, cc_zero, cc_cprev);
  op(1, true);
  GXSetTevAlphaIn(1, ca_zero, ca_zero, ca_zero, ca_a0);
  alpha_op(1, true);
  blend();
}

// a − b·c + d·e: the first product a single step, the second fused.
float corner(float a, float b, float c, float d, float e) { return quorl::fmath::fused(d, e, a - b * c); }

}  // namespace

TKV_SObj* TKV_SObjCreate(GObj* owner, TKV_SObjDesc2* desc, std::uint32_t wrap_s, std::uint32_t wrap_t,
                         std::uint8_t priority, std::int32_t has_second) {
  void* block = sobjlib::sobj_alloc.installed() ? sobjlib::sobj_alloc() : sobjlib::TKV_ObjAlloc(&TKV_SObjLib.pool);
  if (block == nullptr) quorl::panic("TKV_SObjLib assertion");
  auto* s = static_cast<TKV_SObj*>(block);
  TKV_SObjImageDesc* image = desc->desc.image;
  if (TKV_SObjTlutDesc* tlut = desc->desc.tlut; tlut != nullptr) {
    sgx::GXInitTlutObj(&s->x70_tlutobj, tlut->data, tlut->format, tlut->entries);
    sgx::GXInitTexObjCI(&s->x50_texobj, image->data, image->width, image->height, image->format, wrap_s, wrap_t,
                        static_cast<u8>(image->mipmap), tlut->name);
  } else {
    sgx::GXInitTexObj(&s->x50_texobj, image->data, image->width, image->height, image->format, wrap_s, wrap_t,
                      static_cast<u8>(image->mipmap));
  }
  if (has_second != 0) {
    TKV_SObjImageDesc* second = desc->image2;
    sgx::GXInitTexObj(&s->x7C_texobj, second->data, second->width, second->height, second->format, wrap_s, wrap_t,
                      static_cast<u8>(second->mipmap));
  }
  s->x0 = nullptr;
  s->next = nullptr;
  s->prev = nullptr;
  s->x10 = s->x14 = 0.0f;
  s->x18 = 0.0f;
  s->x1C = s->x20 = 1.0f;
  s->x38_color = {255, 255, 255, 255};
  s->x3C_color = {255, 255, 255, 255};
  s->x40 = has_second != 0 ? SOBJ_DEPTH_TEXTURE : 0;
  s->x48 = 0;
  s->x4C_callback = nullptr;
  s->gobj = owner;
  s->x34 = image->width;
  s->x36 = image->height;
  s->x24 = s->x28 = 0.0f;
  s->x2C = static_cast<float>(image->width) / static_cast<float>(sgx::GXGetTexObjWidth(&s->x50_texobj));
  s->x30 = static_cast<float>(image->height) / static_cast<float>(sgx::GXGetTexObjHeight(&s->x50_texobj));
  s->x44 = 0;
  TKV_SObjLib_803A44D4(owner, s, priority);
  return s;
}

void TKV_SObjLib_803A44D4(GObj* owner, TKV_SObj* sobj, std::uint8_t priority) {
  auto* head = static_cast<TKV_SObj*>(owner->tkv_obj);
  bool in_chain = false;
  for (TKV_SObj* s = head; s != nullptr; s = s->next) in_chain |= s == sobj;
  sobj->gobj = owner;
  if (in_chain) {
    unlink(sobj);
    head = static_cast<TKV_SObj*>(owner->tkv_obj);
  }
  TKV_SObj* after = nullptr;
  for (TKV_SObj* s = head; s != nullptr && s->x44 <= priority; s = s->next) after = s;
  sobj->prev = after;
  if (after != nullptr) {
    sobj->next = after->next;
    if (after->next != nullptr) after->next->prev = sobj;
    after->next = sobj;
  } else {
    sobj->next = head;
    if (head != nullptr) head->prev = sobj;
    link_attach(owner, sobj);
  }
  sobj->x44 = priority;
}

void TKV_SObjLib_803A466C(TKV_SObj* sobj) {
  if (sobj == nullptr) return;
  unlink(sobj);
  if (sobjlib::sobj_free.installed()) {
    sobjlib::sobj_free(sobj);
  } else {
    sobjlib::TKV_ObjFree(&TKV_SObjLib.pool, sobj);
  }
}

void TKV_SObjLib_803A4740(TKV_SObj* sobj) {
  while (sobj != nullptr) {
    TKV_SObj* next = sobj->next;
    TKV_SObjLib_803A466C(sobj);
    sobj = next;
  }
}

void TKV_SObjLib_803A49E0(GObj* owner, std::int32_t) {
  for (auto* s = static_cast<TKV_SObj*>(owner->tkv_obj); s != nullptr; s = s->next) {
    if (owner->obj_kind != TKV_SObjLib.kind) {
      OSReport("BadOBJ for SOBJ-displayfunc\n");
      return;
    }
    if (s->x4C_callback != nullptr) s->x4C_callback(s);
    TKV_SObjLib_803A4A68(s);
  }
}

void TKV_SObjLib_803A4A68(TKV_SObj* sobj) {
  if ((sobj->x40 & SOBJ_HIDDEN) != 0) return;
  u32 fmt = sgx::GXGetTexObjFmt(&sobj->x50_texobj);
  float w = sobj->x34;
  float h = sobj->x36;
  float cx = sobj->x10;
  float cy = sobj->x14;
  if ((sobj->x40 & SOBJ_CENTRED) == 0) {
    cx = cx + w * sobj->x1C / 2.0f;
    cy = cy + h * sobj->x20 / 2.0f;
  }
  sgx::GXClearVtxDesc();
  bool depth = (sobj->x40 & SOBJ_DEPTH_TEXTURE) != 0;
  bool yuv = (sobj->x40 & SOBJ_YUV) != 0;
  if (depth) {
    sgx::GXSetZTexture(zt_replace, tf_z24x8, 0);
    sgx::TKV_StateSetZMode(1, cmp_less, (sobj->x40 & SOBJ_DEPTH_NO_UPDATE) != 0 ? 0 : 1);
    sgx::TKV_StateSetZCompLoc(0);
    sgx::GXSetCullMode(cull_back);
    GXSetNumTexGens(1);
    GXSetNumTevStages(2);
  } else {
    sgx::TKV_StateSetZMode(1, cmp_always, 0);
    sgx::GXSetCullMode(cull_back);
    GXSetNumTexGens(yuv ? 2 : 1);
    GXSetNumTevStages(yuv ? 4 : 1);
  }
  if (fmt == tf_c4 || fmt == tf_c8) sgx::GXLoadTlut(&sobj->x70_tlutobj, 0);
  if (!yuv) sgx::GXLoadTexObj(&sobj->x50_texobj, 0);
  sgx::GXSetVtxAttrFmt(0, va_pos, pos_xy, f32, 0);
  sgx::GXSetVtxAttrFmt(0, va_tex0, tex_st, f32, 0);
  sgx::GXSetVtxDesc(va_pos, direct);
  sgx::GXSetVtxDesc(va_tex0, direct);
  sgx::GXSetColorUpdate(1);
  sgx::GXSetAlphaUpdate(0);
  sgx::GXSetAlphaCompare(cmp_always, 0, 0, cmp_always, 0);
  if (yuv) {
    yuv_combiner();
  } else if (depth) {
    depth_combiner(sobj);
  } else {
    format_combiner(sobj, fmt);
  }

  float hw = w * sobj->x1C / 2.0f;
  float hh = h * sobj->x20 / 2.0f;
  float s = quorl::fmath::console_sinf(sobj->x18);
  float k = quorl::fmath::console_cosf(sobj->x18);
  namespace view = quorl_runtime::view;
  view::GXBegin(0x80, 0, 4);
  view::GXPosition2f32(corner(cx, hw, k, hh, s), -corner(cy, hh, k, -hw, s));
  sgx::GXTexCoord2f32(sobj->x24, sobj->x28);
  view::GXPosition2f32(corner(cx, -hw, k, hh, s), -corner(cy, hh, k, hw, s));
  sgx::GXTexCoord2f32(sobj->x2C, sobj->x28);
  view::GXPosition2f32(corner(cx, -hw, k, -hh, s), -corner(cy, -hh, k, hw, s));
  sgx::GXTexCoord2f32(sobj->x2C, sobj->x30);
  view::GXPosition2f32(corner(cx, hw, k, -hh, s), -corner(cy, -hh, k, -hw, s));
  sgx::GXTexCoord2f32(sobj->x24, sobj->x30);
  if (depth) sgx::GXSetZTexture(zt_disable, tf_z24x8, 0);
  sgx::TKV_StateInvalidate(-1);
  sgx::TKV_StateReset();
  sgx::TKV_StateSetZMode(1, cmp_lequal, 1);
}

void TKV_SObjLib_803A55DC(GObj* gobj, std::uint16_t width, std::uint16_t height, std::uint32_t priority) {
  TKV_CObj* cobj = sobjlib::TKV_CObjAlloc();
  if (cobj == nullptr) OSPanic("cobj", 1954, "cobj");
  cobj->projection_type = PROJ_ORTHO;
  cobj->viewport = {0.0f, static_cast<float>(width), 0.0f, static_cast<float>(height)};
  Scissor scissor{0, width, 0, height};
  cobj->scissor = scissor;
  Vec3 eye{0.0f, 0.0f, 1.0f};
  Vec3 interest{0.0f, 0.0f, 0.0f};
  sobjlib::TKV_CObjSetEyePosition(cobj, &eye);
  sobjlib::TKV_CObjSetInterest(cobj, &interest);
  sobjlib::TKV_CObjSetRoll(cobj, 0.0f);
  cobj->near = 0.0f;
  cobj->far = 2.0f;
  cobj->projection_param.ortho.top = 0.0f;
  cobj->projection_param.ortho.bottom = -static_cast<float>(height);
  cobj->projection_param.ortho.left = 0.0f;
  cobj->projection_param.ortho.right = static_cast<float>(width);
  sobjlib::TKV_GObjObject_80390A70(gobj, tkv_gobj_camera_kind(), cobj);
  sobjlib::GObj_SetupGXLinkMax(gobj, &TKV_SObjLib_803A54EC, static_cast<u8>(priority));
}

void TKV_SObjLib_803A54EC(GObj* camera, std::int32_t) {
  if (sobjlib::TKV_CObjSetCurrent(static_cast<TKV_CObj*>(camera->tkv_obj))) {
    sgx::GXSetCurrentMtx(0);
    quorl_runtime::gx::GXLoadPosMtxImm(sobjlib::TKV_CObjGetViewingMtxPtr(sobjlib::TKV_CObjGetCurrent()), 0);
    sgx::GXSetTexCoordGen2(0, tg_mtx2x4, tg_tex0, identity, 0, ptidentity);
    sgx::GXSetTexCoordGen2(1, tg_mtx2x4, tg_tex0, identity, 0, ptidentity);
    sgx::TKV_SetupChannel(0);
    sgx::TKV_SetupChannel(1);
    sgx::TKV_StateSetNumChans(1);
    sobjlib::TKV_GObj_80390ED0(camera, 1);
    sobjlib::TKV_CObjEndCurrent();
  } else {
    OSReport("Out CameraDisp Range\n");
  }
  sgx::TKV_StateInvalidate(-1);
  sgx::TKV_StateSetZMode(1, cmp_lequal, 1);
}
