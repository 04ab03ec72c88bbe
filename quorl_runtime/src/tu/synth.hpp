#pragma once
// The runtime synth's voice nodes: one or two console voices per playing
// sound with their volume, pitch, pan and sends, the per-frame work (voices
// taken back, finished sounds, volume ramps), key-off, pause and resume, the
// mix and inter-aural delay, the sound mode, and master and group volumes.
// Console voice calls go through the unit's slots.
#include <cstdint>

#include "quorl_link_abi/src/game_link.hpp"

namespace synth {

// The fields of a console voice record the synth reads and writes.
struct AXVPB {
  std::uint32_t index;
  std::uint32_t sync;
  std::uint16_t state;  // 0 stopped
  std::uint16_t itd_flag, itd_shift_l, itd_shift_r, itd_target_l, itd_target_r;
  std::uint16_t current_hi, current_lo;
};

struct AXPBMIX {
  std::uint16_t vL, vDeltaL, vR, vDeltaR, vAuxAL, vDeltaAuxAL, vAuxAR, vDeltaAuxAR, vAuxBL, vDeltaAuxBL, vAuxBR,
      vDeltaAuxBR, vAuxBS, vDeltaAuxBS, vS, vDeltaS, vAuxAS, vDeltaAuxAS;
};

struct AXPBVE {
  std::uint16_t volume;
  std::int16_t delta;
};

struct Ramp {
  float current;
  float target;
  std::int32_t frames;
};

struct TKV_SynthSFXNode {
  std::int32_t id;  // handle; 0 free; -1 the second voice's slot
  std::int32_t reserved;
  std::uint8_t flags;  // 1 released, 2 pause requested, 4 paused, 8 not started
  std::uint8_t voice_count;
  std::uint8_t group;
  AXVPB* voice[2];
  float pitch[3];
  TKV_SynthSFXNode* next;
  std::uint16_t current_volume;
  std::uint8_t listed;
  std::uint8_t kind;  // 1 sound effect, 2 stream
  Ramp volume;
  Ramp user_volume;
  std::uint8_t pan;
  float sends[3];
};

inline constexpr std::uint8_t kReleased = 1;
inline constexpr std::uint8_t kPauseRequested = 2;
inline constexpr std::uint8_t kPaused = 4;
inline constexpr std::uint8_t kNotStarted = 8;

using NodeCallback = void (*)(std::int32_t handle);

struct SynthNodes {
  TKV_SynthSFXNode nodes[64];
  TKV_SynthSFXNode* update_head;
  AXVPB* release[64];
  std::int32_t release_count;
  std::int32_t frame;
  Ramp groups[16];
  std::uint32_t group_mask;
  std::int32_t sound_mode;
  float master;
  std::int32_t stream_volume;  // 255 from start-up
  std::int32_t generation;
  NodeCallback node_end;
  NodeCallback pause_done;
  void (*master_clock)(std::int32_t frame);
};
SynthNodes& synth_nodes();
// Every node free, master and group volumes full.
void reset_synth_nodes();

void TKV_SynthSFXKeyOff(std::int32_t handle);
void TKV_SynthSFXPause(std::int32_t handle);
void TKV_SynthSFXResume(std::int32_t handle);
void TKV_SynthSFXStopRange(std::int32_t bank);
void TKV_SynthSFXUpdateMix(TKV_SynthSFXNode* node, std::int32_t keep_current_delay);
std::int32_t TKV_SynthGetSoundMode();
void TKV_SynthSetSoundMode(std::int32_t mode);
void TKV_SynthSetMasterVolume(float volume);
void TKV_SynthSFXSetGroupVolume(std::uint8_t volume, std::uint16_t frames, std::int32_t group);
void TKV_SynthSFXStopNode(TKV_SynthSFXNode* node);
void dropcallback(AXVPB* voice);
void TKV_SynthCallback();
// A new node's handle for a first voice index: the generation advances by 64.
std::int32_t TKV_SynthNextHandle(std::uint32_t index);
// Puts a node on the update list (setters use it).
void TKV_SynthPushNode(TKV_SynthSFXNode* node);
// The slot of a voice ("[NODEIDX] bad index=%d" and slot 0 above 63).
std::int32_t TKV_SynthNodeIndex(const AXVPB* voice);

// The music stream: one streamed sound through a ring of three 64 KiB
// buffers of the stream area.
struct AXPBADDR {
  std::uint16_t loop_flag, format;
  std::uint32_t loop, end, current;
};
struct AXPBADPCM {
  std::uint16_t a[16];
  std::uint16_t gain, pred_scale, yn1, yn2;
};
struct AXPBADPCMLOOP {
  std::uint16_t pred_scale, yn1, yn2;
};
struct AXPBSRC {
  std::uint16_t ratio_hi, ratio_lo, current_address_frac, last_samples[4];
};
struct StreamState {
  std::int32_t handle;
  std::int32_t entry;
  std::uint8_t busy;
  std::uint8_t headers[3][32];  // one block header per ring buffer
  std::int32_t loading, loaded, switch_at, playing;
  std::uint32_t area;     // audio byte address of the ring (from the synth's start-up)
  std::uint32_t silence;  // nibble address of the silence buffer
};
StreamState& stream_state();
std::int32_t TKV_SynthPStreamStart(std::int32_t entry, std::int32_t volume, std::int32_t user_volume,
                                   std::int32_t group);
void TKV_SynthStreamStop();
void TKV_SynthPStreamHeaderCallback(std::uint32_t id, std::uint32_t value, void* header, std::int32_t cancelled);
void TKV_SynthPStreamFirstHakoHeaderCallback(std::uint32_t id, std::uint32_t value, void* buffer,
                                             std::int32_t cancelled);
void TKV_SynthPStreamFirstHakoDataCallback(std::uint32_t id, std::uint32_t value, void* buffer, std::int32_t cancelled);
void TKV_SynthPStreamHakoHeaderCallback(std::uint32_t id, std::uint32_t value, void* buffer, std::int32_t cancelled);
void TKV_SynthResetStreamCounters(std::uint32_t id, std::uint32_t value, void* buffer, std::int32_t cancelled);
void TKV_SynthPStreamMasterClockCallback();
void TKV_SynthPStreamRequestNext(std::int32_t b);

// Console services.
QUORL_IMPORT_SLOT(AXFreeVoice, void(AXVPB* voice), ::quorl::link::Missing{});
QUORL_IMPORT_SLOT(AXSetVoiceVeDelta, void(AXVPB* voice, std::int16_t delta), ::quorl::link::Missing{});
QUORL_IMPORT_SLOT(AXSetVoiceVe, void(AXVPB* voice, const AXPBVE* ve), ::quorl::link::Missing{});
QUORL_IMPORT_SLOT(AXSetVoiceSrcRatio, void(AXVPB* voice, float ratio), ::quorl::link::Missing{});
QUORL_IMPORT_SLOT(AXSetVoicePriority, void(AXVPB* voice, std::uint32_t priority), ::quorl::link::Missing{});
QUORL_IMPORT_SLOT(AXSetVoiceMix, void(AXVPB* voice, const AXPBMIX* mix), ::quorl::link::Missing{});
QUORL_IMPORT_SLOT(AXSetVoiceItdOn, void(AXVPB* voice), ::quorl::link::Missing{});
QUORL_IMPORT_SLOT(AXSetVoiceItdTarget, void(AXVPB* voice, std::uint16_t shift_l, std::uint16_t shift_r),
                  ::quorl::link::Missing{});
QUORL_IMPORT_SLOT(AISetStreamVolLeft, void(std::uint8_t volume), ::quorl::link::Missing{});
QUORL_IMPORT_SLOT(AISetStreamVolRight, void(std::uint8_t volume), ::quorl::link::Missing{});
QUORL_IMPORT_SLOT(OSGetSoundMode, std::uint32_t(), ::quorl::link::Missing{});
QUORL_IMPORT_SLOT(OSSetSoundMode, void(std::uint32_t mode), ::quorl::link::Missing{});
QUORL_IMPORT_SLOT(OSReport, void(const char* text), ::quorl::link::Missing{});
QUORL_IMPORT_SLOT(AXAcquireVoice, AXVPB*(std::uint32_t priority, void (*drop)(AXVPB*), std::uint32_t user),
                  ::quorl::link::Missing{});
QUORL_IMPORT_SLOT(AXSetVoiceAddr, void(AXVPB* voice, const AXPBADDR* addr), ::quorl::link::Missing{});
QUORL_IMPORT_SLOT(AXSetVoiceAdpcm, void(AXVPB* voice, const AXPBADPCM* adpcm), ::quorl::link::Missing{});
QUORL_IMPORT_SLOT(AXSetVoiceSrc, void(AXVPB* voice, const AXPBSRC* src), ::quorl::link::Missing{});
QUORL_IMPORT_SLOT(AXSetVoiceCurrentAddr, void(AXVPB* voice, std::uint32_t address), ::quorl::link::Missing{});
QUORL_IMPORT_SLOT(AXSetVoiceEndAddr, void(AXVPB* voice, std::uint32_t address), ::quorl::link::Missing{});
QUORL_IMPORT_SLOT(AXSetVoiceLoopAddr, void(AXVPB* voice, std::uint32_t address), ::quorl::link::Missing{});
QUORL_IMPORT_SLOT(AXSetVoiceLoop, void(AXVPB* voice, std::uint32_t loop), ::quorl::link::Missing{});
QUORL_IMPORT_SLOT(AXSetVoiceAdpcmLoop, void(AXVPB* voice, const AXPBADPCMLOOP* loop), ::quorl::link::Missing{});
QUORL_IMPORT_SLOT(AXSetVoiceState, void(AXVPB* voice, std::uint16_t state), ::quorl::link::Missing{});
QUORL_IMPORT_SLOT(wait_idle, void(), ::quorl::link::Missing{});
// Device commands: (entry, offset, destination, length, kind, priority,
// callback, value) -> request id.
QUORL_IMPORT_SLOT(TKV_DevComRequest,
                  std::uint32_t(std::int32_t entry, std::uint32_t offset, std::uintptr_t destination,
                                std::uint32_t length, std::uint16_t kind, std::int32_t priority,
                                void (*callback)(std::uint32_t, std::uint32_t, void*, std::int32_t),
                                std::uint32_t value),
                  ::quorl::link::Missing{});
// The bank heads of audio memory (byte addresses; bank n spans head[n] ..
// head[n + 1]).
QUORL_IMPORT_SLOT(TKV_SynthBankHead, std::uint32_t(std::int32_t bank), ::quorl::link::not_built("runtime synth banks"));

}  // namespace synth
