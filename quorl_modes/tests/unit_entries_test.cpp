// Per-unit entries: their own override slot with the arguments unchanged,
// else the native function; callback entries end the process on a failure.
#include <gtest/gtest.h>

#include "quorl_link_abi/src/oracle.hpp"
#include "quorl_modes/gen/mode_forwarders.hpp"
#include "quorl_modes/src/tu/ext_hook_bodies.hpp"
#include "quorl_modes/tests/forwarder_env.hpp"

namespace {

using namespace quorl_modes_test;

TEST_F(Forwarders, EntryTakesItsSlotElseTheNative) {
  static std::int32_t asked = 0;
  static int block = 0;
  mninfo::native::TKV_MemAlloc.fn = [](std::int32_t n) -> void* {
    asked = n;
    return &block;
  };
  EXPECT_EQ(mninfo::TKV_MemAlloc(24), &block);
  EXPECT_EQ(asked, 24);
  // Each unit's slot is its own.
  mninfo::TKV_MemAlloc_override.fn = [](std::int32_t) -> void* { return nullptr; };
  EXPECT_EQ(mninfo::TKV_MemAlloc(24), nullptr);
  mnlanguage::native::TKV_MemAlloc.fn = mninfo::native::TKV_MemAlloc.fn;
  EXPECT_EQ(mnlanguage::TKV_MemAlloc(8), &block);
  mninfo::TKV_MemAlloc_override.fn = nullptr;
  mninfo::native::TKV_MemAlloc.fn = nullptr;
  mnlanguage::native::TKV_MemAlloc.fn = nullptr;
  // Natives not built yet follow the missing-function rule.
  EXPECT_EQ(stop_text([] { mninfo::TKV_SisLib_803A6368(nullptr, 1); }), "TODO: TKV_SisLib_803A6368 is not ported");
  // A native with a body of its own.
  std::uint8_t bytes[4] = {1, 2, 3, 4};
  mninfobonus::memzero(bytes, 2);
  EXPECT_EQ(bytes[1], 0);
  EXPECT_EQ(bytes[2], 3);
}

TEST_F(Forwarders, CallbackEntriesEndTheProcessOnAFailure) {
  static GObj* drawn = nullptr;
  gm_1ADD::native::TKV_GObj_JObjCallback.fn = [](GObj* g, std::int32_t) { drawn = g; };
  GObj g{};
  gm_1ADD::TKV_GObj_JObjCallback(&g, 0);
  EXPECT_EQ(drawn, &g);
  gm_1ADD::native::TKV_GObj_JObjCallback.fn = nullptr;
  EXPECT_DEATH(gm_1601::TKV_GObj_JObjCallback(&g, 0), "");
}

TEST_F(Forwarders, FixedCameraTriesBothSlots) {
  EXPECT_DEATH(boss_scripts::Camera_SetModeToFixed(), "Camera_SetModeToFixed");
  static int which = 0;
  boss_scripts::Camera_SetModeToFixed_shared.fn = [] { which = 2; };
  boss_scripts::Camera_SetModeToFixed();
  EXPECT_EQ(which, 2);
  boss_scripts::Camera_SetModeToFixed_override.fn = [] { which = 1; };
  boss_scripts::Camera_SetModeToFixed();
  EXPECT_EQ(which, 1);
  boss_scripts::Camera_SetModeToFixed_override.fn = nullptr;
  boss_scripts::Camera_SetModeToFixed_shared.fn = nullptr;
}

}  // namespace

namespace {

TEST_F(Forwarders, ClampedByteSums) {
  struct Case {
    std::uint8_t a;
    std::int32_t b;
    std::uint8_t want;
  };
  for (Case c : {Case{250, 10, 255}, Case{3, -5, 0}, Case{3, -3, 0}, Case{3, -2, 1}, Case{0, 0, 0}, Case{10, 244, 254},
                 Case{10, 245, 255}, Case{0, -2147483647 - 1, 0}}) {
    EXPECT_EQ(gm_setup::gm_AddClampedByte(c.a, c.b), c.want) << int(c.a) << " " << c.b;
  }
}

TEST_F(Forwarders, OracleFirstEntriesRunTheirNativeWhenNotAnswered) {
  static int freed = 0;
  mncharsel::native::TKV_Free.fn = [](void*) { ++freed; };
  mncharsel::TKV_Free(nullptr);
  EXPECT_EQ(freed, 1);
  quorl_link_abi::oracle::install({});
  mncharsel::TKV_Free(nullptr);
  mndeflicker::TKV_GObj_JObjCallback(nullptr, 2);
  EXPECT_EQ(quorl_link_abi::oracle::remove()->call_count, 2u);
  EXPECT_EQ(freed, 1);
  mncharsel::native::TKV_Free.fn = nullptr;
}

}  // namespace
