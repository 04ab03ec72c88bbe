#pragma once
// The host-only mask: which statics pages hold no game data, so the checks
// after loads skip them. The game spans come from the executable's own
// section headers (the game statics' sections) and are written once into a
// small file beside the executable ("<exe>.snapmask"); later captures read
// that file unless it belongs to another build (another executable size).
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quorl_core/src/result.hpp"
#include "quorl_engine/src/snapshot/page_bits.hpp"
#include "quorl_engine/src/snapshot/snapshot.hpp"

namespace quorl_engine::snapshot::snapmask {

inline constexpr std::string_view magic = "QSNPMSK1";
inline constexpr std::size_t header_bytes = 16;

// Offsets from the image base, start inclusive, end exclusive.
struct Span {
  std::uint64_t start = 0;
  std::uint64_t end = 0;
  bool operator==(const Span&) const = default;
};

// The spans of a mask file (whole spans after the 16-byte header; trailing
// bytes ignored).
std::vector<Span> parse_spans(std::string_view file);

// The mask file's bytes: magic, executable size, spans as u32 pairs.
std::string mask_file_bytes(std::uint64_t exe_size, const std::vector<Span>& spans);

// The game spans of an executable image (64-bit little-endian ELF): its
// writable game statics sections in section-header order; none when the
// headers cannot be read.
std::optional<std::vector<Span>> game_spans(std::string_view image);
// The same read from the file: its header, section table and name table only.
std::optional<std::vector<Span>> game_spans_of_file(const std::string& path);

// The mask file's path: the executable's with its extension replaced.
std::string mask_path(const std::string& exe_path);

struct HostOnlyMask {
  std::vector<PageBits> bits;  // one per range; set: a page no span touches
  std::uint64_t masked = 0;
  std::uint64_t total = 0;
};

// Builds the mask of ranges `first` and later from spans relative to `image_base`.
HostOnlyMask build_mask(const std::vector<MemRange>& ranges, std::size_t first, std::uintptr_t image_base,
                        const std::vector<Span>& spans);

// The mask for the executable at `exe_path` loaded at `image_base`: from the
// mask file when it matches the executable's size, else from the
// executable's section headers; none on any problem (without a message).
// Logs the masked and total page counts.
std::optional<std::vector<PageBits>> load_mask_for(const std::string& exe_path, std::uintptr_t image_base,
                                                   const std::vector<MemRange>& ranges, std::size_t first);

// The same for the running executable.
std::optional<std::vector<PageBits>> load_mask(const std::vector<MemRange>& ranges, std::size_t first);

// Writes the mask file for `exe_path`; the number of spans written, or the
// error text.
quorl::Result<std::uint64_t> write_snapmask(const std::string& exe_path);

}  // namespace quorl_engine::snapshot::snapmask
