#include <gtest/gtest.h>
#include <unistd.h>

#include "quorl_engine/src/audio/bank_tables.hpp"
#include "quorl_engine/src/audio/synth.hpp"
#include "tests/fixtures/audio_samples.hpp"
#include "tests/fixtures/disc_builder.hpp"

// The bank catalogue: start-up, languages, group requests, eviction by
// class, the load order and loading for one sound.
namespace {

namespace audio = quorl_engine::audio;
namespace fx = quorl::fixtures;

// A bank file of two short tones, sound numbers 100 b and 100 b + 1.
fx::Bytes bank_file(int bank) {
  fx::SsmBank layout;
  layout.first = bank * 100;
  fx::add_tone(layout, 200 + 10 * bank, 14 * 100, 8000);
  fx::add_tone(layout, 300 + 10 * bank, 14 * 100, 8000);
  return fx::ssm_file(layout);
}

std::shared_ptr<const audio::DiscImage> disc(const std::vector<int>& missing = {}) {
  static std::map<std::vector<int>, std::shared_ptr<const audio::DiscImage>> made;
  if (auto it = made.find(missing); it != made.end()) return it->second;
  fx::DiscBuilder d;
  const auto prog = [](std::uint32_t id) {
    return std::vector<std::uint32_t>{0x01000000u | id, 0x0000000Au, 0x0F000000u};
  };
  // Block 0 has 134 programs keying sounds 0 and 1 in turn (ids 132 and 133
  // are the held sounds); block b > 0 two, keying sounds 100 b and 100 b + 1.
  std::vector<std::uint32_t> starts;
  std::vector<std::vector<std::uint32_t>> programs;
  for (int b = 0; b < audio::bank_count; ++b) {
    starts.push_back(std::uint32_t(programs.size()));
    for (int k = 0; k < (b == 0 ? 134 : 2); ++k) programs.push_back(prog(std::uint32_t(b * 100 + k % 2)));
  }
  d.file("audio/us/kravv2.sem", fx::sem_file(fx::sem_with_programs(starts, programs)));
  for (int b = 0; b < audio::bank_count; ++b)
    if (std::find(missing.begin(), missing.end(), b) == missing.end())
      d.file(std::string("audio/us/") + audio::bank_file_name(b), bank_file(b));
  const std::string path = fmt::format("{}quorl_synth_plan_{}_{}.iso", ::testing::TempDir(), getpid(), made.size());
  d.write(path);
  auto image = audio::open_disc_image(path);
  EXPECT_TRUE(image) << image.error();
  made[missing] = *image;
  return *image;
}

struct Synth {
  std::unique_ptr<audio::AxState> ax = audio::ax_state_new();
  std::unique_ptr<audio::SynthEngine> s = std::make_unique<audio::SynthEngine>(*ax);
  std::vector<std::string> log;
  explicit Synth(const std::vector<int>& missing = {}) {
    s->log_lines = &log;
    auto r = audio::SynthStart(*s, disc(missing));
    EXPECT_TRUE(r) << r.error();
  }
  std::vector<std::int32_t> region_banks(int region) {
    std::vector<std::int32_t> out;
    for (const auto& f : s->files[region]) out.push_back(f.first / 100);
    return out;
  }
};

TEST(SynthPlan, StartDefinesRegionsEffectsScriptAndMainBank) {
  Synth y;
  EXPECT_EQ(y.s->regions, 3);
  EXPECT_EQ(y.s->bounds[1] - y.s->bounds[0], 2045824u);
  EXPECT_EQ(y.s->bounds[2] - y.s->bounds[1], 911456u);
  EXPECT_EQ(y.s->bounds[3] - y.s->bounds[2], 3291584u + 2389184u);
  EXPECT_EQ(y.s->effect_control, 2u | 2u << 8 | 4u << 12);
  EXPECT_TRUE(y.ax->aux_a.enabled);
  EXPECT_TRUE(y.ax->aux_b.enabled);
  EXPECT_TRUE(y.s->script);
  EXPECT_EQ(y.region_banks(0), std::vector<std::int32_t>{0});
  EXPECT_TRUE(y.s->started);
  // Without a disc: the script's error is the answer.
  audio::AxState ax;
  audio::SynthEngine bare(ax);
  auto r = audio::SynthStart(bare, nullptr);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "no audio filesystem");
}

TEST(SynthPlan, LanguageLoadsTheResidentBanks) {
  Synth y;
  audio::SynthLoadLanguage(*y.s, 1, true);
  EXPECT_EQ(y.region_banks(1), (std::vector<std::int32_t>{51, 1, 54}));
  EXPECT_EQ(y.region_banks(2), std::vector<std::int32_t>{2});
  for (int b : {51, 1, 54, 2}) EXPECT_EQ(y.s->bank_state[b], 2) << b;
  EXPECT_EQ(y.s->bank_state[0], -1);
}

TEST(SynthPlan, GroupRequestsLoadInOrder) {
  Synth y;
  audio::SynthRequestGroups(*y.s, 4, audio::char_bank_mask(20) | audio::char_bank_mask(0));
  audio::SynthPlanBanks(*y.s);
  EXPECT_EQ(y.region_banks(2), (std::vector<std::int32_t>{6, 10}));
  EXPECT_EQ(y.s->bank_state[6], 2);
  EXPECT_EQ(y.s->bank_state[10], 2);
  EXPECT_NE(audio::SynthFindSound(*y.s, 1001), nullptr);
  // Planning again without a change loads nothing.
  const auto entries = y.s->bank_entry;
  y.s->fs = nullptr;  // a load now would fail and clear its entry number
  audio::SynthPlanBanks(*y.s);
  EXPECT_EQ(y.s->bank_entry, entries);
  EXPECT_EQ(y.region_banks(2), (std::vector<std::int32_t>{6, 10}));
  // Unrequesting every group stops the planner before it changes anything.
  audio::SynthUnrequestGroups(*y.s, 0x1F);
  audio::SynthPlanBanks(*y.s);
  EXPECT_EQ(y.s->bank_state[6], 1);  // unconfirmed
  EXPECT_EQ(y.region_banks(2), (std::vector<std::int32_t>{6, 10}));
}

TEST(SynthPlan, EvictionGoesByClass) {
  Synth y;
  audio::SynthRequestGroups(*y.s, 4 | 8, 1ull << 6 | 1ull << 34);
  audio::SynthPlanBanks(*y.s);
  ASSERT_EQ(y.region_banks(2), (std::vector<std::int32_t>{6, 34}));
  // Room for the fighter bank 6 and the new fighter bank 8 only.
  y.s->capacity = audio::bank_size(6) + audio::bank_size(8);
  audio::SynthUnrequestGroups(*y.s, 4 | 8);
  audio::SynthRequestGroups(*y.s, 4, 1ull << 8);
  audio::SynthPlanBanks(*y.s);
  EXPECT_EQ(y.s->bank_state[34], -1);  // class 2 went first
  EXPECT_EQ(y.s->bank_entry[34], -1);
  EXPECT_EQ(y.s->bank_state[6], 1);  // class 3 kept: not wanted, not confirmed
  EXPECT_EQ(y.s->bank_state[8], 2);
  EXPECT_EQ(audio::SynthFindSound(*y.s, 3400), nullptr);
  EXPECT_NE(audio::SynthFindSound(*y.s, 600), nullptr);
  // Moved together: bank 6 first, bank 8 right after it.
  EXPECT_EQ(y.region_banks(2), (std::vector<std::int32_t>{6, 8}));
  EXPECT_EQ(y.s->files[2][1].offset, y.s->files[2][0].offset + y.s->files[2][0].size);
  // Less room still: the fighter bank goes too.
  y.s->capacity = audio::bank_size(9);
  audio::SynthUnrequestGroups(*y.s, 4);
  audio::SynthRequestGroups(*y.s, 4, 1ull << 9);
  audio::SynthPlanBanks(*y.s);
  EXPECT_EQ(y.region_banks(2), std::vector<std::int32_t>{9});
}

TEST(SynthPlan, MatchBanksAndAMissingFile) {
  Synth y({11});
  const std::int32_t kinds[] = {0, 40};
  audio::SynthRequestMatchBanks(*y.s, kinds, 70, 8);
  EXPECT_EQ(y.region_banks(2), (std::vector<std::int32_t>{6, 10, 40}));
  EXPECT_EQ(y.s->bank_state[11], 2);  // missing, but handled
  EXPECT_EQ(y.s->bank_entry[11], -1);
  EXPECT_EQ(y.s->aux_level, 64);
  // Its sounds have no data.
  const std::int32_t vid = audio::TKV_AudioSFXStartParam(*y.s, 110000, 254, 128, 0, 7);
  ASSERT_GE(vid, 0);
  audio::AXDriverCallback(*y.s);
  EXPECT_TRUE(y.log.back().ends_with(" nodata")) << y.log.back();
}

TEST(SynthPlan, LoadingBankForOneSound) {
  Synth y;
  const std::int32_t running = audio::TKV_AudioSFXStartParam(*y.s, 1, 254, 128, 0, 7);
  audio::AXDriverCallback(*y.s);
  ASSERT_GE(running, 0);
  // Bank 0: nothing loaded, nothing stopped.
  EXPECT_GE(audio::SynthPlayLoadingBank(*y.s, 0), 0);
  EXPECT_EQ(y.s->entries[running & 127].state(), 1u);
  EXPECT_TRUE(y.s->files[2].empty());
  // Bank 7: everything keyed off, region 2 holds bank 7 alone.
  audio::SynthRequestGroups(*y.s, 4, 1ull << 6);
  audio::SynthPlanBanks(*y.s);
  const std::int32_t vid = audio::SynthPlayLoadingBank(*y.s, 70001);
  EXPECT_GE(vid, 0);
  EXPECT_EQ(y.s->entries[running & 127].state(), 0u);
  EXPECT_EQ(y.region_banks(2), std::vector<std::int32_t>{7});
  EXPECT_EQ(y.s->bank_state[7], 2);
  EXPECT_EQ(y.s->bank_state[6], -1);
  EXPECT_EQ(y.s->request[6], -1);
  audio::AXDriverCallback(*y.s);
  EXPECT_TRUE(y.log.back().ends_with(" keyed")) << y.log.back();
}

std::vector<std::string> lines_with(const std::vector<std::string>& trace, std::string_view word) {
  std::vector<std::string> out;
  for (const auto& l : trace)
    if (l.find(std::string(" ") + std::string(word) + " ") != std::string::npos)
      out.push_back(l.substr(l.find(' ') + 1));
  return out;
}

TEST(SynthLevels, FullLevelsGiveTheChannelValues) {
  Synth y;
  y.s->trace.emplace();
  audio::SynthUpdateVolumes(*y.s, true);
  EXPECT_EQ(y.s->master, 1.0f);
  EXPECT_EQ(lines_with(*y.s->trace, "UAV"),
            (std::vector<std::string>{"UAV 223 4 2 0 0", "UAV 223 4 3 0 0", "UAV 223 4 4 0 0", "UAV 223 4 5 0 0",
                                      "UAV 223 4 6 0 0", "UAV 223 4 7 0 0", "UAV 223 4 8 0 0", "UAV 254 4 1 0 0"}));
  EXPECT_EQ(lines_with(*y.s->trace, "SSV"), std::vector<std::string>{"SSV 1065353216 0 0 0 0"});
  EXPECT_EQ(lines_with(*y.s->trace, "MIXGRP"), (std::vector<std::string>{"MIXGRP 5 1 32 0 0", "MIXGRP 6 1 32 0 0",
                                                                         "MIXGRP 8 1 1 0 0", "MIXGRP 7 1 1 0 0"}));
  EXPECT_EQ(y.s->channel_sends[7][1], 1);
  EXPECT_EQ(y.s->channel_sends[5][1], 32);
  // The channels fade to their targets in four frames.
  for (int i = 0; i < 4; ++i) audio::AXDriverCallback(*y.s);
  EXPECT_EQ(y.s->channels[2].current, 223.0f / 255.0f);
  EXPECT_EQ(y.s->fading_channels, 0);
  // Nothing changed: nothing applied again.
  y.s->trace->clear();
  audio::SynthUpdateVolumes(*y.s, false);
  EXPECT_TRUE(y.s->trace->empty());
}

TEST(SynthLevels, PausingTheGame) {
  Synth y;
  audio::SynthUpdateVolumes(*y.s, true);
  y.s->trace.emplace();
  audio::SynthPauseGame(*y.s, true);
  audio::SynthFrame(*y.s);
  EXPECT_EQ(lines_with(*y.s->trace, "PAUSE"),
            (std::vector<std::string>{"PAUSE 5 0 0 0 0", "PAUSE 6 0 0 0 0", "PAUSE 8 0 0 0 0", "PAUSE 7 0 0 0 0"}));
  EXPECT_EQ(lines_with(*y.s->trace, "UAV"),
            (std::vector<std::string>{"UAV 44 4 4 0 0", "UAV 44 4 5 0 0", "UAV 44 4 6 0 0", "UAV 44 4 7 0 0",
                                      "UAV 44 4 8 0 0", "UAV 50 4 1 0 0"}));
  EXPECT_EQ(y.s->paused_channels, 1 << 5 | 1 << 6 | 1 << 7 | 1 << 8);
  EXPECT_LT(audio::TKV_AudioSFXStartParam(*y.s, 1, 254, 128, 0, 7), 0);
  audio::SynthPauseGame(*y.s, false);
  EXPECT_EQ(y.s->paused_channels, 0);
  // Levels clamp.
  audio::SynthSetMasterLevel(*y.s, 500);
  audio::SynthSetAuxLevel(*y.s, -3);
  EXPECT_EQ(y.s->master_level, 127);
  EXPECT_EQ(y.s->aux_level, 0);
  audio::SynthSetAuxLevelFromStage(*y.s, 2, 15);
  EXPECT_EQ(y.s->aux_level, 136);
}

TEST(SynthLevels, HeldSoundsDuckAndEndThroughTheirGroup) {
  Synth y;
  audio::SynthLoadBank(*y.s, 54, 1);
  y.s->trace.emplace();
  y.s->held_a.on = 1;
  y.s->held_a.countdown = 3;
  audio::SynthFrame(*y.s);
  ASSERT_GE(y.s->held_a.vid, 0);
  EXPECT_EQ(y.s->held_a.volume, 127);
  EXPECT_EQ(y.s->duck, 0.2f);
  EXPECT_EQ(lines_with(*y.s->trace, "START").front(), "START 132 254 128 5 4");
  audio::AXDriverCallback(*y.s);
  const std::int32_t node = y.s->entries[y.s->held_a.vid & 127].node;
  EXPECT_GT(node, 0);
  y.s->trace->clear();
  audio::SynthFrame(*y.s);
  audio::SynthFrame(*y.s);  // the countdown ran out: off
  EXPECT_EQ(y.s->held_a.vid, -1);
  EXPECT_EQ(y.s->duck, 1.0f);
  EXPECT_EQ(lines_with(*y.s->trace, "START").back(), "START 540000 254 128 5 4");
  EXPECT_EQ(y.s->nodes[node & 63].flags, 0);
  audio::AXDriverCallback(*y.s);  // the silent id keys its note on group 5
  EXPECT_EQ(y.s->nodes[node & 63].flags, audio::node_flag::released);
}

TEST(SynthLevels, RecentMemoryAndFlush) {
  Synth y;
  y.s->recent[0] = {1, 2};
  y.s->recent[1] = {10001, 1};
  audio::SynthFrame(*y.s);
  EXPECT_EQ(y.s->recent[1].first, 540000);
  EXPECT_EQ(y.s->recent[0], std::make_pair(1, 1));
  y.s->trace.emplace();
  audio::SynthResetSoundsDeferred(*y.s);
  audio::SynthFrame(*y.s);
  EXPECT_EQ(lines_with(*y.s->trace, "START").back(), "START 1 254 128 0 7");
  EXPECT_EQ(y.s->recent[0].first, 540000);
  EXPECT_FALSE(y.s->flush);
}

TEST(SynthLevels, LanguageSwitch) {
  Synth y;
  y.s->language = 1;
  y.s->trace.emplace();
  audio::SynthSetLanguage(*y.s, 1, 1);
  EXPECT_EQ(lines_with(*y.s->trace, "KOALL").size(), 1u);
  EXPECT_TRUE(lines_with(*y.s->trace, "START").empty());
  EXPECT_TRUE(y.s->files[1].empty());
  audio::SynthSetLanguage(*y.s, 1, 0);  // "/audio/" holds no script here
  EXPECT_EQ(y.s->prefix, "/audio/");
  EXPECT_FALSE(y.s->script);
  EXPECT_EQ(lines_with(*y.s->trace, "START").back(), "START 1 254 128 0 7");
}

}  // namespace
