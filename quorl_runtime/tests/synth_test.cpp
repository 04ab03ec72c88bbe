#include "quorl_runtime/src/tu/synth.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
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

namespace {

void put32(std::vector<std::uint8_t>& f, std::size_t at, std::uint32_t v) {
  for (int k = 0; k < 4; ++k) f[at + k] = static_cast<std::uint8_t>(v >> (24 - 8 * k));
}

// A stream file: header of one channel at 32000 Hz, then blocks of `size`
// bytes each, chained.
std::vector<std::uint8_t> stream_file(int blocks, std::uint32_t size) {
  std::vector<std::uint8_t> f(0x80 + blocks * (0x20 + size), 0);
  put32(f, 0x08, 32000);
  f[0x0C] = 1;
  for (int i = 0; i < blocks; ++i) {
    const std::size_t at = 0x80 + i * (0x20 + size);
    put32(f, at, size);
    put32(f, at + 4, 2 * size - 1);
    put32(f, at + 8, i + 1 < blocks ? static_cast<std::uint32_t>(at + 0x20 + size) : 0xFFFFFFFFu);
    f[at + 0x0D] = static_cast<std::uint8_t>(0x40 + i);  // the block's loop predictor
  }
  return f;
}

// Serves device commands at once from one file.
struct Disc {
  static inline std::vector<std::uint8_t> file;
  static inline std::vector<std::string> reads;
  static inline std::uint32_t next_voice = 40;
  Disc() {
    reads.clear();
    next_voice = 40;
    TKV_DevComRequest.fn = [](std::int32_t, std::uint32_t offset, std::uintptr_t dest, std::uint32_t length,
                              std::uint16_t kind, std::int32_t,
                              void (*cb)(std::uint32_t, std::uint32_t, void*, std::int32_t),
                              std::uint32_t value) -> std::uint32_t {
      reads.push_back(fmt::format("{:#x} {:#x} {:#x}", kind, offset, length));
      void* buffer = nullptr;
      if (kind == 0x22) buffer = file.data() + offset;
      if (kind == 0x21) std::memcpy(reinterpret_cast<void*>(dest), file.data() + offset, length);
      cb(1, value, buffer, 0);
      return 1;
    };
    wait_idle.fn = [] {};
    AXSetVoiceAddr.fn = [](AXVPB*, const AXPBADDR*) {};
    AXSetVoiceAdpcm.fn = [](AXVPB*, const AXPBADPCM*) {};
    AXSetVoiceSrc.fn = [](AXVPB* v, const AXPBSRC* s) {
      Voices::log.push_back(fmt::format("src {} {:#x}", v->index, (s->ratio_hi << 16) | s->ratio_lo));
    };
    AXSetVoiceCurrentAddr.fn = [](AXVPB* v, std::uint32_t a) {
      Voices::log.push_back(fmt::format("cur {} {:#x}", v->index, a));
    };
    AXSetVoiceEndAddr.fn = [](AXVPB* v, std::uint32_t a) {
      Voices::log.push_back(fmt::format("end {} {:#x}", v->index, a));
    };
    AXSetVoiceLoopAddr.fn = [](AXVPB* v, std::uint32_t a) {
      Voices::log.push_back(fmt::format("loop {} {:#x}", v->index, a));
    };
    AXSetVoiceLoop.fn = [](AXVPB* v, std::uint32_t l) {
      Voices::log.push_back(fmt::format("looping {} {}", v->index, l));
    };
    AXSetVoiceAdpcmLoop.fn = [](AXVPB* v, const AXPBADPCMLOOP* l) {
      Voices::log.push_back(fmt::format("ctx {} {:#x}", v->index, l->pred_scale));
    };
    AXSetVoiceState.fn = [](AXVPB* v, std::uint16_t s) {
      Voices::log.push_back(fmt::format("state {} {}", v->index, s));
    };
    stream_state() = {};
    stream_state().area = 0x100000;
    stream_state().silence = 0x1234;
  }
  ~Disc() {
    TKV_DevComRequest.fn = nullptr;
    wait_idle.fn = nullptr;
    AXAcquireVoice.fn = nullptr;
    AXSetVoiceAddr.fn = nullptr;
    AXSetVoiceAdpcm.fn = nullptr;
    AXSetVoiceSrc.fn = nullptr;
    AXSetVoiceCurrentAddr.fn = nullptr;
    AXSetVoiceEndAddr.fn = nullptr;
    AXSetVoiceLoopAddr.fn = nullptr;
    AXSetVoiceLoop.fn = nullptr;
    AXSetVoiceAdpcmLoop.fn = nullptr;
    AXSetVoiceState.fn = nullptr;
    stream_state() = {};
  }
};

TEST(SynthStream, OneBlockLoopsIntoSilence) {
  Voices v;
  Disc d;
  static Voices* voices = &v;
  voices = &v;
  AXAcquireVoice.fn = [](std::uint32_t, void (*)(AXVPB*), std::uint32_t) {
    return &voices->voices[Disc::next_voice++];
  };
  Disc::file = stream_file(1, 0x100);
  const std::int32_t h = TKV_SynthPStreamStart(7, 255, 254, 1);
  EXPECT_EQ(h & 63, 40);
  EXPECT_EQ(Disc::reads, (std::vector<std::string>{"0x22 0x0 0x80", "0x21 0x80 0x20", "0x23 0xa0 0x100"}));
  EXPECT_EQ(stream_state().busy, 0);
  TKV_SynthSFXNode& n = synth_nodes().nodes[40];
  EXPECT_EQ(n.kind, 2);
  EXPECT_EQ(n.flags, 0);
  // The ring starts in buffer 2: nibbles 2 x area + 0x40000.
  EXPECT_NE(std::find(Voices::log.begin(), Voices::log.end(), "cur 40 0x240002"), Voices::log.end());
  EXPECT_NE(std::find(Voices::log.begin(), Voices::log.end(), "end 40 0x2401ff"), Voices::log.end());
  EXPECT_NE(std::find(Voices::log.begin(), Voices::log.end(), "src 40 0x10000"), Voices::log.end());
  v.voices[40].current_hi = 0x24;
  v.voices[40].current_lo = 0x0010;
  Voices::log.clear();
  TKV_SynthCallback();  // no next block: the following buffer counts as loaded
  EXPECT_EQ(stream_state().loaded, 0);
  TKV_SynthCallback();
  EXPECT_NE(std::find(Voices::log.begin(), Voices::log.end(), "looping 40 0"), Voices::log.end());
  EXPECT_NE(std::find(Voices::log.begin(), Voices::log.end(), "loop 40 0x1234"), Voices::log.end());
  EXPECT_EQ(Disc::reads.size(), 3u);
}

TEST(SynthStream, BlocksFollowThroughTheRingAndANewStartStopsTheOld) {
  Voices v;
  Disc d;
  static Voices* voices = &v;
  voices = &v;
  AXAcquireVoice.fn = [](std::uint32_t, void (*)(AXVPB*), std::uint32_t) {
    return &voices->voices[Disc::next_voice++];
  };
  Disc::file = stream_file(2, 0x100);
  const std::int32_t h = TKV_SynthPStreamStart(7, 255, 254, 1);
  v.voices[40].current_hi = 0x24;
  TKV_SynthCallback();  // block 1 is read into buffer 0
  EXPECT_EQ(Disc::reads.back(), "0x23 0x1c0 0x100");
  EXPECT_EQ(stream_state().loaded, 0);
  Voices::log.clear();
  TKV_SynthCallback();  // buffer 2 loops into buffer 0 with block 1's context
  EXPECT_EQ(Voices::log, (std::vector<std::string>{"loop 40 0x200002", "ctx 40 0x41"}));
  // Playback enters buffer 0: its end address follows.
  v.voices[40].current_hi = 0x20;
  Voices::log.clear();
  TKV_SynthCallback();
  EXPECT_EQ(Voices::log.front(), "end 40 0x2001ff");
  EXPECT_EQ(stream_state().playing, 0);
  // A new start keys the old node off; the old handle is stale at once.
  const std::int32_t h2 = TKV_SynthPStreamStart(8, 255, 254, 1);
  EXPECT_NE(h2, h);
  EXPECT_EQ(synth_nodes().nodes[40].flags & kReleased, kReleased);
  EXPECT_EQ(stream_state().handle, h2);
}

}  // namespace
