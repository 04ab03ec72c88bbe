#include "quorl_runtime/src/tu/vtxdesc.hpp"

#include <algorithm>

namespace quorl_runtime::vtxdesc {
namespace {

std::uint8_t byte_at(std::span<const std::uint8_t> bytes, std::uint64_t at) {
  return at < bytes.size() ? bytes[at] : 0;
}

std::uint32_t be32_at(std::span<const std::uint8_t> bytes, std::uint64_t at) {
  std::uint32_t v = 0;
  for (std::uint64_t i = 0; i < 4; ++i) v = v << 8 | byte_at(bytes, at + i);
  return v;
}

std::uint16_t be16_at(std::span<const std::uint8_t> bytes, std::uint64_t at) {
  return static_cast<std::uint16_t>(byte_at(bytes, at) << 8 | byte_at(bytes, at + 1));
}

// Bytes of one component of a direct attribute.
std::uint32_t component_bytes(std::uint32_t comp_type) {
  static constexpr std::uint32_t sizes[] = {1, 1, 2, 2};
  return comp_type < 4 ? sizes[comp_type] : 4;
}

std::uint32_t direct_bytes(const VtxDesc& d) {
  bool more = d.comp_cnt != 0;
  std::uint32_t size = component_bytes(d.comp_type);
  if (d.attr <= attr_last_matrix_index) return 1;
  if (d.attr == attr_position) return size * (more ? 3 : 2);
  if (d.attr == attr_normal || d.attr == attr_nbt) return size * (more ? 9 : 3);
  if (d.attr == attr_colour0 || d.attr == attr_colour1) {
    static constexpr std::uint32_t colour[] = {2, 3, 4, 2, 3};
    return d.comp_type < 5 ? colour[d.comp_type] : 4;
  }
  return size * (more ? 2 : 1);
}

}  // namespace

std::vector<VtxDesc> read_desc_list(std::span<const std::uint8_t> data, std::uint32_t offset) {
  std::vector<VtxDesc> out;
  for (std::uint32_t i = 0; i < max_descs; ++i) {
    std::uint64_t at = std::uint64_t{offset} + std::uint64_t{i} * desc_bytes;
    std::uint32_t attr = be32_at(data, at);
    if (attr == attr_end) break;
    VtxDesc d{};
    d.attr = attr;
    d.attr_type = be32_at(data, at + 4);
    d.comp_cnt = be32_at(data, at + 8);
    d.comp_type = be32_at(data, at + 12);
    d.frac = byte_at(data, at + 16);
    d.stride = be16_at(data, at + 18);
    d.array_offset = be32_at(data, at + 20);
    d.array_in_data = d.array_offset < data.size();
    out.push_back(d);
  }
  return out;
}

std::uint32_t attr_bytes(const VtxDesc& desc) {
  switch (desc.attr_type) {
    case type_direct: return direct_bytes(desc);
    case type_index8: return 1;
    case type_index16: return 2;
    default: return 0;
  }
}

std::vector<IndexRange> scan_display_list(std::span<const std::uint8_t> list, std::span<const VtxDesc> descs) {
  std::vector<IndexRange> out;
  std::uint64_t vertex_bytes = 0;
  for (const VtxDesc& d : descs) vertex_bytes += attr_bytes(d);
  auto raise = [&out](std::uint32_t attr, std::uint32_t index) {
    auto it = std::find_if(out.begin(), out.end(), [attr](const IndexRange& r) { return r.attr == attr; });
    if (it == out.end()) {
      out.push_back({attr, index});
    } else {
      it->max_index = std::max(it->max_index, index);
    }
  };
  std::uint64_t pos = 0;
  const std::uint64_t end = list.size();
  while (pos < end) {
    std::uint8_t command = list[pos];
    if (command == 0) {
      ++pos;
      continue;
    }
    if (command < 0x80 || end - pos < 3) break;
    std::uint16_t count = be16_at(list, pos + 1);
    pos += 3;
    for (std::uint32_t v = 0; v < count; ++v) {
      if (end - pos < vertex_bytes) return out;
      for (const VtxDesc& d : descs) {
        if (d.attr_type == type_index8) raise(d.attr, list[pos]);
        if (d.attr_type == type_index16) raise(d.attr, be16_at(list, pos));
        pos += attr_bytes(d);
      }
    }
  }
  return out;
}

std::array<std::uint32_t, 3> read_vec_words(std::int32_t mode, std::span<const std::uint8_t> bytes,
                                            std::uint32_t position, const std::array<std::uint32_t, 3>& decoded) {
  if (mode != 1) return decoded;
  std::uint64_t at = position;
  return {be32_at(bytes, at + 4), be32_at(bytes, at + 8), be32_at(bytes, at + 12)};
}

}  // namespace quorl_runtime::vtxdesc
