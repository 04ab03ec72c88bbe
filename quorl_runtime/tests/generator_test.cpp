#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "quorl_runtime/src/tu/generator.hpp"
#include "quorl_runtime/tests/particle_env.hpp"
#include "tests/support/capture_stderr.hpp"
#include "tests/support/panic_text.hpp"

namespace {

using quorl::test::panic_text;
using quorl_runtime_test::Desc;
using quorl_runtime_test::draws_from;
using quorl_runtime_test::ParticleEnv;
using quorl_runtime_test::TexGroup;
using quorl_runtime_test::wide_bank;
using quorl_runtime_test::WideBank;

constexpr float kTwoPi = 6.2831855f;

struct Fixture {
  ParticleEnv env;
  WideBank bank;
  explicit Fixture(const std::vector<Desc>& descs, std::uint32_t seed = 1) {
    TexGroup plain, shared;
    shared.fmt = 9;
    shared.palflag = 1;
    bank = wide_bank(descs, {plain, shared});
    psInitDataBank(2, bank.cmd_ptr(), bank.tex_ptr(), nullptr, nullptr);
    rand_state.seed = seed;
  }
};

Desc rate(float random, std::uint32_t kind = 0) {
  Desc d;
  d.random = random;
  d.kind = kind;
  d.life = 100;
  d.cmd = {0x7F};
  return d;
}

TEST(GeneratorCreate, RefusesBadLinksBanksAndIndices) {
  Desc missing;
  missing.present = false;
  Fixture f({rate(-1), missing});
  EXPECT_EQ(psCreateGenerator(8, 2, 0), nullptr);
  EXPECT_EQ(psCreateGenerator(0, 65, 0), nullptr);
  EXPECT_EQ(psCreateGenerator(0, 2, 2), nullptr);
  EXPECT_EQ(psCreateGenerator(0, 2, 1), nullptr);
  EXPECT_EQ(psCreateGenerator(0, 3, 0), nullptr);  // nothing registered there
  EXPECT_EQ(psState.numGenerator, 0);
  TKV_Generator* g = psCreateGenerator(7, 2, 0);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->idnum, 257);
  EXPECT_EQ(g->linkNo, 7);
  EXPECT_EQ(g->bank, 2);
  EXPECT_EQ(g->kind, 0x08000000u);  // layer 4 from relocation
  EXPECT_EQ(g->pos.x, 0.0f);
  f.env.pool_cap = static_cast<std::uint32_t>(f.env.live.size());
  EXPECT_EQ(psCreateGenerator(0, 2, 0), nullptr);
}

TEST(GeneratorCreate, StartCountsAndPaletteBit) {
  struct Case {
    float random;
    std::uint32_t kind;
    float want;
  } cases[] = {{-2.5f, 0, 0.0f}, {-0.5f, 0x100, 1.0f}, {-1.0f, 0x100, 0.0f}, {0.5f, 0x100, 0.99999988f}};
  for (const Case& c : cases) {
    Fixture f({rate(c.random, c.kind)});
    TKV_Generator* g = psCreateGenerator(0, 2, 0);
    EXPECT_EQ(g->count, c.want) << c.random << " " << c.kind;
    EXPECT_EQ(rand_state.seed, 1u);
  }
  Fixture f({rate(3.0f)});
  TKV_Generator* g = psCreateGenerator(0, 2, 0);
  EXPECT_EQ(g->count, draws_from(1, 1)[0]);
  Desc d = rate(-1);
  d.texGroup = 1;
  Fixture h({d});
  EXPECT_EQ(psCreateGenerator(0, 2, 0)->kind & 0x10, 0x10u);
}

std::vector<std::size_t> emissions(Fixture& f, int passes) {
  std::vector<std::size_t> out;
  std::size_t before = psState.numParticle;
  for (int i = 0; i < passes; ++i) {
    tkv_8039EE24(0);
    out.push_back(psState.numParticle - before);
    before = psState.numParticle;
  }
  (void)f;
  return out;
}

TEST(GeneratorPass, RateCases) {
  struct Case {
    const char* name;
    float random;
    std::uint32_t kind;
    std::vector<std::size_t> want;
  } cases[] = {
      {"2.5 a frame", -2.5f, 0, {2, 3, 2, 3, 2, 3}},
      {"0.5 from one", -0.5f, 0x100, {1, 1, 0, 1, 0, 1}},
      {"0.5 from zero", -0.5f, 0, {0, 1, 0, 1, 0, 1}},
      {"one a frame", -1.0f, 0, {1, 1, 1, 1, 1, 1}},
  };
  for (const Case& c : cases) {
    Fixture f({rate(c.random, c.kind)});
    ASSERT_NE(psCreateGenerator(0, 2, 0), nullptr);
    EXPECT_EQ(emissions(f, 6), c.want) << c.name;
  }
}

TEST(GeneratorPass, RandomRateDrawsEachPass) {
  Fixture f({rate(2.0f)}, 7);
  TKV_Generator* g = psCreateGenerator(0, 2, 0);
  auto r = draws_from(7, 2);
  float count = r[0];
  count = static_cast<float>(double(2.0f) * r[1] + count);
  tkv_8039EE24(0);
  EXPECT_EQ(psState.numParticle, count >= 1.0f ? 1u : 0u);
  EXPECT_EQ(g->count, count >= 1.0f ? count - 1.0f : count);
}

TEST(GeneratorPass, GenLifeOneEmitsThenGoesOrIsDeferred) {
  Desc d = rate(-1);
  d.genLife = 1;
  d.life = 2;
  Fixture f({d});
  TKV_Generator* g = psCreateGenerator(0, 2, 0);
  tkv_8039EE24(0);
  // Its particle lives, so the removal waits.
  EXPECT_EQ(psState.numParticle, 1);
  ASSERT_EQ(f.env.generators().size(), 1u);
  EXPECT_EQ(g->genLife, 1);
  EXPECT_EQ(g->random, 0.0f);
  psUpdateParticles(0);
  psUpdateParticles(0);
  EXPECT_EQ(psState.numParticle, 0);
  EXPECT_EQ(g->numChild, 0u);
  tkv_8039EE24(0);
  EXPECT_EQ(f.env.generators().size(), 0u);
  EXPECT_EQ(psState.numGenerator, 0);

  Desc e = rate(-1);
  e.genLife = 1;
  e.cmd = {0xFE};  // its particle ends in its first step
  Fixture h({e});
  psCreateGenerator(0, 2, 0);
  tkv_8039EE24(0);
  EXPECT_EQ(h.env.generators().size(), 0u);
}

TEST(GeneratorPass, SkipMaskAndFrozen) {
  Fixture f({rate(-1)});
  TKV_Generator* a = psCreateGenerator(0, 2, 0);
  TKV_Generator* b = psCreateGenerator(1, 2, 0);
  TKV_Generator* c = psCreateGenerator(3, 2, 0);
  c->kind |= 0x800;
  tkv_8039EE24(0x60000);
  EXPECT_EQ(f.env.particle_count(0), 1u);
  EXPECT_EQ(f.env.particle_count(1), 0u);
  EXPECT_EQ(f.env.particle_count(3), 0u);
  tkv_8039EE24(0x90000);
  EXPECT_EQ(f.env.particle_count(0), 1u);
  EXPECT_EQ(f.env.particle_count(1), 1u);
  (void)a;
  (void)b;
}

TEST(GeneratorList, OutsideThePassANewGeneratorGoesSecond) {
  Fixture f({rate(-1)});
  TKV_Generator* a = psCreateGenerator(0, 2, 0);
  TKV_Generator* b = psCreateGenerator(0, 2, 0);
  TKV_Generator* c = psCreateGenerator(0, 2, 0);
  EXPECT_EQ(f.env.generators(), (std::vector<TKV_Generator*>{a, c, b}));
}

TEST(GeneratorList, MadeDuringThePassRunsInIt) {
  // Each particle of description 0 starts a generator of description 1.
  Desc starter = rate(-1);
  starter.genLife = 1;
  starter.cmd = {0xA5, 0x00, 0x01, 0x7F};
  Desc child = rate(-1);
  Fixture f({starter, child});
  TKV_Generator* first = psCreateGenerator(0, 2, 0);
  TKV_Generator* other = psCreateGenerator(0, 2, 1);
  tkv_8039EE24(0);
  auto list = f.env.generators();
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0], first);
  TKV_Generator* made = list[1];
  EXPECT_EQ(list[2], other);
  // The new generator emitted in the same pass and took the particle's id.
  EXPECT_EQ(made->idnum, first->idnum);
  EXPECT_EQ(f.env.particle_count(0), 3u);
  EXPECT_EQ(made->type & 0x100, 0x100u);
}

TEST(GeneratorRemove, WithParticlesAndType80) {
  Fixture f({rate(-3)});
  TKV_Generator* a = psCreateGenerator(0, 2, 0);
  TKV_Generator* b = psCreateGenerator(0, 2, 0);
  tkv_8039EE24(0);
  EXPECT_EQ(psState.numParticle, 6);
  EXPECT_EQ(psRemoveGenerator(a, nullptr), a);  // deferred
  EXPECT_EQ(a->genLife, 1);
  a->type |= 0x80;
  EXPECT_EQ(psRemoveGenerator(a, nullptr), nullptr);
  EXPECT_EQ(psState.numParticle, 3);
  for (TKV_Particle* p : f.env.particles(0)) EXPECT_EQ(p->gen, b);
  EXPECT_EQ(f.env.generators(), (std::vector<TKV_Generator*>{b}));
}

TEST(GeneratorRemove, ByJoint) {
  Fixture f({rate(-1)});
  TKV_JObj* root = f.env.joint();
  TKV_JObj* kid = f.env.joint();
  TKV_JObj* inst = f.env.joint();
  TKV_JObj* below = f.env.joint();
  root->child = kid;
  kid->next = inst;
  inst->flags = JOBJ_INSTANCE;
  inst->child = below;
  TKV_Generator* g_root = tkv_8039EFAC(0, 2, 0, root);
  TKV_Generator* g_kid = tkv_8039EFAC(0, 2, 0, kid);
  TKV_Generator* g_inst = tkv_8039EFAC(0, 2, 0, inst);
  TKV_Generator* g_below = tkv_8039EFAC(0, 2, 0, below);
  EXPECT_EQ(g_root->type & 0x700, 0x700u);
  EXPECT_EQ(root->object.ref_count, 1);
  tkv_8039D5DC(root);
  EXPECT_EQ(f.env.generators(), (std::vector<TKV_Generator*>{g_below}));
  EXPECT_EQ(root->object.ref_count, 0);
  EXPECT_EQ(psState.cursor, g_below);
  tkv_8039D580(below);
  EXPECT_TRUE(f.env.generators().empty());
  EXPECT_EQ(psState.cursor, nullptr);
  (void)g_kid;
  (void)g_inst;
}

TEST(GeneratorRemove, ByJointWithParticlesAndRecord) {
  Desc d = rate(-1);
  d.kind = 0x20000;
  Fixture f({d});
  TKV_JObj* j = f.env.joint();
  TKV_Generator* g = tkv_8039EFAC(0, 2, 0, j);
  ASSERT_NE(g->appsrt, nullptr);
  EXPECT_EQ(g->type & 0x200, 0u);
  EXPECT_EQ(g->type & 0x800, 0x800u);
  tkv_8039EE24(0);
  EXPECT_EQ(psState.numParticle, 1);
  EXPECT_EQ(g->appsrt->usedCount, 2);
  tkv_8039D688(j);
  EXPECT_EQ(psState.numParticle, 0);
  EXPECT_TRUE(f.env.generators().empty());
  EXPECT_EQ(psState.numAppSRT, 0);
}

TEST(GeneratorRemove, OneAnywhere) {
  Fixture f({rate(-1)});
  TKV_Generator* a = psCreateGenerator(0, 2, 0);
  TKV_Generator* b = psCreateGenerator(0, 2, 0);
  TKV_Generator* c = psCreateGenerator(0, 2, 0);
  tkv_8039D4DC(c);
  EXPECT_EQ(f.env.generators(), (std::vector<TKV_Generator*>{a, b}));
  EXPECT_EQ(psState.cursor, b);
}

// --- Shapes: where the particles land ---

struct Shot {
  Vec3 pos, vel;
};

std::vector<Shot> shots(int link = 0) {
  std::vector<Shot> out;
  std::vector<TKV_Particle*> list;
  for (TKV_Particle* p = psState.particles[link]; p != nullptr; p = p->next) list.insert(list.begin(), p);
  for (TKV_Particle* p : list)
    out.push_back({Vec3{p->pos.x - p->vel.x, p->pos.y - p->vel.y, p->pos.z - p->vel.z}, p->vel});
  return out;
}

Desc shape(std::uint16_t type, float random, float radius, float angle) {
  Desc d = rate(random);
  d.type = type;
  d.radius = radius;
  d.angle = angle;
  return d;
}

TEST(GeneratorShapes, SteppedDiscQuarterTurns) {
  Desc d = shape(0, -4, -2, -0.0001f);
  Fixture f({d}, 99);
  TKV_Generator* g = psCreateGenerator(0, 2, 0);
  g->pos = Vec3{10, 0, 0};
  tkv_8039EE24(0);
  auto s = shots();
  ASSERT_EQ(s.size(), 4u);
  const float start = draws_from(99, 1)[0] * (kTwoPi / 4);
  for (int k = 0; k < 4; ++k) {
    const float b = start + k * (kTwoPi / 4);
    EXPECT_NEAR(s[k].pos.x, 10 + 2 * std::cos(b), 1e-4) << k;
    EXPECT_NEAR(s[k].pos.y, 2 * std::sin(b), 1e-4) << k;
    EXPECT_EQ(s[k].pos.z, 0.0f) << k;
  }
}

TEST(GeneratorShapes, Line) {
  Desc d = shape(1, -1, 0, 0);
  d.param1 = 4;
  d.param2 = 0;
  d.param3 = -2;
  d.vx = 0.5f;
  Fixture f({d}, 5);
  psCreateGenerator(0, 2, 0);
  tkv_8039EE24(0);
  auto s = shots();
  ASSERT_EQ(s.size(), 1u);
  const float r = draws_from(5, 1)[0];
  EXPECT_EQ(s[0].pos.x, 4 * r);
  EXPECT_EQ(s[0].pos.z, -2 * r);
  EXPECT_EQ(s[0].vel.x, 0.5f);
}

TEST(GeneratorShapes, DiscWithRandomRadiusAndTilt) {
  // Shape 3: radius fraction square-rooted, speed scaled by it.
  Desc d = shape(3, -1, 2, 0.5f);
  d.vz = 3;
  Fixture f({d}, 11);
  psCreateGenerator(0, 2, 0);
  tkv_8039EE24(0);
  auto s = shots();
  ASSERT_EQ(s.size(), 1u);
  auto r = draws_from(11, 2);
  const float m = std::sqrt(r[0]);
  const float b = r[1] * kTwoPi;
  EXPECT_NEAR(s[0].pos.x, 2 * m * std::cos(b), 1e-4);
  EXPECT_NEAR(s[0].pos.y, 2 * m * std::sin(b), 1e-4);
  const float o = 0.5f * m;
  EXPECT_NEAR(s[0].vel.z, 3 * m * std::cos(o), 1e-4);
  EXPECT_NEAR(s[0].vel.x, 3 * m * std::cos(b) * std::sin(o), 1e-4);
}

TEST(GeneratorShapes, RectFacesAndSphereShell) {
  Desc rect = shape(5, -1, 0, 0);
  rect.param1 = -4;  // the x faces
  rect.param2 = 2;
  rect.param3 = 6;
  Desc sphere = shape(8, -1, -3, 0);
  sphere.vz = 2;
  Fixture f({rect, sphere}, 21);
  psCreateGenerator(0, 2, 0);
  tkv_8039EE24(0);
  auto s = shots();
  ASSERT_EQ(s.size(), 1u);
  auto r = draws_from(21, 3);
  const float u = r[0] > 0.5f ? 1.0f : 0.0f;
  EXPECT_EQ(s[0].pos.x, (u - 0.5f) * -4);
  EXPECT_EQ(s[0].pos.y, (r[1] - 0.5f) * 2);
  EXPECT_EQ(s[0].pos.z, (r[2] - 0.5f) * 6);
  TKV_Generator* g = psCreateGenerator(1, 2, 1);
  EXPECT_EQ(g->aux.sphere[0], 2.0f);
  tkv_8039EE24(0);
  auto t = shots(1);
  ASSERT_EQ(t.size(), 1u);
  const Vec3 p = t[0].pos;
  EXPECT_NEAR(std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z), 3.0f, 1e-4);  // fixed radius
  const Vec3 v = t[0].vel;
  EXPECT_NEAR(std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z), 2.0f, 1e-4);
}

TEST(GeneratorShapes, ConeAndCylinderHeights) {
  Desc cone = shape(6, -1, -1, 0.25f);
  cone.param3 = 5;
  Desc cyl = shape(7, -1, -1, 0.25f);
  cyl.param3 = 5;
  Fixture f({cone, cyl}, 31);
  psCreateGenerator(0, 2, 0);
  psCreateGenerator(1, 2, 1);
  tkv_8039EE24(0);
  auto r = draws_from(31, 4);
  auto c = shots(0);
  ASSERT_EQ(c.size(), 1u);
  EXPECT_EQ(c[0].pos.z, r[1] * 5);
  EXPECT_NEAR(std::hypot(c[0].pos.x, c[0].pos.y), 1 - r[1], 1e-5);
  auto y = shots(1);
  ASSERT_EQ(y.size(), 1u);
  EXPECT_EQ(y[0].pos.z, r[3] * 5);
  EXPECT_NEAR(std::hypot(y[0].pos.x, y[0].pos.y), 1, 1e-5);
}

TEST(GeneratorShapes, TornadoParticlesTurnAroundTheGenerator) {
  Desc d = shape(2, -1, -2, 0);
  d.vz = 0.5f;
  d.grav = 0.1f;
  Fixture f({d}, 41);
  TKV_Generator* g = psCreateGenerator(0, 2, 0);
  g->pos = Vec3{1, 1, 1};
  tkv_8039EE24(0);
  TKV_Particle* p = psState.particles[0];
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->kind & 0x4, 0x4u);
  EXPECT_EQ(g->aux.tornado, 0.5f);
  // Two steps along: the height grows by the speed each frame.
  psUpdateParticles(0);
  EXPECT_NEAR(p->vel.z, 1.0f, 1e-6);
  const float dx = p->pos.x - 1, dy = p->pos.y - 1;
  EXPECT_NEAR(std::hypot(dx, dy), 2.0f, 1e-4);
  EXPECT_NEAR(p->pos.z, 2.0f, 1e-5);
}

TEST(GeneratorJoints, FollowAndPlace) {
  Fixture f({rate(-1)});
  TKV_JObj* j = f.env.joint(5, 6, 7);
  TKV_Generator* g = tkv_8039EFAC(0, 2, 0, j);
  tkv_8039EE24(0);
  EXPECT_EQ(g->pos.x, 5.0f);
  EXPECT_EQ(g->pos.z, 7.0f);
  j->mtx[3] = 8;
  tkv_8039EE24(0);
  EXPECT_EQ(g->pos.x, 8.0f);
  auto s = shots();
  ASSERT_EQ(s.size(), 2u);
  EXPECT_EQ(s[1].pos.x, 8.0f);
}

TEST(GeneratorJoints, PendingGeneratorsArePlacedOnce) {
  Desc d = rate(-1);
  d.vx = 1;
  Fixture f({d});
  TKV_JObj* j = f.env.joint(1, 2, 3);
  // A quarter turn about z: x goes to y.
  const float m[12] = {0, -1, 0, 1, 1, 0, 0, 2, 0, 0, 1, 3};
  std::memcpy(j->mtx, m, sizeof(m));
  TKV_Generator* a = tkv_8039F6CC(2, 0, 0, j);
  TKV_Generator* b = tkv_8039F6CC(2, 0, 1, nullptr);
  TKV_Generator* c = tkv_8039F6CC(2, 0, 3, j);
  ASSERT_NE(psPendingGenerators, nullptr);
  std::vector<TKV_Generator*> order;
  for (_TKV_SList* n = psPendingGenerators; n != nullptr; n = n->next)
    order.push_back(reinterpret_cast<TKV_Generator*>(n->data));
  EXPECT_EQ(order, (std::vector<TKV_Generator*>{a, c, b}));
  EXPECT_EQ(j->object.ref_count, 2);
  tkv_8039EE24(0);
  EXPECT_EQ(psPendingGenerators, nullptr);
  EXPECT_EQ(a->jobj, nullptr);
  EXPECT_EQ(j->object.ref_count, 0);
  EXPECT_EQ(a->pos.y, 2.0f);
  EXPECT_NEAR(a->vel.y, 1.0f, 1e-6);
  EXPECT_NEAR(a->vel.x, 0.0f, 1e-6);
}

TEST(GeneratorJoints, StageSlotClearDropsLinkThree) {
  Fixture f({rate(-1)});
  TKV_Generator* a = tkv_8039F6CC(2, 0, 3, nullptr);
  TKV_Generator* b = tkv_8039F6CC(2, 0, 0, nullptr);
  TKV_Generator* c = psCreateGenerator(3, 2, 0);
  TKV_Generator* d = psCreateGenerator(3, 2, 0);
  tkv_8039EE24(0);  // every generator emits once; their particles live
  TKV_Generator* e = psCreateGenerator(3, 2, 0);
  TKV_Generator* x = tkv_8039F6CC(2, 0, 3, nullptr);
  TKV_Generator* y = tkv_8039F6CC(2, 0, 0, nullptr);
  TKV_StageSlotParticlesClear();
  // Pending nodes of link 3 gone, generators with live particles deferred.
  ASSERT_NE(psPendingGenerators, nullptr);
  EXPECT_EQ(reinterpret_cast<TKV_Generator*>(psPendingGenerators->data), y);
  EXPECT_EQ(psPendingGenerators->next, nullptr);
  auto list = f.env.generators();
  EXPECT_EQ(std::count(list.begin(), list.end(), e), 0);
  EXPECT_EQ(std::count(list.begin(), list.end(), x), 0);
  EXPECT_EQ(std::count(list.begin(), list.end(), c), 1);
  EXPECT_EQ(c->genLife, 1);
  EXPECT_EQ(std::count(list.begin(), list.end(), d), 1);
  EXPECT_EQ(std::count(list.begin(), list.end(), b), 1);
  (void)a;
}

TEST(GeneratorJoints, SlistPoolExhaustedStops) {
  Fixture f({rate(-1)});
  f.env.pool_cap = static_cast<std::uint32_t>(f.env.live.size()) + 1;  // the generator, then nothing
  EXPECT_EQ(panic_text([] { tkv_8039F6CC(2, 0, 0, nullptr); }), "list:76 list");
}

TEST(GeneratorCreate, Link3HookAndTrace) {
  Fixture f({rate(-1)});
  generator::psCreateGenerator_link3.fn = [] { return 1; };
  EXPECT_EQ(psCreateGenerator(0, 2, 0)->linkNo, 3);
  generator::psCreateGenerator_link3.fn = nullptr;
  const std::string text = quorl::test::capture_stderr([] {
    psSetTrace(true);
    psCreateGenerator(1, 2, 0);
    tkv_8039EE24(0);
    psSetTrace(false);
  });
  EXPECT_NE(text.find("GEN new id 0x102 link 1 bank 2 idx 0 type 0x0 kind 0x8000000 random -1 count 0 life 100 "
                      "genLife 0 vel 0 0 0 size 1 radius 0 angle 0\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("GEN emit id 0x102 count 1 type 0x0\n"), std::string::npos) << text;
}

TEST(GeneratorFromParticle, BindsLayerAndPlacement) {
  Desc d = rate(-1);
  Fixture f({d, d});
  TKV_JObj* j = f.env.joint();
  TKV_Generator* parent = tkv_8039EFAC(0, 2, 0, j);
  parent->type |= 0x1000;
  const Vec3 pos{3, 4, 5}, vel{0, 0, 0};
  TKV_Particle* p = psCreateParticle(nullptr, 0, 2, 0, 0, nullptr, 10, 0, &pos, &vel, 1, 0, 1, parent, 0);
  TKV_Generator* g = psCreateGeneratorFromParticle(p, 1, 1, 6);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->idnum, p->idnum);
  EXPECT_EQ(g->jobj, j);
  EXPECT_EQ(j->object.ref_count, 2);
  EXPECT_EQ(g->type & 0x1F00, 0x1700u);
  EXPECT_EQ((g->kind >> 25) & 7, 6u);
  EXPECT_EQ(g->pos.y, 4.0f);
}

TEST(GeneratorAppSRT, BeginAndRemove) {
  Fixture f({rate(-1)});
  TKV_Generator* g = psCreateGenerator(0, 2, 0);
  TKV_psAppSRT* srt = psAddGeneratorAppSRT_begin(g, 1);
  ASSERT_NE(srt, nullptr);
  EXPECT_EQ(srt->scale.y, 1.0f);
  EXPECT_EQ(srt->usedCount, 1);
  EXPECT_EQ(srt->status, 1);
  EXPECT_EQ(srt->idnum, g->idnum);
  tkv_8039EE24(0);
  TKV_Particle* p = psState.particles[0];
  EXPECT_EQ(p->appsrt, srt);
  EXPECT_EQ(srt->usedCount, 2);
  EXPECT_EQ(psRemoveParticleAppSRT(p), 1);
  EXPECT_EQ(psRemoveParticleAppSRT(p), 0xFFFF);
  EXPECT_EQ(psState.numAppSRT, 1);
  f.env.pool_cap = static_cast<std::uint32_t>(f.env.live.size());
  EXPECT_EQ(psAddParticleAppSRT_begin(p, 0), nullptr);
  EXPECT_EQ(p->appsrt, nullptr);
}

}  // namespace
