#include "quorl_world/src/tu/grlib.hpp"

#include <cmath>
#include <shared_mutex>
#include <string>
#include <vector>

#include "quorl_core/src/gstatic.hpp"
#include "quorl_core/src/guarded.hpp"
#include "quorl_core/src/panic.hpp"
#include "quorl_runtime/src/tu/lbext.hpp"

QUORL_GBSS std::int32_t lbWind_State;

namespace {

void draw_forwarder(GObj* gobj, std::int32_t pass) { grlib::grDisplay_DrawWithSurface(gobj, pass); }

}  // namespace

GObj* grModule_CreateObject(const StageCallbacks* rows, std::int32_t row_count, std::int32_t n, const char* file,
                            std::int32_t line) {
  if (n < 0 || n >= row_count) quorl::panic(std::string(file) + ": object row " + std::to_string(n) + " out of bounds");
  GObj* gobj = grlib::Ground_CreateStageObject(n);
  if (gobj == nullptr) {
    OSReport("%s:%d: couldn t get gobj(id=%d)\n", file, line, n);
    return nullptr;
  }
  Ground* gp = Ground_Of(gobj);
  gp->x8_callback = nullptr;
  gp->xC_callback = nullptr;
  grlib::GObj_SetupGXLink(gobj, &draw_forwarder, 3, 0);
  const StageCallbacks& row = rows[n];
  if (row.callback3 != nullptr) gp->x1C_callback = row.callback3;
  if (row.on_init != nullptr) row.on_init(gobj);
  if (row.gobj_proc != nullptr) grlib::TKV_GObj_SetupProc(gobj, row.gobj_proc, 4);
  return gobj;
}

namespace {
template <class F>
F bound(F routine) {
  return reinterpret_cast<F>(Qel_GrBind(reinterpret_cast<void*>(routine)));
}
}  // namespace

GObj* grModule_CreateObjectBound(const StageCallbacks* rows, std::int32_t row_count, std::int32_t n, const char* file,
                                 std::int32_t line) {
  if (n < 0 || n >= row_count) quorl::panic(std::string(file) + ": object row " + std::to_string(n) + " out of bounds");
  GObj* gobj = grlib::Ground_CreateStageObject(n);
  if (gobj == nullptr) {
    OSReport("%s:%d: couldn t get gobj(id=%d)\n", file, line, n);
    return nullptr;
  }
  Ground* gp = Ground_Of(gobj);
  gp->x8_callback = nullptr;
  gp->xC_callback = nullptr;
  grlib::GObj_SetupGXLink(gobj, &draw_forwarder, 3, 0);
  const StageCallbacks& row = rows[n];
  if (row.callback3 != nullptr) {
    if (auto cb = bound(row.callback3)) gp->x1C_callback = cb;
  }
  if (row.on_init != nullptr) {
    if (auto init = bound(row.on_init)) init(gobj);
  }
  if (row.gobj_proc != nullptr) {
    if (auto proc = bound(row.gobj_proc)) grlib::TKV_GObj_SetupProc(gobj, proc, 4);
  }
  return gobj;
}

void stageGObj1_3_OnInit(GObj* gobj) { grAnime_ApplyAnimSet(gobj, Ground_Of(gobj)->map_id, 0); }

void grLib_BindOnInit(GObj* gobj) {
  Ground_BindSlotCollisionJoints(Ground_RootJoint(gobj), Ground_Of(gobj)->map_id);
  grAnime_ApplyAnimSet(gobj, Ground_Of(gobj)->map_id, 0);
}

std::int32_t grLib_CollisionProc(GObj* gobj) {
  Ground_UpdateObjectCollision(gobj);
  return lbWind_Update();
}

void grLib_CollisionProcEvent(GObj* gobj) { grLib_CollisionProc(gobj); }
namespace {
void set_layer(GObj* gobj, std::uint8_t layer) {
  Ground* gp = Ground_Of(gobj);
  gp->x11_flags = static_cast<std::uint8_t>((gp->x11_flags & 0x1F) | layer << 5);
}
void layer_init(GObj* gobj, std::uint8_t layer) {
  stageGObj1_3_OnInit(gobj);
  Ground_Of(gobj)->x8_callback = nullptr;
  Ground_Of(gobj)->xC_callback = nullptr;
  set_layer(gobj, layer);
}

struct ServiceTag {};
struct Services {
  std::shared_mutex lock;
  StageServiceTable table{nullptr, &Ground_UpdateObjectCollision, &Ground_BindSlotCollisionJoints,
                          &grAnime_ApplyAnimSet, &lbWind_Update};
};
Services& services() {
  static Services s;
  return s;
}
}  // namespace

void grLib_Layer1OnInit(GObj* gobj) { layer_init(gobj, 1); }
void grLib_Layer2OnInit(GObj* gobj) { layer_init(gobj, 2); }
void grLib_BindLayer1OnInit(GObj* gobj) {
  grLib_BindOnInit(gobj);
  set_layer(gobj, 1);
}
void grLib_BindLayer2OnInit(GObj* gobj) {
  grLib_BindOnInit(gobj);
  set_layer(gobj, 2);
}

StageServiceTable StageServices_Read() {
  std::shared_lock hold(services().lock);
  return services().table;
}

void StageServices_Write(const StageServiceTable& table) {
  std::unique_lock hold(services().lock);
  services().table = table;
}

void stageGObj1_OnInit_fp2(GObj* gobj) {
  StageServiceTable t = StageServices_Read();
  t.bind_collision(Ground_RootJoint(gobj), Ground_Of(gobj)->map_id);
  t.apply_anim_set(gobj, Ground_Of(gobj)->map_id, 0);
}

bool grLib_AnswerFalse(GObj*) { return false; }
bool grLib_AnswerTrue(Vec3*, std::int32_t, TKV_JObj*) { return true; }
void grLib_Nothing(GObj*) {}

std::int32_t lbWind_Update() {
  float sum = 0.0f;
  lbWind_Source** link = &lbWind_Sources.used;
  while (lbWind_Source* s = *link) {
    if (s->kind == LBWIND_KIND_BOX) sum += s->strength;
    float next = s->strength - s->extra;
    s->strength = next < 0.0f ? 0.0f : next;
    auto life = static_cast<std::int32_t>(s->lifetime);
    if (life > 0) s->lifetime = static_cast<std::uint32_t>(life - 1);
    ++s->timer;
    if (s->lifetime == 0) {
      *link = s->next;
      s->kind = LBWIND_KIND_FREE;
      s->next = lbWind_Sources.free;
      lbWind_Sources.free = s;
      continue;
    }
    link = &s->next;
  }
  if (sum > 0.1f) {
    lbWind_State = lbWind_State > 0 ? 2 : 1;
  } else {
    lbWind_State = lbWind_State > 0 ? -1 : 0;
  }
  return lbWind_State;
}

void mpJointSyncPrevPositions(std::int32_t joint) {
  MapJoint* mj = mpLib.joint_table[joint].inner;
  for (std::int32_t v = mj->vtx_start; v < mj->vtx_start + mj->vtx_count; ++v) {
    mpLib.vtx_table[v].prev_pos = mpLib.vtx_table[v].pos;
  }
}

// --- Packed references ---

namespace {
struct PackTag {};
auto& pack_table() { return quorl::process_guarded<PackTag, std::vector<std::uintptr_t>>(); }
constexpr std::uint32_t kPackBase = 0xFFF00000u;
}  // namespace

std::uint32_t PackRef(const void* ref) {
  auto value = reinterpret_cast<std::uintptr_t>(ref);
  if (value == 0) return 0;
  if (value < kPackBase) return static_cast<std::uint32_t>(value);
  return pack_table().with([&](std::vector<std::uintptr_t>& t) {
    std::size_t i = 0;
    while (i < t.size() && t[i] != value) ++i;
    if (i == t.size()) t.push_back(value);
    return static_cast<std::uint32_t>(kPackBase + i);
  });
}

void* UnpackRef(std::uint32_t packed) {
  if (packed < kPackBase) return reinterpret_cast<void*>(static_cast<std::uintptr_t>(packed));
  return pack_table().with([&](std::vector<std::uintptr_t>& t) -> void* {
    std::size_t i = packed - kPackBase;
    return i < t.size() ? reinterpret_cast<void*>(t[i]) : nullptr;
  });
}

// --- Callbacks and match queries ---

void Ground_StageObjectOnInit(GObj* gobj) {
  auto apply = StageServices_Read().apply_anim_set;
  apply(gobj, Ground_Of(gobj)->map_id, 0);
}

bool Ground_ShadowAbovePoint(Vec3* pos, std::int32_t, TKV_JObj* joint) {
  ground::TKV_JObjSetupMatrix(joint);
  return pos->y > joint->mtx[7];
}

void* Ground_OnTouchLine(std::int32_t a, std::int32_t, std::int32_t) {
  auto* cb = reinterpret_cast<void* (*)(std::int32_t)>(stage_info.on_touch_line);
  return cb == nullptr ? nullptr : cb(a);
}

void Ground_801C1154() {}

std::uint32_t Ground_GetStageFlags2(std::int32_t kind) {
  StageData* d = Ground_GetStageData(kind);
  return d == nullptr ? 0 : d->flags2;
}

GrJoint* Ground_GetStageJoints(std::int32_t kind, std::int32_t* count) {
  *count = 0;
  if (kind < 0 || kind > 159 || Ground_StageTable[kind] == nullptr) return nullptr;
  *count = Ground_StageTable[kind]->joint_count;
  return Ground_StageTable[kind]->joints;
}

void Ground_SetX6D8(std::int32_t v) { stage_info.x6D8 = v; }
void Ground_ClearX6D8() { stage_info.x6D8 = 0; }
std::int32_t Ground_GetX6D8() { return stage_info.x6D8; }
std::int32_t Ground_GetX6DC() { return stage_info.x6DC; }
void Ground_SetX740(std::int32_t v) { stage_info.x740 = v; }
std::int32_t Ground_GetX740() { return stage_info.x740; }
float Ground_GetX6E0() { return stage_info.x6E0; }
void Ground_SetSwitch40(std::int32_t v) {
  stage_info.unk8C.bf_0 = static_cast<std::uint8_t>((stage_info.unk8C.bf_0 & ~GR_8C_SWITCH) | ((v & 1) << 6));
}
std::int32_t Ground_GetSwitch40() { return (stage_info.unk8C.bf_0 >> 6) & 1; }
float Ground_GetX724Delta() { return stage_info.x724 - stage_info.x728; }

void Ground_RegisterWindDevice(GObj* gobj, std::int32_t value, void* callback) {
  if (Ground_Devices.wind[0].owner != nullptr) quorl::panic("fighter chk device wind func num over!");
  Ground_Devices.wind[0] = {gobj, value, callback};
  ++Ground_Devices.wind_count;
}

float Stage_GetCamBoundsLeftOffset() {
  const auto& c = stage_info.cam_info;
  return ScriptGame_ArenaBound(0, c.cam_bounds.left + c.cam_x_offset);
}
float Stage_GetCamBoundsRightOffset() {
  const auto& c = stage_info.cam_info;
  return ScriptGame_ArenaBound(1, c.cam_bounds.right + c.cam_x_offset);
}
float Stage_GetCamBoundsTopOffset() {
  const auto& c = stage_info.cam_info;
  return ScriptGame_ArenaBound(2, c.cam_bounds.top + c.cam_y_offset);
}
float Stage_GetCamBoundsBottomOffset() {
  const auto& c = stage_info.cam_info;
  return ScriptGame_ArenaBound(3, c.cam_bounds.bottom + c.cam_y_offset);
}
quorl_types::gen::StageCameraInfo* Stage_GetCamInfo() { return &stage_info.cam_info; }

void grTHurnok_OnInit() {
  stage_info.unk8C.bf_0 = static_cast<std::uint8_t>((stage_info.unk8C.bf_0 & 0xF3) | 0x04);
  StageCallbacks* rows = Ground_GetStageRows(stage_info.grkind);
  for (std::int32_t i = 0; i < 3; ++i) {
    GObj* gobj = grlib::Ground_CreateStageObject(i);
    if (gobj != nullptr) {
      grlib::Ground_SetupExtObject(gobj, rows != nullptr ? &rows[i] : nullptr);
    } else {
      OSReport("%s:%d: couldn t get gobj(id=%d)\n", "grthurnok.c", 195, i);
    }
  }
  Ground_UpdateLimitsA();
  Ground_UpdateLimitsB();
  grlib::Ground_SetupTargets();
  grlib::Ground_SpawnPointItems();
}
