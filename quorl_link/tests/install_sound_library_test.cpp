#include <gtest/gtest.h>

#include "quorl_link/src/install_runtime.hpp"
#include "quorl_runtime/src/tu/lbaudio_ax.hpp"

using namespace lbaudio_ax;  // the unit's entries by their game names

namespace {

TEST(InstallSoundLibrary, BootStartAnswersMinusOneAndSoundCallsDoNothing) {
  quorl_link::install_sound_library();
  EXPECT_TRUE(lbaudio_ax::cells::start.installed());
  EXPECT_EQ(lbAudioAx_800237A8(10003, 127, 64), -1);
  EXPECT_EQ(lbAudioAx_80024030(4), -1);
  EXPECT_EQ(lbAudioAx_800237A8(545000, 127, 64), -1);  // the silent placeholder too
  EXPECT_FALSE(lbAudioAx_IsSfxPlaying(3));
  lbAudioAx_SetSfxPan(3, 64);
  lbAudioAx_SetSfxVolume(3, 64);
  lbAudioAx_80024B94(3, 100);
  EXPECT_EQ(lbaudio_ax::Vuru_DefineBaseCK(5), -1);
  EXPECT_EQ(lbaudio_ax::Qel_SsmForPortCKind(5), 0);
  EXPECT_EQ(lbAudioAx_80023870(540001, 127, 64, 80), -1);
}

}  // namespace
