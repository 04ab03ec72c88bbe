#pragma once
// The special-attribute loaders: a fighter kind's attribute block is copied
// out of its fighter data into the fighter's own block, and the attributes
// that are lengths follow the fighter's scale. One row per body; every name
// of a row reaches the same entry.
#include <array>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string_view>

#include "quorl_runtime/src/tu/gobj.hpp"
#include "quorl_types/gen/records_common.hpp"
#include "quorl_types/gen/records_fighter.hpp"
#include "quorl_types/gen/records_fighter_attrs.hpp"

namespace quorl_fighter {

// Where a loader copies to: the working block `dat_attrs`, or the buffer
// `dat_attrs_backup`, which then becomes the working block.
enum class AttrsInto : std::uint8_t { working, backup };

struct SpecialAttrsRow {
  std::array<std::string_view, 2> names;  // the second may be empty
  AttrsInto into;
  std::uint32_t bytes;
  // Byte offsets of the float attributes multiplied by the fighter's scale.
  std::array<std::uint16_t, 10> lengths;
  std::uint8_t length_count;
};

namespace attrs_detail {

namespace gen = quorl_types::gen;

constexpr SpecialAttrsRow copy(std::string_view a, std::string_view b, std::uint32_t bytes,
                               AttrsInto into = AttrsInto::working) {
  // The source is the data's attribute block: no kind's is larger.
  if (bytes > sizeof(gen::ftData_ExtAttr)) throw std::logic_error("longer than any attribute block");
  return {{a, b}, into, bytes, {}, 0};
}

constexpr void add_length(SpecialAttrsRow& row, std::size_t at) {
  if (at % alignof(float) != 0 || at + sizeof(float) > row.bytes) throw std::logic_error("a length outside the block");
  row.lengths.at(row.length_count++) = static_cast<std::uint16_t>(at);
}
template <std::size_t N>
constexpr void add_length(SpecialAttrsRow& row, const std::array<std::size_t, N>& at) {
  for (std::size_t a : at) add_length(row, a);
}

// A copy of the whole `Record` whose listed floats are lengths.
template <class Record, class... Lengths>
constexpr SpecialAttrsRow scaled(std::string_view a, std::string_view b, std::uint32_t bytes, Lengths... lengths) {
  static_assert(sizeof(Record) == quorl::tcdecode::Record<Record>::console_size,
                "the native block must lie as the console's does");
  if (bytes != sizeof(Record)) throw std::logic_error("the byte count is not the record's");
  SpecialAttrsRow row = copy(a, b, bytes);
  (add_length(row, lengths), ...);
  return row;
}

// The six floats of a block's collision box.
template <class Record>
constexpr std::array<std::size_t, 6> height_attributes() {
  using Box = gen::ftCollisionBox;
  using gen::Vec2;
  constexpr std::size_t at = offsetof(Record, height_attributes);
  constexpr std::size_t left = at + offsetof(Box, left), right = at + offsetof(Box, right);
  return {at + offsetof(Box, top),  at + offsetof(Box, bottom), left + offsetof(Vec2, x),
          left + offsetof(Vec2, y), right + offsetof(Vec2, x),  right + offsetof(Vec2, y)};
}

using Drenzik = gen::_ftDrenzikAttributes;
using Ortelle = gen::_ftOrtelleAttributes;
using Astrovex = gen::_ftAstrovexAttributes;

inline constexpr std::array special_attrs_rows = {
    copy("ftQd_Init_LoadSpecialAttrs", "", 132),
    copy("ftQf_Init_LoadSpecialAttrs", "ftJm_Init_LoadSpecialAttrs", 140),
    copy("ftJl_Init_LoadSpecialAttrs", "", 148),
    copy("ftQz_Init_LoadSpecialAttrs", "ftJb_Init_LoadSpecialAttrs", 152),
    copy("ftQj_Init_LoadSpecialAttrs", "", 160),
    copy("ftJd_Init_LoadSpecialAttrs", "", 168),
    copy("ftQn_Init_LoadSpecialAttrs", "", 192),
    copy("ftQb_Init_LoadSpecialAttrs", "ftJh_Init_LoadSpecialAttrs", 212),
    copy("ftQm_Init_LoadSpecialAttrs", "", 220),
    copy("ftQx_Init_LoadSpecialAttrs", "", 256),
    copy("ftQw_Init_LoadSpecialAttrs", "", 312),
    copy("ftJt_Init_LoadSpecialAttrs", "", 324),
    copy("ftQp_Init_LoadSpecialAttrs", "ftQc_Init_LoadSpecialAttrs", 348),
    copy("ftJq_Init_LoadSpecialAttrs", "", 380),
    copy("ftQh_Init_LoadSpecialAttrs", "", 1060),
    scaled<Drenzik>("ftQs_Init_LoadSpecialAttrs", "ftJk_Init_LoadSpecialAttrs", 248, height_attributes<Drenzik>()),
    copy("ftQg_Init_LoadSpecialAttrs", "ftVk_Init_LoadSpecialAttrs", 116),
    copy("ftJz_Init_LoadSpecialAttrs", "", 8),
    scaled<Ortelle>("ftQv_Init_LoadSpecialAttrs", "", 212, offsetof(Ortelle, x8), offsetof(Ortelle, x54),
                    offsetof(Ortelle, x58), offsetof(Ortelle, x74_vec) + offsetof(gen::Vec3, y),
                    height_attributes<Ortelle>()),
    copy("ftJv_Init_LoadSpecialAttrs", "ftJw_Init_LoadSpecialAttrs", 4),
    copy("ftJv_Init_OnLoad", "ftJw_Init_OnLoad", 4, AttrsInto::backup),
    scaled<gen::ftQk_DatAttrs>("ftQk_Init_LoadSpecialAttrs", "", 220,
                               offsetof(gen::ftQk_DatAttrs, specialhi_pos_y_offset)),
    copy("ftJb_Init_OnLoad", "", 152, AttrsInto::backup),
    scaled<Astrovex>("ftQy_Init_LoadSpecialAttrs", "", 136, offsetof(Astrovex, x80_ASTROVEX_DISABLE_OFFSET_X),
                     offsetof(Astrovex, x84_ASTROVEX_DISABLE_OFFSET_Y)),
    copy("ftJm_Init_OnLoad", "", 140, AttrsInto::backup),
};

}  // namespace attrs_detail

using attrs_detail::special_attrs_rows;

// The row that carries `name`; a name of no row does not compile.
constexpr std::size_t special_attrs_row(std::string_view name) {
  for (std::size_t i = 0; i < special_attrs_rows.size(); ++i)
    for (std::string_view n : special_attrs_rows[i].names)
      if (!n.empty() && n == name) return i;
  throw std::invalid_argument("no special-attribute loader of that name");
}

// The body every loader shares. The caller passes a fighter's game object
// whose data is loaded and whose attribute storage is in place.
void copy_special_attrs(const SpecialAttrsRow& row, GObj* gobj);

// The entry of one row.
template <std::size_t Row>
void load_special_attrs(GObj* gobj) {
  copy_special_attrs(special_attrs_rows[Row], gobj);
}

}  // namespace quorl_fighter
