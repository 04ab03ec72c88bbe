#pragma once
// Table installation at boot: the two installer roots (the link groups with
// the hand-written links, then the game's static tables), the hand-written
// installer's one environment switch, the owned C strings the per-kind
// tables hold, and the once-read frozen-stadium switch.
#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

#include "quorl_link/src/link_groups.hpp"
#include "quorl_link/src/tables_motion.hpp"

namespace quorl_link {

// The hand-written links: written in order after the groups, so they replace
// what a group wrote; `byte_swap` (the fighter slot whose hand-written shim
// swaps its 32-bit value) is written last unless QUORL_NO_800895E0 is present
// (any value), which keeps the group's pass-through shim.
struct ManualLinks {
  std::span<const LinkRow> rows;
  std::optional<LinkRow> byte_swap;
};

inline constexpr const char* no_byte_swap_switch = "QUORL_NO_800895E0";

// The game's hand-written links (they grow as their slots' units land).
const ManualLinks& game_manual_links();

// Reads the switch on every run.
void install_manual_links(const ManualLinks& links);
void install_manual_links();

// The groups G6..G1, then the hand-written links.
void install_link_groups();

// What the game's tables need from the disc, read before installation.
struct GameTableData {
  MotionNumberSet motion;
};

quorl::Result<GameTableData> read_game_table_data(const quorl_engine::disc::tcm::Disc& disc);

// The static tables, in boot order. Writes the same values on every run.
void install_game_tables(const GameTableData& data);

// Owned C strings: exactly length + 1 bytes, never freed.
const char* owned_cstring(std::string_view text);

struct CStringQuad {
  const char* s[4];
};
struct CStringRow {
  const char* s[3];
};

CStringQuad* owned_cstring_quad(std::span<const std::string_view, 4> texts);
CStringQuad* owned_opt_cstring_quad(std::span<const std::optional<std::string_view>, 4> texts);
// Rows {first, second, null}.
CStringRow* owned_cstring_pair_rows(std::span<const std::array<std::string_view, 2>> rows);
CStringRow* owned_cstring_triple_rows(std::span<const std::array<std::string_view, 3>> rows);
CStringRow* owned_opt_cstring_triple_rows(std::span<const std::array<std::optional<std::string_view>, 3>> rows);

// QUORL_PLOVIT_FROZEN_WZ: 1 when the value is valid text whose first
// character is "1"; read once per process.
std::int32_t read_frozen_stadium(std::optional<std::string_view> text);
std::int32_t frozen_stadium_enabled();

}  // namespace quorl_link
