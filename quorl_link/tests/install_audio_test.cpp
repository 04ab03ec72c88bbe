#include <gtest/gtest.h>

#include "quorl_engine/src/audio/hooks.hpp"
#include "quorl_engine/src/audio/sim.hpp"
#include "quorl_link/src/install_audio.hpp"
#include "quorl_link/src/seams.hpp"
#include "quorl_modes/gen/mode_forwarders.hpp"
#include "quorl_modes/src/tu/ext_hook.hpp"
#include "quorl_modes/src/tu/lb_0195.hpp"
#include "quorl_runtime/src/tu/lbcollision.hpp"

// The audio installer: the game's audio calls by name and through the
// mode layer's slots reach the hooks, which answer as the empty engine slot
// while no synthesizer is installed.
namespace {

TEST(InstallAudio, CallsReachTheHooks) {
  quorl_engine::audio::sim_take();
  quorl_engine::audio::hooks::set_pumped();
  quorl_link::install_audio_hooks();
  const std::uint64_t track[] = {7};
  const auto music = quorl_link::seams::generated_dispatch("lbAudioAx_80023F28", 18, track, 1);
  EXPECT_TRUE(music.served());
  EXPECT_EQ(music.value, 1u);  // no engine: a track start answers 1
  const auto off = ext_hook::audio_dispatch("lbAudioAx_80023694", 18, nullptr, 0);
  EXPECT_TRUE(off.served());
  EXPECT_EQ(off.value, 0u);
  EXPECT_EQ(ext_hook::audio::native::lbAudioAx_800237A8(1, 127, 64), -1);
  EXPECT_NE(lb_0195::lbAudioAx_80027DBC.fn, nullptr);
  EXPECT_EQ(lbcollision::lbAudioAx_80024184(525, 127, 64, -1), 0);  // no engine: 0
  // A name the hooks do not know goes on to the other resolvers.
  EXPECT_FALSE(ext_hook::audio_dispatch("lbAudioAx_80099999", 18, nullptr, 0).served());
  quorl_link::remove_audio_hooks();
  EXPECT_EQ(ext_hook::audio_hook(), nullptr);
  EXPECT_EQ(ext_hook::audio::native::lbAudioAx_800237A8.fn, nullptr);
  EXPECT_EQ(lbcollision::lbAudioAx_80024184.fn, nullptr);
}

}  // namespace
