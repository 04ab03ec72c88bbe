// The console-exact matrix product and inverse beside plain single-precision
// loops of the same size: what the fused double-then-single steps cost.
#include <benchmark/benchmark.h>

#include <cmath>

#include "quorl_core/src/mtx.hpp"

namespace {

using quorl::mtx::CMtxPtr;
using quorl::mtx::Mtx;
using quorl::mtx::MtxPtr;

void sample(MtxPtr a, MtxPtr b) {
  quorl::mtx::srt(a, {1.5f, 0.5f, 2.0f}, {0.3f, -1.2f, 2.5f}, {10.0f, -4.0f, 0.25f}, nullptr);
  quorl::mtx::srt(b, {0.8f, 1.1f, 0.9f}, {-0.7f, 0.4f, 1.9f}, {-3.0f, 2.0f, 6.0f}, nullptr);
}

// The reference: the textbook product in plain float arithmetic.
void naive_concat(CMtxPtr a, CMtxPtr b, MtxPtr out) {
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 4; ++c) {
      float v = a[r][0] * b[0][c] + a[r][1] * b[1][c] + a[r][2] * b[2][c];
      out[r][c] = c == 3 ? v + a[r][3] : v;
    }
  }
}

// The reference: adjugate over the determinant in plain float arithmetic.
void naive_inverse(CMtxPtr m, MtxPtr out) {
  float det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
              m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
  if (std::fabs(det) < 1e-10f) {
    quorl::mtx::identity(out);
    return;
  }
  float r = 1.0f / det;
  for (int i = 0; i < 3; ++i) {
    const int i1 = (i + 1) % 3;
    const int i2 = (i + 2) % 3;
    for (int j = 0; j < 3; ++j) {
      const int j1 = (j + 1) % 3;
      const int j2 = (j + 2) % 3;
      out[i][j] = (m[j1][i1] * m[j2][i2] - m[j1][i2] * m[j2][i1]) * r;
    }
    out[i][3] = -(out[i][0] * m[0][3] + out[i][1] * m[1][3] + out[i][2] * m[2][3]);
  }
}

template <void (*Concat)(CMtxPtr, CMtxPtr, MtxPtr)>
void BM_Concat(benchmark::State& state) {
  Mtx a;
  Mtx b;
  Mtx out;
  sample(a, b);
  for (auto _ : state) {
    benchmark::DoNotOptimize(a);
    Concat(a, b, out);
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_Concat<quorl::mtx::concat>)->Name("MtxConcat/console");
BENCHMARK(BM_Concat<naive_concat>)->Name("MtxConcat/plain_float");

template <void (*Inverse)(CMtxPtr, MtxPtr)>
void BM_Inverse(benchmark::State& state) {
  Mtx a;
  Mtx b;
  Mtx out;
  sample(a, b);
  for (auto _ : state) {
    benchmark::DoNotOptimize(a);
    Inverse(a, out);
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_Inverse<quorl::mtx::inverse_or_identity>)->Name("MtxInverse/console");
BENCHMARK(BM_Inverse<naive_inverse>)->Name("MtxInverse/plain_float");

// The console library's inverse through the reciprocal estimate.
void BM_InverseEstimate(benchmark::State& state) {
  Mtx a;
  Mtx b;
  Mtx out;
  sample(a, b);
  for (auto _ : state) {
    benchmark::DoNotOptimize(a);
    benchmark::DoNotOptimize(quorl::mtx::inverse(a, out));
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_InverseEstimate)->Name("MtxInverse/console_estimate");

}  // namespace
