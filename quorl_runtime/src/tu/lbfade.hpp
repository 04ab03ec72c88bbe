#pragma once
// The screen fade layer: a camera of its own drawing one render list, and in
// it one screen-sized quad in the layer's colour, which a per-frame process
// moves toward a target colour over a number of frames. Scenes fade the
// screen to and from black or white with it.
#include <cstdint>

#include "quorl_link_abi/src/game_link.hpp"
#include "quorl_runtime/src/gx_types.hpp"
#include "quorl_runtime/src/tu/cobj.hpp"
#include "quorl_runtime/src/tu/gobj.hpp"
#include "quorl_runtime/src/tu/gobjgxlink.hpp"
#include "quorl_runtime/src/tu/gobjobject.hpp"
#include "quorl_runtime/src/tu/gobjplink.hpp"
#include "quorl_runtime/src/tu/gobjproc.hpp"
#include "quorl_runtime/src/tu/gobjrun.hpp"

using lbFade_Color = quorl_runtime::gx::GXColor;

// Mode byte: fading (2 reads as 0), holding a colour; the hidden bit.
inline constexpr std::uint8_t LBFADE_FADING = 0;
inline constexpr std::uint8_t LBFADE_STARTED = 2;
inline constexpr std::uint8_t LBFADE_HOLD = 5;
inline constexpr std::uint8_t LBFADE_HIDDEN = 0x80;

struct lbFade_State {
  GObj* camera;
  GObj* fade;
  std::uint8_t mode;
  lbFade_Color color;  // what is drawn
  float channels[4];   // what is interpolated: r, g, b, a
  lbFade_Color start;
  lbFade_Color target;
  float step[4];
};

extern lbFade_State lbFade;

// The layer's camera description: a 640 x 480 view of the plane z = 0 in
// which (0, 0) to (640, -480) fills the screen.
extern const TKV_CObjDesc lbFade_CameraDesc;

void lbFade_Create(std::uint8_t priority);
// The layer at render priority 10.
void lb_CreateCameraGObjs();

void lbFade_Start(lbFade_Color start, lbFade_Color target, std::int32_t frames);
void lbFade_WhiteToBlack(std::int32_t frames);
void lbFade_ToBlack(std::int32_t frames);
void lbFade_ToWhite(std::int32_t frames);
void lbFade_SetBlackAlpha(std::uint8_t alpha);
void lbFade_SetColor(lbFade_Color color);

// The process and the render callback of the fade object.
void lbFade_Proc(GObj* gobj);
void lbFade_Render(GObj* gobj, std::int32_t pass);
// One quad of a colour from corner (x0, y0) to corner (x1, y1) in z = 0.
void lbFade_DrawRect(float x0, float y0, float x1, float y1, lbFade_Color color);

namespace lbfade {

QUORL_IMPORT(GObj_Create);
QUORL_IMPORT(TKV_CObjLoadDesc);
QUORL_IMPORT(TKV_GObjObject_80390A70);
QUORL_IMPORT(GObj_SetupGXLinkMax);
QUORL_IMPORT(GObj_SetupGXLink);
QUORL_IMPORT(TKV_GObj_SetupProc);

// The graphics state for flat drawing: (x scale, y scale, mode). Loads the
// current camera's viewing matrix and sends positions (x, y as f32) and
// RGBA8 colours directly.
QUORL_IMPORT_SLOT(setup_flat_drawing, void(float scale_x, float scale_y, std::uint8_t mode));

}  // namespace lbfade
