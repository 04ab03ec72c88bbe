#include "quorl_runtime/src/tu/shadow.hpp"

#include <algorithm>
#include <bit>
#include <cmath>

#include "quorl_core/src/console_math.hpp"
#include "quorl_core/src/panic.hpp"

namespace {

Vec3 sub(const Vec3& a, const Vec3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec3 scale(const Vec3& a, float f) { return {a.x * f, a.y * f, a.z * f}; }
float dot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
float length(const Vec3& a) { return quorl::fmath::console_sqrtf(dot(a, a)); }
Vec3 normalised(const Vec3& a) {
  float l = length(a);
  return {a.x / l, a.y / l, a.z / l};
}
Vec3 cross(const Vec3& a, const Vec3& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

const float float_max = std::bit_cast<float>(0x7F7FFFFFu);

}  // namespace

void TKV_ViewingRectInit(TKV_ViewingRect* rect, Vec3 eye, Vec3 interest, Vec3 up, std::uint32_t is_perspective) {
  QUORL_OVERRIDE(TKV_ViewingRectInit, rect, eye, interest, up, is_perspective);
  if (rect == nullptr) quorl::panic("assertion failed: !r.is_null()");
  rect->position = eye;
  rect->to_interest = sub(interest, eye);
  rect->direction = normalised(rect->to_interest);
  Vec3 u = normalised(up);
  rect->right_axis = cross(rect->direction, u);
  rect->up_axis = cross(rect->right_axis, rect->direction);
  rect->distance = length(rect->to_interest);
  rect->top = -float_max;
  rect->bottom = float_max;
  rect->left = float_max;
  rect->right = -float_max;
  rect->is_perspective = is_perspective;
}

void TKV_ViewingRectAddRect(TKV_ViewingRect* rect, const Vec3* point, float top, float bottom, float left,
                            float right) {
  QUORL_OVERRIDE(TKV_ViewingRectAddRect, rect, point, top, bottom, left, right);
  if (rect == nullptr || point == nullptr) quorl::panic("assertion failed: !r.is_null() && !p.is_null()");
  Vec3 v = sub(*point, rect->position);
  float depth = dot(v, rect->direction);
  Vec3 w;
  if (rect->is_perspective != 0) {
    if (depth <= 0.0f) return;
    float f = rect->distance / depth;
    v = scale(v, f);
    w = sub(v, rect->to_interest);
    top *= f;
    bottom *= f;
    left *= f;
    right *= f;
  } else {
    w = sub(v, scale(rect->direction, depth));
  }
  float x = dot(w, rect->right_axis);
  float y = dot(w, rect->up_axis);
  if (x + right > rect->right) rect->right = x + right;
  if (x + left < rect->left) rect->left = x + left;
  if (y + top > rect->top) rect->top = y + top;
  if (y + bottom < rect->bottom) rect->bottom = y + bottom;
}

std::int32_t TKV_ViewingRectCheck(const TKV_ViewingRect* rect) {
  QUORL_OVERRIDE(TKV_ViewingRectCheck, rect);
  if (rect == nullptr) quorl::panic("assertion failed: !r.is_null()");
  return rect->top > rect->bottom && rect->right > rect->left ? 1 : 0;
}

// --- Shadow objects ---

namespace {

namespace sgx = quorl_runtime::shadowgx;

[[noreturn]] void fail(const char* text) { quorl::panic(text); }

TKV_ImageDesc* image_of(const TKV_Shadow* s) { return s->texture->imagedesc; }

// Drops one reference of the camera the runtime's way.
void drop_camera(TKV_CObj* cobj) {
  quorl_types::gen::TKV_Obj& head = cobj->parent;
  if (head.ref_count != 0xFFFF && head.ref_count-- != 0) return;
  quorl_types::gen::_TKV_ClassInfo* info = head.parent.class_info;
  if (info->release == nullptr) fail("tkvDelete: release");
  reinterpret_cast<void (*)(quorl_types::gen::_TKV_Class*)>(info->release)(&head.parent);
  if (info->destroy == nullptr) fail("tkvDelete: destroy");
  reinterpret_cast<void (*)(quorl_types::gen::_TKV_Class*)>(info->destroy)(&head.parent);
}

}  // namespace

TKV_Shadow* TKV_ShadowAlloc() {
  QUORL_OVERRIDE(TKV_ShadowAlloc);
  auto* s = static_cast<TKV_Shadow*>(shadow::TKV_ObjAlloc(shadow::TKV_ShadowGetAllocData()));
  *s = {};
  s->camera = shadow::TKV_CObjAlloc();
  s->texture = shadow::TKV_TObjAlloc();
  s->texture->src = 0;
  s->texture->wrap_s = 0;
  s->texture->wrap_t = 0;
  s->texture->flags = SHADOW_TOBJ_FLAGS;
  s->texture->imagedesc = shadow::TKV_ImageDescAlloc();
  s->scaleS = 0.5f;
  s->scaleT = -0.5f;
  s->transS = 0.5f;
  s->transT = 0.5f;
  TKV_ImageDesc* d = image_of(s);
  d->width = 256;
  d->height = 256;
  d->format = 0;
  shadow::TKV_CObjSetViewportfx4(s->camera, 0.0f, 256.0f, 0.0f, 256.0f);
  shadow::TKV_CObjSetScissorx4(s->camera, 0, 256, 0, 256);
  return s;
}

void TKV_ShadowRemove(TKV_Shadow* s) {
  QUORL_OVERRIDE(TKV_ShadowRemove, s);
  if (s == nullptr) return;
  if (s->camera != nullptr) drop_camera(s->camera);
  while (s->objects != nullptr) {
    shadow::TKV_JObjUnref(reinterpret_cast<TKV_JObj*>(s->objects->data));
    shadow::TKV_SListRemove(&s->objects);
  }
  if (s->active != 0) shadow::TKV_MObjDeleteShadowTexture(s->texture);
  TKV_ImageDesc* d = image_of(s);
  if (d->image_ptr != nullptr) shadow::TKV_Free(d->image_ptr);
  shadow::TKV_ImageDescFree(d);
  shadow::TKV_TObjFree(s->texture);
  shadow::TKV_ObjFree(shadow::TKV_ShadowGetAllocData(), s);
}

void TKV_ShadowSetSize(TKV_Shadow* s, std::uint16_t w, std::uint16_t h) {
  QUORL_OVERRIDE(TKV_ShadowSetSize, s, w, h);
  if (s == nullptr || w == 0 || h == 0) fail("assertion failed: !s.is_null() && w > 0 && h > 0");
  TKV_ImageDesc* d = image_of(s);
  if (d->image_ptr != nullptr) {
    if (d->width == w && d->height == h) return;
    shadow::TKV_Free(d->image_ptr);
    d->image_ptr = nullptr;
  }
  std::uint32_t size = sgx::GXGetTexBufferSize(w, h, 0, 0, 0);
  if (size == 0) fail("assertion failed: size > 0");
  d->image_ptr = shadow::TKV_MemAlloc(static_cast<std::int32_t>(size));
  d->width = w;
  d->height = h;
  shadow::TKV_CObjSetViewportfx4(s->camera, 0.0f, static_cast<float>(w), 0.0f, static_cast<float>(h));
  shadow::TKV_CObjSetScissorx4(s->camera, 0, w, 0, h);
}

void TKV_ShadowSetActive(TKV_Shadow* s, std::int32_t on) {
  QUORL_OVERRIDE(TKV_ShadowSetActive, s, on);
  if (s == nullptr) fail("assertion failed: !s.is_null()");
  if ((on != 0) == (s->active != 0)) return;
  s->active = static_cast<std::uint32_t>(on);
  if (on != 0) {
    TKV_ImageDesc* d = image_of(s);
    if (d->image_ptr == nullptr) TKV_ShadowSetSize(s, d->width, d->height);
    shadow::TKV_MObjAddShadowTexture(s->texture);
  } else {
    shadow::TKV_MObjDeleteShadowTexture(s->texture);
  }
}

void TKV_ShadowAddObject(TKV_Shadow* s, TKV_JObj* jobj) {
  QUORL_OVERRIDE(TKV_ShadowAddObject, s, jobj);
  if (s == nullptr || jobj == nullptr) return;
  for (auto* c = s->objects; c != nullptr; c = c->next) {
    if (c->data == reinterpret_cast<std::uintptr_t>(jobj)) return;
  }
  shadow::TKV_SListAllocAndPrepend(&s->objects, jobj);
  std::uint16_t& count = jobj->object.ref_count;
  if (count + 1 == 0xFFFF) quorl::panic("assertion failed: ref_count + 1 != NO_REF");
  ++count;
}

void TKV_ShadowDeleteObject(TKV_Shadow* s, TKV_JObj* jobj) {
  QUORL_OVERRIDE(TKV_ShadowDeleteObject, s, jobj);
  if (s == nullptr) return;
  shadow::SList** link = &s->objects;
  while (*link != nullptr) {
    auto* held = reinterpret_cast<TKV_JObj*>((*link)->data);
    if (jobj != nullptr && held != jobj) {
      link = &(*link)->next;
      continue;
    }
    shadow::TKV_JObjUnref(held);
    shadow::TKV_SListRemove(link);
    if (jobj != nullptr) return;
  }
}

void TKV_ShadowSetViewingRect(TKV_Shadow* s, float top, float bottom, float left, float right) {
  QUORL_OVERRIDE(TKV_ShadowSetViewingRect, s, top, bottom, left, right);
  if (s == nullptr) fail("assertion failed: !s.is_null()");
  float d = shadow::TKV_CObjGetEyeDistance(s->camera);
  if (!(d > 0.0f)) fail("assertion failed: distance > 0.0");
  switch (shadow::TKV_CObjGetProjectionType(s->camera)) {
    case PROJ_ORTHO: shadow::TKV_CObjSetOrtho(s->camera, top, bottom, left, right); break;
    case PROJ_FRUSTUM: {
      float k = shadow::TKV_CObjGetNear(s->camera) / d;
      if (!(k > 0.0f)) fail("assertion failed: scale > 0.0");
      shadow::TKV_CObjSetFrustum(s->camera, top * k, bottom * k, left * k, right * k);
      break;
    }
    case PROJ_PERSPECTIVE: {
      float h = std::max(std::fabs(left), std::fabs(right));
      float v = std::max(std::fabs(top), std::fabs(bottom));
      shadow::TKV_CObjSetAspect(s->camera, h / v);
      shadow::TKV_CObjSetFov(s->camera, quorl::fmath::console_atanf(h / d));
      break;
    }
    default: fail("shadow:762");
  }
}

void TKV_ShadowInit(TKV_Shadow* s) {
  QUORL_OVERRIDE(TKV_ShadowInit, s);
  if (s == nullptr) fail("assertion failed: !s.is_null()");
  TKV_ImageDesc* d = image_of(s);
  sgx::GXSetTexCopySrc(0, 0, d->width, d->height);
  sgx::GXSetTexCopyDst(d->width, d->height, 0x20, 0);
}

void TKV_ShadowStartRender(TKV_Shadow* s) {
  QUORL_OVERRIDE(TKV_ShadowStartRender, s);
  if (s == nullptr) fail("assertion failed: !s.is_null()");
  if (s->camera == nullptr || s->texture == nullptr) {
    fail("assertion failed: !(*s).camera.is_null() && !(*s).texture.is_null()");
  }
  TKV_ImageDesc* d = image_of(s);
  if (d == nullptr) fail("assertion failed: !d.is_null()");
  if (s->objects == nullptr) return;
  shadow::TKV_CObjSetCurrent(s->camera);
  shadow::TKV_StateInitTev();
  // The rasterised colour and alpha pass through unchanged.
  TKV_TevDesc stage{};
  stage.flags = 1;
  stage.coord = 0xFF;
  stage.map = 0xFF;
  stage.color = 4;
  TKV_TevConf& c = stage.u.tevconf;
  c = {};
  c.clr_a = c.clr_b = c.clr_c = 15;
  c.clr_d = 10;
  c.clr_clamp = 1;
  c.alpha_a = c.alpha_b = c.alpha_c = 7;
  c.alpha_d = 5;
  c.alpha_clamp = 1;
  shadow::TKV_SetupTevStageAll(&stage);
  shadow::TKV_StateSetNumTexGens();
  const TKV_PEDesc pe{0x09, 0, 0, 0, 0, 4, 5, 15, 7, 7, 0, 7};
  shadow::TKV_SetupPEMode(0, &pe);
  TKV_Chan chan{};
  chan.chan = 4;
  chan.diff_fn = 2;
  chan.attn_fn = 2;
  chan.amb_color = {0, 0, 0, 0};
  chan.mat_color = {255, 255, 255, 255};
  shadow::TKV_SetupChannelAll(&chan);
  quorl_runtime::view::GXSetScissor(0, 0, d->width, d->height);
  drawBackgroundRect(s);
  chan.mat_color = {s->intensity, s->intensity, s->intensity, 255};
  shadow::TKV_SetupChannelAll(&chan);
  // A two-texel border keeps the white, so receivers beyond the square
  // sample no shadow.
  quorl_runtime::view::GXSetScissor(2, 2, d->width - 4u, d->height - 4u);
  for (auto* cell = s->objects; cell != nullptr; cell = cell->next) {
    shadow::TKV_JObjDispAll(reinterpret_cast<TKV_JObj*>(cell->data), nullptr, 5, SHADOW_RENDER_MODE);
  }
  shadow::TKV_CObjEndCurrent();
}

void drawBackgroundRect(TKV_Shadow* s) {
  Mtx identity = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
  quorl_runtime::gx::GXLoadPosMtxImm(identity, 0);
  quorl_runtime::sis::GXSetCurrentMtx(0);
  shadow::TKV_ClearVtxDesc();
  quorl_runtime::sis::GXSetVtxDesc(9, 1);
  quorl_runtime::sis::GXSetVtxAttrFmt(0, 9, 1, 4, 0);
  shadow::TKV_StateSetCullMode(2);
  TKV_CObj* c = s->camera;
  const float k = 1.2f;
  float t = k * shadow::TKV_CObjGetTop(c);
  float b = k * shadow::TKV_CObjGetBottom(c);
  float l = k * shadow::TKV_CObjGetLeft(c);
  float r = k * shadow::TKV_CObjGetRight(c);
  float z = -1.1f * shadow::TKV_CObjGetNear(c);
  namespace view = quorl_runtime::view;
  view::GXBegin(0x80, 0, 4);
  // Four three-float vertices written as six pairs.
  view::GXPosition2f32(l, t);
  view::GXPosition2f32(z, r);
  view::GXPosition2f32(t, z);
  view::GXPosition2f32(r, b);
  view::GXPosition2f32(z, l);
  view::GXPosition2f32(b, z);
}

void TKV_ShadowEndRender(TKV_Shadow* s) {
  QUORL_OVERRIDE(TKV_ShadowEndRender, s);
  if (s == nullptr) fail("assertion failed: !s.is_null()");
  TKV_ImageDesc* d = image_of(s);
  if (d->image_ptr == nullptr) TKV_ShadowSetSize(s, d->width, d->height);
  sgx::GXCopyTex(d->image_ptr, 1);
  quorl_runtime::video::GXPixModeSync();
  sgx::GXInvalidateTexAll();
  makeMatrix(s);
}

void makeMatrix(TKV_Shadow* s) {
  Mtx light = {};
  TKV_CObj* c = s->camera;
  switch (shadow::TKV_CObjGetProjectionType(c)) {
    case PROJ_PERSPECTIVE:
      shadow::MTXLightPerspective(light, shadow::TKV_CObjGetFov(c), TKV_CObjGetAspect(c), s->scaleS, s->scaleT,
                                  s->transS, s->transT);
      break;
    case PROJ_FRUSTUM: {
      float n = shadow::TKV_CObjGetNear(c);
      float t = shadow::TKV_CObjGetTop(c), b = shadow::TKV_CObjGetBottom(c);
      float l = shadow::TKV_CObjGetLeft(c), r = shadow::TKV_CObjGetRight(c);
      light[0][0] = (2.0f * n / (r - l)) * s->scaleS;
      light[0][2] = ((r + l) / (r - l)) * s->scaleS - s->transS;
      light[1][1] = (2.0f * n / (t - b)) * s->scaleT;
      light[1][2] = ((t + b) / (t - b)) * s->scaleT - s->transT;
      light[2][2] = -1.0f;
      break;
    }
    case PROJ_ORTHO:
      shadow::MTXLightOrtho(light, shadow::TKV_CObjGetTop(c), shadow::TKV_CObjGetBottom(c), shadow::TKV_CObjGetLeft(c),
                            shadow::TKV_CObjGetRight(c), s->scaleS, s->scaleT, s->transS, s->transT);
      break;
    default: fail("shadow:698");
  }
  shadow::PSMTXConcat(light, shadow::TKV_CObjGetViewingMtxPtr(c), mtx_rows(s->texture->mtx));
}
