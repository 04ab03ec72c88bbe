#include "quorl_link/src/install_audio.hpp"

#include "quorl_engine/src/audio/hooks.hpp"
#include "quorl_link/src/seams.hpp"
#include "quorl_modes/gen/mode_forwarders.hpp"
#include "quorl_modes/src/tu/ext_hook.hpp"
#include "quorl_modes/src/tu/lb_0195.hpp"
#include "quorl_runtime/src/tu/lbcollision.hpp"

namespace quorl_link {

namespace {

namespace hooks = quorl_engine::audio::hooks;

quorl_link_abi::DispatchAnswer by_name(const char* name, std::uint64_t length, const std::uint64_t* words,
                                       std::uint64_t count) {
  const auto [handled, value] = hooks::audio_call_by_name(name, length, words, count);
  if (!handled) return {};
  return quorl_link_abi::DispatchAnswer{1, value};
}

// The hit sounds' entry: the group comes from the id, 525's from the extra word.
std::int32_t play_mapped(std::int32_t sfx, std::uint8_t volume, std::uint8_t pan, std::int32_t extra) {
  return hooks::lbAudioAx_PlayMapped(sfx, volume, pan, extra);
}

}  // namespace

void install_audio_hooks() {
  seams::set_sub_dispatch(seams::SubDispatch::audio, &by_name);
  ext_hook::set_audio_hook(&by_name);
  ext_hook::audio::native::lbAudioAx_800237A8.fn = &hooks::lbAudioAx_800237A8;
  ext_hook::audio::native::lbAudioAx_80024030.fn = &hooks::lbAudioAx_80024030;
  lb_0195::lbAudioAx_80027DBC.fn = &hooks::lbAudioAx_80027DBC;
  lbcollision::lbAudioAx_80024184.fn = &play_mapped;
}

void remove_audio_hooks() {
  seams::set_sub_dispatch(seams::SubDispatch::audio, nullptr);
  ext_hook::set_audio_hook(nullptr);
  ext_hook::audio::native::lbAudioAx_800237A8.fn = nullptr;
  ext_hook::audio::native::lbAudioAx_80024030.fn = nullptr;
  lb_0195::lbAudioAx_80027DBC.fn = nullptr;
  lbcollision::lbAudioAx_80024184.fn = nullptr;
}

}  // namespace quorl_link
