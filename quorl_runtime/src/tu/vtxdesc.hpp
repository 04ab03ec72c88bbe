#pragma once
// Vertex attribute descriptor lists of polygon objects and the scan of a
// display list for the highest array index each indexed attribute uses: the
// number of entries of each big-endian vertex array to convert.
#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace quorl_runtime::vtxdesc {

// Graphics vertex attribute numbers.
inline constexpr std::uint32_t attr_last_matrix_index = 8;  // 0-8: matrix indexes
inline constexpr std::uint32_t attr_position = 9;
inline constexpr std::uint32_t attr_normal = 10;
inline constexpr std::uint32_t attr_colour0 = 11;
inline constexpr std::uint32_t attr_colour1 = 12;
inline constexpr std::uint32_t attr_nbt = 25;
inline constexpr std::uint32_t attr_end = 255;

// How an attribute is given per vertex.
inline constexpr std::uint32_t type_none = 0;
inline constexpr std::uint32_t type_direct = 1;
inline constexpr std::uint32_t type_index8 = 2;
inline constexpr std::uint32_t type_index16 = 3;

// One descriptor of the archive takes 24 bytes; a list holds at most 27.
inline constexpr std::uint32_t desc_bytes = 24;
inline constexpr std::uint32_t max_descs = 27;

// One decoded descriptor.
struct VtxDesc {
  bool array_in_data;  // the array offset lies below the data length
  std::uint32_t array_offset;
  std::uint32_t attr;
  std::uint32_t attr_type;
  std::uint32_t comp_cnt;
  std::uint32_t comp_type;
  std::uint16_t stride;
  std::uint8_t frac;
};

// The highest index of one indexed attribute.
struct IndexRange {
  std::uint32_t attr;
  std::uint32_t max_index;
  bool operator==(const IndexRange&) const = default;
};

// The descriptors at `offset` of the archive data, up to the one whose
// attribute is 255 (not included) or 27 of them; bytes past the data read
// as 0.
std::vector<VtxDesc> read_desc_list(std::span<const std::uint8_t> data, std::uint32_t offset);

// Bytes one vertex of the display list spends on a descriptor.
std::uint32_t attr_bytes(const VtxDesc& desc);

// The highest index of each indexed attribute that the display list's
// primitives use, in order of first appearance. The scan ends at a command
// byte below 0x80 other than 0, or where a primitive or vertex runs past the
// list.
std::vector<IndexRange> scan_display_list(std::span<const std::uint8_t> list, std::span<const VtxDesc> descs);

// Mode 1: the three big-endian words at `position` + 4, + 8 and + 12 of
// `bytes` (bytes past the end read as 0); any other mode: `decoded`.
std::array<std::uint32_t, 3> read_vec_words(std::int32_t mode, std::span<const std::uint8_t> bytes,
                                            std::uint32_t position, const std::array<std::uint32_t, 3>& decoded);

}  // namespace quorl_runtime::vtxdesc
