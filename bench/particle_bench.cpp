// The particle runtime with about 2,000 live particles: one frame of the two
// particle processes (particle pass, then generator pass, for each skip
// mask), and the display's sort and call generation for passes 1 and 2
// into graphics slots that only count; each beside a plain reference loop
// over as many records.
#include <benchmark/benchmark.h>

#include <vector>

#include "quorl_runtime/src/tu/generator.hpp"
#include "quorl_runtime/src/tu/particle.hpp"
#include "quorl_runtime/src/tu/psdisp.hpp"
#include "quorl_runtime/tests/particle_env.hpp"

namespace {

using quorl_runtime_test::Cmd;
using quorl_runtime_test::Desc;
using quorl_runtime_test::ParticleEnv;
using quorl_runtime_test::TexGroup;
using quorl_runtime_test::wide_bank;
using quorl_runtime_test::WideBank;

constexpr int kGenerators = 20;

// Twenty generators on links 0 to 3, five particles a frame each, living
// twenty frames: about 2,000 live particles once warm.
struct World {
  ParticleEnv env;
  WideBank bank;
  World() {
    Desc d;
    d.type = 0;
    d.random = -5.0f;
    d.radius = 2.0f;
    d.angle = 0.5f;
    d.vy = 1.0f;
    d.life = 20;
    d.kind = 0x400;
    d.cmd = Cmd{}.b({0xA2}).f(0.05f).b({0xC1, 0x08, 0x40, 0xA0, 0x08}).f(0.5f).b({0x1F}).bytes;
    TexGroup g;
    g.num = 2;
    bank = wide_bank({d}, {g});
    psInitDataBank(5, bank.cmd_ptr(), bank.tex_ptr(), nullptr, nullptr);
    for (int i = 0; i < kGenerators; ++i) {
      TKV_Generator* gp = psCreateGenerator(i % 4, 5, 0);
      gp->pos = Vec3{static_cast<float>(i), 0, 0};
    }
    for (int f = 0; f < 30; ++f) frame();
  }
  static void frame() {
    psUpdateParticles(0x60000);
    tkv_8039EE24(0x60000);
    psUpdateParticles(0x90000);
    tkv_8039EE24(0x90000);
  }
};

void BM_ParticleAndGeneratorPasses(benchmark::State& state) {
  World w;
  for (auto _ : state) World::frame();
  state.counters["live"] = psState.numParticle;
}
BENCHMARK(BM_ParticleAndGeneratorPasses);

// The reference: the same number of records stepped by plain motion.
struct Plain {
  float pos[3], vel[3], size;
  int life;
};

void BM_PlainMotionReference(benchmark::State& state) {
  std::vector<Plain> ps(2000);
  for (std::size_t i = 0; i < ps.size(); ++i) ps[i] = Plain{{0, 0, 0}, {0.1f, 1, 0}, 1, static_cast<int>(i % 20)};
  for (auto _ : state) {
    for (Plain& p : ps) {
      p.vel[1] -= 0.05f;
      for (int k = 0; k < 3; ++k) p.pos[k] += p.vel[k];
      p.size += (0.5f - p.size) / 8;
      if (--p.life == 0) p = Plain{{0, 0, 0}, {0.1f, 1, 0}, 1, 20};
    }
    benchmark::DoNotOptimize(ps.data());
  }
}
BENCHMARK(BM_PlainMotionReference);

// Graphics slots that only count the calls.
std::uint64_t calls = 0;
void count_slots() {
  using namespace psdisp;
  GXBegin.fn = [](u8, u8, u16) { ++calls; };
  GXClearVtxDesc.fn = [] { ++calls; };
  GXColor4u8.fn = [](u8, u8, u8, u8) { ++calls; };
  GXEnableTexOffsets.fn = [](u32, u8, u8) { ++calls; };
  GXGetProjectionv.fn = [](float* p) {
    const float v[7] = {0, 1, 0, 1, 0, -1, -2};
    for (int i = 0; i < 7; ++i) p[i] = v[i];
  };
  GXInitTexObj.fn = [](void*, void*, u16, u16, u32, u32, u32, u8) { ++calls; };
  GXInitTexObjLOD.fn = [](void*, u32, u32, float, float, float, u8, u8, u32) { ++calls; };
  GXLoadTexObj.fn = [](void*, u32) { ++calls; };
  GXPosition3f32.fn = [](float, float, float) { ++calls; };
  GXSetAlphaCompare.fn = [](u32, u8, u32, u32, u8) { ++calls; };
  GXSetArray.fn = [](u32, const void*, u8) { ++calls; };
  GXSetBlendMode.fn = [](u32, u32, u32, u32) { ++calls; };
  GXSetChanAmbColor.fn = [](u32, GXColor) { ++calls; };
  GXSetChanCtrl.fn = [](u32, u8, u32, u32, u32, u32, u32) { ++calls; };
  GXSetChanMatColor.fn = [](u32, GXColor) { ++calls; };
  GXSetCullMode.fn = [](u32) { ++calls; };
  GXSetCurrentMtx.fn = [](u32) { ++calls; };
  GXSetNumChans.fn = [](u8) { ++calls; };
  GXSetTevColor.fn = [](u32, GXColor) { ++calls; };
  GXSetTexCoordGen2.fn = [](u32, u32, u32, u32, u8, u32) { ++calls; };
  GXSetVtxAttrFmt.fn = [](u32, u32, u32, u32, u8) { ++calls; };
  GXSetVtxDesc.fn = [](u32, u32) { ++calls; };
  GXSetZCompLoc.fn = [](u8) { ++calls; };
  GXSetZMode.fn = [](u8, u32, u8) { ++calls; };
  GXTexCoord1x8.fn = [](u8) { ++calls; };
  psdisp::GXLoadPosMtxImm.fn = [](const float(*)[4], u32) { ++calls; };
  psdisp::GXLoadTexMtxImm.fn = [](const float(*)[4], u32, u32) { ++calls; };
  GXSetNumTevStages.fn = [](u8) { ++calls; };
  GXSetNumTexGens.fn = [](u8) { ++calls; };
  GXSetTevOrder.fn = [](u32, u32, u32, u32) { ++calls; };
  GXSetTevColorIn.fn = [](u32, u32, u32, u32, u32) { ++calls; };
  GXSetTevAlphaIn.fn = [](u32, u32, u32, u32, u32) { ++calls; };
  GXSetTevColorOp.fn = [](u32, u32, u32, u32, u8, u32) { ++calls; };
  GXSetTevAlphaOp.fn = [](u32, u32, u32, u32, u8, u32) { ++calls; };
  GXSetTevSwapMode.fn = [](u32, u32, u32) { ++calls; };
  TKV_FogSet.fn = [](void*) { ++calls; };
  psdisp::TKV_StateInvalidate.fn = [](u32) { ++calls; };
  psdisp::TKV_CObjGetCurrent.fn = [] { return static_cast<quorl_types::gen::TKV_CObj*>(nullptr); };
  psdisp::TKV_CObjGetViewingMtx.fn = [](quorl_types::gen::TKV_CObj*, MtxPtr out) {
    const float v[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, -10};
    for (int i = 0; i < 12; ++i) out[i / 4][i % 4] = v[i];
  };
}

void BM_SortAndDrawCalls(benchmark::State& state) {
  World w;
  count_slots();
  // Every tenth particle writes depth and goes in pass 1.
  int k = 0;
  for (int link = 0; link < 4; ++link)
    for (TKV_Particle* p = psState.particles[link]; p != nullptr; p = p->next)
      if (++k % 10 == 0) p->kind |= 0x8;
  for (auto _ : state) {
    psDispParticles(0xF, 0);
    psDispParticles(0xF, 1);
    psDispParticles(0xF, 2);
  }
  state.counters["particles"] = psState.numParticle;
  state.counters["calls_per_frame"] = benchmark::Counter(static_cast<double>(calls) / state.iterations());
}
BENCHMARK(BM_SortAndDrawCalls);

// The reference: bucketing 2,000 records by layer and writing four corners
// each into a vertex buffer.
void BM_PlainQuadReference(benchmark::State& state) {
  std::vector<Plain> ps(2000);
  for (std::size_t i = 0; i < ps.size(); ++i) ps[i] = Plain{{float(i), 0, 0}, {0, 0, 0}, 1, int(i % 16)};
  std::vector<float> vertices(2000 * 12);
  std::vector<const Plain*> order(2000);
  for (auto _ : state) {
    std::size_t n = 0;
    for (int bucket = 0; bucket < 16; ++bucket)
      for (const Plain& p : ps)
        if (p.life == bucket) order[n++] = &p;
    float* v = vertices.data();
    for (const Plain* p : order) {
      const float s = p->size;
      const float c[4][3] = {{-s, -s, 0}, {-s, s, 0}, {s, s, 0}, {s, -s, 0}};
      for (const auto& corner : c)
        for (int a = 0; a < 3; ++a) *v++ = p->pos[a] + corner[a];
    }
    benchmark::DoNotOptimize(vertices.data());
  }
}
BENCHMARK(BM_PlainQuadReference);

}  // namespace
