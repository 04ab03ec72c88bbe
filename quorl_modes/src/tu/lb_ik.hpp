#pragma once
// Joint aiming of the mode layer: a joint's world rotation without the
// inherited scale, a turn about a world axis, a turn toward a direction
// within limits, and the two-bone reach of a root and a middle joint.
#include <cstdint>

#include "quorl_link_abi/src/game_link.hpp"
#include "quorl_runtime/src/tu/jobj.hpp"

namespace lb_ik {

// The fields of a two-bone chain the solve uses.
struct TwoBoneChain {
  TKV_JObj* root;
  TKV_JObj* middle;
  Vec3 p0;  // root position
  Vec3 p1;  // middle position
  Vec3 p2;  // end position for the current bend
  Vec3 p3;  // end position for the second bone's length
  Vec3 target;
  float l1;
  float l2;
};

void lb_JObjGetUnscaledWorldMtx(TKV_JObj* jobj, MtxPtr out);
void lb_JObjRotateAboutAxis(TKV_JObj* jobj, Vec3 axis, float angle);
QUORL_OVERRIDE_SLOT(lb_JObjRotateAboutAxis);
void lb_JObjTurnToward(TKV_JObj* jobj, Vec3 direction, float max_angle, float min_limit);
void lb_SolveTwoBoneIK(TwoBoneChain* chain);
// 1/sqrt(x) from the console's estimate and three Newton steps.
double lb_InvSqrt(float x);

// The solve's distance past 10/11 of the full reach, eased toward the reach.
float soft_reach(float d, float l1, float l2);
// The knee angle near straight, eased to at most 170 degrees.
float soften_knee(float b);

// The library calls: their override slots, else by name.
void TKV_JObjSetupMatrixSub(TKV_JObj* jobj);
QUORL_OVERRIDE_SLOT(TKV_JObjSetupMatrixSub);
void TKV_JObjSetMtxDirtySub(TKV_JObj* jobj);
QUORL_OVERRIDE_SLOT(TKV_JObjSetMtxDirtySub);
void TKV_MtxInverseConcat(CMtxPtr a, CMtxPtr b, MtxPtr out);
QUORL_OVERRIDE_SLOT(TKV_MtxInverseConcat);
void PSMTXCopy(CMtxPtr from, MtxPtr to);
QUORL_OVERRIDE_SLOT(PSMTXCopy);
void TKV_MtxQuat(MtxPtr out, const Quaternion* q);
QUORL_OVERRIDE_SLOT(TKV_MtxQuat);
void TKV_MkRotationMtx(const Vec3* angles, MtxPtr out);
QUORL_OVERRIDE_SLOT(TKV_MkRotationMtx);
std::int32_t MatToQuat(CMtxPtr m, Quaternion* out);
QUORL_OVERRIDE_SLOT(MatToQuat);
void TKV_QuatLib_8037EB28(CMtxPtr m, Vec3* out);
QUORL_OVERRIDE_SLOT(TKV_QuatLib_8037EB28);

}  // namespace lb_ik
