// Particle banks written in the console's layout, decoded by the archive
// service's custom decoders ("ptclcmd", "ptcltex", "efdat") and registered
// by the particle runtime: the widened layout the decoders make is the one
// psInitDataBank takes.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "quorl_runtime/src/tu/generator.hpp"
#include "quorl_runtime/src/tu/particle.hpp"
#include "quorl_runtime/tests/particle_env.hpp"
#include "quorl_types/src/custom/custom_decoders.hpp"
#include "tests/fixtures/custom_files.hpp"
#include "tests/fixtures/particle_bank.hpp"
#include "tests/fixtures/record_image.hpp"

namespace {

namespace td = quorl::tcdecode;
namespace cu = quorl_types::custom;
namespace fx = quorl::fixtures;
using quorl_runtime_test::ParticleEnv;

struct Decoded {
  fx::RecordImage image;
  td::Finished done;
  void* cmd = nullptr;
  void* tex = nullptr;
  void* eff = nullptr;
};

std::unique_ptr<Decoded> decode(const fx::ParticleArchive& a, bool effect = false) {
  auto out = std::make_unique<Decoded>();
  out->image = fx::record_image(a.builder);
  td::Decoder d(out->image.data, out->image.relocs);
  d.set_object_starts(fx::extent_list(a.builder));
  auto run = [&](const char* tag, std::uint32_t at) { return d.cached(*cu::find_custom_product(tag), at); };
  void* eff = effect ? run("efdat", a.eff) : nullptr;
  void* cmd = effect ? nullptr : run("ptclcmd", a.cmd);
  void* tex = effect ? nullptr : run("ptcltex", a.tex);
  out->done = td::finish(std::move(d));
  out->cmd = cu::custom_result(cmd);
  out->tex = cu::custom_result(tex);
  out->eff = cu::custom_result(eff);
  if (out->eff != nullptr) {
    auto* words = static_cast<std::uint64_t*>(out->eff);
    out->cmd = reinterpret_cast<void*>(words[0]);
    out->tex = reinterpret_cast<void*>(words[1]);
  }
  return out;
}

std::vector<fx::PtclDesc> descs() {
  std::vector<fx::PtclDesc> d(3);
  d[0].life = 7;
  d[0].kind = 0x0E000003;
  d[0].cmd = fx::PtclCmd{}.b({0x83}).f(1.5f).f(-2.0f).b({0x41, 0x01, 0x02, 0xFE}).bytes;
  d[1].present = false;
  d[2].type = 5;
  d[2].random = -2.0f;
  d[2].param1 = 3.0f;
  d[2].cmd = {0x7F};
  return d;
}

std::vector<fx::PtclTexGroup> groups() {
  fx::PtclTexGroup plain, ci4, ci8, missing;
  plain.num = 2;
  plain.fmt = 4;
  ci4.num = 2;
  ci4.fmt = 8;
  ci4.palnum = 1;
  ci8.num = 3;
  ci8.fmt = 9;
  missing.present = false;
  fx::PtclTexGroup ci10;
  ci10.num = 1;
  ci10.fmt = 10;
  ci10.palflag = 1;
  return {plain, ci4, ci8, missing, ci10};
}

std::uint32_t marker(void* p) {
  const auto* b = static_cast<const std::uint8_t*>(p);
  return std::uint32_t(b[0]) << 24 | std::uint32_t(b[1]) << 16 | std::uint32_t(b[2]) << 8 | b[3];
}

TEST(ParticleDecodedBanks, StageBankRegistersAndRuns) {
  ParticleEnv env;
  auto a = fx::stage_particle_builder(descs(), groups());
  auto dec = decode(a);
  ASSERT_NE(dec->cmd, nullptr);
  ASSERT_NE(dec->tex, nullptr);
  psInitDataBank(64, static_cast<std::uint64_t*>(dec->cmd), static_cast<std::uint64_t*>(dec->tex), nullptr, nullptr);
  EXPECT_EQ(psState.genNum[64], 3u);
  EXPECT_EQ(psState.texNum[64], 5u);
  EXPECT_EQ(psGetCmdList(64, 1), nullptr);
  _TKV_PSCmdList* d0 = psGetCmdList(64, 0);
  ASSERT_NE(d0, nullptr);
  EXPECT_EQ(d0->life, 7);
  EXPECT_EQ(d0->kind, 0x08000003u);
  EXPECT_EQ(psGetCmdList(64, 2)->param1, 3.0f);
  EXPECT_EQ(psGetCmdList(64, 2)->random, -2.0f);
  // Images and palettes point into the decoded image, each where the
  // console's offsets said.
  const std::uint32_t want[5][4] = {{0xC0DE0000, 0xC0DE0001, 0, 0},
                                    {0xC0DE0100, 0xC0DE0101, 0xC0DE0102, 0},
                                    {0xC0DE0200, 0xC0DE0201, 0xC0DE0202, 0xC0DE0203},
                                    {},
                                    {0xC0DE0400, 0xC0DE0401, 0, 0}};
  const std::uint32_t words[5] = {2, 3, 6, 0, 2};
  for (int g = 0; g < 5; ++g) {
    TKV_PSTexGroup* tg = psGetTexGroup(64, g);
    if (g == 3) {
      EXPECT_EQ(tg, nullptr);
      continue;
    }
    ASSERT_NE(tg, nullptr) << g;
    for (std::uint32_t w = 0; w < std::min<std::uint32_t>(words[g], 4); ++w)
      EXPECT_EQ(marker(psTexWord(tg, w)), want[g][w]) << g << " " << w;
  }
  // A particle of description 0 runs its stream from the decoded bytes.
  TKV_Particle* p = psCreateParticleFromBank(nullptr, 0, 64, 0);
  ASSERT_NE(p, nullptr);
  psUpdateParticle(p, nullptr);
  EXPECT_EQ(p->pos.x, 1.5f);
  EXPECT_EQ(p->pos.y, -2.0f);
  EXPECT_EQ(p->poseNum, 1);
  EXPECT_EQ(p->kind & 0x400, 0x400u);  // group 0 has two images
  EXPECT_EQ(p->cmdWait, 1);
}

TEST(ParticleDecodedBanks, VersionedBank) {
  ParticleEnv env;
  auto a = fx::stage_particle_builder(descs(), groups(), 0x41, 10);
  auto dec = decode(a);
  psInitDataBank(30, static_cast<std::uint64_t*>(dec->cmd), static_cast<std::uint64_t*>(dec->tex), nullptr, nullptr);
  EXPECT_EQ(psState.genNum[30], 13u);
  EXPECT_EQ(psGetCmdList(30, 10)->life, 7);
  EXPECT_EQ(psGetCmdList(30, 11), nullptr);
  EXPECT_EQ(psGetCmdList(30, 12)->type, 5);
  EXPECT_EQ(psGetCmdList(30, 9), nullptr);
  TKV_Generator* g = psCreateGenerator(0, 30, 12);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->aux.rect.len[0], 3.0f);
}

TEST(ParticleDecodedBanks, CorruptVersionIsRefusedByTheDecoder) {
  auto a = fx::stage_particle_builder(descs(), groups(), 0x44);
  auto dec = decode(a);
  EXPECT_EQ(dec->cmd, nullptr);
  ASSERT_FALSE(dec->done.issues.empty());
  EXPECT_NE(dec->done.issues[0].find("unknown version 0x44"), std::string::npos) << dec->done.issues[0];
}

TEST(ParticleDecodedBanks, EffectBank) {
  ParticleEnv env;
  auto a = fx::effect_particle_builder("effTest", descs(), groups(), 2);
  auto dec = decode(a, true);
  ASSERT_NE(dec->eff, nullptr);
  ASSERT_NE(dec->cmd, nullptr);
  psInitDataBank(2, static_cast<std::uint64_t*>(dec->cmd), static_cast<std::uint64_t*>(dec->tex), nullptr, nullptr);
  EXPECT_EQ(psState.genNum[2], 3u);
  EXPECT_EQ(psGetCmdList(2, 0)->life, 7);
  float lifetime;
  std::memcpy(&lifetime, static_cast<std::uint8_t*>(dec->eff) + 16 + 40, 4);
  EXPECT_EQ(lifetime, 31.0f);
}

}  // namespace
