#include "quorl_runtime/src/tu/lbaudio_ax.hpp"

#include "quorl_runtime/src/tu/gobj.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>
#include <algorithm>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "quorl_core/src/link/switches.hpp"
#include "tests/support/panic_text.hpp"

using namespace lbaudio_ax;  // the unit's entries by their game names

namespace {

using quorl::test::panic_text;
namespace ax = lbaudio_ax;

struct Start {
  std::int32_t id, volume, pan, key, group;
  bool operator==(const Start&) const = default;
};

// Records the synth starts and the calls the library makes through its slots.
struct Library {
  static inline std::vector<Start> starts;
  static inline std::vector<std::string> reports;
  static inline std::vector<std::int32_t> calls;
  static inline std::int32_t next_handle = 0;

  Library() {
    starts.clear();
    reports.clear();
    calls.clear();
    next_handle = 100;
    ax::reset_bank_state();
    ax::start_reports() = 0;
    ax::driver_state() = {};
    ax::load_queue() = {};
    ax::cells::start.fn = [](std::int32_t id, std::int32_t v, std::int32_t p, std::int32_t k, std::int32_t g) {
      starts.push_back({id, v, p, k, g});
      return next_handle++;
    };
    ax::OSReport.fn = [](const char* text) { reports.emplace_back(text); };
  }
  ~Library() {
    ax::cells::start.fn = nullptr;
    ax::cells::keyed.fn = nullptr;
    ax::cells::idle.fn = nullptr;
    ax::cells::bank_unload.fn = nullptr;
    ax::cells::bank_load.fn = nullptr;
    ax::cells::wait.fn = nullptr;
    ax::OSReport.fn = nullptr;
    ax::TKV_AudioSFXSetPan.fn = nullptr;
    ax::TKV_AudioSFXSetVolumeEx.fn = nullptr;
    ax::TKV_AudioSFXSetPitchFid.fn = nullptr;
    ax::TKV_AudioSFXCheck.fn = nullptr;
    ax::Qel_FighterBgmForPortCKind.fn = nullptr;
    ax::TKV_SynthSFXKeyOff.fn = nullptr;
    ax::lb_800195D0.fn = nullptr;
    ax::reset_bank_state();
  }
};

TEST(LbAudioAxSlots, ForwarderPassesEveryArgumentAndResult) {
  Library lib;
  ax::gm_QelVanillaKind.fn = [](std::int32_t kind, std::int32_t one) { return kind * 1000 + one; };
  EXPECT_EQ(ax::gm_QelVanillaKind(37, 1), 37001);
  ax::gm_QelVanillaKind.fn = nullptr;
}

TEST(LbAudioAxSlots, EmptyForwarderStopsOrLogsOnceInLenientMode) {
  EXPECT_EQ(panic_text([] { ax::Qel_FighterBgmForPortCKind(3, 0); }), "TODO: Qel_FighterBgmForPortCKind is not ported");
  quorl::link::StubSwitchScope boot(quorl::link::StubSwitch::boot, true);
  quorl::link::StubSwitchScope render(quorl::link::StubSwitch::render, true);
  Library lib;
  // The mod layer's lenient 0 is track 0.
  EXPECT_EQ(lbAudioAx_FighterMusicTrack(3, 0), 0);
}

TEST(LbAudioAxSlots, BootStartAnswersMinusOne) {
  Library lib;
  ax::cells::start.fn = nullptr;
  EXPECT_EQ(lbAudioAx_800237A8(10003, 127, 64), -1);
  EXPECT_EQ(lbAudioAx_80024030(4), -1);
  EXPECT_EQ(lbAudioAx_PlaySfxCh5(10003), -1);
  EXPECT_EQ(lbAudioAx_80023694(), -1);
}

TEST(LbAudioAxSlots, DriverStatusCollection) {
  Library lib;
  static std::vector<std::int32_t> keyed_off;
  keyed_off.clear();
  ax::TKV_SynthSFXKeyOff.fn = [](std::int32_t v) { keyed_off.push_back(v); };
  ax::DriverState& d = ax::driver_state();
  d.status = 0xE0000005u;
  EXPECT_EQ(ax::AXDriver_CollectStatus(9), 0);  // switched off
  d.on = 1;
  d.status = 0x12u;
  EXPECT_EQ(ax::AXDriver_CollectStatus(9), 0x12);
  d.status = 0xA0000012u;
  d.release_marked = 1;
  d.release_voice = 65;
  d.voices[1] = 7;
  d.active = 3;
  EXPECT_EQ(lbAudioAx_QueryDriverStub(9), -1);
  EXPECT_EQ(d.status, 0x12u);
  EXPECT_EQ(d.voices[1], 0);
  EXPECT_EQ(d.release_marked, 0);
  EXPECT_EQ(d.active, 2);
  EXPECT_EQ(keyed_off, (std::vector<std::int32_t>{65}));
}

TEST(LbAudioAxSlots, InlineGroupPauseAndAuxLevel) {
  Library lib;
  ax::cells::group_pause(5);
  ax::cells::group_pause(7);
  ax::cells::group_resume(5);
  EXPECT_EQ(ax::driver_state().paused_groups, 1u << 7);
  ax::cells::aux_level(3, 1, 90);
  EXPECT_EQ(ax::driver_state().aux_level[3], 90);
}

TEST(LbAudioAxPlay, VolumeAndPanReachTheSynthDoubledAndClamped) {
  struct Case {
    std::int32_t volume, pan, synth_volume, synth_pan;
  };
  const Case cases[] = {{127, 64, 254, 128}, {-5, 0, 0, 0}, {200, 127, 255, 254}, {1, 200, 2, 255}};
  for (const Case& c : cases) {
    Library lib;
    lbAudioAx_800237A8(10003, c.volume, c.pan);
    ASSERT_EQ(Library::starts.size(), 1u);
    EXPECT_EQ(Library::starts[0], (Start{10003, c.synth_volume, c.synth_pan, 0, 7})) << c.volume << " " << c.pan;
  }
}

TEST(LbAudioAxPlay, SilentPlaceholderAndAddedBanks) {
  Library lib;
  lbAudioAx_800237A8(540000, 100, 10);
  lbAudioAx_800237A8(540001, 100, 10);
  lbAudioAx_800237A8(550000, 100, 10);  // 55 banks: not valid
  EXPECT_EQ(Library::starts,
            (std::vector<Start>{{540000, 200, 20, 0, 7}, {540000, 0, 128, 0, 7}, {540000, 0, 128, 0, 7}}));
  EXPECT_TRUE(Library::reports.empty());
  Library::starts.clear();
  ax::bank_state().count = 56;
  for (int i = 0; i < 14; ++i) lbAudioAx_800237A8(550000 + i, 127, 64);
  ASSERT_EQ(Library::starts.size(), 14u);
  EXPECT_EQ(Library::starts[13], (Start{550013, 254, 128, 0, 7}));
  ASSERT_EQ(Library::reports.size(), 12u);
  EXPECT_EQ(Library::reports[0], "lbAudioAx: q-el sfx 550000 -> voice 103\n");
  EXPECT_EQ(lbAudioAx_800237A8(560000, 127, 64), 117);  // above the added banks: placeholder
  EXPECT_EQ(Library::starts.back(), (Start{540000, 0, 128, 0, 7}));
}

TEST(LbAudioAxPlay, AddedBankStartReportsAlsoWithoutStart) {
  Library lib;
  ax::cells::start.fn = nullptr;
  EXPECT_EQ(lbAudioAx_StartSfx(700000, 127, 64, 0, 7), -1);
  EXPECT_EQ(Library::reports, (std::vector<std::string>{"lbAudioAx: q-el sfx 700000 -> voice -1\n"}));
}

TEST(LbAudioAxPlay, KeyedEntry) {
  Library lib;
  static std::vector<Start> keyed;
  keyed.clear();
  ax::cells::keyed.fn = [](std::int32_t k, std::int32_t v, std::int32_t p, std::int32_t k2) {
    keyed.push_back({k, v, p, k2, 0});
  };
  EXPECT_EQ(lbAudioAx_80023870(540001, 90, 30, 80), -1);
  EXPECT_EQ(keyed, (std::vector<Start>{{80, 90, 30, 80, 0}}));
  lbAudioAx_80023870(70003, 127, 64, 80);
  lbAudioAx_80023870(540001, 127, 64, 0);
  EXPECT_EQ(Library::starts, (std::vector<Start>{{70003, 254, 128, 80, 7}, {540000, 0, 128, 0, 7}}));
}

TEST(LbAudioAxPlay, InterfaceSoundsAndKeyTables) {
  Library lib;
  EXPECT_EQ(lbAudioAx_80024030(11), 0);
  EXPECT_TRUE(Library::starts.empty());
  lbAudioAx_80024030(4);
  lbAudioAx_80024030(6);
  lbAudioAx_80024304(138);
  lbAudioAx_80024304(141);
  lbAudioAx_80024184(89, 50, 60, 5);
  lbAudioAx_80024184(525, 50, 60, -1);
  lbAudioAx_80024184(525, 50, 60, 33);
  lbAudioAx_PlayEndingSfx(510004);
  lbAudioAx_PlayEndingSfx(510034);
  lbAudioAx_PlaySfxCh6(30001);
  lbAudioAx_PlaySfxCh8(30001);
  const std::vector<Start> want = {
      {176, 254, 128, 21, 3},     {193, 254, 128, 0, 2},   {139, 254, 128, 22, 7},  {141, 254, 128, 0, 7},
      {89, 100, 120, 12, 7},      {525, 100, 120, 0, 7},   {525, 100, 120, 33, 7},  {510004, 254, 128, 210, 7},
      {510034, 254, 128, 202, 7}, {30001, 254, 128, 0, 6}, {30001, 254, 128, 0, 8},
  };
  EXPECT_EQ(Library::starts, want);
  EXPECT_EQ(panic_text([] { lbAudioAx_80024030(-1); }), "index out of bounds: the len is 11 but the index is -1");
}

TEST(LbAudioAxPlay, RunningSoundChanges) {
  Library lib;
  static std::vector<std::int32_t> seen;
  seen.clear();
  ax::TKV_AudioSFXSetPan.fn = [](std::int32_t h, std::int32_t v) { seen.insert(seen.end(), {h, v}); };
  ax::TKV_AudioSFXSetVolumeEx.fn = [](std::int32_t h, std::int32_t v) { seen.insert(seen.end(), {h, v}); };
  ax::TKV_AudioSFXSetPitchFid.fn = [](std::int32_t h, std::int32_t v) {
    seen.insert(seen.end(), {h, v});
    return 0;
  };
  ax::TKV_AudioSFXCheck.fn = [](std::int32_t h) { return h == 4 ? 1 : 0; };
  lbAudioAx_SetSfxPan(1, 200);
  lbAudioAx_SetSfxVolume(2, -3);
  lbAudioAx_80024B94(3, 5000);
  lbAudioAx_80024B94(3, -5000);
  EXPECT_EQ(seen, (std::vector<std::int32_t>{1, 254, 2, 0, 3, 1200, 3, -1200}));
  EXPECT_TRUE(lbAudioAx_IsSfxPlaying(4));
  EXPECT_FALSE(lbAudioAx_IsSfxPlaying(5));
}

TEST(LbAudioAxPlay, SharedSoundMapping) {
  Library lib;
  ax::bank_state().state[ax::kCopyBank] = 2;
  EXPECT_EQ(lbAudioAx_MapSharedSfxId(150050), 150050);  // bank 14 keeps its own
  EXPECT_EQ(lbAudioAx_MapSharedSfxId(260006), 330012);
  EXPECT_EQ(lbAudioAx_MapSharedSfxId(130021), 130021);  // bank 12 too
  EXPECT_EQ(lbAudioAx_MapSharedSfxId(60079), 60079);    // banks 0..5 unchanged
  EXPECT_EQ(lbAudioAx_MapSharedSfxId(230070), 330219);
  EXPECT_EQ(lbAudioAx_MapSharedSfxId(70064), 330156);
  ax::bank_state().state[ax::kCopyBank] = 1;
  EXPECT_EQ(lbAudioAx_MapSharedSfxId(330012), 260006);
  EXPECT_EQ(lbAudioAx_MapSharedSfxId(330000), 150050);
  EXPECT_EQ(lbAudioAx_MapSharedSfxId(330001), 330001);
  EXPECT_EQ(lbAudioAx_MapSharedSfxId(260006), 260006);
}

TEST(LbAudioAxPlay, BankOfId) {
  Library lib;
  EXPECT_EQ(lbAudioAx_BankOfId(10000), 0);
  EXPECT_EQ(lbAudioAx_BankOfId(10065), 55);
  EXPECT_EQ(lbAudioAx_BankOfId(330221), 32);
  EXPECT_EQ(lbAudioAx_BankOfId(540000), 55);
  EXPECT_EQ(lbAudioAx_BankOfId(172), 55);
}

TEST(LbAudioAxPlay, FighterMusicTrack) {
  Library lib;
  ax::Qel_FighterBgmForPortCKind.fn = [](std::int32_t kind, std::int32_t) { return kind == 5 ? 12 : -1; };
  EXPECT_EQ(lbAudioAx_FighterMusicTrack(5, 0), 12);
  EXPECT_EQ(lbAudioAx_FighterMusicTrack(0, 0), 56);
  EXPECT_EQ(lbAudioAx_FighterMusicTrack(1, 1), 33);
  EXPECT_EQ(lbAudioAx_FighterMusicTrack(40, 0), 98);
  EXPECT_EQ(panic_text([] { lbAudioAx_FighterMusicTrack(2, 2); }),
            "index out of bounds: the len is 2 but the index is 2");
}

TEST(LbAudioAxPlay, PlayWithOnDemandLoad) {
  Library lib;
  static std::vector<std::string> ops;
  ops.clear();
  ax::cells::idle.fn = [] { ops.emplace_back("idle"); };
  ax::cells::bank_unload.fn = [](std::int32_t b) { ops.push_back("unload " + std::to_string(b)); };
  ax::cells::bank_load.fn = [](const char* path, std::int32_t b, void (*cb)(std::uint32_t, std::int32_t),
                               std::int32_t) -> std::uint32_t {
    ops.push_back(std::string("load ") + path + " " + std::to_string(b) + (cb ? " cb" : ""));
    ax::load_queue().count = 2;
    return 77;
  };
  ax::lb_800195D0.fn = [] {
    ops.emplace_back("step");
    --ax::load_queue().count;
  };
  ax::BankState& s = ax::bank_state();
  s.state[7] = 1;
  s.request[7] = 1;
  s.state[0] = 2;
  lbAudioAx_PlaySfxLoadingBank(70003);
  EXPECT_EQ(ops, (std::vector<std::string>{"idle", "unload 2", "load /audio/ulvath.ssm 2", "step", "step"}));
  EXPECT_EQ(s.state[6], 2);
  EXPECT_EQ(s.handle[6], 77u);
  EXPECT_EQ(s.state[7], -1);
  EXPECT_EQ(s.request[7], -1);
  EXPECT_EQ(s.state[0], 2);  // resident banks stay
  EXPECT_EQ(Library::starts, (std::vector<Start>{{70003, 254, 128, 0, 7}}));
  // Loaded and in use: only the idle hook.
  ops.clear();
  lbAudioAx_PlaySfxLoadingBank(70004);
  EXPECT_EQ(ops, (std::vector<std::string>{"idle"}));
  // Resident and unknown banks: no hook.
  ops.clear();
  lbAudioAx_PlaySfxLoadingBank(10004);
  lbAudioAx_PlaySfxLoadingBank(172);
  EXPECT_TRUE(ops.empty());
  EXPECT_EQ(Library::starts.size(), 4u);
}

}  // namespace

namespace {

// A synth that loads each file when asked for the next step: the loads are
// recorded, and each completes on the following wait step.
struct Loader {
  static inline std::vector<std::string> log;
  static inline std::vector<std::pair<std::uint32_t, void (*)(std::uint32_t, std::int32_t)>> queue;
  static inline std::uint32_t next_entry = 0;

  Loader() {
    log.clear();
    queue.clear();
    next_entry = 1;
    ax::cells::bank_load.fn = [](const char* path, std::int32_t b, void (*cb)(std::uint32_t, std::int32_t),
                                 std::int32_t) -> std::uint32_t {
      log.push_back(std::string("load ") + path + " " + std::to_string(b));
      queue.emplace_back(next_entry, cb);
      ++ax::load_queue().count;
      return next_entry++;
    };
    ax::cells::group_remove.fn = [](std::uint32_t e) { log.push_back("remove " + std::to_string(e)); };
    ax::cells::deflag.fn = [](std::int32_t b) { log.push_back("deflag " + std::to_string(b)); };
    ax::cells::bank_unload.fn = [](std::int32_t b) { log.push_back("unload " + std::to_string(b)); };
    ax::cells::load_cancel.fn = [](std::uint32_t) { return true; };
    ax::lb_800195D0.fn = [] {
      if (queue.empty()) return;
      auto [entry, cb] = queue.front();
      queue.erase(queue.begin());
      --ax::load_queue().count;
      if (cb) cb(entry, 0);
    };
  }
  ~Loader() {
    ax::cells::group_remove.fn = nullptr;
    ax::cells::deflag.fn = nullptr;
    ax::cells::load_cancel.fn = nullptr;
    ax::gm_8016B184.fn = nullptr;
    ax::gm_80169370.fn = nullptr;
    ax::Player_GetPlayerSlotType.fn = nullptr;
    ax::Player_GetPlayerCharacter.fn = nullptr;
    ax::Stage_80225194.fn = nullptr;
    ax::Stage_8022519C.fn = nullptr;
    ax::Vuru_DefineBaseCK.fn = nullptr;
    ax::Qel_SsmForPortCKind.fn = nullptr;
    ax::gm_QelVanillaKind.fn = nullptr;
  }
};

struct Match {
  static inline std::int32_t kinds[4] = {33, 33, 33, 33};
  static inline std::int32_t stage = 0;
  static inline std::int32_t stage_kind = 0;
  Match(std::int32_t k0, std::int32_t k1, std::int32_t stage_id, std::int32_t internal) {
    kinds[0] = k0;
    kinds[1] = k1;
    kinds[2] = kinds[3] = 33;
    stage = stage_id;
    stage_kind = internal;
    ax::gm_8016B184.fn = [] { return std::int32_t{0}; };
    ax::Player_GetPlayerSlotType.fn = [](std::int32_t s) { return kinds[s] == 33 ? 3 : 0; };
    ax::Player_GetPlayerCharacter.fn = [](std::int32_t s) { return kinds[s]; };
    ax::Stage_80225194.fn = [] { return stage; };
    ax::Stage_8022519C.fn = [](std::int32_t) { return stage_kind; };
    ax::Vuru_DefineBaseCK.fn = [](std::int32_t) { return std::int32_t{-1}; };
    ax::Qel_SsmForPortCKind.fn = [](std::int32_t) { return std::int32_t{-1}; };
    ax::gm_QelVanillaKind.fn = [](std::int32_t k, std::int32_t) { return k; };
  }
};

std::vector<std::int32_t> banks_in_state(std::int32_t state) {
  std::vector<std::int32_t> out;
  for (std::int32_t b = 0; b < ax::bank_state().count; ++b) {
    if (ax::bank_state().state[b] == state) out.push_back(b);
  }
  return out;
}

TEST(LbAudioAxBanks, CharacterBanks) {
  Library lib;
  Loader loader;
  Match m(0, 0, 0, 0);
  struct Case {
    std::int32_t kind;
    std::uint64_t mask;
  };
  const Case cases[] = {{26, 1ull << 32}, {30, 1ull << 32}, {14, 1ull << 13}, {32, 1ull << 13}, {18, 1ull << 27},
                        {19, 1ull << 27}, {27, 0},          {28, 0},          {31, 0},          {40, 0}};
  for (const Case& c : cases) EXPECT_EQ(lbAudioAx_80026E84(c.kind), c.mask) << c.kind;
  // A defined fighter stands on its base kind; added banks come from the mod host.
  ax::Vuru_DefineBaseCK.fn = [](std::int32_t k) { return k == 100 ? 2 : -1; };
  EXPECT_EQ(lbAudioAx_80026E84(100), 1ull << 11);
  ax::bank_state().count = 56;
  ax::Qel_SsmForPortCKind.fn = [](std::int32_t k) { return k == 2 ? 55 : (k == 3 ? 66 : -1); };
  EXPECT_EQ(lbAudioAx_80026E84(100), 1ull << 55);
  EXPECT_EQ(lbAudioAx_80026E84(3), 0u);
  EXPECT_EQ(lbAudioAx_80026E84(0), 1ull << 6);
}

TEST(LbAudioAxBanks, StageSoundParam) {
  Library lib;
  EXPECT_EQ(lbAudioAx_StageSoundParam(8, 0), 40);
  EXPECT_EQ(lbAudioAx_StageSoundParam(15, 2), 136);
  EXPECT_EQ(lbAudioAx_StageSoundParam(109, 1), 1);
  EXPECT_EQ(lbAudioAx_StageSoundParam(110, 0), 0);
  EXPECT_EQ(lbAudioAx_StageSoundParam(300, 0), 55);
  EXPECT_EQ(lbAudioAx_StageSoundParam(300, 1), 1);
  EXPECT_EQ(Library::reports,
            (std::vector<std::string>{"lbAudioAx: stage grkind=300 is outside s32_arr_803BB6B0[256]\n"}));
  EXPECT_EQ(panic_text([] { lbAudioAx_StageSoundParam(8, 3); }),
            "index out of bounds: the len is 3 but the index is 3");
}

TEST(LbAudioAxBanks, MatchRequestsLoadOneAfterAnother) {
  Library lib;
  Loader loader;
  ax::bank_state().capacity = 8u << 20;
  {
    Match m(0, 2, 5, 8);
    lbAudioAx_RequestMatchBanks();
  }
  EXPECT_EQ(Loader::log, (std::vector<std::string>{"deflag 2", "load /audio/ulvath.ssm 2", "load /audio/jusk.ssm 2",
                                                   "load /audio/ostrakel.ssm 2"}));
  EXPECT_EQ(banks_in_state(2), (std::vector<std::int32_t>{6, 11, 40}));
  EXPECT_EQ(ax::audio_state().reverb_level, 64);
  // The next match keeps bank 11; with room enough bank 6 stays loaded.
  Loader::log.clear();
  {
    Match m(2, 3, 5, 8);
    lbAudioAx_RequestMatchBanks();
  }
  EXPECT_EQ(Loader::log, (std::vector<std::string>{"deflag 2", "load /audio/jl.ssm 2"}));
  EXPECT_EQ(banks_in_state(2), (std::vector<std::int32_t>{11, 29, 40}));
  EXPECT_EQ(banks_in_state(1), (std::vector<std::int32_t>{6}));
  // Without room the stage bank (evict class 2) goes before bank 6 (class 3).
  Loader::log.clear();
  ax::bank_state().capacity = 573216 + 165344 + 304096 + 100000;
  {
    Match m(2, 3, 5, 9);  // stage bank 42 now
    lbAudioAx_RequestMatchBanks();
  }
  EXPECT_EQ(Loader::log, (std::vector<std::string>{"remove 3", "remove 1", "deflag 2", "load /audio/thurmvalt.ssm 2"}));
  EXPECT_EQ(banks_in_state(2), (std::vector<std::int32_t>{11, 29, 42}));
  EXPECT_TRUE(Library::reports.empty());
}

TEST(LbAudioAxBanks, StageIdsAddBanks) {
  struct Case {
    std::int32_t stage;
    std::vector<std::int32_t> banks;
  };
  const Case cases[] = {{70, {10, 11}}, {71, {10, 11}}, {229, {14, 33}}, {217, {14, 33}}};
  for (const Case& c : cases) {
    Library lib;
    Loader loader;
    ax::bank_state().capacity = 8u << 20;
    Match m(33, 33, c.stage, 0);
    lbAudioAx_RequestMatchBanks();
    EXPECT_EQ(banks_in_state(2), c.banks) << c.stage;
  }
}

TEST(LbAudioAxBanks, LoadOrderAndNothingRequested) {
  Library lib;
  Loader loader;
  ax::BankState& s = ax::bank_state();
  s.capacity = 8u << 20;
  s.state[9] = 2;
  EXPECT_EQ(lbAudioAx_80027168(), -1);
  EXPECT_EQ(s.state[9], 1);
  EXPECT_TRUE(Loader::log.empty());
  s.request[40] = s.request[5] = s.request[6] = 1;
  EXPECT_EQ(lbAudioAx_NextBankToLoad(), -1);  // nothing wanted yet
  EXPECT_EQ(lbAudioAx_80027168(), 1);
  lbAudioAx_80027648();
  EXPECT_EQ(Loader::log, (std::vector<std::string>{"deflag 2", "load /audio/nr_vs.ssm 2", "load /audio/ulvath.ssm 2",
                                                   "load /audio/ostrakel.ssm 2"}));
  EXPECT_EQ(s.resident, static_cast<std::int32_t>(54176 + 443328 + 387872 + 430560));
  EXPECT_EQ(s.to_load, 0);
}

TEST(LbAudioAxBanks, TooLittleRoomReportsAndLoadsWhatFits) {
  Library lib;
  Loader loader;
  ax::BankState& s = ax::bank_state();
  s.capacity = 500000;
  s.request[6] = s.request[7] = 1;
  lbAudioAx_80027168();
  lbAudioAx_80027648();
  EXPECT_EQ(Library::reports, (std::vector<std::string>{"******** CAUTION ********\nFGM load size is over\n"}));
  EXPECT_EQ(banks_in_state(2), (std::vector<std::int32_t>{6}));
  EXPECT_LE(s.resident, 500000);
}

TEST(LbAudioAxBanks, AddedBanksThroughListAndExtendedFlag) {
  Library lib;
  Loader loader;
  ax::BankState& s = ax::bank_state();
  s.capacity = 8u << 20;
  s.count = 70;
  for (std::int32_t b = 55; b < 70; ++b) {
    s.banks[b] = {{}, 4, 2, 3, 0, b * 10000, b * 10000 + 9999, 1000};
    std::snprintf(s.banks[b].file, sizeof s.banks[b].file, "add%d.ssm", b);
  }
  Match m(0, 33, 5, 8);
  ax::Qel_SsmForPortCKind.fn = [](std::int32_t k) { return k == 0 ? 66 : -1; };
  lbAudioAx_RequestMatchBanks();
  EXPECT_EQ(banks_in_state(2), (std::vector<std::int32_t>{40, 66}));
  EXPECT_EQ(lbAudioAx_80026EBC(5), 1ull << 40);
}

}  // namespace

namespace {

// Records the synth-side calls of the set-up and the volume rules.
struct Mixer {
  static inline std::vector<std::string> log;
  Mixer() {
    log.clear();
    ax::reset_audio_state();
    ax::cells::group_volume.fn = [](std::uint8_t v, std::int32_t f, std::int32_t g) {
      log.push_back("vol " + std::to_string(g) + "=" + std::to_string(v) + "/" + std::to_string(f));
    };
    ax::cells::master_volume.fn = [](float f) { log.push_back("master " + std::to_string(f)); };
    ax::cells::aux_level.fn = [](std::int32_t g, std::int32_t, std::int32_t l) {
      log.push_back("aux " + std::to_string(g) + "=" + std::to_string(l));
    };
    ax::cells::stream_start.fn = [](const char* path, std::int32_t v, std::int32_t g) {
      log.push_back(std::string("stream ") + path + " " + std::to_string(v) + " " + std::to_string(g));
    };
    ax::cells::music_stop.fn = [] { log.emplace_back("stop"); };
    ax::cells::sound_mode_set.fn = [](std::int32_t m, std::int32_t) { log.push_back("mode " + std::to_string(m)); };
    const char* names[] = {"b.hps", "a.hps", "c.hps"};
    ax::set_music_tracks(names, 3);
  }
  ~Mixer() {
    ax::cells::group_volume.fn = nullptr;
    ax::cells::master_volume.fn = nullptr;
    ax::cells::aux_level.fn = nullptr;
    ax::cells::stream_start.fn = nullptr;
    ax::cells::music_stop.fn = nullptr;
    ax::cells::sound_mode_set.fn = nullptr;
    ax::cells::sound_mode_read.fn = nullptr;
    ax::cells::language.fn = nullptr;
    ax::cells::sound_test_flag.fn = nullptr;
    ax::AXDriver_8038DA70.fn = nullptr;
    ax::gm_801603B0.fn = nullptr;
    ax::set_music_tracks(nullptr, 0);
    ax::reset_audio_state();
  }
};

TEST(LbAudioAxMusic, VolumeRulesAndPauseDucks) {
  Library lib;
  Mixer mix;
  lbAudioAx_ApplyVolumes(true);
  EXPECT_EQ(Mixer::log, (std::vector<std::string>{"master 1.000000", "vol 2=223/4", "vol 3=223/4", "vol 4=223/4",
                                                  "vol 5=223/4", "vol 6=223/4", "vol 7=223/4", "vol 8=223/4",
                                                  "vol 1=254/4", "aux 5=32", "aux 6=32", "aux 8=1", "aux 7=1"}));
  Mixer::log.clear();
  lbAudioAx_ApplyVolumes(false);
  EXPECT_TRUE(Mixer::log.empty());
  lbAudioAx_SetGamePause(true);
  EXPECT_EQ(ax::driver_state().paused_groups, (1u << 5) | (1u << 6) | (1u << 7) | (1u << 8));
  lbAudioAx_ApplyVolumes(false);
  EXPECT_EQ(Mixer::log, (std::vector<std::string>{"vol 4=44/4", "vol 5=44/4", "vol 6=44/4", "vol 7=44/4", "vol 8=44/4",
                                                  "vol 1=50/4"}));
  Mixer::log.clear();
  lbAudioAx_SetGamePause(false);
  EXPECT_EQ(ax::driver_state().paused_groups, 0u);
  lbAudioAx_ApplyVolumes(false);
  EXPECT_EQ(Mixer::log, (std::vector<std::string>{"vol 4=223/4", "vol 5=223/4", "vol 6=223/4", "vol 7=223/4",
                                                  "vol 8=223/4", "vol 1=254/4"}));
  // The stage's reverb goes to groups 8 and 7.
  Mixer::log.clear();
  ax::audio_state().reverb_level = 0x140;
  lbAudioAx_ApplyVolumes(false);
  EXPECT_EQ(Mixer::log, (std::vector<std::string>{"aux 5=32", "aux 6=32", "aux 8=64", "aux 7=64"}));
}

TEST(LbAudioAxMusic, PauseAllAndResume) {
  Library lib;
  Mixer mix;
  lbAudioAx_ApplyVolumes(true);
  Mixer::log.clear();
  lbAudioAx_SetGamePause(true);
  lbAudioAx_PauseAllSound();
  EXPECT_EQ(ax::driver_state().paused_groups, 0x3FCu);
  lbAudioAx_ResumeAllSound();
  EXPECT_EQ(ax::driver_state().paused_groups, (1u << 5) | (1u << 6) | (1u << 7) | (1u << 8));
  EXPECT_EQ(Mixer::log, (std::vector<std::string>{"master 0.000000", "master 1.000000"}));
  lbAudioAx_ResetGroupState();
  EXPECT_EQ(ax::driver_state().paused_groups, 0u);
  EXPECT_EQ(ax::audio_state().reverb_level, 1);
  EXPECT_EQ(ax::audio_state().paused, 0);
}

TEST(LbAudioAxMusic, TracksStartOnceAndAgainAfterStop) {
  Library lib;
  Mixer mix;
  EXPECT_EQ(lbAudioAx_80023F28(3), 1);
  EXPECT_EQ(lbAudioAx_80023F28(-1), 1);
  EXPECT_TRUE(Mixer::log.empty());
  EXPECT_EQ(lbAudioAx_80023F28(0), 0);
  EXPECT_EQ(lbAudioAx_80023F28(0), 1);
  EXPECT_EQ(lbAudioAx_80023F28(2), 0);
  EXPECT_EQ(lbAudioAx_800236DC(), -1);
  EXPECT_EQ(lbAudioAx_80023F28(2), 0);
  EXPECT_EQ(Mixer::log,
            (std::vector<std::string>{"stop", "stream /audio/a.hps 254 1", "stop", "stream /audio/c.hps 254 1", "stop",
                                      "stop", "stream /audio/c.hps 254 1"}));
  EXPECT_STREQ(ax::audio_state().current_track, "/audio/c.hps");
}

TEST(LbAudioAxMusic, InlineMusicUsesTheStreamHandle) {
  Library lib;
  Mixer mix;
  ax::cells::stream_start.fn = nullptr;
  ax::cells::music_stop.fn = nullptr;
  static std::vector<std::string> synth;
  synth.clear();
  ax::TKV_SynthPStreamStart.fn = [](std::int32_t e, std::int32_t v, std::int32_t u, std::int32_t g) {
    synth.push_back("start " + std::to_string(e) + " " + std::to_string(v) + " " + std::to_string(u) + " " +
                    std::to_string(g));
    return std::int32_t{9};
  };
  ax::TKV_SynthSFXKeyOff.fn = [](std::int32_t h) { synth.push_back("off " + std::to_string(h)); };
  lbAudioAx_80023F28(1);
  lbAudioAx_80023F28(2);
  lbAudioAx_800236DC();
  EXPECT_EQ(synth, (std::vector<std::string>{"start -1 255 254 1", "off 9", "start -1 255 254 1", "off 9"}));
  EXPECT_EQ(ax::audio_state().stream, -1);
  ax::TKV_SynthPStreamStart.fn = nullptr;
}

TEST(LbAudioAxMusic, SoundMode) {
  Library lib;
  Mixer mix;
  ax::cells::sound_mode_read.fn = nullptr;
  EXPECT_EQ(panic_text([] { lbAudioAx_GetSoundMode(); }), "TODO: OSGetSoundMode");
  ax::cells::sound_mode_read.fn = [] { return std::int32_t{1}; };
  EXPECT_FALSE(lbAudioAx_GetSoundMode());
  EXPECT_TRUE(lbAudioAx_SetSoundMode(1, 0));
  EXPECT_TRUE(lbAudioAx_SetSoundMode(1, 0));
  EXPECT_FALSE(lbAudioAx_SetSoundMode(2, 0));
  EXPECT_EQ(Mixer::log, (std::vector<std::string>{"mode 0"}));
}

TEST(LbAudioAxMusic, StartUpAndLanguageSwitch) {
  Library lib;
  Loader loader;
  Mixer mix;
  static std::vector<std::string> effects;
  effects.clear();
  static bool us = false;
  us = false;
  ax::cells::sound_mode_read.fn = [] { return std::int32_t{1}; };
  ax::cells::language.fn = [] { return us; };
  ax::gm_801603B0.fn = [] { ax::audio_state().music_level = 100; };
  ax::AXDriver_8038DA70.fn = [](const char* path, void (*)()) { effects.emplace_back(path); };
  lbAudioAx_Init();
  EXPECT_EQ(Loader::log, (std::vector<std::string>{"unload 0", "load /audio/main.ssm 0", "unload 1", "unload 2",
                                                   "load /audio/nr_name.ssm 1", "load /audio/zubbleon.ssm 1",
                                                   "load /audio/end.ssm 1", "load /audio/nr_title.ssm 2"}));
  EXPECT_EQ(effects, (std::vector<std::string>{"/audio/kravv2.sem"}));
  EXPECT_EQ(ax::bank_state().state[0], 2);
  EXPECT_EQ(ax::bank_state().state[1], 2);
  EXPECT_EQ(ax::bank_state().state[2], 2);
  EXPECT_EQ(ax::audio_state().shared_slots[15], 16875);
  EXPECT_NE(std::find(Mixer::log.begin(), Mixer::log.end(), "vol 1=200/4"), Mixer::log.end());
  // The same set: nothing but the idle hook.
  Loader::log.clear();
  lbAudioAx_ReloadForLanguage(10003);
  EXPECT_TRUE(Loader::log.empty());
  // A new set drops every bank but main, plays the id and reloads the
  // resident banks the marks still call for.
  ax::bank_state().state[6] = 2;
  us = true;
  lbAudioAx_ReloadForLanguage(10003);
  EXPECT_EQ(Loader::log, (std::vector<std::string>{"unload 1", "unload 2", "load /audio/us/zubbleon.ssm 1"}));
  EXPECT_EQ(effects.back(), "/audio/us/kravv2.sem");
  EXPECT_EQ(ax::bank_state().state[6], -1);
  EXPECT_EQ(ax::bank_state().state[0], 2);
  EXPECT_EQ(Library::starts, (std::vector<Start>{{10003, 254, 128, 0, 7}}));
}

TEST(LbAudioAxMusic, SceneExitStopsResetsAndAborts) {
  Library lib;
  Loader loader;
  Mixer mix;
  lbAudioAx_80023F28(1);
  lbAudioAx_SetGamePause(true);
  ax::audio_state().scene_level = 40;
  ax::BankState& s = ax::bank_state();
  s.handle[6] = 5;
  ax::load_queue().count = 1;
  Loader::queue.emplace_back(5, nullptr);
  lbAudioAx_OnSceneExit();
  EXPECT_EQ(ax::audio_state().current_track[0], '\0');
  EXPECT_EQ(ax::audio_state().scene_level, 127);
  EXPECT_EQ(ax::driver_state().paused_groups, 0u);
  EXPECT_EQ(s.handle[6], 0xFFFFFFFFu);
  EXPECT_EQ(Loader::log.back(), "unload 2");
}

TEST(LbAudioAxMusic, SoundTestLists) {
  Library lib;
  Mixer mix;
  static const std::int32_t empty[] = {540000};
  static const std::int32_t two[] = {172, 173, 540000};
  static const std::int32_t* const t0[] = {empty, two};
  static const std::int32_t* const t1[] = {two, two};
  static const std::int32_t* const t2[] = {two, empty};
  static const std::int32_t* const t3[] = {empty, empty};
  static const std::int32_t* const* const tables[] = {t0, t1, t2, t3};
  ax::lbArchive_LoadSymbols.fn = [](const char* file, void** out, const char* symbol, void* end) {
    EXPECT_STREQ(file, "LbAd.dat");
    EXPECT_STREQ(symbol, "lbAudioLoadData");
    EXPECT_EQ(end, nullptr);
    *out = const_cast<void*>(static_cast<const void*>(tables));
  };
  lbAudioAx_LoadSoundTestData();
  static bool flag = false, lang = false;
  ax::cells::sound_test_flag.fn = [](std::int32_t) { return flag; };
  ax::cells::language.fn = [] { return lang; };
  EXPECT_EQ(lbAudioAx_SoundTestListLength(0), 0);
  EXPECT_EQ(lbAudioAx_SoundTestListLength(1), 2);
  EXPECT_EQ(lbAudioAx_SoundTestListEntry(1, 1), 173);
  lang = true;
  EXPECT_EQ(lbAudioAx_SoundTestListLength(1), 0);  // table 2
  flag = true;
  EXPECT_EQ(lbAudioAx_SoundTestListLength(1), 2);  // table 1
  lang = false;
  EXPECT_EQ(lbAudioAx_SoundTestListLength(0), 0);  // table 3
  ax::cells::sound_test_flag.fn = nullptr;
  EXPECT_EQ(panic_text([] { lbAudioAx_SoundTestListLength(0); }), "TODO: gmMainLib_804D3EE0 is not ported");
  ax::lbArchive_LoadSymbols.fn = nullptr;
}

}  // namespace

namespace {

// Game objects and records kept by the test: list 62 is a plain chain, the
// process is the one the library sets up, freeing runs the remove callback.
struct Objects {
  static inline std::vector<std::unique_ptr<GObj>> made;
  static inline std::vector<std::unique_ptr<ax::SoundObject>> records;
  static inline GObj* heads[64];
  static inline TKV_GObjEvent proc = nullptr;
  static inline std::vector<std::string> log;
  static inline std::vector<float> camera;
  static inline float owner_x = 0;
  GObj** saved_heads;

  Objects() {
    made.clear();
    records.clear();
    log.clear();
    std::fill(std::begin(heads), std::end(heads), nullptr);
    camera = {-100, 0, 100};
    owner_x = 0;
    saved_heads = TKV_GObjLib.plink_head;
    TKV_GObjLib.plink_head = heads;
    ax::GObj_Create.fn = [](std::uint16_t cls, std::uint8_t link, std::uint8_t pri) -> GObj* {
      log.push_back(fmt::format("create {} {} {}", cls, link, pri));
      made.push_back(std::make_unique<GObj>());
      GObj* g = made.back().get();
      g->classifier = cls;
      g->next = heads[link];
      heads[link] = g;
      return g;
    };
    ax::GObj_InitUserData.fn = [](GObj* g, std::uint8_t kind, GObj_UserDataRemoveFunc remove, void* data) {
      g->user_data_kind = kind;
      g->user_data = data;
      g->user_data_remove_func = remove;
    };
    ax::TKV_GObj_SetupProc.fn = [](GObj*, TKV_GObjEvent f, std::uint8_t pri) -> GObjProc* {
      log.push_back(fmt::format("proc {}", pri));
      proc = f;
      return nullptr;
    };
    ax::TKV_GObjFree.fn = [](GObj* g) {
      log.emplace_back("free");
      for (GObj** p = &heads[62]; *p != nullptr; p = &(*p)->next) {
        if (*p == g) {
          *p = g->next;
          break;
        }
      }
      if (g->user_data_remove_func != nullptr) g->user_data_remove_func(g->user_data);
      g->user_data = nullptr;
    };
    ax::cells::record_alloc.fn = [](TKV_ObjAllocData*) -> void* {
      records.push_back(std::make_unique<ax::SoundObject>());
      return records.back().get();
    };
    ax::cells::record_free.fn = [](TKV_ObjAllocData*, void*) { log.emplace_back("record"); };
    ax::Camera_800307D0.fn = [](float* l, float* c, float* r) {
      *l = camera[0];
      *c = camera[1];
      *r = camera[2];
    };
    ax::ftLib_GetPos.fn = [](GObj*, float* pos) { pos[0] = owner_x; };
    ax::it_8026B294.fn = [](GObj*, float* pos) { pos[0] = owner_x; };
    ax::TKV_AudioSFXSetPan.fn = [](std::int32_t h, std::int32_t p) { log.push_back(fmt::format("pan {} {}", h, p)); };
    ax::TKV_AudioSFXSetVolumeEx.fn = [](std::int32_t h, std::int32_t v) {
      log.push_back(fmt::format("vol {} {}", h, v));
    };
  }
  ~Objects() {
    TKV_GObjLib.plink_head = saved_heads;
    ax::GObj_Create.fn = nullptr;
    ax::GObj_InitUserData.fn = nullptr;
    ax::TKV_GObj_SetupProc.fn = nullptr;
    ax::TKV_GObjFree.fn = nullptr;
    ax::cells::record_alloc.fn = nullptr;
    ax::cells::record_free.fn = nullptr;
    ax::cells::random.fn = nullptr;
    ax::Camera_800307D0.fn = nullptr;
    ax::ftLib_GetPos.fn = nullptr;
    ax::it_8026B294.fn = nullptr;
  }
  static ax::SoundObject* record(GObj* g) { return static_cast<ax::SoundObject*>(g->user_data); }
  // Runs the object's process until it is freed or `frames` pass; the pans
  // (or volumes) it computed, frame by frame.
  static std::vector<std::int32_t> run(GObj* g, int frames, bool volume = false) {
    std::vector<std::int32_t> out;
    for (int f = 0; f < frames && g->user_data != nullptr; ++f) {
      ax::SoundObject* r = record(g);
      proc(g);
      out.push_back(volume ? r->volume : r->pan);
    }
    return out;
  }
};

TEST(LbAudioAxSoundObjects, CreationStartsTheSoundAndLifetimeZeroEndsAtOnce) {
  Library lib;
  Objects objs;
  GObj* g = lbAudioAx_800263E8(1.0f, nullptr, 6, 10003, 90, 90, 64, 64, 0, 0, -1);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(Objects::log, (std::vector<std::string>{"create 23 62 0", "proc 23"}));
  EXPECT_EQ(Library::starts, (std::vector<Start>{{10003, 180, 128, 0, 7}}));
  EXPECT_EQ(g->user_data_kind, 23);
  Objects::log.clear();
  Objects::run(g, 3);
  EXPECT_EQ(Objects::log, (std::vector<std::string>{"pan 100 128", "vol 100 180", "free", "record"}));
  // Refused ids make nothing; a key starts through the fighter entry.
  EXPECT_EQ(lbAudioAx_800263E8(1.0f, nullptr, 6, 545000, 90, 90, 64, 64, 0, 0, -1), nullptr);
  lbAudioAx_800263E8(1.0f, nullptr, 8, 10004, 0, 127, 64, 64, 5, 80, -1);
  EXPECT_EQ(Library::starts.back(), (Start{10004, 254, 128, 80, 7}));
  EXPECT_EQ(panic_text([] { lbAudioAx_800263E8(1.0f, nullptr, 10, 10004, 0, 0, 0, 0, 5, 0, -1); }),
            "index out of bounds: the len is 10 but the index is 10");
}

TEST(LbAudioAxSoundObjects, VolumeFades) {
  Library lib;
  Objects objs;
  GObj* up = lbAudioAx_800263E8(1.0f, nullptr, 8, 10003, 0, 127, 64, 64, 100, 0, -1);
  const auto v = Objects::run(up, 200, true);
  ASSERT_EQ(v.size(), 101u);
  EXPECT_EQ(v[0], 0);
  EXPECT_EQ(v[50], 63);
  EXPECT_EQ(v[100], 127);
  GObj* down = lbAudioAx_800263E8(1.0f, nullptr, 8, 10003, 127, 0, 64, 64, 100, 0, -1);
  const auto w = Objects::run(down, 200, true);
  EXPECT_EQ(w[0], 127);
  EXPECT_EQ(w[50], 64);
  EXPECT_EQ(w[100], 0);
}

TEST(LbAudioAxSoundObjects, PanSweepsAndRatio) {
  Library lib;
  Objects objs;
  GObj* g = lbAudioAx_800263E8(-1.0f, nullptr, 1, 10003, 127, 127, 20, 100, 80, 0, -1);
  const auto p = Objects::run(g, 200);
  EXPECT_EQ(p.front(), 107);
  EXPECT_EQ(p.back(), 27);
  GObj* once = lbAudioAx_800263E8(1.0f, nullptr, 4, 10003, 127, 127, 20, 100, 10, 0, -1);
  const auto q = Objects::run(once, 5);
  EXPECT_EQ(q, (std::vector<std::int32_t>{20, 20, 20, 20, 20}));
  GObj* mirrored = lbAudioAx_800263E8(1.0f, nullptr, 7, 10003, 127, 127, 50, 50, 10, 0, -1);
  EXPECT_EQ(Objects::run(mirrored, 1), (std::vector<std::int32_t>{63}));
  // Ratio 0.0 takes the random generator's draw.
  ax::cells::random.fn = [](std::int32_t n) {
    EXPECT_EQ(n, 2);
    return std::int32_t{1};
  };
  GObj* drawn = lbAudioAx_800263E8(0.0f, nullptr, 6, 10003, 127, 127, 50, 50, 10, 0, -1);
  EXPECT_EQ(Objects::record(drawn)->ratio, -1.0f);
}

TEST(LbAudioAxSoundObjects, PanFollowsTheOwnerAcrossTheView) {
  Library lib;
  Objects objs;
  GObj fighter{};
  fighter.classifier = 4;
  struct Case {
    float x;
    std::int32_t pan_b, pan;
  };
  for (const Case& c : {Case{0, 127, 64}, Case{99.99f, 127, 126}, Case{50, 127, 95}, Case{99, 64, 64}}) {
    GObj* g = lbAudioAx_800263E8(1.0f, &fighter, 0, 10003, 127, 127, 0, c.pan_b, 10, 0, -1);
    Objects::owner_x = c.x;
    EXPECT_EQ(Objects::run(g, 1), (std::vector<std::int32_t>{c.pan})) << c.x;
  }
  Objects::owner_x = -50;
  GObj* left = lbAudioAx_800263E8(1.0f, &fighter, 0, 10003, 127, 127, 0, 127, 10, 0, -1);
  EXPECT_EQ(Objects::run(left, 1), (std::vector<std::int32_t>{32}));
  // No owner: mode 0 ends at once, mode 3 keeps 64 and lives on.
  GObj* gone = lbAudioAx_800263E8(1.0f, nullptr, 0, 10003, 127, 127, 0, 127, 10, 0, -1);
  Objects::log.clear();
  Objects::run(gone, 1);
  EXPECT_EQ(Objects::log, (std::vector<std::string>{"free", "record"}));
  GObj* kept = lbAudioAx_800263E8(1.0f, nullptr, 3, 10003, 127, 127, 0, 127, 10, 0, -1);
  EXPECT_EQ(Objects::run(kept, 3), (std::vector<std::int32_t>{64, 64, 64}));
}

TEST(LbAudioAxSoundObjects, ModeNineAndStoppingByOwner) {
  Library lib;
  Objects objs;
  GObj item{};
  item.classifier = 6;
  GObj other{};
  GObj* given = lbAudioAx_800263E8(1.0f, &item, 9, 10003, 0, 127, 64, 64, 10, 0, 555);
  EXPECT_TRUE(Library::starts.empty());
  EXPECT_EQ(Objects::record(given)->handle, 555);
  lbAudioAx_800263E8(1.0f, &item, 6, 10003, 127, 127, 64, 64, 10, 0, -1);
  lbAudioAx_800263E8(1.0f, &other, 6, 10003, 127, 127, 64, 64, 10, 0, -1);
  EXPECT_FALSE(lbAudioAx_800265C4(&item, 999));
  EXPECT_TRUE(lbAudioAx_800265C4(&item, 555));
  EXPECT_TRUE(lbAudioAx_80026510(&item));
  EXPECT_FALSE(lbAudioAx_80026510(&item));
  ASSERT_NE(Objects::heads[62], nullptr);
  EXPECT_EQ(Objects::record(Objects::heads[62])->owner, &other);
  EXPECT_EQ(Objects::heads[62]->next, nullptr);
}

}  // namespace

namespace {

TEST(LbAudioAxSynthPath, EmptyCellsDriveTheRuntimeSynth) {
  Library lib;
  ax::reset_audio_state();
  synth::reset_synth_nodes();
  synth::AISetStreamVolLeft.fn = [](std::uint8_t) {};
  synth::AISetStreamVolRight.fn = [](std::uint8_t) {};
  ax::audio_state().master_level = 127;
  lbAudioAx_ApplyVolumes(true);
  const synth::SynthNodes& s = synth::synth_nodes();
  EXPECT_EQ(s.master, 1.0f);
  EXPECT_FLOAT_EQ(s.groups[2].target, 223 * 0.003921569f);
  EXPECT_FLOAT_EQ(s.groups[7].target, 223 * 0.003921569f);
  EXPECT_FLOAT_EQ(s.groups[1].target, 254 * 0.003921569f);
  EXPECT_EQ(s.groups[1].frames, 4);
  EXPECT_EQ(ax::driver_state().aux_level[7], 1);
  EXPECT_EQ(ax::driver_state().aux_level[5], 32);
  // With the boot start no voice is made, so the synth has no node to drive.
  EXPECT_EQ(lbAudioAx_800237A8(10003, 127, 64), 100);  // the test's start
  ax::cells::start.fn = nullptr;
  EXPECT_EQ(lbAudioAx_800237A8(10003, 127, 64), -1);
  synth::AISetStreamVolLeft.fn = nullptr;
  synth::AISetStreamVolRight.fn = nullptr;
  synth::reset_synth_nodes();
  ax::reset_audio_state();
}

}  // namespace
