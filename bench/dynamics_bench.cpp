// Bone dynamics: one frame of a ten-joint chain (gravity, a point wind
// source, two sphere colliders and a fixed floor) with the console's
// arithmetic, beside a plain single-precision reference doing the same
// geometry with the host's maths library. One iteration is one chain
// update; the chain keeps swinging from one iteration to the next.
#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <deque>

#include "quorl_runtime/src/tu/lb_00F9.hpp"
#include "quorl_runtime/src/tu/lbwind.hpp"

namespace {

constexpr int kJoints = 10;

alignas(8) unsigned char pool_block[LB_DYNAMICS_RECORDS * sizeof(DynamicsData)];

// A plain joint's world matrix: the parent's times T · R · S.
void setup_matrix(TKV_JObj* j) {
  Mtx local;
  const Vec3 angles{j->rotate.x, j->rotate.y, j->rotate.z};
  TKV_MtxSRT(local, &j->scale, &angles, &j->translate, nullptr);
  if (j->parent != nullptr) {
    if (jobj_dirty_recomputable(j->parent->flags)) setup_matrix(j->parent);
    PSMTXConcat(mtx_rows(j->parent->mtx), local, mtx_rows(j->mtx));
  } else {
    for (int r = 0; r < 3; ++r) {
      for (int c = 0; c < 4; ++c) j->mtx[4 * r + c] = local[r][c];
    }
  }
  j->flags &= ~JOBJ_MTX_DIRTY;
}

struct ConsoleChain {
  std::deque<TKV_JObj> joints;
  DynamicsDesc desc{};
  std::array<lb_Collider, 2> colliders{};

  ConsoleChain() {
    lb_00F9::TKV_MemAlloc.fn = [](std::int32_t) -> void* { return pool_block; };
    lb_00F9::TKV_JObjSetupMatrixSub.fn = &setup_matrix;
    lb_8000FCDC();
    for (int i = 0; i < kJoints; ++i) {
      TKV_JObj& j = joints.emplace_back();
      j.scale = {1, 1, 1};
      j.translate = i == 0 ? Vec3{0, 20, 0} : Vec3{i % 2 == 0 ? 0.3f : -0.2f, -2.0f, 0.15f};
      if (i > 0) {
        j.parent = &joints[i - 1];
        joints[i - 1].child = &j;
      }
    }
    lb_8000FA94(&joints[0], &desc, kJoints);
    desc.pos = {1, 0, 0.4f};
    for (DynamicsData* r = desc.data; r != nullptr; r = r->next) {
      r->unk_4C = 0.6f;
      r->unk_50 = 0.01f;
      r->unk_68 = 1.0f;
      r->unk_84 = 0.005f;
      r->unk_88 = 0.25f;
      r->unk_8C = r->unk_48 != 0.0f ? 0.4f / r->unk_48 : 0.0f;
    }
    const Vec3 source{8, 14, 0};
    lbWind_AddPointSource(&source, -1, 0.3f, 0, 0.04f);
    colliders[0].v2 = 1.5f;
    colliders[0].x18 = {2, 12, 1};
    colliders[1].v2 = 1.0f;
    colliders[1].x18 = {-2, 8, 1};
  }
};

void BM_ChainUpdateConsole(benchmark::State& state) {
  ConsoleChain c;
  std::uint32_t tick = 0;
  for (auto _ : state) {
    c.joints[0].rotate.z = 0.6f * std::sin(static_cast<float>(++tick) * 0.07f);
    lb_8001044C(&c.desc, c.colliders.data(), 2, 3.0f, true, 0, 3, true);
    benchmark::DoNotOptimize(c.joints[kJoints - 1].rotate);
  }
}
BENCHMARK(BM_ChainUpdateConsole)->Unit(benchmark::kMicrosecond);

// --- The plain reference ---

struct V {
  float x, y, z;
};
V operator-(V a, V b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
V operator+(V a, V b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
V operator*(V a, float k) { return {a.x * k, a.y * k, a.z * k}; }
float dot(V a, V b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
V cross(V a, V b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
V unit(V v) {
  const float l = std::sqrt(dot(v, v));
  return l > 0 ? v * (1.0f / l) : v;
}
float angle(V a, V b) {
  const float l = std::sqrt(dot(a, a) * dot(b, b));
  return l > 0 ? std::acos(std::fmax(-1.0f, std::fmin(1.0f, dot(a, b) / l))) : 0.0f;
}
// Rodrigues' rotation about a unit axis.
V rotate_about(V v, V k, float a) {
  const float c = std::cos(a), s = std::sin(a);
  return v * c + cross(k, v) * s + k * (dot(k, v) * (1 - c));
}
V turn_toward(V v, V u, float a) { return rotate_about(v, unit(cross(v, u)), a); }

struct M {
  float m[3][4];
  V apply(V v) const {
    return {m[0][0] * v.x + m[0][1] * v.y + m[0][2] * v.z + m[0][3],
            m[1][0] * v.x + m[1][1] * v.y + m[1][2] * v.z + m[1][3],
            m[2][0] * v.x + m[2][1] * v.y + m[2][2] * v.z + m[2][3]};
  }
  M operator*(const M& b) const {
    M o{};
    for (int r = 0; r < 3; ++r) {
      for (int c = 0; c < 4; ++c) {
        o.m[r][c] = m[r][0] * b.m[0][c] + m[r][1] * b.m[1][c] + m[r][2] * b.m[2][c] + (c == 3 ? m[r][3] : 0.0f);
      }
    }
    return o;
  }
};
M pose(V t, V r) {
  const float sx = std::sin(r.x), cx = std::cos(r.x), sy = std::sin(r.y), cy = std::cos(r.y);
  const float sz = std::sin(r.z), cz = std::cos(r.z);
  return {{{cy * cz, sx * sy * cz - cx * sz, cx * sy * cz + sx * sz, t.x},
           {cy * sz, sx * sy * sz + cx * cz, cx * sy * sz - sx * cz, t.y},
           {-sy, sx * cy, cx * cy, t.z}}};
}

struct PlainChain {
  std::array<V, kJoints> translate{}, rotate{}, position{};
  std::array<float, kJoints> length{};

  PlainChain() {
    M m = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}}};
    for (int i = 0; i < kJoints; ++i) {
      translate[i] = i == 0 ? V{0, 20, 0} : V{i % 2 == 0 ? 0.3f : -0.2f, -2.0f, 0.15f};
      m = m * pose(translate[i], rotate[i]);
      position[i] = {m.m[0][3], m.m[1][3], m.m[2][3]};
    }
    for (int i = 0; i + 1 < kJoints; ++i)
      length[i] = std::sqrt(dot(position[i + 1] - position[i], position[i + 1] - position[i]));
  }

  void update(const std::array<lb_Collider, 2>& colliders) {
    M m = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}}};
    const V down{0, -1, 0};
    const V source{8, 14, 0};
    for (int i = 0; i + 1 < kJoints; ++i) {
      const M a = m * pose(translate[i], rotate[i]);
      const V pos{a.m[0][3], a.m[1][3], a.m[2][3]};
      position[i] = pos;
      const V anim = unit(a.apply(translate[i + 1]) - pos);
      V dir = unit(position[i + 1] - pos);
      if (float t = angle(dir, anim); t != 0) dir = turn_toward(dir, anim, 0.4f * t);
      if (float t = angle(dir, down); t != 0) dir = turn_toward(dir, down, 0.2f * std::sin(t));
      if (i >= 3) {
        const V wind = unit(position[i + 1] - source);
        if (float t = angle(dir, wind); t != 0) dir = turn_toward(dir, wind, 0.3f * std::sin(t) / length[i]);
      }
      for (const lb_Collider& c : colliders) {
        const V centre{c.x18.x, c.x18.y, c.x18.z};
        const V dc = centre - pos;
        const float dist = std::sqrt(dot(dc, dc));
        const float t = angle(dc, dir);
        if (dist <= c.v2 || t == 0) continue;
        const float delta = std::atan2(c.v2 + 0.1f, std::sqrt(dist * dist - (c.v2 + 0.1f) * (c.v2 + 0.1f))) - t;
        if (delta > 0) dir = rotate_about(dir, unit(cross(dc, dir)), delta);
      }
      const V tip = pos + dir * length[i];
      if (tip.y < 3.0f)
        dir = turn_toward(
            down, dir,
            std::atan2(std::sqrt(std::fmax(0.0f, length[i] * length[i] - (pos.y - 3) * (pos.y - 3))), pos.y - 3));
      const float t = angle(anim, dir);
      const V axis = unit(cross(anim, dir));
      rotate[i].z += t * axis.z;
      rotate[i].x += t * axis.x;
      m = m * pose(translate[i], rotate[i]);
    }
    position[kJoints - 1] = (m * pose(translate[kJoints - 1], rotate[kJoints - 1])).apply({0, 0, 0});
  }
};

void BM_ChainUpdatePlainFloat(benchmark::State& state) {
  PlainChain p;
  ConsoleChain c;
  std::uint32_t tick = 0;
  for (auto _ : state) {
    p.rotate[0].z = 0.6f * std::sin(static_cast<float>(++tick) * 0.07f);
    p.update(c.colliders);
    benchmark::DoNotOptimize(p.rotate[kJoints - 1]);
  }
}
BENCHMARK(BM_ChainUpdatePlainFloat)->Unit(benchmark::kMicrosecond);

}  // namespace
