#include "quorl_runtime/src/tu/lbcardnew.hpp"

#include <gtest/gtest.h>

#include "quorl_core/src/link/switches.hpp"
#include "tests/support/panic_text.hpp"

namespace {

using quorl::link::StubSwitch;
using quorl::link::StubSwitchScope;
using quorl::test::panic_text;

TEST(CardStubs, InstalledOperationGetsItsArguments) {
  lbcardnew::CARDProbeEx.fn = [](std::int32_t chan, std::int32_t* mem, std::int32_t* sector) {
    *mem = chan * 2;
    *sector = 8192;
    return -3;
  };
  std::int32_t mem = 0, sector = 0;
  EXPECT_EQ(lbcardnew::CARDProbeEx(1, &mem, &sector), -3);
  EXPECT_EQ(mem, 2);
  EXPECT_EQ(sector, 8192);
  lbcardnew::CARDProbeEx.fn = nullptr;
}

TEST(CardStubs, EmptySlotsUnderTheLenientSwitchesAnswerZero) {
  StubSwitchScope boot(StubSwitch::boot, true), render(StubSwitch::render, true);
  std::int32_t mem = 7, sector = 9;
  EXPECT_EQ(lbcardnew::CARDProbeEx(0, &mem, &sector), 0);
  EXPECT_EQ(mem, 7);
  EXPECT_EQ(sector, 9);
  EXPECT_EQ(lbcardnew::DVDGetCurrentDiskID(), nullptr);
  EXPECT_EQ(lbcardnew::OSDisableInterrupts(), 0u);
  lbcardnew::wait_idle();
}

TEST(CardStubs, EmptySlotsStopOtherwise) {
  StubSwitchScope boot(StubSwitch::boot, true);
  EXPECT_EQ(panic_text([] { lbcardnew::tkv_803B2550(nullptr, "x", nullptr); }), "TODO: tkv_803B2550 is not ported");
  EXPECT_EQ(panic_text([] { lbcardnew::wait_idle(); }), "TODO: wait_idle is not ported");
  EXPECT_EQ(panic_text([] { lbcardnew::CARDOpen(0, "x", nullptr); }), "TODO: CARDOpen is not ported");
}

}  // namespace
