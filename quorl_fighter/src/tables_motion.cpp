#include "quorl_fighter/src/tables_motion.hpp"

#include <fmt/format.h>

#include "quorl_core/src/panic.hpp"
#include "quorl_fighter/gen/motion_tables.hpp"

namespace quorl_fighter {

std::uint32_t state_flags(const MotionState& row) {
  const std::uint8_t* b = row.x4_flags;
  return std::uint32_t{b[0]} << 24 | std::uint32_t{b[1]} << 16 | std::uint32_t{b[2]} << 8 | b[3];
}

quorl::Result<std::vector<MotionNumbers>> parse_motion_numbers(std::span<const std::uint8_t> bytes, std::size_t count) {
  if (bytes.size() < count * console_row_size) {
    return quorl::err(fmt::format("motion table: {} bytes for {} rows", bytes.size(), count));
  }
  std::vector<MotionNumbers> out(count);
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint8_t* r = bytes.data() + i * console_row_size;
    MotionNumbers& n = out[i];
    n.anim_id = static_cast<std::int32_t>(std::uint32_t{r[0]} << 24 | std::uint32_t{r[1]} << 16 |
                                          std::uint32_t{r[2]} << 8 | r[3]);
    std::copy(r + 4, r + 8, n.flags.begin());
    std::copy(r + 8, r + 12, n.move.begin());
    if (n.flags[3] != 0 || n.move[2] != 0 || n.move[3] != 0 || (n.move[1] & ~0xC0) != 0) {
      return quorl::err(fmt::format("motion table: row {} is not an action-state row", i));
    }
  }
  return out;
}

std::span<const MotionTableInfo> motion_tables() { return gen::motion_tables; }

quorl::Result<MotionNumberSet> read_motion_numbers(const ExecutableReader& read,
                                                   std::span<const MotionTableInfo> tables) {
  MotionNumberSet set;
  set.by_table.resize(tables.size());
  for (std::size_t t = 0; t < tables.size(); ++t) {
    const MotionTableInfo& table_info = tables[t];
    if (table_info.numbers != nullptr) continue;
    auto bytes = read(table_info.disc_address, static_cast<std::uint32_t>(table_info.count * console_row_size));
    if (!bytes) return quorl::err(fmt::format("{}: {}", table_info.name, bytes.error()));
    auto numbers = parse_motion_numbers(*bytes, table_info.count);
    if (!numbers) return quorl::err(fmt::format("{}: {}", table_info.name, numbers.error()));
    set.by_table[t] = std::move(*numbers);
  }
  return set;
}

quorl::Result<MotionNumberSet> read_motion_numbers(const ExecutableReader& read) {
  return read_motion_numbers(read, motion_tables());
}

void install_motion_states(std::span<const MotionTableInfo> tables, const MotionNumberSet& numbers) {
  for (std::size_t t = 0; t < tables.size(); ++t) {
    const MotionTableInfo& table_info = tables[t];
    const MotionNumbers* from = table_info.numbers;
    if (from == nullptr) {
      if (t >= numbers.by_table.size() || numbers.by_table[t].size() != table_info.count) {
        quorl::panic(fmt::format("install_motion_states: no numbers for {}", table_info.name));
      }
      from = numbers.by_table[t].data();
    }
    for (std::size_t i = 0; i < table_info.count; ++i) {
      MotionState& row = table_info.rows[i];
      const MotionNumbers& n = from[i];
      const MotionCallbacks& c = table_info.callbacks[i];
      row.anim_id = n.anim_id;
      std::copy(n.flags.begin(), n.flags.end(), row.x4_flags);
      row.x8 = {n.move[0], n.move[1], n.move[2], n.move[3]};
      if (c.anim != nullptr) row.anim_cb = c.anim;
      if (c.input != nullptr) row.input_cb = c.input;
      if (c.phys != nullptr) row.phys_cb = c.phys;
      if (c.coll != nullptr) row.coll_cb = c.coll;
      if (c.cam != nullptr) row.cam_cb = c.cam;
    }
  }
}

void install_motion_states(const MotionNumberSet& numbers) { install_motion_states(motion_tables(), numbers); }

const MotionState* motion_row(std::int32_t id, std::int32_t shared_count, const MotionState* shared,
                              const MotionState* kind, GObj* fighter, MotionRowHook hook) {
  if (id > max_table_state) {
    if (hook == nullptr) quorl::panic("not yet implemented: Vuru_MotionRow (pc/vuru)");
    return hook(fighter, id);
  }
  if (id < shared_count) return shared + id;
  return kind + (id - shared_count);
}

}  // namespace quorl_fighter
