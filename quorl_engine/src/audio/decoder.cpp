#include "quorl_engine/src/audio/decoder.hpp"

#include <algorithm>

namespace quorl_engine::audio {

namespace {

std::int16_t stop(DecoderBlock& d) {
  d.running = 0;
  d.state = 0;
  return 0;
}

void at_end(DecoderBlock& d) {
  if (d.loop_flag != 0) {
    d.current = d.loop;
    d.pred_scale = d.loop_pred_scale;
    d.yn1 = d.loop_yn1;
    d.yn2 = d.loop_yn2;
  } else {
    d.running = 0;
    d.state = 0;
  }
}

}  // namespace

std::int16_t fetch_voice_sample(DecoderBlock& d, std::span<const std::uint8_t> memory) {
  const std::size_t length = memory.size();
  std::uint32_t a = d.current;
  switch (d.format) {
    case format_adpcm: {
      if (a % 16 == 0) {
        if (a / 2 >= length) return stop(d);
        d.pred_scale = memory[a / 2];
        a |= 2;
      }
      if (a / 2 >= length) return stop(d);
      const std::uint8_t byte = memory[a / 2];
      int nibble = (a & 1) ? (byte & 0xF) : (byte >> 4);
      if (nibble >= 8) nibble -= 16;
      const int p = (d.pred_scale >> 4) & 7;
      const int s = d.pred_scale & 0xF;
      const std::int64_t c1 = d.coefs[2 * p];
      const std::int64_t c2 = d.coefs[2 * p + 1];
      std::int64_t v = (std::int64_t(nibble) * (std::int64_t(1) << (s + 11)) + c1 * d.yn1 + c2 * d.yn2 + 1024) >> 11;
      v = std::clamp<std::int64_t>(v, -32768, 32767);
      d.yn2 = d.yn1;
      d.yn1 = std::int16_t(v);
      if (std::uint32_t(a - d.end) < 16) {
        d.current = a;
        at_end(d);
      } else {
        d.current = a + 1;
      }
      return std::int16_t(v);
    }
    case format_pcm16: {
      if (std::size_t(a / 2) + 1 >= length) return stop(d);
      const auto v = std::int16_t(std::uint16_t(memory[a / 2] << 8 | memory[a / 2 + 1]));
      if (std::uint32_t(a - d.end + 3) < 16) {
        d.current = a;
        at_end(d);
      } else {
        d.current = a + 4;
      }
      return v;
    }
    case format_pcm8: {
      if (a / 2 >= length) return stop(d);
      const auto v = std::int16_t(std::uint16_t(memory[a / 2]) << 8);
      if (std::uint32_t(a - d.end + 1) < 16) {
        d.current = a;
        at_end(d);
      } else {
        d.current = a + 2;
      }
      return v;
    }
    default: return stop(d);
  }
}

}  // namespace quorl_engine::audio
