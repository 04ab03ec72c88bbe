#pragma once
// Camera objects: a viewport and scissor rectangle on the frame buffer, an
// eye and an interest point (world-position objects), a roll angle or an up
// vector, near and far planes and one of three projections. Scene code loads
// cameras from archive descriptions, animates them and makes one current
// before drawing: that programs viewport, scissor and projection for the
// render pass being drawn (the whole screen, or the top or bottom half of a
// frame drawn in two halves).
#include <array>
#include <cstdint>

#include "quorl_link_abi/src/game_link.hpp"
#include "quorl_link_abi/src/seam_site.hpp"
#include "quorl_runtime/src/tu/aobj.hpp"
#include "quorl_runtime/src/tu/class.hpp"
#include "quorl_runtime/src/tu/mtx.hpp"
#include "quorl_runtime/src/tu/video.hpp"
#include "quorl_runtime/src/tu/wobj.hpp"
#include "quorl_types/gen/records_anim.hpp"
#include "quorl_types/gen/records_runtime.hpp"
#include "quorl_types/gen/records_scene.hpp"

using quorl_types::gen::Scissor;
using quorl_types::gen::TKV_CameraAnim;
using quorl_types::gen::TKV_CObjDesc;

// Camera flags: u holds an up vector (else a roll angle); the viewing
// matrix is frozen; the viewing matrix must be recomputed; the cached
// inverse is stale.
inline constexpr std::uint32_t COBJ_UP_VECTOR = 0x1;
inline constexpr std::uint32_t COBJ_VIEW_FROZEN = 0x2;
inline constexpr std::uint32_t COBJ_VIEW_DIRTY = 0x40000000;
inline constexpr std::uint32_t COBJ_INV_STALE = 0x80000000;

// Projection types.
inline constexpr std::uint8_t PROJ_PERSPECTIVE = 1;
inline constexpr std::uint8_t PROJ_FRUSTUM = 2;
inline constexpr std::uint8_t PROJ_ORTHO = 3;

// Camera animation tracks (4 and 8 carry nothing).
enum : std::uint32_t {
  COBJ_TRACK_EYE_X = 1,
  COBJ_TRACK_EYE_Y = 2,
  COBJ_TRACK_EYE_Z = 3,
  COBJ_TRACK_INTEREST_X = 5,
  COBJ_TRACK_INTEREST_Y = 6,
  COBJ_TRACK_INTEREST_Z = 7,
  COBJ_TRACK_ROLL = 9,
  COBJ_TRACK_FOV = 10,
  COBJ_TRACK_NEAR = 11,
  COBJ_TRACK_FAR = 12,
};

// The class record of cameras: the object class record, then the load
// operation.
struct TKV_CObjInfo {
  quorl_types::gen::_TKV_ClassInfo parent;
  std::int32_t (*load)(TKV_CObj* cobj, TKV_CObjDesc* desc);
};

// The built-in camera class ("tkv_cobj").
extern TKV_CObjInfo tkvCObj;

// The unit's state: the default class (null: the built-in one) and the
// camera made current last.
struct TKV_CObjState {
  TKV_CObjInfo* default_class;
  TKV_CObj* current;
};
extern TKV_CObjState TKV_CObjLib;

// The class and its operations.
void CObjInfoInit();
std::int32_t CObjLoad(TKV_CObj* cobj, TKV_CObjDesc* desc);
std::int32_t CObjInit(quorl_types::gen::_TKV_Class* object);
void CObjRelease(quorl_types::gen::_TKV_Class* object);
void CObjAmnesia(quorl_types::gen::_TKV_ClassInfo* info);

// Creation: a camera of the default class; one loaded from a description
// (null for none); loading into an existing camera.
TKV_CObj* TKV_CObjAlloc();
TKV_CObj* TKV_CObjLoadDesc(TKV_CObjDesc* desc);
void TKV_CObjInit(TKV_CObj* cobj, TKV_CObjDesc* desc);

// Eye, interest and orientation. The accessors stop on a null camera.
TKV_WObj* TKV_CObjGetEyePositionWObj(TKV_CObj* cobj);
TKV_WObj* TKV_CObjGetInterestWObj(TKV_CObj* cobj);
void TKV_CObjGetEyePosition(TKV_CObj* cobj, Vec3* out);
void TKV_CObjGetInterest(TKV_CObj* cobj, Vec3* out);
void TKV_CObjSetEyePosition(TKV_CObj* cobj, const Vec3* pos);
void TKV_CObjSetInterest(TKV_CObj* cobj, const Vec3* pos);
// 0 with the unit vector from eye to interest, or -1 with (0, 0, -1).
std::int32_t TKV_CObjGetEyeVector(TKV_CObj* cobj, Vec3* out);
void TKV_CObjSetRoll(TKV_CObj* cobj, float roll);
void TKV_CObjSetUpVector(TKV_CObj* cobj, const Vec3* up);
// 0, or -1 with (0, 1, 0) when no up vector can be made.
std::int32_t TKV_CObjGetUpVector(TKV_CObj* cobj, Vec3* out);
// The up vector of a roll about the eye vector, and the roll of an up vector.
std::int32_t roll2upvec(TKV_CObj* cobj, Vec3* out, float roll);
float upvec2roll(TKV_CObj* cobj, const Vec3* up);

// Projection. A perspective camera with view_auto set takes its aspect from
// the authored one times the view's projection scale at every use.
void TKV_CObjSetPerspective(TKV_CObj* cobj, float fov, float aspect);
void TKV_CObjGetPerspective(TKV_CObj* cobj, float* fov, float* aspect);
float TKV_CObjGetAspect(TKV_CObj* cobj);
void TKV_CObjSetAspect(TKV_CObj* cobj, float aspect);
float TKV_CObjGetAuthoredAspect(TKV_CObj* cobj);
std::uint8_t TKV_CObjGetProjectionType(TKV_CObj* cobj);
void TKV_CObjUpdateView(TKV_CObj* cobj);
// The 4 x 4 projection of the whole viewport: 1 for an orthographic one.
std::int32_t makeProjectionMtx(TKV_CObj* cobj, float (*out)[4]);

// The scissor rectangle (left, right, top, bottom), copied as it is; an
// absent camera or rectangle does nothing.
void TKV_CObjGetScissor(TKV_CObj* cobj, Scissor* out);
void TKV_CObjSetScissor(TKV_CObj* cobj, const Scissor* scissor);

// The viewing matrix (world to eye) and its inverse.
void TKV_CObjSetupViewingMtx(TKV_CObj* cobj);
void TKV_CObjRefreshViewingMtx(TKV_CObj* cobj);
void TKV_CObjGetViewingMtx(TKV_CObj* cobj, MtxPtr out);
MtxPtr TKV_CObjGetViewingMtxPtr(TKV_CObj* cobj);
MtxPtr TKV_CObjGetInvViewingMtxPtr(TKV_CObj* cobj);
MtxPtr TKV_CObjGetInvViewingMtxPtrDirect(TKV_CObj* cobj);

// Drawing: making a camera current for the render pass being drawn (false
// for none, or for a camera outside the half of the frame being drawn), the
// end of its drawing, and erasing colour, alpha and depth (flags).
bool TKV_CObjSetCurrent(TKV_CObj* cobj);
TKV_CObj* TKV_CObjGetCurrent();
void TKV_CObjEndCurrent();
QUORL_OVERRIDE_SLOT(TKV_CObjEndCurrent);
void TKV_CObjEraseScreen(TKV_CObj* cobj, std::int32_t color, std::int32_t alpha, std::int32_t depth);

// Animation of the camera and of its eye and interest.
void TKV_CObjAddAnim(TKV_CObj* cobj, TKV_CameraAnim* anim);
void TKV_CObjReqAnim(TKV_CObj* cobj, float frame);
void TKV_CObjAnim(TKV_CObj* cobj);
void TKV_CObjRemoveAnim(TKV_CObj* cobj);
// The update function of camera tracks.
void CObjUpdateFunc(void* obj, std::uint32_t type, TKV_ObjData* value);

// Functions of other units the cameras call (the class registry's come with
// its unit; the matrix pool's and the world-position unit's are declared with
// the joints and the world-position objects).
void _TKV_ZListClear();
void _TKV_ZListSort();
void TKV_JObjDispFlushQueues();
void TKV_EraseRect(float top, float bottom, float left, float right, float z, std::int32_t color, std::int32_t alpha,
                   std::int32_t depth);

namespace cobj {

// Drops one reference of a game object's camera; the last one releases and
// destroys it. Null does nothing.
void TKV_CObjRemove(void* cobj);

// The base object class ("tkv_obj"), the camera class's parent.
QUORL_IMPORT_SLOT(tkvObj, quorl_types::gen::_TKV_ClassInfo*);

QUORL_IMPORT(tkvInitClassInfo);
QUORL_IMPORT(tkvNew);
QUORL_IMPORT(tkvSearchClassInfo);
QUORL_IMPORT(TKV_MtxAlloc);
QUORL_IMPORT(TKV_MtxFree);
QUORL_IMPORT(TKV_AObjLoadDesc);
QUORL_IMPORT(TKV_AObjRemove);
QUORL_IMPORT(TKV_AObjReqAnim);
QUORL_IMPORT(TKV_AObjInterpretAnim);
QUORL_IMPORT(TKV_GetCurrentRenderPass);

// The eye and interest points.
QUORL_IMPORT(TKV_WObjAlloc);
QUORL_IMPORT(TKV_WObjUnref);
QUORL_IMPORT(TKV_WObjInit);
QUORL_IMPORT(TKV_WObjSetPosition);
QUORL_IMPORT(TKV_WObjGetPosition);
QUORL_IMPORT(TKV_WObjAddAnim);
QUORL_IMPORT(TKV_WObjReqAnim);
QUORL_IMPORT(TKV_WObjInterpretAnim);
QUORL_IMPORT(TKV_WObjRemoveAnim);

// The display queues and the erase rectangle of the display pipeline: until
// it is built nothing is queued and nothing is erased.
QUORL_IMPORT_SEAM(_TKV_ZListClear);
QUORL_IMPORT_SEAM(_TKV_ZListSort);
QUORL_IMPORT_SEAM(TKV_JObjDispFlushQueues);
QUORL_IMPORT_SEAM(TKV_EraseRect);

}  // namespace cobj
