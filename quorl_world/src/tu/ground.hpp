#pragma once
// The stage framework: the stage state record, the stage table of stage
// descriptors, stage objects with their map points, sounds and collision
// joints, the stage's parameters, and the five lifecycle steps that select,
// set up, load and start a stage.
#include <cstdint>

#include "quorl_link_abi/src/game_link.hpp"
#include "quorl_link_abi/src/seam_site.hpp"
#include "quorl_runtime/src/tu/cobj.hpp"
#include "quorl_runtime/src/tu/dobj.hpp"
#include "quorl_runtime/src/tu/gobj.hpp"
#include "quorl_runtime/src/tu/gobjgxlink.hpp"
#include "quorl_runtime/src/tu/gobjobject.hpp"
#include "quorl_runtime/src/tu/gobjplink.hpp"
#include "quorl_runtime/src/tu/gobjproc.hpp"
#include "quorl_runtime/src/tu/gobjrun.hpp"
#include "quorl_runtime/src/tu/gobjuserdata.hpp"
#include "quorl_runtime/src/tu/jobj.hpp"
#include "quorl_runtime/src/tu/lbcolor.hpp"
#include "quorl_runtime/src/tu/lbvector.hpp"
#include "quorl_runtime/src/tu/memory.hpp"
#include "quorl_runtime/src/tu/mtx.hpp"
#include "quorl_runtime/src/tu/spline.hpp"
#include "quorl_runtime/src/tu/tkvrand.hpp"
#include "quorl_types/gen/records_fighter_subrecords.hpp"
#include "quorl_types/gen/records_model.hpp"
#include "quorl_types/gen/records_stage.hpp"
#include "quorl_types/gen/records_stage_info.hpp"
#include "quorl_types/gen/records_stage_models.hpp"
#include "quorl_world/src/imports.hpp"
#include "quorl_world/src/tu/grdatfiles.hpp"
#include "quorl_world/src/tu/mplib.hpp"

using StageInfo = quorl_types::gen::StageInfo;
using GroundParam = quorl_types::gen::GroundParam;
using StageParam = quorl_types::gen::StageParam;
using GrJoint = quorl_types::gen::GrJoint;
using TKV_Joint = quorl_types::gen::TKV_Joint;

inline constexpr std::int32_t Gr_CObj_Max = 4;
inline constexpr std::int32_t GROUND_SLOTS = 64;
inline constexpr std::int32_t GROUND_POINTS = 261;
inline constexpr std::int32_t GROUND_KINDS = 160;
inline constexpr std::int32_t GROUND_ADDED_FIRST = 71;

// unk8C bits (by value).
inline constexpr std::uint8_t GR_8C_SEARCH_B = 0x01;
inline constexpr std::uint8_t GR_8C_SEARCH_A = 0x02;
inline constexpr std::uint8_t GR_8C_POINTS = 0x10;
inline constexpr std::uint8_t GR_8C_FOG = 0x20;
inline constexpr std::uint8_t GR_8C_SWITCH = 0x40;
inline constexpr std::uint8_t GR_8C_ALT_MUSIC = 0x80;

// Ground::x10_flags.
inline constexpr std::uint8_t GROUND_OVERLAY_DONE = 0x08;
inline constexpr std::uint8_t GROUND_BORN = 0x20;

// Sound ids with a meaning to the object channels.
inline constexpr std::int32_t GROUND_SFX_NONE = 540000;
inline constexpr std::int32_t GROUND_SFX_STOP = 540001;

// The per-stage-module variables; the modules' own records share it.
struct GroundVars {
  std::uint8_t bytes[0x200];
};

// The user data of every stage object.
struct Ground {
  std::int32_t x0;
  GObj* gobj;
  TKV_GObjEvent x8_callback;
  TKV_GObjEvent xC_callback;
  std::uint8_t x10_flags;
  std::uint8_t x11_flags;  // b012 (0xE0): the draw layer
  std::int32_t map_id;
  GObj* x18;
  TKV_GObjEvent x1C_callback;
  std::int32_t x20[8];  // sound channels
  ColorOverlay color_overlay;
  float xC0;
  GroundVars u;
};

// One row of a stage's object kinds.
struct StageCallbacks {
  void (*on_init)(GObj*);
  bool (*callback1)(GObj*);
  void (*gobj_proc)(GObj*);
  void (*callback3)(GObj*);
  std::uint32_t x10;
};
inline constexpr std::uint32_t STAGE_ROW_CAMERA = 0x20;

struct StageData {
  std::int32_t grkind;
  StageCallbacks* callbacks;
  const char* data1;
  void (*on_init)();
  void (*on_demo_init)(std::int32_t);
  void (*on_load)();
  void (*on_start)();
  bool (*callback4)(std::int32_t);
  void* (*on_touch_line)(std::int32_t);
  bool (*on_check_shadow_render)(Vec3*, std::int32_t, TKV_JObj*);
  std::uint32_t flags2;
  GrJoint* joints;
  std::int32_t joint_count;
};

// The deferred start callback record.
struct GroundStartCallback {
  GroundStartCallback* next;
  GObj* gobj;
  void (*callback)(GObj*);
};

// The stage kind and the stage id of the game's stage list.
struct StageIdPair {
  std::int32_t kind;
  std::int32_t id;
};

// The fighter device registry: the framework only resets it.
struct GroundDevice {
  void* owner;
  std::int32_t value;
  void* callback;
};
struct GroundDeviceRegistry {
  GroundDevice wind[1];
  GroundDevice catches[2];
  GroundDevice collision[1];
  std::int32_t wind_count;
  std::int32_t catch_count;
  std::int32_t collision_count;
};
extern GroundDeviceRegistry Ground_Devices;

extern StageInfo stage_info;
extern std::uint8_t* Ground_CollMarks;
extern StageData* Ground_StageTable[GROUND_KINDS];
extern StageData Ground_TestStage;
extern StageData Ground_DummyStage;
extern StageData Ground_Unset;

inline GObj* Ground_SlotGObj(std::int32_t n) { return reinterpret_cast<GObj*>(stage_info.map_gobjs[n]); }
inline Ground* Ground_Of(GObj* gobj) { return static_cast<Ground*>(gobj->user_data); }
inline TKV_JObj* Ground_RootJoint(GObj* gobj) { return static_cast<TKV_JObj*>(gobj->tkv_obj); }

// --- Stage state and object slots ---
void Ground_801BFFB0();
void Ground_801C0378(std::int32_t size);
GroundStartCallback* Ground_RegisterObject(GObj* gobj, void (*callback)(GObj*));
GObj* Ground_GetStageGObjBySlot(std::int32_t n);
GObj* Ground_BindObjectSlot(GObj* gobj, std::int32_t n);
std::int32_t Ground_AddCameraSlot(void* cobj);
bool Ground_IsCameraSlot(void* cobj);
void removeStageGObj(GObj* gobj);
void Ground_OrStageFlags(std::uint32_t bits);
std::uint32_t Ground_GetStageFlagBits();
std::uint32_t Ground_GetStageFlag20();
std::uint32_t Ground_GetStageFlag100();
std::uint32_t Ground_GetStageFlag80();
std::int32_t Ground_GetX6D0();
void Ground_GetStageValuePair(std::int32_t* a, std::int32_t* b);
void Ground_801C1CD0(GObj* gobj);
void Ground_801C1D38(GObj* gobj);
// The name table's second entry of the priority-4 process: 0 without a callback.
std::int32_t ground_801c1d38(GObj* gobj);
// The stage kind of the loaded stage.
std::int32_t Ground_GetKind();

// --- Stage table ---
void Ground_InitStageTable();
StageData* Ground_GetStageData(std::int32_t kind);
StageCallbacks* Ground_GetStageRows(std::int32_t kind);
const char* Ground_GetStageFileName(std::int32_t kind);
void Ground_DemoInit(const StageIdPair* pair, std::int32_t value);
void Ground_QelOnInit();
void Ground_QelOnDemoInit(std::int32_t value);
void Ground_QelOnLoad();
void Ground_QelOnStart();
bool Ground_QelCallback4(std::int32_t value);
void* Ground_QelOnTouchLine(std::int32_t value);
bool Ground_QelOnCheckShadowRender(Vec3* pos, std::int32_t value, TKV_JObj* jobj);
// Lets tests and a new scene complete the table again.
void Ground_ForgetStageTable();

// --- Map points and bounds ---
TKV_JObj* Ground_801C2CF4(std::int32_t n);
void Ground_SetPointJoint(std::int32_t n, TKV_JObj* joint);
bool Ground_801C2D24(std::int32_t n, Vec3* out);
void Ground_UpdateLimitsA();
void Ground_UpdateLimitsB();
std::int32_t Ground_SetCenterCallback(bool (*pred)(Vec3*, int), float width, float height);
std::int32_t Ground_SetCenterCallbackB(bool (*pred)(Vec3*, int), float width, float height);
void Ground_SetLimitsFromJoints(TKV_JObj* j0, TKV_JObj* j1, TKV_JObj* j2, TKV_JObj* j3, TKV_JObj* j4, TKV_JObj* j5);
// Near and far planes of the stage object x12C's camera from the six points.
void Ground_UpdateCameraClipFromPoints(TKV_CObj* camera);
void Ground_801C38BC(float x, float y);
void Ground_SetLimitsATop(float v);
void Ground_SetLimitsABottom(float v);
void Ground_SetLimitsALeft(float v);
void Ground_SetLimitsARight(float v);
void Ground_SetCameraAngles(float tilt, float pan, float x20, float x24);
void Ground_SetCameraDepth(float max_depth, float zoom_rate);
void Ground_SetPauseCamera(float x3C, float zmin, float zinit, float zmax, float up, float down, float left,
                           float right);
void Ground_SetFixedCamera(float x, float y, float z, float fov, float vert, float horz);
void Ground_SetCameraFixedZoom(float v);
void Ground_SetCameraTrackRatio(float v);
void Ground_SetCameraTrackSmooth(float v);
void Ground_SetBlastZoneTop(float v);
void Ground_SetBlastZoneBottom(float v);
void Ground_SetBlastZoneLeft(float v);
void Ground_SetBlastZoneRight(float v);
float Ground_801C20D0();

// --- Sound ---
std::int32_t Ground_PlaySFX(std::int32_t id);
std::int32_t Ground_PlaySFXEx(std::int32_t id, std::int32_t voice);
std::int32_t Ground_PlayObjectSFX(Ground* gp, std::int32_t channel, std::int32_t id);
bool Ground_IsObjectSFXPlaying(Ground* gp, std::int32_t channel);
std::int32_t Ground_StopObjectSFX(Ground* gp, std::int32_t channel);
void Ground_StopAllObjectSFX(Ground* gp);
void Ground_SetObjectSFXVolume(Ground* gp, std::int32_t channel, float level);
void Ground_SetObjectSFXPan(Ground* gp, std::int32_t channel, float position);

// --- Parameters and music ---
std::int32_t Ground_GetStageParamKey(std::int32_t stage_id);
void Ground_801C28CC(std::int32_t* out, std::int32_t stage_id);
std::int32_t* Ground_801C2AD8();
void Ground_801C2AE8(std::int32_t stage_id, float* a, float* b);
bool Ground_801C24F8(std::int32_t stage_id, std::uint32_t flags, std::int32_t* out);
bool Ground_801C28AC(std::int32_t stage_id, std::uint32_t flags, std::int32_t* out);
float Ground_GetGroundParamX0();
void Ground_SetParamY(float y);
// The camera description from the parameter record (stage set-up).
void Ground_SetCameraFromParams();

// --- Stage objects ---
GObj* Ground_CreateStageObject(std::int32_t row);
GObj* Ground_801C1A20(TKV_Joint* desc, std::int32_t row);
void Ground_801C4A08(GObj* gobj);
void Ground_ReinitStageObject(GObj* gobj, std::int32_t n);
void Ground_801C34AC(std::int32_t row, TKV_JObj* root, TKV_Joint* desc);
void Ground_801C36F4(std::int32_t row, TKV_JObj* root, TKV_Joint* desc);
TKV_JObj* Ground_GetNthJoint(GObj* gobj, std::int32_t n);
TKV_JObj* Ground_NextJointDepthFirst(TKV_JObj* joint);
float Ground_GetAnimFrame(TKV_JObj* joint);
void Ground_801C11AC(GObj* gobj);
TKV_JObj* Ground_801C13D0(std::int32_t row, std::int32_t index);
TKV_Spline* Ground_801C247C(std::int32_t row, std::int32_t index);
void Ground_801C4B50(const TKV_Spline* spline, Vec3* pos, Vec3* rot, float t);
std::int32_t Ground_801C4D70(GObj* gobj, const Vec3* pos, float value);
std::int32_t Ground_801C4DA0(Vec3* pos, float* value);

// --- Collision binding ---
bool Ground_BindSlotCollisionJoints(TKV_JObj* root, std::int32_t row);
bool Ground_UpdateObjectCollision(GObj* gobj);
bool Ground_ForEachSlotJoint(std::int32_t row, void (*callback)(std::int32_t joint));
void Ground_EnableSlotCollision(std::int32_t row);
void Ground_DisableSlotCollision(std::int32_t row);
void Ground_SyncSlotCollisionVertices(std::int32_t row);
std::int32_t Ground_FindSlotJoint(std::int32_t row, std::int32_t sub);
std::int32_t Ground_FindSlotJointSubId(std::int32_t row, std::int32_t joint);

// --- Lifecycle ---
void Ground_801C06B8(std::int32_t kind);
void Ground_801C0754(const StageIdPair* pair);
void Ground_801C0800(std::int32_t kind);
void Ground_OnLoad(const StageIdPair* pair);
void Ground_801C0FB8(const StageIdPair* pair);
void Ground_801C0C2C(GObj* gobj);
void Ground_ReloadStage(const StageIdPair* pair, void* archive);

// --- Materials and colour overlays ---
// The stage's colour animation handler (opcodes from 21 on).
void grMaterial_OnColorAnimEvent(void* gobj, ColorOverlay* overlay, std::int32_t track);
void grMaterial_SetAlphaFromEvent(GObj* gobj, const std::uint8_t* event);
void grMaterial_StartColorAnim(GObj* gobj, std::uint8_t* data, std::uint8_t priority, std::int32_t extra);
void grMaterial_801C9698(GObj* gobj, std::int32_t b, std::int32_t c, std::int32_t extra);
void grMaterial_801C95C4(GObj* gobj);
void grMaterial_SetJointMObjFlags(TKV_JObj* joint, std::uint32_t bits);
void grDisplay_SetTreeValue(TKV_JObj* joint, std::uint32_t bits);
void grDisplay_ClearTreeValue(TKV_JObj* joint, std::uint32_t bits);
// Stage items.
void grMaterial_801C8CDC(GObj* item);
void grMaterial_801C8E08(GObj* item);
void grMaterial_801C8E28(GObj* item);
void grMaterial_SetItemState(GObj* item, std::int32_t state);
GObj* grMaterial_CreateItem(std::int32_t variant, Ground* gp, TKV_JObj* joint, void* cb0, void* cb1, void* cb2);

// --- Callbacks and match queries ---
void Ground_SetX98(std::int32_t v);
std::int32_t Ground_GetX98();
void Ground_SetX724(float v);
float Ground_GetX724();
float Ground_GetX728();

QUORL_OVERRIDE_SLOT(Ground_801C0C2C);
QUORL_OVERRIDE_SLOT(Ground_801C0FB8);

// Calls into subsystems not built yet, with neutral answers (seams).
std::int32_t lbAudioAx_800237A8(std::int32_t id, std::uint8_t volume, std::uint8_t pan);
std::int32_t lbAudioAx_PlaySfxEx(std::int32_t id, std::uint8_t volume, std::uint8_t pan, std::int32_t voice);
std::int32_t lbAudioAx_QueryDriverStub(std::int32_t handle);
bool lbAudioAx_IsSfxPlaying(std::int32_t handle);
void lbAudioAx_SetSfxVolume(std::int32_t handle, std::int32_t volume);
void lbAudioAx_SetSfxPan(std::int32_t handle, std::int32_t pan);
void lbDvd_PreloadRegisterByName(std::int32_t kind, const char* name, std::int32_t a, std::int32_t b, std::int32_t c,
                                 std::int32_t d, std::int32_t e, std::int32_t f, std::int32_t g);
void it_8026BE84(void* request);
bool Ground_801C0A70(Vec3* out);
GObj* Player_GetFirstSlotEntity();
void Ground_FighterPosition(GObj* fighter, Vec3* out);
void ftCo_8009F4A4();
bool ftLib_IsSleeping(GObj* fighter);
bool Ground_ItemsForbidden();
std::uint32_t Ground_MatchFrame();
void Ground_SetupTrophyStage();
bool gm_IsCKindUnlocked(std::int32_t kind);
bool Toy_803048C0(std::int32_t trophy);
bool gm_80164ABC();
bool gm_80164600();
bool code_patch_active(std::uint32_t address, std::uint32_t value);
// Player slot 0's character kind, and its music (variant 0 or 1).
std::int32_t Player_GetFirstSlotCharacter();
std::int32_t lbAudioAx_CharacterMusic(std::int32_t character, std::int32_t variant);

namespace ground {

QUORL_IMPORT(TKV_MemAlloc);
QUORL_IMPORT(TKV_Free);
QUORL_IMPORT(GObj_Create);
QUORL_IMPORT(TKV_GObjFree);
QUORL_IMPORT(TKV_GObj_SetupProc);
QUORL_IMPORT(TKV_GObjProc_RemoveAllProcs);
QUORL_IMPORT(GObj_InitUserData);
QUORL_IMPORT(TKV_GObjObject_80390A70);
QUORL_IMPORT(TKV_JObjLoadJoint);
QUORL_IMPORT(TKV_CObjLoadDesc);
QUORL_IMPORT(TKV_CObjGetEyeVector);
QUORL_IMPORT(TKV_CObjGetEyePosition);
QUORL_IMPORT(GObj_SetupGXLinkMax);
QUORL_IMPORT(TKV_JObjAlloc);
QUORL_IMPORT(TKV_JObjAnimAll);
QUORL_IMPORT(TKV_JObjSetupMatrix);
QUORL_IMPORT(TKV_JObjSetMtxDirtySub);
QUORL_IMPORT(TKV_JObjAddAnimAll);
QUORL_IMPORT(TKV_JObjRemoveAnimAll);
QUORL_IMPORT(TKV_JObjReqAnimAll);
QUORL_IMPORT(TKV_JObjReqAnimAllByFlags);
QUORL_IMPORT(TKV_JObjReqAnimByFlags);
QUORL_IMPORT(TKV_JObjResetRST);
QUORL_IMPORT(TKV_Randi);
QUORL_IMPORT(splGetSplinePoint);
QUORL_IMPORT(splGetSplineTangent);
QUORL_IMPORT(lbVector_Normalize);
QUORL_IMPORT(lbVector_CrossprodNormalized);
QUORL_IMPORT(lb_80014258);
QUORL_IMPORT(mpLibLoad);
QUORL_IMPORT(mpLib_80058820);
QUORL_IMPORT(mpLib_80055E9C);
QUORL_IMPORT(mpJointListAdd);
QUORL_IMPORT(mpLib_80057BC0);
QUORL_IMPORT(grDatFiles_FindRowArchive);
QUORL_IMPORT(grDatFiles_GetArchive);
QUORL_IMPORT(grDatFiles_LoadStageFile);
QUORL_IMPORT(grDatFiles_RegisterStageArchive);
QUORL_IMPORT_SEAM(lbAudioAx_800237A8);
QUORL_IMPORT_SEAM(lbAudioAx_PlaySfxEx);
QUORL_IMPORT_SEAM(lbAudioAx_QueryDriverStub);
QUORL_IMPORT_SEAM(lbAudioAx_IsSfxPlaying);
QUORL_IMPORT_SEAM(lbAudioAx_SetSfxVolume);
QUORL_IMPORT_SEAM(lbAudioAx_SetSfxPan);
QUORL_IMPORT_SEAM(lbDvd_PreloadRegisterByName);
QUORL_IMPORT_SEAM(it_8026BE84);
QUORL_IMPORT_SEAM(Ground_801C0A70);
QUORL_IMPORT_SEAM(Player_GetFirstSlotEntity);
QUORL_IMPORT_SEAM(Ground_FighterPosition);
QUORL_IMPORT_SEAM(ftCo_8009F4A4);
QUORL_IMPORT_SEAM(TKV_StateInvalidate);
QUORL_IMPORT_SEAM(ftLib_IsSleeping);
QUORL_IMPORT_SEAM(Ground_ItemsForbidden);
QUORL_IMPORT_SEAM(Ground_MatchFrame);
QUORL_IMPORT_SEAM(Ground_SetupTrophyStage);
QUORL_IMPORT_SEAM(gm_IsCKindUnlocked);
QUORL_IMPORT_SEAM(Toy_803048C0);
QUORL_IMPORT_SEAM(gm_80164ABC);
QUORL_IMPORT_SEAM(gm_80164600);
QUORL_IMPORT_SEAM(code_patch_active);
QUORL_IMPORT_SEAM(Player_GetFirstSlotCharacter);
QUORL_IMPORT_SEAM(lbAudioAx_CharacterMusic);

}  // namespace ground
