#pragma once
// The game's sound library: sound effects by id, interface sounds and the
// small entries that change a running sound. Every call it makes leaves
// through a call slot (a forwarder named after its callee) or a binding cell
// tested inline, so the engine can put its own operations behind any of them.
#include <cstdint>

#include "quorl_link_abi/src/game_link.hpp"
#include "quorl_runtime/src/tu/gobjplink.hpp"
#include "quorl_runtime/src/tu/gobjproc.hpp"
#include "quorl_runtime/src/tu/gobjuserdata.hpp"
#include "quorl_runtime/src/tu/objalloc.hpp"
#include "quorl_runtime/src/tu/synth.hpp"
#include "quorl_runtime/src/tu/tkvrand.hpp"

// The audio driver's status collection, the body its call slot falls back to.
std::int32_t AXDriver_CollectStatus(std::int32_t handle);

namespace lbaudio_ax {

// Sound objects that follow an owner.
struct SoundObject;
using SoundObjectUpdater = std::int32_t (*)(SoundObject* record);
struct SoundObject {
  SoundObject* next;
  GObj* object;
  GObj* owner;
  std::int32_t mode;
  SoundObjectUpdater updater;
  std::int32_t id;
  std::int32_t start_volume, end_volume, volume;
  std::int32_t pan_a, pan_b, pan;
  std::int32_t handle;
  std::int32_t counter;
  std::int32_t lifetime;
  float ratio;
  std::int32_t key;
  std::int32_t started;
};
GObj* lbAudioAx_800263E8(float ratio, GObj* owner, std::int32_t mode, std::int32_t id, std::int32_t start_volume,
                         std::int32_t end_volume, std::int32_t pan_a, std::int32_t pan_b, std::int32_t lifetime,
                         std::int32_t key, std::int32_t handle);
bool lbAudioAx_80026510(GObj* owner);
bool lbAudioAx_800265C4(GObj* owner, std::int32_t handle);
void lbAudioAx_SoundObjectProc(GObj* object);
void lbAudioAx_FreeSoundObject(void* record);
std::int32_t lbAudioAx_PanFollowOwner(SoundObject* record);
std::int32_t lbAudioAx_PanRamp(SoundObject* record);
std::int32_t lbAudioAx_PanRampAlias(SoundObject* record);
std::int32_t lbAudioAx_PanFollowOwnerOnce(SoundObject* record);
std::int32_t lbAudioAx_PanRampOnce(SoundObject* record);
std::int32_t lbAudioAx_PanRampOnceAlias(SoundObject* record);
std::int32_t lbAudioAx_PanSweep(SoundObject* record);
std::int32_t lbAudioAx_PanSweepMirrored(SoundObject* record);
std::int32_t lbAudioAx_VolumeFade(SoundObject* record);
// The sound-object pool (set up at the first creation).
TKV_ObjAllocData& sound_object_pool();

// Sound effect play entries. Ids, volumes (0..127) and pans (0 left, 64
// centre, 127 right) are the game's; handles are the synth's, -1 for none.
std::int32_t lbAudioAx_StartSfx(std::int32_t id, std::int32_t volume, std::int32_t pan, std::int32_t key,
                                std::int32_t group);
std::int32_t lbAudioAx_800237A8(std::int32_t id, std::int32_t volume, std::int32_t pan);
std::int32_t lbAudioAx_80023870(std::int32_t id, std::int32_t volume, std::int32_t pan, std::int32_t key);
std::int32_t lbAudioAx_80024030(std::int32_t index);
std::int32_t lbAudioAx_PlaySfxCh5(std::int32_t id);
std::int32_t lbAudioAx_PlaySfxCh6(std::int32_t id);
std::int32_t lbAudioAx_PlaySfxCh8(std::int32_t id);
std::int32_t lbAudioAx_80024184(std::int32_t id, std::int32_t volume, std::int32_t pan, std::int32_t value);
std::int32_t lbAudioAx_80024304(std::int32_t id);
std::int32_t lbAudioAx_PlayEndingSfx(std::int32_t id);
std::int32_t lbAudioAx_PlaySfxLoadingBank(std::int32_t id);
void lbAudioAx_SetSfxPan(std::int32_t handle, std::int32_t pan);
void lbAudioAx_SetSfxVolume(std::int32_t handle, std::int32_t volume);
void lbAudioAx_80024B94(std::int32_t handle, std::int32_t cents);
bool lbAudioAx_IsSfxPlaying(std::int32_t handle);
std::int32_t lbAudioAx_QueryDriverStub(std::int32_t handle);
std::int32_t lbAudioAx_80023694();
std::int32_t lbAudioAx_MapSharedSfxId(std::int32_t id);
std::int32_t lbAudioAx_FighterMusicTrack(std::int32_t kind, std::int32_t which);
// The bank whose ids hold `id`; 55 for none.
std::int32_t lbAudioAx_BankOfId(std::int32_t id);

// Sound bank table, requests and loads.
std::uint64_t lbAudioAx_80026E84(std::int32_t kind);
std::uint64_t lbAudioAx_80026EBC(std::int32_t stage);
std::uint8_t lbAudioAx_StageSoundParam(std::int32_t stage_kind, std::int32_t column);
void lbAudioAx_RequestMatchBanks();
std::int32_t lbAudioAx_80027168();
void lbAudioAx_80027648();
std::int32_t lbAudioAx_NextBankToLoad();
void lbAudioAx_AbortBankLoads();
void lbAudioAx_BankLoadedCallback(std::uint32_t entry, std::int32_t value);
void lbAudioAx_IdleStep();

// Music tracks, volume groups, sound mode and audio set-up.
void lbAudioAx_ApplyVolumes(bool force);
std::int32_t lbAudioAx_80023F28(std::int32_t track);
std::int32_t lbAudioAx_800236DC();
void lbAudioAx_PauseMusic(bool pause);
void lbAudioAx_SetGamePause(bool paused);
void lbAudioAx_PauseAllSound();
void lbAudioAx_ResumeAllSound();
void lbAudioAx_ResetGroupState();
void lbAudioAx_ResetGroupStateAlt();
void lbAudioAx_SetStageReverb(std::int32_t column);
bool lbAudioAx_GetSoundMode();
bool lbAudioAx_SetSoundMode(std::int32_t index, std::int32_t value);
void lbAudioAx_Init();
void lbAudioAx_ReloadForLanguage(std::int32_t id);
void lbAudioAx_OnSceneExit();
std::int32_t lbAudioAx_LoadSoundTestData();
std::int32_t lbAudioAx_SoundTestListLength(std::int32_t list);
std::int32_t lbAudioAx_SoundTestListEntry(std::int32_t list, std::int32_t i);

inline constexpr std::int32_t kSilentId = 540000;
inline constexpr std::int32_t kKeyedId = 540001;
inline constexpr std::int32_t kNoBank = 55;
inline constexpr std::int32_t kBuiltInBanks = 55;
inline constexpr std::int32_t kMaxBanks = 160;
inline constexpr std::int32_t kCopyBank = 32;
inline constexpr std::int32_t kLoadableSynthBank = 2;

// One row of the sound-bank table.
struct SoundBank {
  char file[57];
  std::uint8_t kind;
  std::uint8_t load_class;
  std::uint8_t evict_class;
  std::uint8_t spare;
  std::int32_t first_id;
  std::int32_t last_id;
  std::uint32_t size;
};

// The bank table with its per-bank request and load state (game statics).
struct BankState {
  std::int32_t count;  // 55 built in; mods add banks after them
  SoundBank banks[kMaxBanks];
  std::int32_t request[kMaxBanks];
  std::int32_t wanted[kMaxBanks];
  std::int32_t state[kMaxBanks];  // -1 not loaded, 1 loaded, 2 loaded and in use
  std::uint32_t handle[kMaxBanks];
  std::uint8_t extended_request[kMaxBanks];
  char prefix[16];  // "/audio/" or "/audio/us/"
  std::int32_t resident;
  std::int32_t to_load;
  std::int32_t total_wanted;
  std::uint32_t capacity;  // bytes of the loadable area
  std::int32_t stage_reported;
};
BankState& bank_state();
// Back to the boot table: 55 banks, nothing requested or loaded.
void reset_bank_state();

// The audio driver's state its status collection reads.
struct DriverState {
  std::int32_t on;
  std::uint32_t status;
  std::int32_t release_marked;  // a voice is marked for release
  std::int32_t release_voice;
  std::int32_t voices[64];
  std::int32_t active;
  std::uint32_t paused_groups;
  std::int32_t aux_level[16];
};
DriverState& driver_state();

// The library's levels, applied values, music and language state.
struct AudioState {
  std::int32_t master_level, music_level, effects_level, scene_level;
  float effects_factor, music_factor, third_factor, effects_duck, music_duck;
  float applied_master;
  std::int32_t applied_interface, applied_game, applied_group8, applied_music, applied_reverb;
  std::int32_t reverb_level;  // the stage's aux send level
  std::uint8_t paused;
  char tracks[256][57];
  std::int32_t track_count;
  char music_path[64];
  char current_track[64];
  std::int32_t stream;
  std::int32_t language;  // -1 before the first set-up
  std::int32_t name_bank_state, end_bank_state;
  std::uint32_t name_bank_entry, end_bank_entry;
  // The sound test's lists: four tables of id lists, each list ending with
  // the silent id.
  const std::int32_t* const* const* sound_test;
  std::int32_t sound_mode;
  // Values other units own that start-up and the group reset set.
  std::uint8_t shared_block[68];
  std::int32_t shared_slots[16];
  std::int32_t shared_id;
  std::int32_t shared_values[4];
};
AudioState& audio_state();
// Back to the values before start-up.
void reset_audio_state();
// The music track table: the stream files in ascending byte order.
void set_music_tracks(const char* const* names, std::int32_t count);

// The report counter of the added-bank starts.
std::int32_t& start_reports();

// --- Call slots: one forwarder per callee ---
QUORL_IMPORT(GObj_Create);
QUORL_IMPORT(TKV_GObjFree);
QUORL_IMPORT(GObj_InitUserData);
QUORL_IMPORT(TKV_GObj_SetupProc);
QUORL_IMPORT_SLOT(gm_801603B0, void(), ::quorl::link::Missing{});
QUORL_IMPORT_SLOT(gm_80169370, std::int32_t(std::int32_t j), ::quorl::link::Missing{});
QUORL_IMPORT_SLOT(gm_8016B184, std::int32_t(), ::quorl::link::Missing{});
QUORL_IMPORT_SLOT(it_8026B294, void(GObj* item, float* pos), ::quorl::link::Missing{});
QUORL_IMPORT_SLOT(lb_800195D0, void(), ::quorl::link::Missing{});
QUORL_IMPORT_SLOT(ftLib_GetPos, void(GObj* fighter, float* pos), ::quorl::link::Missing{});
QUORL_IMPORT_SLOT(Stage_80225194, std::int32_t(), ::quorl::link::Missing{});
QUORL_IMPORT_SLOT(Stage_8022519C, std::int32_t(std::int32_t stage), ::quorl::link::Missing{});
QUORL_IMPORT_SLOT(Camera_800307D0, void(float* left, float* centre, float* right), ::quorl::link::Missing{});
QUORL_IMPORT_SLOT(AXDriver_8038DA70, void(const char* path, void (*step)()), ::quorl::link::Missing{});
QUORL_IMPORT_SLOT(Vuru_DefineBaseCK, std::int32_t(std::int32_t kind), ::quorl::link::Missing{});
QUORL_IMPORT_SLOT(TKV_AudioSFXCheck, std::int32_t(std::int32_t handle), ::quorl::link::Missing{});
QUORL_IMPORT_SLOT(gm_QelVanillaKind, std::int32_t(std::int32_t kind, std::int32_t one), ::quorl::link::Missing{});
QUORL_IMPORT_SLOT(TKV_AudioSFXSetPan, void(std::int32_t handle, std::int32_t pan), ::quorl::link::Missing{});
QUORL_IMPORT_SLOT(Qel_SsmForPortCKind, std::int32_t(std::int32_t kind), ::quorl::link::Missing{});
QUORL_IMPORT_SLOT(lbArchive_LoadSymbols, void(const char* file, void** out, const char* symbol, void* end),
                  ::quorl::link::Missing{});
QUORL_IMPORT_SLOT(TKV_AudioSFXSetPitchFid, std::int32_t(std::int32_t handle, std::int32_t cents),
                  ::quorl::link::Missing{});
QUORL_IMPORT_SLOT(TKV_AudioSFXSetVolumeEx, void(std::int32_t handle, std::int32_t volume), ::quorl::link::Missing{});
QUORL_IMPORT_SLOT(Player_GetPlayerSlotType, std::int32_t(std::int32_t slot), ::quorl::link::Missing{});
QUORL_IMPORT_SLOT(Player_GetPlayerCharacter, std::int32_t(std::int32_t slot), ::quorl::link::Missing{});
QUORL_IMPORT_SLOT(Qel_FighterBgmForPortCKind, std::int32_t(std::int32_t kind, std::int32_t which),
                  ::quorl::link::Missing{});
QUORL_IMPORT_SLOT(OSReport, void(const char* text), ::quorl::link::Missing{});
QUORL_IMPORT_SLOT(AXDriver_CollectStatus, std::int32_t(std::int32_t handle), nullptr, &::AXDriver_CollectStatus);
// The synth's own functions, called where a binding cell is empty.
QUORL_IMPORT_NS(synth, TKV_SynthSFXKeyOff);
QUORL_IMPORT_NS(synth, TKV_SynthPStreamStart);
QUORL_IMPORT_NS(synth, TKV_SynthSFXPause);
QUORL_IMPORT_NS(synth, TKV_SynthSFXResume);
QUORL_IMPORT_NS(synth, TKV_SynthSetMasterVolume);
QUORL_IMPORT_NS(synth, TKV_SynthSFXSetGroupVolume);
QUORL_IMPORT_NS(synth, TKV_SynthSetSoundMode);
// Console and game services the set-up reads.
QUORL_IMPORT_SLOT(OSGetSoundMode, std::int32_t());
QUORL_IMPORT_SLOT(OSSetSoundMode, void(std::int32_t mode));
QUORL_IMPORT_SLOT(gmMainLib_GetGamePrefs, std::uint8_t*());
QUORL_IMPORT_SLOT(gmMainLib_804D3EE0, std::uint8_t*(std::int32_t list));

// --- Binding cells: each tested inline; the body is what the library does
// when the cell is empty ---
namespace cells {
std::int32_t no_start(std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t);
void no_keyed(std::int32_t, std::int32_t, std::int32_t, std::int32_t);
void nothing();
std::int32_t pending_inline();
void wait_inline(void (*step)(), std::int32_t value);
void group_pause_inline(std::int32_t group);
void group_resume_inline(std::int32_t group);
void aux_level_inline(std::int32_t group, std::int32_t one, std::int32_t level);

QUORL_IMPORT_SLOT(start,
                  std::int32_t(std::int32_t id, std::int32_t volume, std::int32_t pan, std::int32_t key,
                               std::int32_t group),
                  nullptr, &no_start);
QUORL_IMPORT_SLOT(keyed, void(std::int32_t key, std::int32_t value, std::int32_t pan, std::int32_t key2), nullptr,
                  &no_keyed);
QUORL_IMPORT_SLOT(bank_load,
                  std::uint32_t(const char* path, std::int32_t synth_bank,
                                void (*callback)(std::uint32_t entry, std::int32_t value), std::int32_t value),
                  ::quorl::link::not_built("runtime synth"));
QUORL_IMPORT_SLOT(load_cancel, bool(std::uint32_t entry), ::quorl::link::not_built("runtime synth"));
QUORL_IMPORT_SLOT(bank_unload, void(std::int32_t synth_bank), ::quorl::link::not_built("runtime synth"));
QUORL_IMPORT_SLOT(group_remove, void(std::uint32_t entry), ::quorl::link::not_built("runtime synth"));
QUORL_IMPORT_SLOT(deflag, void(std::int32_t synth_bank), ::quorl::link::not_built("runtime synth"));
QUORL_IMPORT_SLOT(after_compaction, void(), nullptr, &nothing);
QUORL_IMPORT_SLOT(pending_count, std::int32_t(), nullptr, &pending_inline);
QUORL_IMPORT_SLOT(wait, void(void (*step)(), std::int32_t value), nullptr, &wait_inline);
QUORL_IMPORT_SLOT(idle, void(), nullptr, &nothing);
QUORL_IMPORT_SLOT(group_pause, void(std::int32_t group), nullptr, &group_pause_inline);
QUORL_IMPORT_SLOT(group_resume, void(std::int32_t group), nullptr, &group_resume_inline);
QUORL_IMPORT_SLOT(aux_level, void(std::int32_t group, std::int32_t one, std::int32_t level), nullptr,
                  &aux_level_inline);
QUORL_IMPORT_SLOT(language_changed, void(), nullptr, &nothing);
void music_stop_inline();
void music_pause_inline();
void music_resume_inline();
void stream_start_inline(const char* path, std::int32_t volume, std::int32_t group);
std::int32_t sound_mode_read_inline();
void sound_mode_set_inline(std::int32_t mode, std::int32_t value);
bool language_inline();
bool sound_test_flag_inline(std::int32_t list);
void group_volume_inline(std::uint8_t volume, std::int32_t frames, std::int32_t group);
void master_volume_inline(float factor);
QUORL_IMPORT_SLOT(music_stop, void(), nullptr, &music_stop_inline);
QUORL_IMPORT_SLOT(music_pause, void(), nullptr, &music_pause_inline);
QUORL_IMPORT_SLOT(music_resume, void(), nullptr, &music_resume_inline);
QUORL_IMPORT_SLOT(stream_start, void(const char* path, std::int32_t volume, std::int32_t group), nullptr,
                  &stream_start_inline);
QUORL_IMPORT_SLOT(group_volume, void(std::uint8_t volume, std::int32_t frames, std::int32_t group), nullptr,
                  &group_volume_inline);
QUORL_IMPORT_SLOT(master_volume, void(float factor), nullptr, &master_volume_inline);
QUORL_IMPORT_SLOT(sound_mode_read, std::int32_t(), nullptr, &sound_mode_read_inline);
QUORL_IMPORT_SLOT(sound_mode_set, void(std::int32_t mode, std::int32_t value), nullptr, &sound_mode_set_inline);
QUORL_IMPORT_SLOT(language, bool(), nullptr, &language_inline);
QUORL_IMPORT_SLOT(sound_test_flag, bool(std::int32_t list), nullptr, &sound_test_flag_inline);
QUORL_IMPORT_SLOT(record_alloc, void*(TKV_ObjAllocData* pool), nullptr, &::TKV_ObjAlloc);
QUORL_IMPORT_SLOT(record_free, void(TKV_ObjAllocData* pool, void* record), nullptr, &::TKV_ObjFree);
QUORL_IMPORT_SLOT(random, std::int32_t(std::int32_t n), nullptr, &::TKV_Randi);
}  // namespace cells

// The synth's load queue the inline pending count reads (written by the
// synth's load callbacks from the disc side).
struct LoadQueue {
  std::int32_t count;
  std::int32_t cancel;
};
LoadQueue& load_queue();

}  // namespace lbaudio_ax
