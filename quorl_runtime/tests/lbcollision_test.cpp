// The capsule tests: point against segment, segment against sphere,
// segment against segment in space and in the plane, against a capsule in a
// joint's scaled frame, and the first contact of a sweep. Expected values
// come from the steps the tests are defined by, written out here with the
// console's roundings; the simple cases also state their points plainly.
#include "quorl_runtime/src/tu/lbcollision.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "quorl_core/src/console_math.hpp"
#include "quorl_core/src/fmath.hpp"

namespace {

using quorl::fmath::console_acosf;
using quorl::fmath::console_sqrtf;
using ppc_frsqrte_t = float(float);
constexpr ppc_frsqrte_t* ppc_frsqrte = &quorl::fmath::console_sqrtf4;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kEps = 1e-5f;
const Vec3 kUnset{-777.0f, -777.0f, -777.0f};

std::uint32_t bits(float f) { return std::bit_cast<std::uint32_t>(f); }

// The console's rounding steps.
float F(float a, float b, float c) { return quorl::fmath::fused(a, b, c); }
float FS(float a, float b, float c) { return quorl::fmath::fused_sub(a, b, c); }
float NF(float a, float b, float c) { return quorl::fmath::fused_neg(a, b, c); }

Vec3 sub(const Vec3& a, const Vec3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
float dot(const Vec3& u, const Vec3& v) { return F(u.z, v.z, F(u.x, v.x, u.y * v.y)); }
float dot2(const Vec3& u, const Vec3& v) { return F(u.x, v.x, u.y * v.y); }
Vec3 lerp(const Vec3& a, const Vec3& d, float t) { return {F(d.x, t, a.x), F(d.y, t, a.y), F(d.z, t, a.z)}; }
float clamp01(float t) { return t > 1.0f ? 1.0f : t < 0.0f ? 0.0f : t; }

// Point against segment, in space or in the plane.
float ref_point_segment(const Vec3& a, const Vec3& b, const Vec3& p, float* t, bool flat) {
  const Vec3 d = sub(b, a);
  if (flat) {
    *t = clamp01(NF(a.x - p.x, d.x, (a.y - p.y) * d.y) / dot2(d, d));
    const Vec3 c{F(d.x, *t, a.x), F(d.y, *t, a.y), 0.0f};
    return dot2(sub(c, p), sub(c, p));
  }
  *t = clamp01(NF(a.z - p.z, d.z, F(a.x - p.x, d.x, (a.y - p.y) * d.y)) / dot(d, d));
  const Vec3 c = lerp(a, d, *t);
  return dot(sub(c, p), sub(c, p));
}

enum class Form { space, plane, joint };

// The nearest points of two segments, step by step.
void ref_nearest(const Vec3& a0, const Vec3& a1, const Vec3& b0, const Vec3& b1, Form form, Vec3* pa, Vec3* pb) {
  const bool flat = form == Form::plane;
  auto dk = [&](const Vec3& u, const Vec3& v) { return flat ? dot2(u, v) : dot(u, v); };
  const Vec3 d1 = sub(a1, a0), d2 = sub(b1, b0), r = sub(a0, b0);
  const float e2 = dk(d2, d2), b = dk(d2, d1), f = dk(r, d2), c = dk(r, d1);
  const float a = form == Form::joint ? (d1.x * d1.x + d1.y * d1.y) + d1.z * d1.z : dk(d1, d1);
  float s, t;
  if (std::fabs(e2) < kEps) {
    t = 0.0f;
    s = std::fabs(a) < kEps ? 0.0f : clamp01(-c / a);
  } else if (const float den = FS(e2, a, b * b); std::fabs(den) >= kEps) {
    s = FS(f, b, c * e2) / den;
    t = FS(f, a, c * b) / den;
    if (s < 0 || s > 1 || t < 0 || t > 1) {
      float tb, sa;
      const float da = ref_point_segment(b0, b1, s < 0 ? a0 : a1, &tb, flat);
      const float db = ref_point_segment(a0, a1, t < 0 ? b0 : b1, &sa, flat);
      if (da < db) {
        s = s < 0 ? 0.0f : 1.0f;
        t = tb;
      } else {
        s = sa;
        t = t < 0 ? 0.0f : 1.0f;
      }
    }
  } else {
    const Vec3 mid{F(d2.x, 0.5f, b0.x), F(d2.y, 0.5f, b0.y), F(d2.z, 0.5f, b0.z)};
    const bool first = dk(sub(a0, mid), sub(a0, mid)) < dk(sub(a1, mid), sub(a1, mid));
    s = first ? 0.0f : 1.0f;
    const Vec3 q = first ? a0 : a1;
    t = clamp01(-F(b0.z - q.z, d2.z, F(b0.x - q.x, d2.x, (b0.y - q.y) * d2.y)) / F(d2.z, d2.z, dot2(d2, d2)));
  }
  if (flat) {
    *pa = {F(d1.x, s, a0.x), F(d1.y, s, a0.y), 0.0f};
    *pb = {F(d2.x, t, b0.x), F(d2.y, t, b0.y), 0.0f};
  } else {
    *pa = lerp(a0, d1, s);
    *pb = lerp(b0, d2, t);
  }
}

void expect_vec(const Vec3& got, const Vec3& want, const std::string& what) {
  EXPECT_EQ(bits(got.x), bits(want.x)) << what << " x " << got.x << " want " << want.x;
  EXPECT_EQ(bits(got.y), bits(want.y)) << what << " y " << got.y << " want " << want.y;
  EXPECT_EQ(bits(got.z), bits(want.z)) << what << " z " << got.z << " want " << want.z;
}

// --- Point against segment ---

TEST(CapsulePointSegment, ParametersAndDistancesInSpaceAndPlane) {
  struct Case {
    const char* name;
    Vec3 a, b, p;
    float t;  // the parameter, stated
  };
  const Case cases[] = {
      {"middle", {0, 0, 0}, {4, 0, 0}, {2, 3, 0}, 0.5f},
      {"before the start clamps to 0", {0, 0, 0}, {4, 0, 0}, {-2, 1, 1}, 0.0f},
      {"past the end clamps to 1", {0, 0, 0}, {4, 0, 0}, {9, 1, 0}, 1.0f},
      {"z counts in space only", {0, 0, 0}, {0, 0, 4}, {0, 1, 1}, 0.25f},
  };
  for (const Case& c : cases) {
    float t = -1.0f;
    float want_t;
    const float want = ref_point_segment(c.a, c.b, c.p, &want_t, false);
    EXPECT_EQ(bits(lbColl_80005EBC(&c.a, &c.b, &c.p, &t)), bits(want)) << c.name;
    EXPECT_EQ(t, c.t) << c.name;
    EXPECT_EQ(bits(t), bits(want_t)) << c.name;
  }
  // Awkward values pin the rounding of every step.
  const Vec3 a{0.1f, -0.7f, 0.3f}, b{1.3f, 0.9f, -2.2f}, p{0.45f, 0.35f, -0.15f};
  for (bool flat : {false, true}) {
    float t = -1.0f, want_t;
    const float want = ref_point_segment(a, b, p, &want_t, flat);
    const float got = flat ? lbColl_80005FC0(&a, &b, &p, &t) : lbColl_80005EBC(&a, &b, &p, &t);
    EXPECT_EQ(bits(got), bits(want)) << flat;
    EXPECT_EQ(bits(t), bits(want_t)) << flat;
  }
  // The plane form ignores z: the segment along z has no length there.
  const Vec3 za{1, 1, 0}, zb{1, 1, 9}, zp{4, 5, 3};
  float t = -1.0f;
  EXPECT_TRUE(std::isnan(lbColl_80005FC0(&za, &zb, &zp, &t)));
  EXPECT_TRUE(std::isnan(t));
}

TEST(CapsulePointSegment, ZeroLengthSegmentGivesNaN) {
  const Vec3 a{1, 2, 3}, p{0, 0, 0};
  float t = 0.0f;
  EXPECT_TRUE(std::isnan(lbColl_80005EBC(&a, &a, &p, &t)));
  EXPECT_TRUE(std::isnan(t));
}

// --- Segment against sphere ---

TEST(CapsuleSegmentSphere, Cases) {
  struct Case {
    const char* name;
    Vec3 a, b, p;
    float r1, r2;
    bool touches;
    bool written;
    Vec3 c;  // the nearest point, stated
  };
  const Case cases[] = {
      {"touching at exactly r1 + r2", {0, 0, 0}, {10, 0, 0}, {5, 3, 0}, 1.0f, 2.0f, true, true, {5, 0, 0}},
      {"a miss the axes let through", {0, 0, 0}, {10, 10, 0}, {0, 10, 0}, 3.5f, 3.5f, false, true, {5, 5, 0}},
      {"a point segment is a sphere", {1, 2, 3}, {1, 2, 3}, {1, 2, 4.5f}, 0.75f, 0.75f, true, true, {1, 2, 3}},
      {"past the end clamps", {0, 0, 0}, {2, 0, 0}, {3, 0.5f, 0}, 1.0f, 0.5f, true, true, {2, 0, 0}},
      {"rejected on y, nothing written", {0, 0, 0}, {10, 0, 0}, {5, 3.5f, 0}, 1.0f, 2.0f, false, false, kUnset},
      {"reversed segment rejected on x", {10, 0, 0}, {0, 0, 0}, {13.5f, 0, 0}, 1.0f, 2.0f, false, false, kUnset},
      {"reversed segment inside the pad", {10, 0, 0}, {0, 0, 0}, {12.5f, 0, 0}, 1.0f, 2.0f, true, true, {10, 0, 0}},
  };
  for (const Case& k : cases) {
    Vec3 c = kUnset;
    EXPECT_EQ(lbColl_80005C44(&k.a, &k.b, &k.p, &c, k.r1, k.r2), k.touches) << k.name;
    expect_vec(c, k.c, k.name);
    if (!k.written) continue;
    // The same point from the steps.
    const Vec3 d = sub(k.b, k.a);
    const float l = dot(d, d);
    const float t =
        std::fabs(l) < kEps ? 0.0f : clamp01(NF(k.a.z - k.p.z, d.z, F(k.a.x - k.p.x, d.x, (k.a.y - k.p.y) * d.y)) / l);
    expect_vec(c, lerp(k.a, d, t), k.name);
  }
}

TEST(CapsuleSegmentSphere, AwkwardValuesAndNaN) {
  const Vec3 a{0.1f, 0.2f, 0.3f}, b{1.7f, -0.4f, 0.9f}, p{0.8f, 0.6f, 0.35f};
  Vec3 c = kUnset;
  const Vec3 d = sub(b, a);
  const float t = clamp01(NF(a.z - p.z, d.z, F(a.x - p.x, d.x, (a.y - p.y) * d.y)) / dot(d, d));
  const Vec3 want = lerp(a, d, t);
  const float dist = dot(sub(want, p), sub(want, p));
  const float m = 0.3f + 0.27f;
  EXPECT_EQ(lbColl_80005C44(&a, &b, &p, &c, 0.3f, 0.27f), !(dist > m * m));
  expect_vec(c, want, "awkward");
  // A NaN never rejects, and a NaN distance touches.
  const Vec3 q{kNaN, 0, 0.5f};
  EXPECT_TRUE(lbColl_80005C44(&a, &b, &q, &c, 0.1f, 0.1f));
  EXPECT_TRUE(std::isnan(c.x));
}

// --- Segment against segment ---

struct SegCase {
  const char* name;
  Vec3 a0, a1, b0, b1;
  float r1, r2;
  bool touches;
  bool written;
  Vec3 pa, pb;  // stated
};

TEST(CapsuleSegments, InSpace) {
  const SegCase cases[] = {
      {"two spheres: s = t = 0",
       {1, 2, 3},
       {1, 2, 3},
       {2, 2, 3},
       {2, 2, 3},
       0.5f,
       0.5f,
       true,
       true,
       {1, 2, 3},
       {2, 2, 3}},
      {"parallel, a1 on a tie",
       {0, 0, 0},
       {4, 0, 0},
       {1, 1, 0},
       {3, 1, 0},
       1.0f,
       0.5f,
       true,
       true,
       {4, 0, 0},
       {3, 1, 0}},
      {"parallel, a0 nearer the middle",
       {0, 0, 0},
       {4, 0, 0},
       {0.5f, 1, 0},
       {2.5f, 1, 0},
       1.0f,
       0.5f,
       true,
       true,
       {0, 0, 0},
       {0.5f, 1, 0}},
      {"crossing, touching exactly",
       {-1, 0, 0},
       {1, 0, 0},
       {0, -1, 1},
       {0, 1, 1},
       0.5f,
       0.5f,
       true,
       true,
       {0, 0, 0},
       {0, 0, 1}},
      {"end points: a's end nearer",
       {0, 0, 0},
       {1, 0, 0},
       {2, -1, 1},
       {2, 1, 1},
       1.0f,
       1.0f,
       true,
       true,
       {1, 0, 0},
       {2, 0, 1}},
      {"end points: b's end nearer",
       {0, 0, 0},
       {2, 0, 0},
       {1, 1, 1},
       {1, 3, 1},
       0.5f,
       0.5f,
       false,
       true,
       {1, 0, 0},
       {1, 1, 1}},
      {"end points: a tie goes to b's end",
       {0, 0, 0},
       {1, 0, 0},
       {1.5f, -1, 1},
       {1.5f, 0, 1},
       1.0f,
       1.0f,
       true,
       true,
       {1, 0, 0},
       {1.5f, 0, 1}},
      {"b a point, a a segment",
       {0, 0, 0},
       {4, 0, 0},
       {1, 1, 0},
       {1, 1, 0},
       0.5f,
       0.5f,
       true,
       true,
       {1, 0, 0},
       {1, 1, 0}},
      {"b straddles the padded interval",
       {0, 0, 0},
       {1, 0, 0},
       {0.5f, -10, 0.5f},
       {0.5f, 10, 0.5f},
       0.25f,
       0.25f,
       true,
       true,
       {0.5f, 0, 0},
       {0.5f, 0, 0.5f}},
      {"b wholly beyond a1 on x", {0, 0, 0}, {1, 0, 0}, {3, 0, 0}, {4, 0, 0}, 1.0f, 0.5f, false, false, kUnset, kUnset},
      {"b wholly below a reversed a on x",
       {1, 0, 0},
       {0, 0, 0},
       {-3, 0, 0},
       {-2, 0, 0},
       1.0f,
       0.5f,
       false,
       false,
       kUnset,
       kUnset},
      {"b wholly beyond on z", {0, 0, 0}, {1, 0, 0}, {0, 0, 2}, {1, 0, 3}, 1.0f, 0.5f, false, false, kUnset, kUnset},
  };
  for (const SegCase& k : cases) {
    Vec3 pa = kUnset, pb = kUnset;
    EXPECT_EQ(lbColl_80006094(&k.a0, &k.a1, &k.b0, &k.b1, &pa, &pb, k.r1, k.r2), k.touches) << k.name;
    expect_vec(pa, k.pa, k.name);
    expect_vec(pb, k.pb, k.name);
    if (!k.written) continue;
    Vec3 wa, wb;
    ref_nearest(k.a0, k.a1, k.b0, k.b1, Form::space, &wa, &wb);
    expect_vec(pa, wa, k.name);
    expect_vec(pb, wb, k.name);
  }
}

TEST(CapsuleSegments, InSpaceAwkwardValuesFollowEveryStep) {
  struct Case {
    Vec3 a0, a1, b0, b1;
  };
  const Case cases[] = {
      {{0.1f, 0.2f, 0.3f}, {1.7f, -0.4f, 0.9f}, {0.3f, 1.1f, -0.6f}, {0.9f, -0.8f, 1.3f}},   // inside
      {{0.1f, 0.2f, 0.3f}, {1.7f, -0.4f, 0.9f}, {2.3f, 1.1f, -0.6f}, {2.9f, -0.8f, 1.3f}},   // end points
      {{0.1f, 0.2f, 0.3f}, {1.7f, -0.4f, 0.9f}, {0.3f, 1.1f, -0.6f}, {1.9f, 0.5f, 0.0f}},    // parallel
      {{0.1f, 0.2f, 0.3f}, {0.1f, 0.2f, 0.3f}, {0.35f, -1.1f, 0.6f}, {-0.9f, 0.8f, -1.3f}},  // a a point
  };
  for (const Case& k : cases) {
    Vec3 wa, wb;
    ref_nearest(k.a0, k.a1, k.b0, k.b1, Form::space, &wa, &wb);
    const float d2 = dot(sub(wa, wb), sub(wa, wb));
    for (float r : {0.05f, 0.2f, 5.0f}) {
      Vec3 pa = kUnset, pb = kUnset;
      const bool got = lbColl_80006094(&k.a0, &k.a1, &k.b0, &k.b1, &pa, &pb, r, r);
      if (!got && pa.x == kUnset.x) continue;  // rejected on an axis
      EXPECT_EQ(got, !(d2 > (r + r) * (r + r))) << r;
      expect_vec(pa, wa, "pa");
      expect_vec(pb, wb, "pb");
    }
    Vec3 pa = kUnset, pb = kUnset;
    EXPECT_TRUE(lbColl_80006094(&k.a0, &k.a1, &k.b0, &k.b1, &pa, &pb, 5.0f, 5.0f));
    expect_vec(pa, wa, "pa");
  }
}

TEST(CapsuleSegments, InThePlane) {
  const SegCase cases[] = {
      {"two spheres at different z",
       {0, 0, 5},
       {0, 0, 5},
       {1, 0, -5},
       {1, 0, -5},
       0.5f,
       0.5f,
       true,
       true,
       {0, 0, 0},
       {1, 0, 0}},
      {"crossing in x-y, far apart in z",
       {0, 0, 0},
       {1, 0, 0},
       {0.5f, 0.5f, 100},
       {0.5f, -0.5f, 100},
       0.1f,
       0.1f,
       true,
       true,
       {0.5f, 0, 0},
       {0.5f, 0, 0}},
      {"b wholly beyond on y", {0, 0, 0}, {1, 0, 0}, {0, 2, 0}, {1, 3, 0}, 1.0f, 0.5f, false, false, kUnset, kUnset},
      {"end points in the plane",
       {0, 0, 0},
       {1, 0, 0},
       {2, -1, 7},
       {2, 1, -7},
       1.0f,
       0.0f,
       true,
       true,
       {1, 0, 0},
       {2, 0, 0}},
  };
  for (const SegCase& k : cases) {
    Vec3 pa = kUnset, pb = kUnset;
    EXPECT_EQ(lbColl_800067F8(&k.a0, &k.a1, &k.b0, &k.b1, &pa, &pb, k.r1, k.r2), k.touches) << k.name;
    expect_vec(pa, k.pa, k.name);
    expect_vec(pb, k.pb, k.name);
    if (!k.written) continue;
    Vec3 wa, wb;
    ref_nearest(k.a0, k.a1, k.b0, k.b1, Form::plane, &wa, &wb);
    expect_vec(pa, wa, k.name);
    expect_vec(pb, wb, k.name);
  }
}

TEST(CapsuleSegments, ThePlaneTestsParallelCaseProjectsInSpace) {
  // Parallel in x-y; segment b climbs in z. In space t = 6 / 20; with z
  // left out it would be 6 / 4, clamped to 1.
  const Vec3 a0{0, 0, 0}, a1{4, 0, 0}, b0{1, 1, 0}, b1{3, 1, 4};
  Vec3 pa = kUnset, pb = kUnset;
  EXPECT_TRUE(lbColl_800067F8(&a0, &a1, &b0, &b1, &pa, &pb, 1.5f, 1.5f));
  const float t = -F(b0.z - a1.z, 4.0f, F(b0.x - a1.x, 2.0f, (b0.y - a1.y) * 0.0f)) / F(4.0f, 4.0f, 4.0f);
  EXPECT_EQ(t, 0.3f);
  expect_vec(pa, {4, 0, 0}, "pa (a1 on the tie)");
  expect_vec(pb, {F(2.0f, t, 1.0f), 1.0f, 0.0f}, "pb");
  EXPECT_NE(pb.x, 3.0f);
  // Segment a raised to z = 9: the same segments in x-y, but the projection
  // sees the height, t = 42 / 20, clamped to 1.
  const Vec3 c0{0, 0, 9}, c1{4, 0, 9};
  Vec3 qa, qb;
  EXPECT_TRUE(lbColl_800067F8(&c0, &c1, &b0, &b1, &qa, &qb, 1.5f, 1.5f));
  expect_vec(qa, {4, 0, 0}, "raised a");
  expect_vec(qb, {3, 1, 0}, "raised a");
  // The general plane case, with awkward values.
  const Vec3 d0{0.1f, 0.2f, 0.3f}, d1{1.7f, -0.4f, 0.9f}, e0{0.3f, 1.1f, -0.6f}, e1{0.9f, -0.8f, 1.3f};
  Vec3 wa, wb;
  ref_nearest(d0, d1, e0, e1, Form::plane, &wa, &wb);
  EXPECT_TRUE(lbColl_800067F8(&d0, &d1, &e0, &e1, &pa, &pb, 0.1f, 0.1f));
  expect_vec(pa, wa, "awkward pa");
  expect_vec(pb, wb, "awkward pb");
}

// --- Capsule in a joint's frame ---

struct InverseCount {
  static int& calls() {
    static int n = 0;
    return n;
  }
  InverseCount() {
    calls() = 0;
    lbcollision::PSMTXInverse.fn = [](CMtxPtr m, MtxPtr out) {
      ++calls();
      return PSMTXInverse(m, out);
    };
  }
  ~InverseCount() { lbcollision::PSMTXInverse.fn = nullptr; }
};

// Depth and contact from the steps, for a matrix with an inverse.
void ref_joint(const Vec3& pa, const Vec3& pb, CMtxPtr m, float r1, float r2, Vec3* contact, float* depth,
               bool* touches) {
  const float dist = console_sqrtf(dot(sub(pa, pb), sub(pa, pb)));
  if (std::fabs(dist) < kEps) {
    *depth = (r1 + r2) - dist;
    *contact = pa;
    *touches = true;
    return;
  }
  Mtx inv;
  ASSERT_EQ(PSMTXInverse(m, inv), 1);
  Vec3 la, lb;
  PSMTXMultVec(inv, &pa, &la);
  PSMTXMultVec(inv, &pb, &lb);
  const float distl = console_sqrtf(dot(sub(la, lb), sub(la, lb)));
  const float r2w = (r2 * dist) / distl;
  const float reach = r1 + r2w;
  const float kc = r2w / dist;
  *depth = reach - dist;
  *contact = {F(pa.x - pb.x, kc, pb.x), F(pa.y - pb.y, kc, pb.y), F(pa.z - pb.z, kc, pb.z)};
  *touches = !(dist > reach);
}

TEST(CapsuleInJointFrame, CoincidentNearestPointsNeverTouchTheMatrix) {
  InverseCount count;
  const Mtx m = {{2, 0, 0, 5}, {0, 1, 0, 6}, {0, 0, 1, 7}};
  const Vec3 a0{0, 0, 0}, a1{2, 0, 0}, b0{1, -1, 0}, b1{1, 1, 0};
  Vec3 pa = kUnset, pb = kUnset, contact = kUnset;
  float depth = -1.0f;
  EXPECT_TRUE(lbColl_80006E58(&a0, &a1, &b0, &b1, &pa, &pb, m, &contact, &depth, 0.75f, 1.5f, 3.0f));
  EXPECT_EQ(depth, 2.25f);
  expect_vec(pa, {1, 0, 0}, "pa");
  expect_vec(pb, {1, 0, 0}, "pb");
  expect_vec(contact, pa, "contact");
  EXPECT_EQ(InverseCount::calls(), 0);
}

TEST(CapsuleInJointFrame, ScaledMatrixMeasuresTheRadiusInWorldUnits) {
  InverseCount count;
  struct Case {
    const char* name;
    Mtx m;
    Vec3 a0, a1, b0, b1;
    float r1, r2, k;
  };
  const Case cases[] = {
      // x scaled by 2: the body radius 1 reaches 2 along x, touching exactly.
      {"x scaled by 2",
       {{2, 0, 0, 5}, {0, 1, 0, 6}, {0, 0, 1, 7}},
       {3, 0, -1},
       {3, 0, 1},
       {0, -1, 0},
       {0, 1, 0},
       1,
       1,
       3},
      {"y scaled by 2, across x",
       {{1, 0, 0, 0}, {0, 2, 0, 0}, {0, 0, 1, 0}},
       {3, 0, -1},
       {3, 0, 1},
       {0, -1, 0},
       {0, 1, 0},
       1,
       1,
       3},
      {"rotated and scaled, awkward",
       {{0.0f, -1.3f, 0.2f, 0.4f}, {0.9f, 0.1f, 0.0f, -1.2f}, {0.1f, 0.0f, 1.7f, 2.5f}},
       {0.1f, 0.2f, 0.3f},
       {1.7f, -0.4f, 0.9f},
       {1.3f, 1.1f, -0.6f},
       {1.9f, -0.8f, 1.3f},
       0.3f,
       0.45f,
       3},
      {"a sphere in the joint",
       {{1.5f, 0, 0, 0}, {0, 1.5f, 0, 0}, {0, 0, 1.5f, 0}},
       {-2, 0.5f, 0},
       {2, 0.5f, 0},
       {0.2f, 0, 0},
       {0.2f, 0, 0},
       0.25f,
       0.5f,
       20},
  };
  for (const Case& k : cases) {
    Vec3 pa = kUnset, pb = kUnset, contact = kUnset;
    float depth = -1.0f;
    const bool got = lbColl_80006E58(&k.a0, &k.a1, &k.b0, &k.b1, &pa, &pb, k.m, &contact, &depth, k.r1, k.r2, k.k);
    Vec3 wa, wb, wc;
    ref_nearest(k.a0, k.a1, k.b0, k.b1, Form::joint, &wa, &wb);
    expect_vec(pa, wa, k.name);
    expect_vec(pb, wb, k.name);
    float wd;
    bool touches;
    ref_joint(wa, wb, k.m, k.r1, k.r2, &wc, &wd, &touches);
    EXPECT_EQ(got, touches) << k.name;
    EXPECT_EQ(bits(depth), bits(wd)) << k.name;
    expect_vec(contact, wc, k.name);
  }
  // The first case by its plain numbers: depth 0, contact 2 from pb.
  Vec3 pa, pb, contact;
  float depth;
  EXPECT_TRUE(lbColl_80006E58(&cases[0].a0, &cases[0].a1, &cases[0].b0, &cases[0].b1, &pa, &pb, cases[0].m, &contact,
                              &depth, 1, 1, 3));
  EXPECT_NEAR(depth, 0.0f, 1e-6f);
  EXPECT_NEAR(contact.x, 2.0f, 1e-6f);
  EXPECT_EQ(InverseCount::calls(), 5);
}

TEST(CapsuleInJointFrame, BoundFactorPadsTheAxisRejection) {
  // b lies 4 beyond a on x: r1 + k r2 = 1 + k decides.
  const Mtx m = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
  const Vec3 a0{0, 0, 0}, a1{1, 0, 0}, b0{5, 0, 0}, b1{6, 0, 0};
  Vec3 pa = kUnset, pb = kUnset, contact = kUnset;
  float depth = -1.0f;
  EXPECT_FALSE(lbColl_80006E58(&a0, &a1, &b0, &b1, &pa, &pb, m, &contact, &depth, 1.0f, 1.0f, 2.9f));
  expect_vec(pa, kUnset, "rejected");
  EXPECT_EQ(depth, -1.0f);
  // Let through by the bound, then too far for the real radii.
  EXPECT_FALSE(lbColl_80006E58(&a0, &a1, &b0, &b1, &pa, &pb, m, &contact, &depth, 1.0f, 1.0f, 3.0f));
  expect_vec(pa, {1, 0, 0}, "pa");
  expect_vec(pb, {5, 0, 0}, "pb");
  EXPECT_EQ(depth, -2.0f);
}

TEST(CapsuleInJointFrame, SingularMatrixMeasuresAsTheIdentity) {
  const Mtx zero{};
  const Vec3 a0{0, 0, 0}, a1{1, 0, 0}, b0{3, 0, 0}, b1{3, 0, 0};
  Vec3 pa, pb, contact = kUnset;
  float depth = -1.0f;
  EXPECT_FALSE(lbColl_80006E58(&a0, &a1, &b0, &b1, &pa, &pb, zero, &contact, &depth, 0.5f, 1.0f, 3.0f));
  EXPECT_EQ(depth, (0.5f + (1.0f * 2.0f) / 2.0f) - 2.0f);
  expect_vec(contact, {2, 0, 0}, "contact");
}

// --- The sweep ---

TEST(CapsuleSweep, NoMovementGivesPiAndLeavesThePoint) {
  const Mtx m = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
  const Vec3 c{0, 0, 0}, p{1, 2, 3};
  Vec3 point = kUnset, dir = kUnset;
  float angle = 0.0f;
  lbColl_800077A0(&c, m, &p, &p, &point, &dir, &angle, 1.0f, 1.0f);
  EXPECT_EQ(bits(angle), 0x40490FDBu);
  expect_vec(dir, {0, 0, 0}, "direction");
  expect_vec(point, kUnset, "point");
}

// The sweep's steps.
void ref_sweep(const Vec3& c, CMtxPtr m, const Vec3& p0, const Vec3& p1, float rm, float ra, Vec3* point, Vec3* dir,
               float* angle) {
  const Vec3 d = sub(p1, p0);
  Vec3 u, w;
  const Vec3 x{rm, 0, 0}, o{0, 0, 0};
  PSMTXMultVec(m, &x, &u);
  PSMTXMultVec(m, &o, &w);
  const float rw = console_sqrtf(dot(sub(u, w), sub(u, w)));
  const float a = (d.x * d.x + d.y * d.y) + d.z * d.z;
  float t = 0.0f;
  if (!(std::fabs(a) < kEps)) {
    const float reach = ra + rw;
    const Vec3 v = sub(p0, c);
    const float b = F(d.z + d.z, v.z, F(d.x + d.x, v.x, (d.y + d.y) * v.y));
    const float g = FS(reach, reach, dot(v, v));
    const float disc = FS(b, b, (-4.0f * a) * g);
    t = (-b - console_sqrtf(disc < 0 ? 0.0f : disc)) / (a + a);
  }
  const Vec3 hit = sub(lerp(p0, d, t), c);
  PSVECNormalize(&hit, dir);
  const float n = ppc_frsqrte(d.x * d.x + d.y * d.y) * ppc_frsqrte(dir->x * dir->x + dir->y * dir->y);
  float cosine = F(d.x, dir->x, d.y * dir->y) / n;
  cosine = cosine > 1.0f ? 1.0f : cosine < -1.0f ? -1.0f : cosine;
  *angle = n == 0.0f ? 0.0f : console_acosf(cosine);
  *point = {F(dir->x, rw, c.x), F(dir->y, rw, c.y), F(dir->z, rw, c.z)};
}

TEST(CapsuleSweep, FirstContactDirectionAngleAndPoint) {
  struct Case {
    const char* name;
    Mtx m;
    Vec3 c, p0, p1;
    float rm, ra;
    Vec3 point, dir;  // stated (NaN: only from the steps)
  };
  const Case cases[] = {
      {"straight through, x scaled by 2",
       {{2, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}},
       {0, 0, 0},
       {-5, 0, 0},
       {5, 0, 0},
       1.0f,
       1.0f,
       {-2, 0, 0},
       {-1, 0, 0}},
      {"a miss: the closest approach",
       {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}},
       {0, 0, 0},
       {-5, 3, 0},
       {5, 3, 0},
       1.0f,
       0.0f,
       {0, 1, 0},
       {0, 1, 0}},
      {"vertical sweep: no x-y length, angle 0",
       {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}},
       {0, 0, 0},
       {0, 0, 5},
       {0, 0, -5},
       1.0f,
       0.0f,
       {0, 0, 1},
       {0, 0, 1}},
      {"rotated and scaled, awkward",
       {{0.0f, -1.3f, 0.2f, 0.4f}, {0.9f, 0.1f, 0.0f, -1.2f}, {0.1f, 0.0f, 1.7f, 2.5f}},
       {0.3f, -0.2f, 0.1f},
       {-2.1f, 1.3f, 0.4f},
       {1.9f, -0.7f, -0.2f},
       0.35f,
       0.4f,
       {kNaN, 0, 0},
       {kNaN, 0, 0}},
  };
  for (const Case& k : cases) {
    Vec3 point = kUnset, dir = kUnset, wp, wd;
    float angle = -1.0f, wa;
    lbColl_800077A0(&k.c, k.m, &k.p0, &k.p1, &point, &dir, &angle, k.rm, k.ra);
    ref_sweep(k.c, k.m, k.p0, k.p1, k.rm, k.ra, &wp, &wd, &wa);
    expect_vec(point, wp, k.name);
    expect_vec(dir, wd, k.name);
    EXPECT_EQ(bits(angle), bits(wa)) << k.name;
    if (std::isnan(k.point.x)) continue;
    EXPECT_NEAR(point.x, k.point.x, 1e-6f) << k.name;
    EXPECT_NEAR(point.y, k.point.y, 1e-6f) << k.name;
    EXPECT_NEAR(point.z, k.point.z, 1e-6f) << k.name;
    EXPECT_NEAR(dir.x, k.dir.x, 1e-6f) << k.name;
    EXPECT_NEAR(dir.y, k.dir.y, 1e-6f) << k.name;
    EXPECT_NEAR(dir.z, k.dir.z, 1e-6f) << k.name;
  }
  Vec3 point, dir;
  float angle;
  lbColl_800077A0(&cases[0].c, cases[0].m, &cases[0].p0, &cases[0].p1, &point, &dir, &angle, 1.0f, 1.0f);
  EXPECT_EQ(bits(angle), bits(console_acosf(-1.0f)));
  lbColl_800077A0(&cases[1].c, cases[1].m, &cases[1].p0, &cases[1].p1, &point, &dir, &angle, 1.0f, 0.0f);
  EXPECT_EQ(bits(angle), bits(console_acosf(0.0f)));
  lbColl_800077A0(&cases[2].c, cases[2].m, &cases[2].p0, &cases[2].p1, &point, &dir, &angle, 1.0f, 0.0f);
  EXPECT_EQ(angle, 0.0f);
}

}  // namespace
