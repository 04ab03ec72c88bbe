#pragma once
// Shadows: a camera of their own renders the casters into a small
// grey-scale texture that shadow-receiving materials project onto
// themselves; the viewing rectangle fits that camera around the casters.
#include <cstdint>

#include "quorl_link_abi/src/game_link.hpp"
#include "quorl_runtime/src/imports.hpp"
#include "quorl_runtime/src/tu/cobj.hpp"
#include "quorl_runtime/src/tu/jobj.hpp"
#include "quorl_runtime/src/tu/memory.hpp"
#include "quorl_runtime/src/tu/mtx.hpp"
#include "quorl_runtime/src/tu/mtxvec.hpp"
#include "quorl_runtime/src/tu/objalloc.hpp"
#include "quorl_runtime/src/tu/objpools.hpp"
#include "quorl_runtime/src/tu/tev.hpp"
#include "quorl_types/gen/records_material.hpp"
#include "quorl_types/gen/records_model.hpp"
#include "quorl_types/gen/records_runtime.hpp"

using quorl_types::gen::TKV_ImageDesc;
using quorl_types::gen::TKV_Shadow;
using quorl_types::gen::TKV_TObj;

// The shadow texture object's generated-coordinate kind and map modes.
inline constexpr std::uint32_t SHADOW_TOBJ_FLAGS = 0x00540103;
// The render mode that draws casters without their materials.
inline constexpr std::uint32_t SHADOW_RENDER_MODE = 0x04000000;

TKV_Shadow* TKV_ShadowAlloc();
QUORL_OVERRIDE_SLOT(TKV_ShadowAlloc);
void TKV_ShadowRemove(TKV_Shadow* shadow);
QUORL_OVERRIDE_SLOT(TKV_ShadowRemove);
void TKV_ShadowSetSize(TKV_Shadow* shadow, std::uint16_t width, std::uint16_t height);
QUORL_OVERRIDE_SLOT(TKV_ShadowSetSize);
void TKV_ShadowSetActive(TKV_Shadow* shadow, std::int32_t on);
QUORL_OVERRIDE_SLOT(TKV_ShadowSetActive);
void TKV_ShadowAddObject(TKV_Shadow* shadow, TKV_JObj* jobj);
QUORL_OVERRIDE_SLOT(TKV_ShadowAddObject);
void TKV_ShadowDeleteObject(TKV_Shadow* shadow, TKV_JObj* jobj);
QUORL_OVERRIDE_SLOT(TKV_ShadowDeleteObject);
void TKV_ShadowSetViewingRect(TKV_Shadow* shadow, float top, float bottom, float left, float right);
QUORL_OVERRIDE_SLOT(TKV_ShadowSetViewingRect);
void TKV_ShadowInit(TKV_Shadow* shadow);
QUORL_OVERRIDE_SLOT(TKV_ShadowInit);
void TKV_ShadowStartRender(TKV_Shadow* shadow);
QUORL_OVERRIDE_SLOT(TKV_ShadowStartRender);
void TKV_ShadowEndRender(TKV_Shadow* shadow);
QUORL_OVERRIDE_SLOT(TKV_ShadowEndRender);
// The texture projection: the light matrix of the camera's projection and
// the shadow's mapping, times the camera's viewing matrix.
void makeMatrix(TKV_Shadow* shadow);
// The white quad over the whole texture area, at 1.2 times the camera's
// extent just beyond its near plane.
void drawBackgroundRect(TKV_Shadow* shadow);

// The display pipeline's pixel-engine description.
struct TKV_PEDesc {
  std::uint8_t flags;
  std::uint8_t ref0;
  std::uint8_t ref1;
  std::uint8_t dst_alpha;
  std::uint8_t type;
  std::uint8_t src_factor;
  std::uint8_t dst_factor;
  std::uint8_t logic_op;
  std::uint8_t z_comp;
  std::uint8_t alpha_comp0;
  std::uint8_t alpha_op;
  std::uint8_t alpha_comp1;
};

namespace shadow {
QUORL_IMPORT(TKV_ObjAlloc);
QUORL_IMPORT(TKV_ObjFree);
QUORL_IMPORT(TKV_ShadowGetAllocData);
QUORL_IMPORT(TKV_MemAlloc);
QUORL_IMPORT(TKV_Free);
QUORL_IMPORT(TKV_JObjUnref);
QUORL_IMPORT(TKV_CObjAlloc);
QUORL_IMPORT(TKV_CObjSetAspect);
QUORL_IMPORT(TKV_CObjGetViewingMtxPtr);
QUORL_IMPORT(MTXLightOrtho);
QUORL_IMPORT(MTXLightPerspective);
QUORL_IMPORT(PSMTXConcat);
QUORL_IMPORT(TKV_CObjSetCurrent);
QUORL_IMPORT(TKV_CObjEndCurrent);
QUORL_IMPORT(TKV_JObjDispAll);
QUORL_IMPORT(TKV_StateInitTev);
QUORL_IMPORT(TKV_SetupTevStageAll);
QUORL_IMPORT(TKV_StateSetNumTexGens);
QUORL_IMPORT(TKV_SetupChannelAll);
// The camera, list, texture and material operations not built yet.
using CObj = TKV_CObj;
using SList = quorl_types::gen::_TKV_SList;
using quorl::link::Missing;
QUORL_IMPORT_SLOT(TKV_CObjSetViewportfx4, void(CObj*, float, float, float, float), Missing{});
QUORL_IMPORT_SLOT(TKV_CObjSetScissorx4, void(CObj*, std::uint16_t, std::uint16_t, std::uint16_t, std::uint16_t),
                  Missing{});
QUORL_IMPORT_SLOT(TKV_CObjGetTop, float(CObj*), Missing{});
QUORL_IMPORT_SLOT(TKV_CObjGetBottom, float(CObj*), Missing{});
QUORL_IMPORT_SLOT(TKV_CObjGetLeft, float(CObj*), Missing{});
QUORL_IMPORT_SLOT(TKV_CObjGetRight, float(CObj*), Missing{});
QUORL_IMPORT_SLOT(TKV_CObjGetNear, float(CObj*), Missing{});
QUORL_IMPORT_SLOT(TKV_CObjGetFov, float(CObj*), Missing{});
QUORL_IMPORT_SLOT(TKV_CObjGetEyeDistance, float(CObj*), Missing{});
QUORL_IMPORT_SLOT(TKV_CObjGetProjectionType, std::int32_t(CObj*), Missing{});
QUORL_IMPORT_SLOT(TKV_CObjSetFov, void(CObj*, float), Missing{});
QUORL_IMPORT_SLOT(TKV_CObjSetFrustum, void(CObj*, float, float, float, float), Missing{});
QUORL_IMPORT_SLOT(TKV_CObjSetOrtho, void(CObj*, float, float, float, float), Missing{});
QUORL_IMPORT_SLOT(TKV_SListAllocAndPrepend, SList*(SList** list, void* data), Missing{});
QUORL_IMPORT_SLOT(TKV_SListRemove, void(SList** list), Missing{});
QUORL_IMPORT_SLOT(TKV_TObjAlloc, TKV_TObj*(), Missing{});
QUORL_IMPORT_SLOT(TKV_TObjFree, void(TKV_TObj*), Missing{});
QUORL_IMPORT_SLOT(TKV_ImageDescAlloc, TKV_ImageDesc*(), Missing{});
QUORL_IMPORT_SLOT(TKV_ImageDescFree, void(TKV_ImageDesc*), Missing{});
QUORL_IMPORT_SLOT(TKV_MObjAddShadowTexture, void(TKV_TObj*), Missing{});
QUORL_IMPORT_SLOT(TKV_MObjDeleteShadowTexture, void(TKV_TObj*), Missing{});
QUORL_IMPORT_SLOT(TKV_SetupPEMode, void(std::uint32_t, const struct ::TKV_PEDesc*), Missing{});
QUORL_IMPORT_SLOT(TKV_StateSetCullMode, void(std::uint32_t), Missing{});
QUORL_IMPORT_SLOT(TKV_ClearVtxDesc, void(), Missing{});
}  // namespace shadow

// The smallest rectangle, in the view plane through the interest point,
// around a set of squares at given points.
struct TKV_ViewingRect {
  Vec3 position;
  Vec3 up_axis;
  Vec3 right_axis;
  Vec3 to_interest;
  Vec3 direction;
  float distance;
  float top;
  float bottom;
  float left;
  float right;
  std::uint32_t is_perspective;
};

void TKV_ViewingRectInit(TKV_ViewingRect* rect, Vec3 eye, Vec3 interest, Vec3 up, std::uint32_t is_perspective);
QUORL_OVERRIDE_SLOT(TKV_ViewingRectInit);
void TKV_ViewingRectAddRect(TKV_ViewingRect* rect, const Vec3* point, float top, float bottom, float left, float right);
QUORL_OVERRIDE_SLOT(TKV_ViewingRectAddRect);
std::int32_t TKV_ViewingRectCheck(const TKV_ViewingRect* rect);
QUORL_OVERRIDE_SLOT(TKV_ViewingRectCheck);
