#pragma once
// Engine answers over a machine-code mod's data and the process: the
// copy-ability effect of each fighter the mod adds, and the page-fault count
// the lobby status reports.
#include <cstdint>
#include <span>
#include <vector>

namespace quorl_engine::console {

// A mod's data as an image of console memory starting at `start`.
struct ModImage {
  std::span<const std::uint8_t> bytes;
  std::uint32_t start = 0;
};

inline constexpr std::uint8_t no_effect = 255;
inline constexpr std::uint32_t effect_banks = 65;

// One byte per internal kind in [first, end): the effect bank the mod's
// table names (0-64), or 255 for none. `header` is the console address of
// the mod data header.
std::vector<std::uint8_t> qeldata_gemmow_effects(const ModImage& image, std::uint32_t header, std::uint32_t first,
                                                 std::uint32_t end);

// The process's page faults, 0 when the system does not say.
std::uint32_t process_page_faults();

}  // namespace quorl_engine::console
