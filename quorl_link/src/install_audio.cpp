#include "quorl_link/src/install_audio.hpp"

#include "quorl_engine/src/audio/hooks.hpp"
#include "quorl_link/src/install_runtime.hpp"
#include "quorl_link/src/seams.hpp"
#include "quorl_modes/gen/mode_forwarders.hpp"
#include "quorl_modes/src/tu/ext_hook.hpp"
#include "quorl_modes/src/tu/lb_0195.hpp"
#include "quorl_runtime/src/tu/lbaudio_ax.hpp"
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
  // The sound library's own entries start and change voices in the engine.
  lbaudio_ax::cells::start.fn = &hooks::cell_start;
  lbaudio_ax::cells::keyed.fn = &hooks::cell_keyed;
  lbaudio_ax::TKV_AudioSFXCheck.fn = &hooks::cell_check;
  lbaudio_ax::TKV_AudioSFXSetPan.fn = &hooks::cell_set_pan;
  lbaudio_ax::TKV_AudioSFXSetVolumeEx.fn = &hooks::cell_set_volume;
  lbaudio_ax::TKV_AudioSFXSetPitchFid.fn = &hooks::cell_set_pitch;
}

void remove_audio_hooks() {
  seams::set_sub_dispatch(seams::SubDispatch::audio, nullptr);
  ext_hook::set_audio_hook(nullptr);
  ext_hook::audio::native::lbAudioAx_800237A8.fn = nullptr;
  ext_hook::audio::native::lbAudioAx_80024030.fn = nullptr;
  lb_0195::lbAudioAx_80027DBC.fn = nullptr;
  lbcollision::lbAudioAx_80024184.fn = nullptr;
  // Back to the boot bindings.
  lbaudio_ax::cells::start.fn = nullptr;
  lbaudio_ax::cells::keyed.fn = nullptr;
  lbaudio_ax::TKV_AudioSFXCheck.fn = nullptr;
  lbaudio_ax::TKV_AudioSFXSetPan.fn = nullptr;
  lbaudio_ax::TKV_AudioSFXSetVolumeEx.fn = nullptr;
  lbaudio_ax::TKV_AudioSFXSetPitchFid.fn = nullptr;
  install_sound_library();
}

}  // namespace quorl_link
