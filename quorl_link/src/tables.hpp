#pragma once
// Table installation at boot: the two installer roots (the link groups with
// the hand-written links, then the game's static tables, which the game
// libraries own and fill), the hand-written installer's one environment
// switch, and the once-read frozen-stadium switch.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "quorl_core/src/result.hpp"
#include "quorl_fighter/src/tables_motion.hpp"
#include "quorl_link/src/link_groups.hpp"

namespace quorl_engine::disc::tcm {
class Disc;
}

namespace quorl_link {

// The hand-written links: written in order after the groups, so they replace
// what a group wrote; `byte_swap` (the fighter slot whose hand-written shim
// swaps its 32-bit value) is written last unless switches::no_byte_swap(),
// which keeps the group's pass-through shim.
struct ManualLinks {
  std::span<const LinkRow> rows;
  std::optional<LinkRow> byte_swap;
};

// The game's hand-written links (they grow as their slots' units land).
const ManualLinks& game_manual_links();

// Reads the switch on every run.
void install_manual_links(const ManualLinks& links);
void install_manual_links();

// The groups G6..G1, then the hand-written links.
void install_link_groups();

// What the game's tables need from the disc, read before installation.
struct GameTableData {
  quorl_fighter::MotionNumberSet motion;
};

quorl::Result<GameTableData> read_game_table_data(const quorl_engine::disc::tcm::Disc& disc);

// The static tables, in boot order. Writes the same values on every run.
void install_game_tables(const GameTableData& data);

// The item tables, whose linked fields take their entries from the
// two-object link name table.
void install_item_tables();

// QUORL_PLOVIT_FROZEN_WZ: 1 when the value is valid text whose first
// character is "1" (switches::frozen_stadium).
std::int32_t read_frozen_stadium(std::optional<std::string_view> text);

}  // namespace quorl_link
