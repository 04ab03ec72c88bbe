// The world position of a point in a joint's frame, for a root joint (the
// unrotated shortcut and the matrix product) and a parented one, beside a
// plain single-precision 3 x 4 product of a point.
#include <benchmark/benchmark.h>

#include "quorl_runtime/src/tu/lb_00B0.hpp"

namespace {

// A clean world matrix: a turn about z, a scale and a translation.
void pose(TKV_JObj& j) {
  const float m[12] = {0.8f, -0.6f, 0, 10, 0.6f, 0.8f, 0, -4, 0, 0, 1.5f, 0.25f};
  for (int i = 0; i < 12; ++i) j.mtx[i] = m[i];
  j.translate = {10, -4, 0.25f};
  j.scale = {1, 1, 1};
}

// The reference: the textbook product in plain float arithmetic.
void plain_point(const float* m, const Vec3& v, Vec3& out) {
  out.x = m[0] * v.x + m[1] * v.y + m[2] * v.z + m[3];
  out.y = m[4] * v.x + m[5] * v.y + m[6] * v.z + m[7];
  out.z = m[8] * v.x + m[9] * v.y + m[10] * v.z + m[11];
}

void BM_PlainPoint(benchmark::State& state) {
  TKV_JObj j{};
  pose(j);
  Vec3 offset{1.5f, -2.0f, 0.5f};
  Vec3 out{};
  for (auto _ : state) {
    benchmark::DoNotOptimize(offset);
    plain_point(j.mtx, offset, out);
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_PlainPoint);

void run(benchmark::State& state, TKV_JObj& j) {
  Vec3 offset{1.5f, -2.0f, 0.5f};
  Vec3 out{};
  for (auto _ : state) {
    benchmark::DoNotOptimize(offset);
    lb_8000B1CC(&j, &offset, &out);
    benchmark::DoNotOptimize(out);
  }
}

void BM_RootUnrotated(benchmark::State& state) {
  TKV_JObj j{};
  pose(j);
  run(state, j);
}
BENCHMARK(BM_RootUnrotated);

void BM_RootRotated(benchmark::State& state) {
  TKV_JObj j{};
  pose(j);
  j.rotate.z = 0.6435f;
  run(state, j);
}
BENCHMARK(BM_RootRotated);

void BM_Parented(benchmark::State& state) {
  TKV_JObj parent{};
  TKV_JObj j{};
  pose(parent);
  pose(j);
  j.parent = &parent;
  run(state, j);
}
BENCHMARK(BM_Parented);

void BM_ParentedOrigin(benchmark::State& state) {
  TKV_JObj parent{};
  TKV_JObj j{};
  pose(parent);
  pose(j);
  j.parent = &parent;
  Vec3 out{};
  for (auto _ : state) {
    lb_8000B1CC(&j, nullptr, &out);
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_ParentedOrigin);

}  // namespace
