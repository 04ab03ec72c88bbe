#include "quorl_runtime/src/tu/lb_00F9.hpp"

#include <bit>
#include <cmath>

#include "quorl_core/src/console_math.hpp"
#include "quorl_core/src/fmath.hpp"
#include "quorl_core/src/gstatic.hpp"
#include "quorl_runtime/src/imports.hpp"
#include "quorl_runtime/src/tu/lbwind.hpp"

namespace {

// The joint after `jobj` in depth-first order: its first child (an instance
// joint's children have no numbers), else the next sibling of the joint or
// of its nearest ancestor that has one; null past the last joint.
TKV_JObj* next_in_order(TKV_JObj* jobj) {
  if ((jobj->flags & JOBJ_INSTANCE) == 0 && jobj->child != nullptr) return jobj->child;
  for (; jobj != nullptr; jobj = jobj->parent) {
    if (jobj->next != nullptr) return jobj->next;
  }
  return nullptr;
}

// Where the last look-up ended, so numbers in ascending order cost one walk.
struct Cursor {
  bool set = false;
  TKV_JObj* jobj = nullptr;
  std::int32_t number = 0;
};

TKV_JObj* find(Cursor& cursor, TKV_JObj* root, std::int32_t wanted) {
  if (!cursor.set || cursor.number > wanted) cursor = {true, root, 0};
  if (cursor.jobj == nullptr) return nullptr;
  while (cursor.number != wanted) {
    cursor.jobj = next_in_order(cursor.jobj);
    ++cursor.number;
    if (cursor.jobj == nullptr) return nullptr;
  }
  return cursor.jobj;
}

}  // namespace

TKV_LObj* lb_80011AC4(LightList** list) {
  TKV_LObj* first = nullptr;
  TKV_LObj* last = nullptr;
  for (; list != nullptr && *list != nullptr; ++list) {
    LightList* entry = *list;
    TKV_LObj* lobj = lb_00F9::TKV_LObjLoadDesc(entry->desc);
    if (entry->anims != nullptr) lb_00F9::TKV_LObjAddAnimAll(lobj, entry->anims[0]);
    // A light that could not be made keeps the chain as it was.
    if (lobj == nullptr) continue;
    if (last == nullptr) {
      first = lobj;
    } else {
      last->next = lobj;
    }
    last = lobj;
  }
  return first;
}

std::int32_t lb_80011E24(TKV_JObj* root, TKV_JObj** out, const std::int32_t* numbers, std::int32_t max_count) {
  if (root == nullptr || out == nullptr || numbers == nullptr) return 0;
  Cursor cursor;
  std::int32_t found = 0;
  for (std::int32_t i = 0; i < max_count && numbers[i] != LB_JOINT_LIST_END; ++i) {
    out[i] = find(cursor, root, numbers[i]);
    if (out[i] != nullptr) ++found;
  }
  return found;
}

std::int32_t lb_8001204C(TKV_JObj* root, TKV_JObj** out, const std::uint16_t* numbers, std::int32_t count) {
  if (root == nullptr || out == nullptr || numbers == nullptr) return 0;
  Cursor cursor;
  std::int32_t found = 0;
  for (std::int32_t i = 0; i < count; ++i) {
    out[i] = find(cursor, root, numbers[i]);
    if (out[i] != nullptr) ++found;
  }
  return found;
}

void lb_JObjTreeSetRenderModeFlags(TKV_JObj* jobj, std::uint32_t flags) {
  if (jobj == nullptr) return;
  lb_JObjTreeSetRenderModeFlags(jobj->child, flags);
  lb_JObjTreeSetRenderModeFlags(jobj->next, flags);
  if (jobj_has_dobjs(jobj->flags)) lb_DObjChainSetRenderModeFlags(jobj->u.dobj, flags);
}

void lb_DObjChainSetRenderModeFlags(TKV_DObj* dobj, std::uint32_t flags) {
  if (dobj == nullptr) return;
  lb_DObjChainSetRenderModeFlags(dobj->next, flags);
  if (dobj->mobj != nullptr) lb_00F9::TKV_MObjSetFlags(dobj->mobj, flags);
}

TKV_CObj* lb_CreateCObjFromDesc(TKV_CObjDesc* desc) {
  TKV_CObj* cobj = lb_00F9::TKV_CObjLoadDesc(desc);
  if (lb_00F9::TKV_CObjGetProjectionType(cobj) == PROJ_PERSPECTIVE &&
      lb_00F9::TKV_CObjGetAuthoredAspect(cobj) == LB_AUTHORED_ASPECT) {
    lb_00F9::TKV_CObjSetAspect(cobj, LB_CORRECTED_ASPECT);
  }
  Scissor scissor{};
  lb_00F9::TKV_CObjGetScissor(cobj, &scissor);
  if (scissor.right > LB_SCISSOR_MAX_RIGHT) scissor.right = LB_SCISSOR_MAX_RIGHT;
  if (scissor.bottom > LB_SCISSOR_MAX_BOTTOM) scissor.bottom = LB_SCISSOR_MAX_BOTTOM;
  lb_00F9::TKV_CObjSetScissor(cobj, &scissor);
  return cobj;
}

// --- Bone dynamics ---

QUORL_GBSS lb_804D63A0_t lb_804D63A0;

namespace {

namespace imp = lb_00F9;
using quorl::fmath::console_atan2f;
using quorl::fmath::console_cosf;
using quorl::fmath::console_sinf;
using quorl::fmath::console_sqrtf;
using quorl::fmath::fused;

// Particle and spline joints hold no display objects of their own.
constexpr std::uint32_t kNoDisplayObjects = JOBJ_PTCL | JOBJ_SPLINE;
// The floor test's margin and the collider test's capsule radius.
constexpr float kFloorMargin = 0.1f;
constexpr float kColliderReach = 0.1f;
// Smallest turn and axis component that rewrite a joint's rotation.
constexpr float kSmallestTurn = 1e-5f;
constexpr float kTwistDamping = std::bit_cast<float>(0x3F666666u);
constexpr float kHalfPi = std::bit_cast<float>(0x3FC90FDBu);
// The starts beyond which nothing is simulated.
constexpr std::int32_t kStartLimit = 256;
// Debug drawing: a line strip of vertex format 0, lines 12 wide.
constexpr std::uint8_t kLineStrip = 0xB0;
constexpr std::uint8_t kLineWidth = 12;
constexpr std::uint32_t kLineTexOffset = 5;
constexpr std::uint8_t kOpaque = 255;

// A joint's world matrix brought up to date, dirty-marked first so a clean
// matrix is rebuilt too.
void refresh_matrix(TKV_JObj* jobj) {
  if (!jobj_dirty_recomputable(jobj->flags)) imp::TKV_JObjSetMtxDirtySub(jobj);
  if (jobj_dirty_recomputable(jobj->flags)) imp::TKV_JObjSetupMatrixSub(jobj);
}

// The joint helpers' dirty marking: skipped when the matrix already waits
// for its update, or stands apart from its pose.
void mark_dirty(TKV_JObj* jobj) {
  if (jobj_dirty_recomputable(jobj->flags) || (jobj->flags & JOBJ_MTX_INDEP_SRT) != 0) return;
  imp::TKV_JObjSetMtxDirtySub(jobj);
}

Vec3 sub(const Vec3& a, const Vec3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec3 column3(CMtxPtr m) { return {m[0][3], m[1][3], m[2][3]}; }
Vec3 euler(const Quaternion& q) { return {q.x, q.y, q.z}; }

Vec3 unit(Vec3 v) {
  imp::lbVector_Normalize(&v);
  return v;
}
Vec3 cross(const Vec3& a, const Vec3& b) {
  Vec3 out;
  imp::PSVECCrossProduct(&a, &b, &out);
  return out;
}
float angle(const Vec3& a, const Vec3& b) { return imp::lbVector_Angle(&a, &b); }
void rotate(Vec3& v, const Vec3& axis, float a) { imp::lbVector_RotateAxisAngle(&v, &axis, a); }
// v turned toward u, or away from it, by a.
void turn_toward(Vec3& v, const Vec3& u, float a) { rotate(v, unit(cross(v, u)), a); }
void turn_away(Vec3& v, const Vec3& u, float a) { rotate(v, unit(cross(u, v)), a); }
Vec3 transform(CMtxPtr m, const Vec3& v) {
  Vec3 out;
  imp::PSMTXMultVec(m, &v, &out);
  return out;
}

// m = m · T(t) · E(angles) · S (the advance of the parent matrix).
void append_pose(MtxPtr m, const Vec3& t, const Vec3& angles, CMtxPtr scale) {
  Mtx step;
  imp::PSMTXTrans(step, t.x, t.y, t.z);
  imp::PSMTXConcat(m, step, m);
  imp::lbVector_CreateEulerMatrix(step, &angles);
  imp::PSMTXConcat(m, step, m);
  imp::PSMTXConcat(m, scale, m);
}

// A floor test from (x0, y0) to (x1, y1); the contact point in `at`.
struct Floor {
  float y;
  bool fixed;

  bool hit(float x0, float y0, float x1, float y1, Vec3* at) const {
    if (fixed) {
      // The start may lie on the plane: an origin one unit below it is
      // tested from the plane down.
      if (!(y0 - y >= 0.0f && y1 - y < 0.0f)) return false;
      *at = Vec3{x0, y, 0.0f};
      return true;
    }
    return quorl_runtime::ground::mpCheckFloor(x0, y0, x1, y1, kFloorMargin, at, nullptr, nullptr, nullptr, -1, -1, -1,
                                               nullptr, nullptr) != 0;
  }
};

// Pushes the direction out of each collider the segment reaches, until it
// is tangent to the collider grown by the test's reach.
void push_out_of_colliders(Vec3& dir, const Vec3& pos, float length, lb_Collider* colliders, std::int32_t n) {
  dir = unit(dir);
  for (std::int32_t i = 0; i < n; ++i) {
    const float radius = colliders[i].v2;
    const Vec3 centre = colliders[i].x18;
    const Vec3 tip{fused(dir.x, length, pos.x), fused(dir.y, length, pos.y), fused(dir.z, length, pos.z)};
    const Vec3 dc = sub(centre, pos);
    const float sum = fused(dc.z, dc.z, fused(dc.y, dc.y, dc.x * dc.x));
    const float dist = sum > 0.0f ? console_sqrtf(sum) : 0.0f;
    if (dist <= radius) continue;
    Vec3 nearest{};
    if (!imp::lbColl_80005C44(&pos, &tip, &centre, &nearest, kColliderReach, radius)) continue;
    const float theta = angle(dc, dir);
    if (theta == 0.0f) continue;
    const float r = static_cast<float>(static_cast<double>(radius) + 0.1);
    const float psi = std::fabs(console_atan2f(r, console_sqrtf(fused(dist, dist, -(r * r)))));
    const float delta = psi - theta;
    if (delta > 0.0f) turn_away(dir, dc, delta);
  }
}

// Lays the segment on the floor; answers whether it rests there.
bool lay_on_floor(Vec3& dir, const Vec3& pos, float length, const Floor& floor, bool on_floor) {
  const Vec3 down{0.0f, -1.0f, 0.0f};
  dir = unit(dir);
  Vec3 contact{};
  auto level = [&](float a) {
    Vec3 d = down;
    turn_toward(d, dir, a);
    dir = d;
  };
  if (on_floor) {
    const Vec3 tip{fused(dir.x, length, pos.x), fused(dir.y, length, pos.y), fused(dir.z, length, pos.z)};
    const bool hit = floor.hit(tip.x, tip.y + 1.0f, tip.x, tip.y - 1.0f, &contact);
    level(kHalfPi);
    return hit;
  }
  if (floor.hit(pos.x, pos.y + 1.0f, pos.x, pos.y, &contact)) {
    level(kHalfPi);
    return true;
  }
  const Vec3 tip{fused(dir.x, length, pos.x), fused(dir.y, length, pos.y), fused(dir.z, length, pos.z)};
  if (!floor.hit(pos.x, pos.y, tip.x, tip.y, &contact)) return false;
  const float a = std::fabs(pos.y - contact.y);
  const float rest = static_cast<float>(static_cast<double>(length * length) - static_cast<double>(a) * a);
  level(std::fabs(console_atan2f(console_sqrtf(rest), a)));
  return true;
}

}  // namespace

void lb_8000FCDC() {
  QUORL_OVERRIDE(lb_8000FCDC);
  auto* records = static_cast<DynamicsData*>(
      imp::TKV_MemAlloc(LB_DYNAMICS_RECORDS * static_cast<std::int32_t>(sizeof(DynamicsData))));
  for (std::int32_t i = 0; i < LB_DYNAMICS_RECORDS; ++i) {
    records[i].jobj = nullptr;
    records[i].next = i + 1 < LB_DYNAMICS_RECORDS ? &records[i + 1] : nullptr;
  }
  lb_804D63A0.free = records;
  // The wind pool keeps its entries in the wind unit's table.
  lbWind_SourceList& wind = lbWind_Sources;
  for (std::uint32_t i = 0; i < LBWIND_SOURCES; ++i) {
    wind.entries[i].kind = LBWIND_KIND_FREE;
    wind.entries[i].next = i + 1 < LBWIND_SOURCES ? &wind.entries[i + 1] : nullptr;
  }
  wind.free = &wind.entries[0];
  wind.used = nullptr;
}

void lb_8000FA94(TKV_JObj* jobj, DynamicsDesc* desc, std::int32_t n) {
  QUORL_OVERRIDE(lb_8000FA94, jobj, desc, n);
  if (desc == nullptr) return;
  if (jobj == nullptr) {
    desc->data = nullptr;
    return;
  }
  desc->count = 0;
  desc->data = nullptr;
  DynamicsData* last = nullptr;
  while (desc->count < static_cast<std::uint32_t>(n)) {
    DynamicsData* r = lb_804D63A0.free;
    // An exhausted pool leaves the chain as far as it got.
    if (r == nullptr) return;
    // A joint line shorter than asked ends the chain there.
    if (jobj == nullptr) break;
    lb_804D63A0.free = r->next;
    r->next = nullptr;
    if (last == nullptr) {
      desc->data = r;
    } else {
      last->next = r;
    }
    last = r;
    refresh_matrix(jobj);
    r->jobj = jobj;
    r->rotate = jobj->rotate;
    r->translate = jobj->translate;
    r->scale = jobj->scale;
    r->unk_2C = column3(mtx_rows(jobj->mtx));
    r->unk_38 = Vec3{1.0f, 0.0f, 0.0f};
    r->unk_44 = 0.0f;
    r->unk_48 = 0.0f;
    r->unk_58 = jobj->rotate;
    r->unk_8C = 0.0f;
    r->unk_94 = 0;
    jobj = jobj->child;
    ++desc->count;
  }
  for (DynamicsData* r = desc->data; r != nullptr && r->next != nullptr; r = r->next) {
    const DynamicsData* s = r->next;
    const Vec3 d = sub(r->unk_2C, s->unk_2C);
    r->unk_48 = console_sqrtf(fused(d.z, d.z, fused(d.x, d.x, d.y * d.y)));
    const float tx = std::fabs(s->translate.x);
    const float ty = std::fabs(s->translate.y);
    const float tz = std::fabs(s->translate.z);
    if (tz > ty) {
      r->unk_54 = tz > tx ? LB_TWIST_Z : LB_TWIST_X;
    } else {
      r->unk_54 = ty > tx ? LB_TWIST_Y : LB_TWIST_X;
    }
  }
}

float lb_800101C8(const Vec3* point, Vec3* out) {
  QUORL_OVERRIDE(lb_800101C8, point, out);
  *out = Vec3{0.0f, 0.0f, 0.0f};
  for (const lbWind_Source* src = lbWind_Sources.used; src != nullptr; src = src->next) {
    const float phase = static_cast<float>(static_cast<std::int32_t>(src->timer)) * src->frequency;
    const float s = static_cast<float>((static_cast<double>(src->strength) * 0.5) *
                                       (static_cast<double>(console_cosf(phase)) + 1.0));
    if (src->kind == LBWIND_KIND_BOX) {
      if (src->left < point->x && point->x < src->right && src->bottom < point->y && point->y < src->top) {
        out->x = fused(src->vector.x, s, out->x);
        out->y = fused(src->vector.y, s, out->y);
        out->z = fused(src->vector.z, s, out->z);
      }
      continue;
    }
    Vec3 d = sub(*point, src->vector);
    const float l = imp::lbVector_Normalize(&d);
    float k = static_cast<float>(static_cast<double>(l) * 0.05);
    if (k < 1.0f) k = 1.0f;
    const float w = 1.0f / (k * k);
    out->x = fused(d.x * s, w, out->x);
    out->y = fused(d.y * s, w, out->y);
    out->z = fused(d.z * s, w, out->z);
  }
  return imp::lbVector_Normalize(out);
}

float lb_800103B8(const Vec3* point, Vec3* out) {
  QUORL_OVERRIDE(lb_800103B8, point, out);
  return lb_800101C8(point, out);
}

void lb_800100B0(DynamicsDesc* desc, quorl_runtime::gx::GXColor colour, void* unused, std::int32_t dim,
                 std::int32_t pass) {
  QUORL_OVERRIDE(lb_800100B0, desc, colour, unused, dim, pass);
  if (colour.a == kOpaque ? pass != 0 : pass != 2) return;
  imp::TKV_StateInitDirect(0, 2);
  Mtx view;
  imp::TKV_CObjGetViewingMtx(imp::TKV_CObjGetCurrent(), view);
  quorl_runtime::gx::GXLoadPosMtxImm(view, 0);
  quorl_runtime::gx::GXSetLineWidth(kLineWidth, kLineTexOffset);
  quorl_runtime::view::GXBegin(kLineStrip, 0, static_cast<std::uint16_t>(desc->count));
  std::int32_t i = 0;
  for (DynamicsData* r = desc->data; r != nullptr && i < static_cast<std::int32_t>(desc->count); r = r->next, ++i) {
    refresh_matrix(r->jobj);
    const Vec3 p = column3(mtx_rows(r->jobj->mtx));
    quorl_runtime::gx::GXPosition3f32(p.x, p.y, p.z);
    const int shift = i < dim ? 1 : 0;
    quorl_runtime::view::GXColor4u8(colour.r >> shift, colour.g >> shift, colour.b >> shift, colour.a);
  }
}

void lb_8000F9F8(TKV_JObj* jobj) {
  QUORL_OVERRIDE(lb_8000F9F8, jobj);
  if (jobj->child != nullptr) lb_JObjTreeSetRenderModeFlags(jobj->child, LB_DYNAMICS_RENDER_MODE);
  if ((jobj->flags & kNoDisplayObjects) == 0 && jobj->u.dobj != nullptr) {
    lb_DObjChainSetRenderModeFlags(jobj->u.dobj, LB_DYNAMICS_RENDER_MODE);
  }
}

void lb_8001044C(DynamicsDesc* desc, lb_Collider* colliders, std::int32_t ncolliders, float floor_y, bool fixed_floor,
                 std::int32_t start, std::int32_t wind_start, bool floor_on) {
  QUORL_OVERRIDE(lb_8001044C, desc, colliders, ncolliders, floor_y, fixed_floor, start, wind_start, floor_on);
  if (desc == nullptr || desc->data == nullptr || start >= kStartLimit) return;
  DynamicsData* q = desc->data;
  for (std::int32_t i = 0; i < start && q != nullptr; ++i) q = q->next;
  // A chain no longer than its unsimulated part has nothing to move.
  if (q == nullptr) return;
  TKV_JObj* j = q->jobj;
  std::int32_t index = start;
  bool on_floor = false;
  const Floor floor{floor_y, fixed_floor};
  const Vec3 down{0.0f, -1.0f, 0.0f};

  Mtx m;
  if (j->parent == nullptr) {
    imp::PSMTXIdentity(m);
  } else {
    refresh_matrix(j->parent);
    imp::PSMTXCopy(mtx_rows(j->parent->mtx), m);
  }

  for (DynamicsData* n = q->next; n != nullptr; n = q->next) {
    TKV_JObj* c = j->child;
    const float length = q->unk_48;

    Mtx a1, a, b, e, sm;
    imp::PSMTXTrans(a1, j->translate.x, j->translate.y, j->translate.z);
    imp::PSMTXConcat(m, a1, a1);
    const Vec3 rest = euler(q->unk_58);
    imp::lbVector_CreateEulerMatrix(e, &rest);
    imp::PSMTXConcat(a1, e, b);
    const Vec3 pose = euler(j->rotate);
    imp::lbVector_CreateEulerMatrix(e, &pose);
    imp::PSMTXConcat(a1, e, a);
    imp::PSMTXScale(sm, j->scale.x, j->scale.y, j->scale.z);
    imp::PSMTXConcat(a, sm, a);
    imp::PSMTXConcat(b, sm, b);

    const Vec3 pos = column3(a);
    q->unk_2C = pos;
    const Vec3 d_rest = unit(sub(transform(b, c->translate), pos));
    const Vec3 d_anim = unit(sub(transform(a, c->translate), pos));
    Vec3 d_cur = unit(sub(n->unk_2C, pos));
    const Vec3 saved = d_cur;

    // Inertia: follow the animation by the part not carried over.
    const float k = q->unk_4C * desc->pos.x;
    if (k < 1.0f) {
      const float theta = angle(d_cur, d_anim);
      if (theta != 0.0f) turn_toward(d_cur, d_anim, (1.0f - k) * std::fabs(theta));
    }
    // Gravity.
    if (const float theta = angle(d_cur, down); theta != 0.0f) {
      turn_toward(d_cur, down, std::fabs(q->unk_8C * console_sinf(theta)));
    }
    // Wind.
    float wind = 0.0f;
    if (lbWind_Sources.used != nullptr && wind_start <= index) {
      Vec3 wdir{};
      wind = lb_800101C8(&n->unk_2C, &wdir);
      const float theta = angle(d_cur, wdir);
      if (theta != 0.0f) turn_toward(d_cur, wdir, std::fabs(console_sinf(theta) * wind / length));
    }
    // Momentum.
    if (q->unk_44 != 0.0f) rotate(d_cur, q->unk_38, q->unk_44);
    // Speed limit, while gravity outweighs the wind.
    if (q->unk_8C * length > wind) {
      const float theta = angle(saved, d_cur);
      if (theta > q->unk_88) {
        Vec3 limited = saved;
        turn_toward(limited, d_cur, q->unk_88);
        d_cur = limited;
      }
    }
    // Return toward rest.
    if (q->unk_50 > 0.0f) {
      const float theta = angle(d_rest, d_cur);
      if (theta < q->unk_50) {
        d_cur = d_rest;
      } else {
        turn_toward(d_cur, d_rest, q->unk_50);
      }
    }
    // Cone around the rest direction.
    if (const float theta = angle(d_rest, d_cur); theta > q->unk_68) turn_toward(d_cur, d_rest, theta - q->unk_68);
    if (ncolliders > 0) push_out_of_colliders(d_cur, pos, length, colliders, ncolliders);
    if (floor_on) on_floor = lay_on_floor(d_cur, pos, length, floor, on_floor);

    // The animated direction turned onto the new one.
    const float theta = angle(d_anim, d_cur);
    const Vec3 axis = unit(cross(d_anim, d_cur));
    d_cur = d_anim;
    rotate(d_cur, axis, theta);

    if (on_floor) {
      q->unk_44 = 0.0f;
    } else if (const float omega = angle(saved, d_cur); omega != 0.0f) {
      q->unk_38 = unit(cross(saved, d_cur));
      const float friction = q->unk_84;
      if (omega > friction) {
        q->unk_44 = omega - friction;
      } else if (omega < -friction) {
        q->unk_44 = omega + friction;
      } else {
        q->unk_44 = 0.0f;
      }
    } else {
      q->unk_44 = 0.0f;
    }

    if (std::fabs(theta) >= kSmallestTurn) {
      Mtx mt;
      imp::PSMTXTranspose(m, mt);
      const Vec3 local = transform(mt, axis);
      if (std::fabs(local.x) >= kSmallestTurn || std::fabs(local.y) >= kSmallestTurn ||
          std::fabs(local.z) >= kSmallestTurn) {
        Quaternion qr{}, qj{}, qn{};
        imp::TKV_QuatLib_8037ECE0(&local, &qr, theta);
        imp::EulerToQuat(&qj, &pose);
        imp::TKV_QuatLib_8037EC4C(&qn, &qr, &qj);
        Mtx qm;
        imp::PSMTXQuat(qm, &qn);
        Vec3 angles{};
        imp::TKV_QuatLib_8037EB28(qm, &angles);
        j->rotate = Quaternion{angles.x, angles.y, angles.z, 0.0f};
        mark_dirty(j);
        imp::TKV_JObjClearFlagsAll(j, JOBJ_USE_QUATERNION);
      }
    }
    switch (q->unk_54) {
      case LB_TWIST_X: j->rotate.x *= kTwistDamping; break;
      case LB_TWIST_Z: j->rotate.z *= kTwistDamping; break;
      default: j->rotate.y *= kTwistDamping; break;
    }
    mark_dirty(j);

    append_pose(m, j->translate, euler(j->rotate), sm);
    ++index;
    q = n;
    j = c;
  }

  Mtx sm;
  imp::PSMTXScale(sm, j->scale.x, j->scale.y, j->scale.z);
  append_pose(m, j->translate, euler(j->rotate), sm);
  q->unk_2C = column3(m);
}
