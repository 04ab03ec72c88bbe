#pragma once
// Scene-description utilities: the light chain of a scene description,
// joints picked out of a tree by their depth-first number, render-mode bits
// forced on every material of a tree, and a camera made from its description
// with the display's aspect and screen limits applied. They keep no state.
//
// Bone dynamics: chains of joints that swing on their own after the
// animation, under gravity, wind sources and sphere colliders, lying down on
// floors. The chains' records come from one pool per scene.
#include <cstdint>

#include "quorl_link_abi/src/game_link.hpp"
#include "quorl_link_abi/src/seam_site.hpp"
#include "quorl_runtime/src/gx_types.hpp"
#include "quorl_runtime/src/tu/cobj.hpp"
#include "quorl_runtime/src/tu/dobj.hpp"
#include "quorl_runtime/src/tu/jobj.hpp"
#include "quorl_runtime/src/tu/lbcollision.hpp"
#include "quorl_runtime/src/tu/lbvector.hpp"
#include "quorl_runtime/src/tu/lobj.hpp"
#include "quorl_runtime/src/tu/memory.hpp"
#include "quorl_runtime/src/tu/mtx.hpp"
#include "quorl_runtime/src/tu/mtxvec.hpp"
#include "quorl_runtime/src/tu/quatlib.hpp"
#include "quorl_types/gen/records_fighter.hpp"
#include "quorl_types/gen/records_fighter_image.hpp"
#include "quorl_types/gen/records_fighter_subrecords.hpp"
#include "quorl_types/gen/records_scene.hpp"

using quorl_types::gen::LightList;

// The end of a joint-number list.
inline constexpr std::int32_t LB_JOINT_LIST_END = -1;

// The lights of a null-ended list of entries, each chained as the next of
// the one before; the first light, or null for an empty list.
TKV_LObj* lb_80011AC4(LightList** list);

// Joints of the tree by depth-first number (the root is 0, then its
// children, then its next sibling; the children of an instance joint have
// no numbers). One output entry per number looked up (null where the tree
// has none); the answer counts the joints found. lb_80011E24 looks up at
// most `max_count` numbers and stops at -1; lb_8001204C looks up exactly
// `count`.
std::int32_t lb_80011E24(TKV_JObj* root, TKV_JObj** out, const std::int32_t* numbers, std::int32_t max_count);
std::int32_t lb_8001204C(TKV_JObj* root, TKV_JObj** out, const std::uint16_t* numbers, std::int32_t count);

// ORs render-mode bits into the material of every display object of the
// tree (particle and spline joints hold none), or of a display-object chain.
void lb_JObjTreeSetRenderModeFlags(TKV_JObj* root, std::uint32_t flags);
void lb_DObjChainSetRenderModeFlags(TKV_DObj* dobj, std::uint32_t flags);

// A camera loaded from its description: a perspective camera authored at
// 1.18 takes the aspect 1.2173333, and the scissor is kept within 640 x 480.
TKV_CObj* lb_CreateCObjFromDesc(TKV_CObjDesc* desc);

// The screen limits of a camera's scissor, the authored aspect that is
// corrected and the aspect it gets.
inline constexpr std::uint16_t LB_SCISSOR_MAX_RIGHT = 640;
inline constexpr std::uint16_t LB_SCISSOR_MAX_BOTTOM = 480;
inline constexpr float LB_AUTHORED_ASPECT = 1.18f;
inline constexpr float LB_CORRECTED_ASPECT = 1.2173333f;

// --- Bone dynamics ---

using quorl_types::gen::DynamicsData;
using quorl_types::gen::DynamicsDesc;
// A sphere collider of a chain: its radius is `v2`, its world position
// `x18`; the rest is not read. Fighters and items keep them in this layout.
using lb_Collider = quorl_types::gen::Fighter_x1670_t;

inline constexpr std::int32_t LB_DYNAMICS_RECORDS = 320;
// Twist-axis codes of a segment.
inline constexpr std::int32_t LB_TWIST_X = 0;
inline constexpr std::int32_t LB_TWIST_Y = 1;
inline constexpr std::int32_t LB_TWIST_Z = -1;
// The render-mode bit forced on a chain's materials.
inline constexpr std::uint32_t LB_DYNAMICS_RENDER_MODE = 0x4000000;

// The record pool of the scene: its free list, taken from the head.
struct lb_804D63A0_t {
  DynamicsData* free;
};
extern lb_804D63A0_t lb_804D63A0;

// Discards every chain and wind source: both pools rebuilt.
void lb_8000FCDC();
QUORL_OVERRIDE_SLOT(lb_8000FCDC);
// A chain of up to n records along jobj's first-child line; desc->count
// tells how many the pool gave.
void lb_8000FA94(TKV_JObj* jobj, DynamicsDesc* desc, std::int32_t n);
QUORL_OVERRIDE_SLOT(lb_8000FA94);
// out = the wind direction at point (unit, or zero); answers its strength.
float lb_800101C8(const Vec3* point, Vec3* out);
QUORL_OVERRIDE_SLOT(lb_800101C8);
float lb_800103B8(const Vec3* point, Vec3* out);
QUORL_OVERRIDE_SLOT(lb_800103B8);
// The chain as a line strip, in pass 0 for an opaque colour, pass 2 for
// any other; the first `dim` joints at half brightness.
void lb_800100B0(DynamicsDesc* desc, quorl_runtime::gx::GXColor colour, void* unused, std::int32_t dim,
                 std::int32_t pass);
QUORL_OVERRIDE_SLOT(lb_800100B0);
// ORs the dynamics render-mode bit into the materials below the joint and
// into its own.
void lb_8000F9F8(TKV_JObj* jobj);
QUORL_OVERRIDE_SLOT(lb_8000F9F8);
// One frame of a chain: records before `start` are not simulated, wind acts
// from record `wind_start` on, the floor is y = floor_y with `fixed_floor`
// (else the stage's floor lines) and is tested only with `floor_on`.
void lb_8001044C(DynamicsDesc* desc, lb_Collider* colliders, std::int32_t ncolliders, float floor_y, bool fixed_floor,
                 std::int32_t start, std::int32_t wind_start, bool floor_on);
QUORL_OVERRIDE_SLOT(lb_8001044C);

// Functions of other units the utilities call: the material's render-mode
// bits belong to the display pipeline.
void TKV_MObjSetFlags(TKV_MObj* mobj, std::uint32_t flags);
// The graphics state reset before direct drawing: not built yet.
void TKV_StateInitDirect(std::int32_t vtxfmt, std::int32_t mode);

namespace lb_00F9 {

QUORL_IMPORT(TKV_LObjLoadDesc);
QUORL_IMPORT(TKV_LObjAddAnimAll);
QUORL_IMPORT(TKV_CObjLoadDesc);
QUORL_IMPORT(TKV_CObjGetProjectionType);
QUORL_IMPORT(TKV_CObjGetAuthoredAspect);
QUORL_IMPORT(TKV_CObjSetAspect);
QUORL_IMPORT(TKV_CObjGetScissor);
QUORL_IMPORT(TKV_CObjSetScissor);

// Until the display pipeline is built no material exists to take the bits.
QUORL_IMPORT_SEAM(TKV_MObjSetFlags);

QUORL_IMPORT(TKV_MemAlloc);
QUORL_IMPORT(TKV_JObjSetMtxDirtySub);
QUORL_IMPORT(TKV_JObjSetupMatrixSub);
QUORL_IMPORT(TKV_JObjClearFlagsAll);
QUORL_IMPORT(TKV_CObjGetCurrent);
QUORL_IMPORT(TKV_CObjGetViewingMtx);
QUORL_IMPORT(lbColl_80005C44);
QUORL_IMPORT(EulerToQuat);
QUORL_IMPORT(TKV_QuatLib_8037ECE0);
QUORL_IMPORT(TKV_QuatLib_8037EC4C);
QUORL_IMPORT(TKV_QuatLib_8037EB28);
QUORL_IMPORT(PSMTXIdentity);
QUORL_IMPORT(PSMTXCopy);
QUORL_IMPORT(PSMTXConcat);
QUORL_IMPORT(PSMTXTrans);
QUORL_IMPORT(PSMTXScale);
QUORL_IMPORT(PSMTXTranspose);
QUORL_IMPORT(PSMTXMultVec);
QUORL_IMPORT(PSMTXQuat);
QUORL_IMPORT(PSVECCrossProduct);
QUORL_IMPORT(lbVector_Normalize);
QUORL_IMPORT(lbVector_Angle);
QUORL_IMPORT(lbVector_RotateAxisAngle);
QUORL_IMPORT(lbVector_CreateEulerMatrix);
QUORL_IMPORT_MISSING(TKV_StateInitDirect);

}  // namespace lb_00F9
