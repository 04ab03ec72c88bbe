// The particle scene booted through the composition root on a synthetic
// disc: banks from a stage and an effect archive, generators on links 0 to
// 3 (one following a moving joint) and the two particle processes. Every
// frame's particle and generator records give a digest; a load at frame 300
// replays the same digests, a second process whose memory sits elsewhere
// agrees, and the render step never moves the game's random sequence.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "quorl_core/src/hash_constants.hpp"
#include "quorl_engine/src/host/frame.hpp"
#include "quorl_engine/src/host/host.hpp"
#include "quorl_link/tests/scene_replay.hpp"
#include "quorl_runtime/src/imports.hpp"
#include "quorl_runtime/src/tu/generator.hpp"
#include "quorl_runtime/src/tu/particle.hpp"
#include "tests/fixtures/particle_bank.hpp"
#include "tests/fixtures/scene/particle_scene.hpp"
#include "tests/support/temp_dir.hpp"

namespace {

namespace host = quorl_engine::host;
namespace particles = quorl::fixtures::scene::particles;
using particles::state;

constexpr int frames_total = 600;
constexpr int save_at = 300;

struct Digest {
  std::uint64_t h = quorl::fnv::offset64;
  template <typename T>
  void add(const T& v) {
    h = quorl::fnv::fold64(h, reinterpret_cast<const unsigned char*>(&v), sizeof(v));
  }
  void add(const Vec3& v) {
    add(v.x);
    add(v.y);
    add(v.z);
  }
};

// Values only: the records' pointers differ between processes.
void add_particle(Digest& d, const TKV_Particle* p) {
  d.add(p->kind), d.add(p->bank), d.add(p->texGroup), d.add(p->poseNum), d.add(p->palNum);
  d.add(p->sizeCount), d.add(p->primColCount), d.add(p->envColCount);
  for (int c = 0; c < 4; ++c) d.add(p->primCol[c]), d.add(p->envCol[c]), d.add(p->primColTarget[c]);
  d.add(p->cmdWait), d.add(p->loopCount), d.add(p->linkNo), d.add(p->idnum);
  d.add(p->cmdPtr), d.add(p->cmdMarkPtr), d.add(p->cmdLoopPtr), d.add(p->life);
  d.add(p->vel), d.add(p->grav), d.add(p->fric), d.add(p->pos), d.add(p->size), d.add(p->rotate);
  d.add(p->aCmpCount), d.add(p->aCmpMode), d.add(p->aCmpParam1), d.add(p->aCmpParam2);
  d.add(p->matRGB), d.add(p->matA), d.add(p->matColCount), d.add(p->rotateCount), d.add(p->sizeTarget);
  d.add(p->trail), d.add(p->gen != nullptr ? p->gen->idnum : 0);
}

void add_generator(Digest& d, const TKV_Generator* g) {
  d.add(g->kind), d.add(g->random), d.add(g->count), d.add(g->genLife), d.add(g->type);
  d.add(g->bank), d.add(g->linkNo), d.add(g->idnum), d.add(g->life), d.add(g->pos), d.add(g->vel);
  d.add(g->numChild), d.add(g->aux.tornado);
}

std::string row() {
  Digest d;
  for (int link = 0; link < PS_LINKS; ++link) {
    for (const TKV_Particle* p = psState.particles[link]; p != nullptr; p = p->next) add_particle(d, p);
  }
  for (const TKV_Generator* g = psState.generators; g != nullptr; g = g->next) add_generator(d, g);
  d.add(psState.numParticle), d.add(psState.numGenerator), d.add(TKV_RandSeed());
  std::ostringstream out;
  out << std::hex << d.h << ' ' << psState.numParticle << ' ' << psState.numGenerator << " | ";
  for (std::uint32_t w : host::frame_hash_words()) out << w << ' ';
  return out.str();
}

struct Counts {
  std::uint32_t particles[4] = {};
  std::uint32_t generators = 0;
};

void count(Counts* counts) {
  for (int link = 0; link < 4; ++link) {
    for (const TKV_Particle* p = psState.particles[link]; p != nullptr; p = p->next) ++counts->particles[link];
  }
  for (const TKV_Generator* g = psState.generators; g != nullptr; g = g->next) ++counts->generators;
}

struct Passes {
  quorl_link_test::Replay replay;
  Counts counts;  // over every frame of the first pass
  std::uint32_t peak_particles = 0;
};

Passes run_particles() {
  Passes run;
  auto after_first = [&](int f) {
    count(&run.counts);
    if (f == frames_total - 1) run.peak_particles = psState.peakParticle;
  };
  run.replay = quorl_link_test::run_and_replay(
      &particles::boot, {.frames = frames_total, .save_at = save_at, .row = &row, .after_first = after_first});
  EXPECT_EQ(state.render_moved_seed, 0u);
  return run;
}

bool inside(const TKV_Archive* archive, const void* p) {
  const auto* b = static_cast<const std::uint8_t*>(p);
  return b >= archive->data && b < archive->data + archive->header.data_size;
}

TEST(ParticleScene, TheBanksComeFromTheArchivesInTheWidenedLayout) {
  quorl::test::TempDir dir;
  setenv("QUORL_ENGINE_HEADLESS", "1", 1);
  auto booted = particles::boot(dir.path / "game.iso");
  ASSERT_TRUE(booted) << booted.error();
  ASSERT_NE(state.cmd_public, nullptr);
  ASSERT_NE(state.tex_public, nullptr);
  ASSERT_NE(state.eff_public, nullptr);
  // The publics are the native banks the archive service decoded on load,
  // not the archives' bytes.
  ASSERT_NE(state.stage, nullptr);
  ASSERT_NE(state.effect, nullptr);
  EXPECT_EQ(TKV_ArchiveGetPublicAddress(state.stage, quorl::fixtures::stage_cmd_symbol), state.cmd_public);
  EXPECT_EQ(TKV_ArchiveGetPublicAddress(state.stage, quorl::fixtures::stage_tex_symbol), state.tex_public);
  EXPECT_EQ(TKV_ArchiveGetPublicAddress(state.effect, particles::effect_symbol), state.eff_public);
  EXPECT_FALSE(inside(state.stage, state.cmd_public));
  EXPECT_FALSE(inside(state.stage, state.tex_public));
  EXPECT_FALSE(inside(state.effect, state.eff_public));
  EXPECT_EQ(psState.genNum[particles::stage_slot], 6u);
  EXPECT_EQ(psState.texNum[particles::stage_slot], 3u);
  EXPECT_EQ(psState.genNum[particles::effect_slot], 1u);
  for (int i = 0; i < 6; ++i) {
    _TKV_PSCmdList* d = psGetCmdList(particles::stage_slot, i);
    ASSERT_NE(d, nullptr) << i;
    EXPECT_EQ((d->kind >> 25) & 7, 4u) << i;
  }
  EXPECT_EQ(psGetCmdList(particles::stage_slot, 1)->type, 8);
  EXPECT_EQ(psGetCmdList(particles::stage_slot, 1)->life, 50);
  EXPECT_EQ(psGetCmdList(particles::stage_slot, 0)->random, -2.5f);
  EXPECT_EQ((&psGetCmdList(particles::stage_slot, 0)->cmdList)[0], 0xA0);
  // Images and palettes stay in the archive's bytes, in the console's byte
  // order.
  auto marker = [](void* p) {
    const auto* b = static_cast<const std::uint8_t*>(p);
    return std::uint32_t(b[0]) << 24 | std::uint32_t(b[1]) << 16 | std::uint32_t(b[2]) << 8 | b[3];
  };
  TKV_PSTexGroup* plain = psGetTexGroup(particles::stage_slot, 0);
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(plain->fmt, 5u);
  EXPECT_EQ(marker(psTexWord(plain, 2)), 0xC0DE0002u);
  TKV_PSTexGroup* ci4 = psGetTexGroup(particles::stage_slot, 1);
  EXPECT_EQ(marker(psTexWord(ci4, 3)), 0xC0DE0103u);  // its second palette
  TKV_PSTexGroup* ci8 = psGetTexGroup(particles::stage_slot, 2);
  EXPECT_EQ(ci8->palflag, 1);
  EXPECT_EQ(marker(psTexWord(ci8, 2)), 0xC0DE0202u);  // the one shared palette
  // The engine turned the big-endian operand switch on at boot: the first
  // frames' sparks read their size target from the stream.
  EXPECT_EQ(psState.bigEndianOperands, 1);
  host::Engine engine = *booted;
  ASSERT_EQ(host::step_frame(engine) & 0xFF, 1u);
  ASSERT_NE(psState.particles[0], nullptr);
  EXPECT_EQ(psState.particles[0]->sizeTarget, 0.25f);
  EXPECT_EQ(psState.particles[0]->primColTarget[0], 0x40);
  // Generators on links 0 to 3; the link-3 one follows the arm joint.
  std::vector<int> links;
  for (TKV_Generator* g = psState.generators; g != nullptr; g = g->next) links.push_back(g->linkNo);
  EXPECT_EQ(std::count(links.begin(), links.end(), 3), 1);
  EXPECT_EQ(links.size(), 5u);
}

TEST(ParticleScene, SixHundredFramesAndALoadReplaysThem) {
  Passes run = run_particles();
  ASSERT_EQ(run.replay.first.size(), static_cast<std::size_t>(frames_total - save_at));
  EXPECT_EQ(run.replay.first, run.replay.again);
  EXPECT_NE(run.replay.first[0], run.replay.first[1]);
  for (int link = 0; link < 4; ++link) EXPECT_GT(run.counts.particles[link], 0u) << link;
  EXPECT_GT(run.peak_particles, 20u);
}

// Runs in a child process (started by the test below).
TEST(ParticleSceneChild, WriteRows) {
  if (!quorl_link_test::write_replay_rows("QUORL_PTCL_SCENE_OUT", "QUORL_PTCL_SCENE_SHIFT",
                                          [] { return run_particles().replay; })) {
    GTEST_SKIP() << "run by ParticleScene.TwoProcessesAtDifferentAddressesAgree";
  }
}

TEST(ParticleScene, TwoProcessesAtDifferentAddressesAgree) {
  quorl_link_test::expect_two_processes_agree("QUORL_PTCL_SCENE_OUT", "QUORL_PTCL_SCENE_SHIFT",
                                              "ParticleSceneChild.WriteRows");
}

}  // namespace
