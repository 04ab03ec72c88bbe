// The unported-function reporters: their words, the generated dispatch's
// answer turned back into the function's result, and the report when
// nobody answers.
#include <gtest/gtest.h>

#include <bit>
#include <cstdlib>
#include <string>
#include <vector>

#include "quorl_core/src/link/stub_log.hpp"
#include "quorl_core/src/link/switches.hpp"
#include "quorl_link/gen/native_names.hpp"
#include "quorl_link/src/ext_dispatch_bodies.hpp"
#include "quorl_link/src/seams.hpp"
#include "quorl_runtime/src/tu/tkvrand.hpp"
#include "tests/support/child.hpp"
#include "tests/support/panic_text.hpp"

namespace {

namespace rep = ext_dispatch::reporters;

std::vector<std::uint64_t> seen_words;
quorl_link_abi::DispatchAnswer camera_answer(const char*, std::uint64_t, const std::uint64_t* w, std::uint64_t n) {
  seen_words.assign(w, w + n);
  return quorl_link_abi::handled(0);
}

TEST(Reporters, AnsweredByTheNativeTable) {
  TKV_RandInit(3);
  float f = rep::TKV_Randf();
  EXPECT_GE(f, 0.0f);
  EXPECT_LT(f, 1.0f);
  std::int32_t i = rep::TKV_Randi(8);
  EXPECT_GE(i, 0);
  EXPECT_LT(i, 8);
  float m[4][4] = {};
  rep::MTXOrtho(m, 1, -1, -1, 1, 0, 1);
  EXPECT_EQ(m[2][3], -1.0f);
}

TEST(Reporters, FloatArgumentsReachTheNativeRow) {
  static float passed = 0;
  ext_dispatch::native::Camera_8002EC7C.fn = [](float v) { passed = v; };
  rep::Camera_8002EC7C(1.0f);
  EXPECT_EQ(passed, 1.0f);
  ext_dispatch::native::Camera_8002EC7C.fn = nullptr;
}

TEST(Reporters, UnansweredStopsOutsideTheLenientWindow) {
  // Camera_8002E6FC's native row is not built: it stops with its own text.
  EXPECT_EQ(quorl::test::panic_text([] { rep::Camera_8002E6FC(-1); }), "TODO: Camera_8002E6FC is not ported");
  quorl::link::StubSwitchScope boot(quorl::link::StubSwitch::boot, true);
  quorl::link::StubSwitchScope render(quorl::link::StubSwitch::render, true);
  rep::Camera_8002E6FC(-1);
  EXPECT_EQ(rep::TKV_FogLoadDesc(nullptr), nullptr);
}

TEST(Reporters, WordsFollowTheArgumentKinds) {
  static std::uint64_t word = 0;
  ext_dispatch::native::Camera_8002E6FC.fn = [](std::uint32_t v) { word = v; };
  rep::Camera_8002E6FC(-1);
  EXPECT_EQ(word, 0xFFFFFFFFu);
  ext_dispatch::native::Camera_8002E6FC.fn = nullptr;
  // The whole word as the dispatch sees it; the mod host's answer comes back.
  quorl_link::seams::set_sub_dispatch(quorl_link::seams::SubDispatch::mod_host, &camera_answer);
  EXPECT_EQ(rep::Qel_Enabled(0xFFFFFFFF00000007u), 0);
  EXPECT_EQ(seen_words, std::vector<std::uint64_t>{0xFFFFFFFF00000007u});
  quorl_link::seams::set_sub_dispatch(quorl_link::seams::SubDispatch::mod_host, nullptr);
  // Without the mod host the stub answers serve it.
  EXPECT_EQ(rep::Qel_Enabled(1), 0);
}

TEST(Reporters, TheMessageIsLoggedOnce) {
  // Every reporter's name is answered by some stage; one nobody answers:
  EXPECT_EQ(quorl::test::panic_text([] { ext_dispatch::report<void>("Reporter_Test_Name"); }),
            "TODO: Reporter_Test_Name is not ported");
  EXPECT_CHILD_PASSES([] {
    setenv("QUORL_LOG_STUBS", "1", 1);
    quorl::link::set_stub_switch(quorl::link::StubSwitch::boot, true);
    quorl::link::set_stub_switch(quorl::link::StubSwitch::render, true);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(ext_dispatch::report<float>("Reporter_Test_Name", 1.0f), 0.0f);
    ext_dispatch::report<void>("Reporter_Test_Name");
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, quorl::link::stub_log_line("TODO: Reporter_Test_Name is not ported"));
  });
}

}  // namespace
