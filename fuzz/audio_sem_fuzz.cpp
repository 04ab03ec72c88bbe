// The audio reader's file table lookup and the sound macro table on
// arbitrary bytes: the first bytes choose a path, the rest is both the table
// and the macro file.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "quorl_engine/src/audio/disc.hpp"

namespace audio = quorl_engine::audio;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::size_t path_len = std::min<std::size_t>(data[0], size - 1);
  std::string_view path(reinterpret_cast<const char*>(data + 1), path_len);
  std::span<const std::uint8_t> rest(data + 1 + path_len, size - 1 - path_len);
  if (auto e = audio::find_disc_file(rest, path)) {
    if (e->index == 0 || std::uint64_t(e->index) * 12 >= rest.size()) __builtin_trap();
  }
  if (auto t = audio::parse_sem(rest)) {
    for (std::uint64_t s : t->script_starts)
      if (s >= t->words.size()) __builtin_trap();
  }
  return 0;
}
