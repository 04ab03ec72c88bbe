#pragma once
// What the stage modules share: the creation routine that makes a row's
// object with the row's callbacks, the standard callbacks of the rows, the
// wind list step, packed references, and the small queries and forwarders
// the stage units reach the framework through.
#include <cstdint>

#include "quorl_runtime/src/tu/gobjgxlink.hpp"
#include "quorl_runtime/src/tu/lbwind.hpp"
#include "quorl_world/src/tu/granime.hpp"
#include "quorl_world/src/tu/ground.hpp"

// A module's creator: object N of its row table (rows entries; a row beyond
// is a bounds stop); on failure the report names the module's file and line.
GObj* grModule_CreateObject(const StageCallbacks* rows, std::int32_t row_count, std::int32_t n, const char* file,
                            std::int32_t line);
// The binding variant: every routine of the row goes through Qel_GrBind
// first; a routine the hook does not give is not installed (an on_init so
// lost is not called).
GObj* grModule_CreateObjectBound(const StageCallbacks* rows, std::int32_t row_count, std::int32_t n, const char* file,
                                 std::int32_t line);
// Standard row callbacks.
void stageGObj1_3_OnInit(GObj* gobj);
void grLib_BindOnInit(GObj* gobj);
std::int32_t grLib_CollisionProc(GObj* gobj);
void grLib_CollisionProcEvent(GObj* gobj);
// Layer variants (draw layer 1 or 2) and the binding variants.
void grLib_Layer1OnInit(GObj* gobj);
void grLib_Layer2OnInit(GObj* gobj);
void grLib_BindLayer1OnInit(GObj* gobj);
void grLib_BindLayer2OnInit(GObj* gobj);
// Through the shared stage service table.
void stageGObj1_OnInit_fp2(GObj* gobj);
bool grLib_AnswerFalse(GObj* gobj);
bool grLib_AnswerTrue(Vec3* pos, std::int32_t value, TKV_JObj* joint);
void grLib_Nothing(GObj* gobj);

// The shared stage service table: five routines behind a read-write lock.
struct StageServiceTable {
  GObj* (*create_generator)(std::int32_t);
  bool (*update_collision)(GObj*);
  bool (*bind_collision)(TKV_JObj*, std::int32_t);
  void (*apply_anim_set)(GObj*, std::int32_t, std::int32_t);
  std::int32_t (*wind_step)();
};
StageServiceTable StageServices_Read();
void StageServices_Write(const StageServiceTable& table);

// Wind list step: 1 began, 2 goes on, -1 ended, 0 none.
std::int32_t lbWind_Update();
extern std::int32_t lbWind_State;
void mpJointSyncPrevPositions(std::int32_t joint);

// The fighter wind device: one stage object registers itself.
void Ground_RegisterWindDevice(GObj* gobj, std::int32_t value, void* callback);
// Camera-bound entries: the stored bound plus the stage offset through the
// arena hook (kinds 0 left, 1 right, 2 top, 3 bottom).
float Stage_GetCamBoundsLeftOffset();
float Stage_GetCamBoundsRightOffset();
float Stage_GetCamBoundsTopOffset();
float Stage_GetCamBoundsBottomOffset();
quorl_types::gen::StageCameraInfo* Stage_GetCamInfo();

// The on_init of the target-test stage of kind 43: three objects set up as
// added-stage objects, the bounds, the targets and the point items.
void grTHurnok_OnInit();

// Packed references.
std::uint32_t PackRef(const void* ref);
void* UnpackRef(std::uint32_t packed);

// Callbacks and match queries.
void Ground_StageObjectOnInit(GObj* gobj);
bool Ground_ShadowAbovePoint(Vec3* pos, std::int32_t value, TKV_JObj* joint);
void* Ground_OnTouchLine(std::int32_t a, std::int32_t b, std::int32_t c);
void Ground_801C1154();
std::uint32_t Ground_GetStageFlags2(std::int32_t kind);
GrJoint* Ground_GetStageJoints(std::int32_t kind, std::int32_t* count);
void Ground_SetX6D8(std::int32_t v);
void Ground_ClearX6D8();
std::int32_t Ground_GetX6D8();
std::int32_t Ground_GetX6DC();
void Ground_SetX740(std::int32_t v);
std::int32_t Ground_GetX740();
float Ground_GetX6E0();
void Ground_SetSwitch40(std::int32_t v);
std::int32_t Ground_GetSwitch40();
float Ground_GetX724Delta();

// The stage objects' draw callback, with the display unit.
void grDisplay_DrawWithSurface(GObj* gobj, std::int32_t pass);

// Units not built yet (stage modules, item spawns and targets).
void Ground_SetupExtObject(GObj* gobj, const StageCallbacks* row);
void Ground_SetupTargets();
void Ground_SpawnPointItems();

namespace grlib {
QUORL_IMPORT(GObj_SetupGXLink);
QUORL_IMPORT(Ground_CreateStageObject);
QUORL_IMPORT(TKV_GObj_SetupProc);
QUORL_IMPORT_MISSING(grDisplay_DrawWithSurface);
QUORL_IMPORT_SEAM(Ground_SetupExtObject);
QUORL_IMPORT_SEAM(Ground_SetupTargets);
QUORL_IMPORT_SEAM(Ground_SpawnPointItems);
}  // namespace grlib
