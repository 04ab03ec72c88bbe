#include "quorl_engine/src/console/seam_entries.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "quorl_engine/src/host/engine_state.hpp"
#include "quorl_engine/src/host/frame.hpp"
#include "quorl_engine/src/imports.hpp"
#include "tests/support/capture_stderr.hpp"

namespace {

namespace console = quorl_engine::console;
namespace host = quorl_engine::host;

// Local time is UTC while a test needs it.
class Utc {
 public:
  Utc() {
    if (const char* tz = std::getenv("TZ")) saved_ = tz;
    setenv("TZ", "UTC0", 1);
    tzset();
  }
  ~Utc() {
    if (saved_) {
      setenv("TZ", saved_->c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }

 private:
  std::optional<std::string> saved_;
};

TEST(SeamEntries, CalendarTimeCountsFrom2000) {
  Utc utc;
  struct Case {
    std::int64_t ticks;
    OSCalendarTime want;
  } cases[] = {
      {0, {0, 0, 0, 1, 0, 2000, 6, 0, 0, 0}},
      {40, {0, 0, 0, 1, 0, 2000, 6, 0, 0, 0}},  // under 8 microseconds
      {324, {0, 0, 0, 1, 0, 2000, 6, 0, 0, 8}},
      {40'500'000LL * 3661 + 20'250'000, {1, 1, 1, 1, 0, 2000, 6, 0, 500, 0}},
      {40'500'000LL * 86400 * 60, {0, 0, 0, 1, 2, 2000, 3, 60, 0, 0}},  // a leap year
      {-324, {59, 59, 23, 31, 11, 1999, 5, 364, 999, 992}},
  };
  for (const Case& c : cases) {
    OSCalendarTime t{};
    console::OSTicksToCalendarTime(c.ticks, &t);
    const OSCalendarTime& w = c.want;
    EXPECT_EQ(std::vector<int>({t.sec, t.min, t.hour, t.mday, t.mon, t.year, t.wday, t.yday, t.msec, t.usec}),
              std::vector<int>({w.sec, w.min, w.hour, w.mday, w.mon, w.year, w.wday, w.yday, w.msec, w.usec}))
        << c.ticks;
  }
  console::OSTicksToCalendarTime(0, nullptr);  // nothing to store
}

TEST(SeamEntries, LaunchQueries) {
  struct Case {
    std::int32_t card_skip;
    std::int32_t launch_scene;
    const char* env;
    std::int32_t want;
  } cases[] = {
      {0, 5, "1", 0},    {3, -1, nullptr, 3}, {-1, 0, nullptr, 1},  {-1, -1, "10", 1},
      {-1, -1, "01", 0}, {-1, -1, "", 0},     {-1, -1, nullptr, 0},
  };
  for (const Case& c : cases) {
    console::set_launch_card_skip(c.card_skip);
    host::set_launch_scene(c.launch_scene);
    if (c.env) {
      setenv("QUORL_SKIP_MEMCARD", c.env, 1);
    } else {
      unsetenv("QUORL_SKIP_MEMCARD");
    }
    EXPECT_EQ(console::SceneLaunch_SkipMemcard(), c.want)
        << c.card_skip << " " << c.launch_scene << " " << (c.env ? c.env : "(unset)");
    EXPECT_EQ(console::SceneLaunch_BootGameMode(), c.launch_scene);
  }
  unsetenv("QUORL_SKIP_MEMCARD");
  console::set_launch_card_skip(-1);
  host::set_launch_scene(-1);

  console::set_skip_intro(1);
  EXPECT_EQ(console::gm_main_lib_skip_intro(), 1);
  console::set_skip_intro(0);
  EXPECT_EQ(console::gm_main_lib_skip_intro(), 0);

  for (std::int32_t mode : {0, 1, 2, 3}) {
    console::set_replay_control_mode(mode);
    EXPECT_EQ(console::Replay_ControlsRaw(), mode != 2) << mode;
  }
  console::set_replay_control_mode(0);
}

TEST(SeamEntries, ScriptAddressCheck) {
  struct Case {
    std::uint64_t address, length;
    bool valid;
  } cases[] = {
      {4, 0, false},
      {4, 4, true},
      {6, 4, false},
      {0, 4, false},
      {~std::uint64_t{0} - 7, 8, false},
      {~std::uint64_t{0} - 11, 8, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(console::Vuru_ScriptAddressValid(c.address, c.length), c.valid) << c.address << " " << c.length;
  }
}

TEST(SeamEntries, BlockCopyAndFill) {
  std::uint8_t a[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  std::uint8_t b[8] = {};
  console::LCStoreData(b, a, 6);
  EXPECT_EQ(std::vector<int>(b, b + 8), std::vector<int>({1, 2, 3, 4, 5, 6, 0, 0}));
  console::DCZeroRange(a + 2, 4);
  EXPECT_EQ(std::vector<int>(a, a + 8), std::vector<int>({1, 2, 0, 0, 0, 0, 7, 8}));
}

struct Rumble {
  std::int32_t channel;
  std::uint32_t command;
  bool suppressed;
};
std::vector<Rumble> rumbles;

class RecordingPads : public host::PadReader {
 public:
  std::uint32_t poll(PADStatus*) override { return 0; }
  void rumble(std::int32_t channel, std::uint32_t command, bool suppressed) override {
    rumbles.push_back({channel, command, suppressed});
  }
};

TEST(SeamEntries, RumbleGoesToThePadReader) {
  rumbles.clear();
  host::set_pad_reader(nullptr);
  console::PADControlMotor(0, 1);  // no reader: nothing
  host::set_pad_reader(std::make_unique<RecordingPads>());
  console::PADControlMotor(2, 1);
  console::PADControlMotor(3, 0);
  host::set_pad_reader(nullptr);
  ASSERT_EQ(rumbles.size(), 2u);
  EXPECT_EQ(rumbles[0].channel, 2);
  EXPECT_EQ(rumbles[0].command, 1u);
  EXPECT_FALSE(rumbles[0].suppressed);
  EXPECT_EQ(rumbles[1].channel, 3);
  EXPECT_EQ(rumbles[1].command, 0u);
}

int chained_calls = 0;

TEST(SeamEntries, DigestHookPinsTheFrameWords) {
  chained_calls = 0;
  auto saved = quorl_engine::imports::fighter_digest.fn;
  quorl_engine::imports::fighter_digest.fn = [](std::uint32_t* words) {
    for (std::uint32_t i = 0; i < 16; ++i) words[i] = 0x100 + i;
  };
  console::set_chained_digest_hook([] { ++chained_calls; });
  console::digest_hook();
  console::set_chained_digest_hook(nullptr);
  console::digest_hook();
  quorl_engine::imports::fighter_digest.fn = saved;

  auto pinned = host::pinned_hash_words();
  ASSERT_TRUE(pinned.has_value());
  for (std::uint32_t i = 0; i < 16; ++i) EXPECT_EQ((*pinned)[i], 0x100 + i) << i;
  EXPECT_EQ(host::frame_hash_words(), *pinned);
  EXPECT_EQ(chained_calls, 1);
}

TEST(SeamEntries, EnvironmentReaderOfTheRuntime) {
  setenv("QUORL_TEST_ENV1_SET", "", 1);
  unsetenv("QUORL_TEST_ENV1_UNSET");
  EXPECT_EQ(console::env_present("QUORL_TEST_ENV1_SET"), 1);
  EXPECT_EQ(console::env_present("QUORL_TEST_ENV1_UNSET"), 0);
  unsetenv("QUORL_TEST_ENV1_SET");
}

}  // namespace
