#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "quorl_engine/src/audio/engine.hpp"
#include "quorl_engine/src/audio/mixer.hpp"
#include "quorl_engine/src/console/ax.hpp"
#include "quorl_os/src/thread.hpp"
#include "tests/support/run_process.hpp"

// The engine behind the sound lock: the frame callback, the hold report,
// the mixer thread's name.
namespace {

namespace audio = quorl_engine::audio;
namespace console = quorl_engine::console;

bool seen_inside = false;
int calls = 0;
void driver() {
  ++calls;
  auto guard = audio::sound_lock();  // the callback may make AX calls of its own
  seen_inside = guard.engine()->in_callback;
  console::AXSetVoicePriority(0, 3);
}
void other() {}

TEST(AudioEngine, FrameCallbackAndCounter) {
  EXPECT_EQ(console::AXRegisterCallback(&driver), nullptr);  // no engine yet
  EXPECT_EQ(console::AXAcquireVoice(1, 0, 0).index, 0);
  console::AXInit(64);
  EXPECT_EQ(console::AXRegisterCallback(&driver), nullptr);
  EXPECT_EQ(console::AXRegisterCallback(&driver), &driver);
  calls = 0;
  {
    auto g = audio::sound_lock();
    audio::render_engine_frame(*g.engine());
    audio::render_engine_frame(*g.engine());
    EXPECT_EQ(g.engine()->frames, 2u);
    EXPECT_FALSE(g.engine()->in_callback);
  }
  EXPECT_EQ(calls, 2);
  EXPECT_TRUE(seen_inside);
  EXPECT_EQ(console::AXRegisterCallback(&other), &driver);
  audio::remove_engine();
}

// Runs in a child process (started by the test below): the switch is read
// once per process, so each reading needs a fresh one.
TEST(AudioEngineChild, HoldTheLock) {
  const char* ms = std::getenv("QUORL_AUDIO_TEST_HOLD_MS");
  if (ms == nullptr) GTEST_SKIP() << "run by AudioEngine.LongHoldsAreReportedWithTheDebugSwitch";
  quorl_os::thread::set_current_name("hold-test");
  auto g = audio::sound_lock();
  std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(ms)));
}

quorl::test::Outcome hold(const char* ms, bool dbg) {
  quorl::test::Env env{std::string("QUORL_AUDIO_TEST_HOLD_MS=") + ms};
  if (dbg) env.push_back("QUORL_AUDIO_DBG=");
  return quorl::test::run("/proc/self/exe", {"--gtest_filter=AudioEngineChild.HoldTheLock"}, env,
                          std::filesystem::temp_directory_path());
}

TEST(AudioEngine, LongHoldsAreReportedWithTheDebugSwitch) {
  const auto held = hold("12", true);
  EXPECT_EQ(held.exit_code, 0) << held.out;
  const auto at = held.err.find("audio: sound held 1");
  ASSERT_NE(at, std::string::npos) << held.err;
  const std::string line = held.err.substr(at, held.err.find('\n', at) - at + 1);
  EXPECT_NE(line.find(" ms by "), std::string::npos) << line;
  EXPECT_NE(line.find("audio_engine_test.cpp:"), std::string::npos) << line;
  EXPECT_TRUE(line.ends_with(" (hold-test)\n")) << line;
  EXPECT_EQ(hold("1", true).err.find("audio: sound held"), std::string::npos);    // short
  EXPECT_EQ(hold("12", false).err.find("audio: sound held"), std::string::npos);  // switch off
  EXPECT_EQ(audio::hold_report(8.04, "mixer.cpp", 21, "quorl-audio-mixer"),
            "audio: sound held 8.0 ms by mixer.cpp:21 (quorl-audio-mixer)\n");
}

TEST(AudioEngine, MixerThreadCarriesItsName) {
  auto ring = std::make_shared<audio::OutputRing>(2, 4);
  console::AXInit(64);
  auto mixer = audio::spawn_mixer_thread(ring);
  ASSERT_TRUE(mixer);
  bool named = false;
  for (int i = 0; i < 200 && !named; ++i) {
    for (const auto& t : quorl_os::thread::registered()) named |= t.name == "quorl-audio-mixer";
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_TRUE(named);
  for (int i = 0; i < 200 && ring->queued_frames() < 2; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(ring->queued_frames(), 2u);  // topped up to the cushion, then it waits
  audio::stop_mixer_thread(std::move(mixer));
  audio::remove_engine();
}

}  // namespace
