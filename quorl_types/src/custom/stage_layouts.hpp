#pragma once
// The native layouts of the stages' parameter blocks ("yakumono_param"):
// which words of a block are narrower values, raw pointers or pointers to
// records, and where they go natively.
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace quorl_types::custom {

enum class StageFieldKind : std::uint8_t {
  value = 0,     // 1, 2 or 4 bytes, converted to native order
  raw = 1,       // a pointer stored as its raw address
  coll = 2,      // a pointer to an lbColl_80008D30_arg1 record
  halves = 3,    // a pointer to an i16 array sized by its extent
  coll_alt = 4,  // as coll
};

struct StageField {
  std::uint32_t source;
  std::uint32_t native;
  std::uint8_t width;
  StageFieldKind kind;
};

struct StageLayout {
  std::string_view name;
  std::uint32_t stage_kind;
  std::uint32_t console_size;
  std::uint32_t native_size;
  std::vector<StageField> fields;
  // Source offset from which every word is a {u16, u8, u8} group to the
  // block's end; 0 for none.
  std::uint32_t tail = 0;
};

// The 27 rows, in table order.
std::span<const StageLayout> stage_layouts();

// The row of a stage kind, or null (kind 31 has none: its words are
// rewritten in place).
const StageLayout* stage_layout_for(std::int32_t stage_kind);

}  // namespace quorl_types::custom
