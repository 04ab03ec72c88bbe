#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "quorl_engine/src/audio/ax.hpp"
#include "quorl_engine/src/audio/engine.hpp"
#include "quorl_engine/src/audio/fx.hpp"
#include "quorl_engine/src/console/ax.hpp"
#include "tests/fixtures/audio_samples.hpp"

// The delay and the standard reverb on the auxiliary buses.
namespace {

namespace audio = quorl_engine::audio;
namespace console = quorl_engine::console;
namespace fx = quorl::fixtures;

TEST(AuxDelay, FramesAndGains) {
  struct Case {
    std::uint32_t ms, feedback, output;
    std::uint32_t frames, fb_gain, out_gain;
  } cases[] = {
      {0, 0, 100, 1, 0, 128},    {5, 0, 50, 1, 0, 64},  {10, 100, 0, 1, 128, 0}, {11, 0, 0, 2, 0, 0},
      {15, 0, 0, 2, 0, 0},       {100, 0, 0, 19, 0, 0}, {500, 0, 0, 99, 0, 0},   {260, 24, 35, 51, 30, 44},
      {310, 24, 35, 61, 30, 44}, {6, 0, 0, 1, 0, 0},
  };
  for (const Case& c : cases) {
    const auto st = audio::delay_state_new({c.ms, c.ms, c.ms}, {c.feedback, 0, 0}, {c.output, 0, 0});
    EXPECT_EQ(st.ch[0].frames, c.frames) << c.ms << " ms";
    EXPECT_EQ(st.ch[0].line.size(), c.frames * 160u);
    EXPECT_EQ(st.ch[0].feedback, c.fb_gain);
    EXPECT_EQ(st.ch[0].output, c.out_gain);
  }
}

// An impulse through a voice's aux A send comes back exactly frames x 160
// samples later, on the main bus.
TEST(AuxDelay, ImpulseReappearsExactlyFramesLater) {
  struct Case {
    std::uint32_t ms, frames, feedback;
  } cases[] = {{100, 19, 0}, {11, 2, 0}, {5, 1, 0}, {20, 3, 100}};
  for (const Case& c : cases) {
    console::AXInit(1 << 17);
    audio::ax_set_sfx_gain(100);
    std::vector<std::int16_t> pcm(2 * 160 * (c.frames * 3 + 2), 0);
    pcm[0] = 10000;
    {
      auto g = audio::sound_lock();
      const auto bytes = fx::pcm16_bytes(pcm);
      std::copy(bytes.begin(), bytes.end(), g.engine()->memory.begin());
      const auto block = fx::fx_delay_block({c.ms, c.ms, c.ms}, {c.feedback, c.feedback, c.feedback}, {100, 100, 100});
      ASSERT_EQ(audio::AXFXDelayInit(g.engine()->ax->fx, 0x80500000, block), 1);
      g.engine()->ax->set_aux(0, true, 0x80500000);
    }
    const int v = console::AXAcquireVoice(1, 0, 0).index;
    console::AXSetVoiceAddr(v, fx::ax_addr_block(0, 0x0A, 0, std::uint32_t(pcm.size() - 1) * 4, 0).data());
    console::AXSetVoiceAdpcm(v, fx::ax_adpcm_block({}, 0).data());
    console::AXSetVoiceMix(v, fx::ax_mix_block({0, 0, 0, 32768, 32768, 0, 0, 0, 0}).data());
    console::AXSetVoiceVe(v, 32767, 0);
    console::AXSetVoiceSrcRatio(v, 0x10000);
    console::AXSetVoiceState(v, 1);
    std::vector<std::int16_t> left, right;
    for (std::uint32_t k = 0; k < c.frames * 3; ++k) {
      auto g = audio::sound_lock();
      const auto& f = audio::render_engine_frame(*g.engine());
      for (int j = 0; j < 160; ++j) {
        left.push_back(f[2 * j]);
        right.push_back(f[2 * j + 1]);
      }
    }
    const std::int16_t hit = std::int16_t((10000 * 32767) >> 15);
    for (std::size_t i = 0; i < left.size(); ++i) {
      const std::size_t period = c.frames * 160;
      const bool echo = i == period || (c.feedback == 100 && i > 0 && i % period == 0);
      ASSERT_EQ(left[i], echo ? hit : 0) << c.ms << " ms, sample " << i;
      ASSERT_EQ(right[i], left[i]);
    }
    audio::remove_engine();
  }
}

TEST(AuxEffects, SlotsByOwner) {
  audio::FxSlots slots;
  const auto block = fx::fx_delay_block({10, 10, 10}, {0, 0, 0}, {100, 100, 100});
  EXPECT_EQ(audio::AXFXDelayInit(slots, 0, block), 0);
  for (std::uint32_t id = 1; id <= 4; ++id) EXPECT_EQ(audio::AXFXDelayInit(slots, id, block), 1);
  EXPECT_EQ(audio::AXFXDelayInit(slots, 5, block), 0);
  for (int s = 0; s < 4; ++s) EXPECT_EQ(slots[s].owner, std::uint32_t(s + 1));
  // Re-initialising the first owner reuses slot 0 with a new state.
  const auto longer = fx::fx_delay_block({100, 100, 100}, {0, 0, 0}, {100, 100, 100});
  EXPECT_EQ(audio::AXFXDelayInit(slots, 1, longer), 1);
  EXPECT_EQ(std::get<audio::DelayState>(slots[0].state).ch[0].frames, 19u);
  // A short block is refused.
  EXPECT_EQ(audio::AXFXDelayInit(slots, 1, std::span(longer).first(95)), 0);
}

TEST(AuxReverb, RefusalsAndFigures) {
  struct Refused {
    float coloration, mix, time, damping, pre_delay;
  } refused[] = {
      {0.5f, 0.5f, 0.005f, 0.5f, 0.0f}, {0.5f, 0.5f, 1.0f, 0.5f, 0.2f},  {0.5f, 0.5f, 11.0f, 0.5f, 0.0f},
      {0.5f, 1.5f, 1.0f, 0.5f, 0.0f},   {-0.1f, 0.5f, 1.0f, 0.5f, 0.0f}, {0.5f, 0.5f, 1.0f, 1.2f, 0.0f},
      {0.5f, 0.5f, 1.0f, 0.5f, -0.01f},
  };
  for (const auto& r : refused) {
    audio::FxSlots slots;
    EXPECT_EQ(
        audio::AXFXReverbStdInit(slots, 7, fx::fx_reverb_block(r.coloration, r.mix, r.time, r.damping, r.pre_delay)),
        0);
    EXPECT_EQ(slots[0].owner, 0u);
    EXPECT_TRUE(std::holds_alternative<std::monostate>(slots[0].state));
  }
  // A failed init frees the slot it had.
  audio::FxSlots slots;
  ASSERT_EQ(audio::AXFXDelayInit(slots, 7, fx::fx_delay_block({10, 10, 10}, {0, 0, 0}, {0, 0, 0})), 1);
  EXPECT_EQ(audio::AXFXReverbStdInit(slots, 7, fx::fx_reverb_block(0.5f, 0.5f, 0.005f, 0.5f, 0.0f)), 0);
  EXPECT_EQ(slots[0].owner, 0u);
  // A NaN passes the range checks.
  EXPECT_EQ(audio::AXFXReverbStdInit(slots, 8, fx::fx_reverb_block(0.5f, 0.5f, 1.0f, std::nanf(""), 0.0f)), 1);

  struct Figures {
    float damping_in, pre_delay;
    float damping;
    std::uint32_t pre_delay_samples;
  } figures[] = {
      {0.0f, 0.00003f, 0.91f, 0},
      {1.0f, 0.1f, 0.15f, 3200},
      {0.64f, 0.002f, 0.438f, 64},
      {0.5f, 0.0f, 0.55f, 0},
  };
  for (const auto& f : figures) {
    auto made = audio::reverb_state_new(0.5f, 1.88f, 1.0f, f.damping_in, f.pre_delay);
    ASSERT_TRUE(std::holds_alternative<audio::ReverbState>(made));
    const auto& st = std::get<audio::ReverbState>(made);
    EXPECT_NEAR(st.damping, f.damping, 1e-6);
    EXPECT_EQ(st.pre_delay_time, f.pre_delay_samples);
    EXPECT_EQ(st.pre_delay_line[0].size(), f.pre_delay_samples);
    EXPECT_EQ(st.c[0].length, 1791u);
    EXPECT_EQ(st.c[1].length, 2001u);
    EXPECT_EQ(st.ap[4].length, 435u);
    EXPECT_EQ(st.ap[5].length, 151u);
    EXPECT_EQ(st.c[3].out_point, 2u);
    EXPECT_FLOAT_EQ(st.comb_coef[0], std::pow(10.0f, -5367.0f / (1.88f * 32000.0f)));
    EXPECT_FLOAT_EQ(st.comb_coef[5], std::pow(10.0f, -5997.0f / (1.88f * 32000.0f)));
  }
}

TEST(AuxReverb, MixZeroPassesSixTenthsAndMixOneOnlyTheTail) {
  for (float mix : {0.0f, 1.0f}) {
    auto made = audio::reverb_state_new(0.5f, 1.0f, mix, 0.5f, 0.0f);
    auto& st = std::get<audio::ReverbState>(made);
    audio::BusBuffers bus;
    std::vector<std::int32_t> out_l;
    for (int k = 0; k < 40; ++k) {
      bus.l.fill(1000);
      bus.r.fill(-1000);
      bus.s.fill(0);
      audio::AXFXReverbStdCallback(st, bus);
      out_l.insert(out_l.end(), bus.l.begin(), bus.l.end());
      if (mix == 0.0f) {
        for (int j = 0; j < 160; ++j) {
          ASSERT_EQ(bus.l[j], 600);
          ASSERT_EQ(bus.r[j], -600);
        }
      }
    }
    if (mix == 1.0f) {
      // Nothing comes back before the comb lines' delay; then the tail does.
      for (int i = 0; i < 1780; ++i) ASSERT_EQ(out_l[i], 0) << i;
      EXPECT_NE(out_l.back(), 0);
    }
  }
}

TEST(AuxReverb, RunsOnTheBusThroughTheFrame) {
  console::AXInit(1 << 12);
  {
    auto g = audio::sound_lock();
    auto& ax = *g.engine()->ax;
    ASSERT_EQ(audio::AXFXReverbStdInit(ax.fx, 0x80600000, fx::fx_reverb_block(0.5f, 0.0f, 1.88f, 0.64f, 0.002f)), 1);
    ax.set_aux(1, true, 0x80600000);
    // A voice sends 1000 to aux B left.
    const auto bytes = fx::pcm16_bytes(std::vector<std::int16_t>(400, 1000));
    std::copy(bytes.begin(), bytes.end(), g.engine()->memory.begin());
  }
  const int v = console::AXAcquireVoice(1, 0, 0).index;
  console::AXSetVoiceAddr(v, fx::ax_addr_block(0, 0x0A, 0, 399 * 4, 0).data());
  console::AXSetVoiceAdpcm(v, fx::ax_adpcm_block({}, 0).data());
  console::AXSetVoiceMix(v, fx::ax_mix_block({0, 0, 0, 0, 0, 0, 32768, 0, 0}).data());
  console::AXSetVoiceVe(v, 32767, 0);
  console::AXSetVoiceSrcRatio(v, 0x10000);
  console::AXSetVoiceState(v, 1);
  auto g = audio::sound_lock();
  const auto& f = audio::render_engine_frame(*g.engine());
  // Mix 0: the bus comes back as 0.6 x its input, only on the left.
  for (int j = 0; j < 160; ++j) {
    ASSERT_EQ(f[2 * j], std::int16_t(float((1000 * 32767) >> 15) * 0.6f)) << j;
    ASSERT_EQ(f[2 * j + 1], 0);
  }
  audio::remove_engine();
}

}  // namespace
