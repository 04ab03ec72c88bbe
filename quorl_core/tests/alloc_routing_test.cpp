#include "quorl_core/src/alloc/routing.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "quorl_core/src/imports.hpp"

namespace {

namespace alloc = quorl::alloc;
namespace routing = quorl::alloc::routing;

// Runs `body` on a fresh thread, whose marks all start clear.
template <class F>
void on_fresh_thread(F body) {
  std::thread(body).join();
}

// This process has no arena installed, so switching routing on here sends no
// allocation anywhere new; the switch is put back after each test.
class AllocRouting : public testing::Test {
 protected:
  void TearDown() override { routing::set_switch(false); }
};

TEST_F(AllocRouting, AppliesOnlyToAnUnsuspendedGameThreadWhileTheSwitchIsOn) {
  struct Case {
    bool switch_on, game_thread, suspended, applies;
  };
  const Case cases[] = {
      {true, true, false, true}, {false, true, false, false}, {true, false, false, false},
      {true, true, true, false}, {false, false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "switch " << c.switch_on << " game " << c.game_thread << " suspended "
                                    << c.suspended);
    bool applies = !c.applies;
    on_fresh_thread([&] {
      if (c.game_thread) routing::mark_game_thread();
      routing::set_suspension_mark(c.suspended);
      routing::set_switch(c.switch_on);
      applies = routing::routing_applies();
    });
    EXPECT_EQ(applies, c.applies);
  }
}

TEST_F(AllocRouting, SettersReturnWhatTheyReplace) {
  on_fresh_thread([] {
    EXPECT_FALSE(routing::exchange_switch(true));
    EXPECT_TRUE(routing::exchange_switch(true));
    EXPECT_TRUE(routing::switch_on());
    EXPECT_FALSE(routing::set_suspension_mark(true));
    EXPECT_TRUE(routing::set_suspension_mark(false));
    EXPECT_FALSE(routing::suspension_mark());
  });
}

TEST_F(AllocRouting, MarksBelongToTheirThread) {
  routing::set_switch(true);
  bool other_applies = true, other_recording = true;
  on_fresh_thread([] {
    routing::mark_game_thread();
    routing::set_recording_mark(true);
    EXPECT_TRUE(routing::routing_applies());
    EXPECT_TRUE(routing::recording_mark());
  });
  on_fresh_thread([&] {
    other_applies = routing::routing_applies();
    other_recording = routing::recording_mark();
  });
  EXPECT_FALSE(other_applies);
  EXPECT_FALSE(other_recording);
}

TEST_F(AllocRouting, LeavingTheGameScopeIsForGood) {
  on_fresh_thread([] {
    routing::mark_game_thread();
    routing::set_switch(true);
    ASSERT_TRUE(routing::routing_applies());
    routing::leave_game_scope();
    EXPECT_FALSE(routing::routing_applies());
    // A scope that restores its saved mark does not bring routing back.
    EXPECT_TRUE(routing::set_suspension_mark(false));
    EXPECT_TRUE(routing::suspension_mark());
    EXPECT_FALSE(routing::routing_applies());
  });
}

TEST(AllocSeams, RangesCoverTheirWholeReservationAndNothingElse) {
  // Only the addresses matter: no arena or reclaim heap is installed here,
  // so the allocator never acts on these ranges.
  struct Case {
    quorl::link::Cell<std::uintptr_t>& base_cell;
    bool (*contains)(const void*);
    std::uint64_t span;
  };
  const Case cases[] = {
      {alloc::arena_base, alloc::in_arena, alloc::arena_span},
      {alloc::reclaim_base, alloc::in_reclaim, alloc::reclaim_span},
  };
  for (const Case& c : cases) {
    auto at = [](std::uintptr_t a) { return reinterpret_cast<const void*>(a); };
    const std::uintptr_t base = 0x5C7A00000000;
    EXPECT_FALSE(c.contains(at(base)));  // no base published yet
    c.base_cell.set(base);
    EXPECT_TRUE(c.contains(at(base)));
    EXPECT_TRUE(c.contains(at(base + c.span - 1)));
    EXPECT_FALSE(c.contains(at(base + c.span)));
    EXPECT_FALSE(c.contains(at(base - 1)));
    c.base_cell.set(0);
    EXPECT_FALSE(c.contains(at(base)));
    EXPECT_FALSE(c.contains(nullptr));
  }
}

}  // namespace
