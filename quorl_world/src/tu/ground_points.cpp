#include <algorithm>
#include <cmath>
#include <string>

#include "quorl_core/src/console_math.hpp"
#include "quorl_core/src/fmath.hpp"
#include "quorl_core/src/panic.hpp"
#include "quorl_world/src/tu/ground.hpp"

namespace {

void point_stop(std::int32_t n) { quorl::panic("ground.c: map point " + std::to_string(n) + " out of bounds"); }

void world_position(TKV_JObj* joint, Vec3* out) {
  if ((joint->flags & 0x800040) == 0x40 || (joint->flags & 0x02000000) == 0) ground::TKV_JObjSetupMatrix(joint);
  out->x = joint->mtx[3];
  out->y = joint->mtx[7];
  out->z = joint->mtx[11];
}

struct Limits {
  float cl, cr, ct, cb, cy, bl, br, bt, bb;
};

// Camera and blast defaults of the built-in kinds 2..26.
Limits kind_limits(std::int32_t kind) {
  Limits base{-170, 170, 120, -60, 0, -250, 250, 200, -100};
  switch (kind) {
    case 2: return {-170, 170, 120, -100, 180, -250, 250, 180, -150};
    case 3: return {-200, 200, 150, -160, 0, -300, 300, 270, -240};
    case 7: return {-170, 170, 120, -60, 0, -550, 550, 200, -150};
    case 11: return {-170, 170, 180, -60, 0, -300, 300, 210, -240};
    case 14: return {-470, 470, 120, -60, 300, -550, 550, 200, -100};
    case 18: return {-170, 170, 180, 10, 0, -250, 250, 200, -100};
    case 25: return {-200, 200, 200, -60, 130, -300, 300, 300, -160};
    case 26: return {-470, 470, 180, -60, 130, -600, 600, 200, -100};
    default: return base;
  }
}

}  // namespace

TKV_JObj* Ground_801C2CF4(std::int32_t n) {
  if (n < 0 || n > 260) point_stop(n);
  return reinterpret_cast<TKV_JObj*>(stage_info.x280[n]);
}

void Ground_SetPointJoint(std::int32_t n, TKV_JObj* joint) {
  if (n < 0 || n > 260) point_stop(n);
  stage_info.x280[n] = reinterpret_cast<quorl_types::gen::TKV_JObj*>(joint);
}

bool Ground_801C2D24(std::int32_t n, Vec3* out) {
  if (n == 9 || n == 8) {
    Vec3 tmp{0, 0, 0};
    Ground_801C2D24(n == 9 ? 6 : 4, out);
    Ground_801C2D24(n == 9 ? 7 : 5, &tmp);
    out->x = (out->x + tmp.x) * 0.5f;
    out->y = (out->y + tmp.y) * 0.5f;
    out->z = (out->z + tmp.z) * 0.5f;
    return true;
  }
  if (n < 0 || n > 260) point_stop(n);
  if (TKV_JObj* j = Ground_801C2CF4(n)) {
    world_position(j, out);
    return true;
  }
  if (n >= 1 && n <= 3) return Ground_801C2D24(0, out);
  if (n >= 5 && n <= 7) return Ground_801C2D24(4, out);
  if (n == 4) {
    // Without a stage module's offset rule: the camera offset.
    out->x = stage_info.cam_info.cam_x_offset;
    out->y = stage_info.cam_info.cam_y_offset;
    out->z = 0.0f;
    return true;
  }
  if (n == 127) {
    if (Ground_801C2D24(148, out)) {
      out->y += 50.0f;
      return true;
    }
    return Ground_801C2D24(0, out);
  }
  return false;
}

void Ground_UpdateLimitsA() {
  Vec3 a{}, b{}, o{};
  auto& cam = stage_info.cam_info;
  if (Ground_801C2D24(149, &a) && Ground_801C2D24(150, &b) && Ground_801C2D24(148, &o)) {
    cam.cam_bounds.left = std::min(a.x, b.x) - o.x;
    cam.cam_bounds.right = std::max(a.x, b.x) - o.x;
    cam.cam_bounds.top = std::max(a.y, b.y) - o.y;
    cam.cam_bounds.bottom = std::min(a.y, b.y) - o.y;
    cam.cam_x_offset = o.x;
    cam.cam_y_offset = o.y;
    return;
  }
  std::int32_t kind = stage_info.grkind;
  Limits l = kind >= 2 && kind <= 26 ? kind_limits(kind) : Limits{-170, 170, 120, -60, 0, 0, 0, 0, 0};
  cam.cam_bounds = {l.cl, l.cr, l.ct, l.cb};
  cam.cam_x_offset = 0.0f;
  cam.cam_y_offset = l.cy;
}

void Ground_UpdateLimitsB() {
  Vec3 a{}, b{};
  auto& cam = stage_info.cam_info;
  auto& bz = stage_info.blast_zone;
  if (Ground_801C2D24(151, &a) && Ground_801C2D24(152, &b)) {
    bz.left = std::min(a.x, b.x) - cam.cam_x_offset;
    bz.right = std::max(a.x, b.x) - cam.cam_x_offset;
    bz.top = std::max(a.y, b.y) - cam.cam_y_offset;
    bz.bottom = std::min(a.y, b.y) - cam.cam_y_offset;
    return;
  }
  std::int32_t kind = stage_info.grkind;
  Limits l = kind >= 2 && kind <= 26 ? kind_limits(kind) : Limits{0, 0, 0, 0, 0, -250, 250, 200, -100};
  bz = {l.bl, l.br, l.bt, l.bb};
}

std::int32_t Ground_SetCenterCallback(bool (*pred)(Vec3*, int), float width, float height) {
  auto& si = stage_info;
  si.unk8C.bf_0 |= GR_8C_SEARCH_A;
  si.x70C = width / 2;
  si.x710 = height / 2;
  si.x90 = reinterpret_cast<void*>(pred);
  std::int32_t r = si.x714;
  if (r != -1) {
    si.x6D0 = static_cast<std::int16_t>(r);
    si.flags |= 0x10;
  } else {
    si.flags &= ~0x10u;
  }
  return r;
}

std::int32_t Ground_SetCenterCallbackB(bool (*pred)(Vec3*, int), float width, float height) {
  auto& si = stage_info;
  si.unk8C.bf_0 |= GR_8C_SEARCH_B;
  si.x718 = width / 2;
  si.x71C = height / 2;
  si.x94 = reinterpret_cast<void*>(pred);
  std::int32_t r = si.x720;
  if (r != -1) {
    si.flags |= 0x40;
  } else {
    si.flags &= ~0x40u;
  }
  return r;
}

void Ground_SetLimitsFromJoints(TKV_JObj* j0, TKV_JObj* j1, TKV_JObj* j2, TKV_JObj* j3, TKV_JObj* j4, TKV_JObj* j5) {
  auto& si = stage_info;
  si.unk8C.bf_0 |= GR_8C_POINTS;
  world_position(j0, &si.x130);
  world_position(j1, &si.x13C);
  world_position(j2, &si.x148);
  world_position(j3, &si.x154);
  world_position(j4, &si.x160);
  world_position(j5, &si.x16C);
}

void Ground_UpdateCameraClipFromPoints(TKV_CObj* camera) {
  auto& si = stage_info;
  if ((si.unk8C.bf_0 & GR_8C_POINTS) == 0) return;
  Vec3 v{};
  ground::TKV_CObjGetEyeVector(camera, &v);
  Vec3 p0 = v.x < 0.0f ? si.x148 : si.x160;
  Vec3 p1 = v.x < 0.0f ? si.x154 : si.x16C;
  if (v.z < 0.0f) {
    float f = quorl::fmath::console_sqrtf(quorl::fmath::fused(v.z, v.z, v.x * v.x));
    float a = std::fabs(v.x) / f;
    float b = std::fabs(v.z) / f;
    p0 = {p0.x * a + si.x130.x * b, p0.y * a + si.x130.y * b, p0.z * a + si.x130.z * b};
    p1 = {p1.x * a + si.x13C.x * b, p1.y * a + si.x13C.y * b, p1.z * a + si.x13C.z * b};
  }
  Vec3 eye{};
  ground::TKV_CObjGetEyePosition(camera, &eye);
  auto* holder = reinterpret_cast<GObj*>(si.x12C);
  if (holder == nullptr || holder->user_data == nullptr) return;
  GObj* cam = Ground_Of(holder)->x18;
  if (cam == nullptr || cam->tkv_obj == nullptr) return;
  auto dist = [&](const Vec3& p) {
    float dx = p.x - eye.x, dy = p.y - eye.y, dz = p.z - eye.z;
    return quorl::fmath::console_sqrtf(quorl::fmath::fused(dz, dz, quorl::fmath::fused(dy, dy, dx * dx)));
  };
  auto* c = static_cast<TKV_CObj*>(cam->tkv_obj);
  c->near = std::max(5.0f, dist(p0));
  c->far = std::max(10.0f, dist(p1));
  if (c->far < c->near) c->far = c->near + 1.0f;
}

void Ground_801C38BC(float x, float y) {
  stage_info.cam_info.cam_x_offset = x;
  stage_info.cam_info.cam_y_offset = y;
}
void Ground_SetLimitsATop(float v) { stage_info.cam_info.cam_bounds.top = v; }
void Ground_SetLimitsABottom(float v) { stage_info.cam_info.cam_bounds.bottom = v; }
void Ground_SetLimitsALeft(float v) { stage_info.cam_info.cam_bounds.left = v; }
void Ground_SetLimitsARight(float v) { stage_info.cam_info.cam_bounds.right = v; }
void Ground_SetCameraAngles(float tilt, float pan, float x20, float x24) {
  auto& c = stage_info.cam_info;
  c.cam_vertical_tilt = tilt;
  c.cam_pan_degrees = pan;
  c.x20 = x20;
  c.x24 = x24;
}
void Ground_SetCameraDepth(float max_depth, float zoom_rate) {
  stage_info.cam_info.cam_max_depth = max_depth;
  stage_info.cam_info.cam_zoom_rate = zoom_rate;
}
void Ground_SetPauseCamera(float x3C, float zmin, float zinit, float zmax, float up, float down, float left,
                           float right) {
  auto& c = stage_info.cam_info;
  c.x3C = x3C;
  c.pausecam_zpos_min = zmin;
  c.pausecam_zpos_init = zinit;
  c.pausecam_zpos_max = zmax;
  c.cam_angle_up = up;
  c.cam_angle_down = down;
  c.cam_angle_left = left;
  c.cam_angle_right = right;
}
void Ground_SetFixedCamera(float x, float y, float z, float fov, float vert, float horz) {
  auto& c = stage_info.cam_info;
  c.fixed_cam_pos = {x, y, z};
  c.fixed_cam_fov = fov;
  c.fixed_cam_vert_angle = vert;
  c.fixed_cam_horz_angle = horz;
}
void Ground_SetCameraFixedZoom(float v) { stage_info.cam_info.cam_fixed_zoom = v; }
void Ground_SetCameraTrackRatio(float v) { stage_info.cam_info.cam_track_ratio = v; }
void Ground_SetCameraTrackSmooth(float v) { stage_info.cam_info.cam_track_smooth = v; }
void Ground_SetBlastZoneTop(float v) { stage_info.blast_zone.top = v; }
void Ground_SetBlastZoneBottom(float v) { stage_info.blast_zone.bottom = v; }
void Ground_SetBlastZoneLeft(float v) { stage_info.blast_zone.left = v; }
void Ground_SetBlastZoneRight(float v) { stage_info.blast_zone.right = v; }
float Ground_801C20D0() { return stage_info.cam_info.cam_vertical_tilt; }

// --- Parameters ---

std::int32_t Ground_GetStageParamKey(std::int32_t s) {
  GroundParam* p = stage_info.param;
  if (p == nullptr || p->stage_param_count <= 0 || p->stage_params == nullptr) return s;
  bool has_default = false;
  for (std::int32_t i = 0; i < p->stage_param_count; ++i) {
    auto k = static_cast<std::int32_t>(p->stage_params[i].stkind);
    if (k == s) return s;
    if (k == -1) has_default = true;
  }
  if (has_default) return -1;
  if (p->stage_param_count == 1) return static_cast<std::int32_t>(p->stage_params[0].stkind);
  return s;
}

namespace {
StageParam* param_entry(std::int32_t key) {
  GroundParam* p = stage_info.param;
  if (p == nullptr || p->stage_params == nullptr) return nullptr;
  for (std::int32_t i = 0; i < p->stage_param_count; ++i) {
    if (static_cast<std::int32_t>(p->stage_params[i].stkind) == key) return &p->stage_params[i];
  }
  return nullptr;
}
}  // namespace

void Ground_801C28CC(std::int32_t* out, std::int32_t stage_id) {
  GroundParam* p = stage_info.param;
  StageParam* e = nullptr;
  if (p != nullptr && p->stage_params != nullptr && p->stage_param_count > 0) {
    e = param_entry(Ground_GetStageParamKey(stage_id));
    if (e == nullptr) e = param_entry(-1);
    if (e == nullptr && p->stage_param_count == 1) e = &p->stage_params[0];
  }
  for (std::int32_t j = 0; j < 35; ++j) {
    out[j] = e == nullptr ? 0 : static_cast<std::int32_t>(p->x6A[j]) * static_cast<std::int32_t>(e->x1A[j]);
  }
}

std::int32_t* Ground_801C2AD8() { return &stage_info.xA0; }

void Ground_801C2AE8(std::int32_t stage_id, float* a, float* b) {
  StageParam* e = param_entry(Ground_GetStageParamKey(stage_id));
  if (e == nullptr) quorl::panic("ground.c:2343 not found stage param in DAT");
  *b = static_cast<float>(stage_info.param->x68) * 0.01f;
  *a = static_cast<float>(e->x18) * 0.01f * *b;
}

float Ground_GetGroundParamX0() { return stage_info.param == nullptr ? 1.0f : stage_info.param->y; }

void Ground_SetParamY(float y) {
  if (stage_info.param == nullptr) quorl::panic("ground.c:521 TKV_ASSERT(521, 0)");
  stage_info.param->y = y;
}

void Ground_SetCameraFromParams() {
  GroundParam* p = stage_info.param;
  if (p == nullptr) return;
  Ground_SetCameraAngles(static_cast<float>(p->x8), static_cast<float>(p->x14), p->x1C, p->x18);
  Ground_SetCameraDepth(static_cast<float>(p->x10), static_cast<float>(p->xC));
  Ground_SetCameraTrackRatio(p->x20);
  Ground_SetCameraFixedZoom(p->x24);
  Ground_SetCameraTrackSmooth(p->x28);
  Ground_SetPauseCamera(static_cast<float>(p->x2E), static_cast<float>(p->x30), static_cast<float>(p->x34),
                        static_cast<float>(p->x38), p->x3C, p->x40, p->x44, p->x48);
  Ground_SetFixedCamera(p->x50, p->x54, p->x58, p->x5C, p->x60, p->x64);
}

// --- Music choice ---

namespace {

enum class Outcome { none, main, alternate };

Outcome decide(const StageParam& e, std::uint32_t flags) {
  bool forced = (flags & 0x40) != 0;
  auto chance = [&](std::int32_t c) {
    std::int32_t r = ground::TKV_Randi(100);
    return forced || r < c ? Outcome::alternate : Outcome::main;
  };
  switch (e.x14) {
    case 0: return forced ? Outcome::alternate : Outcome::main;
    case 1: {
      std::int32_t r = ground::TKV_Randi(12);
      return forced || r == 0 ? Outcome::alternate : Outcome::main;
    }
    case 2: return chance(ground::code_patch_active(0x801C26B0, 0x38000032) ? 50 : e.x16);
    case 3: return ground::gm_IsCKindUnlocked(9) ? chance(e.x16) : Outcome::main;
    case 4: return ground::gm_IsCKindUnlocked(21) ? chance(e.x16) : Outcome::main;
    case 5: return ground::Toy_803048C0(282) ? chance(e.x16) : Outcome::main;
    case 6:
      if (!ground::gm_80164ABC()) return Outcome::main;
      return chance(Qel_Enabled("stage_music_5050") != 0 ? 50 : e.x16);
    case 7: return ground::gm_80164600() ? chance(e.x16) : Outcome::main;
    case 8: return Outcome::main;
    default: return Outcome::none;
  }
}

std::int32_t added_stage_music() {
  std::int32_t kind = stage_info.grkind;
  std::int32_t n = Qel_GrBgmCount(kind);
  if (n > 0) {
    std::int32_t total = 0;
    for (std::int32_t j = 0; j < n; ++j) {
      if (Qel_GrBgmId(kind, j) >= 1) total += Qel_GrBgmChance(kind, j);
    }
    std::int32_t roll = total > 0 ? ground::TKV_Randi(total) : 0;
    std::int32_t sum = 0;
    for (std::int32_t j = 0; j < n; ++j) {
      std::int32_t id = Qel_GrBgmId(kind, j);
      if (id < 1) continue;
      sum += Qel_GrBgmChance(kind, j);
      if (total == 0 || roll < sum) return id;
    }
  }
  quorl::panic("ground.c:2242 TKV_ASSERT(2242, bgm!=BGM_Undefined)");
}

}  // namespace

bool Ground_801C24F8(std::int32_t stage_id, std::uint32_t flags, std::int32_t* out) {
  StageParam* e = param_entry(Ground_GetStageParamKey(stage_id));
  if (e != nullptr) {
    if ((flags & 0x04) != 0) {
      Outcome o = decide(*e, flags);
      if (o == Outcome::alternate) flags |= 0x02;
      if (o == Outcome::main) flags |= 0x01;
    }
    auto& bits = stage_info.unk8C.bf_0;
    bool second_pair = (flags & 0x30) != 0;
    std::int32_t first = second_pair ? static_cast<std::int32_t>(e->xC) : e->x4;
    std::int32_t second = second_pair ? static_cast<std::int32_t>(e->x10) : e->x8;
    std::int32_t id = -1;
    bool alternate = false;
    bool decided = true;
    if ((flags & 0x01) != 0) {
      id = first;
    } else if ((flags & 0x02) != 0) {
      alternate = second != -1;
      id = alternate ? second : first;
    } else {
      decided = false;
    }
    if (decided) {
      bool mark = (flags & 0x10) == 0 && alternate;
      bits = static_cast<std::uint8_t>(mark ? bits | GR_8C_ALT_MUSIC : bits & ~GR_8C_ALT_MUSIC);
      if (id != -1) {
        if (id == -2) {
          std::int32_t variant = ground::TKV_Randi(2);
          id = ground::lbAudioAx_CharacterMusic(ground::Player_GetFirstSlotCharacter(), variant);
        }
        *out = id;
        return alternate;
      }
    }
  }
  *out = added_stage_music();
  return false;
}

bool Ground_801C28AC(std::int32_t stage_id, std::uint32_t flags, std::int32_t* out) {
  return Ground_801C24F8(stage_id, flags, out);
}
