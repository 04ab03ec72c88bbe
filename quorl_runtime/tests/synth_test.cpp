#include "quorl_runtime/src/tu/synth.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "quorl_core/src/console_math.hpp"

namespace {

using namespace synth;

// Records the console voice calls of the synth.
struct Voices {
  static inline std::vector<std::string> log;
  static inline std::vector<AXPBMIX> mixes;
  static inline std::vector<std::int32_t> ended;
  AXVPB voices[64]{};

  Voices() {
    log.clear();
    mixes.clear();
    ended.clear();
    reset_synth_nodes();
    for (std::uint32_t i = 0; i < 64; ++i) voices[i].index = i;
    AXFreeVoice.fn = [](AXVPB* v) { log.push_back(fmt::format("free {}", v->index)); };
    AXSetVoiceVeDelta.fn = [](AXVPB* v, std::int16_t d) { log.push_back(fmt::format("delta {} {}", v->index, d)); };
    AXSetVoiceVe.fn = [](AXVPB* v, const AXPBVE* ve) { log.push_back(fmt::format("ve {} {}", v->index, ve->volume)); };
    AXSetVoiceSrcRatio.fn = [](AXVPB* v, float r) { log.push_back(fmt::format("ratio {} {}", v->index, r)); };
    AXSetVoicePriority.fn = [](AXVPB* v, std::uint32_t p) { log.push_back(fmt::format("prio {} {}", v->index, p)); };
    AXSetVoiceMix.fn = [](AXVPB*, const AXPBMIX* m) { mixes.push_back(*m); };
    AXSetVoiceItdOn.fn = [](AXVPB* v) { log.push_back(fmt::format("itd {}", v->index)); };
    AXSetVoiceItdTarget.fn = [](AXVPB* v, std::uint16_t l, std::uint16_t r) {
      log.push_back(fmt::format("target {} {} {}", v->index, l, r));
    };
    AISetStreamVolLeft.fn = [](std::uint8_t v) { log.push_back(fmt::format("ai {}", v)); };
    AISetStreamVolRight.fn = [](std::uint8_t v) { log.push_back(fmt::format("ai {}", v)); };
    OSSetSoundMode.fn = [](std::uint32_t m) { log.push_back(fmt::format("mode {}", m)); };
    OSReport.fn = [](const char* t) { log.emplace_back(t); };
    synth_nodes().node_end = [](std::int32_t h) { ended.push_back(h); };
    synth_nodes().pause_done = [](std::int32_t h) { log.push_back(fmt::format("paused {}", h)); };
  }
  ~Voices() {
    for (auto* slot : {&AISetStreamVolLeft, &AISetStreamVolRight}) slot->fn = nullptr;
    AXFreeVoice.fn = nullptr;
    AXSetVoiceVeDelta.fn = nullptr;
    AXSetVoiceVe.fn = nullptr;
    AXSetVoiceSrcRatio.fn = nullptr;
    AXSetVoicePriority.fn = nullptr;
    AXSetVoiceMix.fn = nullptr;
    AXSetVoiceItdOn.fn = nullptr;
    AXSetVoiceItdTarget.fn = nullptr;
    OSSetSoundMode.fn = nullptr;
    OSReport.fn = nullptr;
    reset_synth_nodes();
  }
  // A started one-voice sound-effect node on voice `i`.
  TKV_SynthSFXNode* node(std::uint32_t i, std::uint8_t pan = 128, std::uint8_t count = 1) {
    TKV_SynthSFXNode& n = synth_nodes().nodes[i];
    n = {};
    n.id = TKV_SynthNextHandle(i);
    n.kind = 1;
    n.voice_count = count;
    n.voice[0] = &voices[i];
    voices[i].state = 1;
    if (count == 2) {
      n.voice[1] = &voices[i + 1];
      voices[i + 1].state = 1;
      synth_nodes().nodes[i + 1].id = -1;
    }
    n.group = 7;
    n.pitch[0] = n.pitch[1] = n.pitch[2] = 1.0f;
    n.volume = {1.0f, 1.0f, 0};
    n.user_volume = {1.0f, 1.0f, 0};
    n.pan = pan;
    n.sends[0] = 1.0f;
    return &n;
  }
};

TEST(SynthNodes, StereoPanGainsAndDelays) {
  Voices v;
  synth_nodes().sound_mode = 1;
  TKV_SynthSFXNode* n = v.node(3, 128);
  TKV_SynthSFXUpdateMix(n, 0);
  ASSERT_EQ(Voices::mixes.size(), 1u);
  const auto l = static_cast<std::uint16_t>(quorl::fmath::console_sqrtf(127.0f / 255.0f) * 32767.0f);
  const auto r = static_cast<std::uint16_t>(quorl::fmath::console_sqrtf(128.0f / 255.0f) * 32767.0f);
  EXPECT_EQ(Voices::mixes[0].vL, l);
  EXPECT_EQ(Voices::mixes[0].vR, r);
  EXPECT_NE(l, r);
  EXPECT_TRUE(Voices::log.empty());  // no delay on either side
  for (const auto& [pan, sl, sr] : {std::tuple{0, 31, 0}, std::tuple{255, 0, 31}, std::tuple{100, 12, 0}}) {
    n->pan = static_cast<std::uint8_t>(pan);
    v.voices[3].itd_flag = 0;
    TKV_SynthSFXUpdateMix(n, 0);
    EXPECT_EQ(v.voices[3].itd_target_l, sl) << pan;
    EXPECT_EQ(v.voices[3].itd_target_r, sr) << pan;
    EXPECT_EQ(v.voices[3].itd_shift_l, sl) << pan;
  }
  // A voice whose delay is on moves toward the new target.
  v.voices[3].itd_flag = 1;
  n->pan = 255;
  TKV_SynthSFXUpdateMix(n, 1);
  EXPECT_EQ(Voices::log.back(), "target 3 0 31");
}

TEST(SynthNodes, MonoAndTwoVoiceMixes) {
  Voices v;
  synth_nodes().sound_mode = 0;
  TKV_SynthSFXNode* one = v.node(1, 0);
  TKV_SynthSFXUpdateMix(one, 0);
  EXPECT_EQ(Voices::mixes[0].vL, 23169);
  EXPECT_EQ(Voices::mixes[0].vR, 23169);
  TKV_SynthSFXNode* two = v.node(10, 0, 2);
  two->sends[1] = 0.5f;
  TKV_SynthSFXUpdateMix(two, 0);
  ASSERT_EQ(Voices::mixes.size(), 3u);
  EXPECT_EQ(Voices::mixes[1].vL, 11584);
  EXPECT_EQ(Voices::mixes[2].vR, 11584);
  EXPECT_EQ(Voices::mixes[2].vAuxAL, 5792);
  synth_nodes().sound_mode = 1;
  Voices::mixes.clear();
  TKV_SynthSFXUpdateMix(two, 0);
  EXPECT_EQ(Voices::mixes[0].vL, 32767);
  EXPECT_EQ(Voices::mixes[0].vR, 0);
  EXPECT_EQ(Voices::mixes[1].vL, 0);
  EXPECT_EQ(Voices::mixes[1].vR, 0);
}

TEST(SynthNodes, KeyOffRampsToZeroThenFrees) {
  Voices v;
  TKV_SynthSFXNode* n = v.node(5);
  n->current_volume = 300;
  const std::int32_t h = n->id;
  TKV_SynthSFXKeyOff(h);
  EXPECT_EQ(Voices::log, (std::vector<std::string>{"prio 5 1"}));
  Voices::log.clear();
  TKV_SynthCallback();
  TKV_SynthCallback();
  // 300 down: delta -1 (truncated) to 140, then within 159 of 0: set and freed.
  EXPECT_EQ(Voices::log, (std::vector<std::string>{"delta 5 -1", "delta 5 0", "ve 5 0", "free 5"}));
  EXPECT_EQ(synth_nodes().nodes[5].id, 0);
  TKV_SynthSFXKeyOff(h);  // stale: nothing
  EXPECT_TRUE(Voices::ended.empty());
  // Not started: ended at once with the node-end callback.
  TKV_SynthSFXNode* fresh = v.node(6);
  fresh->flags = kNotStarted;
  TKV_SynthSFXKeyOff(fresh->id);
  EXPECT_EQ(Voices::ended.size(), 1u);
}

TEST(SynthNodes, VolumeStepsAndGroupFades) {
  Voices v;
  TKV_SynthSFXNode* n = v.node(2);
  n->current_volume = static_cast<std::uint16_t>(32767 - 159);
  TKV_SynthPushNode(n);
  TKV_SynthCallback();
  EXPECT_EQ(n->current_volume, 32767);
  EXPECT_EQ(n->listed, 0);
  n->current_volume = static_cast<std::uint16_t>(32767 - 160);
  TKV_SynthPushNode(n);
  TKV_SynthCallback();
  EXPECT_EQ(n->current_volume, 32767);
  EXPECT_EQ(n->listed, 1);  // a further frame settles it
  TKV_SynthCallback();
  EXPECT_EQ(n->listed, 0);
  // A group fade of one frame reaches its target on the next frame.
  TKV_SynthSFXSetGroupVolume(0, 1, 7);
  EXPECT_EQ(n->listed, 1);
  TKV_SynthCallback();
  EXPECT_EQ(synth_nodes().groups[7].current, 0.0f);
  EXPECT_EQ(synth_nodes().group_mask & (1u << 7), 0u);
}

TEST(SynthNodes, PauseAndResume) {
  Voices v;
  TKV_SynthSFXNode* n = v.node(4);
  n->current_volume = 100;
  TKV_SynthSFXPause(n->id);
  TKV_SynthCallback();
  EXPECT_EQ(n->flags, kPauseRequested | kPaused);
  EXPECT_EQ(Voices::log,
            (std::vector<std::string>{"delta 4 0", "ve 4 0", "ratio 4 0", fmt::format("paused {}", n->id)}));
  Voices::log.clear();
  n->pitch[0] = 0.5f;
  TKV_SynthSFXResume(n->id);
  EXPECT_EQ(n->flags, 0);
  EXPECT_EQ(Voices::log, (std::vector<std::string>{"ratio 4 0.5"}));
  // Not started: it starts paused, without a ramp.
  TKV_SynthSFXNode* fresh = v.node(8);
  fresh->flags = kNotStarted;
  TKV_SynthSFXPause(fresh->id);
  EXPECT_EQ(fresh->flags, kNotStarted | kPauseRequested | kPaused);
  EXPECT_EQ(fresh->listed, 0);
}

TEST(SynthNodes, FinishedSoundsAreFoundRoundRobin) {
  Voices v;
  TKV_SynthSFXNode* n = v.node(9);
  const std::int32_t h = n->id;
  v.voices[9].state = 0;
  TKV_SynthCallback();  // frame 0 looks at slots 0..7
  EXPECT_EQ(n->id, h);
  TKV_SynthCallback();  // frame 1: slots 8..15
  EXPECT_EQ(n->id, 0);
  EXPECT_EQ(Voices::ended, (std::vector<std::int32_t>{h}));
}

TEST(SynthNodes, DroppedVoiceEndsItsNodeAndReleasesThePartner) {
  Voices v;
  TKV_SynthSFXNode* n = v.node(20, 128, 2);
  const std::int32_t h = n->id;
  dropcallback(&v.voices[21]);
  EXPECT_EQ(Voices::ended, (std::vector<std::int32_t>{h}));
  EXPECT_EQ(synth_nodes().nodes[20].id, 0);
  EXPECT_EQ(synth_nodes().release_count, 1);
  TKV_SynthCallback();
  EXPECT_EQ(Voices::log.front(), "free 20");
  EXPECT_EQ(synth_nodes().release_count, 0);
}

TEST(SynthNodes, HandlesSoundModeAndMasterVolume) {
  Voices v;
  const std::int32_t a = TKV_SynthNextHandle(3);
  const std::int32_t b = TKV_SynthNextHandle(3);
  EXPECT_EQ(a & 63, 3);
  EXPECT_EQ(b - a, 64);
  synth_nodes().generation = 0x7FFFFFFF - 64;
  EXPECT_EQ(TKV_SynthNextHandle(1), 65);
  AXVPB bad{};
  bad.index = 70;
  EXPECT_EQ(TKV_SynthNodeIndex(&bad), 0);
  EXPECT_EQ(Voices::log.back(), "[NODEIDX] bad index=70");
  Voices::log.clear();
  v.node(2);
  TKV_SynthSetSoundMode(1);
  EXPECT_EQ(Voices::mixes.size(), 1u);
  EXPECT_EQ(Voices::log.back(), "mode 1");
  Voices::log.clear();
  TKV_SynthSetMasterVolume(0.5f);
  EXPECT_EQ(Voices::log, (std::vector<std::string>{"ai 127", "ai 127"}));
  EXPECT_EQ(synth_nodes().group_mask, 0xFFFFu);
  EXPECT_EQ(synth_nodes().nodes[2].listed, 1);
}

}  // namespace
