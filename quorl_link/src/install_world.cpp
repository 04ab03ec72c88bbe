#include "quorl_link/src/install_world.hpp"

#include <cstdint>

#include "quorl_link_abi/src/seam_site.hpp"
#include "quorl_world/src/imports.hpp"
#include "quorl_world/src/tu/ground.hpp"

namespace quorl_link {

namespace {

// Without a scripted-stage layer: 256 joint slots, every joint and line
// takes part, no joint belongs to a layer, no update is taken over.
std::int32_t joint_capacity() { return 256; }
std::int32_t joint_active(std::int32_t) { return 1; }
std::int32_t line_active(std::int32_t) { return 1; }
std::int32_t scripted_joint(std::int32_t) { return 0; }
std::int32_t slot_joint_update(std::int32_t) { return 0; }

// --- Environment collision ---
// Without a scripted-stage layer the ledge search compares the joints.
std::int32_t same_joint(std::int32_t, std::int32_t) { return -1; }

// Without a scripted-content host: no stage slot is captured or replaced and
// the collision data is loaded as the archive gives it.
GObj* no_ground(std::int32_t) { return nullptr; }
void ground_born(std::int32_t, GObj*) {}
void* no_archive(std::int32_t) { return nullptr; }
void nothing() {}
void nothing_kind(std::int32_t) {}
std::int32_t not_loading() { return 0; }
void* same_data(void* data) { return data; }
std::int32_t no_slot_collision(std::int32_t) { return 0; }
std::int32_t stage_kind() { return Ground_GetKind(); }
float same_bound(std::int32_t, float bound) { return bound; }

// The added-stage, target-test and skin hooks: their neutral defaults.
using quorl_link_abi::seam_tag;
using quorl_link_abi::SeamSite;
const SeamSite stage_seams[] = {
    {seam_tag<::Qel_GrInternalCount>, __FILE__},
    {seam_tag<::Qel_GrIsQel>, __FILE__},
    {seam_tag<::Qel_GrRowCallbacks>, __FILE__},
    {seam_tag<::Qel_GrFile>, __FILE__},
    {seam_tag<::Qel_GrFlags2>, __FILE__},
    {seam_tag<::Qel_GrOnInit>, __FILE__},
    {seam_tag<::Qel_GrOnDemoInit>, __FILE__},
    {seam_tag<::Qel_GrOnLoad>, __FILE__},
    {seam_tag<::Qel_GrOnStart>, __FILE__},
    {seam_tag<::Qel_GrCallback4>, __FILE__},
    {seam_tag<::Qel_GrOnTouchLine>, __FILE__},
    {seam_tag<::Qel_GrOnCheckShadowRender>, __FILE__},
    {seam_tag<::Qel_GrSelect>, __FILE__},
    {seam_tag<::Qel_GrFunctionInit>, __FILE__},
    {seam_tag<::Qel_GrCallbacks>, __FILE__},
    {seam_tag<::Qel_GrBind>, __FILE__},
    {seam_tag<::Qel_GrTrace>, __FILE__},
    {seam_tag<::Qel_GuestLr>, __FILE__},
    {seam_tag<::Qel_GrBgmCount>, __FILE__},
    {seam_tag<::Qel_GrBgmId>, __FILE__},
    {seam_tag<::Qel_GrBgmChance>, __FILE__},
    {seam_tag<::Qel_GrLineTypeRow>, __FILE__},
    {seam_tag<::TTMod_ForCharacter>, __FILE__},
    {seam_tag<::TTMod_PlatformCount>, __FILE__},
    {seam_tag<::StageSkin_ApplyForLoad>, __FILE__},
    {seam_tag<::gm_801B6320>, __FILE__},
    {seam_tag<::lb_80014498>, __FILE__},
};

}  // namespace

void install_world() {
  ScriptGame_StageJointCapacity.fn = &joint_capacity;
  ScriptGame_StageJointActive.fn = &joint_active;
  ScriptGame_StageLineActive.fn = &line_active;
  ScriptGame_StageJoint.fn = &scripted_joint;
  ScriptGame_StageSlotJointUpdate.fn = &slot_joint_update;
  // --- Environment collision ---
  ScriptGame_StageSlotSameJoint.fn = &same_joint;

  ScriptGame_StageSlotGround.fn = &no_ground;
  ScriptGame_RefsGroundBorn.fn = &ground_born;
  ScriptGame_StageSlotArchive.fn = &no_archive;
  ScriptGame_StageSlotRetailCaptureBegin.fn = &nothing;
  ScriptGame_StageSlotRetailCaptureResume.fn = &nothing_kind;
  ScriptGame_StageSlotRetailCaptureEnd.fn = &nothing;
  ScriptGame_StageSlotRetailLoading.fn = &not_loading;
  ScriptGame_StageSlotRetailCollision.fn = &nothing;
  ScriptGame_StagePrepare.fn = &same_data;
  ScriptGame_StageReady.fn = &nothing;
  ScriptGame_StageSlotCollision.fn = &no_slot_collision;
  stage_info_grkind.fn = &stage_kind;
  ScriptGame_ArenaBound.fn = &same_bound;
}

}  // namespace quorl_link
