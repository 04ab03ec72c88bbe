#pragma once
// The reader of the console's three voice sample formats: 4-bit ADPCM in
// 8-byte frames, big-endian PCM16 and PCM8. Addresses count nibbles of the
// sample memory for every format.
#include <array>
#include <cstdint>
#include <span>

namespace quorl_engine::audio {

inline constexpr std::uint16_t format_adpcm = 0x00;
inline constexpr std::uint16_t format_pcm16 = 0x0A;
inline constexpr std::uint16_t format_pcm8 = 0x19;

// What the fetch reads and advances of one voice.
struct DecoderBlock {
  std::array<std::int16_t, 16> coefs{};  // eight predictor pairs
  std::uint32_t current = 0;
  std::uint32_t end = 0;
  std::uint32_t loop = 0;
  std::int16_t yn1 = 0;
  std::int16_t yn2 = 0;
  std::int16_t yn1_init = 0;
  std::int16_t yn2_init = 0;
  std::uint16_t loop_flag = 0;
  std::uint16_t format = 0;
  std::int16_t loop_yn1 = 0;
  std::int16_t loop_yn2 = 0;
  std::uint16_t state = 0;
  std::uint8_t pred_scale = 0;
  std::uint8_t pred_scale_init = 0;
  std::uint8_t loop_pred_scale = 0;
  std::uint8_t running = 0;
};

// The next sample of the voice. At the end address a looping voice goes on
// at its loop address with the loop header and history, any other stops
// (running and state cleared); the sample just read is returned either way.
// A read past the memory or an unknown format stops the voice and gives 0.
std::int16_t fetch_voice_sample(DecoderBlock& d, std::span<const std::uint8_t> memory);

}  // namespace quorl_engine::audio
