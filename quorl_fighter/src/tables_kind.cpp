#include "quorl_fighter/src/tables_kind.hpp"

#include <fmt/format.h>

#include <optional>
#include <span>
#include <string_view>
#include <tuple>
#include <vector>

#include "quorl_core/src/gstatic.hpp"
#include "quorl_core/src/panic.hpp"
#include "quorl_fighter/gen/kind_tables.hpp"
#include "quorl_link_abi/src/link_cast.hpp"
#include "quorl_link_abi/src/type_name.hpp"

namespace quorl_fighter {

QUORL_GBSS KindArray<FighterDataFile> ftData_803C1F40;
QUORL_GBSS KindArray<const char*> ftData_KindAnimFiles;
QUORL_GBSS KindArray<Fighter_CostumeStrings*> ftData_KindCostumeFiles;
QUORL_GBSS KindArray<UnkCostumeList> ftData_KindCostumes;
QUORL_GBSS KindArray<Fighter_DemoStrings*> ftData_803C2468;
QUORL_GBSS KindArray<KindReset> ftData_KindResetCallbacks;
QUORL_GBSS KindModelEvents ftData_KindModelEvents;
QUORL_GBSS KindArray<KindAccessoryMotion> ftData_KindAccessoryMotion;
QUORL_GBSS KindArray<KindExtCallback> ftData_KindExtCallbacks;
QUORL_GBSS KindArray<MotionState*> ftData_KindMotionStates;
QUORL_GBSS KindArray<MotionState*> ftData_UnkMotionStates0;
QUORL_GBSS KindArray<MotionFileString> ftData_803C24EC;
QUORL_GBSS KindArray<DemoMotionRange> ftData_UnkDemoCallbacks0;
QUORL_GBSS KindArray<TKV_GObjEvent> ftData_UnkMotionStates4;
QUORL_GBSS KindArray<TKV_GObjEvent> ftKindCalcIndiviParamTable;

namespace {

template <class T>
void install_columns(std::span<const KindColumn<T>> columns) {
  for (const KindColumn<T>& column : columns) {
    for (std::size_t k = 0; k < column.entries.size(); ++k) {
      if (column.entries[k] != nullptr) *column.slot(k) = column.entries[k];
    }
  }
}

std::optional<std::string_view> optional_text(const char* text) {
  return text != nullptr ? std::optional<std::string_view>(text) : std::nullopt;
}

// Owned copies of a kind's names: file and symbol, animation file, costume
// rows, demo record.
void install_owned_names(std::int32_t k, const KindNames& names) {
  ftData_803C1F40[k] = {owned_cstring(names.data.file), owned_cstring(names.data.symbol)};
  ftData_KindAnimFiles[k] = owned_cstring(names.anim_file);
  std::vector<std::array<std::optional<std::string_view>, 3>> rows;
  for (const Fighter_CostumeStrings& row : std::span(names.costumes, names.costume_count)) {
    rows.push_back({optional_text(row.s[0]), optional_text(row.s[1]), optional_text(row.s[2])});
  }
  ftData_KindCostumeFiles[k] = owned_opt_cstring_triple_rows(rows);
  if (names.demo != nullptr) {
    std::array<std::optional<std::string_view>, 4> texts;
    for (std::size_t i = 0; i < texts.size(); ++i) texts[i] = optional_text(names.demo->s[i]);
    ftData_803C2468[k] = owned_opt_cstring_quad(texts);
  }
}

void install_names() {
  for (std::int32_t k = 0; k < game_fighter_kinds; ++k) {
    const KindNames& names = gen::kind_names[k];
    if (names.owned) {
      install_owned_names(k, names);
    } else {
      // The kind module's constant data: nothing writes through these.
      ftData_803C1F40[k] = names.data;
      ftData_KindAnimFiles[k] = names.anim_file;
      ftData_KindCostumeFiles[k] = const_cast<Fighter_CostumeStrings*>(names.costumes);
      ftData_803C2468[k] = const_cast<Fighter_DemoStrings*>(names.demo);
    }
    ftData_KindCostumes[k] = {names.costume_records, names.costume_count};
  }
}

}  // namespace

const char* ftQh_Init_GetMotionFileString(std::int32_t motion) {
  static constexpr const char* names[4] = {"ftDemoVi0501MotionFileGemmow", "", "", "ftDemoVi0502MotionFileGemmow"};
  if (motion == 11) return names[0];
  if (motion == 14) return names[3];
  std::int64_t index = std::int64_t{motion} - 11;
  quorl::panic(fmt::format("index out of bounds: the len is 4 but the index is {}", index < 0 ? motion : index));
}

namespace {

struct RangeAnswer {
  std::int32_t motion, first, last;
};

template <std::size_t N>
void demo_range(std::uint32_t site, std::span<const RangeAnswer, N> answers, std::int32_t motion, std::int32_t* first,
                std::int32_t* last) noexcept {
  constexpr std::string_view from = quorl_link_abi::link_type_name<std::int32_t*>;
  constexpr std::string_view to = quorl_link_abi::link_type_name<std::int32_t&>;
  if (first == nullptr) quorl_link_abi::link_cast_warning(site, from, to);
  if (last == nullptr) quorl_link_abi::link_cast_warning(site + 1, from, to);
  for (const RangeAnswer& a : answers) {
    if (a.motion != motion) continue;
    if (first != nullptr) *first = a.first;
    if (last != nullptr) *last = a.last;
  }
}

constexpr RangeAnswer tovrel_ranges[] = {{9, 14, 14}, {10, 15, 15}};
constexpr RangeAnswer gemmow_ranges[] = {{14, 17, 17}, {11, 14, 16}, {12, 14, 16}, {13, 14, 16}};
constexpr RangeAnswer zoldrusk_ranges[] = {{15, 14, 14}};

}  // namespace

void ftQd_Init_UnkDemoCallbacks0(std::int32_t motion, std::int32_t* first, std::int32_t* last) noexcept {
  demo_range(57202, std::span(tovrel_ranges), motion, first, last);
}
void ftQh_Init_UnkDemoCallbacks0(std::int32_t motion, std::int32_t* first, std::int32_t* last) noexcept {
  demo_range(57302, std::span(gemmow_ranges), motion, first, last);
}
void ftQz_Init_UnkDemoCallbacks0(std::int32_t motion, std::int32_t* first, std::int32_t* last) noexcept {
  demo_range(57402, std::span(tovrel_ranges), motion, first, last);
}
void ftVg_Init_UnkDemoCallbacks0(std::int32_t motion, std::int32_t* first, std::int32_t* last) noexcept {
  demo_range(57502, std::span(zoldrusk_ranges), motion, first, last);
}

const char* fighter_kind_code(std::int32_t kind) {
  return kind >= 0 && kind < game_fighter_kinds ? gen::kind_names[kind].code : "??";
}

void* ftData_GetFunctionEntry(std::uint32_t row, std::uintptr_t kind) noexcept {
  if (row >= function_table_rows || kind >= fighter_kind_slots) return nullptr;
  void* array = ftData_FunctionTables[row];
  if (array == nullptr) return nullptr;
  // Every element is one pointer wide.
  return reinterpret_cast<void* const*>(array)[kind];
}

void install_fighter_kind_tables() {
  std::apply([](const auto&... columns) { (install_columns(columns), ...); }, gen::kind_columns);
  install_names();
}

}  // namespace quorl_fighter
