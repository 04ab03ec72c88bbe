#pragma once
// The console's AX voice calls, answered by the audio engine's DSP. Each
// takes the sound lock; without an installed engine (before AXInit) each does
// nothing and answers its neutral value. Voices are named by their index;
// blocks are console records in console byte order.
#include <cstdint>

#include "quorl_engine/src/audio/ax.hpp"
#include "quorl_engine/src/audio/engine.hpp"

namespace quorl_engine::console {

// Installs the audio engine with the sample memory's size in bytes.
void AXInit(std::uint32_t sample_memory_bytes);
// The game's frame callback; answers the one it replaces.
audio::DriverCallback AXRegisterCallback(audio::DriverCallback callback);
// The voice's index (0 without an engine) and the voice taken from its owner.
audio::Acquired AXAcquireVoice(std::int32_t priority, std::uint32_t callback, std::uint32_t user_context);
void AXFreeVoice(std::uint32_t index);
void AXSetVoiceAddr(std::uint32_t index, const std::uint8_t* addr_block);
void AXSetVoiceMix(std::uint32_t index, const std::uint8_t* mix_block);
void AXSetVoiceAdpcm(std::uint32_t index, const std::uint8_t* adpcm_block);
void AXSetVoiceAdpcmLoop(std::uint32_t index, const std::uint8_t* loop_block);
void AXSetVoiceLoopAddr(std::uint32_t index, std::uint32_t address);
void AXSetVoicePriority(std::uint32_t index, std::int32_t priority);
void AXSetVoiceVe(std::uint32_t index, std::uint16_t volume, std::int16_t delta);
void AXSetVoiceVeDelta(std::uint32_t index, std::int16_t delta);
void AXSetVoiceSrcRatio(std::uint32_t index, std::uint32_t step);
void AXSetVoiceState(std::uint32_t index, std::uint16_t state);
void AXSetVoiceItdOn(std::uint32_t index, std::int32_t left, std::int32_t right, bool keep_current);
void AXSetVoiceItdTarget(std::uint32_t index, std::int32_t left, std::int32_t right);

}  // namespace quorl_engine::console
