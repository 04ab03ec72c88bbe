#pragma once
// The state-hash table: one text row per simulated frame with the engine's
// 32-bit state hash and the sixteen words it was computed from. The golden
// run and the replay follow write it; hashlog reads one, recomputes every
// hash from the words and writes it again; the comparison tools read it.
#include <array>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quorl_core/src/result.hpp"

namespace quorl::hash_table {

// hash, seed, items, itemsum, s0..s11: the words of one frame.
using HashWords = std::array<std::uint32_t, 16>;

struct Slot {
  std::uint32_t present;  // 1 exactly when the value read is not 0
  std::uint32_t value;
};

// One data row as read back; the recorded hash is not kept.
struct HashRow {
  std::array<Slot, 12> slots;
  std::uint32_t frame;
  std::uint32_t seed;
  std::uint32_t items;
  std::uint32_t itemsum;
};

inline constexpr std::string_view header = "frame,hash,seed,items,itemsum,s0,s1,s2,s3,s4,s5,s6,s7,s8,s9,s10,s11\n";

// "frame,HASH,SEED,items,ITEMSUM,S0,...,S11\n": decimal frame and items, the
// other words as 8 upper-case hexadecimal digits.
std::string format_row(std::uint64_t frame, const HashWords& words);

// The rows in file order, or the first error ("<path>: not an NHV1 CSV",
// "<path>: bad row <line>", "<path>: <number error>", ...).
Result<std::vector<HashRow>> read_words(const std::string& path);

// One hexadecimal word field: blanks around it allowed, optional "+", at
// most 32 bits. The error reads "<path>: <trimmed field>: <reason>".
Result<std::uint32_t> parse_hex_word(std::string_view path, std::string_view field);

// The engine's state-hash rule over the words (no mod contribution).
std::uint32_t recompute_hash(std::uint32_t seed, const std::array<Slot, 12>& slots, std::uint32_t items,
                             std::uint32_t itemsum);

// Writes the header and, up to `limit` rows, each row with its hash
// recomputed, through an 8,192-byte buffer; then flushes `out`. Returns the
// number of data rows written or the system's text of the first failed write.
Result<std::uint64_t> write_recomputed(const std::vector<HashRow>& rows, std::optional<std::uint32_t> limit,
                                       std::FILE* out);

}  // namespace quorl::hash_table
