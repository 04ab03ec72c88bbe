#pragma once
// Scene-description utilities: the light chain of a scene description,
// joints picked out of a tree by their depth-first number, render-mode bits
// forced on every material of a tree, and a camera made from its description
// with the display's aspect and screen limits applied. They keep no state.
#include <cstdint>

#include "quorl_link_abi/src/game_link.hpp"
#include "quorl_link_abi/src/seam_site.hpp"
#include "quorl_runtime/src/tu/cobj.hpp"
#include "quorl_runtime/src/tu/dobj.hpp"
#include "quorl_runtime/src/tu/jobj.hpp"
#include "quorl_runtime/src/tu/lobj.hpp"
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

// Functions of other units the utilities call: the material's render-mode
// bits belong to the display pipeline.
void TKV_MObjSetFlags(TKV_MObj* mobj, std::uint32_t flags);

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

}  // namespace lb_00F9
