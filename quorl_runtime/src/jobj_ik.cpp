// The two-joint inverse kinematics of the matrix update: the first joint of
// a chain is turned so that its bone and the second joint's reach the
// effector's target, bending in the plane its pole (or its own z axis)
// gives; the second joint then aims at the target from the elbow.
#include <bit>
#include <optional>
#include <vector>

#include "quorl_core/src/console_math.hpp"
#include "quorl_core/src/fmath.hpp"
#include "quorl_core/src/panic.hpp"
#include "quorl_runtime/src/jobj_store.hpp"

namespace {

using quorl::fmath::fused;
using quorl::fmath::fused_sub;
using quorl_runtime::jobj_store::Index;
using quorl_runtime::jobj_store::JObjStore;
using quorl_runtime::jobj_store::Link;
using quorl_runtime::jobj_store::Record;

constexpr std::uint32_t kPosition = 0x90000001;
constexpr std::uint32_t kUp = 0x90000003;
constexpr std::uint32_t kLowerBend = 0xA0000005;
constexpr std::uint32_t kUpperBend = 0xA0000006;
constexpr std::uint32_t kFlipBend = 0x4;

Record& rec(JObjStore& store, Index i) { return store.records[i]; }

std::uint32_t kind_of(const Record& r) { return (r.flags & JOBJ_TYPE_MASK) >> JOBJ_TYPE_SHIFT; }

Vec3 add(Vec3 a, Vec3 b) { return Vec3{a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec3 sub(Vec3 a, Vec3 b) { return Vec3{a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec3 scale(Vec3 a, float k) { return Vec3{a.x * k, a.y * k, a.z * k}; }
float dot(Vec3 a, Vec3 b) { return fused(a.z, b.z, fused(a.y, b.y, a.x * b.x)); }
Vec3 cross(Vec3 a, Vec3 b) {
  return Vec3{-fused_sub(a.z, b.y, a.y * b.z), -fused_sub(a.x, b.z, a.z * b.x), -fused_sub(a.y, b.x, a.x * b.y)};
}
Vec3 normalized(Vec3 v) { return scale(v, quorl::fmath::console_sqrtf(1.0f / (dot(v, v) + 1e-10f))); }

Vec3 column(const Record& r, int c) { return Vec3{r.mtx[c], r.mtx[4 + c], r.mtx[8 + c]}; }
void set_column(Record& r, int c, Vec3 v) {
  r.mtx[c] = v.x;
  r.mtx[4 + c] = v.y;
  r.mtx[8 + c] = v.z;
}
Vec3 world_scale(const Record& r) { return r.world_scale ? *r.world_scale : Vec3{1.0f, 1.0f, 1.0f}; }

// Right-handed rotation of v by angle about the unit axis k.
Vec3 rotate_about(Vec3 v, Vec3 k, float angle) {
  float c = quorl::fmath::console_cosf(angle);
  float s = quorl::fmath::console_sinf(angle);
  Vec3 kv = cross(k, v);
  float along = dot(k, v) * (1.0f - c);
  return Vec3{fused(k.x, along, fused(kv.x, s, v.x * c)), fused(k.y, along, fused(kv.y, s, v.y * c)),
              fused(k.z, along, fused(kv.z, s, v.z * c))};
}

const TKV_RObj* ik_hint(const Record& r) {
  for (const TKV_RObj* robj : r.robjs) {
    if ((robj->flags & 0xF0000000) == 0xC0000000) return robj;
  }
  return nullptr;
}

const TKV_RObj* row(const Record& r, std::uint32_t flags) {
  for (const TKV_RObj* robj : r.robjs) {
    if (robj->flags == flags) return robj;
  }
  return nullptr;
}

float limit_of(const TKV_RObj* robj) { return std::bit_cast<float>(static_cast<std::uint32_t>(robj->u.limit)); }

Link child_of_kind(JObjStore& store, Index i, std::uint32_t kind) {
  for (Link c = rec(store, i).child; c; c = rec(store, *c).next) {
    if (kind_of(rec(store, *c)) == kind) return c;
  }
  return std::nullopt;
}

Index effector(JObjStore& store, Index i) {
  Link e = rec(store, i).child ? child_of_kind(store, i, 3) : std::nullopt;
  if (!e) quorl::panic("TKV_ASSERT(2084, eff)");
  return *e;
}

// The average world position of the targets of a joint's active
// constraints of one kind, absent when it has none.
std::optional<Vec3> constraint_position(JObjStore& store, Index i, std::uint32_t flags) {
  Vec3 sum{0.0f, 0.0f, 0.0f};
  int n = 0;
  std::vector<TKV_RObj*> rows = rec(store, i).robjs;
  for (const TKV_RObj* robj : rows) {
    if (robj->flags != flags) continue;
    Link t = robj->u.jobj != nullptr ? quorl_runtime::jobj_store::index_of(store, robj->u.jobj) : std::nullopt;
    if (!t) quorl::panic("TKV_ASSERT(498, rp->u.jobj)");
    if (jobj_dirty_recomputable(rec(store, *t).flags)) quorl_runtime::jobj_store::update_matrix(store, *t);
    sum = add(sum, column(rec(store, *t), 3));
    ++n;
  }
  if (n == 0) return std::nullopt;
  return scale(sum, 1.0f / static_cast<float>(n));
}

}  // namespace

void resolveIKJoint1(JObjStore& store, Index i) {
  Link j2 = child_of_kind(store, i, 2);
  const TKV_RObj* h1 = ik_hint(rec(store, i));
  if (h1 == nullptr) quorl::panic("TKV_ASSERT(0x853, robj)");
  const TKV_RObj* hint2 = nullptr;
  if (j2) {
    hint2 = ik_hint(rec(store, *j2));
    if (hint2 == nullptr) quorl::panic("TKV_ASSERT(0x85E, robj)");
  }
  Index e = effector(store, j2 ? *j2 : i);
  if (row(rec(store, e), kPosition) == nullptr) return;

  Vec3 s1 = world_scale(rec(store, i));
  float a = h1->u.bone_length * s1.x;
  float b = 0.0f;
  bool flip = false;
  if (j2) {
    b = (hint2->u.bone_length * rec(store, *j2).scale.x) * s1.x;
    flip = (hint2->flags & kFlipBend) != 0;
  }
  if (row(rec(store, i), kUp) == nullptr) {
    quorl_runtime::jobj_store::constraint_step(store, i);
    if (jobj_dirty_recomputable(rec(store, i).flags)) quorl_runtime::jobj_store::compute_matrix(store, i);
  }
  Link parent = rec(store, i).parent;
  Vec3 base = parent ? column(rec(store, *parent), 3) : Vec3{0.0f, 0.0f, 0.0f};
  if (std::optional<Vec3> target = constraint_position(store, e, kPosition)) rec(store, e).translate = *target;
  Vec3 t = sub(rec(store, e).translate, base);
  float d2 = dot(t, t);
  Record& r = rec(store, i);
  if (d2 <= 1e-8f) {
    for (int c = 0; c < 3; ++c) set_column(r, c, Vec3{0.0f, 0.0f, 0.0f});
    set_column(r, 3, base);
    return;
  }
  Vec3 hinge, bend;
  if (std::optional<Vec3> pole = constraint_position(store, i, kUp)) {
    Vec3 p = sub(*pole, base);
    float twist = h1->u1.rotate_x;
    if (twist != 0.0f) p = rotate_about(p, normalized(t), twist);
    hinge = cross(t, p);
    bend = cross(hinge, t);
  } else {
    bend = cross(column(rec(store, i), 2), t);
    hinge = cross(t, bend);
  }
  hinge = normalized(hinge);
  bend = normalized(bend);
  float a2 = a * a;
  float b2 = b * b;
  float diff = a2 - b2;
  float sum = a2 + b2;
  float twice = static_cast<float>(2.0 * static_cast<double>(sum) - static_cast<double>(d2));
  float h2 = (twice - (diff * diff) / d2) * 0.25f;
  if (h2 < 0.0f) h2 = 0.0f;
  float w = (a2 - h2) / d2;
  float h = h2 * quorl::fmath::console_sqrtf(1.0f / (h2 + 1e-10f));
  float s = w * quorl::fmath::console_sqrtf(1.0f / (w + 1e-10f));
  if (flip) h = -h;
  if (b2 - h2 >= d2) s = -s;
  Vec3 d{fused(t.x, s, bend.x * h), fused(t.y, s, bend.y * h), fused(t.z, s, bend.z * h)};
  Vec3 x = normalized(d);
  Vec3 z = hinge;
  Vec3 y = cross(z, x);
  Record& out = rec(store, i);
  set_column(out, 0, scale(x, s1.x));
  set_column(out, 1, scale(y, s1.y));
  set_column(out, 2, scale(z, s1.z));
  set_column(out, 3, base);
}

void resolveIKJoint2(JObjStore& store, Index i) {
  Index e = effector(store, i);
  if (row(rec(store, e), kPosition) == nullptr) return;
  Link p = rec(store, i).parent;
  if (!p) return;
  const Record& j1 = rec(store, *p);
  const TKV_RObj* h1 = ik_hint(j1);
  if (h1 == nullptr) quorl::panic("TKV_ASSERT(0x8FC, robj)");
  Vec3 x1 = normalized(column(j1, 0));
  Vec3 s1 = world_scale(j1);
  Vec3 elbow = add(column(j1, 3), scale(x1, h1->u.bone_length * s1.x));
  Vec3 d = normalized(sub(rec(store, e).translate, elbow));
  const TKV_RObj* lower = row(rec(store, i), kLowerBend);
  const TKV_RObj* upper = row(rec(store, i), kUpperBend);
  if (lower != nullptr || upper != nullptr) {
    const TKV_RObj* h2 = ik_hint(rec(store, i));
    if (h2 == nullptr) quorl::panic("TKV_ASSERT(0x91E, robj)");
    float c = dot(x1, d);
    float angle = c >= 1.0f ? 0.0f : c <= -1.0f ? 3.1415927f : quorl::fmath::console_acosf(c);
    if ((h2->flags & kFlipBend) == 0) angle = -angle;
    std::optional<float> limit;
    if (lower != nullptr && limit_of(lower) > angle) {
      limit = limit_of(lower);
    } else if (upper != nullptr && angle > limit_of(upper)) {
      limit = limit_of(upper);
    }
    if (limit) d = rotate_about(x1, normalized(column(j1, 2)), *limit);
  }
  Vec3 y = normalized(cross(column(j1, 2), d));
  Vec3 z = cross(d, y);
  Vec3 s2 = world_scale(rec(store, i));
  Record& out = rec(store, i);
  set_column(out, 0, scale(d, s2.x));
  set_column(out, 1, scale(y, s2.y));
  set_column(out, 2, scale(z, s2.z));
  set_column(out, 3, elbow);
}
