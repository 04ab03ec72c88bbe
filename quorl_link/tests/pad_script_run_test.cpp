// A pad script's press read by the platform's pad reader, through the
// engine's pad entry and the game's pad queue, into the game's pad status.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <memory>
#include <vector>

#include "quorl_engine/src/host/engine_state.hpp"
#include "quorl_engine/src/host/frame.hpp"
#include "quorl_platform/src/pad_read.hpp"
#include "quorl_platform/src/script.hpp"
#include "quorl_runtime/src/tu/padlib.hpp"
#include "tests/fixtures/scene/test_scene.hpp"
#include "tests/support/temp_dir.hpp"

namespace {

namespace host = quorl_engine::host;
namespace scene = quorl::fixtures::scene;
using quorl_platform::pad_read::Reader;
using quorl_platform::script::PadScript;

// Notes the buttons of port 2 at each poll, then hands the samples on.
struct CountingReader : host::PadReader {
  std::unique_ptr<Reader> inner;
  std::vector<std::uint16_t>* polls;
  std::uint32_t poll(PADStatus* s) override {
    std::uint32_t r = inner->poll(s);
    polls->push_back(s[1].button);
    return r;
  }
  void rumble(std::int32_t channel, std::uint32_t command, bool suppressed) override {
    inner->rumble(channel, command, suppressed);
  }
};

TEST(PadScriptRun, AScriptedPressReachesTheGamesPadStatusInQueueOrder) {
  quorl::test::TempDir dir;
  setenv("QUORL_ENGINE_HEADLESS", "1", 1);
  setenv("QUORL_PLATFORM_QUIET", "1", 1);
  auto booted = scene::boot(dir.path / "game.iso");
  ASSERT_TRUE(booted) << booted.error();
  host::Engine engine = *booted;

  std::vector<std::uint16_t> polls;
  auto counting = std::make_unique<CountingReader>();
  counting->inner = Reader::headless();
  // Port 2 idles for three polls, then holds A.
  counting->inner->set_script(1, std::make_unique<PadScript>(PadScript::parse("3 0\n1000 100\n", 0x2)));
  counting->polls = &polls;
  host::set_pad_reader(std::move(counting));

  std::vector<std::uint32_t> master;
  std::vector<std::size_t> polls_after;
  for (int f = 0; f < 8; ++f) {
    host::step_frame(engine);
    master.push_back(TKV_PadMasterStatus()[1].button);
    polls_after.push_back(polls.size());
  }
  unsetenv("QUORL_PLATFORM_QUIET");
  host::set_pad_reader(nullptr);

  ASSERT_GE(polls.size(), 4u) << "the game reads the pads every frame";
  EXPECT_EQ(polls[2], 0);
  EXPECT_EQ(polls[3], PAD_BUTTON_A);
  // Each frame's status comes from the oldest queued read, however many
  // reads the frame adds: read n (from 0) is frame n's status, so the press
  // read fourth shows on the fourth frame, and not before it was read.
  std::size_t first_master = 0;
  while (first_master < master.size() && (master[first_master] & PAD_BUTTON_A) == 0) ++first_master;
  EXPECT_EQ(first_master, 3u);
  EXPECT_GE(polls_after[0], 1u);
  for (std::size_t f = first_master; f < master.size(); ++f) EXPECT_EQ(master[f] & PAD_BUTTON_A, PAD_BUTTON_A) << f;
  EXPECT_EQ(TKV_PadMasterStatus()[1].err, 0);
}

}  // namespace
