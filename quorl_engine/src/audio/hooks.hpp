#pragma once
// The hooks that stand in for the game's audio library: each does one
// engine operation under the sound lock and answers 0 (or nothing) when no
// synthesizer is installed. Arguments are the game's: volumes and pans on
// its 0..127 scale, vids, sound ids, kinds and flag words.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quorl_engine::audio::hooks {

std::int32_t lbAudioAx_80023090(std::int32_t index);
std::int32_t lbAudioAx_800230C8(std::int32_t bank, std::int32_t* first, std::int32_t* last);
std::int32_t lbAudioAx_80023130(std::int32_t id);
std::int32_t lbAudioAx_80023220(std::int32_t bank);
std::int32_t lbAudioAx_800233EC(std::int32_t id);
std::int32_t lbAudioAx_80023694();
std::int32_t lbAudioAx_800236DC();
std::int32_t lbAudioAx_800237A8(std::int32_t id, std::int32_t volume, std::int32_t pan);
std::int32_t lbAudioAx_80023870(std::int32_t id, std::int32_t volume, std::int32_t pan, std::int32_t channel);
std::int32_t lbAudioAx_80023B24(std::int32_t id);
std::int32_t lbAudioAx_80023F28(std::int32_t track);
void lbAudioAx_80024030(std::int32_t index);
std::int32_t lbAudioAx_8002411C(std::int32_t id);
std::int32_t lbAudioAx_80024304(std::int32_t id);
std::int32_t lbAudioAx_8002438C(std::int32_t id);
std::int32_t lbAudioAx_800245F4(std::int32_t level);
void lbAudioAx_80024614(std::int32_t level);
std::int32_t lbAudioAx_80024B94(std::int32_t vid, std::int32_t cents);
std::int32_t lbAudioAx_80024BD0();
std::int32_t lbAudioAx_80024C08(std::int32_t index);
void lbAudioAx_80024DC4(std::int32_t id);
void lbAudioAx_80024E50(std::int32_t pause);
void lbAudioAx_80024F08();
void lbAudioAx_80024F6C();
void lbAudioAx_80024FDC();
void lbAudioAx_80024FF4();
void lbAudioAx_8002500C(std::int32_t n);
void lbAudioAx_80025038(std::int32_t n);
// The nine integers: kind, id, start and end volume, left and right pan,
// end frame, group, vid.
std::uint64_t lbAudioAx_800263E8(float direction, const void* owner, std::int32_t kind, std::int32_t id,
                                 std::int32_t start_vol, std::int32_t end_vol, std::int32_t pan_left,
                                 std::int32_t pan_right, std::int32_t end_frame, std::int32_t track, std::int32_t vid);
std::int32_t lbAudioAx_800264E4(std::int32_t id);
std::uint8_t lbAudioAx_80026510(const void* owner);
std::uint8_t lbAudioAx_800265C4(const void* owner, std::int32_t n);
std::uint64_t lbAudioAx_80026E84(std::int32_t kind);
std::uint64_t lbAudioAx_80026EBC(std::int32_t stage);
void lbAudioAx_80026F2C(std::uint32_t flags);
void lbAudioAx_8002702C(std::uint32_t flags, std::uint64_t mask);
void lbAudioAx_80027168();
void lbAudioAx_80027648();
void lbAudioAx_80027AB0(std::int32_t id);
void lbAudioAx_80027DBC();
void lbAudioAx_80028B6C();
void lbAudioAx_80028B90();
std::int32_t lbAudioAx_QueryDriverStub(std::int32_t vid);
std::int32_t lbAudioAx_IsSfxPlaying(std::int32_t vid);
std::int32_t lbAudioAx_PlaySfxCh5(std::int32_t id);
std::int32_t lbAudioAx_PlayNameCall(std::int32_t id);
std::int32_t lbAudioAx_PlayMapped(std::int32_t id, std::int32_t volume, std::int32_t pan, std::int32_t group);
void lbAudioAx_SetSfxPan(std::int32_t vid, std::int32_t pan);
void lbAudioAx_SetSfxVolume(std::int32_t vid, std::int32_t volume);
void lbAudioAx_ResetSounds();
void lbAudioAx_ResetSoundsDeferred();
void lbAudioAx_PauseGame(std::int32_t pause);
void lbAudioAx_SetMasterLevel(std::int32_t level);
void lbAudioAx_SetAuxLevel(std::int32_t level);
void lbAudioAx_SetAuxLevelFromStage(std::uint32_t entry, std::int32_t stage);
std::uint8_t lbAudioAx_BankPairOfKind(std::int32_t kind, std::int32_t which);
// The match's banks from its character kinds (extra kinds of 128 and more
// are none) and its stage.
void lbAudioAx_LoadMatchBanks(const std::vector<std::int32_t>& slot_kinds, const std::vector<std::int32_t>& extra_kinds,
                              std::int32_t stage_id, std::int32_t stage_kind);

// The engine's operations behind the sound library's binding cells: values
// on the synth's 0..255 scale, as the library hands them on. Without a
// synthesizer a start answers -1 and the others do nothing (0).
std::int32_t cell_start(std::int32_t id, std::int32_t volume, std::int32_t pan, std::int32_t key, std::int32_t group);
void cell_keyed(std::int32_t key, std::int32_t value, std::int32_t pan, std::int32_t key2);
std::int32_t cell_check(std::int32_t handle);
void cell_set_pan(std::int32_t handle, std::int32_t pan);
void cell_set_volume(std::int32_t handle, std::int32_t volume);
std::int32_t cell_set_pitch(std::int32_t handle, std::int32_t cents);

// The language byte of the game preferences the language switch reads.
void set_saved_language(std::int32_t language);

// Runners' operations: the sound trace on, the trace taken (and off again).
void trace_on();
std::optional<std::vector<std::string>> take_trace();
void play_ui_sound(std::int32_t index);
void announce_name(std::int32_t kind);
void announce_select(std::int32_t kind, std::int32_t group_arg);

// The by-name entry: (handled, value).
std::pair<bool, std::uint64_t> audio_call_by_name(const char* name, std::uint64_t length, const std::uint64_t* words,
                                                  std::uint64_t count);
// Frames of a backtrace text that belong to the game's libraries.
std::string audio_backtrace(std::string_view text, std::size_t limit);

// The process-wide flag of the music start's first-call pumps (a runner
// that mixed already sets it).
void set_pumped();

}  // namespace quorl_engine::audio::hooks
