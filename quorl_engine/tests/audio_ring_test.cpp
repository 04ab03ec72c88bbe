#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "quorl_engine/src/audio/engine.hpp"
#include "quorl_engine/src/audio/mixer.hpp"
#include "quorl_engine/src/audio/output.hpp"
#include "quorl_engine/src/audio/ring.hpp"
#include "quorl_engine/src/console/ax.hpp"

// The ring, the frame clock and who renders: mixer rounds, the game-thread
// tick on the virtual clock, fixed stepping.
namespace {

namespace audio = quorl_engine::audio;
namespace console = quorl_engine::console;

int driver_calls = 0;
void driver() { ++driver_calls; }

struct EngineRig {
  EngineRig() {
    console::AXInit(1024);
    console::AXRegisterCallback(&driver);
    driver_calls = 0;
  }
  ~EngineRig() { audio::remove_engine(); }
};

// A backend without any device: the output stays on the virtual clock.
audio::Backend no_device() {
  audio::Backend b;
  b.devices = [] { return std::optional<std::vector<std::optional<std::string>>>(); };
  b.default_device = [] { return std::optional<std::string>(); };
  b.supported_configs = [](const std::string&) { return std::optional<std::vector<audio::DeviceConfig>>(); };
  b.default_config = [](const std::string&) -> quorl::Result<audio::DeviceConfig> { return quorl::err("none"); };
  b.build_stream = [](const std::string&, const audio::StreamConfig&, audio::DataFn,
                      audio::ErrorFn) -> quorl::Result<std::unique_ptr<audio::Stream>> { return quorl::err("none"); };
  return b;
}

TEST(OutputRing, PushPopAndOverrun) {
  audio::OutputRing ring(12, 20);
  std::vector<std::int16_t> block(320);
  for (int i = 0; i < 320; ++i) block[i] = std::int16_t(i % 2 == 0 ? i : -i);
  ring.push(block.data(), block.size());
  EXPECT_EQ(ring.queued(), 160u);
  const auto first = ring.pop(false, 0);
  ASSERT_TRUE(first);
  EXPECT_EQ(*first, 0xFFFF0000u);  // left 0, right -1
  const auto second = ring.pop(false, 0);
  EXPECT_EQ(std::int16_t(*second & 0xFFFF), 2);
  EXPECT_EQ(std::int16_t(*second >> 16), -3);
  // Fill to 100 free slots, then a 160-sample push writes 100 and counts one overrun.
  audio::OutputRing full(1, 1);
  std::vector<std::int16_t> big(2 * (audio::OutputRing::capacity - 100), 7);
  full.push(big.data(), big.size());
  EXPECT_EQ(full.overruns.load(), 0u);
  full.push(block.data(), block.size());
  EXPECT_EQ(full.queued(), audio::OutputRing::capacity);
  EXPECT_EQ(full.overruns.load(), 1u);
  // Empty gives nothing.
  audio::OutputRing empty(1, 1);
  EXPECT_FALSE(empty.pop(true, 0));
}

TEST(OutputRing, CushionBoundsAndFightCushion) {
  audio::OutputRing ring(0, 0);
  EXPECT_EQ(ring.cushion_frames(), 1u);
  EXPECT_EQ(ring.cushion_min.load(), 1u);
  EXPECT_EQ(ring.cushion_max.load(), 1u);
  audio::OutputRing r2(12, 20);
  EXPECT_EQ(r2.set_fight_cushion(80), 51u);
  EXPECT_EQ(r2.goal_frames(), 51u);
  EXPECT_EQ(r2.set_fight_cushion(3), 3u);
  EXPECT_EQ(r2.goal_frames(), 12u);
}

TEST(OutputRing, LatencyFromFrameStamps) {
  audio::OutputRing ring(1, 1);
  std::vector<std::int16_t> block(320, 1);
  ring.push_at(block.data(), block.size(), 1'000'000'000);
  ring.pop_at(true, 10'000'000, 1'030'000'000);
  auto s = ring.latency_summary();
  EXPECT_EQ(s.count, 1u);
  EXPECT_DOUBLE_EQ(s.mean_ms, 40.0);
  EXPECT_DOUBLE_EQ(s.min_ms, 40.0);
  EXPECT_DOUBLE_EQ(s.max_ms, 40.0);
  EXPECT_EQ(s.cushion_ms, 5u);
  // Only frame starts are measured; a stamp in the future counts the extra only.
  for (int i = 1; i < 160; ++i) ring.pop_at(true, 0, 2'000'000'000);
  EXPECT_EQ(ring.latency_summary().count, 1u);
  ring.push_at(block.data(), block.size(), 3'000'000'000);
  ring.pop_at(true, 7'000'000, 2'000'000'000);
  s = ring.latency_summary();
  EXPECT_EQ(s.count, 2u);
  EXPECT_DOUBLE_EQ(s.min_ms, 7.0);
  auto w = ring.latency_window(true);
  EXPECT_EQ(w.count, 2u);
  EXPECT_DOUBLE_EQ(w.max_ms, 40.0);
  w = ring.latency_window(false);
  EXPECT_EQ(w.count, 0u);
  EXPECT_DOUBLE_EQ(w.mean_ms, 0.0);
  EXPECT_EQ(ring.latency_summary().count, 2u);  // the whole run keeps its figures
}

TEST(OutputRing, PartialWriteLeavesTheNextFrameUnstamped) {
  audio::OutputRing ring(1, 1);
  std::vector<std::int16_t> part(200, 1);  // 100 stereo samples
  ring.push_at(part.data(), part.size(), 50);
  EXPECT_EQ(ring.stamp_of_slot(0), 50u);
  ring.push_at(part.data(), part.size(), 60);  // starts at 100: no stamp
  EXPECT_EQ(ring.stamp_of_slot(0), 50u);
  EXPECT_EQ(ring.stamp_of_slot(1), 0u);
  std::vector<std::int16_t> rest(240, 1);  // up to 320: the frame at 320 is stamped next
  ring.push_at(rest.data(), rest.size(), 70);
  ring.push_at(part.data(), part.size(), 0);
  EXPECT_EQ(ring.stamp_of_slot(2), 1u);  // a stamp of 0 is stored as 1
}

TEST(Mixer, RoundsTopUpToTheGoal) {
  struct Case {
    std::uint32_t cushion, fight, queued_frames;
    std::vector<std::uint32_t> rounds;
  } cases[] = {
      {12, 0, 4, {8, 0}}, {4, 0, 0, {4, 0}}, {40, 0, 0, {16, 16, 8, 0}}, {30, 0, 10, {16, 4, 0}}, {2, 6, 0, {6, 0}},
  };
  for (const Case& c : cases) {
    EngineRig rig;
    audio::OutputRing ring(c.cushion, c.cushion + 8);
    ring.set_fight_cushion(c.fight);
    std::vector<std::int16_t> block(320);
    for (std::uint32_t k = 0; k < c.queued_frames; ++k) ring.push(block.data(), block.size());
    for (std::uint32_t want : c.rounds) EXPECT_EQ(audio::mixer_round(ring), want) << c.cushion;
    EXPECT_EQ(driver_calls, int(ring.queued_frames() - c.queued_frames));
  }
}

TEST(Mixer, NothingWithoutAnEngine) {
  audio::OutputRing ring(4, 8);
  EXPECT_EQ(audio::mixer_round(ring), 0u);
  EXPECT_EQ(ring.queued(), 0u);
}

TEST(Mixer, FixedSteppingRendersTenFramesPerThreeCalls) {
  EngineRig rig;
  std::vector<std::uint32_t> got;
  for (int i = 0; i < 6; ++i) got.push_back(audio::sim_game_frame());
  EXPECT_EQ(got, (std::vector<std::uint32_t>{3, 3, 4, 3, 3, 4}));
  std::vector<std::int16_t> capture;
  std::uint32_t frames = 0;
  for (int i = 0; i < 30; ++i) frames += audio::sim_game_frame_capture(capture);
  EXPECT_EQ(frames, 100u);
  EXPECT_EQ(capture.size(), 32000u);
  EXPECT_EQ(driver_calls, 120);
}

constexpr std::uint64_t ms = 1'000'000;

TEST(VirtualClock, TicksRenderTheDueFrames) {
  EngineRig rig;
  auto out = audio::AudioOutput::create(audio::AudioConfig{}, no_device());
  struct Step {
    std::uint64_t at;
    std::uint32_t want;
  } steps[] = {
      {1000 * ms, 0},  // sets the clock
      {1000 * ms + 16'700'000, 3},
      {1000 * ms + 33'400'000, 3},
      {1000 * ms + 50'100'000, 4},
      {1200 * ms, 0},      // 150 ms late: restarts
      {1295 * ms, 16},     // 19 due, 16 rendered, the clock moves 95 ms
      {1395 * ms, 16},     // exactly 100 ms: still due (20)
      {1495 * ms + 1, 0},  // 100.000001 ms: restarts
      {1500 * ms + 1, 1},
  };
  for (const Step& s : steps) EXPECT_EQ(out->tick_at(s.at), s.want) << s.at;
  EXPECT_FALSE(out->device_open());
  EXPECT_FALSE(out->mixer_running());
}

TEST(VirtualClock, NothingBeforeTheGameRegistersItsCallback) {
  console::AXInit(1024);
  const std::string dump = ::testing::TempDir() + "never.wav";
  std::remove(dump.c_str());
  audio::AudioConfig cfg;
  cfg.dump_path = dump;
  auto out = audio::AudioOutput::create(cfg, no_device());
  EXPECT_EQ(out->tick_at(10 * ms), 0u);
  EXPECT_EQ(out->tick_at(60 * ms), 0u);
  EXPECT_FALSE(out->started());
  EXPECT_TRUE(out->open_pending());  // the open thread's answer is not taken
  FILE* f = std::fopen(dump.c_str(), "rb");
  EXPECT_EQ(f, nullptr);
  if (f) std::fclose(f);
  console::AXRegisterCallback(&driver);
  out->tick_at(70 * ms);
  EXPECT_TRUE(out->started());
  audio::remove_engine();
}

}  // namespace
