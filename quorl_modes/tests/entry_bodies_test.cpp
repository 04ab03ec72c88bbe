// The mode layer's entries with a body of their own: what they pass on by
// name, what they compute, and the generated entries that run such a body
// as their native.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "quorl_link_abi/src/oracle.hpp"
#include "quorl_modes/gen/mode_forwarders.hpp"
#include "quorl_modes/src/tu/ext_hook_bodies.hpp"
#include "quorl_modes/src/tu/lb_0195.hpp"
#include "quorl_modes/tests/forwarder_env.hpp"
#include "quorl_modes/tests/scene_env.hpp"
#include "quorl_os/src/time.hpp"

namespace {

using quorl_link_abi::Resolver;
using namespace quorl_modes_test;

struct TitleCase {
  void (*process)(GObj*);
  const char* callee;
  const AnimLoopSettings* loop;  // null: the object is the only word
};

TEST_F(Forwarders, TitleProcessesHandTheirObjectAndLoopOnByName) {
  const AnimLoopSettings background{0.0f, 1330.0f, 130.0f};
  const AnimLoopSettings logo{0.0f, 1600.0f, 400.0f};
  const TitleCase cases[] = {
      {ext_hook::by_name::gmTitle_801A146C, "mn_8022ED6C", &background},
      {ext_hook::by_name::gmTitle_801A1630, "mn_8022ED6C", &logo},
      {ext_hook::by_name::gmTitle_801A1A18, "TKV_FogInterpretAnim", nullptr},
  };
  int attached = 0;
  GObj gobj{};
  gobj.tkv_obj = &attached;
  for (const TitleCase& c : cases) {
    SCOPED_TRACE(c.callee);
    quorl_link_abi::set_resolver(Resolver::primary, nullptr);
    EXPECT_EQ(stop_text([&] { c.process(&gobj); }), std::string("TODO: ") + c.callee + " is not ported");
    quorl_link_abi::set_resolver(Resolver::primary, resolver<0>);
    calls().clear();
    c.process(&gobj);
    ASSERT_EQ(calls().size(), 1u);
    const auto& call = calls()[0];
    EXPECT_EQ(call.name, c.callee);
    ASSERT_EQ(call.words.size(), c.loop != nullptr ? 2u : 1u);
    EXPECT_EQ(call.words[0], reinterpret_cast<std::uintptr_t>(&attached));
    if (c.loop != nullptr) {
      const auto* sent = reinterpret_cast<const AnimLoopSettings*>(call.words[1]);
      EXPECT_EQ(sent->start_frame, c.loop->start_frame);
      EXPECT_EQ(sent->end_frame, c.loop->end_frame);
      EXPECT_EQ(sent->loop_frame, c.loop->loop_frame);
    }
  }
}

TEST_F(Forwarders, SymbolLoaderPassesTheCallersWordsAfterItsOwn) {
  quorl_link_abi::set_resolver(Resolver::fallback, resolver<1>);
  answer = 0xA0;
  void* out = nullptr;
  const char* file = "Ef.dat";
  const std::uint64_t further[] = {0x11, 0x22, 0};
  EXPECT_EQ(ext_hook::by_name::lbArchive_LoadSymbols(file, &out, further), 0xA0u);
  ext_hook::by_name::lbArchive_LoadSymbols(file, &out, {});
  ASSERT_EQ(calls().size(), 2u);
  EXPECT_EQ(calls()[0].name, "lbArchive_LoadSymbols");
  const std::uint64_t f = reinterpret_cast<std::uintptr_t>(file), o = reinterpret_cast<std::uintptr_t>(&out);
  EXPECT_EQ(calls()[0].words, (std::vector<std::uint64_t>{f, o, 0x11, 0x22, 0}));
  EXPECT_EQ(calls()[1].words, (std::vector<std::uint64_t>{f, o}));
}

TEST(OSGetTime, TicksOfTheConsoleTimerSinceTheFirstCall) {
  struct Case {
    std::uint64_t ns, ticks;
  };
  const Case cases[] = {
      {0, 0},
      {1999, 80},
      {2000, 81},
      {1'000'000'000, 40'500'000},
      {std::numeric_limits<std::uint64_t>::max(), 747'093'134'985'236'840ull},  // no overflow of ns × 81
  };
  for (const Case& c : cases) EXPECT_EQ(ext_hook::bodies::os_ticks(c.ns), c.ticks) << c.ns;
  std::uint64_t first = ext_hook::direct::OSGetTime();
  quorl_os::time::sleep_ns(20'000'000);
  std::uint64_t later = ext_hook::direct::OSGetTime();
  EXPECT_GE(later - first, 810'000u);
  EXPECT_LT(later - first, 81'000'000u);
}

TEST(OSReport, AlwaysStops) {
  quorl::link::StubSwitchScope boot(quorl::link::StubSwitch::boot, true);
  quorl::link::StubSwitchScope render(quorl::link::StubSwitch::render, true);
  EXPECT_EQ(stop_text([] { ext_hook::direct::OSReport("%d", nullptr, 0); }), "TODO(group6): OSReport is not ported");
}

TEST(DirectEntries, DoNothingEntriesNeedNoBody) {
  quorl::link::StubSwitchScope boot(quorl::link::StubSwitch::boot, false);
  EXPECT_EQ(stop_text([] {
              ext_hook::direct::tkvDumpClassStat(nullptr, 1, 2);
              ext_hook::direct::TKV_Init_803755A8();
            }),
            "no stop");
}

TEST(ResetSwitch, TrueForAnyRequest) {
  const std::pair<std::uint8_t, bool> cases[] = {{0, false}, {1, true}, {0xFF, true}};
  for (auto [request, pressed] : cases) {
    TKV_PadLibData.reset_switch = request;
    EXPECT_EQ(ext_hook::direct::TKV_PadGetResetSwitch(), pressed) << int(request);
  }
  TKV_PadLibData.reset_switch = 0;
}

TEST(ResetSwitch, EndsTheSceneFromThePadLibrary) {
  quorl_modes_test::SceneEnv env;
  gmscene::TKV_PadGetResetSwitch.fn = nullptr;  // the entry's own body
  gmscene::gm_SceneCommonSetup();
  gmscene::gm_SceneBegin(nullptr);
  EXPECT_TRUE(gmscene::SceneFrameStep(nullptr, nullptr));
  TKV_PadLibData.reset_switch = 1;
  EXPECT_FALSE(gmscene::SceneFrameStep(nullptr, nullptr));
  EXPECT_EQ(quorl_modes_test::SceneEnv::resetting_value, 1);
}

TEST(ResetSwitch, RetraceServiceResetsFromThePadLibrary) {
  quorl_modes_test::SceneEnv env;
  static int resets = 0;
  resets = 0;
  for (auto* s : {&lb_0195::lbAudioAx_80027DBC, &lb_0195::VIFlush, &lb_0195::VIWaitForRetrace,
                  &lb_0195::lbCardNew_CompleteNextTask})
    quiet(*s);
  quiet(lb_0195::lbCardNew_TaskStatus);
  quiet(lb_0195::VISetPostRetraceCallback);
  quiet(lb_0195::VISetPreRetraceCallback);
  quiet(lb_0195::VISetBlack);
  lb_0195::OSResetSystem.fn = [](std::int32_t, std::uint32_t, std::int32_t) { ++resets; };
  lb_0195::lb_RetraceService();
  EXPECT_EQ(resets, 0);
  TKV_PadLibData.reset_switch = 1;
  lb_0195::lb_RetraceService();
  EXPECT_EQ(resets, 1);
  for (auto* s : {&lb_0195::lbAudioAx_80027DBC, &lb_0195::VIFlush, &lb_0195::VIWaitForRetrace,
                  &lb_0195::lbCardNew_CompleteNextTask})
    s->fn = nullptr;
  lb_0195::lbCardNew_TaskStatus.fn = nullptr;
  lb_0195::VISetPostRetraceCallback.fn = nullptr;
  lb_0195::VISetPreRetraceCallback.fn = nullptr;
  lb_0195::VISetBlack.fn = nullptr;
  lb_0195::OSResetSystem.fn = nullptr;
}

std::uint64_t bind_rumble(const char* name, std::uint64_t length, const std::uint64_t* words, std::uint64_t count) {
  resolver<1>(name, length, words, count);
  *reinterpret_cast<void**>(words[2]) = reinterpret_cast<void*>(std::uintptr_t{0x4000});
  return 1;
}

TEST_F(Forwarders, RumbleDataLoadsThroughTheLoaderByName) {
  ext_hook::direct::lb_RumbleData = nullptr;
  EXPECT_EQ(stop_text([] { ext_hook::direct::lb_80014534(); }), "TODO: lbArchive_80017040 is not ported");
  quorl_link_abi::set_resolver(Resolver::primary, resolver<0>);
  quorl_link_abi::set_resolver(Resolver::fallback, bind_rumble);
  EXPECT_EQ(ext_hook::direct::lb_80014534(), reinterpret_cast<void*>(std::uintptr_t{0x4000}));
  ASSERT_EQ(calls().size(), 1u);
  const auto& call = calls()[0];
  EXPECT_EQ(call.via, "fallback");
  EXPECT_EQ(call.name, "lbArchive_80017040");
  ASSERT_EQ(call.words.size(), 5u);
  EXPECT_EQ(call.words[0], 0u);
  EXPECT_STREQ(reinterpret_cast<const char*>(call.words[1]), "LbRb.dat");
  EXPECT_EQ(call.words[2], reinterpret_cast<std::uintptr_t>(&ext_hook::direct::lb_RumbleData));
  EXPECT_STREQ(reinterpret_cast<const char*>(call.words[3]), "lbRumbleData");
  EXPECT_EQ(call.words[4], 0u);

  // The loader's own override slot takes the call.
  ext_hook::own_slot::lbArchive_80017040_override.fn = [](void*, const char* file, void* out, const char*, void*) {
    *static_cast<void**>(out) = const_cast<char*>(file);
    return true;
  };
  EXPECT_STREQ(static_cast<const char*>(ext_hook::direct::lb_80014534()), "LbRb.dat");
  ext_hook::own_slot::lbArchive_80017040_override.fn = nullptr;
  EXPECT_EQ(calls().size(), 1u);
  ext_hook::direct::lb_RumbleData = nullptr;
}

TEST(GameSpeed, TicksPerFrameForAFactor) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const std::pair<float, std::uint64_t> cases[] = {{1.0f, 675'000},   {2.0f, 337'500},
                                                   {0.5f, 1'350'000}, {0.0f, std::numeric_limits<std::uint64_t>::max()},
                                                   {-1.0f, 0},        {nan, 0}};
  for (auto [factor, ticks] : cases)
    EXPECT_EQ(ext_hook::bodies::game_speed_ticks(162'000'000, factor), ticks) << factor;
}

struct GameSpeedEnv : Forwarders {
  GameSpeedEnv() {
    lb_0195::lb_BusClock = 162'000'000;
    lb_0195::lb_804D6000.target = 0;
  }
  ~GameSpeedEnv() override {
    lb_0195::lb_80019880_override.fn = nullptr;
    ext_hook::direct::gm_SetGameSpeed_override.fn = nullptr;
    lb_0195::lb_804D6000.target = 0;
  }
};

TEST_F(GameSpeedEnv, SetsTheRequestedPeriodThroughItsSlots) {
  ext_hook::direct::gm_SetGameSpeed(2.0f);
  EXPECT_EQ(lb_0195::lb_804D6000.target, 337'500u);
  // The hookable copy runs the same body while the mode-layer hook is empty.
  ext_hook::mode_hooked::gm_SetGameSpeed(0.5f);
  EXPECT_EQ(lb_0195::lb_804D6000.target, 1'350'000u);

  static std::uint64_t requested = 0;
  lb_0195::lb_80019880_override.fn = [](std::uint64_t ticks) { requested = ticks; };
  ext_hook::direct::gm_SetGameSpeed(1.0f);
  EXPECT_EQ(requested, 675'000u);
  EXPECT_EQ(lb_0195::lb_804D6000.target, 1'350'000u);

  static float overridden = 0;
  ext_hook::direct::gm_SetGameSpeed_override.fn = [](float factor) { overridden = factor; };
  ext_hook::direct::gm_SetGameSpeed(0.4f);
  EXPECT_EQ(overridden, 0.4f);
  EXPECT_EQ(requested, 675'000u);

  ext_hook::set_mode_hook(resolver<2>);
  ext_hook::mode_hooked::gm_SetGameSpeed(0.4f);
  ASSERT_EQ(calls().size(), 1u);
  EXPECT_EQ(calls()[0].words, (std::vector<std::uint64_t>{std::bit_cast<std::uint32_t>(0.4f)}));
  EXPECT_EQ(requested, 675'000u);
}

TEST_F(Forwarders, ZeroFillOfTheResultUnit) {
  unsigned char bytes[5] = {1, 2, 3, 4, 5};
  gmresult::memzero(bytes, 0);
  EXPECT_EQ(bytes[0], 1);
  gmresult::memzero(bytes + 1, 3);
  const unsigned char want[5] = {1, 0, 0, 0, 5};
  EXPECT_EQ(std::memcmp(bytes, want, sizeof bytes), 0);
  ext_hook::gmresult_hook.set(unit_hook);
  bytes[2] = 9;
  gmresult::memzero(bytes, 5);
  EXPECT_EQ(bytes[2], 9);
  ASSERT_EQ(calls().size(), 1u);
  EXPECT_EQ(calls()[0].cells[1].value, 5u);
}

struct SoundCase {
  void (*entry)();
  std::int32_t index;
  const char* offered;  // what the oracle sees first
};

const SoundCase sound_cases[] = {
    {ext_hook::audio::mn_PlayInterfaceSound1, 1, "CALL lbAudioAx_80024030 1 -> "},
    {ext_hook::audio::fn_80174338, 1, "CALL fn_80174338 -> "},
    {ext_hook::audio::fn_8017435C, 0, "CALL fn_8017435C -> "},
    {ext_hook::audio::fn_80174380, 2, "CALL fn_80174380 -> "},
};

TEST_F(Forwarders, InterfaceSoundEntriesPlayTheirFixedSound) {
  static std::vector<std::int32_t> played;
  ext_hook::audio::native::lbAudioAx_80024030.fn = [](std::int32_t index) { played.push_back(index); };
  for (const SoundCase& c : sound_cases) {
    SCOPED_TRACE(c.offered);
    played.clear();
    calls().clear();
    c.entry();
    EXPECT_EQ(played, std::vector<std::int32_t>{c.index});
    ext_hook::set_audio_hook(audio_answer);
    answer = 1;
    c.entry();
    ext_hook::set_audio_hook(nullptr);
    ASSERT_EQ(calls().size(), 1u);
    EXPECT_EQ(calls()[0].name, "lbAudioAx_80024030");
    EXPECT_EQ(calls()[0].words, std::vector<std::uint64_t>{std::uint64_t(c.index)});
    EXPECT_EQ(played.size(), 1u);

    // An oracle answers the first offer: nothing reaches the audio.
    quorl_link_abi::OracleState state;
    state.trace = true;
    quorl_link_abi::oracle::install(std::move(state));
    c.entry();
    std::optional<quorl_link_abi::OracleState> seen = quorl_link_abi::oracle::remove();
    ASSERT_TRUE(seen.has_value());
    EXPECT_EQ(seen->trace_text.rfind(c.offered, 0), 0u) << seen->trace_text;
    EXPECT_EQ(std::count(seen->trace_text.begin(), seen->trace_text.end(), '\n'), 1);
    EXPECT_EQ(played.size(), 1u);
  }
  static int overridden = 0;
  ext_hook::audio::mn_PlayInterfaceSound1_override.fn = [] { ++overridden; };
  ext_hook::audio::mn_PlayInterfaceSound1();
  EXPECT_EQ(overridden, 1);
  EXPECT_EQ(played.size(), 1u);
  ext_hook::audio::mn_PlayInterfaceSound1_override.fn = nullptr;
  ext_hook::audio::native::lbAudioAx_80024030.fn = nullptr;
}

}  // namespace
