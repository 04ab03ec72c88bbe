// The mode layer's forwarders, hookable functions, unit hooks and entries:
// what each pattern hands on, to whom, and what comes back.
#include <gtest/gtest.h>

#include <bit>
#include <cstdlib>
#include <string>
#include <vector>

#include "quorl_modes/gen/mode_forwarders.hpp"
#include "quorl_modes/tests/forwarder_env.hpp"
#include "tests/support/child.hpp"

namespace {

using quorl_link_abi::Resolver;
using namespace quorl_modes_test;

TEST_F(Forwarders, ResolverPatternTriesPrimaryThenFallbackElseStops) {
  EXPECT_EQ(stop_text([] { ext_hook::by_name::gm_801A4B60(); }), "TODO: gm_801A4B60 is not ported");
  quorl_link_abi::set_resolver(Resolver::fallback, resolver<1>);
  answer = 0x1234;
  EXPECT_EQ(ext_hook::by_name::gm_801A4B60(), 0x1234u);
  ASSERT_EQ(calls().size(), 1u);
  EXPECT_EQ(calls()[0].via, "fallback");
  EXPECT_EQ(calls()[0].words.size(), 0u);
  quorl_link_abi::set_resolver(Resolver::primary, resolver<0>);
  ext_hook::by_name::gm_801A4B60();
  EXPECT_EQ(calls()[1].via, "primary");
}

TEST_F(Forwarders, ArgumentsBecomeWordsByTheWordRules) {
  quorl_link_abi::set_resolver(Resolver::primary, resolver<0>);
  ext_hook::by_name::printf("%d", -1);
  ext_hook::by_name::TKV_JObjSetFlagsAll(nullptr, 0xFFFFFFFFu);
  ext_hook::by_name::DrawRectangle(1.0f, -1.0f, 0.0f, 2.0f, nullptr);
  ASSERT_EQ(calls().size(), 3u);
  EXPECT_EQ(calls()[0].name, "printf");
  EXPECT_EQ(calls()[0].words[1], 0xFFFFFFFFFFFFFFFFu);
  EXPECT_EQ(calls()[1].words, (std::vector<std::uint64_t>{0, 0x00000000FFFFFFFFu}));
  EXPECT_EQ(calls()[2].words, (std::vector<std::uint64_t>{0x3F800000u, 0xBF800000u, 0, 0x40000000u, 0}));
}

TEST_F(Forwarders, OwnSlotPatternNeverAsksThePrimary) {
  quorl_link_abi::set_resolver(Resolver::primary, resolver<0>);
  EXPECT_EQ(stop_text([] { ext_hook::own_slot::TKV_GObjFree(nullptr); }), "TODO: TKV_GObjFree is not ported");
  quorl_link_abi::set_resolver(Resolver::fallback, resolver<1>);
  GObj object{};
  answer = reinterpret_cast<std::uintptr_t>(&object);
  EXPECT_EQ(ext_hook::own_slot::GObj_Create(0xFFFF, 3, 200), &object);
  ASSERT_EQ(calls().size(), 1u);
  EXPECT_EQ(calls()[0].via, "fallback");
  EXPECT_EQ(calls()[0].words, (std::vector<std::uint64_t>{0xFFFF, 3, 200}));
  // The own override slot takes the whole call.
  ext_hook::own_slot::GObj_Create_override.fn = [](std::uint16_t, std::uint8_t, std::uint8_t) -> GObj* {
    return nullptr;
  };
  EXPECT_EQ(ext_hook::own_slot::GObj_Create(1, 2, 3), nullptr);
  ext_hook::own_slot::GObj_Create_override.fn = nullptr;
  EXPECT_EQ(calls().size(), 1u);
}

TEST_F(Forwarders, OraclePatternFallsBackWhenTheOracleDoesNotAnswer) {
  quorl_link_abi::set_resolver(Resolver::primary, resolver<0>);
  EXPECT_EQ(stop_text([] { ext_hook::oracle_first::GObj_SetupGXLink(nullptr, nullptr, 1, 2); }),
            "TODO: GObj_SetupGXLink is not ported");
  quorl_link_abi::set_resolver(Resolver::fallback, resolver<1>);
  ext_hook::oracle_first::GObj_SetupGXLink(nullptr, nullptr, 7, 0x80000000u);
  ASSERT_EQ(calls().size(), 1u);
  EXPECT_EQ(calls()[0].via, "fallback");
  EXPECT_EQ(calls()[0].words, (std::vector<std::uint64_t>{0, 0, 7, 0x80000000u}));
  // The game function whose whole body is the call carries the callee's name.
  ext_hook::oracle_first::fn_802514B8(nullptr);
  EXPECT_EQ(calls()[1].name, "TKV_GObjFree");
}

TEST_F(Forwarders, MissingNativeIsToleratedOnlyInTheRenderPass) {
  EXPECT_EQ(stop_text([] { ext_hook::oracle_or_native::TKV_Free(nullptr); }), "TODO: TKV_Free is not ported");
  quorl::link::StubSwitchScope boot(quorl::link::StubSwitch::boot, true);
  quorl::link::StubSwitchScope render(quorl::link::StubSwitch::render, true);
  ext_hook::oracle_or_native::TKV_Free(nullptr);
  static void* freed = nullptr;
  ext_hook::oracle_or_native::native::TKV_Free.fn = [](void* block) { freed = block; };
  int block = 0;
  ext_hook::oracle_or_native::TKV_Free(&block);
  ext_hook::oracle_or_native::native::TKV_Free.fn = nullptr;
  EXPECT_EQ(freed, &block);
}

TEST_F(Forwarders, AudioPatternHookThenStubNoteThenNative) {
  static int native_calls = 0;
  ext_hook::audio::native::lbAudioAx_800237A8.fn = [](std::int32_t, std::int32_t, std::int32_t) {
    ++native_calls;
    return std::int32_t{9};
  };
  ext_hook::set_audio_hook(audio_answer);
  answer = 42;
  EXPECT_EQ(ext_hook::audio::lbAudioAx_800237A8(-1, 127, 64), 42);
  EXPECT_EQ(calls()[0].words, (std::vector<std::uint64_t>{0xFFFFFFFFFFFFFFFFu, 127, 64}));
  answer = 0;  // not handled
  ext_hook::set_audio_stub_switch(true);
  EXPECT_EQ(ext_hook::audio::lbAudioAx_800237A8(1, 2, 3), 0);
  EXPECT_EQ(native_calls, 0);
  ext_hook::set_audio_stub_switch(false);
  EXPECT_EQ(ext_hook::audio::lbAudioAx_800237A8(1, 2, 3), 9);
  EXPECT_EQ(native_calls, 1);
  ext_hook::audio::native::lbAudioAx_800237A8.fn = nullptr;
}

TEST_F(Forwarders, StubNoteIsWrittenOncePerName) {
  EXPECT_EQ(ext_hook::stub_note_line("lbAudioAx_80024030"), "engine: stub lbAudioAx_80024030 -> 0x0 (audio)\n");
  // QUORL_LOG_STUBS is read once per process: each value in a fresh child.
  EXPECT_CHILD_PASSES([] {
    setenv("QUORL_LOG_STUBS", "1", 1);
    ::testing::internal::CaptureStdout();
    ext_hook::log_stub("stub_note_test_name");
    ext_hook::log_stub("stub_note_test_name");
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), ext_hook::stub_note_line("stub_note_test_name"));
  });
  EXPECT_CHILD_PASSES([] {
    setenv("QUORL_LOG_STUBS", "0", 1);
    ::testing::internal::CaptureStdout();
    ext_hook::log_stub("stub_note_other_name");
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
  });
}

TEST_F(Forwarders, HookableFunctionRunsItsNativeOrHandsTheCallToTheHook) {
  static float rotated = 0;
  ext_hook::mode_hooked::native::ftCo_Walk_CheckInput.fn = [](GObj*) { return true; };
  ext_hook::mode_hooked::native::ftPartSetRotY.fn = [](GObj*, std::int32_t, float angle) { rotated = angle; };
  // Natives: a truth value comes back as exactly 1.
  EXPECT_EQ(ext_hook::mode_hooked::ftCo_Walk_CheckInput(nullptr), 1);
  ext_hook::mode_hooked::ftPartSetRotY(nullptr, -1, 1.0f);
  EXPECT_EQ(rotated, 1.0f);
  // The own override slot when the hook is empty.
  ext_hook::mode_hooked::ftCo_Walk_CheckInput_override.fn = [](GObj*) { return std::int32_t{5}; };
  EXPECT_EQ(ext_hook::mode_hooked::ftCo_Walk_CheckInput(nullptr), 5);

  // The hook takes everything, the override slot included; answers are final.
  ext_hook::set_mode_hook(resolver<2>);
  answer = 0x1'0000'0002;
  EXPECT_EQ(ext_hook::mode_hooked::ftCo_Walk_CheckInput(nullptr), 2);
  GObj object{};
  ext_hook::mode_hooked::ftPartSetRotY(&object, -1, 1.0f);
  EXPECT_EQ(calls()[1].name, "ftPartSetRotY");
  EXPECT_EQ(calls()[1].words,
            (std::vector<std::uint64_t>{reinterpret_cast<std::uintptr_t>(&object), 0xFFFFFFFFFFFFFFFFu, 0x3F800000u}));
  answer = 0xFFFF'FFFF'0000'0000u | std::bit_cast<std::uint32_t>(0.25f);
  EXPECT_EQ(ext_hook::mode_hooked::pl_800407C8(3), 0.25f);
  EXPECT_EQ(calls()[2].words, (std::vector<std::uint64_t>{3}));
  ext_hook::mode_hooked::fn_80162CCC();
  EXPECT_EQ(calls()[3].words.size(), 0u);
  EXPECT_EQ(rotated, 1.0f);

  ext_hook::mode_hooked::ftCo_Walk_CheckInput_override.fn = nullptr;
  ext_hook::mode_hooked::native::ftCo_Walk_CheckInput.fn = nullptr;
  ext_hook::mode_hooked::native::ftPartSetRotY.fn = nullptr;
}

TEST_F(Forwarders, UnitHookGetsTypedCells) {
  ext_hook::gmresult_hook.set(unit_hook);
  answer = 0x1FF;
  gmresult::TKV_SetEraseColor(0xFF, 0x80, 0, 1);
  EXPECT_EQ(gmresult::TKV_CObjSetCurrent(nullptr), 0xFF);  // narrowed to the byte result
  gmresult::TKV_SisLib_803A62A0(-1, "arc", "sym");
  gmresult::TKV_FogReqAnim(nullptr, 1.5f);
  gmresult::efLib_Init();
  ASSERT_EQ(calls().size(), 5u);
  ASSERT_EQ(calls()[0].cells.size(), 4u);
  for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(calls()[0].cells[i].tag, 0u);
  EXPECT_EQ(calls()[0].cells[0].value, 0xFFu);
  EXPECT_EQ(calls()[0].cells[1].value, 0x80u);
  EXPECT_EQ(calls()[1].cells[0].tag, 3u);
  const auto& text = calls()[2].cells;
  EXPECT_EQ(text[0].tag, 0u);
  EXPECT_EQ(text[0].value, 0xFFFFFFFFu);  // zero-extended from its width
  EXPECT_EQ(text[1].tag, 4u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(text[1].value)), "arc");
  EXPECT_EQ(calls()[3].cells[1].tag, 1u);
  EXPECT_EQ(calls()[3].cells[1].f32_bits, std::bit_cast<std::uint32_t>(1.5f));
  EXPECT_EQ(calls()[4].cells.size(), 0u);

  ext_hook::gmresult_hook.set(nullptr);
  static std::int32_t bound = 0;
  gmresult::native::TKV_Randi.fn = [](std::int32_t b) { return bound = b, std::int32_t{4}; };
  EXPECT_EQ(gmresult::TKV_Randi(10), 4);
  EXPECT_EQ(bound, 10);
  gmresult::native::TKV_Randi.fn = nullptr;
  EXPECT_EQ(stop_text([] { gmresult::efLib_Init(); }), "TODO: efLib_Init is not ported");
}

TEST_F(Forwarders, ModeStateCallbacksPassOnlyTheContextToTheirOwnHook) {
  static int native_args = 0;
  gm_mode_state_a::native::gm_ModeState_Prize_OnEnter.fn = [](GameModeState*, void* a, void* b, void* c) {
    native_args = (a != nullptr) + (b != nullptr) + (c != nullptr);
    return std::uint64_t{6};
  };
  GameModeState state{};
  int x = 0;
  ext_hook::mode_state_hook_b.set(unit_hook);  // the other copy's hook
  EXPECT_EQ(gm_mode_state_a::gm_ModeState_Prize_OnEnter(&state, &x, &x, &x), 6u);
  EXPECT_EQ(native_args, 3);
  ext_hook::mode_state_hook_a.set(unit_hook);
  answer = 11;
  EXPECT_EQ(gm_mode_state_a::gm_ModeState_Prize_OnEnter(&state, &x, &x, &x), 11u);
  ASSERT_EQ(calls().size(), 1u);
  ASSERT_EQ(calls()[0].cells.size(), 1u);
  EXPECT_EQ(calls()[0].cells[0].value, reinterpret_cast<std::uintptr_t>(&state));
  gm_mode_state_a::native::gm_ModeState_Prize_OnEnter.fn = nullptr;
}

TEST_F(Forwarders, SceneEntryRunsItsNativeOrHandsTheCallToTheEntryHook) {
  static void* entered = nullptr;
  ext_hook::entries::native::gm_Scene_Vs_OnEnter.fn = [](void* data) {
    entered = data;
    return std::uint64_t{3};
  };
  int data = 0;
  EXPECT_EQ(ext_hook::entries::gm_Scene_Vs_OnEnter(&data), 3u);
  EXPECT_EQ(entered, &data);
  EXPECT_EQ(ext_hook::entries::gm_Mode_Vs_OnUnload(), 0u);  // does nothing
  EXPECT_EQ(stop_text([] { ext_hook::entries::gm_Scene_Title_OnFrame(); }),
            "TODO: gm_Scene_Title_OnFrame is not ported");

  ext_hook::entry_hook.set(unit_hook);
  answer = 0xABCDEF0123456789u;
  entered = nullptr;
  EXPECT_EQ(ext_hook::entries::gm_Scene_Vs_OnEnter(&data), 0xABCDEF0123456789u);
  EXPECT_EQ(entered, nullptr);
  EXPECT_EQ(ext_hook::entries::gm_Scene_Vs_OnEnter(nullptr), answer);
  ext_hook::entries::gm_Mode_Vs_OnUnload();
  ASSERT_EQ(calls().size(), 3u);
  EXPECT_EQ(calls()[0].name, "gm_Scene_Vs_OnEnter");
  ASSERT_EQ(calls()[0].cells.size(), 1u);
  EXPECT_EQ(calls()[0].cells[0].tag, 3u);
  EXPECT_EQ(calls()[0].cells[0].value, reinterpret_cast<std::uintptr_t>(&data));
  EXPECT_EQ(calls()[1].cells[0].tag, 3u);
  EXPECT_EQ(calls()[1].cells[0].value, 0u);
  EXPECT_EQ(calls()[2].name, "gm_Mode_Vs_OnUnload");
  EXPECT_EQ(calls()[2].cells.size(), 0u);

  // The minor scenes' entries answer to the versus unit hook only.
  static int native_runs = 0;
  ext_hook::entries::native::gm_ModeState_Prize_OnExit.fn = [](GameModeState*, void*, void*, void*) {
    ++native_runs;
    return std::uint64_t{0};
  };
  ext_hook::entries::gm_ModeState_Prize_OnExit(nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(native_runs, 1);
  ext_hook::versus_hook.set(unit_hook);
  ext_hook::entries::gm_ModeState_Prize_OnExit(nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(native_runs, 1);
  EXPECT_EQ(calls().back().name, "gm_ModeState_Prize_OnExit");
  ext_hook::entries::native::gm_ModeState_Prize_OnExit.fn = nullptr;
  ext_hook::entries::native::gm_Scene_Vs_OnEnter.fn = nullptr;
}

}  // namespace
