#include "quorl_runtime/src/tu/lbcollision.hpp"

#include <bit>
#include <cmath>
#include <iterator>

#include "quorl_core/src/console_math.hpp"
#include "quorl_core/src/fmath.hpp"
#include "quorl_core/src/panic.hpp"

namespace {

using quorl::fmath::console_acosf;
using quorl::fmath::console_sqrtf;
// The game's name for the four-step square root.
float ppc_frsqrte(float x) { return quorl::fmath::console_sqrtf4(x); }

// a·b + c, a·b − c and −(a·b + c), each rounded once.
float fma_(float a, float b, float c) { return quorl::fmath::fused(a, b, c); }
float fms(float a, float b, float c) { return quorl::fmath::fused_sub(a, b, c); }
float nfma(float a, float b, float c) { return quorl::fmath::fused_neg(a, b, c); }

// Below this a length, determinant or distance counts as zero.
constexpr float kEpsilon = std::bit_cast<float>(0x3727C5ACu);  // 1e-5
constexpr float kPi = std::bit_cast<float>(0x40490FDBu);

Vec3 sub(const Vec3& a, const Vec3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }

// The y product is rounded first.
float dot(const Vec3& u, const Vec3& v) { return fma_(u.z, v.z, fma_(u.x, v.x, u.y * v.y)); }
float len2(const Vec3& u) { return dot(u, u); }
float dot2(const Vec3& u, const Vec3& v) { return fma_(u.x, v.x, u.y * v.y); }
float len2d(const Vec3& u) { return dot2(u, u); }
// (x·x + y·y) + z·z in single steps.
float plain_len2(const Vec3& u) { return (u.x * u.x + u.y * u.y) + u.z * u.z; }

Vec3 lerp(const Vec3& a, const Vec3& d, float t) { return {fma_(d.x, t, a.x), fma_(d.y, t, a.y), fma_(d.z, t, a.z)}; }

// A NaN passes unchanged.
float clamp01(float t) {
  if (t > 1.0f) return 1.0f;
  if (t < 0.0f) return 0.0f;
  return t;
}

// Not greater, as an unordered-or-less-or-equal compare: a NaN distance
// touches.
bool within(float dist2, float limit) { return !(dist2 > limit); }

float axis(const Vec3& v, int k) { return k == 0 ? v.x : k == 1 ? v.y : v.z; }

// Segment b lies wholly beyond one side of segment a's interval on some
// axis, padded by m. Strict compares: a NaN never rejects.
bool segments_apart(const Vec3& a0, const Vec3& a1, const Vec3& b0, const Vec3& b1, float m, int axes) {
  for (int k = 0; k < axes; ++k) {
    const float lo = axis(a0, k), hi = axis(a1, k), p = axis(b0, k), q = axis(b1, k);
    if (lo <= hi) {
      if ((p < lo - m && q < lo - m) || (p > hi + m && q > hi + m)) return true;
    } else {
      if ((p > lo + m && q > lo + m) || (p < hi - m && q < hi - m)) return true;
    }
  }
  return false;
}

enum class Space { space, plane, joint };

struct Nearest {
  Vec3 pa;
  Vec3 pb;
};

// The nearest points of two segments (the shared core of the segment
// tests); the plane form measures in x-y, the joint form sums |d1|² in
// single steps.
Nearest nearest_points(const Vec3& a0, const Vec3& a1, const Vec3& b0, const Vec3& b1, Space space) {
  const bool flat = space == Space::plane;
  auto dotk = [flat](const Vec3& u, const Vec3& v) { return flat ? dot2(u, v) : dot(u, v); };
  auto lenk = [flat](const Vec3& u) { return flat ? len2d(u) : len2(u); };
  const Vec3 d1 = sub(a1, a0);
  const Vec3 d2 = sub(b1, b0);
  const Vec3 r = sub(a0, b0);
  const float e2 = lenk(d2);
  const float b = dotk(d2, d1);
  const float a = space == Space::joint ? plain_len2(d1) : lenk(d1);
  const float f = dotk(r, d2);
  const float c = dotk(r, d1);
  float s;
  float t;
  if (std::fabs(e2) < kEpsilon) {
    t = 0.0f;
    s = std::fabs(a) < kEpsilon ? 0.0f : clamp01(-c / a);
  } else {
    const float den = fms(e2, a, b * b);
    if (std::fabs(den) >= kEpsilon) {
      s = fms(f, b, c * e2) / den;
      t = fms(f, a, c * b) / den;
      if (s < 0.0f || s > 1.0f || t < 0.0f || t > 1.0f) {
        // The end points decide: the nearer of a's end to segment b, or of
        // b's end to segment a (b's on a tie). An s inside [0, 1] picks a1.
        const Vec3& ea = s < 0.0f ? a0 : a1;
        const Vec3& eb = t < 0.0f ? b0 : b1;
        float tb;
        float sa;
        const float da = flat ? lbColl_80005FC0(&b0, &b1, &ea, &tb) : lbColl_80005EBC(&b0, &b1, &ea, &tb);
        const float db = flat ? lbColl_80005FC0(&a0, &a1, &eb, &sa) : lbColl_80005EBC(&a0, &a1, &eb, &sa);
        if (da < db) {
          s = s < 0.0f ? 0.0f : 1.0f;
          t = tb;
        } else {
          s = sa;
          t = t < 0.0f ? 0.0f : 1.0f;
        }
      }
    } else {
      // Parallel (or a almost a point): a's end nearer to b's middle (a1 on
      // a tie), projected onto b in space, also for the plane test.
      const Vec3 mid{fma_(d2.x, 0.5f, b0.x), fma_(d2.y, 0.5f, b0.y), fma_(d2.z, 0.5f, b0.z)};
      const bool first = lenk(sub(a0, mid)) < lenk(sub(a1, mid));
      s = first ? 0.0f : 1.0f;
      const Vec3& q = first ? a0 : a1;
      t = clamp01(-dot(d2, sub(b0, q)) / len2(d2));
    }
  }
  if (flat) {
    return {{fma_(d1.x, s, a0.x), fma_(d1.y, s, a0.y), 0.0f}, {fma_(d2.x, t, b0.x), fma_(d2.y, t, b0.y), 0.0f}};
  }
  return {lerp(a0, d1, s), lerp(b0, d2, t)};
}

// Radius of an attack capsule.
float attack_radius(const HitCapsule* hit, float scale) {
  return (hit->x43 & HITCAPSULE_FIXED_RADIUS) != 0 ? hit->scale : hit->scale * scale;
}

// The body's world end points, when they are not current; z replaces their
// z when mp is given.
void update_body(HurtCapsule* hurt, CMtxPtr mp, float z) {
  if ((hurt->bf_24 & HITCAPSULE_POS_CURRENT) == 0) {
    lbcollision::lb_8000B1CC(hurt->bone, &hurt->a_offset, &hurt->a_pos);
    lbcollision::lb_8000B1CC(hurt->bone, &hurt->b_offset, &hurt->b_pos);
    if (mp != nullptr) {
      hurt->a_pos.z = z;
      hurt->b_pos.z = z;
    }
    hurt->bf_24 |= HITCAPSULE_POS_CURRENT;
  }
}

// The joint's up-to-date world matrix, with mp in front when given. A body
// or sphere must have a joint: stop with a message rather than read through
// null.
CMtxPtr joint_matrix(TKV_JObj* jobj, CMtxPtr mp, Mtx& storage) {
  if (jobj == nullptr) quorl::panic("lbcollision: a body or sphere without a joint");
  if (jobj_dirty_recomputable(jobj->flags)) lbcollision::TKV_JObjSetupMatrixSub(jobj);
  CMtxPtr world = mtx_rows(jobj->mtx);
  if (mp == nullptr) return world;
  lbcollision::PSMTXConcat(mp, world, storage);
  return storage;
}

bool attack_against_body(HitCapsule* hit, HurtCapsule* hurt, CMtxPtr mp, float scale, float body_scale, float z) {
  update_body(hurt, mp, z);
  Mtx storage;
  CMtxPtr m = joint_matrix(hurt->bone, mp, storage);
  Vec3 pa;
  Vec3 pb;
  return lbColl_80006E58(&hit->x58, &hit->x4C, &hurt->a_pos, &hurt->b_pos, &pa, &pb, m, &hit->hurt_coll_pos,
                         &hit->coll_distance, attack_radius(hit, scale), hurt->scale, body_scale * 3.0f);
}

// Kinds whose repeated hits rewrite the slot's value, as bit masks.
constexpr std::uint32_t kRefreshKinds1 = 0x1B4;
constexpr std::uint32_t kRefreshKinds2 = 0x1A4;

bool add_victim(HitCapsule* hit, HitVictim* slots, std::uint8_t* ring, std::uint32_t refresh_kinds, std::uint32_t kind,
                void* victim) {
  const bool refresh = kind <= 8 && ((refresh_kinds >> kind) & 1u) != 0;
  for (std::uint32_t i = 0; i < HITCAPSULE_VICTIMS; ++i) {
    if (slots[i].victim == victim) {
      if (refresh) slots[i].x4 = hitcapsule_x40_b4(hit);
      return false;
    }
  }
  HitVictim* slot = nullptr;
  for (std::uint32_t i = 0; i < HITCAPSULE_VICTIMS && slot == nullptr; ++i) {
    if (slots[i].victim == nullptr) slot = &slots[i];
  }
  if (slot == nullptr) {
    // Every slot taken: overwrite the oldest, in turn.
    if (*ring >= HITCAPSULE_VICTIMS) {
      quorl::panicf("index out of bounds: the len is {} but the index is {}", HITCAPSULE_VICTIMS,
                    static_cast<std::uint32_t>(*ring));
    }
    slot = &slots[*ring];
    *ring = *ring + 1 == HITCAPSULE_VICTIMS ? 0 : *ring + 1;
  }
  slot->victim = victim;
  slot->x4 = refresh ? hitcapsule_x40_b4(hit) : 0;
  return true;
}

// Hit sounds by kind and severity.
constexpr std::int32_t kHitSounds[42] = {
    540000, 540000, 540000, 91,  90,  89,  88,  87, 86,     111,    112,    113,    84,     84,
    84,     90,     89,     223, 225, 225, 225, 98, 99,     100,    101,    102,    103,    280091,
    280091, 280091, 241,    241, 241, 94,  93,  92, 220079, 220082, 220085, 540000, 540000, 525,
};
constexpr std::int32_t kVariantSound = 525;
constexpr std::uint8_t kHitVolume = 127;
constexpr std::uint8_t kHitPan = 64;

}  // namespace

float lbColl_80005EBC(const Vec3* a, const Vec3* b, const Vec3* p, float* t) {
  const Vec3 d = sub(*b, *a);
  const float u = clamp01(nfma(a->z - p->z, d.z, fma_(a->x - p->x, d.x, (a->y - p->y) * d.y)) / len2(d));
  *t = u;
  return len2(sub(lerp(*a, d, u), *p));
}

float lbColl_80005FC0(const Vec3* a, const Vec3* b, const Vec3* p, float* t) {
  const Vec3 d = sub(*b, *a);
  const float u = clamp01(nfma(a->x - p->x, d.x, (a->y - p->y) * d.y) / len2d(d));
  *t = u;
  const Vec3 c{fma_(d.x, u, a->x), fma_(d.y, u, a->y), 0.0f};
  return len2d(sub(c, *p));
}

bool lbColl_80005C44(const Vec3* a, const Vec3* b, const Vec3* p, Vec3* c, float r1, float r2) {
  const float m = r1 + r2;
  for (int k = 0; k < 3; ++k) {
    const float ak = axis(*a, k), bk = axis(*b, k), pk = axis(*p, k);
    if (ak > bk) {
      if (pk > ak + m || pk < bk - m) return false;
    } else {
      if (pk < ak - m || pk > bk + m) return false;
    }
  }
  const Vec3 d = sub(*b, *a);
  const float l = len2(d);
  float t = 0.0f;
  if (!(std::fabs(l) < kEpsilon)) {
    t = clamp01(nfma(a->z - p->z, d.z, fma_(a->x - p->x, d.x, (a->y - p->y) * d.y)) / l);
  }
  *c = lerp(*a, d, t);
  return within(len2(sub(*c, *p)), m * m);
}

bool lbColl_80006094(const Vec3* a0, const Vec3* a1, const Vec3* b0, const Vec3* b1, Vec3* pa, Vec3* pb, float r1,
                     float r2) {
  const float m = r1 + r2;
  if (segments_apart(*a0, *a1, *b0, *b1, m, 3)) return false;
  const Nearest n = nearest_points(*a0, *a1, *b0, *b1, Space::space);
  *pa = n.pa;
  *pb = n.pb;
  return within(len2(sub(n.pa, n.pb)), m * m);
}

bool lbColl_800067F8(const Vec3* a0, const Vec3* a1, const Vec3* b0, const Vec3* b1, Vec3* pa, Vec3* pb, float r1,
                     float r2) {
  const float m = r1 + r2;
  if (segments_apart(*a0, *a1, *b0, *b1, m, 2)) return false;
  const Nearest n = nearest_points(*a0, *a1, *b0, *b1, Space::plane);
  *pa = n.pa;
  *pb = n.pb;
  return within(len2d(sub(n.pa, n.pb)), m * m);
}

bool lbColl_80006E58(const Vec3* a0, const Vec3* a1, const Vec3* b0, const Vec3* b1, Vec3* pa, Vec3* pb, CMtxPtr m,
                     Vec3* contact, float* depth, float r1, float r2, float k) {
  if (segments_apart(*a0, *a1, *b0, *b1, fma_(k, r2, r1), 3)) return false;
  const Nearest n = nearest_points(*a0, *a1, *b0, *b1, Space::joint);
  *pa = n.pa;
  *pb = n.pb;
  const float dist = console_sqrtf(len2(sub(n.pa, n.pb)));
  if (std::fabs(dist) < kEpsilon) {
    *depth = (r1 + r2) - dist;
    *contact = n.pa;
    return true;
  }
  // The body radius in world units along the line between the nearest
  // points. A matrix without an inverse measures as the identity (the
  // radius as given) instead of reading an unset matrix.
  Mtx inverse;
  if (lbcollision::PSMTXInverse(m, inverse) == 0) lbcollision::PSMTXIdentity(inverse);
  Vec3 la;
  Vec3 lb;
  lbcollision::PSMTXMultVec(inverse, &n.pa, &la);
  lbcollision::PSMTXMultVec(inverse, &n.pb, &lb);
  const float distl = console_sqrtf(len2(sub(la, lb)));
  const float r2w = (r2 * dist) / distl;
  const float reach = r1 + r2w;
  const float kc = r2w / dist;
  *depth = reach - dist;
  const Vec3 d = sub(n.pa, n.pb);
  *contact = {fma_(d.x, kc, n.pb.x), fma_(d.y, kc, n.pb.y), fma_(d.z, kc, n.pb.z)};
  return within(dist, reach);
}

void lbColl_800077A0(const Vec3* c, CMtxPtr m, const Vec3* p0, const Vec3* p1, Vec3* point, Vec3* direction,
                     float* angle, float rm, float ra) {
  const Vec3 d = sub(*p1, *p0);
  if (d.x == 0.0f && d.y == 0.0f && d.z == 0.0f) {
    *angle = kPi;
    *direction = Vec3{0.0f, 0.0f, 0.0f};
    return;
  }
  // The world length of the joint's x axis scaled by rm.
  const Vec3 axis_end{rm, 0.0f, 0.0f};
  const Vec3 origin{0.0f, 0.0f, 0.0f};
  Vec3 u;
  Vec3 w;
  lbcollision::PSMTXMultVec(m, &axis_end, &u);
  lbcollision::PSMTXMultVec(m, &origin, &w);
  const float rw = console_sqrtf(len2(sub(u, w)));
  const float a = plain_len2(d);
  float t = 0.0f;
  if (!(std::fabs(a) < kEpsilon)) {
    // The earlier crossing of the sphere of radius ra + rw; a miss gives the
    // closest approach.
    const float reach = ra + rw;
    const Vec3 v = sub(*p0, *c);
    const float b = fma_(d.z + d.z, v.z, fma_(d.x + d.x, v.x, (d.y + d.y) * v.y));
    const float g = fms(reach, reach, len2(v));
    const float q = (-4.0f * a) * g;
    float disc = fms(b, b, q);
    if (disc < 0.0f) disc = 0.0f;
    t = (-b - console_sqrtf(disc)) / (a + a);
  }
  const Vec3 hit = lerp(*p0, d, t);
  const Vec3 towards = sub(hit, *c);
  Vec3 dir;
  lbcollision::PSVECNormalize(&towards, &dir);
  *direction = dir;
  const float n = ppc_frsqrte(d.x * d.x + d.y * d.y) * ppc_frsqrte(dir.x * dir.x + dir.y * dir.y);
  if (n == 0.0f) {
    *angle = 0.0f;
  } else {
    float cosine = fma_(d.x, dir.x, d.y * dir.y) / n;
    if (cosine < -1.0f) cosine = -1.0f;
    if (cosine > 1.0f) cosine = 1.0f;
    *angle = console_acosf(cosine);
  }
  *point = {fma_(dir.x, rw, c->x), fma_(dir.y, rw, c->y), fma_(dir.z, rw, c->z)};
}

void lbColl_800083C4(HurtCapsule* hurt) {
  if ((hurt->bf_24 & HITCAPSULE_POS_CURRENT) == 0) {
    lbcollision::lb_8000B1CC(hurt->bone, &hurt->a_offset, &hurt->a_pos);
    lbcollision::lb_8000B1CC(hurt->bone, &hurt->b_offset, &hurt->b_pos);
    hurt->bf_24 |= HITCAPSULE_POS_CURRENT;
  }
}

bool lbColl_80007AFC(HitCapsule* a, HitCapsule* b, float scale_a, float scale_b) {
  return lbColl_80006094(&b->x58, &b->x4C, &a->x58, &a->x4C, &b->hurt_coll_pos, &a->hurt_coll_pos,
                         attack_radius(b, scale_b), attack_radius(a, scale_a));
}

bool lbColl_80007B78(FlatCapsule* a, FlatCapsule* b, float scale_a, float scale_b) {
  return lbColl_800067F8(&b->b, &b->a, &a->b, &a->a, &b->contact, &a->contact, b->radius * scale_b,
                         a->radius * scale_a);
}

bool lbColl_80007BCC(HitCapsule* hit, HitResult* sphere, CMtxPtr mp, std::int32_t flag, float scale, float sphere_scale,
                     float z) {
  if ((sphere->bf_4 & HITCAPSULE_POS_CURRENT) == 0) {
    lbcollision::lb_8000B1CC(sphere->bone, &sphere->offset, &sphere->pos);
    if (mp != nullptr) sphere->pos.z = z;
    sphere->bf_4 |= HITCAPSULE_POS_CURRENT;
  }
  if (flag != 0) {
    hit->hurt_coll_pos = sphere->pos;
    hit->coll_distance = 0.0f;
    return true;
  }
  Mtx storage;
  CMtxPtr m = joint_matrix(sphere->bone, mp, storage);
  Vec3 pa;
  Vec3 pb;
  return lbColl_80006E58(&hit->x58, &hit->x4C, &sphere->pos, &sphere->pos, &pa, &pb, m, &hit->hurt_coll_pos,
                         &hit->coll_distance, attack_radius(hit, scale), sphere->size, sphere_scale * 20.0f);
}

void lbColl_80007DD8(HitCapsule* hit, HitResult* sphere, CMtxPtr mp, Vec3* direction, float* angle, float scale) {
  Mtx storage;
  CMtxPtr m = joint_matrix(sphere->bone, mp, storage);
  Vec3 point;
  lbColl_800077A0(&sphere->pos, m, &hit->x58, &hit->x4C, &point, direction, angle, sphere->size,
                  attack_radius(hit, scale));
}

bool lbColl_80007ECC(HitCapsule* hit, HurtCapsule* hurt, CMtxPtr mp, float scale, float body_scale, float z) {
  if (hurt->state != 0) return false;
  return attack_against_body(hit, hurt, mp, scale, body_scale, z);
}

bool lbColl_8000805C(HitCapsule* hit, HurtCapsule* hurt, CMtxPtr mp, std::int32_t flag, float scale, float body_scale,
                     float z) {
  if (hurt->state == 2) return false;
  if (flag == 0) return attack_against_body(hit, hurt, mp, scale, body_scale, z);
  update_body(hurt, mp, z);
  const Vec3& a = hurt->a_pos;
  const Vec3& b = hurt->b_pos;
  hit->hurt_coll_pos = Vec3{(a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f, (a.z + b.z) * 0.5f};
  hit->coll_distance = 5.0f;
  return true;
}

bool lbColl_80008248(HitCapsule* hit, HurtCapsule* hurt, CMtxPtr mp, float scale, float body_scale, float z) {
  return attack_against_body(hit, hurt, mp, scale, body_scale, z);
}

std::uint32_t hitcapsule_x40_b4(const HitCapsule* hit) {
  return static_cast<std::uint32_t>(((hit->x40[0] & 0x0Fu) << 4) | (hit->x40[1] >> 4));
}

bool lbColl_80008688(HitCapsule* hit, std::uint32_t kind, void* victim) {
  return add_victim(hit, hit->victims_1, &hit->x44, kRefreshKinds1, kind, victim);
}

bool lbColl_80008820(HitCapsule* hit, std::uint32_t kind, void* victim) {
  return add_victim(hit, hit->victims_2, &hit->x45, kRefreshKinds2, kind, victim);
}

void lbColl_80008440(HitCapsule* hit) {
  for (std::uint32_t i = 0; i < HITCAPSULE_VICTIMS; ++i) {
    hit->victims_1[i].victim = nullptr;
    hit->victims_2[i].victim = nullptr;
  }
}

void lbColl_800089B8(HitCapsule* hit, void* victim) {
  for (HitVictim& slot : hit->victims_1) {
    if (slot.victim == victim) slot.victim = nullptr;
  }
}

bool lbColl_8000ACFC(void* victim, HitCapsule* hit) {
  for (const HitVictim& slot : hit->victims_1) {
    if (slot.victim == victim) return true;
  }
  return false;
}

void lbColl_CopyHitCapsule(const HitCapsule* src, HitCapsule* dst) {
  for (std::uint32_t i = 0; i < HITCAPSULE_VICTIMS; ++i) {
    dst->victims_1[i] = src->victims_1[i];
    dst->victims_2[i] = src->victims_2[i];
  }
}

void lbColl_80005BB0(HitCapsule* hit, std::int32_t extra) {
  if (hit->sfx_kind == 13 && hit->sfx_severity == 2) {
    lbcollision::lbAudioAx_80024184(kVariantSound, kHitVolume, kHitPan, extra);
    return;
  }
  const std::uint32_t index = static_cast<std::uint32_t>(hit->sfx_severity) + 3u * hit->sfx_kind;
  if (index >= std::size(kHitSounds)) {
    quorl::panicf("index out of bounds: the len is {} but the index is {}", std::size(kHitSounds), index);
  }
  lbcollision::lbAudioAx_80024184(kHitSounds[index], kHitVolume, kHitPan, -1);
}
