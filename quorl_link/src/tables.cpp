#include "quorl_link/src/tables.hpp"

#include "quorl_engine/src/disc/tcm.hpp"
#include "quorl_fighter/src/tables_kind.hpp"
#include "quorl_items/src/tables_item.hpp"
#include "quorl_link/src/link_table.hpp"
#include "quorl_link/src/switches.hpp"

namespace quorl_link {

void install_manual_links(const ManualLinks& links) {
  apply(links.rows);
  if (links.byte_swap && !switches::no_byte_swap()) links.byte_swap->write();
}

const ManualLinks& game_manual_links() {
  // The slots these links fill belong to game units that have not landed.
  static const ManualLinks links{};
  return links;
}

void install_manual_links() { install_manual_links(game_manual_links()); }

void install_link_groups() { install_link_groups(static_cast<void (*)()>(&install_manual_links)); }

quorl::Result<GameTableData> read_game_table_data(const quorl_engine::disc::tcm::Disc& disc) {
  auto motion = quorl_fighter::read_motion_numbers([&disc](std::uint32_t address, std::uint32_t length) {
    return quorl_engine::disc::tcm::read_pvx_memory(disc, address, length);
  });
  if (!motion) return std::move(motion).take_error();
  return GameTableData{std::move(*motion)};
}

void install_game_tables(const GameTableData& data) {
  quorl_fighter::install_motion_states(data.motion);
  quorl_fighter::install_fighter_kind_tables();
  install_item_tables();
}

void install_item_tables() {
  quorl_items::install_item_tables([](std::string_view name) { return find_exact(link_table_two_object(), name); });
}

std::int32_t read_frozen_stadium(std::optional<std::string_view> text) {
  return text && !text->empty() && text->front() == '1' ? 1 : 0;
}

}  // namespace quorl_link
