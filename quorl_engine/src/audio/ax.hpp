#pragma once
// The console's audio DSP: 64 voices in the console's voice-block layout,
// two auxiliary buses with their effects, eight plain sample streams, mixed
// in frames of 160 stereo samples at 32 kHz (5 ms) in Q15 integers.
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "quorl_engine/src/audio/decoder.hpp"
#include "quorl_engine/src/audio/fx.hpp"

namespace quorl_engine::audio {

inline constexpr int voice_count = 64;
inline constexpr int sample_rate = 32000;
inline constexpr std::size_t vpb_size = 504;
inline constexpr std::size_t pb_at = 312;
inline constexpr int stream_slots = 8;

// Offsets of the voice block (`_AXVPB`) and its parameter block (`AXPB`).
namespace vpb {
inline constexpr std::size_t priority = 12, callback = 16, user_context = 20, index = 24, sync = 28;
inline constexpr std::size_t state = pb_at + 14, mix = pb_at + 18, itd = pb_at + 54, ve = pb_at + 100,
                             addr = pb_at + 110, adpcm = pb_at + 126, adpcm_loop = pb_at + 180;
}  // namespace vpb

struct AxVoiceRuntime {
  std::array<std::int16_t, 32> history{};
  std::uint32_t step = 0;  // 16.16
  std::uint32_t fraction = 0;
  std::int32_t volume = 0;
  std::array<std::int32_t, 9> gains{};  // L R S, aux A L R S, aux B L R S
  std::uint32_t write_index = 0;
  std::int32_t shift_l = 0, shift_r = 0, target_l = 0, target_r = 0;
  std::int32_t last_l = 0, last_r = 0, last_s = 0;
  DecoderBlock dec;
  std::int16_t previous = 0, next = 0;
  std::int16_t volume_delta = 0;
  std::array<std::int16_t, 9> gain_deltas{};
  std::uint8_t set_up = 0, fetched = 0, ramping = 0, itd_on = 0, gain_class = 0;
};

struct AuxBus {
  std::uint32_t context = 0;
  BusBuffers buf;
  std::uint8_t enabled = 0;
};

struct SampleStream {
  std::shared_ptr<const std::vector<std::int16_t>> data;
  std::uint32_t samples = 0;
  std::uint32_t channels = 0;
  std::uint32_t frames = 0;
  std::uint32_t position = 0;
  std::int32_t volume = 0;
  std::int32_t id = 0;
  std::int32_t tag = 0;
};

struct SampleStreamTable {
  std::array<SampleStream, stream_slots> slots;
  std::int32_t last_id = 0;
};

// A voice taken from its owner by an acquisition.
struct DroppedVoice {
  int index = 0;
  std::uint32_t callback = 0;
};

struct Acquired {
  int index = 0;
  std::optional<DroppedVoice> dropped;
};

using Frame = std::array<std::int16_t, 2 * frame_samples>;

struct AxState {
  FxSlots fx;
  std::array<std::uint8_t, voice_count> in_use{};
  AuxBus aux_a, aux_b;
  std::array<std::array<std::uint8_t, vpb_size>, voice_count> blocks{};
  std::array<AxVoiceRuntime, voice_count> voices{};
  SampleStreamTable streams;
  BusBuffers main;
  Frame out{};
  std::array<std::int32_t, 3> depop{};
  std::array<std::int32_t, 3> depop_step{};
  std::uint8_t no_effects = 0;

  Acquired acquire_voice(std::int32_t priority, std::uint32_t callback, std::uint32_t user_context);
  void free_voice(std::uint32_t index);
  // The blocks are console records in console byte order.
  void set_addr(std::uint32_t index, std::span<const std::uint8_t, 16> block);
  void set_mix(std::uint32_t index, std::span<const std::uint8_t, 36> block);
  void set_adpcm(std::uint32_t index, std::span<const std::uint8_t, 40> block);
  void set_adpcm_loop(std::uint32_t index, std::span<const std::uint8_t, 6> block);
  void set_loop_addr(std::uint32_t index, std::uint32_t address);
  void set_priority(std::uint32_t index, std::int32_t priority);
  void set_ve(std::uint32_t index, std::uint16_t volume, std::int16_t delta);
  void set_ve_delta(std::uint32_t index, std::int16_t delta);
  void set_src_ratio(std::uint32_t index, std::uint32_t step);
  void set_state(std::uint32_t index, std::uint16_t state);
  void set_itd_on(std::uint32_t index, std::int32_t left, std::int32_t right, bool keep_current);
  void set_itd_target(std::uint32_t index, std::int32_t left, std::int32_t right);
  void set_gain_class(std::uint32_t index, std::uint8_t gain_class);
  void set_aux(int bus, bool enabled, std::uint32_t context);

  // One frame: 160 stereo samples, left first.
  const Frame& render_frame(std::span<const std::uint8_t> memory);

  std::int32_t sample_stream_add(std::shared_ptr<const std::vector<std::int16_t>> samples, std::uint32_t sample_count,
                                 std::int32_t frames_wanted, std::int32_t channels, std::int32_t volume,
                                 std::int32_t tag);
  bool sample_stream_add_ok(std::shared_ptr<const std::vector<std::int16_t>> samples, std::uint32_t sample_count,
                            std::int32_t frames_wanted, std::int32_t channels, std::int32_t volume, std::int32_t tag);
  bool sample_stream_stop(std::int32_t id);
  int sample_stream_stop_matching(const std::shared_ptr<const std::vector<std::int16_t>>& samples, std::int32_t tag);

 private:
  void fold_depop(AxVoiceRuntime& v);
};

std::unique_ptr<AxState> ax_state_new();

// The class gains (Q15): A for effects and sample streams, B for music.
std::int32_t ax_set_sfx_gain(std::int32_t percent);
std::int32_t ax_set_music_gain(std::int32_t percent);
std::int32_t ax_sfx_gain();
std::int32_t ax_music_gain();

}  // namespace quorl_engine::audio
