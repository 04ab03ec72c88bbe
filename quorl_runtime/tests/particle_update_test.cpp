#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "quorl_runtime/src/tu/generator.hpp"
#include "quorl_runtime/src/tu/particle.hpp"
#include "quorl_runtime/tests/particle_env.hpp"

namespace {

using quorl_runtime_test::Cmd;
using quorl_runtime_test::Desc;
using quorl_runtime_test::draws_from;
using quorl_runtime_test::ParticleEnv;
using quorl_runtime_test::TexGroup;
using quorl_runtime_test::wide_bank;
using quorl_runtime_test::WideBank;

using Streams = std::vector<std::vector<std::uint8_t>>;

// A bank in slot 1: description i runs stream i; texture group 0 holds
// eight images.
struct Fixture {
  ParticleEnv env;
  WideBank bank;
  explicit Fixture(const Streams& streams, std::uint32_t seed = 1) {
    std::vector<Desc> descs;
    for (const auto& s : streams) {
      Desc d;
      d.cmd = s;
      d.life = 50;
      d.vx = 1;
      d.vy = 2;
      d.vz = 3;
      descs.push_back(d);
    }
    TexGroup g;
    g.num = 8;
    bank = wide_bank(descs, {g});
    psInitDataBank(1, bank.cmd_ptr(), bank.tex_ptr(), nullptr, nullptr);
    rand_state.seed = seed;
  }
  // A particle of description `index` on link 0, stepped once at creation.
  TKV_Particle* make(std::int32_t index = 0, std::uint16_t life = 100, Vec3 vel = {1, 0, 0}) {
    _TKV_PSCmdList* d = psGetCmdList(1, index);
    const Vec3 pos{0, 0, 0};
    return psCreateParticle(nullptr, 0, 1, 0, 0, &d->cmdList, life, 0, &pos, &vel, 1.0f, 0.0f, 1.0f, nullptr, 1);
  }
  // One step of the head particle of link 0; false when it was removed.
  bool step(TKV_Particle* pp) {
    psUpdateParticle(pp, nullptr);
    return psState.particles[0] == pp;
  }
};

TEST(ParticleUpdate, WaitFiveThenEnd) {
  Fixture f(Streams{{0x05, 0xFE}});
  TKV_Particle* p = f.make();
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->cmdWait, 5);
  EXPECT_EQ(p->pos.x, 1.0f);  // moved in the creation step
  for (int k = 2; k <= 5; ++k) {
    ASSERT_TRUE(f.step(p)) << k;
    EXPECT_EQ(p->pos.x, static_cast<float>(k)) << k;
  }
  EXPECT_FALSE(f.step(p));  // the sixth step ends it before it moves
  EXPECT_EQ(psState.numParticle, 0);
}

TEST(ParticleUpdate, LongWaitAndPose) {
  Fixture f(Streams{{0x25, 0x10, 0xFE}, {0x40, 0x07, 0x01, 0xFE}, {0x40, 0x09, 0x01, 0xFE}});
  TKV_Particle* a = f.make(0);
  EXPECT_EQ(a->cmdWait, 0x510);
  TKV_Particle* b = f.make(1);
  EXPECT_EQ(b->poseNum, 7);
  EXPECT_EQ(b->cmdWait, 1);
  EXPECT_EQ(b->kind & 0x400, 0x400u);
  TKV_Particle* c = f.make(2);
  EXPECT_EQ(c->poseNum, 9);
  EXPECT_EQ(c->kind & 0x400, 0u);  // group 0 holds eight images
}

TEST(ParticleUpdate, LoopRunsTheWaitThreeTimes) {
  Fixture f(Streams{{0xFA, 0x03, 0x01, 0xFB, 0xFE}});
  TKV_Particle* p = f.make();
  EXPECT_EQ(p->loopCount, 3);
  EXPECT_TRUE(f.step(p));
  EXPECT_EQ(p->loopCount, 2);
  EXPECT_TRUE(f.step(p));
  EXPECT_EQ(p->loopCount, 1);
  EXPECT_FALSE(f.step(p));  // the third wait done, the loop falls through to the end
}

TEST(ParticleUpdate, MarkRepeatsForever) {
  Fixture f(Streams{{0xFC, 0x02, 0xFD}});
  TKV_Particle* p = f.make(0, 1000);
  for (int k = 0; k < 20; ++k) {
    EXPECT_EQ(p->cmdWait, k % 2 == 0 ? 2 : 1) << k;
    ASSERT_TRUE(f.step(p));
  }
}

TEST(ParticleUpdate, LifeTenEndsAtTheEleventhStep) {
  Fixture f(Streams{{0x7F}});
  const Vec3 pos{0, 0, 0}, vel{0, 0, 0};
  TKV_Particle* p = psCreateParticle(nullptr, 0, 1, 0, 0, nullptr, 10, 0, &pos, &vel, 1, 0, 1, nullptr, 1);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->cmdWait, 0);
  for (int k = 2; k <= 10; ++k) ASSERT_TRUE(f.step(p)) << k;
  EXPECT_FALSE(f.step(p));
}

// One command stream, the record after the creation step.
struct Case {
  const char* name;
  Cmd cmd;
  std::function<void(TKV_Particle*)> check;
};

TEST(ParticleCommands, OneStepTable) {
  const float r0 = draws_from(12345, 1)[0];  // 0.6157...
  const Case cases[] = {
      {"0x83 sets x and y", Cmd{}.b({0x83}).f(5).f(6).b({0x01}),
       [](TKV_Particle* p) {
         EXPECT_EQ(p->pos.x, 5 + 1.0f);
         EXPECT_EQ(p->pos.y, 6.0f);
         EXPECT_EQ(p->pos.z, 0.0f);
       }},
      {"0x8C adds to z and y", Cmd{}.b({0x8E}).f(1).f(2).b({0x01}),
       [](TKV_Particle* p) {
         EXPECT_EQ(p->pos.y, 1.0f);
         EXPECT_EQ(p->pos.z, 2.0f);
       }},
      {"0x94 sets vel z", Cmd{}.b({0x94}).f(4).b({0x01}), [](TKV_Particle* p) { EXPECT_EQ(p->pos.z, 4.0f); }},
      {"0x99 adds vel x", Cmd{}.b({0x99}).f(2).b({0x01}), [](TKV_Particle* p) { EXPECT_EQ(p->vel.x, 3.0f); }},
      {"0xA0 size now", Cmd{}.b({0xA0, 0x00}).f(7).b({0x01}), [](TKV_Particle* p) { EXPECT_EQ(p->size, 7.0f); }},
      {"0xA2 -0 clears gravity", Cmd{}.b({0xA2}).f(-0.0f).b({0x01}),
       [](TKV_Particle* p) { EXPECT_EQ(p->kind & 1, 0u); }},
      {"0xA2 0.5 sets gravity", Cmd{}.b({0xA2}).f(0.5f).b({0x01}),
       [](TKV_Particle* p) {
         EXPECT_EQ(p->kind & 1, 1u);
         EXPECT_EQ(p->vel.y, -0.5f);
       }},
      {"0xA3 1.0 clears friction", Cmd{}.b({0xA3}).f(1.0f).b({0x01}),
       [](TKV_Particle* p) { EXPECT_EQ(p->kind & 2, 0u); }},
      {"0xA3 0.5 halves", Cmd{}.b({0xA3}).f(0.5f).b({0x01}), [](TKV_Particle* p) { EXPECT_EQ(p->vel.x, 0.5f); }},
      {"0xA6 random life", Cmd{}.b({0xA6, 0x00, 0x05, 0x00, 0x0A, 0x01}),
       [r0](TKV_Particle* p) { EXPECT_EQ(p->life, 5 + static_cast<int>(10 * r0) - 1); }},
      {"0xA7 0 survives a large draw", Cmd{}.b({0xA7, 0x00, 0x01}),
       [](TKV_Particle* p) { EXPECT_EQ(p->cmdWait, 1); }},
      {"0xAB scales vel", Cmd{}.b({0xAB}).f(3).b({0x01}), [](TKV_Particle* p) { EXPECT_EQ(p->vel.x, 3.0f); }},
      {"0xAC random size", Cmd{}.b({0xAC, 0x00}).f(1).f(2).b({0x01}),
       [r0](TKV_Particle* p) { EXPECT_EQ(p->size, static_cast<float>(double(r0) * 2 + 1)); }},
      {"0xAD 0xAF 0xB4 0xE2 0xE6 flags", Cmd{}.b({0xAD, 0xAF, 0xB4, 0xE2, 0xE6, 0x01}),
       [](TKV_Particle* p) { EXPECT_EQ(p->kind, 0x80u | 0x20 | 0x200 | 0x8 | 0x200000); }},
      {"0xB1 0xB0 0xB5 0xE7", Cmd{}.b({0xB4, 0xB1, 0xB0, 0xB5, 0xE6, 0xE7, 0x01}),
       [](TKV_Particle* p) { EXPECT_EQ(p->kind, 0x40u); }},
      {"0xAE clears mirror", Cmd{}.b({0xB1, 0xAE, 0x01}), [](TKV_Particle* p) { EXPECT_EQ(p->kind, 0u); }},
      {"0xB3 alpha now", Cmd{}.b({0xB3, 0x00, 0x11, 0x05, 0x06, 0x01}),
       [](TKV_Particle* p) {
         EXPECT_EQ(p->aCmpMode, 0x11);
         EXPECT_EQ(p->aCmpParam1, 5);
         EXPECT_EQ(p->aCmpParam2, 6);
         EXPECT_EQ(p->aCmpCount, 0);
       }},
      {"0xB6 rotate now", Cmd{}.b({0xB6, 0x00}).f(0.5f).b({0x01}),
       [](TKV_Particle* p) { EXPECT_EQ(p->rotate, 0.5f); }},
      {"0xBC pose", Cmd{}.b({0xBC, 0x02, 0x04, 0x01}),
       [r0](TKV_Particle* p) {
         EXPECT_EQ(p->poseNum, static_cast<int>(2 + r0 * 4));
         EXPECT_EQ(p->kind & 0x400, 0x400u);
       }},
      {"0xBD speed", Cmd{}.b({0xBD}).f(2).f(0).b({0x01}), [](TKV_Particle* p) { EXPECT_EQ(p->vel.x, 2.0f); }},
      {"0xBE per axis", Cmd{}.b({0xBE}).f(5).f(1).f(1).b({0x01}), [](TKV_Particle* p) { EXPECT_EQ(p->vel.x, 5.0f); }},
      {"0xBF point joint slot", Cmd{}.b({0xBF, 0x02, 0x01}),
       [](TKV_Particle* p) {
         EXPECT_EQ(p->kind, 0xA000u);
         EXPECT_NE(psState.pointJObj[3], nullptr);
         EXPECT_EQ(psState.pointJObj[3]->translate.x, 1.0f);  // follows the particle
       }},
      {"0xC5 R and B now", Cmd{}.b({0xC5, 0x00, 10, 20, 0x01}),
       [](TKV_Particle* p) {
         const std::uint8_t want[4] = {10, 255, 20, 255};
         EXPECT_EQ(0, std::memcmp(p->primCol, want, 4));
       }},
      {"0xD8 env A over 3", Cmd{}.b({0xD8, 0x03, 40, 0x01}),
       [](TKV_Particle* p) {
         EXPECT_EQ(p->envColCount, 3);
         EXPECT_EQ(p->envColRemain, 3);
         EXPECT_EQ(p->envColTarget[3], 40);
         EXPECT_EQ(p->envCol[3], 0);
       }},
      {"0xE3 palette", Cmd{}.b({0xE3, 0x05, 0x01}), [](TKV_Particle* p) { EXPECT_EQ(p->palNum, 5); }},
      {"0xE4 set 0xE5 toggle", Cmd{}.b({0xE4, 0x01, 0xE5, 0x02, 0xE5, 0x02, 0xE5, 0x02, 0x01}),
       [](TKV_Particle* p) { EXPECT_EQ(p->kind, 0xC0000u); }},
      {"0xE4 3 draws", Cmd{}.b({0xE4, 0x03, 0x01}), [](TKV_Particle* p) { EXPECT_EQ(p->kind, 0x40000u); }},
      {"0xE8 trail", Cmd{}.b({0xE8}).f(0.25f).b({0x01}),
       [](TKV_Particle* p) {
         EXPECT_EQ(p->kind, 0x100000u);
         EXPECT_EQ(p->trail, 0.25f);
       }},
      {"0xE8 negative", Cmd{}.b({0xE8}).f(0.25f).b({0xE8}).f(-1).b({0x01}),
       [](TKV_Particle* p) {
         EXPECT_EQ(p->kind, 0u);
         EXPECT_EQ(p->trail, 0.25f);
       }},
      {"0xE9 alpha only", Cmd{}.b({0xE9, 0x38, 0x00, 10, 0x01}),
       [r0](TKV_Particle* p) {
         EXPECT_EQ(p->primColTarget[3], static_cast<int>(20 * r0));
         EXPECT_EQ(p->envColTarget[3], static_cast<int>(20 * r0));
         EXPECT_EQ(p->primCol[3], static_cast<int>(20 * r0));
       }},
      {"0xEA rgb and a now", Cmd{}.b({0xEA, 0x00, 0x09, 100, 50, 0x01}),
       [](TKV_Particle* p) {
         EXPECT_EQ(p->matRGB, 100);
         EXPECT_EQ(p->matA, 255);
         EXPECT_EQ(p->matATarget, 50);
       }},
      {"0xEB ambient over 2", Cmd{}.b({0xEB, 0x02, 0x01, 10, 0x01}),
       [](TKV_Particle* p) {
         EXPECT_EQ(p->ambColRemain, 2);
         EXPECT_EQ(p->ambRGB, 255);
         EXPECT_EQ(p->ambRGBTarget, 10);
       }},
      {"0xED stepped rotation", Cmd{}.b({0xED}).f(1).f(2).b({0x04, 0x01}),
       [r0](TKV_Particle* p) {
         const float want = static_cast<float>(static_cast<int>(5 * r0)) * (2.0f / 4) + 1;
         EXPECT_EQ(p->rotate, want);
         EXPECT_EQ(p->rotateTarget, want);
       }},
      {"skipped bytes", Cmd{}.b({0xEE, 0xF3, 0xF9, 0x02}), [](TKV_Particle* p) { EXPECT_EQ(p->cmdWait, 2); }},
      {"0xFE ends", Cmd{}.b({0xFE}), [](TKV_Particle* p) { EXPECT_EQ(p, nullptr); }},
      {"0xA7 99 ends", Cmd{}.b({0xA7, 99, 0x01}), [](TKV_Particle* p) { EXPECT_EQ(p, nullptr); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f(Streams{c.cmd.bytes}, 12345);
    TKV_Particle* p = f.make();
    c.check(p);
  }
}

TEST(ParticleCommands, InterpolationsStepByStep) {
  Fixture f(Streams{Cmd{}.b({0xA0, 0x04}).f(10).b({0xC1, 0x02, 0x00, 0xB6, 0x02}).f(1).b({0x7F}).bytes});
  TKV_Particle* p = f.make();
  // The command ran after the interpolation step of the creation step.
  EXPECT_EQ(p->size, 1.0f);
  EXPECT_EQ(p->primColRemain, 2);
  float want = 1 + 9.0f / 4;
  ASSERT_TRUE(f.step(p));
  EXPECT_EQ(p->size, want);
  EXPECT_EQ(p->primColRemain, 1);
  EXPECT_EQ(p->primCol[0], 255);
  EXPECT_EQ(p->rotate, 0.5f);
  ASSERT_TRUE(f.step(p));
  want += (10 - want) / 3;
  EXPECT_EQ(p->size, want);
  EXPECT_EQ(p->primColCount, 0);
  EXPECT_EQ(p->primCol[0], 0);
  EXPECT_EQ(p->rotate, 1.0f);
  ASSERT_TRUE(f.step(p));
  ASSERT_TRUE(f.step(p));
  EXPECT_EQ(p->size, 10.0f);
  EXPECT_EQ(p->sizeCount, 0);
}

TEST(ParticleCommands, RebaseMidInterpolation) {
  // R from 255 towards 55 over 4 frames; two frames later a new target.
  Fixture f(Streams{Cmd{}.b({0xC1, 0x04, 55, 0x02, 0xC1, 0x00, 0}).b({0x7F}).bytes});
  TKV_Particle* p = f.make();
  ASSERT_TRUE(f.step(p));
  ASSERT_TRUE(f.step(p));  // remain 2 of 4 when the second command runs: start = 55 + 200/2
  EXPECT_EQ(p->primCol[0], 0);
  EXPECT_EQ(p->primColTarget[0], 0);
  Fixture g(Streams{Cmd{}.b({0xC1, 0x04, 55, 0x02, 0xC1, 0x02, 0}).b({0x7F}).bytes});
  TKV_Particle* q = g.make();
  ASSERT_TRUE(g.step(q));
  ASSERT_TRUE(g.step(q));
  EXPECT_EQ(q->primCol[0], 155);
  EXPECT_EQ(q->primColRemain, 2);
}

TEST(ParticleCommands, ChildrenGoRightAfterTheParent) {
  Fixture f(Streams{Cmd{}.b({0xB9, 0x00, 0x01, 0x7F}).bytes, {0x7F}});
  TKV_Particle* p = f.make(0, 100, Vec3{0.5f, 0, 0});
  auto list = f.env.particles(0);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0], p);
  TKV_Particle* c = list[1];
  EXPECT_EQ(c->idnum, p->idnum);
  EXPECT_EQ(c->vel.x, 0.5f);  // the parent's velocity
  EXPECT_EQ(c->pos.x, 0.5f);  // its position before it moved, then one step
  EXPECT_EQ(c->life, 50);     // the description's life, one step taken
  EXPECT_EQ(p->pos.x, 0.5f);
  Fixture g(Streams{Cmd{}.b({0xA4, 0x00, 0x01, 0x7F}).bytes, {0x7F}});
  TKV_Particle* q = g.make(0, 100, Vec3{0.5f, 0, 0});
  TKV_Particle* d = q->next;
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->vel.x, 1.0f);  // the description's velocity
  EXPECT_EQ(d->pos.x, 1.0f);
}

TEST(ParticleCommands, ParameterCommandWritesUserData) {
  Fixture f(Streams{Cmd{}.b({0x01, 0xEC, 0x02}).f(9).b({0x7F}).bytes});
  TKV_Particle* p = f.make();
  float data[4] = {};
  p->userdata = data;
  ASSERT_TRUE(f.step(p));
  EXPECT_EQ(data[2], 9.0f);
}

TEST(ParticlePass, SkipMaskAndRemovalKeepTheWalk) {
  Fixture f(Streams{{0x7F}, {0xFE}});
  const Vec3 pos{0, 0, 0}, vel{1, 0, 0};
  _TKV_PSCmdList* wait = psGetCmdList(1, 0);
  _TKV_PSCmdList* end = psGetCmdList(1, 1);
  for (int link : {0, 1, 2}) {
    psCreateParticle(nullptr, link, 1, 0, 0, &wait->cmdList, 100, 0, &pos, &vel, 1, 0, 1, nullptr, 0);
    psCreateParticle(nullptr, link, 1, 0, 0, &end->cmdList, 100, 0, &pos, &vel, 1, 0, 1, nullptr, 0);
    psCreateParticle(nullptr, link, 1, 0, 0, &wait->cmdList, 100, 0, &pos, &vel, 1, 0, 1, nullptr, 0);
  }
  psUpdateParticles(0x60000);  // links 1 and 2 skipped
  EXPECT_EQ(f.env.particle_count(0), 2u);
  EXPECT_EQ(f.env.particle_count(1), 3u);
  EXPECT_EQ(f.env.particle_count(2), 3u);
  for (TKV_Particle* p : f.env.particles(0)) EXPECT_EQ(p->pos.x, 1.0f);
  for (TKV_Particle* p : f.env.particles(1)) EXPECT_EQ(p->pos.x, 0.0f);
  EXPECT_EQ(psState.numParticle, 8);
  psKillParticlesOnLink3();
  psUpdateParticles(0);
  EXPECT_EQ(psState.numParticle, 6);
}

TEST(ParticlePass, CallbackAllOnesRemoves) {
  Fixture f(Streams{{0x7F}});
  TKV_Particle* p = f.make();
  p->callback = [](TKV_Particle*) { return -1; };
  EXPECT_FALSE(f.step(p));
}

TEST(ParticleMotion, SpreadKeepsTheSpeed) {
  Fixture f(Streams{{0x7F}});
  TKV_Particle* p = f.make();
  p->vel = Vec3{0, 3, 4};
  psSpreadVelocity(p, 0.5f);
  const float s = std::sqrt(p->vel.x * p->vel.x + p->vel.y * p->vel.y + p->vel.z * p->vel.z);
  EXPECT_NEAR(s, 5.0f, 1e-4);
  const float cosang = (p->vel.y * 3 + p->vel.z * 4) / 25;
  EXPECT_NEAR(cosang, std::cos(0.5f), 1e-4);
}

TEST(ParticleMotion, AttractAndCapture) {
  Fixture f(Streams{{0x7F}});
  TKV_Particle* p = f.make(0, 100, Vec3{0, 0, 0});
  TKV_JObj* j = f.env.joint(4, 0, 0);
  EXPECT_EQ(psAttractToJObj(p, nullptr, 1, 1), 0);
  EXPECT_EQ(psAttractToJObj(p, j, 1, -1), 0);
  EXPECT_EQ(psAttractToJObj(p, j, 8, 1), 0);
  EXPECT_EQ(p->vel.x, 2.0f);  // D × strength / d² = 4 × 8 / 16
  EXPECT_EQ(psAttractToJObj(p, j, 8, 4), 1);
}

TEST(ParticleMotion, TornadoFollowsItsGenerator) {
  Fixture f(Streams{{0x7F}});
  TKV_Generator g{};
  g.pos = Vec3{10, 0, 0};
  g.aux.tornado = 0.5f;
  g.grav = 0.0f;
  g.radius = -2.0f;
  g.angle = 0.0f;
  const Vec3 pos{0, 0, 0}, vel{0, 1, 0};
  TKV_Particle* p = psCreateParticle(nullptr, 0, 1, 0x4, 0, nullptr, 100, 0, &pos, &vel, 1, 0.0f, 0.0f, &g, 1);
  ASSERT_NE(p, nullptr);
  // h = 0.5, θ = 0, r = 2: local (2, 0, 0.5) untilted.
  EXPECT_EQ(p->pos.x, 12.0f);
  EXPECT_EQ(p->pos.z, 0.5f);
  EXPECT_EQ(g.numChild, 1u);
  psKillParticle(p, nullptr);
  EXPECT_EQ(g.numChild, 0u);
}

TEST(ParticleMotion, PointJointSlotsHoldReferences) {
  ParticleEnv env;
  TKV_JObj* a = env.joint();
  TKV_JObj* b = env.joint();
  psSetPointJObjSlot(2, a);
  psSetPointJObjSlot(2, a);
  EXPECT_EQ(a->object.ref_count, 1);
  psSetPointJObjSlot(3, a);
  psSetPointJObjSlot(2, b);
  EXPECT_EQ(a->object.ref_count, 1);
  EXPECT_EQ(b->object.ref_count, 1);
  psSetPointJObjSlot(0, a);
  EXPECT_EQ(psState.pointJObj[3], nullptr);
  EXPECT_EQ(a->object.ref_count, 0);
  psSetPointJObjSlot(9, a);
  EXPECT_EQ(a->object.ref_count, 0);
}

}  // namespace
