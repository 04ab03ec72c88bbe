#pragma once
// Fighter action-state tables: the row record, the callback entries the rows
// hold, the installer that fills the tables at boot and the row lookup of a
// state change. The rows' callbacks are constant data (generated from
// data/tables); their numbers are the game's own and are read from the
// disc's executable at boot.
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string_view>
#include <vector>

#include "quorl_core/src/result.hpp"
#include "quorl_link_abi/src/callbacks.hpp"
#include "quorl_runtime/src/tu/gobj.hpp"

namespace quorl_fighter {

// The move word: bytes in the game's order.
struct MotionState_x8 {
  std::uint8_t move_id;
  std::uint8_t x9;  // flag bits x9_b0 (0x80) .. x9_b7 (0x01)
  std::uint8_t xA;
  std::uint8_t xB;
};

struct MotionState {
  std::int32_t anim_id;
  std::uint8_t x4_flags[4];  // byte 0 first in memory, as on the console
  MotionState_x8 x8;
  TKV_GObjEvent anim_cb;
  TKV_GObjEvent input_cb;
  TKV_GObjEvent phys_cb;
  TKV_GObjEvent coll_cb;
  TKV_GObjEvent cam_cb;
};

// The state-flag word as a number (byte 0 most significant).
std::uint32_t state_flags(const MotionState& row);

using quorl_link_abi::CallbackName;

// The shared callback of every game callback with an empty body.
inline constexpr TKV_GObjEvent motion_nop = &quorl_link_abi::Callback<TKV_GObjEvent>::empty;

// The entry of a callback whose game function is not built yet.
template <CallbackName Name>
inline constexpr TKV_GObjEvent unbuilt_callback = &quorl_link_abi::Callback<TKV_GObjEvent>::unbuilt<Name>;

struct MotionCallbacks {
  TKV_GObjEvent anim, input, phys, coll, cam;
};

struct MotionNumbers {
  std::int32_t anim_id;
  std::array<std::uint8_t, 4> flags;
  std::array<std::uint8_t, 4> move;
};

// One table as the generator describes it.
struct MotionTableInfo {
  const char* name;
  MotionState* rows;
  std::size_t count;
  const MotionCallbacks* callbacks;
  const MotionNumbers* numbers;  // null: read from the executable
  std::uint32_t disc_address;    // where the game keeps the table's rows
};

// The console row: 32 bytes, big-endian, the numbers in the first 12.
inline constexpr std::size_t console_row_size = 32;

// The numbers of the tables that come from the disc, by table index.
struct MotionNumberSet {
  std::vector<std::vector<MotionNumbers>> by_table;
};

// Numbers of `count` console rows; an error when a row breaks what every
// row of the game holds (state-flag byte 3 and move bytes 2-3 zero, no move
// bit but 0x80 and 0x40).
quorl::Result<std::vector<MotionNumbers>> parse_motion_numbers(std::span<const std::uint8_t> bytes, std::size_t count);

// Reads `length` bytes of the disc's executable from console address
// `address`; the caller reaches the disc.
using ExecutableReader =
    std::function<quorl::Result<std::vector<std::uint8_t>>(std::uint32_t address, std::uint32_t length)>;

// Reads the numbers of every table the data leaves to the disc.
quorl::Result<MotionNumberSet> read_motion_numbers(const ExecutableReader& read);
// The same over a given table list (tests).
quorl::Result<MotionNumberSet> read_motion_numbers(const ExecutableReader& read,
                                                   std::span<const MotionTableInfo> tables);

// Writes every field of every table: numbers, then the callbacks that are
// not null (null slots keep the zero of static storage).
void install_motion_states(const MotionNumberSet& numbers);
void install_motion_states(std::span<const MotionTableInfo> tables, const MotionNumberSet& numbers);

// The generated tables.
std::span<const MotionTableInfo> motion_tables();

// The common table's size, the demo table's size.
inline constexpr std::int32_t common_motion_states = 341;
inline constexpr std::int32_t demo_motion_states = 14;
// State ids above this belong to a defined fighter's own states.
inline constexpr std::int32_t max_table_state = 1023;

// Answers the row of a defined fighter's own state (ids above 1023).
using MotionRowHook = const MotionState* (*)(GObj* fighter, std::int32_t id);

// The row of a state id, as a state change finds it: ids below `shared_count`
// in the shared table, the rest in the kind's table (not bounds-checked, as
// in the game). Without the hook, an id above 1023 stops with
// "not yet implemented: Vuru_MotionRow (pc/vuru)".
const MotionState* motion_row(std::int32_t id, std::int32_t shared_count, const MotionState* shared,
                              const MotionState* kind, GObj* fighter = nullptr, MotionRowHook hook = nullptr);

}  // namespace quorl_fighter
