#pragma once
// The item tables: each item kind's logic entry and draw callback, in four
// pairs of arrays split by kind range, filled once at boot. The item engine
// picks a kind's entry by range; a null field is skipped.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "quorl_runtime/src/tu/gobj.hpp"

using TKV_GObjPredicate = std::int32_t (*)(GObj* gobj);
using TKV_GObjInteraction = void (*)(GObj* gobj, GObj* other);

namespace quorl_items {

using ItemKind = std::int32_t;

struct ItemStateTable {
  std::int32_t anim_id;  // -1: none
  TKV_GObjPredicate animated;
  TKV_GObjEvent physics_updated;
  TKV_GObjPredicate collided;
};

struct ItemLogicTable {
  ItemStateTable* states;
  TKV_GObjEvent spawned;
  TKV_GObjEvent destroyed;
  TKV_GObjEvent picked_up;
  TKV_GObjEvent dropped;
  TKV_GObjEvent thrown;
  TKV_GObjPredicate dmg_dealt;
  TKV_GObjPredicate dmg_received;
  TKV_GObjEvent entered_air;
  TKV_GObjPredicate reflected;
  TKV_GObjPredicate clanked;
  TKV_GObjPredicate absorbed;
  TKV_GObjPredicate shield_bounced;
  TKV_GObjPredicate hit_shield;
  TKV_GObjInteraction evt_unk;
};

struct ItemKindRange {
  ItemKind first;
  std::size_t count;
  ItemLogicTable* logic;
  GObj_RenderFunc* draw;
};

inline constexpr std::size_t common_item_kinds = 43;
inline constexpr std::size_t article_item_kinds = 118;
inline constexpr std::size_t creature_item_kinds = 47;
inline constexpr std::size_t enemy_item_kinds = 29;
inline constexpr ItemKind game_item_kinds = 237;

extern ItemLogicTable it_CommonLogicTable[common_item_kinds];
extern GObj_RenderFunc it_CommonDrawFuncs[common_item_kinds];
extern ItemLogicTable it_ArticleLogicTable[article_item_kinds];
extern GObj_RenderFunc it_ArticleDrawFuncs[article_item_kinds];
extern ItemLogicTable it_CreatureLogicTable[creature_item_kinds];
extern GObj_RenderFunc it_CreatureDrawFuncs[creature_item_kinds];
extern ItemLogicTable it_EnemyLogicTable[enemy_item_kinds];
extern GObj_RenderFunc it_EnemyDrawFuncs[enemy_item_kinds];

// The four ranges in kind order: common 0-42, articles 43-160, creatures
// 161-207, enemies 208-236.
std::span<const ItemKindRange, 4> item_kind_ranges();

// A kind's logic entry and draw slot; null outside 0-236.
ItemLogicTable* item_logic_entry(ItemKind kind);
GObj_RenderFunc* item_draw_slot(ItemKind kind);

// The shared predicate of fields whose event always destroys the item.
std::int32_t item_always_true(GObj* gobj) noexcept;

// The one all-zero state row of kind 51.
extern ItemStateTable itGemmowHammer_States[1];

// The entry of a game function in the two-object link name table; null when
// the name is not in it.
using LinkedEntry = void (*)();
using FindLinkedEntry = LinkedEntry (*)(std::string_view name);

// Fills the eight arrays; the same values on every run. The `evt_unk` fields
// that hold a function's entry in the two-object link name table take it
// from `find`; a name it does not know stops the boot.
void install_item_tables(FindLinkedEntry find);

}  // namespace quorl_items
