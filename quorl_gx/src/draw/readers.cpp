#include "quorl_gx/src/draw/readers.hpp"

#include <algorithm>
#include <cstring>

namespace quorl_gx::draw {

std::vector<std::uint32_t> read_be_words(std::span<const std::uint8_t>& cursor, std::size_t count) {
  std::vector<std::uint32_t> out;
  out.reserve(std::min(count, cursor.size() / 4 + 1));
  for (std::size_t k = 0; k < count; ++k) {
    std::uint32_t w = 0;
    for (int b = 0; b < 4; ++b) w |= std::uint32_t(b < int(cursor.size()) ? cursor[b] : 0) << (24 - 8 * b);
    out.push_back(w);
    cursor = cursor.subspan(std::min<std::size_t>(4, cursor.size()));
  }
  return out;
}

std::vector<std::uint16_t> take_u16_per_chunk(std::span<const std::uint8_t> bytes, std::size_t chunk) {
  std::vector<std::uint16_t> out;
  if (chunk < 2) return out;
  for (std::size_t at = 0; at + chunk <= bytes.size(); at += chunk) {
    std::uint16_t v;
    std::memcpy(&v, bytes.data() + at, 2);
    out.push_back(v);
  }
  return out;
}

}  // namespace quorl_gx::draw
