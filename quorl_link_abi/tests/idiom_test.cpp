// The game-unit idiom: own override slots, imports with a body, imports
// without one, and game functions named like the C library's.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "quorl_link_abi/src/game_link.hpp"
#include "tests/support/panic_text.hpp"

// A callee unit whose functions share names with the C library.
namespace game_math {
float sinf(float x);
QUORL_OVERRIDE_SLOT(sinf);
float floor(float x);
}  // namespace game_math

float game_math::sinf(float x) {
  QUORL_OVERRIDE(sinf, x);
  return x * 0.5f;  // not the C library's answer, so the test can tell
}
float game_math::floor(float x) { return x + 100.0f; }

// Game functions of other units, declared but not built.
std::int32_t Qel_Enabled();
std::int32_t Netplay_Enabled();

// A caller unit with its import slots.
namespace gmvs {
QUORL_IMPORT_NS(game_math, sinf);
QUORL_IMPORT_NS(game_math, floor);
QUORL_IMPORT_MISSING(Qel_Enabled);
QUORL_IMPORT_MISSING(Netplay_Enabled, quorl::link::port("gmvs.c"));

float wobble(float x) { return sinf(x) + floor(x); }
std::int32_t netplay() { return Netplay_Enabled(); }
std::int32_t qel() { return Qel_Enabled(); }
}  // namespace gmvs

namespace {

using quorl::test::panic_text;

float doubled(float x) { return 2.0f * x; }

TEST(LinkIdiom, CLibraryNamedGameFunctionsDoNotClash) {
  EXPECT_EQ(gmvs::wobble(2.0f), 1.0f + 102.0f);
  EXPECT_FLOAT_EQ(std::sin(2.0f), ::sinf(2.0f));  // the C library's own is untouched
  EXPECT_NE(::sinf(2.0f), game_math::sinf(2.0f));
}

TEST(LinkIdiom, OverrideSlotRunsInsteadOfTheBody) {
  game_math::sinf_override.fn = &doubled;
  EXPECT_EQ(game_math::sinf(3.0f), 6.0f);
  game_math::sinf_override.fn = nullptr;
  EXPECT_EQ(game_math::sinf(3.0f), 1.5f);
}

TEST(LinkIdiom, ImportSlotWinsOverTheBody) {
  gmvs::sinf.fn = &doubled;
  EXPECT_EQ(gmvs::wobble(1.0f), 2.0f + 101.0f);
  gmvs::sinf.fn = nullptr;
}

TEST(LinkIdiom, ImportsWithoutBodyTakeTheMissingRule) {
  EXPECT_EQ(panic_text([] { gmvs::qel(); }), "TODO: Qel_Enabled is not ported");
  EXPECT_EQ(panic_text([] { gmvs::netplay(); }), "not yet implemented: TODO(port) Netplay_Enabled (gmvs.c)");
  quorl::link::StubSwitchScope boot(quorl::link::StubSwitch::boot, true);
  quorl::link::StubSwitchScope render(quorl::link::StubSwitch::render, true);
  EXPECT_EQ(gmvs::qel(), 0);
  // A stop form stops inside the render pass too.
  EXPECT_EQ(panic_text([] { gmvs::netplay(); }), "not yet implemented: TODO(port) Netplay_Enabled (gmvs.c)");
}

}  // namespace
