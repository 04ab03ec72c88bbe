#pragma once
// The menus' joint animation routines: each keeps a joint's animation inside
// a frame window (restart at the window's start when outside, then hold at
// the end or wrap to a loop frame), and the frame query they rely on.
#include <cstdint>

#include "quorl_link_abi/src/game_link.hpp"
#include "quorl_runtime/src/tu/aobj.hpp"
#include "quorl_runtime/src/tu/fobj.hpp"
#include "quorl_runtime/src/tu/jobj.hpp"

namespace mnanim {

// Start frame, end frame, loop frame (-0.1: hold at the end).
struct FrameWindow {
  float start;
  float end;
  float loop;
};

inline constexpr float hold_at_end = -0.1f;

// The current frame of the joint, its material's or texture's, else the
// first of its children's that is not -1; -1 when none.
float mn_8022F298(TKV_JObj* jobj);

// The window steps: the tree (ED6C, EC18) or one joint (EFD8, EE84); EC18
// and EE84 stop the tree's joint tracks after each restart.
float mn_8022ED6C(TKV_JObj* jobj, const FrameWindow* window);
float mn_8022EC18(TKV_JObj* jobj, const FrameWindow* window, std::uint32_t kinds);
float mn_8022EFD8(TKV_JObj* jobj, const FrameWindow* window);
float mn_8022EE84(TKV_JObj* jobj, const FrameWindow* window, std::uint32_t kinds);

// The walk's callback: stops each track of the animation object whose type
// is `track` (every track for 255).
void mn_StopFObjByTrack(TKV_AObj* aobj, void* owner, std::uint32_t track);
// Stops the tracks of type `track` of the chosen kinds in the object's tree.
void mn_8022F3D8(void* obj, std::uint8_t track, std::uint32_t kinds);

// The animation-object entry the menus pass around: offered to the oracle,
// else the runtime's.
void TKV_AObjReqAnim(TKV_AObj* aobj, float frame);

// The operations, each through its override slot, else by name.
void TKV_JObjReqAnimAll(TKV_JObj* jobj, float frame);
QUORL_OVERRIDE_SLOT(TKV_JObjReqAnimAll);
void TKV_JObjAnimAll(TKV_JObj* jobj);
QUORL_OVERRIDE_SLOT(TKV_JObjAnimAll);
void TKV_JObjReqAnim(TKV_JObj* jobj, float frame);
QUORL_OVERRIDE_SLOT(TKV_JObjReqAnim);
void TKV_JObjAnim(TKV_JObj* jobj);
QUORL_OVERRIDE_SLOT(TKV_JObjAnim);
void TKV_ForeachAnim(void* obj, std::uint32_t type, std::uint32_t kinds, void* callback, std::uint32_t format,
                     std::uint32_t arg);
QUORL_OVERRIDE_SLOT(TKV_ForeachAnim);
void TKV_FObjStopAnim(TKV_FObj* fobj, void* owner, void* update, float advance);
QUORL_OVERRIDE_SLOT(TKV_FObjStopAnim);

}  // namespace mnanim
