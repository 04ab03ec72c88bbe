#include <cmath>

#include <cstring>
#include <string>
#include "quorl_core/src/console_math.hpp"

#include "quorl_core/src/gstatic.hpp"
#include "quorl_core/src/panic.hpp"
#include "quorl_world/src/tu/ground.hpp"

using quorl_types::gen::UnkStageDat_x8_t;

namespace {

QUORL_GBSS std::uint16_t Ground_CollPass;
QUORL_GBSS std::uint16_t Ground_CollStamp[256];

constexpr std::uint32_t kInstance = 0x1000;

void link_child(TKV_JObj* parent, TKV_JObj* child) {
  child->parent = parent;
  child->next = parent->child;
  parent->child = child;
}

// The archive that holds the row, and the row's record there.
UnkStageDat_x8_t* row_record(std::int32_t row) {
  grDatFiles_Slot* slot = ground::grDatFiles_FindRowArchive(row);
  if (slot == nullptr || slot->map_head == nullptr) return nullptr;
  return &slot->map_head->unk8[row];
}

void free_ground(void* data) { ground::TKV_Free(data); }

TKV_JObj* scale_root() {
  float s = Ground_GetGroundParamX0();
  TKV_Joint desc{};
  desc.scale = {s, s, s};
  TKV_JObj* root = ground::TKV_JObjLoadJoint(&desc);
  if (root == nullptr) quorl::panic("ground.c:1220 couldn t get jobj");
  return root;
}

void init_record(Ground* gp, GObj* gobj, std::int32_t row) {
  gp->map_id = row;
  gp->gobj = gobj;
  gp->x8_callback = nullptr;
  gp->xC_callback = nullptr;
  gp->x18 = nullptr;
  gp->x1C_callback = nullptr;
  gp->x10_flags = static_cast<std::uint8_t>(GROUND_BORN | (gp->x10_flags & GROUND_OVERLAY_DONE));
  gp->x11_flags &= 0x1F;
  for (auto& c : gp->x20) c = -1;
}

void overlay_setup(Ground* gp) {
  lb_80014498(&gp->color_overlay);
  gp->x10_flags |= GROUND_OVERLAY_DONE;
}

Ground* new_record(GObj* gobj) {
  auto* gp = static_cast<Ground*>(ground::TKV_MemAlloc(sizeof(Ground)));
  if (gp == nullptr) return nullptr;
  std::memset(static_cast<void*>(gp), 0, sizeof(Ground));
  ground::GObj_InitUserData(gobj, 3, &free_ground, gp);
  return gp;
}

void add_processes(GObj* gobj) {
  ground::TKV_GObj_SetupProc(gobj, &Ground_801C1CD0, 1);
  ground::TKV_GObj_SetupProc(gobj, &Ground_801C1D38, 4);
}

// The row's own camera: drawn from the extra render list, in the stage's
// camera slots.
GObj* make_stage_camera(TKV_CObjDesc* desc) {
  GObj* cam = ground::GObj_Create(17, 19, 0);
  if (cam == nullptr) return nullptr;
  TKV_CObj* cobj = ground::TKV_CObjLoadDesc(desc);
  ground::TKV_GObjObject_80390A70(cam, tkv_gobj_camera_kind(), cobj);
  ground::GObj_SetupGXLinkMax(cam, &TKV_GObj_803910D8, 5);
  cam->gxlink_prios = 8;
  Ground_AddCameraSlot(cobj);
  return cam;
}

TKV_JObj* topmost(TKV_JObj* j) {
  while (j->parent != nullptr) j = j->parent;
  return j;
}

}  // namespace

TKV_JObj* Ground_NextJointDepthFirst(TKV_JObj* joint) {
  if (joint == nullptr) return nullptr;
  if ((joint->flags & kInstance) == 0 && joint->child != nullptr) return joint->child;
  for (TKV_JObj* j = joint; j != nullptr; j = j->parent) {
    if (j->next != nullptr) return j->next;
  }
  return nullptr;
}

namespace {
// Steps below the root, step 0 being its first child; stays inside the root.
TKV_JObj* nth_below(TKV_JObj* root, std::int32_t n) {
  if (root == nullptr) return nullptr;
  TKV_JObj* j = root->child;
  for (std::int32_t i = 0; i < n && j != nullptr; ++i) {
    if ((j->flags & kInstance) == 0 && j->child != nullptr) {
      j = j->child;
      continue;
    }
    TKV_JObj* k = j;
    j = nullptr;
    for (; k != nullptr && k != root; k = k->parent) {
      if (k->next != nullptr) {
        j = k->next;
        break;
      }
    }
  }
  return j;
}
}  // namespace

TKV_JObj* Ground_GetNthJoint(GObj* gobj, std::int32_t n) { return nth_below(Ground_RootJoint(gobj), n); }

float Ground_GetAnimFrame(TKV_JObj* joint) {
  for (TKV_JObj* j = joint; j != nullptr; j = j->next) {
    if (j->aobj != nullptr) return j->aobj->curr_frame;
    if (j->child != nullptr) {
      float f = Ground_GetAnimFrame(j->child);
      if (f != 0.0f) return f;
    }
  }
  return 0.0f;
}

void Ground_801C34AC(std::int32_t row, TKV_JObj* root, TKV_Joint* desc) {
  grDatFiles_Slot* slot = ground::grDatFiles_FindRowArchive(row);
  if (slot == nullptr || slot->map_head == nullptr || root == nullptr || desc == nullptr) return;
  UnkStageDat* head = slot->map_head;
  for (std::int32_t e = 0; e < head->count; ++e) {
    auto& entry = head->unk0[e];
    if (entry.joint != desc) continue;
    TKV_JObj* j = root;
    std::int32_t at = 0;
    for (std::int32_t p = 0; p < entry.pair_count; ++p) {
      auto& pair = entry.pairs[p];
      if (p == 0 || pair.joint_index < at) {
        j = root;
        at = 0;
      }
      for (; at < pair.joint_index && j != nullptr; ++at) j = Ground_NextJointDepthFirst(j);
      Ground_SetPointJoint(pair.stage_joint_index, j);
    }
    return;
  }
}

void Ground_801C36F4(std::int32_t row, TKV_JObj* root, TKV_Joint* desc) {
  grDatFiles_Slot* slot = ground::grDatFiles_FindRowArchive(row);
  if (slot == nullptr) quorl::panic("ground.c:2936 TKV_ASSERT(2936, archive)");
  if (root == nullptr || desc == nullptr || slot->map_head == nullptr) return;
  bool bound = false;
  for (std::int32_t e = 0; e < slot->map_head->count; ++e) bound |= slot->map_head->unk0[e].joint == desc;
  if (!bound) return;
  for (std::int32_t n = 0; n < GROUND_POINTS; ++n) {
    TKV_JObj* j = Ground_801C2CF4(n);
    if (j != nullptr && topmost(j) == root) Ground_SetPointJoint(n, nullptr);
  }
}

GObj* Ground_CreateStageObject(std::int32_t row) {
  if (GObj* scripted = ScriptGame_StageSlotGround(row)) return scripted;
  GObj* gobj = ground::GObj_Create(3, 5, 0);
  if (gobj == nullptr) return nullptr;
  Ground* gp = new_record(gobj);
  if (gp == nullptr) {
    ground::TKV_GObjFree(gobj);
    return nullptr;
  }
  init_record(gp, gobj, row);
  ScriptGame_RefsGroundBorn(row, gobj);
  overlay_setup(gp);
  grDatFiles_Slot* slot = static_cast<grDatFiles_Slot*>(ScriptGame_StageSlotArchive(0));
  if (slot == nullptr) slot = &grDatFiles_Slots[0];
  if (Qel_GrTrace() != 0) Qel_GuestLr();
  UnkStageDat* head = slot->archive != nullptr ? slot->map_head : nullptr;
  if (head != nullptr && row < head->unkC && head->unk8 != nullptr) {
    UnkStageDat_x8_t& rec = head->unk8[row];
    TKV_JObj* tree = ground::TKV_JObjLoadJoint(rec.joint);
    Ground_801C34AC(row, tree, rec.joint);
    TKV_JObj* root = scale_root();
    if (tree != nullptr) link_child(root, tree);
    StageCallbacks* rows = rec.x10 != nullptr ? Ground_GetStageRows(stage_info.grkind) : nullptr;
    if (rows != nullptr && (rows[row].x10 & STAGE_ROW_CAMERA) != 0) gp->x18 = make_stage_camera(rec.x10);
    ground::TKV_GObjObject_80390A70(gobj, tkv_gobj_jobj_kind(), root);
    for (std::int32_t i = 0; i < rec.x30 && rec.x2C != nullptr; ++i) {
      TKV_JObj* j = Ground_GetNthJoint(gobj, rec.x2C[i]);
      if (j != nullptr && j->child != nullptr) {
        j->child->flags |= 0x4000000;
        ground::TKV_JObjSetMtxDirtySub(j->child);
      }
    }
  } else {
    TKV_JObj* bare = ground::TKV_JObjAlloc();
    float identity[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
    std::memcpy(bare->mtx, identity, sizeof identity);
    bare->scl = nullptr;
    link_child(scale_root(), bare);
    ground::TKV_GObjObject_80390A70(gobj, tkv_gobj_jobj_kind(), bare);
  }
  add_processes(gobj);
  return Ground_BindObjectSlot(gobj, row);
}

GObj* Ground_801C1A20(TKV_Joint* desc, std::int32_t row) {
  GObj* gobj = ground::GObj_Create(3, 5, 0);
  if (gobj == nullptr) return nullptr;
  Ground* gp = new_record(gobj);
  if (gp == nullptr) {
    ground::TKV_GObjFree(gobj);
    return nullptr;
  }
  init_record(gp, gobj, row);
  overlay_setup(gp);
  TKV_JObj* tree = ground::TKV_JObjLoadJoint(desc);
  Ground_801C34AC(row, tree, desc);
  TKV_JObj* root = scale_root();
  if (tree != nullptr) link_child(root, tree);
  ground::TKV_GObjObject_80390A70(gobj, tkv_gobj_jobj_kind(), root);
  add_processes(gobj);
  return gobj;
}

void Ground_801C4A08(GObj* gobj) {
  if (gobj == nullptr) return;
  auto* gp = static_cast<Ground*>(gobj->user_data);
  if (gp == nullptr) {
    ground::TKV_GObjFree(gobj);
    return;
  }
  if (gp->x1C_callback != nullptr) gp->x1C_callback(gobj);
  std::int32_t row = gp->map_id;
  if (row >= 0 && row < GROUND_SLOTS && Ground_SlotGObj(row) == gobj) stage_info.map_gobjs[row] = nullptr;
  Ground_StopAllObjectSFX(gp);
  if (gp->x18 != nullptr) {
    removeStageGObj(gp->x18);
    ground::TKV_GObjFree(gp->x18);
    gp->x18 = nullptr;
  }
  if (Ground_RootJoint(gobj) != nullptr && row >= 0 && row < GROUND_SLOTS && Ground_CollMarks != nullptr &&
      Ground_CollMarks[row] == 0) {
    Ground_DisableSlotCollision(row);
  }
  if (UnkStageDat_x8_t* rec = row_record(row)) Ground_801C36F4(row, Ground_RootJoint(gobj), rec->joint);
  ground::TKV_GObjFree(gobj);
}

void Ground_ReinitStageObject(GObj* gobj, std::int32_t n) {
  ground::TKV_GObjProc_RemoveAllProcs(gobj);
  Ground* gp = Ground_Of(gobj);
  std::memset(static_cast<void*>(gp), 0, sizeof(Ground));
  gp->map_id = n;
  gp->gobj = gobj;
  gp->x10_flags = GROUND_BORN;
  ScriptGame_RefsGroundBorn(n, gobj);
  for (auto& c : gp->x20) c = -1;
  overlay_setup(gp);
  add_processes(gobj);
  Ground_BindObjectSlot(gobj, n);
}

void Ground_801C11AC(GObj* gobj) {
  TKV_JObj* j = Ground_RootJoint(gobj);
  if (j == nullptr) quorl::panic("jobj.h:760 jobj");
  j->scale = {1.0f, 1.0f, 1.0f};
  if ((j->flags & 0x02000000) == 0) ground::TKV_JObjSetMtxDirtySub(j);
}

std::int32_t Ground_801C4D70(GObj* gobj, const Vec3* pos, float value) {
  stage_info.x72C = reinterpret_cast<quorl_types::gen::TKV_GObj*>(gobj);
  stage_info.x730 = *pos;
  stage_info.x73C = value;
  return 1;
}

std::int32_t Ground_801C4DA0(Vec3* pos, float* value) {
  *pos = stage_info.x730;
  *value = stage_info.x73C;
  return 1;
}

// --- Collision binding ---

namespace {
StageData* table_slot() {
  std::int32_t k = stage_info.grkind;
  return k < 0 || k >= GROUND_KINDS ? nullptr : Ground_StageTable[k];
}

void update_joint(std::int32_t x) { ground::mpLib_80055E9C(x); }

void sync_joint(std::int32_t x) {
  if (x < 0 || mpLib.joint_table == nullptr) return;
  MapJoint* mj = mpLib.joint_table[x].inner;
  for (std::int32_t v = mj->vtx_start; v < mj->vtx_start + mj->vtx_count; ++v) {
    mpLib.vtx_table[v].prev_pos = mpLib.vtx_table[v].pos;
  }
}
}  // namespace

bool Ground_BindSlotCollisionJoints(TKV_JObj* root, std::int32_t row) {
  if (ScriptGame_StageSlotCollision(row) != 0) return true;
  UnkStageDat_x8_t* rec = row_record(row);
  StageData* d = table_slot();
  if (d == nullptr) return false;
  bool any = false;
  auto bind = [&](const GrJoint& e) {
    TKV_JObj* j = root == nullptr ? nullptr : root->child;
    for (std::int32_t i = 0; i < e.z && j != nullptr; ++i) j = Ground_NextJointDepthFirst(j);
    if (j != nullptr) mpLib.joint_table[e.x].jobj = j;
    update_joint(e.x);
    sync_joint(e.x);
    any = true;
  };
  if (rec != nullptr) {
    for (std::int32_t i = 0; i < rec->unk24; ++i) bind(rec->unk20[i]);
  }
  for (std::int32_t i = 0; i < d->joint_count; ++i) {
    if (d->joints[i].y == row) bind(d->joints[i]);
  }
  Ground_EnableSlotCollision(row);
  return any;
}

bool Ground_UpdateObjectCollision(GObj* gobj) {
  std::int32_t row = Ground_Of(gobj)->map_id;
  if (ScriptGame_StageSlotCollision(row) != 0) return true;
  if (Ground_CollMarks != nullptr && row >= 0 && row < GROUND_SLOTS && Ground_CollMarks[row] == 1) return false;
  ++Ground_CollPass;
  bool any = false;
  auto touch = [&](std::int32_t x) {
    if (x < 0 || x >= 256 || Ground_CollStamp[x] == Ground_CollPass) return;
    update_joint(x);
    Ground_CollStamp[x] = Ground_CollPass;
    any = true;
  };
  if (StageData* d = table_slot()) {
    for (std::int32_t i = 0; i < d->joint_count; ++i) {
      if (d->joints[i].y == row) touch(d->joints[i].x);
    }
  }
  if (UnkStageDat_x8_t* rec = row_record(row)) {
    for (std::int32_t i = 0; i < rec->unk24; ++i) touch(rec->unk20[i].x);
  }
  return any;
}

bool Ground_ForEachSlotJoint(std::int32_t row, void (*callback)(std::int32_t joint)) {
  bool ran = false;
  auto call = [&](std::int32_t x) {
    if (callback == nullptr) quorl::panic("ground.c: slot joint callback missing");
    callback(x);
    ran = true;
  };
  if (StageData* d = table_slot()) {
    for (std::int32_t i = 0; i < d->joint_count; ++i) {
      if (d->joints[i].y == row) call(d->joints[i].x);
    }
  }
  if (UnkStageDat_x8_t* rec = row_record(row)) {
    for (std::int32_t i = 0; i < rec->unk24; ++i) call(rec->unk20[i].x);
  }
  return ran;
}

void Ground_EnableSlotCollision(std::int32_t row) {
  if (Ground_CollMarks == nullptr || Ground_CollMarks[row] != 1) return;
  Ground_CollMarks[row] = 0;
  Ground_ForEachSlotJoint(row, [](std::int32_t x) { ground::mpJointListAdd(x); });
}

void Ground_DisableSlotCollision(std::int32_t row) {
  if (Ground_CollMarks == nullptr || Ground_CollMarks[row] != 0) return;
  Ground_CollMarks[row] = 1;
  Ground_ForEachSlotJoint(row, [](std::int32_t x) { ground::mpLib_80057BC0(x); });
}

void Ground_SyncSlotCollisionVertices(std::int32_t row) { Ground_ForEachSlotJoint(row, &sync_joint); }

std::int32_t Ground_FindSlotJoint(std::int32_t row, std::int32_t sub) {
  std::int32_t found = -1;
  if (StageData* d = table_slot()) {
    for (std::int32_t i = 0; i < d->joint_count; ++i) {
      if (d->joints[i].y == row && d->joints[i].z == sub) found = d->joints[i].x;
    }
  }
  if (UnkStageDat_x8_t* rec = row_record(row)) {
    for (std::int32_t i = 0; i < rec->unk24; ++i) {
      if (rec->unk20[i].z == sub) found = rec->unk20[i].x;
    }
  }
  return found;
}

std::int32_t Ground_FindSlotJointSubId(std::int32_t row, std::int32_t joint) {
  std::int32_t found = -1;
  if (StageData* d = table_slot()) {
    for (std::int32_t i = 0; i < d->joint_count; ++i) {
      if (d->joints[i].y == row && d->joints[i].x == joint) found = d->joints[i].z;
    }
  }
  if (UnkStageDat_x8_t* rec = row_record(row)) {
    for (std::int32_t i = 0; i < rec->unk24; ++i) {
      if (rec->unk20[i].x == joint) found = rec->unk20[i].z;
    }
  }
  return found;
}

// --- Row joints and splines ---

TKV_JObj* Ground_801C13D0(std::int32_t row, std::int32_t index) {
  grDatFiles_Slot* slot = ground::grDatFiles_FindRowArchive(row);
  if (slot == nullptr || slot->map_head == nullptr || row >= slot->map_head->unkC) return nullptr;
  // Depth first, child before sibling; the row's root description is 0.
  TKV_Joint* stack[256];
  std::int32_t depth = 0;
  TKV_Joint* cur = slot->map_head->unk8[row].joint;
  for (std::int32_t i = 0; cur != nullptr; ++i) {
    if (i == index) return ground::TKV_JObjLoadJoint(cur);
    if (cur->child != nullptr) {
      if (cur->next != nullptr && depth < 256) stack[depth++] = cur->next;
      cur = cur->child;
    } else {
      cur = cur->next != nullptr ? cur->next : depth > 0 ? stack[--depth] : nullptr;
    }
  }
  return nullptr;
}

TKV_Spline* Ground_801C247C(std::int32_t row, std::int32_t index) {
  grDatFiles_Slot* slot = ground::grDatFiles_FindRowArchive(row);
  if (slot == nullptr || slot->map_head == nullptr) quorl::panic("ground.c:2017 TKV_ASSERT(2017, archive)");
  UnkStageDat* head = slot->map_head;
  return index < head->unk14 ? head->unk10[index] : nullptr;
}

void Ground_801C4B50(const TKV_Spline* spline, Vec3* pos, Vec3* rot, float t) {
  constexpr double kPi = 3.141592653589793;
  Vec3 tangent{0, 0, 0}, ref{0, 0, 0}, side{0, 0, 0};
  ground::splGetSplinePoint(&pos->x, spline, t);
  ground::splGetSplineTangent(&tangent, spline, t);
  ground::lbVector_Normalize(&tangent);
  ref = std::fabs(static_cast<double>(tangent.y)) > 0.9 ? Vec3{0, 0, 1} : Vec3{0, 1, 0};
  ground::lbVector_CrossprodNormalized(&tangent, &ref, &side);
  ground::lbVector_CrossprodNormalized(&side, &tangent, &ref);
  float y = quorl::fmath::console_asinf(side.z);
  float x, z;
  if (std::fabs(side.z) >= 0.99999f) {
    x = quorl::fmath::console_asinf(-tangent.y);
    z = 0.0f;
    if (tangent.x * quorl::fmath::console_cosf(x) * quorl::fmath::console_sinf(y) < 0.0f) {
      x = static_cast<float>(kPi - static_cast<double>(x));
    }
  } else {
    float cy = quorl::fmath::console_cosf(y);
    x = quorl::fmath::console_asinf(ref.z / cy);
    z = quorl::fmath::console_asinf(-side.y / cy);
    float cx = quorl::fmath::console_cosf(x), cz = quorl::fmath::console_cosf(z);
    bool flip_x = tangent.z * cx * cy < 0.0f;
    bool flip_z = -side.x * cy * cz < 0.0f;
    if (flip_x) x = static_cast<float>(kPi - static_cast<double>(x));
    if (flip_z) z = static_cast<float>(kPi - static_cast<double>(z));
  }
  *rot = {x, y, z};
}
