#pragma once
// Relocatable archives (.dat, .usd): a 32-byte big-endian header, the data
// block, the relocation table, the public and extern tables and the string
// table. `parse` validates and copies; `relocate_in_place` and the lookups
// below work on a loaded image without copying it.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "quorl_core/src/result.hpp"

namespace quorl_engine::disc::archive {

inline constexpr std::size_t header_bytes = 32;
inline constexpr std::uint32_t chain_end = 0xFFFFFFFF;

struct Symbol {
  std::string name;  // invalid UTF-8 replaced by U+FFFD
  std::uint32_t offset = 0;
};

struct Archive {
  std::vector<std::uint8_t> data;
  std::vector<std::uint32_t> relocs;  // table order
  std::vector<Symbol> publics;
  std::vector<Symbol> externs;
  // One bit per byte offset of the data block: set where a relocation's slot
  // starts. Built in one pass and asked in constant time, as decoders ask it
  // for every pointer-sized field.
  std::vector<std::uint64_t> reloc_set;
  std::uint32_t file_size = 0;
  std::uint32_t data_size = 0;
  std::uint32_t nb_reloc = 0;
  std::uint32_t nb_public = 0;
  std::uint32_t nb_extern = 0;
  std::array<std::uint8_t, 4> version{};

  bool is_pointer(std::uint32_t offset) const {
    return offset / 64 < reloc_set.size() && (reloc_set[offset / 64] >> (offset % 64) & 1);
  }
  // The first public of that name in table order (names compared exactly).
  const Symbol* find_public(std::string_view name) const;
};

// ArchiveError's variants.
struct Truncated {
  std::size_t need;
  std::size_t have;
};
struct SizeMismatch {
  std::uint32_t header;
  std::size_t actual;
};
struct BadReloc {
  std::uint32_t at;
  std::uint32_t value;
};
struct BadSymbol {
  std::size_t index;
};
struct NoSuchSymbol {
  std::string name;
};
using ArchiveError = std::variant<Truncated, SizeMismatch, BadReloc, BadSymbol, NoSuchSymbol>;

// "Truncated { need: 32, have: 31 }", "NoSuchSymbol(\"x\")".
std::string debug_text(const ArchiveError& e);

template <class T>
class [[nodiscard]] ArchiveResult {
 public:
  ArchiveResult(T value) : v_(std::in_place_index<0>, std::move(value)) {}
  ArchiveResult(ArchiveError e) : v_(std::in_place_index<1>, std::move(e)) {}
  bool has_value() const { return v_.index() == 0; }
  explicit operator bool() const { return has_value(); }
  T& value() & { return std::get<0>(v_); }
  const T& value() const& { return std::get<0>(v_); }
  T&& value() && { return std::get<0>(std::move(v_)); }
  const ArchiveError& error() const { return std::get<1>(v_); }

 private:
  std::variant<T, ArchiveError> v_;
};

// Reads and validates an archive; never modifies `bytes`.
ArchiveResult<Archive> parse(std::span<const std::uint8_t> bytes);

// The offset of a public that must be there.
ArchiveResult<std::uint32_t> require_public(const Archive& a, std::string_view name);

// Milliseconds spent in the phases of the calling thread's latest successful
// parse; all zero before its first.
struct ParseTimings {
  double copy = 0;
  double relocs = 0;
  double symbols = 0;
  double set = 0;
};
ParseTimings last_parse_timings();

// A validated, loaded image (header included) whose data block is relocated
// in place: every relocated big-endian slot gets `data_address` added, so
// the pointers become addresses. Nothing is written when the image fails
// validation (the error is parse's debug text).
quorl::Result<void> relocate_in_place(std::span<std::uint8_t> image, std::uint32_t data_address);

// Lookups in an image that `relocate_in_place` accepted, by the game's rules:
// names compared exactly, the first match in table order.
std::optional<std::uint32_t> public_offset(std::span<const std::uint8_t> image, std::string_view name);
// Name of extern `index`; none when the index is negative or too large.
std::optional<std::string_view> extern_name(std::span<const std::uint8_t> image, std::int64_t index);
// Writes `address` (big-endian) into every slot of the named extern's chain.
// The walk stops at 0xffffffff or at a slot that leaves the data block.
void locate_extern(std::span<std::uint8_t> image, std::string_view name, std::uint32_t address);

}  // namespace quorl_engine::disc::archive
