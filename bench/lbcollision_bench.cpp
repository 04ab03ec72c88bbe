// Hit capsules: the segment-against-segment test with the console's
// roundings, and the attack-against-body test through a joint's scaled
// frame, each beside a plain single-precision reference doing the same
// geometry. One iteration is one test; 1,024 different pairs are cycled
// through so branches are not all predicted.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "quorl_runtime/src/tu/lbcollision.hpp"

namespace {

constexpr std::size_t kPairs = 1024;

struct Pair {
  Vec3 a0, a1, b0, b1;
};

// A small fixed generator: the same pairs every run.
struct Lcg {
  std::uint32_t s = 12345;
  float next() {
    s = s * 1664525u + 1013904223u;
    return static_cast<float>(s >> 8) * (1.0f / 16777216.0f) * 8.0f - 4.0f;
  }
  Vec3 vec() { return {next(), next(), next()}; }
};

std::vector<Pair> pairs() {
  Lcg g;
  std::vector<Pair> out(kPairs);
  for (Pair& p : out) p = {g.vec(), g.vec(), g.vec(), g.vec()};
  return out;
}

// The textbook closest points of two segments in plain floats.
float plain_segment_dist2(const Vec3& p1, const Vec3& q1, const Vec3& p2, const Vec3& q2) {
  auto sub = [](const Vec3& a, const Vec3& b) { return Vec3{a.x - b.x, a.y - b.y, a.z - b.z}; };
  auto dot = [](const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; };
  auto clamp = [](float v) { return v < 0.0f ? 0.0f : v > 1.0f ? 1.0f : v; };
  const Vec3 d1 = sub(q1, p1), d2 = sub(q2, p2), r = sub(p1, p2);
  const float a = dot(d1, d1), e = dot(d2, d2), f = dot(d2, r);
  float s = 0.0f, t = 0.0f;
  if (a > 1e-5f || e > 1e-5f) {
    if (a <= 1e-5f) {
      t = clamp(f / e);
    } else {
      const float c = dot(d1, r);
      if (e <= 1e-5f) {
        s = clamp(-c / a);
      } else {
        const float b = dot(d1, d2), den = a * e - b * b;
        s = den != 0.0f ? clamp((b * f - c * e) / den) : 0.0f;
        t = (b * s + f) / e;
        if (t < 0.0f) {
          t = 0.0f;
          s = clamp(-c / a);
        } else if (t > 1.0f) {
          t = 1.0f;
          s = clamp((b - c) / a);
        }
      }
    }
  }
  const Vec3 c1{p1.x + d1.x * s, p1.y + d1.y * s, p1.z + d1.z * s};
  const Vec3 c2{p2.x + d2.x * t, p2.y + d2.y * t, p2.z + d2.z * t};
  const Vec3 d = sub(c1, c2);
  return dot(d, d);
}

void BM_SegmentsConsole(benchmark::State& state) {
  const std::vector<Pair> ps = pairs();
  std::size_t i = 0;
  Vec3 pa, pb;
  for (auto _ : state) {
    const Pair& p = ps[i++ & (kPairs - 1)];
    benchmark::DoNotOptimize(lbColl_80006094(&p.a0, &p.a1, &p.b0, &p.b1, &pa, &pb, 1.0f, 1.0f));
    benchmark::DoNotOptimize(pa);
  }
}
BENCHMARK(BM_SegmentsConsole);

void BM_SegmentsPlainFloat(benchmark::State& state) {
  const std::vector<Pair> ps = pairs();
  std::size_t i = 0;
  for (auto _ : state) {
    const Pair& p = ps[i++ & (kPairs - 1)];
    benchmark::DoNotOptimize(plain_segment_dist2(p.a0, p.a1, p.b0, p.b1) <= 4.0f);
  }
}
BENCHMARK(BM_SegmentsPlainFloat);

// A joint turned about z and scaled, its body capsules' positions current.
struct BodyScene {
  TKV_JObj joint{};
  std::vector<HurtCapsule> bodies = std::vector<HurtCapsule>(kPairs);
  std::vector<HitCapsule> attacks = std::vector<HitCapsule>(kPairs);

  BodyScene() {
    const float m[12] = {0.0f, -1.3f, 0.0f, 0.5f, 1.3f, 0.0f, 0.0f, -1.0f, 0.0f, 0.0f, 0.8f, 2.0f};
    for (int k = 0; k < 12; ++k) joint.mtx[k] = m[k];
    const std::vector<Pair> ps = pairs();
    for (std::size_t i = 0; i < kPairs; ++i) {
      HurtCapsule& h = bodies[i];
      h.bone = &joint;
      h.scale = 0.6f;
      h.bf_24 = HITCAPSULE_POS_CURRENT;
      h.a_pos = ps[i].b0;
      h.b_pos = ps[i].b1;
      attacks[i].scale = 1.0f;
      attacks[i].x58 = ps[i].a0;
      attacks[i].x4C = ps[i].a1;
    }
  }
};

template <bool WithMp>
void BM_BodyTestJointMatrix(benchmark::State& state) {
  BodyScene scene;
  const Mtx mp = {{1, 0, 0, 0.25f}, {0, 1, 0, 0}, {0, 0, 1, 0}};
  std::size_t i = 0;
  for (auto _ : state) {
    const std::size_t k = i++ & (kPairs - 1);
    benchmark::DoNotOptimize(
        lbColl_80008248(&scene.attacks[k], &scene.bodies[k], WithMp ? mp : nullptr, 1.0f, 1.0f, 0.0f));
  }
}
BENCHMARK(BM_BodyTestJointMatrix<false>)->Name("BM_BodyTestJointMatrix");
BENCHMARK(BM_BodyTestJointMatrix<true>)->Name("BM_BodyTestJointMatrix/mp");

// The same geometry in plain floats: segment distance, then the radius
// measured through the joint's inverse.
void BM_BodyTestPlainFloat(benchmark::State& state) {
  BodyScene scene;
  std::size_t i = 0;
  const float* m = scene.joint.mtx;
  for (auto _ : state) {
    const std::size_t k = i++ & (kPairs - 1);
    const HitCapsule& a = scene.attacks[k];
    const HurtCapsule& h = scene.bodies[k];
    const float d2 = plain_segment_dist2(a.x58, a.x4C, h.a_pos, h.b_pos);
    const float det =
        m[0] * (m[5] * m[10] - m[6] * m[9]) - m[1] * (m[4] * m[10] - m[6] * m[8]) + m[2] * (m[4] * m[9] - m[5] * m[8]);
    const float scale = std::cbrt(std::fabs(det));
    const float dist = std::sqrt(d2);
    benchmark::DoNotOptimize(dist <= 1.0f + h.scale * scale);
  }
}
BENCHMARK(BM_BodyTestPlainFloat);

}  // namespace
