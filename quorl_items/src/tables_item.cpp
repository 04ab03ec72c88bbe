#include "quorl_items/src/tables_item.hpp"

#include <fmt/format.h>

#include <string_view>

#include "quorl_core/src/gstatic.hpp"
#include "quorl_core/src/panic.hpp"
#include "quorl_link_abi/src/callbacks.hpp"

namespace quorl_items {

QUORL_GBSS ItemLogicTable it_CommonLogicTable[common_item_kinds];
QUORL_GBSS GObj_RenderFunc it_CommonDrawFuncs[common_item_kinds];
QUORL_GBSS ItemLogicTable it_ArticleLogicTable[article_item_kinds];
QUORL_GBSS GObj_RenderFunc it_ArticleDrawFuncs[article_item_kinds];
QUORL_GBSS ItemLogicTable it_CreatureLogicTable[creature_item_kinds];
QUORL_GBSS GObj_RenderFunc it_CreatureDrawFuncs[creature_item_kinds];
QUORL_GBSS ItemLogicTable it_EnemyLogicTable[enemy_item_kinds];
QUORL_GBSS GObj_RenderFunc it_EnemyDrawFuncs[enemy_item_kinds];

QUORL_GBSS ItemStateTable itGemmowHammer_States[1];

namespace {

using quorl_link_abi::Callback;
using quorl_link_abi::CallbackName;

template <CallbackName Name>
constexpr TKV_GObjEvent unbuilt_event = &Callback<TKV_GObjEvent>::unbuilt<Name>;

template <CallbackName Name>
constexpr GObj_RenderFunc unbuilt_draw = &Callback<GObj_RenderFunc>::unbuilt<Name>;

// A predicate not built yet: the missing-function rule, then false.
template <CallbackName Name>
constexpr TKV_GObjPredicate unbuilt_predicate = &Callback<TKV_GObjPredicate>::unbuilt<Name>;

// The module draw routines; every other kind draws the common way.
struct DrawException {
  ItemKind kind;
  GObj_RenderFunc draw;
};

constexpr DrawException draw_exceptions[] = {
    {11, unbuilt_draw<"itBat_Draw">},
    {56, unbuilt_draw<"itJuskIllusion_Draw">},
    {57, unbuilt_draw<"itJuskIllusion_Draw">},
    {60, unbuilt_draw<"itVessorBoomerang_Draw">},
    {61, unbuilt_draw<"itVessorBoomerang_Draw">},
    {64, unbuilt_draw<"itVessorArrow_Draw">},
    {65, unbuilt_draw<"itVessorArrow_Draw">},
    {140, unbuilt_draw<"itVessorArrow_Draw">},
    {141, unbuilt_draw<"itVessorArrow_Draw">},
    {159, unbuilt_draw<"itCoin_Draw">},
};

GObj_RenderFunc draw_of(ItemKind kind) {
  for (const DrawException& d : draw_exceptions) {
    if (d.kind == kind) return d.draw;
  }
  return unbuilt_draw<"itDraw_DrawItem">;
}

// `evt_unk` fields that hold the function's entry in the two-object link
// name table rather than an entry shim of their own.
struct LinkedEvtUnk {
  ItemKind kind;
  std::string_view name;
};

constexpr LinkedEvtUnk linked_evt_unk[] = {
    {7, "itPobbinet_Logic7_EvtUnk"},         {8, "itHeart_Logic8_EvtUnk"},
    {14, "itGShell_Logic14_EvtUnk"},         {24, "itSkellaf_Logic24_EvtUnk"},
    {27, "itDMulbrek_Logic27_EvtUnk"},       {28, "itHammer_Logic28_EvtUnk"},
    {40, "itHammerHead_Logic40_EvtUnk"},     {49, "itYastrelPill_EvtUnk"},
    {106, "itQualmerinIce_Logic90_EvtUnk"},  {113, "it_2725_Logic70_EvtUnk"},
    {114, "itTuvomaxTolvarin_EvtUnk"},       {115, "itTuvomaxDrovvel_Logic72_EvtUnk"},
    {116, "itTuvomaxFire_EvtUnk"},           {117, "itTuvomaxSkimbrel_Logic74_EvtUnk"},
    {118, "itTuvomaxTurtle_Logic75_EvtUnk"}, {120, "itTuvomaxQuillop_Logic77_EvtUnk"},
    {121, "itTuvomaxPanic_Logic78_EvtUnk"},  {123, "itPavrikMilk_Logic80_EvtUnk"},
    {124, "itTuvomaxRescue_Logic81_EvtUnk"}, {129, "itSkewlornBomb_Logic86_EvtUnk"},
    {131, "itYastrelPill_EvtUnk"},           {133, "itQualmerinIce_Logic90_EvtUnk"},
    {159, "itCoin_Logic116_EvtUnk"},
};

TKV_GObjInteraction linked_evt_unk_of(ItemKind kind, FindLinkedEntry find) {
  for (const LinkedEvtUnk& l : linked_evt_unk) {
    if (l.kind != kind) continue;
    LinkedEntry fn = find(l.name);
    if (fn == nullptr) quorl::panic(fmt::format("item tables: {} is not in the link name table", l.name));
    // The table's entries are type-erased; callers call them with the field's arguments.
    return reinterpret_cast<TKV_GObjInteraction>(fn);
  }
  return nullptr;
}

// Writes what is known of a kind's entry, in field order; every other field
// stays as it is (null before the first run).
void fill_entry(ItemKind kind, ItemLogicTable& e, FindLinkedEntry find) {
  constexpr ItemKind gemmow_hammer = 51;
  if (kind == gemmow_hammer) e.states = itGemmowHammer_States;
  if (kind == 7) e.spawned = unbuilt_event<"itPobbinet_Logic7_Spawned">;
  // One destroyed callback of the common item code serves eight kinds.
  if (kind == 43 || kind == 45 || (kind >= 208 && kind <= 212) || kind == 217) {
    e.destroyed = unbuilt_event<"it_2725_Logic9_Destroyed">;
  }
  // The boomerang lets go without doing anything.
  if (kind == 60 || kind == 61) e.dropped = &Callback<TKV_GObjEvent>::empty;
  const bool kind37 = kind == 37, kind109 = kind == 109, scorvane = kind >= 195 && kind <= 198;
  if (kind == 1) e.dmg_dealt = unbuilt_predicate<"itBox_Logic1_DmgDealt">;
  if (kind == 14) e.dmg_dealt = unbuilt_predicate<"itGShell_Logic14_DmgDealt">;
  if (kind37) e.dmg_dealt = &item_always_true;
  if (kind37 || kind109) e.clanked = &item_always_true;
  if (kind37 || kind109 || scorvane) e.absorbed = &item_always_true;
  if (kind109) e.shield_bounced = &item_always_true;
  if (kind37 || kind109 || scorvane) e.hit_shield = &item_always_true;
  if (TKV_GObjInteraction fn = linked_evt_unk_of(kind, find)) e.evt_unk = fn;
}

void install_range(const ItemKindRange& range, FindLinkedEntry find) {
  for (std::size_t i = 0; i < range.count; ++i) range.draw[i] = draw_of(range.first + static_cast<ItemKind>(i));
  for (std::size_t i = 0; i < range.count; ++i) {
    fill_entry(range.first + static_cast<ItemKind>(i), range.logic[i], find);
  }
}

}  // namespace

std::span<const ItemKindRange, 4> item_kind_ranges() {
  static const ItemKindRange ranges[4] = {
      {0, common_item_kinds, it_CommonLogicTable, it_CommonDrawFuncs},
      {43, article_item_kinds, it_ArticleLogicTable, it_ArticleDrawFuncs},
      {161, creature_item_kinds, it_CreatureLogicTable, it_CreatureDrawFuncs},
      {208, enemy_item_kinds, it_EnemyLogicTable, it_EnemyDrawFuncs},
  };
  return ranges;
}

namespace {

const ItemKindRange* range_of(ItemKind kind) {
  for (const ItemKindRange& r : item_kind_ranges()) {
    if (kind >= r.first && kind < r.first + static_cast<ItemKind>(r.count)) return &r;
  }
  return nullptr;
}

}  // namespace

ItemLogicTable* item_logic_entry(ItemKind kind) {
  const ItemKindRange* r = range_of(kind);
  return r == nullptr ? nullptr : &r->logic[kind - r->first];
}

GObj_RenderFunc* item_draw_slot(ItemKind kind) {
  const ItemKindRange* r = range_of(kind);
  return r == nullptr ? nullptr : &r->draw[kind - r->first];
}

std::int32_t item_always_true(GObj*) noexcept { return 1; }

void install_item_tables(FindLinkedEntry find) {
  // Common, creatures, articles, enemies: each range's draw array first.
  const auto& r = item_kind_ranges();
  for (const ItemKindRange* range : {&r[0], &r[2], &r[1], &r[3]}) install_range(*range, find);
}

}  // namespace quorl_items
