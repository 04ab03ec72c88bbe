#pragma once
// The special display: a picture held in an image description, flat on the
// screen through a camera of its own, plain or blurred and tinted; and the
// image memory and frame-buffer copy that feed it.
#include <cstdint>

#include "quorl_link_abi/src/game_link.hpp"
#include "quorl_runtime/src/imports.hpp"
#include "quorl_runtime/src/tu/cobj.hpp"
#include "quorl_runtime/src/tu/gobj.hpp"
#include "quorl_runtime/src/tu/gobjgxlink.hpp"
#include "quorl_runtime/src/tu/gobjobject.hpp"
#include "quorl_runtime/src/tu/gobjplink.hpp"
#include "quorl_runtime/src/tu/gobjuserdata.hpp"
#include "quorl_runtime/src/tu/memory.hpp"
#include "quorl_types/gen/records_material.hpp"

using quorl_types::gen::TKV_ImageDesc;

struct SpDisplayData {
  float x, y;
  float scale_x, scale_y;
  std::uint8_t fade;
  std::uint8_t blur;
  std::uint8_t mode;
  void (*callback)(GObj*, std::int32_t);
  TKV_ImageDesc* image;
  float tint;
};

TKV_ImageDesc* lb_800121FC(TKV_ImageDesc* desc, std::uint16_t width, std::uint16_t height, std::uint32_t format,
                           std::int16_t entry);
void lb_800122C8(TKV_ImageDesc* desc, std::uint16_t left, std::uint16_t top, std::int32_t clear);
GObj* lb_800138EC(TKV_ImageDesc* desc, void (*render)(GObj*, std::int32_t), std::uint8_t priority, std::uint8_t fade,
                  float x, float y, float scale_x, float scale_y);
void lb_800138CC(GObj* gobj, void (*callback)(GObj*, std::int32_t));
void lb_800138D8(GObj* gobj, std::uint8_t blur);
void fn_80013614(GObj* gobj, std::int32_t pass);
void lb_SpDisplaySetupPlain(TKV_ImageDesc* desc, quorl_runtime::sis::GXTexObj* tobj);
void lb_SpDisplaySetupTinted(TKV_ImageDesc* desc, quorl_runtime::sis::GXTexObj* tobj, float tint);
void lb_SpDisplayDrawQuad(quorl_runtime::sis::GXTexObj* tobj, float x, float y, float width, float height,
                          float scale_x, float scale_y);
void lb_SpDisplayDrawBlurred(TKV_ImageDesc* desc, std::uint8_t fade, std::uint8_t blur, float x, float y, float scale_x,
                             float scale_y, float tint);

namespace lbspdisplay {
using quorl::link::Missing;
QUORL_IMPORT(TKV_MemAlloc);
QUORL_IMPORT(TKV_Free);
QUORL_IMPORT(GObj_Create);
QUORL_IMPORT(GObj_InitUserData);
QUORL_IMPORT(GObj_SetupGXLinkMax);
QUORL_IMPORT(TKV_GObjObject_80390A70);
QUORL_IMPORT(TKV_CObjAlloc);
QUORL_IMPORT(TKV_CObjSetEyePosition);
QUORL_IMPORT(TKV_CObjSetInterest);
QUORL_IMPORT(TKV_CObjSetRoll);
QUORL_IMPORT(TKV_CObjSetScissor);
QUORL_IMPORT(TKV_CObjSetCurrent);
QUORL_IMPORT(TKV_CObjGetCurrent);
QUORL_IMPORT(TKV_CObjGetViewingMtx);
QUORL_IMPORT_SLOT(TKV_CObjSetProjectionType, void(TKV_CObj*, std::int32_t), Missing{});
QUORL_IMPORT_SLOT(TKV_CObjSetViewport, void(TKV_CObj*, const quorl_types::gen::TKV_RectF32*), Missing{});
QUORL_IMPORT_SLOT(TKV_CObjSetNear, void(TKV_CObj*, float), Missing{});
QUORL_IMPORT_SLOT(TKV_CObjSetFar, void(TKV_CObj*, float), Missing{});
QUORL_IMPORT_SLOT(TKV_CObjSetOrtho, void(TKV_CObj*, float, float, float, float), Missing{});
QUORL_IMPORT_SLOT(GXGetTexBufferSize,
                  std::uint32_t(std::uint16_t, std::uint16_t, std::uint32_t, std::uint8_t, std::uint8_t), Missing{});
QUORL_IMPORT_SLOT(lbDvd_PreloadFind, void*(std::int32_t entry), Missing{});
QUORL_IMPORT_SLOT(TKV_ImageDescCopyFromEFB,
                  void(TKV_ImageDesc*, std::uint16_t, std::uint16_t, std::uint8_t clear, std::uint8_t wait), Missing{});
}  // namespace lbspdisplay
