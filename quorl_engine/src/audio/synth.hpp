#pragma once
// The sound-effect synthesizer: the sample memory with its bank regions and
// the .ssm bank files loaded into them, and the nodes (one or two voices
// each) that play the sounds of those files over the AX voices.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "quorl_core/src/result.hpp"
#include "quorl_engine/src/audio/ax.hpp"
#include "quorl_engine/src/audio/disc.hpp"

namespace quorl_engine::audio {

inline constexpr std::uint32_t sample_memory_bytes = 16u << 20;
inline constexpr std::uint32_t sample_memory_first = 0x4000;
inline constexpr std::uint32_t silence_bytes = 1280;
inline constexpr std::uint32_t stream_area_bytes = 0x30000;
inline constexpr int bank_regions = 32;
inline constexpr int synth_nodes = 64;

using VoiceHeader = std::array<std::uint8_t, 64>;  // addr, adpcm, adpcm loop (console order)

struct BankFileRecord {
  std::int32_t entry = 0;
  std::int32_t first = 0;
  std::int32_t count = 0;
  std::uint32_t offset = 0;
  std::uint32_t size = 0;
};

struct SoundRecord {
  std::vector<VoiceHeader> voices;
  std::int32_t number = 0;
  std::uint32_t rate = 0;
};

struct SampleMemory {
  std::vector<std::uint8_t> bytes = std::vector<std::uint8_t>(sample_memory_bytes);
  std::uint32_t next = sample_memory_first;
  // Offset of a new area, or 0 (and nothing moves) when it does not fit.
  std::uint32_t carve(std::uint32_t size);
};

struct FadingVolume {
  float target = 0;
  std::int32_t steps = 0;
  float volume = 0;
};

struct ChannelVolume {
  float current = 1;
  float target = 1;
  std::int32_t steps = 0;
};

struct SynthNode {
  std::array<std::optional<std::uint8_t>, 2> voice;
  std::optional<std::uint8_t> next;
  std::array<float, 2> pitch{1, 1};
  std::array<FadingVolume, 2> user_vol{};
  std::int32_t handle = 0;
  std::int32_t sfx_id = 0;
  float rate_ratio = 0;
  float main_gain = 0, aux_a_gain = 0, aux_b_gain = 0;
  std::uint16_t output_volume = 0;
  std::uint8_t flags = 0;  // 1 released, 2 paused, 4 halted, 8 stream node
  std::uint8_t voice_count = 0;
  std::uint8_t channel = 0;
  std::uint8_t volume_update_pending = 0;
  std::uint8_t kind = 0;  // 1 sound effect, 2 music stream
  std::uint8_t pan = 128;
};

namespace node_flag {
inline constexpr std::uint8_t released = 1, paused = 2, halted = 4, stream = 8;
}

inline constexpr int driver_entries = 96;

namespace entry_bit {
inline constexpr std::uint32_t state_shift = 30, paused = 1u << 29, forever = 1u << 20, game_pan = 1u << 17;
inline constexpr std::uint32_t key_on = 1u << 0, priority = 1u << 1, volume = 1u << 2, pan = 1u << 3, pitch = 1u << 5,
                               game_pitch = 1u << 6, mix = 1u << 7, stop = 1u << 8, end = 1u << 9;
}  // namespace entry_bit

struct DriverEntry {
  std::optional<std::uint8_t> prev, next;
  std::uint32_t pc = 0;
  std::uint32_t control = 0;
  std::int32_t vid = 0;
  std::int32_t node = -1;
  std::int32_t wake = -1;
  std::int16_t key = 0;
  std::int32_t sfx_id = 0;  // wide enough for every id, so the log names it right
  std::int16_t script_pitch = 0, game_pitch = 0;
  std::uint8_t aux_a_send = 0, aux_b_send = 0;
  std::uint16_t loop = 0;
  std::uint8_t group = 0, priority = 0, script_volume = 0, game_volume = 0, script_pan = 0, game_pan = 0, extra = 0,
               aux_a_scale = 0, aux_b_scale = 0, channel = 0;
  std::uint32_t state() const { return control >> entry_bit::state_shift; }
};

// A sound tied to an object or a timed sweep of pan or volume.
struct PositionalSound {
  std::uint64_t serial = 0;
  const void* owner = nullptr;
  std::int32_t kind = 0;
  std::int32_t id = 0;
  std::int32_t start_vol = 0, end_vol = 0, vol = 0;
  std::int32_t pan_left = 0, pan_right = 0, pan = 64;
  std::int32_t voice_id = -1;
  std::int32_t current_frame = 0, end_frame = 0;
  float direction = 1;
  std::int32_t track = 0;
  std::uint8_t done = 0;
};

// The game side's answers about owners: kind 4 fighter, 6 item; positions
// as x, y, z; the screen's left, middle and right x; the random draw.
struct PositionalCallbacks {
  void* param = nullptr;
  std::int32_t (*owner_kind)(void* param, const void* owner) = nullptr;
  void (*fighter_position)(void* param, const void* owner, float* xyz) = nullptr;
  void (*item_position)(void* param, const void* owner, float* xyz) = nullptr;
  void (*screen_bounds)(void* param, float* lmr) = nullptr;
  std::int32_t (*random)(void* param, std::int32_t n) = nullptr;
};

struct HeldSound {
  std::int32_t on = 0, countdown = 0, volume = 0, vid = -1;
};

struct SynthEngine {
  explicit SynthEngine(AxState& ax_state);

  AxState* ax;
  SampleMemory memory;
  std::uint32_t silence = 0;
  std::uint32_t stream_area = 0;
  std::uint32_t bank_area_end = 0;
  std::array<std::uint32_t, bank_regions + 1> bounds{};
  std::array<std::uint32_t, bank_regions> fill{};
  int regions = 0;
  std::array<std::vector<BankFileRecord>, bank_regions> files;
  std::array<std::vector<SoundRecord>, 32> index;  // front = most recent

  std::array<SynthNode, synth_nodes> nodes{};
  std::int32_t generation = 0;
  std::optional<std::uint8_t> update_head;
  std::vector<std::uint8_t> free_queue;
  std::array<ChannelVolume, 16> channels{};
  std::uint16_t fading_channels = 0;
  float master = 1;
  std::uint8_t sound_mode = 0;    // 1 stereo, 0 mono
  std::uint8_t mode_compare = 0;  // the value the mode switch compares with
  std::array<std::optional<std::uint8_t>, synth_nodes> entry_link;
  bool links_on = false;
  std::array<std::int32_t, 256> tracks{};
  std::uint32_t driver_calls = 0;
  // The sound-effect log: lines go here when set (tests), else to the
  // process's log file when it is on.
  std::vector<std::string>* log_lines = nullptr;
  std::uint32_t game_frame = 0;

  // Driver entries and the script.
  std::array<DriverEntry, driver_entries> entries{};
  std::optional<std::uint8_t> free_head, active_head;
  std::int32_t active_count = 0;
  std::int32_t linked_count = 0;
  std::uint32_t vid_high = 0;
  std::uint32_t tick = 0;
  std::optional<SoundMacroTable> script;
  std::uint32_t effect_control = 2;                             // bit 0 aux A, bit 1 aux B game-controlled
  std::array<std::array<std::uint8_t, 2>, 16> channel_sends{};  // aux A, aux B per channel
  std::uint16_t paused_channels = 0;
  bool started = false;
  bool in_driver = false;
  std::optional<std::vector<std::string>> trace;

  // The bank catalogue's tables (entry 55 is "no bank") and the disc.
  std::shared_ptr<const DiscImage> fs;
  std::array<std::int32_t, 56> request, planned, bank_state, bank_entry;
  std::uint32_t capacity = 0;
  std::int32_t language = -1;
  std::string prefix = "/audio/us/";

  // Levels and per-frame state.
  std::int32_t master_level = 127, channel1_level = 127, effects_level = 127, level_scale = 127;
  float master_factor = 1, pause_p1 = 1, pause_p2 = 1, duck = 1;
  std::int32_t aux_level = 1;
  float last_master = 0;
  std::int32_t last_c23 = 127, last_c4567 = 127, last_c8 = 127, last_c1 = 127, last_aux = -1;
  bool paused = false, flush = false;
  HeldSound held_a, held_b;
  std::array<std::pair<std::int32_t, std::int32_t>, 16> recent;  // id (540000 empty), countdown
  std::int32_t stream_voice = -1;
  std::vector<PositionalSound> positional;
  std::uint64_t positional_serial = 0;
  PositionalCallbacks callbacks;
  bool positional_ran = false;  // this game frame

  // The music stream and its ring of three blocks in the stream area.
  std::shared_ptr<const DiscFileSource> stream_reader;
  std::int32_t stream_entry = -1;
  std::array<std::array<std::uint8_t, 32>, 3> stream_headers{};
  std::uint32_t ring_w = 0, ring_r = 0, ring_k = 0, ring_c = 0;
  bool stream_busy = false, stream_parsed = false;
  std::string current_track;
  std::vector<std::string> music_tracks;  // the disc's /audio/*.hps, ascending
  std::array<std::uint8_t, 2> ax_master{255, 255};
};

// Carves the silent buffer, the bank area of `total` bytes and the stream area.
void SynthCarveAreas(SynthEngine& e, std::uint32_t total);
void TKV_SynthSFXAllocateBank(SynthEngine& e, std::uint32_t size);
quorl::Result<std::int32_t> TKV_SynthSFXLoad(SynthEngine& e, std::uint32_t bank, std::span<const std::uint8_t> file,
                                             std::int32_t entry);
void TKV_SynthSFXUnloadBank(SynthEngine& e, std::uint32_t bank);
void TKV_SynthSFXGroupDataReaddress(SynthEngine& e, std::uint32_t bank);
void SynthStopNodesInBank(SynthEngine& e, std::uint32_t bank);
const SoundRecord* SynthFindSound(const SynthEngine& e, std::int32_t number);

// Nodes.
std::optional<std::uint8_t> SynthAcquireVoice(SynthEngine& e, std::int32_t priority);
std::int32_t TKV_SynthSFXPlayWithGroup(SynthEngine& e, std::int32_t sound, std::uint8_t script_volume,
                                       std::uint8_t game_volume, std::uint8_t pan, std::int32_t priority,
                                       std::uint8_t channel, std::uint32_t group, float pitch0, float pitch1,
                                       float main_gain, float aux_a_gain, float aux_b_gain);
void TKV_SynthSFXKeyOff(SynthEngine& e, std::int32_t handle);
void TKV_SynthSFXStopNode(SynthEngine& e, std::uint32_t slot);
void SynthFreeNodeVoices(SynthEngine& e, std::uint32_t slot);
void TKV_SynthSFXUpdateMix(SynthEngine& e, std::uint32_t slot, bool keep_delays);
void TKV_SynthSFXSetPitchRatio(SynthEngine& e, std::uint32_t slot);
std::int32_t SynthNodeAlive(const SynthEngine& e, std::int32_t handle);
bool TKV_SynthSetSoundMode(SynthEngine& e, std::int32_t index);
// Puts a node on the update list unless it is there.
void SynthListNode(SynthEngine& e, std::uint32_t slot);
// Drops a node's entry link (its entry ends) as a steal or stop does.
void SynthClearEntryLink(SynthEngine& e, std::uint32_t slot);
// The node phases of the driver frame.
void SynthNodeFrame(SynthEngine& e);

// Driver entries and the script.
quorl::Result<void> SynthInstallScript(SynthEngine& e, std::span<const std::uint8_t> bytes);
void AXDriverExec(SynthEngine& e, std::uint8_t entry);
void AXDriverUnlink(SynthEngine& e, std::uint8_t entry);
// The entry phase of the driver frame.
void SynthEntryFrame(SynthEngine& e);
// The whole driver frame: node phases, then (once started) the entries.
void AXDriverCallback(SynthEngine& e);
// Gains (main, aux A, aux B) from an entry's sends and scales.
std::array<float, 3> synth_send_gains(const DriverEntry& d);
// An entry whose node link is cleared ends; one whose node halts is paused.
void SynthEndLinkedEntry(SynthEngine& e, std::uint8_t entry);
void SynthLog(SynthEngine& e, std::string_view text);
void SynthTraceLine(SynthEngine& e, std::string_view word, std::int32_t a, std::int32_t b, std::int32_t c,
                    std::int32_t d, std::int32_t f);

// Sound-effect operations.
std::int32_t TKV_AudioSFXStartParam(SynthEngine& e, std::int32_t id, std::int32_t volume, std::int32_t pan,
                                    std::int32_t group, std::int32_t channel);
std::int32_t TKV_AudioSFXKeyOff(SynthEngine& e, std::int32_t vid);
std::int32_t TKV_AudioSFXKeyOffAll(SynthEngine& e);
void TKV_AudioSFXKeyOffTrack(SynthEngine& e, std::int32_t group);
void TKV_AudioSFXSetVolumeEx(SynthEngine& e, std::int32_t vid, std::int32_t volume);
void SynthSetVolume127(SynthEngine& e, std::int32_t vid, std::int32_t volume);
void TKV_AudioSFXSetPan(SynthEngine& e, std::int32_t vid, std::int32_t pan);
bool TKV_AudioSFXSetMix(SynthEngine& e, std::int32_t vid, std::int32_t aux, std::int32_t level);
bool TKV_AudioSFXCheck(SynthEngine& e, std::int32_t vid);
void SynthPauseChannel(SynthEngine& e, std::int32_t channel, bool pause);
std::int32_t SynthPlayOnTrack(SynthEngine& e, std::int32_t id, std::int32_t v, std::int32_t p, std::int32_t group);
std::int32_t SynthPlayMapped(SynthEngine& e, std::int32_t id, std::int32_t v, std::int32_t p, std::int32_t extra);
std::int32_t SynthPlayOnGroup22(SynthEngine& e, std::int32_t id);
std::int32_t SynthPlayNameCall(SynthEngine& e, std::int32_t id);
std::int32_t SynthPlayChannel(SynthEngine& e, std::int32_t id, std::int32_t channel);  // channels 5, 6, 8
std::int32_t SynthPlayUiSound(SynthEngine& e, std::int32_t index);
// A vid that names a running entry, or none.
std::optional<std::uint8_t> synth_valid_vid(const SynthEngine& e, std::int32_t vid);

// The bank catalogue and the planner.
inline constexpr std::uint64_t resident_banks = 1ull << 0 | 1ull << 1 | 1ull << 51 | 1ull << 54;
const char* bank_file_name(std::int32_t bank);
std::uint8_t bank_group_flag(std::int32_t bank);
std::uint8_t bank_eviction_class(std::int32_t bank);
quorl::Result<std::int32_t> SynthLoadBankPath(SynthEngine& e, std::string_view path, std::uint32_t region);
quorl::Result<void> SynthLoadScript(SynthEngine& e, std::string_view path);
void SynthLoadBank(SynthEngine& e, std::int32_t bank, std::uint32_t region);
void SynthLoadLanguage(SynthEngine& e, std::int32_t language, bool first_screen);
void SynthUnrequestGroups(SynthEngine& e, std::uint32_t flags);
void SynthRequestGroups(SynthEngine& e, std::uint32_t flags, std::uint64_t mask);
void SynthRequestMatchBanks(SynthEngine& e, std::span<const std::int32_t> kinds, std::int32_t b, std::int32_t stage);
void SynthPlanBanks(SynthEngine& e);
std::int32_t SynthPlayLoadingBank(SynthEngine& e, std::int32_t id);

// Start-up, levels and the per-frame state.
inline constexpr std::uint32_t aux_a_owner = 0x5A0001, aux_b_owner = 0x5A0002;  // the synth's effect slots
quorl::Result<void> SynthStart(SynthEngine& e, std::shared_ptr<const DiscImage> fs);
void SynthReset(SynthEngine& e, std::uint32_t total);
void SynthResetMixState(SynthEngine& e);
void SynthSetLanguage(SynthEngine& e, std::int32_t id, std::int32_t language);
void SynthSetMasterLevel(SynthEngine& e, std::int32_t v);
void SynthSetChannel1Level(SynthEngine& e, std::int32_t v);
void SynthSetEffectsLevel(SynthEngine& e, std::int32_t v);
void SynthSetAuxLevel(SynthEngine& e, std::int32_t v);
void SynthSetAuxLevelFromStage(SynthEngine& e, std::uint32_t index, std::int32_t stage);
void SynthUpdateVolumes(SynthEngine& e, bool force);
void SynthPauseGame(SynthEngine& e, bool pause);
void SynthMuteAll(SynthEngine& e);
void SynthUnmuteAll(SynthEngine& e);
void SynthResetSounds(SynthEngine& e);
void SynthResetSoundsDeferred(SynthEngine& e);
void SynthStopAll(SynthEngine& e);
void SynthFrame(SynthEngine& e);
// Starts an id as the frame update and the language switch do: ids above
// 540000 as the silent id at volume 0, others at 254; pan 128, channel 7.
std::int32_t SynthStartPlain(SynthEngine& e, std::int32_t id, std::int32_t group = 0);

// Positional sound.
std::pair<bool, std::uint64_t> SynthAddPositional(SynthEngine& e, float direction, const void* owner, std::int32_t kind,
                                                  std::int32_t id, std::int32_t start_vol, std::int32_t end_vol,
                                                  std::int32_t pan_left, std::int32_t pan_right, std::int32_t end_frame,
                                                  std::int32_t track, std::int32_t vid);
void SynthPositionalFrame(SynthEngine& e);
bool SynthKillPositionalOwner(SynthEngine& e, const void* owner);
bool SynthKillPositional(SynthEngine& e, const void* owner, std::int32_t vid);

// Music streams.
inline constexpr int music_track_count = 98;
inline constexpr std::uint32_t stream_block_bytes = 0x10000;
// The music track table: the .hps files of the disc's /audio/ folder in
// ascending byte order.
std::vector<std::string> music_track_names(const DiscImage& disc);
std::int32_t SynthPlayMusic(SynthEngine& e, std::int32_t track);
bool TKV_AudioPStreamStartChParam(SynthEngine& e, std::string_view path, std::uint8_t volume, std::uint8_t channel);
std::int32_t TKV_SynthPStreamStart(SynthEngine& e, std::shared_ptr<const DiscFileSource> reader, std::int32_t entry,
                                   std::uint8_t script_volume, std::uint8_t game_volume, std::uint8_t channel);
void SynthPauseMusic(SynthEngine& e, bool pause);
std::int32_t SynthStopMusic(SynthEngine& e);
// The block ring: the last part of the driver frame.
void SynthStreamFrame(SynthEngine& e);

// The inter-aural delay of a pan: (left shift, right shift).
std::pair<std::int32_t, std::int32_t> synth_pan_delays(std::uint8_t pan);
// Float to integer with saturation, NaN 0.
std::int32_t synth_saturate(double v);
// A rate ratio as the voice's 16.16 step.
std::uint32_t synth_step(double ratio);

}  // namespace quorl_engine::audio
