#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>

#include "quorl_engine/src/host/async.hpp"
#include "quorl_engine/src/host/engine_state.hpp"
#include "quorl_engine/src/host/frame.hpp"
#include "quorl_engine/tests/host_fake_game.hpp"
#include "tests/support/capture_stderr.hpp"

namespace {

namespace host = quorl_engine::host;
namespace async = quorl_engine::host::async;
namespace imports = quorl_engine::imports;
using quorl::test::fake;
using Calls = std::vector<std::string>;

// The calls after the last `mark`.
Calls after_last(const Calls& calls, const std::string& mark) {
  auto at = std::find(calls.rbegin(), calls.rend(), mark);
  return at == calls.rend() ? calls : Calls(at.base(), calls.end());
}

class FrameStep : public quorl::test::FakeGameTest {
 protected:
  // A running engine on major scene `major`.
  host::Engine running(std::uint8_t major) { return host::entered(game.entered(major)); }
};

// Async work that records itself and queues more of the same kind.
OSAlarm movie_alarm_record{};
void pad_alarm(OSAlarm* alarm, void* context) {
  EXPECT_EQ(alarm, nullptr);
  EXPECT_EQ(context, nullptr);
  fake->record("pad alarm");
}
void movie_alarm(OSAlarm* alarm, void* context) {
  EXPECT_EQ(alarm, &movie_alarm_record);
  EXPECT_EQ(context, nullptr);
  fake->record("movie alarm");
}
OSAlarm oneshot_record{};
void oneshot(OSAlarm* alarm, void* context) {
  EXPECT_EQ(alarm, &oneshot_record);
  EXPECT_EQ(context, nullptr);
  EXPECT_FALSE(async::oneshot_armed());
  fake->record("one-shot");
}
int destination = 0;
void completion(std::uint32_t id, std::uint32_t arg, void* dest, std::int32_t cancel) {
  EXPECT_EQ(id, 0u);
  EXPECT_EQ(dest, &destination);
  EXPECT_EQ(cancel, 0);
  fake->record("completion " + std::to_string(arg));
  // Queued during the step: runs in the next one.
  if (arg == 1) async::defer_completion(&completion, 2, &destination);
}
void card_done(std::int32_t channel, std::int32_t result) {
  fake->record("card " + std::to_string(channel) + " " + std::to_string(result));
  // Queued during the loop: runs in the same one.
  if (channel == 0) async::queue_card_completion(&card_done, 1, -3);
}

TEST_F(FrameStep, RunsTheAsyncWorkThenTheSceneThenTheFrameEnd) {
  host::Engine e = running(3);
  async::set_pad_alarm(&pad_alarm);
  async::set_movie_alarm(&movie_alarm_record, &movie_alarm);
  async::arm_oneshot(&oneshot_record, &oneshot);
  async::defer_completion(&completion, 1, &destination);
  async::queue_card_completion(&card_done, 0, 5);

  EXPECT_EQ(host::step_frame(e), 1u);
  EXPECT_EQ(take_calls(), (Calls{"pad alarm", "movie alarm", "one-shot", "completion 1", "card 0 5", "card 1 -3",
                                 "frame 3", "display_frame_end"}));
  async::clear_movie_alarm();
  EXPECT_EQ(host::step_frame(e), 1u);
  EXPECT_EQ(take_calls(), (Calls{"pad alarm", "completion 2", "frame 3", "display_frame_end"}));
  EXPECT_EQ(e.frame, 2);
  EXPECT_EQ(host::published_frame(), 1);
}

TEST_F(FrameStep, AnEndedSceneStopsTheEngineAndLaterStepsDoNothing) {
  game.scenes[4].frames_to_run = 2;
  host::Engine e = running(4);
  std::uint64_t ticks = async::ticks();
  EXPECT_EQ(host::step_frame(e), 1u);
  EXPECT_EQ(e.stopped, 0);
  EXPECT_EQ(host::step_frame(e), 0u);
  EXPECT_EQ(e.stopped, 1);
  EXPECT_EQ(e.frame, 2);
  EXPECT_EQ(async::ticks(), ticks + 2);
  take_calls();
  EXPECT_EQ(host::step_frame(e), 0u);
  EXPECT_TRUE(game.calls.empty());
  EXPECT_EQ(e.frame, 2);
  EXPECT_EQ(async::ticks(), ticks + 2);
  EXPECT_EQ(e.live, 1u);
}

TEST_F(FrameStep, TheConsoleTimeAdvancesOneSixtiethPerTick) {
  host::Engine e = running(3);
  std::int64_t before = async::os_time();
  for (int i = 0; i < 60; ++i) host::step_frame(e);
  EXPECT_EQ(async::os_time() - before, 40500000);
}

TEST_F(FrameStep, TheSceneRunsOnTheGameThreadWithRoutingOnThenRoutingIsPutBack) {
  host::Engine e = running(3);
  for (bool before : {false, true}) {
    quorl_engine::arena::set_routing(before);
    host::step_frame(e);
    EXPECT_TRUE(game.frame_saw_routing);
    EXPECT_TRUE(game.frame_saw_game_thread);
    EXPECT_EQ(quorl::alloc::routing::switch_on(), before);
  }
  quorl_engine::arena::set_routing(false);
}

TEST_F(FrameStep, WithTheBridgeARunningFrameEndsThereAndAnEndedOneAtTheDisplay) {
  game.scenes[3].frames_to_run = 2;
  host::Engine e = running(3);
  host::set_bridge(true);
  EXPECT_EQ(host::step_frame(e), 1u);
  EXPECT_EQ(take_calls(), (Calls{"frame 3"}));
  EXPECT_EQ(host::step_frame(e), 0u);
  EXPECT_EQ(take_calls(), (Calls{"frame 3", "display_frame_end"}));
  EXPECT_EQ(e.stopped, 1);
  // Headless runs never end frames through the bridge.
  host::set_headless(true);
  e = running(3);
  host::step_frame(e);
  EXPECT_EQ(take_calls(), (Calls{"frame 3", "display_frame_end"}));
}

TEST_F(FrameStep, SlowTicksAreLoggedAgainstTheThresholdAndTakeTheParseCounters) {
  host::Engine e = running(3);
  struct Case {
    std::optional<double> threshold;
    bool quiet;
    bool logged, counters_taken;
  } cases[] = {
      {0.0, false, true, true},
      {0.0, true, false, true},
      {1e9, false, false, true},
      {std::nullopt, false, false, false},
  };
  for (const Case& c : cases) {
    game.tick_spike = c.threshold;
    host::set_quiet(c.quiet);
    host::ParseCounters before = host::file_parse_counters();
    host::add_file_parse(1500000);
    host::add_file_parse(2500000);
    std::int32_t frame = e.frame;
    std::string log = quorl::test::capture_stderr([&] { host::step_frame(e); });
    std::string head = "engine: slow tick " + std::to_string(frame) + " : ";
    std::string tail = " ms, " + std::to_string(before.count + 2) + " file parse(s) " +
                       fmt::format("{:.1f}", double(before.nanoseconds + 4000000) / 1e6) + " ms\n";
    if (c.logged) {
      EXPECT_EQ(log.rfind(head, 0), 0u) << log;
      EXPECT_TRUE(log.size() > tail.size() && log.compare(log.size() - tail.size(), tail.size(), tail) == 0) << log;
    } else {
      EXPECT_EQ(log, "");
    }
    host::ParseCounters after = host::file_parse_counters();
    if (c.counters_taken) {
      EXPECT_EQ(after.count, 0u);
      EXPECT_EQ(after.nanoseconds, 0u);
    } else {
      EXPECT_EQ(after.count, before.count + 2);
      EXPECT_EQ(after.nanoseconds, before.nanoseconds + 4000000);
    }
  }
}

TEST(TickSpike, TheThresholdIsADecimalNumberOfMilliseconds) {
  struct Case {
    std::optional<std::string_view> value;
    std::optional<double> threshold;
  } cases[] = {
      {std::nullopt, std::nullopt},
      {"0", 0.0},
      {"+1.5", 1.5},
      {"2e1", 20.0},
      {"-3", -3.0},
      {".5", 0.5},
      {"", std::nullopt},
      {"abc", std::nullopt},
      {"1.5ms", std::nullopt},
      {" 1", std::nullopt},
      {"+-1", std::nullopt},
      {"++1", std::nullopt},
      {"+", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(host::parse_tick_spike(c.value), c.threshold) << (c.value ? *c.value : "unset");
  }
}

class SceneChange : public FrameStep {
 protected:
  // An engine whose scene on `major` has just ended.
  host::Engine ended(std::uint8_t major) {
    game.scenes[major].frames_to_run = 1;
    host::Engine e = running(major);
    host::set_current_major_entry(game.entry(major));
    EXPECT_EQ(host::step_frame(e), 0u);
    take_calls();
    return e;
  }
  void expect_entered(const host::Engine& e, std::uint8_t major) {
    EXPECT_EQ(e.live, 1u);
    EXPECT_EQ(e.stopped, 0);
    EXPECT_EQ(e.frame, 0);
    EXPECT_EQ(e.scene, game.entered(major));
    EXPECT_EQ(e.frame_fn, game.entered(major).frame);
    EXPECT_EQ(e.scene_rec, game.entered(major).info);
  }
};

TEST_F(SceneChange, OnARunningEngineItIsAFrameStepThatAnswersZero) {
  host::Engine e = running(3);
  EXPECT_EQ(host::step_or_change_scene(e), 0u);
  EXPECT_EQ(take_calls(), (Calls{"frame 3", "display_frame_end"}));
  EXPECT_EQ(e.frame, 1);
}

TEST_F(SceneChange, AStoppedEngineThatWasLeftStaysAsItIs) {
  host::Engine e = ended(3);
  host::end_scene(e);
  take_calls();
  EXPECT_EQ(host::step_or_change_scene(e), 0u);
  EXPECT_TRUE(game.calls.empty());
  EXPECT_EQ(e.stopped, 1);
}

TEST_F(SceneChange, APendingMajorChangeEntersTheNextMajorScene) {
  host::Engine e = ended(3);
  game.state.current = 3;
  game.state.pending = 9;
  game.state.previous = 1;
  game.state.change_pending = 1;
  EXPECT_EQ(host::step_or_change_scene(e), 1u);
  EXPECT_EQ(take_calls(), (Calls{"scene_end", "scene_exit 3", "scene_unload 3", "next_major_id 3 9", "scene_lookup 9",
                                 "scene_command", "scene_enter 9", "scene_begin 9"}));
  expect_entered(e, 9);
  EXPECT_EQ(game.state.previous, 3);
  EXPECT_EQ(game.state.current, 9);
  EXPECT_EQ(host::current_major_entry(), game.entry(9));
}

TEST_F(SceneChange, LeavingTheFrontendRecordsItsReturnIdAsPrevious) {
  host::Engine e = ended(imports::frontend_major);
  game.state.current = imports::frontend_major;
  game.state.pending = 9;
  game.state.change_pending = 1;
  EXPECT_EQ(host::step_or_change_scene(e), 1u);
  EXPECT_EQ(game.state.previous, game.frontend_return);
  EXPECT_EQ(game.state.current, 9);
}

TEST_F(SceneChange, AResettingGameTakesThePendingIdWithoutUnloading) {
  host::Engine e = ended(3);
  game.state.current = 3;
  game.state.pending = 2;
  game.state.change_pending = 1;
  game.resetting = true;
  EXPECT_EQ(host::step_or_change_scene(e), 1u);
  EXPECT_EQ(take_calls(), (Calls{"scene_end", "scene_exit 3", "clear_game_resetting", "scene_lookup 2", "scene_command",
                                 "scene_enter 2", "scene_begin 2"}));
  EXPECT_FALSE(game.resetting);
  EXPECT_EQ(game.state.current, 2);
  EXPECT_EQ(game.state.previous, 3);
}

TEST_F(SceneChange, ACommandEntersANestedSceneAndTheNextChangeRestoresTheIds) {
  host::Engine e = ended(3);
  game.state = {};
  game.state.current = 3;
  game.state.pending = 4;
  game.state.previous = 1;
  game.state.bytes[0] = 11;
  game.state.bytes[1] = 12;
  game.state.bytes[2] = 13;
  game.state.change_pending = 0;
  host::set_current_major_entry(game.entry(3));
  game.command = 20;

  EXPECT_EQ(host::step_or_change_scene(e), 1u);
  EXPECT_EQ(take_calls(), (Calls{"scene_end", "scene_exit 3", "scene_command", "scene_lookup 20", "scene_enter 20",
                                 "scene_begin 20"}));
  expect_entered(e, 20);
  EXPECT_TRUE(host::mode_restore());
  EXPECT_EQ(host::current_major_entry(), game.entry(3));
  EXPECT_EQ((std::array<std::uint8_t, 4>{game.state.saved_ids[0], game.state.saved_ids[1], game.state.saved_ids[2],
                                         game.state.saved_ids[3]}),
            (std::array<std::uint8_t, 4>{3, 4, 1, 11}));
  EXPECT_EQ(game.state.saved_bytes[0], 12);
  EXPECT_EQ(game.state.saved_bytes[1], 13);
  EXPECT_EQ(game.state.bytes[0] + game.state.bytes[1] + game.state.bytes[2], 0);

  // The nested scene scribbles over the ids and ends.
  game.command = imports::no_scene_command;
  game.state.current = 20;
  game.state.pending = 21;
  game.state.previous = 22;
  game.scenes[20].frames_to_run = 1;
  EXPECT_EQ(host::step_frame(e), 0u);
  take_calls();
  EXPECT_EQ(host::step_or_change_scene(e), 1u);
  EXPECT_EQ(take_calls(), (Calls{"scene_end", "scene_exit 20", "scene_command", "scene_enter 3", "scene_begin 3"}));
  EXPECT_FALSE(host::mode_restore());
  EXPECT_EQ(game.state.current, 3);
  EXPECT_EQ(game.state.pending, 4);
  EXPECT_EQ(game.state.previous, 1);
  EXPECT_EQ(game.state.bytes[0], 11);
  EXPECT_EQ(game.state.bytes[1], 12);
  EXPECT_EQ(game.state.bytes[2], 13);
  expect_entered(e, 3);
}

TEST_F(SceneChange, TheFirstFrameFlagRunsTheNewScenesFirstFrame) {
  host::Engine e = ended(3);
  host::set_first_frame(true);
  EXPECT_EQ(host::step_or_change_scene(e), 1u);
  EXPECT_EQ(after_last(take_calls(), "scene_begin 3"), (Calls{"frame 3", "display_frame_end"}));
  EXPECT_EQ(e.frame, 1);
}

void slow_scene_end() { std::this_thread::sleep_for(std::chrono::milliseconds(2)); }

TEST_F(SceneChange, PhasesOf300MicrosecondsOrMoreAreHitches) {
  host::Engine e = ended(3);
  game.profiler_on = true;
  imports::scene_end.fn = &slow_scene_end;
  EXPECT_EQ(host::step_or_change_scene(e), 1u);
  ASSERT_FALSE(game.hitches.empty());
  EXPECT_EQ(game.hitches[0].text, "scene change: previous scene end");
  EXPECT_EQ(game.hitches[0].kind, 9);
  EXPECT_EQ(game.hitches[0].threshold_us, 300u);
  EXPECT_GE(game.hitches[0].elapsed_us, 2000u);
  for (const auto& h : game.hitches) EXPECT_GE(h.elapsed_us, 300u) << h.text;

  // Without the profiler nothing is timed.
  game.hitches.clear();
  game.profiler_on = false;
  game.scenes[3].frames_to_run = 1;
  host::step_frame(e);
  host::step_or_change_scene(e);
  EXPECT_TRUE(game.hitches.empty());
}

int requeued = 0;
void requeue_forever(std::uint32_t, std::uint32_t, void*, std::int32_t) {
  ++requeued;
  async::defer_completion(&requeue_forever, 0, nullptr);
}

TEST_F(SceneChange, GotoSceneDrainsAtMost64RoundsLeavesTheSceneAndEntersTheNewOne) {
  host::Engine e = running(3);
  host::set_current_major_entry(game.entry(3));
  game.state.current = 3;
  game.state.pending = 3;
  requeued = 0;
  async::defer_completion(&requeue_forever, 0, nullptr);
  host::goto_scene(e, 14);
  EXPECT_EQ(requeued, 64);
  EXPECT_EQ(take_calls(), (Calls{"scene_end", "scene_exit 3", "scene_unload 3", "scene_lookup 14", "scene_enter 14",
                                 "scene_begin 14"}));
  expect_entered(e, 14);
  EXPECT_EQ(game.state.previous, 3);
  EXPECT_EQ(game.state.current, 14);
  EXPECT_EQ(game.state.pending, 14);
  EXPECT_EQ(host::current_major_entry(), game.entry(14));
  // The rest waits for the next frame step.
  host::step_frame(e);
  EXPECT_EQ(requeued, 65);

  // A left engine has nothing to leave; without a current major entry
  // nothing is unloaded.
  async::reset();
  host::end_scene(e);
  host::set_current_major_entry(0);
  take_calls();
  host::goto_scene(e, 15);
  EXPECT_EQ(take_calls(), (Calls{"scene_lookup 15", "scene_enter 15", "scene_begin 15"}));
  expect_entered(e, 15);
}

TEST_F(SceneChange, GotoSceneFromANestedSceneSkipsTheUnload) {
  host::Engine e = ended(3);
  host::set_current_major_entry(game.entry(3));
  game.command = 20;
  host::step_or_change_scene(e);
  ASSERT_TRUE(host::mode_restore());
  game.command = imports::no_scene_command;
  take_calls();
  host::goto_scene(e, 5);
  EXPECT_FALSE(host::mode_restore());
  EXPECT_EQ(take_calls(), (Calls{"scene_end", "scene_exit 20", "scene_lookup 5", "scene_enter 5", "scene_begin 5"}));
}

TEST_F(SceneChange, EndSceneLeavesALiveSceneOnce) {
  host::Engine e = running(3);
  host::end_scene(e);
  EXPECT_EQ(take_calls(), (Calls{"mark_scene_exit", "scene_end", "scene_exit 3"}));
  EXPECT_EQ(e.live, 0u);
  EXPECT_EQ(e.stopped, 1);
  host::end_scene(e);
  EXPECT_TRUE(game.calls.empty());
  EXPECT_EQ(host::step_frame(e), 0u);
}

TEST_F(FrameStep, HashWordsAreTheDigestUntilPinned) {
  for (std::uint32_t i = 0; i < 16; ++i) game.digest[i] = i * 3 + 1;
  host::HashWords computed;
  host::compute_hash_words(computed);
  EXPECT_EQ(computed, game.digest);
  // Pinning is for good; a whole-binary run may have pinned words already.
  if (!host::pinned_hash_words()) {
    EXPECT_EQ(host::frame_hash_words(), game.digest);
  }
  host::HashWords pinned;
  for (std::uint32_t i = 0; i < 16; ++i) pinned[i] = 0xA0000000u + i;
  host::pin_hash_words(pinned.data());
  EXPECT_EQ(host::pinned_hash_words(), pinned);
  EXPECT_EQ(host::frame_hash_words(), pinned);
  host::HashWords into{};
  host::frame_hash_words_into(into);
  EXPECT_EQ(into, pinned);
}

}  // namespace
