#pragma once
// Stage animation sets: the (joint, material, shape) animations of an
// object row put on a stage object's model, whole or joint by joint, and
// the per-joint controls (loop, rate, loop range, request) with the
// stopped and wrapped queries.
#include <cstdint>

#include "quorl_runtime/src/tu/aobj.hpp"
#include "quorl_runtime/src/tu/lb_00B0.hpp"
#include "quorl_runtime/src/tu/lbarchive.hpp"
#include "quorl_runtime/src/tu/lbheap.hpp"
#include "quorl_world/src/tu/ground.hpp"

// Animation request flags.
inline constexpr std::uint32_t GRANIME_JOINT = 1;
inline constexpr std::uint32_t GRANIME_MATERIAL = 2;
inline constexpr std::uint32_t GRANIME_SHAPE = 4;

using grAnime_Callback = void (*)(TKV_AObj* aobj, void* owner, std::int32_t kind, const void* arg);

void grAnime_ApplyAnimSet(GObj* gobj, std::int32_t row, std::int32_t k);
void grAnime_AttachJointAnimSet(TKV_JObj* joint, std::int32_t row, std::int32_t n, std::uint32_t flags, std::int32_t k,
                                bool subtree, float frame, float rate);
void grAnime_SetJointTreeAnimSet(GObj* gobj, std::int32_t n, std::uint32_t flags, std::int32_t k, float frame,
                                 float rate);
void grAnime_SetJointAnimSet(GObj* gobj, std::int32_t n, std::uint32_t flags, std::int32_t k, float frame, float rate);
void grAnime_ResetJointFromDesc(std::int32_t row, GObj* gobj, std::int32_t n);
TKV_Joint* grAnime_NthDescNode(TKV_Joint* node, std::int32_t n);
void grDisplay_UpdateTreeJoints(TKV_JObj* joint, std::int32_t skip);
// Attaches the three nodes to one joint, and with the tree form to its
// children in step with the nodes' children.
void grAnime_AttachJointAnims(TKV_JObj* joint, TKV_AnimJoint* jn, TKV_MatAnimJoint* mn, TKV_ShapeAnimJoint* sn);
void grAnime_AttachTreeAnims(TKV_JObj* joint, TKV_AnimJoint* jn, TKV_MatAnimJoint* mn, TKV_ShapeAnimJoint* sn);
void grAnime_AttachMatAnims(TKV_MObj* mobj, quorl_types::gen::_TKV_MatAnim* entry);
// The walk mask of request flags.
std::uint32_t grAnime_WalkMask(std::uint32_t flags);
std::uint32_t grAnime_RequestMask(std::uint32_t flags);
// One joint's selected animation objects, and with recurse its subtree.
void grAnime_ForeachJointAnim(TKV_JObj* joint, std::uint32_t mask, grAnime_Callback cb, const void* arg, bool recurse);

// The walk with an argument of a kind (0..11: none, float, pointer or word).
void grAnime_ForeachAnim(TKV_JObj* joint, bool recurse, std::uint32_t mask, grAnime_Callback cb, std::int32_t kind,
                         const std::uint64_t* args, std::int32_t count);
// A loaded-file record: {handle, unused word, kind}.
struct grAnime_FileRecord {
  void* handle;
  std::uint32_t unused;
  std::int32_t kind;
};
void grAnime_ReleaseFileRecord(grAnime_FileRecord* record);

void grAnime_SetJointTreeAnimLoop(GObj* gobj, std::int32_t n, std::uint32_t flags);
void grAnime_SetJointAnimLoop(GObj* gobj, std::int32_t n, std::uint32_t flags);
void grAnime_ClearJointTreeAnimLoop(GObj* gobj, std::int32_t n, std::uint32_t flags);
void grAnime_ClearJointAnimLoop(GObj* gobj, std::int32_t n, std::uint32_t flags);
void grAnime_SetJointTreeAnimRate(GObj* gobj, std::int32_t n, std::uint32_t flags, float rate);
void grAnime_SetJointAnimRate(GObj* gobj, std::int32_t n, std::uint32_t flags, float rate);
void grAnime_SetJointAnimLoopRange(GObj* gobj, std::int32_t n, std::uint32_t flags, float rewind, float end);
void grAnime_ReqJointTreeAnim(GObj* gobj, std::int32_t n, std::uint32_t flags, float frame);
TKV_AObj* grAnime_FindJointAnim(GObj* gobj, std::int32_t n, std::uint32_t flags);
std::uint32_t grAnime_JointAnimStopped(GObj* gobj, std::int32_t n, std::uint32_t flags);
std::uint32_t grAnime_JointAnimWrapped(GObj* gobj, std::int32_t n, std::uint32_t flags);

namespace granime {
QUORL_IMPORT(TKV_JObjAddAnim);
QUORL_IMPORT(TKV_AObjRemove);
QUORL_IMPORT(TKV_AObjLoadDesc);
QUORL_IMPORT(TKV_JObjAddAnimAll);
QUORL_IMPORT(TKV_JObjRemoveAnimAll);
QUORL_IMPORT(TKV_JObjReqAnimAll);
QUORL_IMPORT(TKV_JObjAnimAll);
QUORL_IMPORT(TKV_JObjReqAnimByFlags);
QUORL_IMPORT(TKV_JObjReqAnimAllByFlags);
QUORL_IMPORT(TKV_JObjResetRST);
QUORL_IMPORT(lb_JObjTreeSetSRTFromDesc);
QUORL_IMPORT(lbArchive_80016EFC);
QUORL_IMPORT(lbMemFreeToHeap);
}  // namespace granime
