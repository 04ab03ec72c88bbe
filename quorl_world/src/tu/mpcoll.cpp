// The collision record, its box, the frame of every step and the step
// entry points.
#include "quorl_world/src/tu/mpcoll.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "quorl_core/src/gstatic.hpp"
#include "quorl_core/src/panic.hpp"
#include "quorl_runtime/src/tu/lbext.hpp"
#include "quorl_types/gen/records_fighter_image.hpp"
#include "quorl_types/gen/records_item_image.hpp"

QUORL_GBSS mpCollContext mpColl_Context;
QUORL_GBSS std::int32_t gm_LevelLedgeSwitch;

namespace {

constexpr double kTwoPi = 6.283185307179586;
constexpr float kLimit = 45000.0f;
constexpr const char* kSource = "src/quorl/mp/mpcoll.c";
constexpr std::uint16_t kClassFighter = 4;
constexpr std::uint16_t kClassItem = 6;

void report(const std::string& text) { os_report_write(text.data(), static_cast<std::uint32_t>(text.size())); }

GObj* owner(const CollData* coll) { return reinterpret_cast<GObj*>(coll->x0_gobj); }

const quorl_types::gen::Fighter* fighter_of(const CollData* coll) {
  GObj* g = owner(coll);
  if (g == nullptr || g->classifier != kClassFighter || g->user_data == nullptr) return nullptr;
  return static_cast<const quorl_types::gen::Fighter*>(g->user_data);
}

// Who the record belongs to, for the reports.
std::string owner_text(const CollData* coll) {
  GObj* g = owner(coll);
  if (g == nullptr) return "none";
  std::string s = fmt::format("class={} p_link={}", g->classifier, g->p_link);
  if (g->classifier == kClassItem && g->user_data != nullptr) {
    s += fmt::format(" itkind={}", static_cast<const quorl_types::gen::Item*>(g->user_data)->kind);
  }
  return s;
}

void zero_box(ftECB& b) { b = {}; }

void default_boxes(CollData* coll) {
  ftECB d{{0.0f, 8.0f}, {0.0f, 0.0f}, {4.0f, 4.0f}, {-4.0f, 4.0f}};
  coll->x64_ecb = coll->desired_ecb = coll->ecb = coll->prev_ecb = coll->xE4_ecb = d;
}

void begin_load(CollData* coll) {
  if ((coll->x130_flags & MPCOLL_ZERO_BOX) != 0) {
    zero_box(coll->ecb);
    coll->x130_flags &= ~MPCOLL_ZERO_BOX;
  }
  coll->xE4_ecb = coll->ecb;
}

void load_joint_box(CollData* coll, std::int32_t mode) {
  begin_load(coll);
  float minx = 0.0f, maxx = 0.0f, miny = 0.0f, maxy = 0.0f;
  for (int i = 0; i < 6; ++i) {
    Vec3 p;
    mpcoll::lb_8000B1CC(coll->ecb_source.x4.x0.x10C_joint[i], nullptr, &p);
    float x = p.x - coll->cur_pos.x;
    float y = p.y - coll->cur_pos.y;
    if (i == 0 || x < minx) minx = x;
    if (i == 0 || x > maxx) maxx = x;
    if (i == 0 || y < miny) miny = y;
    if (i == 0 || y > maxy) maxy = y;
  }
  if ((mode & 0x4) == 0) {
    minx -= 2.0f;
    miny -= 2.0f;
    maxx += 2.0f;
    maxy += 2.0f;
  }
  float w = std::fabs(maxx - minx);
  float centring = std::max(4.0f, coll->ecb_source.x12C);
  float right = maxx;
  float left = minx;
  if (centring > w) {
    left = -w / 2.0f;
    right = w / 2.0f;
  }
  if ((mode & 0x8) != 0) {
    right = 1.0f;
    left = -1.0f;
  } else {
    right = std::max(2.0f, right);
    left = std::min(-2.0f, left);
  }
  float bottom, top;
  if ((mode & 0x1) != 0) {
    bottom = 0.0f;
    top = (mode & 0x10) != 0 ? 2.0f : maxy;
  } else {
    bottom = std::max(0.0f, miny);
    top = maxy;
    if ((mode & 0x10) != 0) {
      float mid = (top + bottom) / 2.0f;
      if (mid - 1.0f < 0.0f) {
        bottom = 0.0f;
        top = 2.0f;
      } else {
        bottom = mid - 1.0f;
        top = mid + 1.0f;
      }
    }
  }
  float h = (bottom + top) / 2.0f + coll->ecb_source.x124;
  coll->desired_ecb = {{0.0f, top}, {0.0f, bottom}, {right, h}, {left, h}};
  coll->x34_flags.bf_0 &= ~MPCOLL_NO_BOX_YET;
}

void load_fixed_box(CollData* coll) {
  begin_load(coll);
  const auto& src = coll->ecb_source.x4.x0_1;
  float f = coll->facing_dir == 1 ? src.front : src.back;
  float b = coll->facing_dir == 1 ? src.back : src.front;
  float maxx, minx, maxy, miny;
  if (src.angle == 0.0f) {
    maxy = src.up;
    miny = -src.down;
    maxx = f;
    minx = -b;
  } else {
    float s = mpcoll::sinf(src.angle);
    float c = mpcoll::cosf(src.angle);
    float a = (f - b) / 2.0f;
    const float pts[4][2] = {{0.0f, src.up}, {0.0f, -src.down}, {f, a}, {-b, a}};
    maxx = minx = maxy = miny = 0.0f;  // the origin belongs to the box
    for (const auto& p : pts) {
      float x = -quorl::fmath::fused_sub(p[1], s, p[0] * c);
      float y = quorl::fmath::fused(p[1], c, p[0] * s);
      maxx = std::max(maxx, x);
      minx = std::min(minx, x);
      maxy = std::max(maxy, y);
      miny = std::min(miny, y);
    }
  }
  float top = std::max(0.0f, maxy);
  float bottom = std::min(0.0f, miny);
  float right = std::max(0.0f, maxx);
  float left = std::min(0.0f, minx);
  if (top - bottom < 3.0f) {
    top = 1.5f;
    bottom = -1.5f;
  }
  if (right - left < 3.0f) {
    right = 1.5f;
    left = -1.5f;
  }
  float mid = (top + bottom) / 2.0f;
  coll->desired_ecb = {{0.0f, top}, {0.0f, bottom}, {right, mid}, {left, mid}};
  coll->x34_flags.bf_0 &= ~MPCOLL_NO_BOX_YET;
}

void normalise(CollData* coll) {
  ftECB& e = coll->desired_ecb;
  float t = e.top.y;
  float b = e.bottom.y;
  if (std::fabs(t - b) < 1.0f) {
    t += 1.0f;
    e.right.y = e.left.y = (b + t) / 2.0f;
  }
  if (t < 1.0f) t = 1.0f;
  if (e.left.x > -1.0f) e.left.x = -1.0f;
  if (e.right.x < 1.0f) e.right.x = 1.0f;
  if (b > t) t = b + 1.0f;
  if (e.right.y < b || e.right.y > t) e.right.y = e.left.y = (b + t) / 2.0f;
  if (std::fabs(e.right.y - t) < 0.001f || std::fabs(e.right.y - b) < 0.001f) e.right.y = (b + t) / 2.0f;
  if (std::fabs(e.left.y - t) < 0.001f || std::fabs(e.left.y - b) < 0.001f) e.left.y = (b + t) / 2.0f;
  e.top.y = t;
}

void load(CollData* coll, std::int32_t mode, bool bottom_rule) {
  Vec2 bottom = coll->desired_ecb.bottom;
  bool keep = bottom_rule && (coll->x130_flags & MPCOLL_KEEP_BOTTOM) != 0;
  if (coll->ecb_source.kind == 1) {
    load_joint_box(coll, mode);
  } else {
    load_fixed_box(coll);
  }
  if (keep) coll->desired_ecb.bottom = bottom;
  normalise(coll);
}

void set_given_box(CollData* coll, const ftCollisionBox* box) {
  begin_load(coll);
  coll->desired_ecb.top = {0.0f, box->top};
  coll->desired_ecb.bottom = {0.0f, box->bottom};
  coll->desired_ecb.right = box->right;
  coll->desired_ecb.left = box->left;
  coll->x34_flags.bf_0 &= ~MPCOLL_NO_BOX_YET;
}

bool far_out(const Vec3& p) { return std::fabs(p.x) >= kLimit || std::fabs(p.y) >= kLimit; }

std::string fighter_text(const CollData* coll) {
  const quorl_types::gen::Fighter* fp = fighter_of(coll);
  if (fp == nullptr) return {};
  return fmt::format(" player={} motion={}", fp->player_idx, fp->motion_id);
}

void call_joint(CollData* coll, std::int32_t line, bool ceiling, std::int32_t code) {
  std::int32_t j = mpcoll::mpJointFromLine(line);
  if (j == -1) return;
  CollJoint& cj = mpLib.joint_table[j];
  mpLib_JointCollisionCallback cb = ceiling ? cj.cb_1 : cj.cb_0;
  if (cb == nullptr) return;
  cb(ceiling ? cj.cb_data_1 : cj.cb_data_0, j, coll, quorl::fmath::to_s32(coll->x50), code,
     coll->cur_pos.y - coll->last_pos.y);
}

enum class Box { load, given, mode18, none };

std::int32_t step(CollData* coll, Box box, std::int32_t mode, const ftCollisionBox* given, mpColl_Test test,
                  std::int32_t options, bool in_air, mpLib_LineFilter filter = nullptr, void* arg = nullptr) {
  mpCollPrev(coll);
  switch (box) {
    case Box::load: mpColl_LoadECB(coll, mode); break;
    case Box::given: set_given_box(coll, given); break;
    case Box::mode18: mpColl_LoadECB_Mode18(coll); break;
    case Box::none: break;
  }
  coll->prev_env_flags = coll->env_flags;
  coll->env_flags = 0;
  const ftECB& e = coll->ecb;
  mpColl_Context.small_box = (e.top.y - e.bottom.y < 6.0f && e.right.y - e.left.y < 6.0f) ? 1 : 0;
  if (filter != nullptr) {
    mpColl_Context.floor_filter = filter;
    mpColl_Context.floor_filter_arg = arg;
  }
  std::int32_t result = mpColl_RunSubSteps(test, coll, options);
  mpCollEnd(coll, result, in_air ? 1 : 0);
  return result;
}

}  // namespace

void mpcoll::report_lost(const char* where, std::int32_t line) {
  report(fmt::format("{}: no line under the end of line {}\n", where, line));
}

bool mpcoll::moved(const CollData* coll) { return static_cast<std::int32_t>(mpLib.coll_tick) != coll->x38; }

void mpColl_80041EE4(CollData* coll) {
  QUORL_OVERRIDE(mpColl_80041EE4, coll);
  coll->x0_gobj = nullptr;
  coll->x34_flags.bf_0 = static_cast<std::uint8_t>((coll->x34_flags.bf_0 & MPCOLL_STOP) | MPCOLL_NO_BOX_YET);
  coll->x35_flags.bf_0 |= 0x80;
  coll->x130_flags = 0;
  coll->env_flags = 0;
  coll->prev_pos = coll->last_pos = coll->x28_vec = coll->cur_pos;
  coll->floor = {-1, 0, {0.0f, 1.0f, 0.0f}};
  coll->ceiling = {-1, 0, {0.0f, -1.0f, 0.0f}};
  coll->right_facing_wall = {-1, 0, {0.0f, 1.0f, 0.0f}};
  coll->left_facing_wall = {-1, 0, {0.0f, -1.0f, 0.0f}};
  coll->x38 = static_cast<std::int32_t>(mpLib.coll_tick);
  coll->floor_skip = -1;
  coll->ledge_id_right = coll->ledge_id_left = -1;
  coll->joint_id_skip = coll->joint_id_only = -1;
  coll->x50 = 0.0f;
  coll->ledge_snap_x = coll->ledge_snap_y = coll->ledge_snap_height = 0.0f;
  zero_box(coll->x64_ecb);
  zero_box(coll->desired_ecb);
  zero_box(coll->ecb);
  zero_box(coll->prev_ecb);
  zero_box(coll->xE4_ecb);
  coll->ecb_source = {};
}

void mpColl_SetECBSource_Fixed(CollData* coll, GObj* gobj, float up, float down, float front, float back) {
  QUORL_OVERRIDE(mpColl_SetECBSource_Fixed, coll, gobj, up, down, front, back);
  coll->x0_gobj = reinterpret_cast<quorl_types::gen::TKV_GObj*>(gobj);
  coll->ecb_source.kind = 2;
  coll->ecb_source.x4.x0_1 = {up, down, front, back, 0.0f};
  if ((coll->x34_flags.bf_0 & MPCOLL_NO_BOX_YET) != 0) default_boxes(coll);
  coll->facing_dir = -1;
}

void mpColl_SetECBSource_JObj(CollData* coll, GObj* gobj, TKV_JObj* root, TKV_JObj* j0, TKV_JObj* j1, TKV_JObj* j2,
                              TKV_JObj* j3, TKV_JObj* j4, TKV_JObj* j5, float size) {
  QUORL_OVERRIDE(mpColl_SetECBSource_JObj, coll, gobj, root, j0, j1, j2, j3, j4, j5, size);
  coll->x0_gobj = reinterpret_cast<quorl_types::gen::TKV_GObj*>(gobj);
  coll->ecb_source.kind = 1;
  coll->ecb_source.x4.x0 = {root, {j0, j1, j2, j3, j4, j5}};
  coll->ecb_source.x124 = size;
  coll->ecb_source.x128 = 10.0f;
  coll->ecb_source.x12C = 10.0f;
  if ((coll->x34_flags.bf_0 & MPCOLL_NO_BOX_YET) != 0) default_boxes(coll);
  coll->facing_dir = -1;
  coll->x50 = 0.0f;
}

void mpColl_SetLedgeSnap(CollData* coll, float x, float y, float height) {
  QUORL_OVERRIDE(mpColl_SetLedgeSnap, coll, x, y, height);
  coll->ledge_snap_x = x;
  coll->ledge_snap_y = y;
  coll->ledge_snap_height = height;
}

void mpCollSetFacingDir(CollData* coll, std::int32_t dir) {
  QUORL_OVERRIDE(mpCollSetFacingDir, coll, dir);
  coll->facing_dir = static_cast<std::int16_t>(dir);
}

void mpColl_SetECBSourceAngle(CollData* coll, float angle) {
  QUORL_OVERRIDE(mpColl_SetECBSourceAngle, coll, angle);
  if (coll->ecb_source.kind == 1) quorl::panic("not support rotate at JObj type coll\n");
  double a = angle;
  if (a > kTwoPi) {
    angle = static_cast<float>(a - kTwoPi);
  } else if (a < -kTwoPi) {
    angle = static_cast<float>(a + kTwoPi);
  }
  coll->ecb_source.x4.x0_1.angle = angle;
}

void mpColl_LoadECB(CollData* coll, std::int32_t mode) {
  QUORL_OVERRIDE(mpColl_LoadECB, coll, mode);
  load(coll, mode, true);
}

void mpColl_LoadECB_Mode18(CollData* coll) { load(coll, 18, false); }

void mpCollInterpolateECB(CollData* coll, float f) {
  QUORL_OVERRIDE(mpCollInterpolateECB, coll, f);
  coll->prev_ecb = coll->ecb;
  if ((coll->x34_flags.bf_0 & MPCOLL_SQUEEZED) != 0) {
    coll->ecb = coll->x64_ecb;
    coll->x34_flags.bf_0 &= ~MPCOLL_SQUEEZED;
  }
  float* cur = &coll->ecb.top.x;
  const float* target = &coll->desired_ecb.top.x;
  bool nan = false;
  for (int i = 0; i < 8; ++i) {
    double c = cur[i];
    cur[i] = static_cast<float>(c + (double(target[i]) - c) * double(f));
    if (std::isnan(cur[i])) nan = true;
  }
  if (!nan) return;
  const ftECB& e = coll->ecb;
  const ftECB& d = coll->desired_ecb;
  const ftECB& p = coll->prev_ecb;
  std::string text = fmt::format("mpcoll: ECB NaN: gobj={}\n", owner_text(coll));
  text +=
      fmt::format("mpcoll:   pos({}, {}) T({}, {}) B({}, {}) L({}, {}) R({}, {})\n", coll->cur_pos.x, coll->cur_pos.y,
                  e.top.x, e.top.y, e.bottom.x, e.bottom.y, e.left.x, e.left.y, e.right.x, e.right.y);
  text += fmt::format("mpcoll:   desired T({}, {}) B({}, {}) L({}, {}) R({}, {})\n", d.top.x, d.top.y, d.bottom.x,
                      d.bottom.y, d.left.x, d.left.y, d.right.x, d.right.y);
  text += fmt::format("mpcoll:   prev    T({}, {}) B({}, {}) L({}, {}) R({}, {})\n", p.top.x, p.top.y, p.bottom.x,
                      p.bottom.y, p.left.x, p.left.y, p.right.x, p.right.y);
  if (const quorl_types::gen::Fighter* fp = fighter_of(coll)) {
    text += fmt::format("mpcoll:   fighter kind {} motion {} anim {} source kind {}\n", fp->kind, fp->motion_id,
                        fp->anim_id, coll->ecb_source.kind);
  }
  report(text);
  quorl::panic("mpCollInterpolateECB: assertion failed");
}

namespace {
void speed_of(CollData* coll, std::int32_t line, Vec3* out) {
  Vec3 p{coll->ecb.top.x, coll->ecb.top.y, 0.0f};
  mpcoll::mpGetSpeed(line, &p, out);
}
}  // namespace

void mpCollGetSpeedFloor(CollData* coll, Vec3* out) {
  QUORL_OVERRIDE(mpCollGetSpeedFloor, coll, out);
  speed_of(coll, coll->floor.index, out);
}
void mpCollGetSpeedCeiling(CollData* coll, Vec3* out) {
  QUORL_OVERRIDE(mpCollGetSpeedCeiling, coll, out);
  speed_of(coll, coll->ceiling.index, out);
}
void mpCollGetSpeedLeftWall(CollData* coll, Vec3* out) {
  QUORL_OVERRIDE(mpCollGetSpeedLeftWall, coll, out);
  speed_of(coll, coll->left_facing_wall.index, out);
}
void mpCollGetSpeedRightWall(CollData* coll, Vec3* out) {
  QUORL_OVERRIDE(mpCollGetSpeedRightWall, coll, out);
  speed_of(coll, coll->right_facing_wall.index, out);
}

std::uint32_t mpColl_IsOnPlatform(CollData* coll) {
  QUORL_OVERRIDE(mpColl_IsOnPlatform, coll);
  return mpcoll::mpLineGetFlags(coll->floor.index) & MPLINE_PASS_THROUGH;
}

float mpColl_8004CA6C(CollData* coll) {
  QUORL_OVERRIDE(mpColl_8004CA6C, coll);
  if (coll->floor.index == -1) return 1.0f;
  return mpcoll::mpLib_800569EC(coll->floor.flags & 0xFF);
}

void mpLib_CallJointLineCallback(CollData* coll, std::int32_t line) {
  QUORL_OVERRIDE(mpLib_CallJointLineCallback, coll, line);
  std::uint32_t kind = mpcoll::mpLineGetKind(line);
  std::int32_t j = mpcoll::mpJointFromLine(line);
  if (j == -1) return;
  CollJoint& cj = mpLib.joint_table[j];
  std::int32_t value = quorl::fmath::to_s32(coll->x50);
  if (kind == MPLINE_FLOOR && cj.cb_0 != nullptr) {
    cj.cb_0(cj.cb_data_0, j, coll, value, 2, 0.0f);
  } else if (kind == MPLINE_CEILING && cj.cb_1 != nullptr) {
    cj.cb_1(cj.cb_data_1, j, coll, value, 0, 0.0f);
  }
}

void mpCollPrev(CollData* coll) {
  QUORL_OVERRIDE(mpCollPrev, coll);
  mpColl_Context.floor_filter = nullptr;
  mpColl_Context.floor_filter_arg = nullptr;
  if (db_debug_level() >= 3 && far_out(coll->cur_pos)) {
    if (fighter_of(coll) != nullptr) {
      report(fmt::format("{}:203: Error: mpCollPrev() pos({:f},{:f}){}\n", kSource, coll->cur_pos.x, coll->cur_pos.y,
                         fighter_text(coll)));
    } else {
      report(fmt::format("{}:212: Error: mpCollPrev() pos({:f},{:f}) {}\n", kSource, coll->cur_pos.x, coll->cur_pos.y,
                         owner_text(coll)));
    }
    quorl::panic("mpCollPrev: assertion failed");
  }
  coll->x28_vec = coll->cur_pos;
}

std::int32_t mpColl_RunSubSteps(mpColl_Test test, CollData* coll, std::int32_t options) {
  QUORL_OVERRIDE(mpColl_RunSubSteps, test, coll, options);
  if (test == nullptr) quorl::panic("mpColl_RunSubSteps: assertion failed");
  Vec3 d{coll->cur_pos.x - coll->last_pos.x, coll->cur_pos.y - coll->last_pos.y, coll->cur_pos.z - coll->last_pos.z};
  const ftECB& t = coll->desired_ecb;
  const ftECB& c = coll->ecb;
  float dist = std::max({std::fabs(d.x), std::fabs(d.y), std::fabs(t.top.y - c.top.y), std::fabs(t.left.x - c.left.x),
                         std::fabs(t.right.x - c.right.x), std::fabs(t.right.y - c.right.y)});
  coll->cur_pos = coll->last_pos;
  coll->x34_flags.bf_0 &= ~MPCOLL_STOP;
  std::int32_t n = 1;
  if (dist > 6.0f) {
    float q = dist / 6.0f;
    // A count past the integer range (a runaway position) ends the step.
    if (!(q < 2147483647.0f)) return 0;
    n = static_cast<std::int32_t>(q) + 1;
    float fn = static_cast<float>(n);
    d = {d.x / fn, d.y / fn, d.z / fn};
  }
  std::int32_t result = 0;
  for (std::int32_t i = 0; i < n; ++i) {
    mpCollInterpolateECB(coll, 1.0f / static_cast<float>(n - i));
    coll->prev_pos = coll->cur_pos;
    coll->cur_pos = {coll->cur_pos.x + d.x, coll->cur_pos.y + d.y, coll->cur_pos.z + d.z};
    mpCollCheckBounding(coll, options);
    result = test(coll, options);
    for (CollJoint* j = mpLib.joint_list_head; j != nullptr; j = j->next) j->flags &= ~MPJOINT_EXCLUDED;
    mpLib.check_depth = 0;
    coll->x38 = static_cast<std::int32_t>(mpLib.coll_tick);
    if ((coll->x34_flags.bf_0 & MPCOLL_STOP) != 0) break;
  }
  return result;
}

void mpCollCheckBounding(CollData* coll, std::int32_t options) {
  QUORL_OVERRIDE(mpCollCheckBounding, coll, options);
  const Vec3& a = coll->prev_pos;
  const Vec3& b = coll->cur_pos;
  const ftECB& pa = coll->prev_ecb;
  const ftECB& pb = coll->ecb;
  float left = std::min(a.x + pa.left.x, b.x + pb.left.x);
  float right = std::max(a.x + pa.right.x, b.x + pb.right.x);
  float bottom = std::min(a.y + pa.bottom.y, b.y + pb.bottom.y);
  float top = std::max(a.y + pa.top.y, b.y + pb.top.y);
  if ((options & MPCOLL_OPT_LEDGE) != 0) {
    float half = coll->ledge_snap_height / 2.0f;
    for (const Vec3* p : {&a, &b}) {
      left = std::min(left, p->x - coll->ledge_snap_x);
      right = std::max(right, p->x + coll->ledge_snap_x);
      bottom = std::min(bottom, p->y + coll->ledge_snap_y - half);
      top = std::max(top, p->y + coll->ledge_snap_y + half);
    }
  }
  mpcoll::mpLib_MarkJointsInBox(left, bottom, right, top);
}

void mpCollEnd(CollData* coll, std::int32_t result, std::int32_t in_air) {
  QUORL_OVERRIDE(mpCollEnd, coll, result, in_air);
  if (coll->floor.index != -1) {
    std::int32_t material = grSurfaceZones(coll->floor.index, &coll->cur_pos);
    if (material != 0) coll->floor.flags = (coll->floor.flags & ~0xFFu) | (std::uint32_t(material) & 0xFF);
  }
  if (result != 0 || (coll->env_flags & (MPCOLL_RIGHT_END | MPCOLL_LEFT_END | MPCOLL_TEETER)) != 0) {
    call_joint(coll, coll->floor.index, false, in_air != 0 ? 1 : 2);
  }
  if ((coll->env_flags & MPCOLL_CEILING_MASK) != 0) call_joint(coll, coll->ceiling.index, true, 0);
  if (db_debug_level() >= 3 && far_out(coll->cur_pos)) {
    if (fighter_of(coll) != nullptr) {
      report(fmt::format("{}:1350: Error: mpCollEnd() last({:f},{:f}) pos({:f},{:f}){}\n", kSource, coll->last_pos.x,
                         coll->last_pos.y, coll->cur_pos.x, coll->cur_pos.y, fighter_text(coll)));
    } else {
      report(fmt::format("{}:1358: Error: mpCollEnd() last({:f},{:f}) pos({:f},{:f}) {}\n", kSource, coll->last_pos.x,
                         coll->last_pos.y, coll->cur_pos.x, coll->cur_pos.y, owner_text(coll)));
    }
    quorl::panic("mpCollEnd: assertion failed");
  }
}

std::int32_t mpColl_80046F78(CollData* coll, std::int32_t options) {
  QUORL_OVERRIDE(mpColl_80046F78, coll, options);
  (void)options;
  std::uint32_t mask = mpcoll::moved(coll) ? 31 : 15;
  std::int32_t line = -1;
  std::uint32_t flags = 0;
  Vec3 normal;
  if (mpcoll::mpCheckMultiple(coll->prev_pos.x, coll->prev_pos.y, coll->cur_pos.x, coll->cur_pos.y, &coll->contact,
                              &line, &flags, &normal, mask, coll->joint_id_skip, coll->joint_id_only) == 0) {
    return 0;
  }
  std::uint32_t kind = mpcoll::mpLineGetKind(line);
  if (kind == 0 || (kind & (kind - 1)) != 0) quorl::panic("mpColl_80046F78: assertion failed");
  float offset = 0.0f;
  std::int32_t at;
  switch (kind) {
    case MPLINE_FLOOR: at = mpcoll::mpLib_8004DD90_Floor(line, &coll->contact, &offset, nullptr, nullptr); break;
    case MPLINE_CEILING: at = mpcoll::mpLib_8004E090_Ceiling(line, &coll->contact, &offset, nullptr, nullptr); break;
    case MPLINE_RIGHTWALL:
      at = mpcoll::mpLib_8004E684_RightWall(line, &coll->contact, &offset, nullptr, nullptr);
      break;
    default: at = mpcoll::mpLib_8004E398_LeftWall(line, &coll->contact, &offset, nullptr, nullptr); break;
  }
  if (at == -1) return 0;
  switch (kind) {
    case MPLINE_CEILING:
      coll->ceiling.index = at;
      coll->cur_pos.x = coll->contact.x;
      coll->cur_pos.y = coll->contact.y + offset;
      coll->env_flags |= MPCOLL_CEILING;
      break;
    case MPLINE_RIGHTWALL:
      coll->right_facing_wall.index = at;
      coll->cur_pos.x = coll->contact.x + offset;
      coll->cur_pos.y = coll->contact.y;
      coll->env_flags |= MPCOLL_RIGHTWALL;
      break;
    case MPLINE_LEFTWALL:
      coll->left_facing_wall.index = at;
      coll->cur_pos.x = coll->contact.x + offset;
      coll->cur_pos.y = coll->contact.y;
      coll->env_flags |= MPCOLL_LEFTWALL;
      break;
    default:
      coll->floor.index = at;
      coll->cur_pos.x = coll->contact.x;
      coll->cur_pos.y = coll->contact.y + offset;
      coll->env_flags |= MPCOLL_FLOOR;
      break;
  }
  coll->cur_pos.z = coll->contact.z;
  return 1;
}

std::int32_t mpColl_TestSqueezeAt(const Vec3* pos) {
  QUORL_OVERRIDE(mpColl_TestSqueezeAt, pos);
  CollData c{};
  c.x34_flags.bf_0 = MPCOLL_NO_BOX_YET;
  c.x35_flags.bf_0 = 0x80;
  c.floor = {-1, 0, {0.0f, 1.0f, 0.0f}};
  c.ceiling = {-1, 0, {0.0f, -1.0f, 0.0f}};
  c.right_facing_wall = {-1, 0, {0.0f, 1.0f, 0.0f}};
  c.left_facing_wall = {-1, 0, {0.0f, -1.0f, 0.0f}};
  c.x38 = static_cast<std::int32_t>(mpLib.coll_tick);
  c.floor_skip = c.ledge_id_left = c.ledge_id_right = c.joint_id_skip = c.joint_id_only = -1;
  c.facing_dir = -1;
  c.ecb_source.kind = 2;
  c.ecb_source.x4.x0_1 = {10.0f, 10.0f, 10.0f, 10.0f, 0.0f};
  default_boxes(&c);
  c.x130_flags = MPCOLL_ZERO_BOX;
  c.cur_pos = *pos;
  c.last_pos = {pos->x, pos->y - 3.0f, pos->z};
  step(&c, Box::load, 6, nullptr, mpColl_80046904, 0, true);
  return (c.x34_flags.bf_0 & MPCOLL_SQUEEZED) != 0 ? 1 : 0;
}

// --- Step entry points ---

#define MPCOLL_ENTRY(name, box, mode, test, options, in_air)           \
  std::int32_t name(CollData* coll) {                                  \
    QUORL_OVERRIDE(name, coll);                                        \
    return step(coll, Box::box, mode, nullptr, test, options, in_air); \
  }
#define MPCOLL_ENTRY_BOX(name, test, options, in_air)             \
  std::int32_t name(CollData* coll, ftCollisionBox* box) {        \
    QUORL_OVERRIDE(name, coll, box);                              \
    return step(coll, Box::given, 0, box, test, options, in_air); \
  }
#define MPCOLL_ENTRY_FILTER(name, box, mode, options)                                        \
  std::int32_t name(CollData* coll, mpLib_LineFilter filter, void* arg) {                    \
    QUORL_OVERRIDE(name, coll, filter, arg);                                                 \
    return step(coll, Box::box, mode, nullptr, mpColl_80046904, options, true, filter, arg); \
  }

MPCOLL_ENTRY(mpColl_800471F8, load, 6, mpColl_80046904, 0, true)
MPCOLL_ENTRY_BOX(mpColl_8004730C, mpColl_80046904, 0, true)
MPCOLL_ENTRY(mpColl_800473CC, load, 6, mpColl_80046904, 4, true)
MPCOLL_ENTRY(mpColl_800474E0, load, 5, mpColl_80046904, 4, true)
MPCOLL_ENTRY_BOX(mpColl_800475F4, mpColl_80046904, 4, true)
MPCOLL_ENTRY_FILTER(mpColl_800476B4, load, 6, 3)
MPCOLL_ENTRY(mpColl_800477E0, load, 6, mpColl_80046904, 1, true)
MPCOLL_ENTRY(mpColl_800478F4, load, 5, mpColl_80046904, 1, true)
MPCOLL_ENTRY_BOX(mpColl_80047A08, mpColl_80046904, 1, true)
MPCOLL_ENTRY_FILTER(mpColl_80047AC8, load, 6, 2)
MPCOLL_ENTRY_FILTER(mpColl_80047BF4, load, 10, 2)
MPCOLL_ENTRY_FILTER(mpColl_80047D20, mode18, 18, 2)
MPCOLL_ENTRY_FILTER(mpColl_80047E14, load, 6, 6)
MPCOLL_ENTRY_FILTER(mpColl_80047F40, load, 10, 6)
MPCOLL_ENTRY_FILTER(mpColl_8004806C, mode18, 18, 6)
MPCOLL_ENTRY(mpColl_80048160, load, 10, mpColl_80046904, 0, true)
MPCOLL_ENTRY(mpColl_80048274, load, 10, mpColl_80046904, 1, true)
MPCOLL_ENTRY(mpColl_80048388, mode18, 18, mpColl_80046904, 1, true)
MPCOLL_ENTRY(mpColl_80048464, load, 10, mpColl_80046904, 4, true)
MPCOLL_ENTRY(mpColl_80048578, mode18, 18, mpColl_80046904, 4, true)
MPCOLL_ENTRY(mpColl_80048654, load, 5, mpColl_80046904, 0, true)
MPCOLL_ENTRY(mpColl_80048768, mode18, 18, mpColl_80046904, 0, true)
MPCOLL_ENTRY(mpColl_80048844, none, 0, mpColl_80046F78, 0, true)
MPCOLL_ENTRY(mpColl_8004B108, load, 5, mpColl_8004ACE4, 0, false)
MPCOLL_ENTRY_BOX(mpColl_8004B21C, mpColl_8004ACE4, 0, false)
MPCOLL_ENTRY(mpColl_8004B2DC, load, 5, mpColl_8004ACE4, 2, false)
MPCOLL_ENTRY_BOX(mpColl_8004B3F0, mpColl_8004ACE4, 2, false)
MPCOLL_ENTRY(mpColl_8004B4B0, load, 5, mpColl_8004ACE4, 1, false)
MPCOLL_ENTRY(mpColl_8004B5C4, load, 9, mpColl_8004ACE4, 1, false)
MPCOLL_ENTRY(mpColl_8004C750, load, 5, mpColl_8004C534, 2, false)
