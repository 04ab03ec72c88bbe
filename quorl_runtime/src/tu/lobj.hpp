#pragma once
// Light objects: the scene's lights (one ambient light and up to eight
// hardware lights, infinite, point or spot, each lighting diffusely, with
// specular highlights or both). Lights are loaded from archive light
// descriptions, animated, and kept in a priority-ordered list of current
// lights; once per frame, before the scene is drawn, the current lights are
// turned into the table of active lights with their hardware light ids, their
// positions and directions are turned into the camera's view space and they
// are loaded into the graphics API's light objects.
#include <cstdint>

#include "quorl_link_abi/src/game_link.hpp"
#include "quorl_runtime/src/gx_types.hpp"
#include "quorl_runtime/src/tu/aobj.hpp"
#include "quorl_runtime/src/tu/class.hpp"
#include "quorl_runtime/src/tu/fobj.hpp"
#include "quorl_runtime/src/tu/mtx.hpp"
#include "quorl_runtime/src/tu/objalloc.hpp"
#include "quorl_runtime/src/tu/objpools.hpp"
#include "quorl_runtime/src/tu/wobj.hpp"
#include "quorl_types/gen/records_anim.hpp"
#include "quorl_types/gen/records_scene.hpp"

using quorl_types::gen::TKV_LightAnim;
using quorl_types::gen::TKV_LightAttn;
using quorl_types::gen::TKV_LightDesc;
using quorl_types::gen::TKV_LightPoint;
using quorl_types::gen::TKV_LightPointDesc;
using quorl_types::gen::TKV_LightSpot;
using quorl_types::gen::TKV_LightSpotDesc;
using quorl_types::gen::TKV_LObj;

// flags: the kind in the low two bits, then the uses and states.
inline constexpr std::uint16_t LIGHT_KIND_AMBIENT = 0;
inline constexpr std::uint16_t LIGHT_KIND_INFINITE = 1;
inline constexpr std::uint16_t LIGHT_KIND_POINT = 2;
inline constexpr std::uint16_t LIGHT_KIND_SPOT = 3;
inline constexpr std::uint16_t LIGHT_KIND_MASK = 0x3;
inline constexpr std::uint16_t LIGHT_USE_DIFFUSE = 0x4;
inline constexpr std::uint16_t LIGHT_USE_SPECULAR = 0x8;
inline constexpr std::uint16_t LIGHT_USE_ALPHA = 0x10;
inline constexpr std::uint16_t LIGHT_OFF = 0x20;
// u holds raw attenuation coefficients instead of point or spot parameters.
inline constexpr std::uint16_t LIGHT_ATTN_RAW = 0x40;
// The diffuse and the specular light object must be loaded again.
inline constexpr std::uint16_t LIGHT_COLOR_PENDING = 0x80;
inline constexpr std::uint16_t LIGHT_SPEC_PENDING = 0x100;

// Track types of a light's animation.
inline constexpr std::uint32_t TKV_A_L_LITC_R = 9;
inline constexpr std::uint32_t TKV_A_L_LITC_G = 10;
inline constexpr std::uint32_t TKV_A_L_LITC_B = 11;
inline constexpr std::uint32_t TKV_A_L_VIS = 12;
inline constexpr std::uint32_t TKV_A_L_A0 = 13;
inline constexpr std::uint32_t TKV_A_L_A1 = 14;
inline constexpr std::uint32_t TKV_A_L_A2 = 15;
inline constexpr std::uint32_t TKV_A_L_K0 = 16;
inline constexpr std::uint32_t TKV_A_L_K1 = 17;
inline constexpr std::uint32_t TKV_A_L_K2 = 18;
inline constexpr std::uint32_t TKV_A_L_CUTOFF = 19;
inline constexpr std::uint32_t TKV_A_L_REFDIST = 20;
inline constexpr std::uint32_t TKV_A_L_REFBRIGHT = 21;
inline constexpr std::uint32_t TKV_A_L_LITC_A = 22;

// The light slots of the active table (the ambient slot follows them) and
// the ambient light's id.
inline constexpr std::uint32_t TKV_LOBJ_MAX_LIGHTS = 8;
inline constexpr quorl_runtime::gx::GXLightID TKV_LIGHT_AMBIENT_ID = 0x100;

// The class record of lights: the object class record, then the load
// operation.
struct TKV_LObjInfo {
  quorl_types::gen::_TKV_ClassInfo parent;
  std::int32_t (*load)(TKV_LObj* lobj, TKV_LightDesc* desc);
};

// The built-in class ("tkv_lobj").
extern TKV_LObjInfo tkvLObj;

// The unit's state: the class loads take when a description names none
// (null: the built-in one), the current lights (list entries in ascending
// priority, each holding one reference to its light), and what the last
// frame set-up made of them: the active table (eight light slots, then the
// ambient slot), the number of filled light slots and the four light masks.
struct TKV_LObjState {
  TKV_LObjInfo* default_class;
  TKV_SList* current;
  TKV_LObj* active[TKV_LOBJ_MAX_LIGHTS + 1];
  std::uint32_t nb_active;
  std::uint32_t diffuse_mask;
  std::uint32_t specular_mask;
  std::uint32_t attnfunc_mask;
  std::uint32_t alpha_mask;
};
extern TKV_LObjState TKV_LObjLib;

// Class.
void LObjInfoInit();
std::int32_t LObjLoad(TKV_LObj* lobj, TKV_LightDesc* desc);
void LObjRelease(quorl_types::gen::_TKV_Class* object);
void LObjAmnesia(quorl_types::gen::_TKV_ClassInfo* info);

// Loading and removal.
TKV_LObj* TKV_LObjLoadDesc(TKV_LightDesc* desc);
void TKV_LObjRemoveAll(TKV_LObj* lobj);

// Animation.
void LObjUpdateFunc(void* obj, std::uint32_t type, TKV_ObjData* value);
void TKV_LObjAnim(TKV_LObj* lobj);
void TKV_LObjAnimAll(TKV_LObj* lobj);
void TKV_LObjReqAnimAll(TKV_LObj* lobj, float frame);
void TKV_LObjAddAnimAll(TKV_LObj* lobj, TKV_LightAnim* anim);

// Parameters. The getters answer 0 (out untouched) for an absent light or
// point, else 1.
// The light's flags (0 for null); flags & 3 is its kind.
std::uint16_t TKV_LObjGetFlags(TKV_LObj* lobj);
void TKV_LObjSetPosition(TKV_LObj* lobj, const Vec3* pos);
void TKV_LObjSetInterest(TKV_LObj* lobj, const Vec3* pos);
std::int32_t TKV_LObjGetPosition(TKV_LObj* lobj, Vec3* out);
std::int32_t TKV_LObjGetInterest(TKV_LObj* lobj, Vec3* out);
void TKV_LObjGetLightVector(TKV_LObj* lobj, Vec3* out);
void TKV_LObjSetSpot(TKV_LObj* lobj, float cutoff, std::uint32_t spot_func);
void TKV_LObjSetDistAttn(TKV_LObj* lobj, float ref_dist, float ref_br, std::uint32_t dist_func);

// Current lights and the active table.
void TKV_LObjAddCurrent(TKV_LObj* lobj);
void TKV_LObjDeleteCurrent(TKV_LObj* lobj);
void TKV_LObjDeleteCurrentAll(TKV_LObj* lobj);
void TKV_LObjSetCurrentAll(TKV_LObj* lobj);
void TKV_LObjSetCurrent(TKV_LObj* lobj);
TKV_LObj* TKV_LObjGetCurrentByType(std::uint32_t kind);
TKV_LObj* TKV_LObjGetActiveByIndex(std::int32_t index);
TKV_LObj* TKV_LObjGetActiveByID(quorl_runtime::gx::GXLightID id);
// The active-table index of a light id (a single bit of 0x1-0x100); any
// other id stops.
std::int32_t TKV_LightID2Index(quorl_runtime::gx::GXLightID id);

// The frame set-up with the camera's viewing matrix, one light's load into
// the hardware, and the specular half-vectors for a view position.
void TKV_LObjSetupInit(TKV_CObj* cobj);
void TKV_LObjSetup(TKV_LObj* lobj, quorl_runtime::gx::GXColor color, float shininess);
void TKV_LObjSetupSpecularInit(CMtxPtr mtx);

namespace lobj {

// The animation walk's reads of a light (bodies of aobj's field slots).
void* next_of(void* lobj);
TKV_AObj* aobj_of(void* lobj);
void* position_of(void* lobj);
void* interest_of(void* lobj);

// The world-position and animation units.
QUORL_IMPORT(TKV_WObjAlloc);
QUORL_IMPORT(TKV_WObjUnref);
QUORL_IMPORT(TKV_WObjLoadDesc);
QUORL_IMPORT(TKV_WObjAddAnim);
QUORL_IMPORT(TKV_WObjReqAnim);
QUORL_IMPORT(TKV_WObjInterpretAnim);
QUORL_IMPORT(TKV_WObjGetPosition);
QUORL_IMPORT(TKV_WObjSetPosition);
QUORL_IMPORT(TKV_AObjLoadDesc);
QUORL_IMPORT(TKV_AObjRemove);
QUORL_IMPORT(TKV_AObjReqAnim);
QUORL_IMPORT(TKV_AObjInterpretAnim);
// The list-entry pool.
QUORL_IMPORT_SLOT(TKV_ObjAlloc, void*(TKV_ObjAllocData*), nullptr, &::TKV_ObjAlloc);
QUORL_IMPORT_SLOT(TKV_ObjFree, void(TKV_ObjAllocData*, void*), nullptr, &::TKV_ObjFree);

// The class registry.
QUORL_IMPORT(tkvInitClassInfo);
QUORL_IMPORT(tkvSearchClassInfo);
QUORL_IMPORT(tkvNew);
// The object class record the light class derives from (set by the class
// registry when it comes alive).
QUORL_IMPORT_SLOT(tkvObj, quorl_types::gen::_TKV_ClassInfo*);

// The camera's viewing matrix (its view_mtx field).
CMtxPtr cobj_view_mtx_of(TKV_CObj* cobj);
QUORL_IMPORT_SLOT(cobj_view_mtx, CMtxPtr(TKV_CObj*), nullptr, &cobj_view_mtx_of);

}  // namespace lobj
