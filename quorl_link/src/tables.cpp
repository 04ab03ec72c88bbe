#include "quorl_link/src/tables.hpp"

#include <cstring>
#include <new>

#include "quorl_core/src/env.hpp"
#include "quorl_core/src/panic.hpp"
#include "quorl_link/src/tables_item.hpp"
#include "quorl_link/src/tables_kind.hpp"

namespace quorl_link {

void install_manual_links(const ManualLinks& links) {
  apply(links.rows);
  if (links.byte_swap && !quorl::env::present(no_byte_swap_switch)) links.byte_swap->write();
}

const ManualLinks& game_manual_links() {
  // The slots these links fill belong to game units that have not landed.
  static const ManualLinks links{};
  return links;
}

void install_manual_links() { install_manual_links(game_manual_links()); }

void install_link_groups() {
  install_link_groups(static_cast<void (*)()>(&install_manual_links));
}

quorl::Result<GameTableData> read_game_table_data(const quorl_engine::disc::tcm::Disc& disc) {
  auto motion = read_motion_numbers(disc);
  if (!motion) return std::move(motion).take_error();
  return GameTableData{std::move(*motion)};
}

void install_game_tables(const GameTableData& data) {
  install_motion_states(data.motion);
  install_fighter_kind_tables();
  install_item_tables();
}

namespace {

// Never freed: the tables hold these until the process ends.
template <class T>
T* owned_array(std::size_t n) {
  if (n == 0) return nullptr;
  return new T[n]();
}

}  // namespace

const char* owned_cstring(std::string_view text) {
  if (text.size() == static_cast<std::size_t>(-1)) quorl::panic("capacity overflow");
  char* s = new char[text.size() + 1];
  std::memcpy(s, text.data(), text.size());
  s[text.size()] = '\0';
  return s;
}

CStringQuad* owned_cstring_quad(std::span<const std::string_view, 4> texts) {
  auto* q = new CStringQuad{};
  for (std::size_t i = 0; i < 4; ++i) q->s[i] = owned_cstring(texts[i]);
  return q;
}

CStringQuad* owned_opt_cstring_quad(std::span<const std::optional<std::string_view>, 4> texts) {
  auto* q = new CStringQuad{};
  for (std::size_t i = 0; i < 4; ++i) q->s[i] = texts[i] ? owned_cstring(*texts[i]) : nullptr;
  return q;
}

CStringRow* owned_cstring_pair_rows(std::span<const std::array<std::string_view, 2>> rows) {
  CStringRow* out = owned_array<CStringRow>(rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) out[i] = {{owned_cstring(rows[i][0]), owned_cstring(rows[i][1]), nullptr}};
  return out;
}

CStringRow* owned_cstring_triple_rows(std::span<const std::array<std::string_view, 3>> rows) {
  CStringRow* out = owned_array<CStringRow>(rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    for (std::size_t j = 0; j < 3; ++j) out[i].s[j] = owned_cstring(rows[i][j]);
  }
  return out;
}

CStringRow* owned_opt_cstring_triple_rows(std::span<const std::array<std::optional<std::string_view>, 3>> rows) {
  CStringRow* out = owned_array<CStringRow>(rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    for (std::size_t j = 0; j < 3; ++j) out[i].s[j] = rows[i][j] ? owned_cstring(*rows[i][j]) : nullptr;
  }
  return out;
}

std::int32_t read_frozen_stadium(std::optional<std::string_view> text) {
  return text && !text->empty() && text->front() == '1' ? 1 : 0;
}

std::int32_t frozen_stadium_enabled() {
  static const std::int32_t value = [] {
    auto text = quorl::env::text("QUORL_PLOVIT_FROZEN_WZ");
    return read_frozen_stadium(text ? std::optional<std::string_view>(*text) : std::nullopt);
  }();
  return value;
}

}  // namespace quorl_link
