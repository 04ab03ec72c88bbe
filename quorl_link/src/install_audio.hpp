#pragma once
// The game's audio library served by the audio engine: the by-name audio
// entries, the mode layer's audio hook and native audio slots, and the
// units' audio imports. A runner installs it before it boots the engine, so
// the hooks win over the defaults; without a synthesizer every hook answers
// as the empty engine slot does.
namespace quorl_link {

void install_audio_hooks();
// Puts the slots and hooks back to empty (tests).
void remove_audio_hooks();

}  // namespace quorl_link
