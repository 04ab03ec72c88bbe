// The table entries of callbacks: one entry per callback type and name, the
// shared empty entry, and the missing-function rule of an unbuilt one.
#include <gtest/gtest.h>

#include <cstdint>

#include "quorl_core/src/link/switches.hpp"
#include "quorl_link_abi/src/callbacks.hpp"

namespace {

using quorl_link_abi::Callback;

struct Object;
using Event = void (*)(Object*);
using Predicate = std::int32_t (*)(Object*);

TEST(Callbacks, OneEntryPerTypeAndName) {
  EXPECT_EQ(&Callback<Event>::unbuilt<"a_Anim">, &Callback<Event>::unbuilt<"a_Anim">);
  EXPECT_NE(&Callback<Event>::unbuilt<"a_Anim">, &Callback<Event>::unbuilt<"b_Anim">);
  EXPECT_NE(reinterpret_cast<void*>(&Callback<Event>::empty), reinterpret_cast<void*>(&Callback<Predicate>::empty));
  EXPECT_EQ(Callback<Predicate>::empty(nullptr), 0);
}

TEST(CallbacksDeathTest, AnUnbuiltCallbackFollowsTheMissingRule) {
  {
    quorl::link::StubSwitchScope boot(quorl::link::StubSwitch::boot, true);
    quorl::link::StubSwitchScope render(quorl::link::StubSwitch::render, true);
    EXPECT_EQ(Callback<Predicate>::unbuilt<"c_DmgDealt">(nullptr), 0);  // tolerated in the render pass
  }
  quorl::link::StubSwitchScope render(quorl::link::StubSwitch::render, false);
  EXPECT_DEATH(Callback<Event>::unbuilt<"d_Destroyed">(nullptr), "d_Destroyed is not ported");
}

}  // namespace
