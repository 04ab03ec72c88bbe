#include "quorl_runtime/src/tu/cobj.hpp"

#include <fmt/format.h>

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>

#include "quorl_core/src/console_math.hpp"
#include "quorl_core/src/fmath.hpp"
#include "quorl_core/src/gstatic.hpp"
#include "quorl_core/src/panic.hpp"
#include "quorl_runtime/src/imports.hpp"
#include "quorl_runtime/src/tu/lbext.hpp"
#include "quorl_runtime/src/tu/mtxvec.hpp"

namespace gen = quorl_types::gen;
namespace view = quorl_runtime::view;

namespace {

// A camera's animation object, and the descriptions it is made from, are
// the animation unit's own.
static_assert(sizeof(gen::TKV_AObj) == sizeof(::TKV_AObj));
static_assert(offsetof(gen::TKV_AObj, fobj) == offsetof(::TKV_AObj, fobj));
static_assert(offsetof(gen::TKV_AObj, jobj) == offsetof(::TKV_AObj, jobj));
static_assert(sizeof(gen::TKV_AObjDesc) == sizeof(::TKV_AObjDesc));
static_assert(offsetof(gen::TKV_AObjDesc, fobjdesc) == offsetof(::TKV_AObjDesc, fobjdesc));
static_assert(offsetof(gen::TKV_AObjDesc, obj_id) == offsetof(::TKV_AObjDesc, obj_id));
::TKV_AObj* anim_of(gen::TKV_AObj* aobj) { return reinterpret_cast<::TKV_AObj*>(aobj); }
gen::TKV_AObj* record_of(::TKV_AObj* aobj) { return reinterpret_cast<gen::TKV_AObj*>(aobj); }
const ::TKV_AObjDesc* desc_of(gen::TKV_AObjDesc* desc) { return reinterpret_cast<const ::TKV_AObjDesc*>(desc); }

TKV_CObj* cobj_of(gen::_TKV_Class* object) { return reinterpret_cast<TKV_CObj*>(object); }
TKV_CObjInfo* class_of(TKV_CObj* cobj) { return reinterpret_cast<TKV_CObjInfo*>(cobj->parent.parent.class_info); }
// What a camera class passes on to: the built-in class's parent.
gen::_TKV_ClassInfo* parent_class() { return tkvCObj.parent.head.parent; }

// The smallest normal float: a difference or vector no larger in every
// component counts as none.
constexpr float kTiny = std::numeric_limits<float>::min();
constexpr float kPi = std::bit_cast<float>(0x40490FDBu);
constexpr float kHalfPi = std::bit_cast<float>(0x3FC90FDBu);
constexpr float kDegToRad = 0.017453292f;
// The bottom-half pass starts this many lines above the middle of the EFB.
constexpr float kHalfOverlap = 8.0f;

Vec3 vec_of(const gen::Vec3& v) { return {v.x, v.y, v.z}; }
gen::Vec3 record_vec(const Vec3& v) { return {v.x, v.y, v.z}; }

bool is_tiny(const Vec3& v) { return std::fabs(v.x) <= kTiny && std::fabs(v.y) <= kTiny && std::fabs(v.z) <= kTiny; }

// The runtime's assertion stop of this unit's accessors.
[[noreturn]] void cobj_assert(std::uint32_t line) {
  OSReport("assertion \"%s\" failed", "cobj");
  quorl::panic(fmt::format("OSPanic: cobj.c:{}: ", line));
}

// The runtime's fatal report.
[[noreturn]] void cobj_fatal(std::uint32_t line, const char* message) {
  if (quorl_runtime::report::OSReport.installed()) OSReport("%s in %s on line %d.\n", message, "cobj.c", line);
  quorl::panic(fmt::format("OSPanic: cobj.c:{}: {}", line, message));
}

TKV_CObj* new_cobj(gen::_TKV_ClassInfo* info, std::uint32_t line) {
  auto* cobj = reinterpret_cast<TKV_CObj*>(cobj::tkvNew(info));
  if (cobj == nullptr) cobj_assert(line);
  return cobj;
}

void load(TKV_CObj* cobj, TKV_CObjDesc* desc) {
  auto op = class_of(cobj)->load;
  if (op == nullptr) quorl::panic("CObjInfo.load");
  op(cobj, desc);
}

// The effective aspect of a perspective camera whose aspect follows the
// view: the authored aspect widened by the view's projection scale.
void refresh_aspect(TKV_CObj* cobj) {
  if (cobj->view_auto == 0 || cobj->projection_type != PROJ_PERSPECTIVE) return;
  const float scale = std::bit_cast<float>(view::View_ProjectionScaleBits());
  cobj->projection_param.perspective.aspect = scale * cobj->view_authored_aspect;
}

void mark_dirty(TKV_CObj* cobj) { cobj->flags |= COBJ_VIEW_DIRTY | COBJ_INV_STALE; }

// The up-vector form: the unit vector of `up`, (0, 1, 0) for none.
void store_up_vector(TKV_CObj* cobj, const Vec3& up) {
  Vec3 n{0.0f, 1.0f, 0.0f};
  if (!is_tiny(up)) PSVECNormalize(&up, &n);
  const gen::Vec3& old = cobj->u.up;
  // Written as equality tests so that a NaN on either side counts as a change.
  if (!(n.x == old.x && n.y == old.y && n.z == old.z)) mark_dirty(cobj);
  cobj->u.up = record_vec(n);
}

// Scissor values: clamped to [0, 2^32 - 1] and truncated; NaN gives 0.
std::uint32_t scissor_value(float v) {
  if (!(v > 0.0f)) return 0;
  if (v >= 4294967296.0f) return 0xFFFFFFFFu;
  return static_cast<std::uint32_t>(v);
}

void set_scissor(float left, float top, float width, float height) {
  view::GXSetScissor(scissor_value(left), scissor_value(top), scissor_value(width), scissor_value(height));
}

// The half-height of the near plane of a perspective camera.
float near_half_height(const TKV_CObj* cobj) {
  const float fov = cobj->projection_param.perspective.fov;
  return cobj->near * quorl::fmath::console_tanf((fov * 0.5f) * kDegToRad);
}

// The projection of the part of the viewport a half pass shows: the frustum
// from `top` to `bottom` (fractions of the whole, +1 the top edge and -1 the
// bottom edge of a perspective view). 1 for an orthographic one.
std::int32_t half_projection(TKV_CObj* cobj, float (*m)[4], bool top_half, float f) {
  const auto& p = cobj->projection_param;
  switch (cobj->projection_type) {
    case PROJ_PERSPECTIVE: {
      const float t = near_half_height(cobj);
      const float r = p.perspective.aspect * t;
      if (top_half) {
        MTXFrustum(m, t, (1.0f - 2.0f * f) * t, -r, r, cobj->near, cobj->far);
      } else {
        MTXFrustum(m, (2.0f * f - 1.0f) * t, -t, -r, r, cobj->near, cobj->far);
      }
      return 0;
    }
    case PROJ_FRUSTUM:
    case PROJ_ORTHO: {
      const auto& b = p.frustum;
      float top = b.top;
      float bottom = b.bottom;
      if (top_half) {
        bottom = b.top - (b.top - b.bottom) * f;
      } else {
        top = b.bottom + (b.top - b.bottom) * f;
      }
      if (cobj->projection_type == PROJ_FRUSTUM) {
        MTXFrustum(m, top, bottom, b.left, b.right, cobj->near, cobj->far);
        return 0;
      }
      MTXOrtho(m, top, bottom, b.left, b.right, cobj->near, cobj->far);
      return 1;
    }
    default: return 0;
  }
}

// Viewport, scissor and projection of one render pass; false when the
// camera lies outside the half of the frame being drawn.
bool setup_pass(TKV_CObj* cobj, std::uint32_t pass, float (*m)[4], std::int32_t& ortho) {
  const GXRenderModeObj& r = TKV_VIData.current.vi.rmode;
  const auto& vp = cobj->viewport;
  const auto& sc = cobj->scissor;
  switch (pass) {
    case TKV_RP_SCREEN: {
      const float sx = static_cast<float>(r.fbWidth) / static_cast<float>(r.viWidth);
      const float sy = static_cast<float>(r.efbHeight) / static_cast<float>(r.viHeight);
      const float left = vp.left * sx;
      const float top = vp.top * sy;
      const float width = (vp.right - vp.left) * sx;
      const float height = (vp.bottom - vp.top) * sy;
      if (r.field_rendering != 0) {
        view::GXSetViewportJitter(left, top, width, height, 0.0f, 1.0f, view::VIGetNextField());
      } else {
        view::GXSetViewport(left, top, width, height, 0.0f, 1.0f);
      }
      const float sleft = sc.left * sx;
      const float stop = sc.top * sy;
      set_scissor(sleft, stop, sc.right * sx - sleft, sc.bottom * sy - stop);
      ortho = makeProjectionMtx(cobj, m);
      return true;
    }
    case TKV_RP_TOPHALF: {
      const auto h = static_cast<float>(r.efbHeight);
      if (vp.top >= h) return false;
      const float v = (vp.bottom < h ? vp.bottom : h) - vp.top;
      set_scissor(vp.left, vp.top, vp.right - vp.left, v);
      view::GXSetViewport(vp.left, vp.top, vp.right - vp.left, v, 0.0f, 1.0f);
      ortho = half_projection(cobj, m, true, v / (vp.bottom - vp.top));
      return true;
    }
    case TKV_RP_BOTTOMHALF: {
      const float o = static_cast<float>(r.efbHeight) - kHalfOverlap;
      if (o > vp.bottom) return false;
      const float above = static_cast<float>(sc.top) - o;
      const float stop = above > 0.0f ? above : 0.0f;
      set_scissor(sc.left, stop, static_cast<float>(sc.right) - static_cast<float>(sc.left),
                  (static_cast<float>(sc.bottom) - o) - stop);
      const float top = (vp.top > o ? vp.top : o) - o;
      const float v = (vp.bottom - o) - top;
      view::GXSetViewport(vp.left, top, vp.right - vp.left, v, 0.0f, 1.0f);
      ortho = half_projection(cobj, m, false, v / (vp.bottom - vp.top));
      return true;
    }
    case TKV_RP_OFFSCREEN: {
      view::GXSetViewport(vp.left, vp.top, vp.right - vp.left, vp.bottom - vp.top, 0.0f, 1.0f);
      view::GXSetScissor(sc.left, sc.top, static_cast<std::uint32_t>(sc.right - sc.left),
                         static_cast<std::uint32_t>(sc.bottom - sc.top));
      ortho = makeProjectionMtx(cobj, m);
      return true;
    }
    default: cobj_fatal(624, "unkown type of render pass.\n");
  }
}

void update_viewing_mtx(TKV_CObj* cobj, bool observe) {
  if (cobj == nullptr || (cobj->flags & COBJ_VIEW_FROZEN) != 0) return;
  TKV_WObj* eyepos = cobj->eyepos;
  TKV_WObj* interest = cobj->interest;
  const bool moved = (eyepos != nullptr && (eyepos->flags & WOBJ_MOVED) != 0) ||
                     (interest != nullptr && (interest->flags & WOBJ_MOVED) != 0);
  if ((cobj->flags & COBJ_VIEW_DIRTY) == 0 && !moved) return;
  Vec3 eye{};
  Vec3 up{};
  Vec3 target{};
  TKV_CObjGetEyePosition(cobj, &eye);
  TKV_CObjGetUpVector(cobj, &up);
  TKV_CObjGetInterest(cobj, &target);
  auto view_mtx = reinterpret_cast<MtxPtr>(cobj->view_mtx);
  C_MTXLookAt(view_mtx, &eye, &up, &target);
  if (observe && view::view_observer.installed()) view::view_observer(view_mtx, &eye, &up, &target);
  if (eyepos != nullptr) eyepos->flags &= ~WOBJ_MOVED;
  if (interest != nullptr) interest->flags &= ~WOBJ_MOVED;
  cobj->flags = (cobj->flags & ~COBJ_VIEW_DIRTY) | COBJ_INV_STALE;
}

// One component of the eye or interest position.
void set_component(TKV_CObj* cobj, bool eye, std::uint32_t axis, float value) {
  Vec3 pos{};
  if (eye) {
    TKV_CObjGetEyePosition(cobj, &pos);
  } else {
    TKV_CObjGetInterest(cobj, &pos);
  }
  float* c[3] = {&pos.x, &pos.y, &pos.z};
  *c[axis] = value;
  if (eye) {
    TKV_CObjSetEyePosition(cobj, &pos);
  } else {
    TKV_CObjSetInterest(cobj, &pos);
  }
}

}  // namespace

QUORL_GDATA TKV_CObjInfo tkvCObj = uninitialised_class<TKV_CObjInfo>(&CObjInfoInit);
QUORL_GBSS TKV_CObjState TKV_CObjLib;

// --- Class ---

void CObjInfoInit() {
  cobj::tkvInitClassInfo(&tkvCObj.parent, cobj::tkvObj.get(), "syspelquin_base_library", "tkv_cobj",
                         sizeof(TKV_CObjInfo), sizeof(TKV_CObj));
  tkvCObj.parent.init = op_word(&CObjInit);
  tkvCObj.parent.release = op_word(&CObjRelease);
  tkvCObj.parent.amnesia = op_word(&CObjAmnesia);
  tkvCObj.load = &CObjLoad;
}

std::int32_t CObjInit(gen::_TKV_Class* object) {
  gen::_TKV_ClassInfo* parent = parent_class();
  if (parent != nullptr && parent->init != nullptr) {
    std::int32_t rc = class_op<InitOp>(parent->init)(object);
    if (rc < 0) return rc;
  }
  TKV_CObj* cobj = cobj_of(object);
  cobj->view_auto = 0;
  cobj->view_authored_aspect = 0.0f;
  cobj->flags |= COBJ_VIEW_DIRTY | COBJ_INV_STALE;
  cobj->eyepos = cobj::TKV_WObjAlloc();
  cobj->interest = cobj::TKV_WObjAlloc();
  return 0;
}

void CObjRelease(gen::_TKV_Class* object) {
  TKV_CObj* cobj = cobj_of(object);
  cobj::TKV_AObjRemove(anim_of(cobj->aobj));
  cobj->aobj = nullptr;
  cobj::TKV_WObjUnref(cobj->eyepos);
  cobj::TKV_WObjUnref(cobj->interest);
  if (cobj->proj_mtx != nullptr) {
    cobj::TKV_MtxFree(reinterpret_cast<std::array<float, 4>*>(cobj->proj_mtx));
    cobj->proj_mtx = nullptr;
  }
  gen::_TKV_ClassInfo* parent = parent_class();
  if (parent != nullptr && parent->release != nullptr) class_op<ReleaseOp>(parent->release)(object);
}

void CObjAmnesia(gen::_TKV_ClassInfo* info) {
  if (TKV_CObjLib.default_class != nullptr && &TKV_CObjLib.default_class->parent == info) {
    TKV_CObjLib.default_class = nullptr;
  }
  if (info == &tkvCObj.parent) TKV_CObjLib.current = nullptr;
  gen::_TKV_ClassInfo* parent = parent_class();
  if (parent != nullptr && parent->amnesia != nullptr) class_op<AmnesiaOp>(parent->amnesia)(info);
}

std::int32_t CObjLoad(TKV_CObj* cobj, TKV_CObjDesc* desc) {
  const auto& d = desc->common;
  cobj->flags = d.flags;
  cobj->viewport = {static_cast<float>(d.viewport.left), static_cast<float>(d.viewport.right),
                    static_cast<float>(d.viewport.top), static_cast<float>(d.viewport.bottom)};
  cobj->scissor = d.scissor;
  if (cobj->eyepos != nullptr && d.eyepos != nullptr) cobj::TKV_WObjInit(cobj->eyepos, d.eyepos);
  if (cobj->interest != nullptr && d.interest != nullptr) cobj::TKV_WObjInit(cobj->interest, d.interest);
  cobj->near = d.nnear;
  cobj->far = d.ffar;
  if ((cobj->flags & COBJ_UP_VECTOR) != 0) {
    const Vec3 up = d.up_vector != nullptr ? Vec3{d.up_vector->x, d.up_vector->y, d.up_vector->z} : Vec3{0, 1, 0};
    TKV_CObjSetUpVector(cobj, &up);
  } else {
    TKV_CObjSetRoll(cobj, d.roll);
  }
  switch (d.projection_type) {
    case PROJ_PERSPECTIVE: {
      float aspect = desc->perspective.aspect;
      if (view::wide_aspect_enabled.get()) {
        aspect = aspect * (view::wide_aspect_numerator.get() / view::wide_aspect_denominator.get());
      }
      cobj->projection_type = PROJ_PERSPECTIVE;
      cobj->projection_param.perspective = {desc->perspective.fov, aspect};
      cobj->view_authored_aspect = aspect;
      cobj->view_auto = 1;
      refresh_aspect(cobj);
      break;
    }
    case PROJ_FRUSTUM:
    case PROJ_ORTHO: {
      const auto& f = desc->frustum;
      cobj->projection_type = static_cast<std::uint8_t>(d.projection_type);
      cobj->projection_param.frustum = {f.top, f.bottom, f.left, f.right};
      break;
    }
    default: cobj_assert(2000);
  }
  return 0;
}

TKV_CObj* TKV_CObjAlloc() {
  TKV_CObjInfo* info = TKV_CObjLib.default_class != nullptr ? TKV_CObjLib.default_class : &tkvCObj;
  return new_cobj(&info->parent, 1954);
}

TKV_CObj* TKV_CObjLoadDesc(TKV_CObjDesc* desc) {
  if (desc == nullptr) return nullptr;
  gen::_TKV_ClassInfo* named = nullptr;
  if (desc->common.class_name != nullptr) {
    named = cobj::tkvSearchClassInfo(reinterpret_cast<const char*>(desc->common.class_name));
  }
  TKV_CObj* cobj = named != nullptr ? new_cobj(named, 2039) : TKV_CObjAlloc();
  load(cobj, desc);
  return cobj;
}

void TKV_CObjInit(TKV_CObj* cobj, TKV_CObjDesc* desc) {
  if (cobj == nullptr || desc == nullptr) return;
  load(cobj, desc);
}

// --- Eye, interest and orientation ---

TKV_WObj* TKV_CObjGetEyePositionWObj(TKV_CObj* cobj) {
  if (cobj == nullptr) cobj_assert(685);
  return cobj->eyepos;
}

TKV_WObj* TKV_CObjGetInterestWObj(TKV_CObj* cobj) {
  if (cobj == nullptr) cobj_assert(661);
  return cobj->interest;
}

void TKV_CObjGetEyePosition(TKV_CObj* cobj, Vec3* out) {
  if (cobj == nullptr) cobj_assert(733);
  cobj::TKV_WObjGetPosition(cobj->eyepos, out);
}

void TKV_CObjGetInterest(TKV_CObj* cobj, Vec3* out) {
  if (cobj == nullptr) cobj_assert(709);
  cobj::TKV_WObjGetPosition(cobj->interest, out);
}

void TKV_CObjSetEyePosition(TKV_CObj* cobj, const Vec3* pos) {
  if (cobj == nullptr) cobj_assert(745);
  if (pos == nullptr || cobj->eyepos == nullptr) return;
  cobj::TKV_WObjSetPosition(cobj->eyepos, pos);
}

void TKV_CObjSetInterest(TKV_CObj* cobj, const Vec3* pos) {
  if (cobj == nullptr) cobj_assert(721);
  if (pos == nullptr || cobj->interest == nullptr) return;
  cobj::TKV_WObjSetPosition(cobj->interest, pos);
}

std::int32_t TKV_CObjGetEyeVector(TKV_CObj* cobj, Vec3* out) {
  if (out == nullptr) return -1;
  if (cobj != nullptr && cobj->eyepos != nullptr && cobj->interest != nullptr) {
    Vec3 eye{};
    Vec3 interest{};
    cobj::TKV_WObjGetPosition(cobj->eyepos, &eye);
    cobj::TKV_WObjGetPosition(cobj->interest, &interest);
    const Vec3 d{interest.x - eye.x, interest.y - eye.y, interest.z - eye.z};
    if (!is_tiny(d)) {
      PSVECNormalize(&d, out);
      return 0;
    }
  }
  *out = {0.0f, 0.0f, -1.0f};
  return -1;
}

std::int32_t roll2upvec(TKV_CObj* cobj, Vec3* out, float roll) {
  Vec3 e;
  if (TKV_CObjGetEyeVector(cobj, &e) != 0) return -1;
  Vec3 base;
  if (1.0f - std::fabs(e.y) < 1e-4f) {
    const float c = quorl::fmath::console_sqrtf(quorl::fmath::fused(e.y, e.y, e.z * e.z));
    base = {c, (-e.x * e.y) / c, (-e.x * e.z) / c};
  } else {
    const float c = quorl::fmath::console_sqrtf(quorl::fmath::fused(e.x, e.x, e.z * e.z));
    base = {(-e.x * e.y) / c, c, (-e.y * e.z) / c};
  }
  Mtx rot;
  PSMTXRotAxisRad(rot, &e, -roll);
  Vec3 turned;
  PSMTXMultVecSR(rot, &base, &turned);
  PSVECNormalize(&turned, out);
  return 0;
}

float upvec2roll(TKV_CObj* cobj, const Vec3* up) {
  Vec3 e;
  if (TKV_CObjGetEyeVector(cobj, &e) != 0) return 0.0f;
  if (1.0f - std::fabs(PSVECDotProduct(up, &e)) < kTiny) return 0.0f;
  const Vec3 origin{0.0f, 0.0f, 0.0f};
  const Vec3 world_up{0.0f, 1.0f, 0.0f};
  Mtx look;
  C_MTXLookAt(look, &origin, &world_up, &e);
  Vec3 v;
  PSMTXMultVecSR(look, up, &v);
  const float x = -v.x;
  if (v.y == 0.0f) return v.x > 0.0f ? -kHalfPi : kHalfPi;
  float roll = quorl::fmath::console_atanf(x / v.y);
  if (x < 0.0f && v.y < 0.0f) {
    roll += -kPi;
  } else if (v.y < 0.0f) {
    roll += kPi;
  }
  return roll;
}

void TKV_CObjSetRoll(TKV_CObj* cobj, float roll) {
  if (cobj == nullptr) return;
  if ((cobj->flags & COBJ_UP_VECTOR) == 0) {
    if (!(roll == cobj->u.roll)) mark_dirty(cobj);
    cobj->u.roll = roll;
    return;
  }
  Vec3 up{0.0f, 0.0f, 0.0f};
  roll2upvec(cobj, &up, roll);
  store_up_vector(cobj, up);
}

void TKV_CObjSetUpVector(TKV_CObj* cobj, const Vec3* up) {
  if (cobj == nullptr || up == nullptr) return;
  if ((cobj->flags & COBJ_UP_VECTOR) == 0) {
    TKV_CObjSetRoll(cobj, upvec2roll(cobj, up));
    return;
  }
  store_up_vector(cobj, *up);
}

std::int32_t TKV_CObjGetUpVector(TKV_CObj* cobj, Vec3* out) {
  if (out == nullptr) return -1;
  if (cobj != nullptr) {
    if ((cobj->flags & COBJ_UP_VECTOR) != 0) {
      *out = vec_of(cobj->u.up);
      return 0;
    }
    if (roll2upvec(cobj, out, cobj->u.roll) == 0) return 0;
  }
  *out = {0.0f, 1.0f, 0.0f};
  return -1;
}

// --- Projection ---

void TKV_CObjSetPerspective(TKV_CObj* cobj, float fov, float aspect) {
  if (cobj == nullptr) return;
  cobj->projection_type = PROJ_PERSPECTIVE;
  cobj->projection_param.perspective = {fov, aspect};
  if (cobj->view_auto != 0) {
    cobj->view_authored_aspect = aspect;
    refresh_aspect(cobj);
  }
}

void TKV_CObjGetPerspective(TKV_CObj* cobj, float* fov, float* aspect) {
  if (cobj == nullptr) return;
  refresh_aspect(cobj);
  if (cobj->projection_type != PROJ_PERSPECTIVE) return;
  if (fov != nullptr) *fov = cobj->projection_param.perspective.fov;
  if (aspect != nullptr) *aspect = cobj->projection_param.perspective.aspect;
}

float TKV_CObjGetAspect(TKV_CObj* cobj) {
  if (cobj == nullptr) return 0.0f;
  refresh_aspect(cobj);
  return cobj->projection_type == PROJ_PERSPECTIVE ? cobj->projection_param.perspective.aspect : 0.0f;
}

void TKV_CObjSetAspect(TKV_CObj* cobj, float aspect) {
  if (cobj == nullptr || cobj->projection_type != PROJ_PERSPECTIVE) return;
  cobj->projection_param.perspective.aspect = aspect;
  if (cobj->view_auto != 0) {
    cobj->view_authored_aspect = aspect;
    refresh_aspect(cobj);
  }
}

float TKV_CObjGetAuthoredAspect(TKV_CObj* cobj) {
  if (cobj == nullptr) return 0.0f;
  if (cobj->view_auto != 0) return cobj->view_authored_aspect;
  return cobj->projection_type == PROJ_PERSPECTIVE ? cobj->projection_param.perspective.aspect : 0.0f;
}

std::uint8_t TKV_CObjGetProjectionType(TKV_CObj* cobj) {
  if (cobj == nullptr) return PROJ_PERSPECTIVE;
  refresh_aspect(cobj);
  return cobj->projection_type;
}

void TKV_CObjUpdateView(TKV_CObj* cobj) {
  if (cobj != nullptr) refresh_aspect(cobj);
}

void TKV_CObjGetScissor(TKV_CObj* cobj, Scissor* out) {
  if (cobj == nullptr || out == nullptr) return;
  *out = cobj->scissor;
}

void TKV_CObjSetScissor(TKV_CObj* cobj, const Scissor* scissor) {
  if (cobj == nullptr || scissor == nullptr) return;
  cobj->scissor = *scissor;
}

std::int32_t makeProjectionMtx(TKV_CObj* cobj, float (*out)[4]) {
  std::memset(out, 0, sizeof(Mtx44));
  refresh_aspect(cobj);
  const auto& p = cobj->projection_param;
  switch (cobj->projection_type) {
    case PROJ_PERSPECTIVE:
      MTXPerspective(out, p.perspective.fov, p.perspective.aspect, cobj->near, cobj->far);
      return 0;
    case PROJ_FRUSTUM:
      MTXFrustum(out, p.frustum.top, p.frustum.bottom, p.frustum.left, p.frustum.right, cobj->near, cobj->far);
      return 0;
    case PROJ_ORTHO:
      MTXOrtho(out, p.ortho.top, p.ortho.bottom, p.ortho.left, p.ortho.right, cobj->near, cobj->far);
      return 1;
    default: return 0;
  }
}

// --- Matrices ---

void TKV_CObjSetupViewingMtx(TKV_CObj* cobj) { update_viewing_mtx(cobj, true); }

void TKV_CObjRefreshViewingMtx(TKV_CObj* cobj) { update_viewing_mtx(cobj, false); }

void TKV_CObjGetViewingMtx(TKV_CObj* cobj, MtxPtr out) {
  if (cobj == nullptr || out == nullptr) return;
  TKV_CObjRefreshViewingMtx(cobj);
  std::memcpy(out, cobj->view_mtx, sizeof(Mtx));
}

MtxPtr TKV_CObjGetViewingMtxPtr(TKV_CObj* cobj) {
  if (cobj == nullptr) return nullptr;
  TKV_CObjRefreshViewingMtx(cobj);
  return reinterpret_cast<MtxPtr>(cobj->view_mtx);
}

MtxPtr TKV_CObjGetInvViewingMtxPtr(TKV_CObj* cobj) {
  if (cobj == nullptr) return nullptr;
  TKV_CObjRefreshViewingMtx(cobj);
  return TKV_CObjGetInvViewingMtxPtrDirect(cobj);
}

MtxPtr TKV_CObjGetInvViewingMtxPtrDirect(TKV_CObj* cobj) {
  if (cobj == nullptr) return nullptr;
  if ((cobj->flags & COBJ_INV_STALE) != 0) {
    if (cobj->proj_mtx == nullptr) {
      std::array<float, 4>* rows = cobj::TKV_MtxAlloc();
      if (rows == nullptr) quorl::panic("TKV_MtxAlloc: mtx");
      cobj->proj_mtx = reinterpret_cast<std::array<std::array<float, 4>, 3>*>(rows);
    }
    // A singular matrix keeps the previous inverse.
    PSMTXInverse(reinterpret_cast<CMtxPtr>(cobj->view_mtx), reinterpret_cast<MtxPtr>(cobj->proj_mtx));
    cobj->flags &= ~COBJ_INV_STALE;
  }
  return reinterpret_cast<MtxPtr>(cobj->proj_mtx);
}

// --- Drawing ---

bool TKV_CObjSetCurrent(TKV_CObj* cobj) {
  if (cobj == nullptr) return false;
  refresh_aspect(cobj);
  const std::uint32_t pass = cobj::TKV_GetCurrentRenderPass();
  // The entries queued with the previous camera are let go.
  cobj::_TKV_ZListClear();
  TKV_CObjLib.current = cobj;
  Mtx44 projection{};
  std::int32_t ortho = 0;
  if (!setup_pass(cobj, pass, projection, ortho)) return false;
  view::GXSetProjection(projection, ortho != 0 ? 1 : 0);
  TKV_CObjSetupViewingMtx(cobj);
  if (view::pose_capture_camera.installed()) view::pose_capture_camera(cobj);
  return true;
}

TKV_CObj* TKV_CObjGetCurrent() { return TKV_CObjLib.current; }

void TKV_CObjEndCurrent() {
  QUORL_OVERRIDE(TKV_CObjEndCurrent);
  cobj::_TKV_ZListSort();
  cobj::TKV_JObjDispFlushQueues();
}

void TKV_CObjEraseScreen(TKV_CObj* cobj, std::int32_t color, std::int32_t alpha, std::int32_t depth) {
  if (cobj == nullptr || (color == 0 && alpha == 0 && depth == 0)) return;
  refresh_aspect(cobj);
  const float z = (cobj->near + cobj->far) / 2.0f;
  const auto& p = cobj->projection_param;
  float top = 0.0f;
  float bottom = 0.0f;
  float left = 0.0f;
  float right = 0.0f;
  switch (cobj->projection_type) {
    case PROJ_PERSPECTIVE: {
      top = quorl::fmath::console_tanf((p.perspective.fov * kDegToRad) * 0.5f) * z;
      bottom = -top;
      right = p.perspective.aspect * top;
      left = -right;
      break;
    }
    case PROJ_FRUSTUM: {
      const float s = z / cobj->near;
      top = p.frustum.top * s;
      bottom = p.frustum.bottom * s;
      left = p.frustum.left * s;
      right = p.frustum.right * s;
      break;
    }
    case PROJ_ORTHO:
      top = p.ortho.top;
      bottom = p.ortho.bottom;
      left = p.ortho.left;
      right = p.ortho.right;
      break;
    default: break;
  }
  cobj::TKV_EraseRect(top, bottom, left, right, -z, color, alpha, depth);
}

// --- Animation ---

void TKV_CObjAddAnim(TKV_CObj* cobj, TKV_CameraAnim* anim) {
  if (cobj == nullptr || anim == nullptr) return;
  cobj::TKV_AObjRemove(anim_of(cobj->aobj));
  cobj->aobj = record_of(cobj::TKV_AObjLoadDesc(desc_of(anim->aobjdesc)));
  if (cobj->eyepos != nullptr && anim->eye_anim != nullptr) cobj::TKV_WObjAddAnim(cobj->eyepos, anim->eye_anim);
  if (cobj->interest != nullptr && anim->interest_anim != nullptr) {
    cobj::TKV_WObjAddAnim(cobj->interest, anim->interest_anim);
  }
}

void TKV_CObjReqAnim(TKV_CObj* cobj, float frame) {
  if (cobj == nullptr) return;
  cobj::TKV_AObjReqAnim(anim_of(cobj->aobj), frame);
  if (cobj->eyepos != nullptr) cobj::TKV_WObjReqAnim(cobj->eyepos, frame);
  if (cobj->interest != nullptr) cobj::TKV_WObjReqAnim(cobj->interest, frame);
}

void TKV_CObjAnim(TKV_CObj* cobj) {
  if (cobj == nullptr) return;
  cobj::TKV_AObjInterpretAnim(anim_of(cobj->aobj), cobj, &CObjUpdateFunc);
  if (cobj->eyepos != nullptr) cobj::TKV_WObjInterpretAnim(cobj->eyepos);
  if (cobj->interest != nullptr) cobj::TKV_WObjInterpretAnim(cobj->interest);
}

void TKV_CObjRemoveAnim(TKV_CObj* cobj) {
  if (cobj == nullptr) return;
  cobj::TKV_AObjRemove(anim_of(cobj->aobj));
  cobj->aobj = nullptr;
  if (cobj->eyepos != nullptr) cobj::TKV_WObjRemoveAnim(cobj->eyepos);
  if (cobj->interest != nullptr) cobj::TKV_WObjRemoveAnim(cobj->interest);
}

void CObjUpdateFunc(void* obj, std::uint32_t type, TKV_ObjData* value) {
  auto* cobj = static_cast<TKV_CObj*>(obj);
  if (cobj == nullptr) return;
  switch (type) {
    case COBJ_TRACK_EYE_X:
    case COBJ_TRACK_EYE_Y:
    case COBJ_TRACK_EYE_Z: set_component(cobj, true, type - COBJ_TRACK_EYE_X, value->fv); break;
    case COBJ_TRACK_INTEREST_X:
    case COBJ_TRACK_INTEREST_Y:
    case COBJ_TRACK_INTEREST_Z: set_component(cobj, false, type - COBJ_TRACK_INTEREST_X, value->fv); break;
    case COBJ_TRACK_ROLL: TKV_CObjSetRoll(cobj, value->fv); break;
    case COBJ_TRACK_FOV:
      if (cobj->projection_type == PROJ_PERSPECTIVE) cobj->projection_param.perspective.fov = value->fv;
      break;
    case COBJ_TRACK_NEAR: cobj->near = value->fv; break;
    case COBJ_TRACK_FAR: cobj->far = value->fv; break;
    default: break;
  }
}

// --- What the animation walk reads of a camera ---

::TKV_AObj* cobj::aobj_of(void* cobj) { return anim_of(static_cast<TKV_CObj*>(cobj)->aobj); }
void* cobj::eye_position_of(void* cobj) { return static_cast<TKV_CObj*>(cobj)->eyepos; }
void* cobj::interest_of(void* cobj) { return static_cast<TKV_CObj*>(cobj)->interest; }

// --- Removal of a game object's camera ---

void cobj::TKV_CObjRemove(void* object) {
  auto* cobj = static_cast<TKV_CObj*>(object);
  if (cobj == nullptr) return;
  gen::TKV_Obj& head = cobj->parent;
  if (head.ref_count != TKV_OBJ_NOREF && head.ref_count-- != 0) return;
  gen::_TKV_ClassInfo* info = head.parent.class_info;
  if (info->release == nullptr) quorl::panic("release");
  class_op<ReleaseOp>(info->release)(&head.parent);
  if (info->destroy == nullptr) quorl::panic("destroy");
  class_op<DestroyOp>(info->destroy)(&head.parent);
}
