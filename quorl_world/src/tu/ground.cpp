#include "quorl_world/src/tu/ground.hpp"

#include <cstring>
#include <string>

#include "quorl_core/src/fmath.hpp"
#include "quorl_core/src/gstatic.hpp"
#include "quorl_core/src/panic.hpp"
#include "quorl_link_abi/src/callbacks.hpp"

QUORL_GBSS StageInfo stage_info;
QUORL_GBSS std::uint8_t* Ground_CollMarks;
QUORL_GBSS GroundDeviceRegistry Ground_Devices;

namespace {

void bounds_stop(const char* what, std::int32_t n) {
  quorl::panic(std::string("ground.c: ") + what + " index " + std::to_string(n) + " out of bounds");
}

void clear_marks() {
  if (Ground_CollMarks == nullptr) return;
  for (int i = 0; i < 8; ++i) Ground_CollMarks[i] = 0;
  std::memset(Ground_CollMarks + 8, 0, 56);
}

}  // namespace

// --- Stage state and object slots ---

void Ground_801BFFB0() {
  StageInfo& si = stage_info;
  grDatFiles_ClearSlots();
  si.flags = 0;
  si.x6D0 = -1;
  si.x6D8 = 0;
  si.x6DC = 0;
  si.x12C = nullptr;
  si.on_touch_line = nullptr;
  si.on_check_shadow_render = nullptr;
  si.x714 = -1;
  si.x90 = nullptr;
  si.x94 = nullptr;
  si.unk8C.bf_0 = static_cast<std::uint8_t>((si.unk8C.bf_0 & 0xC0) | 0x20);
  si.x720 = -1;
  si.x724 = -10000.0f;
  std::memset(static_cast<void*>(si.map_gobjs), 0, sizeof si.map_gobjs);
  std::memset(static_cast<void*>(si.x280), 0, sizeof si.x280);
  std::memset(static_cast<void*>(si.x694), 0, sizeof si.x694);
  si.x6A4 = nullptr;
  auto& cam = si.cam_info;
  cam.cam_bounds = {-170.0f, 170.0f, 120.0f, -60.0f};
  cam.cam_x_offset = 0.0f;
  cam.cam_y_offset = 0.0f;
  cam.cam_vertical_tilt = 30.0f;
  cam.cam_pan_degrees = -10.0f;
  cam.x20 = 0.2f;
  cam.x24 = 0.2f;
  cam.cam_zoom_rate = 82.0f;
  cam.cam_max_depth = 1000.0f;
  si.blast_zone = {-99999.0f, 99999.0f, 99999.0f, -99999.0f};
  si.grkind = -1;
  si.x6D2 = 0;
  si.x6D4 = 0;
  si.x98 = -1;
  si.x9C = 0;
  si.x72C = nullptr;
  si.x6E0 = 0.0f;
  si.x708 = 0;
  si.x740 = 0;
  clear_marks();
}

void Ground_801C0378(std::int32_t) {
  Ground_Devices.wind_count = 0;
  Ground_Devices.catch_count = 0;
  Ground_Devices.collision_count = 0;
  Ground_Devices.wind[0].owner = nullptr;
  Ground_Devices.catches[0].owner = nullptr;
  Ground_Devices.catches[1].owner = nullptr;
  Ground_Devices.collision[0].owner = nullptr;
  Ground_CollMarks = static_cast<std::uint8_t*>(ground::TKV_MemAlloc(64));
  if (Ground_CollMarks == nullptr) quorl::panic("ground.c:1120 OSPanic");
  clear_marks();
}

GroundStartCallback* Ground_RegisterObject(GObj* gobj, void (*callback)(GObj*)) {
  auto* rec = static_cast<GroundStartCallback*>(ground::TKV_MemAlloc(24));
  if (rec == nullptr) quorl::panic("ground.c:1120 OSPanic");
  rec->next = static_cast<GroundStartCallback*>(stage_info.x6A4);
  rec->gobj = gobj;
  rec->callback = callback;
  stage_info.x6A4 = rec;
  return rec;
}

GObj* Ground_GetStageGObjBySlot(std::int32_t n) {
  if (n < 0 || n > 63) bounds_stop("map_gobjs", n);
  return Ground_SlotGObj(n);
}

GObj* Ground_BindObjectSlot(GObj* gobj, std::int32_t n) {
  if (n < 0 || n > 63) bounds_stop("map_gobjs", n);
  stage_info.map_gobjs[n] = reinterpret_cast<quorl_types::gen::TKV_GObj*>(gobj);
  return gobj;
}

std::int32_t Ground_AddCameraSlot(void* cobj) {
  for (std::int32_t i = 0; i < Gr_CObj_Max; ++i) {
    if (stage_info.x694[i] == cobj) return i;
  }
  for (std::int32_t i = 0; i < Gr_CObj_Max; ++i) {
    if (stage_info.x694[i] == nullptr) {
      stage_info.x694[i] = cobj;
      return i;
    }
  }
  quorl::panic("ground.c:2381 TKV_ASSERT(2381, i!=Gr_CObj_Max)");
}

bool Ground_IsCameraSlot(void* cobj) {
  for (auto* c : stage_info.x694) {
    if (c == cobj) return true;
  }
  return false;
}

void removeStageGObj(GObj* gobj) {
  for (auto*& c : stage_info.x694) {
    if (c != nullptr && c == gobj->tkv_obj) c = nullptr;
  }
}

void Ground_OrStageFlags(std::uint32_t bits) { stage_info.flags |= bits; }
std::uint32_t Ground_GetStageFlagBits() { return stage_info.flags & 0x330; }
std::uint32_t Ground_GetStageFlag20() { return stage_info.flags & 0x20; }
std::uint32_t Ground_GetStageFlag100() { return stage_info.flags & 0x100; }
std::uint32_t Ground_GetStageFlag80() { return stage_info.flags & 0x80; }
std::int32_t Ground_GetX6D0() { return stage_info.x6D0; }
void Ground_GetStageValuePair(std::int32_t* a, std::int32_t* b) {
  *a = stage_info.x6D4;
  *b = stage_info.x6D2;
}
std::int32_t Ground_GetKind() { return stage_info.grkind; }

void Ground_801C1CD0(GObj* gobj) {
  Ground* gp = Ground_Of(gobj);
  ground::TKV_JObjAnimAll(Ground_RootJoint(gobj));
  if (ground::lb_80014258(gobj, &gp->color_overlay, &grMaterial_OnColorAnimEvent)) gp->x10_flags |= GROUND_OVERLAY_DONE;
  ++mpLib.coll_tick;
  if (gp->x8_callback != nullptr) gp->x8_callback(gobj);
}

void Ground_801C1D38(GObj* gobj) {
  Ground* gp = Ground_Of(gobj);
  if (gp->xC_callback != nullptr) gp->xC_callback(gobj);
}

std::int32_t ground_801c1d38(GObj* gobj) {
  Ground* gp = Ground_Of(gobj);
  if (gp->xC_callback == nullptr) return 0;
  gp->xC_callback(gobj);
  return 1;
}

// --- Stage table ---

namespace {
void nothing() {}
void nothing_int(std::int32_t) {}
}  // namespace

QUORL_GDATA StageData Ground_DummyStage{0,       nullptr, nullptr, &nothing, &nothing_int, &nothing, &nothing,
                                        nullptr, nullptr, nullptr, 0,        nullptr,      0};

// The test stage stands in for every kind without a stage of its own.
QUORL_GDATA StageData Ground_TestStage{
    1,
    nullptr,
    "/GrTe.dat",
    &quorl_link_abi::Callback<void (*)()>::unbuilt<"grTest_80206E30">,
    &quorl_link_abi::Callback<void (*)(std::int32_t)>::empty,
    &quorl_link_abi::Callback<void (*)()>::empty,
    &quorl_link_abi::Callback<void (*)()>::unbuilt<"grTest_UnkStage0_OnStart">,
    &quorl_link_abi::Callback<bool (*)(std::int32_t)>::empty,
    &quorl_link_abi::Callback<void* (*)(std::int32_t)>::empty,
    &quorl_link_abi::Callback<bool (*)(Vec3*, std::int32_t, TKV_JObj*)>::unbuilt<"grTest_CheckShadowRender">,
    1,
    nullptr,
    0};

// Built-in stages not yet built keep this placeholder until completion.
QUORL_GDATA StageData Ground_Unset{-1};

namespace {

struct TableInit {
  StageData* slots[GROUND_KINDS];
  constexpr TableInit() : slots{} {
    for (auto& s : slots) s = &Ground_Unset;
    slots[0] = &Ground_DummyStage;
    slots[23] = nullptr;
    slots[26] = nullptr;
  }
};

QUORL_GBSS StageData Ground_AddedPool[GROUND_KINDS - GROUND_ADDED_FIRST];
QUORL_GBSS std::int32_t Ground_TableDone;

}  // namespace

QUORL_GDATA StageData* Ground_StageTable[GROUND_KINDS] = {};

namespace {
void reset_table() {
  constexpr TableInit init;
  for (std::int32_t i = 0; i < GROUND_KINDS; ++i) Ground_StageTable[i] = init.slots[i];
}
}  // namespace

void Ground_ForgetStageTable() {
  Ground_TableDone = 0;
  reset_table();
}

void Ground_InitStageTable() {
  if (Ground_TableDone != 0) return;
  Ground_TableDone = 1;
  // A fresh process holds the static table; its slots start as the placeholder.
  if (Ground_StageTable[0] == nullptr) reset_table();
  for (auto*& s : Ground_StageTable) {
    if (s == &Ground_Unset) s = &Ground_TestStage;
  }
  std::int32_t n = Qel_GrInternalCount();
  std::int32_t bound = n < GROUND_KINDS ? n : GROUND_KINDS;
  for (std::int32_t i = GROUND_ADDED_FIRST; i < bound; ++i) {
    if (Qel_GrIsQel(i) == 0) continue;
    std::int32_t pool = i - GROUND_ADDED_FIRST;
    if (pool > 88) bounds_stop("added stage pool", pool);
    StageData& d = Ground_AddedPool[pool];
    d.grkind = i;
    d.callbacks = Qel_GrRowCallbacks(i);
    d.data1 = Qel_GrFile(i);
    d.on_init = &Ground_QelOnInit;
    d.on_demo_init = &Ground_QelOnDemoInit;
    d.on_load = &Ground_QelOnLoad;
    d.on_start = &Ground_QelOnStart;
    d.callback4 = &Ground_QelCallback4;
    d.on_touch_line = &Ground_QelOnTouchLine;
    d.on_check_shadow_render = &Ground_QelOnCheckShadowRender;
    d.flags2 = Qel_GrFlags2(i);
    d.joints = nullptr;
    d.joint_count = 0;
    Ground_StageTable[i] = &d;
  }
}

StageData* Ground_GetStageData(std::int32_t kind) {
  if (kind < 0 || kind > 159) bounds_stop("stage table", kind);
  return Ground_StageTable[kind];
}

StageCallbacks* Ground_GetStageRows(std::int32_t kind) {
  StageData* d = Ground_GetStageData(kind);
  return d == nullptr ? nullptr : d->callbacks;
}

const char* Ground_GetStageFileName(std::int32_t kind) {
  if (kind < 0 || kind > 159) return nullptr;
  StageData* d = Ground_StageTable[kind];
  return d == nullptr ? nullptr : d->data1;
}

void Ground_DemoInit(const StageIdPair* pair, std::int32_t value) {
  StageData* d = Ground_GetStageData(pair->kind);
  if (d == nullptr) return;
  if (d->on_demo_init == nullptr) quorl::panic("ground.c: on_demo_init missing");
  d->on_demo_init(value);
}

void Ground_QelOnInit() { Qel_GrOnInit(); }
void Ground_QelOnDemoInit(std::int32_t value) { Qel_GrOnDemoInit(value); }
void Ground_QelOnLoad() { Qel_GrOnLoad(); }
void Ground_QelOnStart() { Qel_GrOnStart(); }
bool Ground_QelCallback4(std::int32_t value) { return Qel_GrCallback4(value) != 0; }
void* Ground_QelOnTouchLine(std::int32_t value) { return Qel_GrOnTouchLine(value); }
bool Ground_QelOnCheckShadowRender(Vec3* pos, std::int32_t value, TKV_JObj* jobj) {
  return Qel_GrOnCheckShadowRender(pos, value, jobj) != 0;
}

// --- Sound ---

std::int32_t Ground_PlaySFX(std::int32_t id) { return ground::lbAudioAx_800237A8(id, 127, 64); }

std::int32_t Ground_PlaySFXEx(std::int32_t id, std::int32_t voice) {
  return ground::lbAudioAx_PlaySfxEx(id, 127, 64, voice);
}

std::int32_t Ground_PlayObjectSFX(Ground* gp, std::int32_t channel, std::int32_t id) {
  if (gp == nullptr || channel > 7 || channel < 0) return channel > 7;
  if (id == GROUND_SFX_STOP) {
    Ground_StopObjectSFX(gp, channel);
    return 0;
  }
  if (id == GROUND_SFX_NONE) return 0;
  if (gp->x20[channel] != -1) ground::lbAudioAx_QueryDriverStub(gp->x20[channel]);
  gp->x20[channel] = Ground_PlaySFX(id);
  return gp->x20[channel];
}

bool Ground_IsObjectSFXPlaying(Ground* gp, std::int32_t channel) {
  if (gp == nullptr || channel > 7 || channel < 0 || gp->x20[channel] == -1) return false;
  return ground::lbAudioAx_IsSfxPlaying(gp->x20[channel]);
}

std::int32_t Ground_StopObjectSFX(Ground* gp, std::int32_t channel) {
  if (gp == nullptr || channel > 7 || channel < 0) return channel > 7;
  std::int32_t result = 0;
  if (gp->x20[channel] != -1) result = ground::lbAudioAx_QueryDriverStub(gp->x20[channel]);
  gp->x20[channel] = -1;
  return result;
}

void Ground_StopAllObjectSFX(Ground* gp) {
  if (gp == nullptr) return;
  for (std::int32_t i = 0; i < 8; ++i) Ground_StopObjectSFX(gp, i);
}

void Ground_SetObjectSFXVolume(Ground* gp, std::int32_t channel, float level) {
  if (!Ground_IsObjectSFXPlaying(gp, channel)) return;
  ground::lbAudioAx_SetSfxVolume(gp->x20[channel], quorl::fmath::to_s32(level * 127.0f));
}

void Ground_SetObjectSFXPan(Ground* gp, std::int32_t channel, float position) {
  if (!Ground_IsObjectSFXPlaying(gp, channel)) return;
  ground::lbAudioAx_SetSfxPan(gp->x20[channel], quorl::fmath::to_s32((position + 1.0f) * 63.5f));
}
