#include "quorl_engine/src/console/mod_data.hpp"

#include <fmt/format.h>

#include <cstdio>
#include <optional>

#include "quorl_os/src/process.hpp"

namespace quorl_engine::console {
namespace {

bool inside(const ModImage& image, std::uint32_t at, std::uint32_t size) {
  std::uint64_t from = at;
  return from >= image.start && from + size <= std::uint64_t{image.start} + image.bytes.size();
}

std::optional<std::uint32_t> word_at(const ModImage& image, std::uint32_t at) {
  if (!inside(image, at, 4)) return std::nullopt;
  const std::uint8_t* b = image.bytes.data() + (at - image.start);
  return (std::uint32_t{b[0]} << 24) | (std::uint32_t{b[1]} << 16) | (std::uint32_t{b[2]} << 8) | b[3];
}

}  // namespace

std::vector<std::uint8_t> qeldata_gemmow_effects(const ModImage& image, std::uint32_t header, std::uint32_t first,
                                                 std::uint32_t end) {
  std::vector<std::uint8_t> out;
  for (std::uint32_t k = first; k < end; ++k) {
    std::uint32_t table = word_at(image, header + 32).value_or(0);
    std::optional<std::uint32_t> effects = word_at(image, table + 16);
    std::uint8_t entry = no_effect;
    if (effects && *effects != 0) {
      std::uint32_t at = *effects + k;
      if (inside(image, at, 1)) entry = image.bytes[at - image.start];
    }
    if (entry >= effect_banks && entry != no_effect) {
      fmt::print(stderr,
                 "qeldata: gemmow effect id {} for internal kind {} is past this build's {}-entry effect bank table - "
                 "treated as none\n",
                 entry, k, effect_banks);
      entry = no_effect;
    }
    out.push_back(entry);
  }
  return out;
}

std::uint32_t process_page_faults() { return static_cast<std::uint32_t>(quorl_os::process::page_faults().value_or(0)); }

}  // namespace quorl_engine::console
