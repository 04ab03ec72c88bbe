#pragma once
// The audio library's fixed bank tables: each bank's id range, group kind,
// size and attribute bytes, the banks of character kinds and stages, the
// region sizes, and the fighters' sounds with their copies in the shared
// copy bank.
#include <array>
#include <cstdint>
#include <optional>
#include <utility>

namespace quorl_engine::audio {

inline constexpr int bank_count = 55;  // 55 stands for "no bank"
inline constexpr std::int32_t silent_sound_id = 540000;
inline constexpr std::int32_t stop_sound_id = 540001;

std::int32_t bank_of_sound_id(std::int32_t id);
// (first id, last id), or none for a bank above 54.
std::optional<std::pair<std::int32_t, std::int32_t>> bank_id_range(std::int32_t bank);
std::uint8_t bank_attribute(std::int32_t bank, int byte);
std::uint8_t bank_attribute_3(std::int32_t bank);
std::uint32_t bank_size(std::int32_t bank);
std::array<std::int32_t, 56> bank_order_by_size(std::uint8_t group_kind);
std::array<std::uint32_t, 3> aram_budget();
std::uint32_t largest_four_fighter_banks();
std::uint64_t char_bank_mask(std::int32_t kind);
std::uint32_t stage_bank_record(std::int32_t stage);
std::uint64_t stage_bank_mask(std::int32_t stage, std::uint32_t w0 = 0, std::uint32_t w1 = 0, std::uint32_t w2 = 0);
std::uint8_t bank_pair_of_kind(std::int32_t kind, int which);
std::uint8_t sound_flag_of_index(std::int32_t index);
// With the copy bank confirmed: a fighter's own id to its copy; without it,
// a copy id back to the fighter's own.
std::int32_t map_sound_id(std::int32_t id, bool copy_bank_loaded);

// The stage-row hook of machine-code mods: bit 0 supplies the row, bits
// 8..15 the bank, 16..23 and 24..31 the two reverb values.
using StageRowHook = std::uint32_t (*)(std::int32_t stage, std::uint32_t w0, std::uint32_t w1, std::uint32_t w2);
void set_stage_row_hook(StageRowHook hook);

}  // namespace quorl_engine::audio
