// Joint animation: one frame of a 1,024-joint tree (a rotation, a
// translation and a scale track per joint, looping) followed by the update
// of every world matrix, beside the plain matrix work of that update: one
// 3 x 4 product per joint. One iteration is one frame; times are in
// microseconds.
//
// The matrices are brought up to date in tree order, as drawing does, with
// TKV_JObjSetupMatrix (a store of the joint and its dirty ancestors when
// all of them are of the plain kind, else of its whole tree) and with
// TKV_JObjSetupMatrixSub (the two-record fast path of simple joints).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <deque>
#include <vector>

#include "quorl_runtime/src/tu/jobj.hpp"
#include "quorl_runtime/src/tu/objpools.hpp"
#include "tests/fixtures/curve_writer.hpp"

namespace {

namespace fx = quorl::fixtures;
using fx::CurveKey;

constexpr std::size_t kJoints = 1024;
constexpr std::size_t kFanOut = 4;  // joint i hangs under joint (i - 1) / 4
constexpr float kLoopFrames = 60.0f;

void* pool_alloc(TKV_ObjAllocData* pool) { return std::calloc(1, pool->size); }
void pool_free(TKV_ObjAllocData*, void* p) { std::free(p); }
Vec* vec_alloc() { return static_cast<Vec*>(std::calloc(1, sizeof(Vec))); }

// A ramp through a few keys, every ten frames, over the loop.
fx::Bytes ramp(double from, double step) {
  std::vector<CurveKey> keys;
  for (int k = 0; k <= 6; ++k) {
    keys.emplace_back(fx::kCurveLinear, from + step * k, 0.0, k < 6 ? std::optional<std::uint32_t>(10) : std::nullopt);
  }
  return fx::write_curve(keys);
}

// The tree, its animations attached and requested at frame 0.
struct AnimatedTree {
  std::vector<TKV_JObj> joints = std::vector<TKV_JObj>(kJoints);
  std::vector<TKV_AnimJoint> anims = std::vector<TKV_AnimJoint>(kJoints);
  std::deque<fx::Bytes> curves;
  std::vector<TKV_FObjDesc> tracks = std::vector<TKV_FObjDesc>(3);
  TKV_AObjDesc desc{};

  AnimatedTree() {
    aobj::TKV_ObjAlloc.fn = &pool_alloc;
    aobj::TKV_ObjFree.fn = &pool_free;
    fobj::TKV_ObjAlloc.fn = &pool_alloc;
    fobj::TKV_ObjFree.fn = &pool_free;
    jobj::TKV_VecAlloc.fn = &vec_alloc;
    TKV_AObjInitAllocData();
    TKV_FObjInitAllocData();
    const std::uint8_t types[3] = {3, 5, 9};  // rotation z, translation x, scale y
    const double from[3] = {0.0, 1.0, 1.0}, step[3] = {0.125, 0.5, 0.0625};
    for (int t = 0; t < 3; ++t) {
      const fx::Bytes& b = curves.emplace_back(ramp(from[t], step[t]));
      tracks[t] = TKV_FObjDesc{
          t < 2 ? &tracks[t + 1] : nullptr,   static_cast<std::uint32_t>(b.size()), 0.0f, types[t], 0, 0, 0,
          const_cast<std::uint8_t*>(b.data())};
    }
    desc = TKV_AObjDesc{AOBJ_LOOPING, kLoopFrames, &tracks[0], nullptr};
    for (std::size_t i = 0; i < kJoints; ++i) {
      TKV_JObj& j = joints[i];
      j.flags = JOBJ_MTX_DIRTY;
      j.scale = Vec3{1.0f, 1.0f, 1.0f};
      anims[i].aobjdesc = &desc;
      if (i == 0) continue;
      std::size_t p = (i - 1) / kFanOut;
      j.parent = &joints[p];
      if (i == p * kFanOut + 1) {
        joints[p].child = &j;
        anims[p].child = &anims[i];
      } else {
        joints[i - 1].next = &j;
        anims[i - 1].next = &anims[i];
      }
    }
    TKV_JObjAddAnimAll(&joints[0], &anims[0], nullptr, nullptr);
    TKV_JObjReqAnimAll(&joints[0], 0.0f);
  }
  ~AnimatedTree() {
    TKV_JObjRemoveAnimAll(&joints[0]);
    for (TKV_JObj& j : joints) std::free(j.scl);
    aobj::TKV_ObjAlloc.fn = nullptr;
    aobj::TKV_ObjFree.fn = nullptr;
    fobj::TKV_ObjAlloc.fn = nullptr;
    fobj::TKV_ObjFree.fn = nullptr;
    jobj::TKV_VecAlloc.fn = nullptr;
  }
};

// A joint's parent comes before it in the vector, so parents are brought up
// to date first.
template <void (*Setup)(TKV_JObj*)>
void BM_AnimateAndUpdate(benchmark::State& state) {
  AnimatedTree tree;
  for (auto _ : state) {
    TKV_JObjAnimAll(&tree.joints[0]);
    for (TKV_JObj& j : tree.joints) Setup(&j);
    benchmark::DoNotOptimize(tree.joints.back().mtx[3]);
  }
}
BENCHMARK(BM_AnimateAndUpdate<&TKV_JObjSetupMatrixSub>)
    ->Name("BM_AnimateAndUpdate/SetupMatrixSub")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AnimateAndUpdate<&TKV_JObjSetupMatrix>)
    ->Name("BM_AnimateAndUpdate/SetupMatrix")
    ->Unit(benchmark::kMicrosecond);

// The matrices alone: the whole tree marked dirty, then every joint set up,
// in tree order (parents first) or leaves first (each update climbing
// through its dirty ancestors).
template <void (*Setup)(TKV_JObj*), bool LeavesFirst>
void BM_SetupDirtyTree(benchmark::State& state) {
  AnimatedTree tree;
  TKV_JObjAnimAll(&tree.joints[0]);
  for (auto _ : state) {
    TKV_JObjSetMtxDirtySub(&tree.joints[0]);
    if (LeavesFirst) {
      for (auto j = tree.joints.rbegin(); j != tree.joints.rend(); ++j) Setup(&*j);
    } else {
      for (TKV_JObj& j : tree.joints) Setup(&j);
    }
    benchmark::DoNotOptimize(tree.joints.back().mtx[3]);
  }
}
BENCHMARK(BM_SetupDirtyTree<&TKV_JObjSetupMatrix, false>)
    ->Name("BM_SetupDirtyTree/SetupMatrix")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SetupDirtyTree<&TKV_JObjSetupMatrix, true>)
    ->Name("BM_SetupDirtyTree/SetupMatrix/LeavesFirst")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SetupDirtyTree<&TKV_JObjSetupMatrixSub, false>)
    ->Name("BM_SetupDirtyTree/SetupMatrixSub")
    ->Unit(benchmark::kMicrosecond);

// The same with every sixteenth joint held at the root's position by a
// constraint, which runs on the joints themselves.
void BM_SetupDirtyTreeWithConstraints(benchmark::State& state) {
  AnimatedTree tree;
  std::vector<TKV_RObj> constraints(kJoints / 16);
  for (std::size_t k = 0; k < constraints.size(); ++k) {
    constraints[k].flags = 0x90000001;  // active, a joint, position
    constraints[k].u.jobj = &tree.joints[0];
    tree.joints[16 * k + 15].robj = &constraints[k];
  }
  TKV_JObjAnimAll(&tree.joints[0]);
  for (auto _ : state) {
    TKV_JObjSetMtxDirtySub(&tree.joints[0]);
    for (TKV_JObj& j : tree.joints) TKV_JObjSetupMatrix(&j);
    benchmark::DoNotOptimize(tree.joints.back().mtx[3]);
  }
  for (TKV_JObj& j : tree.joints) j.robj = nullptr;
}
BENCHMARK(BM_SetupDirtyTreeWithConstraints)
    ->Name("BM_SetupDirtyTree/SetupMatrix/ConstraintEvery16")
    ->Unit(benchmark::kMicrosecond);

void BM_AnimateOnly(benchmark::State& state) {
  AnimatedTree tree;
  for (auto _ : state) {
    TKV_JObjAnimAll(&tree.joints[0]);
    benchmark::DoNotOptimize(tree.joints.back().translate.x);
  }
}
BENCHMARK(BM_AnimateOnly)->Unit(benchmark::kMicrosecond);

// The reference: one product of a parent's world matrix and a local matrix
// per joint, with the console's matrix product.
void BM_PlainProducts(benchmark::State& state) {
  std::vector<Mtx> local(kJoints), world(kJoints);
  for (std::size_t i = 0; i < kJoints; ++i) {
    quorl::mtx::identity(local[i]);
    local[i][0][3] = static_cast<float>(i % 7);
    local[i][1][1] = 1.0f + static_cast<float>(i % 3) * 0.25f;
  }
  for (auto _ : state) {
    quorl::mtx::copy(local[0], world[0]);
    for (std::size_t i = 1; i < kJoints; ++i) PSMTXConcat(world[(i - 1) / kFanOut], local[i], world[i]);
    benchmark::DoNotOptimize(world.back()[0][3]);
  }
}
BENCHMARK(BM_PlainProducts)->Unit(benchmark::kMicrosecond);

}  // namespace
