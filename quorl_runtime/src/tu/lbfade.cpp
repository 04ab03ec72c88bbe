#include "quorl_runtime/src/tu/lbfade.hpp"

#include "quorl_core/src/fmath.hpp"
#include "quorl_core/src/gstatic.hpp"
#include "quorl_runtime/src/imports.hpp"

namespace gen = quorl_types::gen;
namespace view = quorl_runtime::view;

namespace {

// Object classifiers, the process-link list, and the render list the
// camera draws (bit 16 of its gxlink_prios).
constexpr std::uint16_t kCameraClassifier = 20;
constexpr std::uint16_t kFadeClassifier = 21;
constexpr std::uint8_t kPLink = 22;
constexpr std::uint8_t kRenderList = 16;
constexpr std::uint64_t kRenderLists = std::uint64_t{1} << kRenderList;
constexpr std::uint8_t kQuads = 0x80;
constexpr std::uint8_t kVtxFmt0 = 0;

constexpr lbFade_Color kOpaqueWhite{255, 255, 255, 255};
constexpr lbFade_Color kOpaqueBlack{0, 0, 0, 255};
constexpr lbFade_Color kClearBlack{0, 0, 0, 0};

const gen::TKV_WObjDesc kEye{nullptr, {320.0f, -240.0f, 415.69219970703125f}, nullptr};
const gen::TKV_WObjDesc kInterest{nullptr, {320.0f, -240.0f, 0.0f}, nullptr};

std::uint8_t channel(const lbFade_Color& c, int i) {
  switch (i) {
    case 0: return c.r;
    case 1: return c.g;
    case 2: return c.b;
    default: return c.a;
  }
}

// Float to byte: saturating conversion to an integer (NaN gives 0), low 8 bits.
std::uint8_t to_byte(float v) { return static_cast<std::uint8_t>(quorl::fmath::to_s32(v) & 0xFF); }

// The starters show the layer: only the hidden bit of the mode survives,
// which lbFade_Start has just cleared.
void start_visible(lbFade_Color start, lbFade_Color target, std::int32_t frames) {
  lbFade_Start(start, target, frames);
  lbFade.mode &= LBFADE_HIDDEN;
}

}  // namespace

QUORL_GBSS lbFade_State lbFade;

const TKV_CObjDesc lbFade_CameraDesc{.perspective = {
                                         .class_name = nullptr,
                                         .flags = 0,
                                         .projection_type = PROJ_PERSPECTIVE,
                                         .viewport = {0, 640, 0, 480},
                                         .scissor = {0, 640, 0, 480},
                                         .eyepos = const_cast<gen::TKV_WObjDesc*>(&kEye),
                                         .interest = const_cast<gen::TKV_WObjDesc*>(&kInterest),
                                         .roll = 0.0f,
                                         .up_vector = nullptr,
                                         .nnear = 0.1f,
                                         .ffar = 30000.0f,
                                         .fov = 60.0f,
                                         .aspect = 1.3333333f,
                                     }};

void lbFade_Create(std::uint8_t priority) {
  GObj* camera = lbfade::GObj_Create(kCameraClassifier, kPLink, 0);
  TKV_CObj* cobj = lbfade::TKV_CObjLoadDesc(const_cast<TKV_CObjDesc*>(&lbFade_CameraDesc));
  lbfade::TKV_GObjObject_80390A70(camera, tkv_gobj_camera_kind(), cobj);
  lbfade::GObj_SetupGXLinkMax(camera, &TKV_GObj_803910D8, priority);
  camera->gxlink_prios = kRenderLists;
  GObj* fade = lbfade::GObj_Create(kFadeClassifier, kPLink, 2);
  lbfade::GObj_SetupGXLink(fade, &lbFade_Render, kRenderList, priority);
  lbfade::TKV_GObj_SetupProc(fade, &lbFade_Proc, 0);
  lbFade.camera = camera;
  lbFade.fade = fade;
  lbFade.mode = LBFADE_HIDDEN;
}

void lb_CreateCameraGObjs() { lbFade_Create(10); }

void lbFade_Start(lbFade_Color start, lbFade_Color target, std::int32_t frames) {
  lbFade.mode = LBFADE_STARTED;
  lbFade.color = start;
  lbFade.start = start;
  lbFade.target = target;
  const auto span = static_cast<float>(frames < 2 ? 1 : frames);
  for (int i = 0; i < 4; ++i) {
    lbFade.channels[i] = static_cast<float>(channel(start, i));
    lbFade.step[i] = static_cast<float>(channel(target, i) - channel(start, i)) / span;
  }
}

void lbFade_WhiteToBlack(std::int32_t frames) { start_visible(kOpaqueWhite, kOpaqueBlack, frames); }

void lbFade_ToBlack(std::int32_t frames) { start_visible(kClearBlack, kOpaqueBlack, frames); }

void lbFade_ToWhite(std::int32_t frames) { start_visible(kClearBlack, kOpaqueWhite, frames); }

void lbFade_SetBlackAlpha(std::uint8_t alpha) { lbFade_SetColor({0, 0, 0, alpha}); }

void lbFade_SetColor(lbFade_Color color) {
  lbFade.mode = LBFADE_HOLD;
  lbFade.color = color;
}

void lbFade_Proc(GObj*) {
  const std::uint8_t mode = lbFade.mode & static_cast<std::uint8_t>(~LBFADE_HIDDEN);
  if (mode > LBFADE_STARTED) return;
  std::uint8_t bytes[4];
  for (int i = 0; i < 4; ++i) {
    const float target = static_cast<float>(channel(lbFade.target, i));
    const float step = lbFade.step[i];
    const float next = lbFade.channels[i] + step;
    if (step > 0.0f) {
      lbFade.channels[i] = next < target ? next : target;
    } else {
      lbFade.channels[i] = next > target ? next : target;
    }
    bytes[i] = to_byte(lbFade.channels[i]);
  }
  lbFade.color = {bytes[0], bytes[1], bytes[2], bytes[3]};
}

void lbFade_Render(GObj*, std::int32_t) {
  if ((lbFade.mode & LBFADE_HIDDEN) != 0) return;
  lbfade::setup_flat_drawing(1.0f, 1.0f, 1);
  lbFade_DrawRect(0.0f, 0.0f, 640.0f, -480.0f, lbFade.color);
}

void lbFade_DrawRect(float x0, float y0, float x1, float y1, lbFade_Color color) {
  const float corners[4][2] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
  view::GXBegin(kQuads, kVtxFmt0, 4);
  for (const auto& c : corners) {
    view::GXPosition2f32(c[0], c[1]);
    view::GXColor4u8(color.r, color.g, color.b, color.a);
  }
}
