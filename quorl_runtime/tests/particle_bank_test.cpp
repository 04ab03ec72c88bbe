#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>

#include "quorl_runtime/src/tu/particle.hpp"
#include "quorl_runtime/tests/particle_env.hpp"
#include "tests/support/panic_text.hpp"

namespace {

using quorl::test::panic_text;
using quorl_runtime_test::Desc;
using quorl_runtime_test::draws_from;
using quorl_runtime_test::ParticleEnv;
using quorl_runtime_test::TexGroup;
using quorl_runtime_test::wide_bank;

// --- Draws and arithmetic ---

TEST(ParticleDraw, InlineDrawFromSeedOne) {
  ParticleEnv env;
  EXPECT_EQ(ps_randf(), 41.0f / 65536.0f);
  EXPECT_EQ(rand_state.seed, 2745024u);
  EXPECT_EQ(TKV_RandSeedPtr, &rand_state.seed);
  EXPECT_EQ(rand_state.redirected, 0u);
  rand_state.seed = 1;
  EXPECT_EQ(TKV_RandiState(&rand_state, 100), 0);
}

TEST(ParticleDraw, RedirectedSeedAdvancesTheGamesSeed) {
  ParticleEnv env;
  std::uint32_t game_seed = 1;
  TKV_RandSeedPtr = &game_seed;
  EXPECT_EQ(ps_randf(), 41.0f / 65536.0f);
  EXPECT_EQ(game_seed, 2745024u);
  EXPECT_EQ(rand_state.seed, 1u);
  EXPECT_EQ(rand_state.redirected, 1u);
  TKV_RandSeedPtr = nullptr;
}

TEST(ParticleDraw, OverrideKeepsTheGamesSequence) {
  ParticleEnv env;
  rand_override_begin();
  ps_randf();
  ps_randf();
  rand_override_end();
  EXPECT_EQ(rand_state.seed, 1u);
  EXPECT_EQ(ps_randf(), draws_from(1, 1)[0]);
}

TEST(ParticleDraw, OverrideSlotReplacesTheDraw) {
  ParticleEnv env;
  particle::ps_randf_override.fn = [] { return 0.25f; };
  EXPECT_EQ(ps_randf(), 0.25f);
  EXPECT_EQ(rand_state.seed, 1u);
}

TEST(ParticleArithmetic, ConversionsAndFusedSteps) {
  struct Case {
    float v;
    std::int32_t want;
  } cases[] = {{2.9f, 2},          {-2.9f, -2},        {std::numeric_limits<float>::quiet_NaN(), 0},
               {3e9f, 0x7FFFFFFF}, {-3e9f, INT32_MIN}, {0.0f, 0}};
  for (const Case& c : cases) EXPECT_EQ(ps_to_s32(c.v), c.want) << c.v;
  const float inf = std::numeric_limits<float>::infinity();
  EXPECT_EQ(std::bit_cast<std::uint32_t>(ps_madd(inf, 0.0f, 1.0f)), 0x7FC00000u);
  // One rounding: 1 + 2^-24 + 2^-24 is 1 + 2^-23 in one step, 1 in two.
  const float e = 1.0f / 16777216.0f;
  EXPECT_EQ(ps_madd(e, 2.0f, 1.0f), 1.0f + 2 * e);
}

// --- Banks ---

std::uint32_t layer_of(const _TKV_PSCmdList* d) { return (d->kind >> 25) & 7; }

TEST(ParticleBanks, VersionsAndCounts) {
  struct Case {
    const char* name;
    std::uint16_t version;
    std::uint64_t first;
    int descs;
    std::uint32_t want_count;
  } cases[] = {{"version 0", 0, 0, 3, 3},
               {"0x40", 0x40, 0, 2, 2},
               {"0x41 from 10", 0x41, 10, 2, 12},
               {"0x42 from 3", 0x42, 3, 1, 4},
               {"0x43", 0x43, 0, 4, 4}};
  for (const Case& c : cases) {
    ParticleEnv env;
    std::vector<Desc> descs(static_cast<std::size_t>(c.descs));
    for (int i = 0; i < c.descs; ++i) descs[static_cast<std::size_t>(i)].life = static_cast<std::uint16_t>(100 + i);
    auto bank = wide_bank(descs, {TexGroup{}}, c.version, c.first);
    psInitDataBank(7, bank.cmd_ptr(), bank.tex_ptr(), nullptr, nullptr);
    EXPECT_EQ(psState.genNum[7], c.want_count) << c.name;
    _TKV_PSCmdList* d = psGetCmdList(7, static_cast<std::int32_t>(c.first));
    ASSERT_NE(d, nullptr) << c.name;
    EXPECT_EQ(d->life, 100) << c.name;
    EXPECT_EQ(psGetCmdList(7, static_cast<std::int32_t>(c.want_count)), nullptr) << c.name;
    if (c.first > 0) {
      EXPECT_EQ(psGetCmdList(7, static_cast<std::int32_t>(c.first) - 1), nullptr) << c.name;
    }
    EXPECT_EQ(psState.texNum[7], 1u);
  }
}

TEST(ParticleBanks, UnknownVersionsStop) {
  for (std::uint16_t v : {0x44, 0x3F, 0x1}) {
    ParticleEnv env;
    auto bank = wide_bank({Desc{}}, {}, v);
    EXPECT_EQ(panic_text([&] { psInitDataBank(2, bank.cmd_ptr(), bank.tex_ptr(), nullptr, nullptr); }),
              "psInitDataBanks: unknown version")
        << v;
  }
}

TEST(ParticleBanks, RelocationSetsLayerFourAndKeepsZeroOffsets) {
  ParticleEnv env;
  std::vector<Desc> descs(4);
  descs[0].kind = 0x0E000001;  // layer 7
  descs[1].present = false;
  descs[2].kind = 0x02000000;  // layer 1
  descs[3].kind = 0x80400000;
  auto bank = wide_bank(descs, {TexGroup{}}, 0);
  psInitDataBank(64, bank.cmd_ptr(), bank.tex_ptr(), nullptr, nullptr);
  EXPECT_EQ(psGetCmdList(64, 1), nullptr);
  for (int i : {0, 2, 3}) EXPECT_EQ(layer_of(psGetCmdList(64, i)), 4u) << i;
  EXPECT_EQ(psGetCmdList(64, 0)->kind, 0x08000001u);
  EXPECT_EQ(psGetCmdList(64, 3)->kind, 0x88400000u);
  EXPECT_EQ(bank.cmd[3], 0u);  // the missing description's word
}

TEST(ParticleBanks, PaletteOffsets) {
  struct Case {
    const char* name;
    TexGroup g;
    std::uint32_t relocated_words;
  } cases[] = {
      {"format 9, one shared palette", {3, 9, 1, 8, 8, 2, 1}, 4},
      {"format 9, num palettes", {3, 9, 1, 8, 8, 0, 0}, 6},
      {"format 8, palnum 2", {3, 8, 1, 8, 8, 2, 0}, 5},
      {"format 10, num palettes", {2, 10, 1, 8, 8, 0, 0}, 4},
      {"format 5, no palettes", {3, 5, 0, 8, 8, 4, 0}, 3},
  };
  for (const Case& c : cases) {
    ParticleEnv env;
    auto bank = wide_bank({Desc{}}, {TexGroup{}, c.g});
    const std::uint64_t before_after = bank.tex[bank.tex.size() - 1];
    EXPECT_EQ(psInitDataBankLocate(bank.cmd_ptr(), bank.tex_ptr(), nullptr), 2u);
    auto* g = reinterpret_cast<TKV_PSTexGroup*>(bank.tex[2]);
    const auto base = reinterpret_cast<std::uint64_t>(bank.tex.data());
    for (std::uint32_t w = 0; w < c.relocated_words; ++w) {
      auto* word = static_cast<std::uint64_t*>(psTexWord(g, w));
      ASSERT_GE(reinterpret_cast<std::uint64_t>(word), base) << c.name;
      EXPECT_EQ(*word, 0xC0DE0000u + 0x100 + w) << c.name << " word " << w;
    }
    EXPECT_EQ(bank.tex[bank.tex.size() - 1], before_after) << c.name;  // the pixel words themselves
  }
}

TEST(ParticleBanks, ZeroOffsetsStayZero) {
  ParticleEnv env;
  TexGroup g;
  g.num = 2;
  g.zero_image = true;
  TexGroup missing;
  missing.present = false;
  auto bank = wide_bank({Desc{}}, {g, missing});
  psInitDataBank(3, bank.cmd_ptr(), bank.tex_ptr(), nullptr, nullptr);
  EXPECT_EQ(psGetTexGroup(3, 1), nullptr);
  TKV_PSTexGroup* tg = psGetTexGroup(3, 0);
  ASSERT_NE(tg, nullptr);
  EXPECT_EQ(psTexWord(tg, 0), nullptr);
  EXPECT_NE(psTexWord(tg, 1), nullptr);
}

TEST(ParticleBanks, FormGroupsRelocateAndMustMatchTheTextureCount) {
  ParticleEnv env;
  auto bank = wide_bank({Desc{}}, {TexGroup{}});
  // One group of two forms.
  std::vector<std::uint64_t> form = {1, 16, 2, 40, 0, 0x1234};
  psInitDataBank(5, bank.cmd_ptr(), bank.tex_ptr(), nullptr, form.data());
  EXPECT_EQ(form[1], reinterpret_cast<std::uint64_t>(form.data()) + 16);
  EXPECT_EQ(form[3], reinterpret_cast<std::uint64_t>(form.data()) + 40);
  EXPECT_EQ(form[4], 0u);
  EXPECT_EQ(psState.formTable[5], form.data() + 1);

  auto other = wide_bank({Desc{}}, {TexGroup{}, TexGroup{}});
  std::vector<std::uint64_t> one = {1, 0};
  EXPECT_NE(panic_text([&] {
              psInitDataBank(6, other.cmd_ptr(), other.tex_ptr(), nullptr, one.data());
            }).find("particle form group count"),
            std::string::npos);
}

TEST(ParticleBanks, SlotsAboveSixtyFour) {
  ParticleEnv env;
  auto bank = wide_bank({Desc{}}, {});
  psInitDataBank(65, bank.cmd_ptr(), bank.tex_ptr(), nullptr, nullptr);
  EXPECT_EQ(bank.cmd[2], 24u);  // not relocated
  EXPECT_EQ(panic_text([&] { psRegisterDataBank(65, bank.cmd_ptr(), bank.tex_ptr(), nullptr, nullptr); }),
            "index out of bounds: the len is 65 but the index is 65");
}

TEST(ParticleBanks, Ids) {
  ParticleEnv env;
  EXPECT_EQ(psNextId(), 257);
  EXPECT_EQ(psNextId(), 258);
  psState.idnum = 65535;
  EXPECT_EQ(psNextId(), 256);
  EXPECT_EQ(psNextId(), 257);
}

TEST(ParticleBanks, InitClearsBanksListsAndPointJoints) {
  ParticleEnv env;
  auto bank = wide_bank({Desc{}}, {TexGroup{}});
  psInitDataBank(1, bank.cmd_ptr(), bank.tex_ptr(), nullptr, nullptr);
  TKV_Particle* p = psCreateParticleFromBank(nullptr, 2, 1, 0);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(psState.numParticle, 1);
  psState.pointJObj[0] = env.joint();
  psInitParticles();
  EXPECT_EQ(psState.genNum[1], 0u);
  EXPECT_EQ(psState.particles[2], nullptr);
  EXPECT_EQ(psState.numParticle, 0);
  EXPECT_EQ(psState.peakParticle, 0);
  EXPECT_EQ(psState.pointJObj[0], nullptr);
}

}  // namespace
