#pragma once
// Two small readers of the command-list decoder.
#include <cstdint>
#include <span>
#include <vector>

namespace quorl_gx::draw {

// `count` big-endian words from the front of `cursor`, which moves past
// them; a word cut short by the end is completed with zero bytes.
std::vector<std::uint32_t> read_be_words(std::span<const std::uint8_t>& cursor, std::size_t count);

// The first two bytes of each whole chunk, in their stored byte order.
std::vector<std::uint16_t> take_u16_per_chunk(std::span<const std::uint8_t> bytes, std::size_t chunk);

}  // namespace quorl_gx::draw
